// The window's controls as a host and a user meet them: fine drags, wheel bursts, typed values,
// the right-click menu, the keyboard and screen readers, each change one begin/end gesture.
#include "WindowFixture.h"

#include "displays/AccessibleArea.h"
#include "displays/InlineValueEditor.h"
#include "displays/ParameterMenu.h"
#include "displays/SidechainNode.h"
#include "displays/SpectralShapeEditor.h"
#include "displays/SpectrumAnalyzer.h"
#include "displays/TypedValue.h"
#include "editor/ControlSlider.h"
#include "editor/DiscreteStepKnob.h"
#include "editor/ParameterPanel.h"
#include "editor/QuorvaneAudioProcessorEditor.h"
#include "editor/QuorvaneKnob.h"
#include "editor/SwitchButton.h"

#include <map>
#include <typeinfo>

namespace Quorvane
{
namespace
{
    using QuorvaneTestSupport::SyntheticMouse;

    //==============================================================================
    TEST (TypedValues, ReadANumberWithOrWithoutTheControlsUnit)
    {
        struct Case
        {
            const char* text;
            ValueUnit unit;
            std::optional<double> expected;
        };
        const Case cases[] {
            { "12", ValueUnit::milliseconds, 12.0 },
            { "12 ms", ValueUnit::milliseconds, 12.0 },
            { " 12MS ", ValueUnit::milliseconds, 12.0 },
            { "0.5 s", ValueUnit::milliseconds, 500.0 },
            { "-3 dB", ValueUnit::decibels, -3.0 },
            { "+2.5db", ValueUnit::decibels, 2.5 },
            { "50 %", ValueUnit::percent, 50.0 },
            { "50%", ValueUnit::percent, 50.0 },
            { "12,5", ValueUnit::percent, 12.5 },
            { "2.5k", ValueUnit::hertz, 2500.0 },
            { "120 Hz", ValueUnit::hertz, 120.0 },
            { "1e3", ValueUnit::hertz, 1000.0 },
            { ".5", ValueUnit::none, 0.5 },
            // Refused: another unit, letters, nothing, two numbers, a lone sign, overflow.
            { "12 dB", ValueUnit::milliseconds, std::nullopt },
            { "50 ms", ValueUnit::percent, std::nullopt },
            { "abc", ValueUnit::percent, std::nullopt },
            { "", ValueUnit::none, std::nullopt },
            { "1 2", ValueUnit::none, std::nullopt },
            { "-", ValueUnit::decibels, std::nullopt },
            { "1.2.3", ValueUnit::none, std::nullopt },
            { "1e999", ValueUnit::none, std::nullopt },
            { "nan", ValueUnit::none, std::nullopt },
        };

        for (const auto& c : cases)
            EXPECT_EQ (parseTypedValue (c.text, c.unit), c.expected) << '"' << c.text << '"';

        EXPECT_EQ (unitOfValueText ("100.0%"), ValueUnit::percent);
        EXPECT_EQ (unitOfValueText ("35 ms"), ValueUnit::milliseconds);
        EXPECT_EQ (unitOfValueText ("-3.5 dB"), ValueUnit::decibels);
        EXPECT_EQ (unitOfValueText ("1/8"), ValueUnit::none);
    }

} // namespace

//==============================================================================
// A drag moves the value by the distance; the same drag with Shift a tenth as far. Pressing Shift
// in the middle of a drag keeps the value and slows it from there on.
TEST_F (WindowControls, ShiftDragMovesAControlATenthAsFar)
{
    struct Case
    {
        const char* title;
        juce::String id;
    };
    const Case cases[] {
        { "Amount", inputParamID (0, ParamIDs::duckAmount) },
        { "Hold", inputParamID (0, ParamIDs::holdTime) },
        { "Output", ParamIDs::outputGain },
        { "Lookahead", inputParamID (0, ParamIDs::lookahead) },
    };

    for (const auto& c : cases)
    {
        auto& slider = control (c.title);
        auto& p = param (c.id);
        SyntheticMouse mouse (slider);
        const auto start = slider.getLocalBounds().toFloat().getCentre();

        slider.setValue (slider.proportionOfLengthToValue (0.3), juce::sendNotificationSync);
        const auto before = slider.valueToProportionOfLength (slider.getValue());
        mouse.dragBetween (start, start.translated (0.0f, -50.0f));
        const auto plain = slider.valueToProportionOfLength (slider.getValue()) - before;

        slider.setValue (slider.proportionOfLengthToValue (0.3), juce::sendNotificationSync);
        gestures.clear();
        mouse.hold (juce::ModifierKeys::shiftModifier);
        mouse.dragBetween (start, start.translated (0.0f, -50.0f));
        mouse.hold ({});
        const auto fine = slider.valueToProportionOfLength (slider.getValue()) - before;

        EXPECT_GT (plain, 0.1) << c.title;
        EXPECT_NEAR (fine, plain / 10.0, plain / 100.0) << c.title;
        expectOneGestureOn (p, c.title);
        EXPECT_NEAR (p.getValue(), p.convertTo0to1 ((float) slider.getValue()), 1.0e-6f) << "the host has the value";
    }

    // Shift pressed halfway: the first 25 px at full speed, the next 25 px at a tenth.
    auto& amount = control ("Amount");
    amount.setValue (30.0, juce::sendNotificationSync);
    SyntheticMouse mouse (amount);
    const auto centre = amount.getLocalBounds().toFloat().getCentre();
    mouse.down (centre);
    mouse.drag (centre.translated (0.0f, -25.0f));
    const auto halfway = amount.getValue();
    mouse.hold (juce::ModifierKeys::shiftModifier);
    mouse.drag (centre.translated (0.0f, -50.0f));
    mouse.up (centre.translated (0.0f, -50.0f));
    EXPECT_NEAR (amount.getValue() - halfway, (halfway - 30.0) / 10.0, 0.2);
}

// Wheel notches move a control; with Shift a tenth as far; a burst of notches is one gesture that
// ends once the wheel rests.
TEST_F (WindowControls, AWheelBurstIsOneGestureAndShiftMakesItFiner)
{
    auto& amount = knob ("Amount");
    auto& p = inputParam (ParamIDs::duckAmount);
    SyntheticMouse mouse (amount);
    const auto centre = amount.getLocalBounds().toFloat().getCentre();

    amount.setValue (50.0, juce::sendNotificationSync);
    mouse.wheel (centre, 50.0f / 256.0f, 5);
    const auto coarse = amount.getValue() - 50.0;
    EXPECT_GT (coarse, 5.0);
    EXPECT_EQ (gestures.begun[index (p)], 1);
    EXPECT_EQ (gestures.ended[index (p)], 0) << "the burst is still open";
    pump (GestureBurst::quietMs + 200);
    expectOneGestureOn (p, "wheel burst");
    EXPECT_NEAR (value (p), (float) amount.getValue(), 1.0e-3f);

    amount.setValue (50.0, juce::sendNotificationSync);
    mouse.hold (juce::ModifierKeys::shiftModifier);
    mouse.wheel (centre, 50.0f / 256.0f, 5);
    EXPECT_NEAR (amount.getValue() - 50.0, coarse / 10.0, coarse / 50.0);

    // The lookahead in step mode moves whole steps, however fine the notch.
    auto& lookahead = control<DiscreteStepKnob> ("Lookahead");
    lookahead.stepMode = true;
    lookahead.setValue (10.0, juce::sendNotificationSync);
    SyntheticMouse (lookahead).wheel (lookahead.getLocalBounds().toFloat().getCentre(), 50.0f / 256.0f / 10.0f);
    EXPECT_EQ (lookahead.getValue(), 11.0);
    pump (GestureBurst::quietMs + 200);
}

// A click on a knob's value text (a header knob's caption) opens a box; a number with or without its
// unit is applied, clamped to the range, as one gesture; anything else, or Escape, keeps the value.
TEST_F (WindowControls, TypedValuesAreClampedAndRefusedTextKeepsTheValue)
{
    struct Case
    {
        const char* title;
        juce::String id;
        const char* text;
        std::optional<float> expected; // nothing: the value stays
    };
    const Case cases[] {
        { "Amount", inputParamID (0, ParamIDs::duckAmount), "50 %", 50.0f },
        { "Amount", inputParamID (0, ParamIDs::duckAmount), "25", 25.0f },
        { "Amount", inputParamID (0, ParamIDs::duckAmount), "500", 100.0f },
        { "Amount", inputParamID (0, ParamIDs::duckAmount), "-5 %", 0.0f },
        { "Amount", inputParamID (0, ParamIDs::duckAmount), "loud", std::nullopt },
        { "Attack", inputParamID (0, ParamIDs::attackTime), "5 ms", 5.0f },
        { "Attack", inputParamID (0, ParamIDs::attackTime), "0.002 s", 2.0f },
        { "Attack", inputParamID (0, ParamIDs::attackTime), "3 dB", std::nullopt },
        { "Mute", inputParamID (0, ParamIDs::muteLength), "20", std::nullopt }, // locked while its switch is off
        { "Output", ParamIDs::outputGain, "-3 dB", -3.0f },
        { "Output", ParamIDs::outputGain, "+30", 12.0f },
        { "Lookahead", inputParamID (0, ParamIDs::lookahead), "12", 12.0f },
    };

    for (const auto& c : cases)
    {
        auto& slider = control (c.title);
        auto& p = param (c.id);
        const auto before = value (p);

        if (auto* panelKnob = dynamic_cast<QuorvaneKnob*> (&slider))
            SyntheticMouse (*panelKnob).click (panelKnob->getValueBounds().getCentre());
        else
            slider.showValueEditor(); // the caption's click, checked below

        auto* box = slider.getValueEditor();
        if (slider.isLocked())
        {
            EXPECT_TRUE (box == nullptr || ! box->isVisible()) << c.title;
            EXPECT_EQ (value (p), before);
            continue;
        }

        ASSERT_NE (box, nullptr) << c.title;
        ASSERT_TRUE (box->isVisible()) << c.title;
        EXPECT_EQ (box->getText(), slider.currentValueText()) << "the box starts with the value shown";
        gestures.clear();
        box->setText (c.text, false);
        pressEnter (*box);
        EXPECT_FALSE (box->isVisible()) << "Enter closes the box";

        if (c.expected)
        {
            EXPECT_NEAR (value (p), *c.expected, 1.0e-3f) << c.title << " " << c.text;
            expectOneGestureOn (p, c.text);
        }
        else
        {
            EXPECT_EQ (value (p), before) << c.title << " " << c.text;
            EXPECT_TRUE (box->lastTextWasRefused());
            EXPECT_EQ (gestures.summary(), "") << "a refused text is no change";
        }
    }

    // Escape cancels; the focus leaving the box applies it.
    auto& attack = knob ("Attack");
    auto& attackParam = inputParam (ParamIDs::attackTime);
    const auto kept = value (attackParam);
    attack.showValueEditor();
    attack.getValueEditor()->setText ("9", false);
    attack.getValueEditor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pump (30);
    EXPECT_FALSE (attack.getValueEditor()->isVisible());
    EXPECT_EQ (value (attackParam), kept);
    attack.showValueEditor();
    attack.getValueEditor()->setText ("9 ms", false);
    attack.getValueEditor()->onFocusLost();
    EXPECT_NEAR (value (attackParam), 9.0f, 1.0e-3f);
}

// Where a click already has a meaning, it keeps it: the release value toggles tempo sync and an
// Alt-click (or the menu's "Type a value…", or Enter) opens the box; in sync, a typed division
// name is taken.
TEST_F (WindowControls, TheReleaseValueKeepsItsClickAndTakesTypingWithAlt)
{
    auto& release = knob ("Release");
    auto& sync = inputParam (ParamIDs::releaseSyncEnabled);
    SyntheticMouse mouse (release);
    const auto valuePoint = release.getValueBounds().getCentre();

    mouse.click (valuePoint);
    EXPECT_GT (sync.getValue(), 0.5f) << "a click toggles sync";
    EXPECT_TRUE (release.getValueEditor() == nullptr || ! release.getValueEditor()->isVisible());
    expectOneGestureOn (sync, "sync click");

    mouse.hold (juce::ModifierKeys::altModifier);
    mouse.click (valuePoint);
    mouse.hold ({});
    EXPECT_GT (sync.getValue(), 0.5f) << "an Alt-click does not toggle";
    ASSERT_NE (release.getValueEditor(), nullptr);
    ASSERT_TRUE (release.getValueEditor()->isVisible());
    release.getValueEditor()->setText ("1/4", false);
    pressEnter (*release.getValueEditor());
    auto& division = inputParam (ParamIDs::releaseSyncDivision);
    EXPECT_EQ (release.getDisplayText(), "1/4");
    EXPECT_EQ (releaseDivisionName ((int) value (division)), "1/4");
    expectOneGestureOn (division, "typed division");

    // A drag in sync is one gesture of the division; a double-click goes back to 1/8.
    mouse.dragBetween ({ 55.0f, 56.0f }, { 55.0f, 30.0f });
    expectOneGestureOn (division, "division drag");
    mouse.doubleClick ({ 55.0f, 56.0f });
    EXPECT_EQ (releaseDivisionName ((int) value (division)), "1/8");
    expectOneGestureOn (division, "double-click in sync");
}

// Each action reaches the host as exactly one begin/end gesture of the parameter it changes.
TEST_F (WindowControls, EveryActionIsOneGestureOfItsParameter)
{
    auto& amount = knob ("Amount");
    auto& amountParam = inputParam (ParamIDs::duckAmount);
    const auto dial = amount.getLocalBounds().toFloat().getCentre();

    SyntheticMouse (amount).dragBetween (dial, dial.translated (0.0f, 30.0f));
    expectOneGestureOn (amountParam, "drag");

    SyntheticMouse (amount).doubleClick (dial);
    EXPECT_EQ (value (amountParam), 100.0f) << "a double-click on the dial returns to the default";
    expectOneGestureOn (amountParam, "double-click");

    SyntheticMouse (amount).click (dial);
    EXPECT_EQ (gestures.summary(), "") << "a click without a move is no change";

    amount.setValue (40.0, juce::sendNotificationSync);
    gestures.clear();
    amount.resetToDefault();
    EXPECT_EQ (value (amountParam), 100.0f);
    expectOneGestureOn (amountParam, "menu reset");

    auto& mute = knob ("Mute");
    SyntheticMouse (mute).click (mute.getLabelBounds().getCentre());
    expectOneGestureOn (inputParam (ParamIDs::muteEnabled), "mute caption");

    auto& spectral = control<SwitchButton> ("Spectral mode");
    spectral.triggerClick();
    pump (30);
    expectOneGestureOn (inputParam (ParamIDs::bandMode), "spectral switch");

    auto* node = findTitled<SidechainNode> (*editor, "Sidechain input");
    ASSERT_NE (node, nullptr);
    node->setConnected (true);
    node->toggle();
    expectOneGestureOn (inputParam (ParamIDs::enabled), "node");

    auto& hpButton = control<AccessibleArea> ("High-pass filter");
    hpButton.onToggle();
    expectOneGestureOn (inputParam (ParamIDs::hpEnabled), "high-pass switch");
}

// A right-click shows the parameter's menu (the plug-in's entries where the host has none) and
// never presses, toggles or drags.
TEST_F (WindowControls, RightClicksOpenTheParameterMenuInsteadOfActing)
{
    auto menuTexts = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                texts.add (it.getItem().text);
        return texts;
    };

    auto& amount = knob ("Amount");
    EXPECT_EQ (menuTexts (amount.buildContextMenu()), juce::StringArray (ParameterMenu::resetText, ParameterMenu::typeText));
    EXPECT_TRUE (menuTexts (knob ("Mute").buildContextMenu()).isEmpty()) << "a locked knob offers nothing of its own";

    // The menu's entries do what they say.
    amount.setValue (20.0, juce::sendNotificationSync);
    gestures.clear();
    const auto menu = amount.buildContextMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == ParameterMenu::resetText)
            it.getItem().action();
    EXPECT_EQ (amount.getValue(), 100.0);
    expectOneGestureOn (inputParam (ParamIDs::duckAmount), "menu reset");
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == ParameterMenu::typeText)
            it.getItem().action();
    ASSERT_NE (amount.getValueEditor(), nullptr);
    EXPECT_TRUE (amount.getValueEditor()->isVisible());
    amount.getValueEditor()->cancel();

    // Right presses change nothing.
    const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const auto amountBefore = amount.getValue();
    SyntheticMouse mouse (amount);
    mouse.hold (rightButton);
    mouse.dragBetween (amount.getLocalBounds().toFloat().getCentre(), amount.getLocalBounds().toFloat().getCentre().translated (0.0f, -40.0f));
    EXPECT_EQ (amount.getValue(), amountBefore);

    auto& mute = knob ("Mute");
    const auto muteWasOn = mute.toggledOn;
    SyntheticMouse muteMouse (mute);
    muteMouse.hold (rightButton);
    muteMouse.click (mute.getLabelBounds().getCentre());
    EXPECT_EQ (mute.toggledOn, muteWasOn);

    auto& spectral = control<SwitchButton> ("Spectral mode");
    const auto bandMode = inputParam (ParamIDs::bandMode).getValue();
    SyntheticMouse spectralMouse (spectral);
    spectralMouse.hold (rightButton);
    spectralMouse.click ({ 5.0f, 5.0f });
    pump (30);
    EXPECT_EQ (inputParam (ParamIDs::bandMode).getValue(), bandMode);

    auto* node = findTitled<SidechainNode> (*editor, "Sidechain input");
    node->setConnected (true);
    const auto enabled = node->isInputEnabled();
    SyntheticMouse nodeMouse (*node);
    nodeMouse.hold (rightButton);
    nodeMouse.click ({ 7.0f, 7.0f });
    EXPECT_EQ (node->isInputEnabled(), enabled);
    EXPECT_EQ (gestures.summary(), "");
}

// Arrow keys step a focused control by a hundredth of its travel (Shift: a thousandth), Page keys
// by a tenth, Home and End go to the ends, Enter opens the box and Space flips a switch; keys
// with Ctrl, Alt or Command go on to the window, and so do letters (the pump shortcut).
TEST_F (WindowControls, TheKeyboardStepsAndSwitchesTheFocusedControl)
{
    auto& amount = knob ("Amount");
    auto& p = inputParam (ParamIDs::duckAmount);
    amount.setValue (50.0, juce::sendNotificationSync);
    gestures.clear();

    const auto press = [&] (juce::Component& c, int key, int mods = 0) { return c.keyPressed (juce::KeyPress (key, juce::ModifierKeys (mods), 0)); };

    EXPECT_TRUE (press (amount, juce::KeyPress::upKey));
    EXPECT_NEAR (amount.getValue(), 51.0, 1.0e-4);
    EXPECT_TRUE (press (amount, juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR (amount.getValue(), 51.1, 1.0e-4);
    EXPECT_TRUE (press (amount, juce::KeyPress::leftKey));
    EXPECT_NEAR (amount.getValue(), 50.1, 1.0e-4);
    EXPECT_TRUE (press (amount, juce::KeyPress::pageDownKey));
    EXPECT_NEAR (amount.getValue(), 40.1, 1.0e-4);
    EXPECT_EQ (gestures.begun[index (p)], 1) << "a burst of keys is one gesture";
    pump (GestureBurst::quietMs + 200);
    expectOneGestureOn (p, "key burst");

    EXPECT_TRUE (press (amount, juce::KeyPress::homeKey));
    EXPECT_EQ (amount.getValue(), 0.0);
    EXPECT_TRUE (press (amount, juce::KeyPress::endKey));
    EXPECT_EQ (amount.getValue(), 100.0);
    pump (GestureBurst::quietMs + 200);
    gestures.clear();

    EXPECT_FALSE (press (amount, 'z', juce::ModifierKeys::ctrlModifier)) << "Ctrl+Z belongs to the window";
    EXPECT_FALSE (press (amount, juce::KeyPress::upKey, juce::ModifierKeys::altModifier));
    EXPECT_FALSE (amount.keyPressed (juce::KeyPress ('p', {}, 'p'))) << "letters reach the pump shortcut";

    EXPECT_TRUE (press (amount, juce::KeyPress::returnKey));
    ASSERT_NE (amount.getValueEditor(), nullptr);
    EXPECT_TRUE (amount.getValueEditor()->isVisible());
    amount.getValueEditor()->cancel();

    auto& mute = knob ("Mute");
    const auto wasOn = mute.toggledOn;
    EXPECT_TRUE (press (mute, juce::KeyPress::spaceKey));
    EXPECT_NE (mute.toggledOn, wasOn);
    expectOneGestureOn (inputParam (ParamIDs::muteEnabled), "Space on the mute knob");

    auto& lookahead = control<DiscreteStepKnob> ("Lookahead");
    const auto stepMode = lookahead.stepMode;
    EXPECT_TRUE (press (lookahead, juce::KeyPress::spaceKey));
    EXPECT_NE (lookahead.stepMode, stepMode);

    auto& spectral = control<SwitchButton> ("Spectral mode");
    const auto bandMode = inputParam (ParamIDs::bandMode).getValue();
    EXPECT_TRUE (press (spectral, juce::KeyPress::spaceKey));
    pump (30);
    EXPECT_NE (inputParam (ParamIDs::bandMode).getValue(), bandMode);
}

// Tab goes through the controls in reading order: the header left to right, the analyzer's
// corner controls, the lines of the filters that are on, the panel's knobs, the sidechain node.
TEST_F (WindowControls, TabFollowsTheReadingOrder)
{
    inputParam (ParamIDs::hpEnabled).setValueNotifyingHost (1.0f);
    findTitled<SpectrumAnalyzer> (*editor, {})->getFilterControls().mirrorParameters();

    juce::StringArray order;
    for (auto* component : editor->createKeyboardFocusTraverser()->getAllComponents (editor.get()))
        order.add (component->getTitle());

    // Undo and redo are disabled while there is nothing to undo or redo, and so skipped.
    const juce::StringArray expected { "Spectral mode", "Presets", "A/B compare", "Copy to the other slot", "Lookahead", "Output",
                                       "High-pass filter", "High-pass slope", "Listen to the sidechain",
                                       "Analyzer resolution", "Low-pass slope", "Low-pass filter", "High-pass frequency",
                                       "Amount", "Attack", "Hold", "Release", "Mute", "Sidechain input" };
    EXPECT_EQ (order.joinIntoString (", "), expected.joinIntoString (", "));
}

// Every control and display gives screen readers a role, a title and, where it has one, a value
// that can be set and read back (through the control, so the host hears of it).
TEST_F (OnScreenControls, EveryControlAndDisplayHasAnAccessibilityHandler)
{
    std::vector<juce::Component*> checked;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            const auto interactive = child->getWantsKeyboardFocus() || dynamic_cast<MeterComponent*> (child) != nullptr
                                     || dynamic_cast<SpectrumAnalyzer*> (child) != nullptr
                                     || dynamic_cast<EnvelopeVisualizer*> (child) != nullptr;
            if (interactive && ! dynamic_cast<juce::TextEditor*> (child))
                checked.push_back (child);
            visit (*child);
        }
    };
    visit (*editor);
    EXPECT_GE (checked.size(), 15u);

    for (auto* component : checked)
    {
        auto* handler = handlerOf (*component);
        ASSERT_NE (handler, nullptr) << typeid (*component).name();
        const auto role = handler->getRole();
        EXPECT_NE (role, juce::AccessibilityRole::ignored) << component->getTitle();
        EXPECT_NE (role, juce::AccessibilityRole::unspecified) << component->getTitle();
        EXPECT_TRUE (handler->getTitle().isNotEmpty()) << typeid (*component).name();
    }

    // Sliders and hand-drawn values: set and read back.
    struct Case
    {
        const char* title;
        double set;
        juce::String shown;
    };
    const Case cases[] {
        { "Amount", 42.0, "42.0%" },
        { "Output", -6.0, "" },
        { "Lookahead", 5.0, "" },
    };
    for (const auto& c : cases)
    {
        auto* handler = handlerOf (control (c.title));
        auto* value = handler->getValueInterface();
        ASSERT_NE (value, nullptr) << c.title;
        EXPECT_FALSE (value->isReadOnly());
        gestures.clear();
        value->setValue (c.set);
        EXPECT_NEAR (value->getCurrentValue(), c.set, 1.0e-3) << c.title;
        if (c.shown.isNotEmpty())
        {
            EXPECT_EQ (value->getCurrentValueAsString(), c.shown);
        }
        EXPECT_EQ (gestures.summary().empty(), false) << "the host heard of it";
    }

    auto* meter = handlerOf (*findTitled<MeterComponent> (*editor, "Gain reduction"));
    ASSERT_NE (meter->getValueInterface(), nullptr);
    EXPECT_TRUE (meter->getValueInterface()->isReadOnly());
    EXPECT_EQ (meter->getRole(), juce::AccessibilityRole::progressBar);

    auto& mute = knob ("Mute");
    auto* muteHandler = handlerOf (mute);
    EXPECT_TRUE (muteHandler->getCurrentState().isCheckable());
    const auto wasOn = mute.toggledOn;
    EXPECT_EQ (muteHandler->getCurrentState().isChecked(), wasOn);
    EXPECT_TRUE (muteHandler->getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_NE (mute.toggledOn, wasOn);
    EXPECT_EQ (muteHandler->getCurrentState().isChecked(), mute.toggledOn);
    EXPECT_TRUE (muteHandler->getActions().contains (juce::AccessibilityActionType::showMenu));

    auto* node = findTitled<SidechainNode> (*editor, "Sidechain input");
    node->setConnected (true);
    auto* nodeHandler = handlerOf (*node);
    EXPECT_EQ (nodeHandler->getRole(), juce::AccessibilityRole::toggleButton);
    const auto nodeOn = node->isInputEnabled();
    EXPECT_EQ (nodeHandler->getCurrentState().isChecked(), nodeOn);
    EXPECT_TRUE (nodeHandler->getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_NE (node->isInputEnabled(), nodeOn);

    // The release shape menu names its items and ticks the current one.
    auto* panel = findTitled<ParameterPanel> (*editor, {});
    ASSERT_NE (panel, nullptr);
    const auto current = (int) value (inputParam (ParamIDs::releaseShape));
    int itemNumber = 0;
    const auto shapeMenu = panel->createReleaseShapeMenu();
    for (juce::PopupMenu::MenuItemIterator it (shapeMenu); it.next(); ++itemNumber)
    {
        EXPECT_EQ (it.getItem().text, releaseShapeNames()[itemNumber]);
        EXPECT_EQ (it.getItem().isTicked, itemNumber == current);
        ASSERT_NE (it.getItem().customComponent, nullptr);
        EXPECT_FALSE (it.getItem().customComponent->isAccessible()) << "the item speaks, the plot does not";
    }
    EXPECT_EQ (itemNumber, 6);
}

// The analyzer's filter lines: Shift-drag a tenth as far, the wheel steps the frequency (one
// gesture per burst), the keyboard and screen readers reach them through their handles.
TEST_F (OnScreenControls, FilterLinesTakeFineDragsWheelsAndKeys)
{
    auto& enabled = inputParam (ParamIDs::hpEnabled);
    auto& frequency = inputParam (ParamIDs::hpFreq);
    enabled.setValueNotifyingHost (1.0f);
    frequency.setValueNotifyingHost (frequency.convertTo0to1 (200.0f));
    auto* analyzer = findTitled<SpectrumAnalyzer> (*editor, {});
    ASSERT_NE (analyzer, nullptr);
    auto& controls = analyzer->getFilterControls();
    controls.mirrorParameters();
    gestures.clear();

    const auto lineX = FrequencyAxis::frequencyToX (200.0f, (float) controls.getWidth());
    const juce::Point<float> onLine { lineX, 60.0f };
    SyntheticMouse mouse (controls);
    mouse.dragBetween (onLine, onLine.translated (50.0f, 0.0f));
    const auto plain = value (frequency);
    expectOneGestureOn (frequency, "line drag");
    EXPECT_NEAR (plain, FrequencyAxis::xToFrequency (lineX + 50.0f, (float) controls.getWidth()), 1.0f);

    frequency.setValueNotifyingHost (frequency.convertTo0to1 (200.0f));
    controls.mirrorParameters();
    gestures.clear();
    mouse.hold (juce::ModifierKeys::shiftModifier);
    mouse.dragBetween (onLine, onLine.translated (50.0f, 0.0f));
    mouse.hold ({});
    EXPECT_NEAR (value (frequency), FrequencyAxis::xToFrequency (lineX + 5.0f, (float) controls.getWidth()), 1.0f);
    expectOneGestureOn (frequency, "fine line drag");

    frequency.setValueNotifyingHost (frequency.convertTo0to1 (200.0f));
    controls.mirrorParameters();
    gestures.clear();
    mouse.wheel (onLine, 50.0f / 256.0f, 3);
    EXPECT_GT (value (frequency), 200.0f);
    pump (GestureBurst::quietMs + 200);
    expectOneGestureOn (frequency, "wheel on the line");

    // The handle: keys step it and screen readers read and set it in hertz.
    controls.mirrorParameters();
    auto& handle = controls.getHighPassHandle();
    EXPECT_TRUE (handle.isVisible());
    const auto before = value (frequency);
    EXPECT_TRUE (handle.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    controls.mirrorParameters();
    EXPECT_GT (value (frequency), before);
    auto* handleHandler = handlerOf (handle);
    auto* valueInterface = handleHandler->getValueInterface();
    ASSERT_NE (valueInterface, nullptr);
    valueInterface->setValue (500.0);
    controls.mirrorParameters();
    EXPECT_NEAR (value (frequency), 500.0f, 1.0f);
    EXPECT_EQ (valueInterface->getCurrentValueAsString(), "500 Hz");
    pump (GestureBurst::quietMs + 200);
    expectOneGestureOn (frequency, "keys and screen reader, one burst");

    // Typing a frequency is one gesture; Escape closes the box without a change.
    controls.showFrequencyEditor (true);
    controls.getFrequencyEditor()->setText ("1k", false);
    pressEnter (*controls.getFrequencyEditor());
    EXPECT_NEAR (value (frequency), 1000.0f, 1.0f);
    expectOneGestureOn (frequency, "typed frequency");
    controls.showFrequencyEditor (true);
    controls.getFrequencyEditor()->setText ("50", false);
    controls.getFrequencyEditor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pump (30);
    EXPECT_FALSE (controls.getFrequencyEditor()->isVisible());
    EXPECT_NEAR (value (frequency), 1000.0f, 1.0f);

    // The right-click menus of the line and the corner button.
    controls.mirrorParameters();
    const auto line = controls.buildContextMenu ({ FrequencyAxis::frequencyToX (1000.0f, (float) controls.getWidth()), 60.0f });
    EXPECT_EQ (line.getNumItems(), 2);
    const auto button = controls.buildContextMenu (controls.getHighPassButtonArea().getCentre().toFloat());
    EXPECT_EQ (button.getNumItems(), 1) << "a switch offers its reset";
    EXPECT_EQ (controls.buildContextMenu ({ 5.0f, (float) controls.getHeight() - 5.0f }).getNumItems(), 0);
}

// The shape editor's points: Shift-drag a tenth as far, Shift-wheel a tenth of the Q step, keys
// for depth and frequency, Delete.
TEST_F (OnScreenControls, ShapePointsTakeFineDragsAndKeys)
{
    auto* shapes = findTitled<SpectralShapeEditor> (*editor, "Spectral shape");
    ASSERT_NE (shapes, nullptr);
    shapes->setActive (true);
    const auto w = (float) shapes->getWidth();
    const auto h = (float) shapes->getHeight();
    SyntheticMouse mouse (*shapes);

    const juce::Point<float> at { w / 2.0f, h * 0.75f };
    mouse.click (at);
    auto& model = processor.getSpectralShapers().getShape (0);
    ASSERT_EQ (model.getNumPoints(), 1);
    const auto gainAtStart = model.getPoint (0).gainDb;

    mouse.hold (juce::ModifierKeys::shiftModifier);
    mouse.dragBetween (at, at.translated (0.0f, 40.0f));
    const auto fine = model.getPoint (0).gainDb - gainAtStart;
    EXPECT_NEAR (fine, SpectralShapeEditor::yToGain (at.y + 4.0f, h) - gainAtStart, 0.05f);

    const auto q = model.getPoint (0).q;
    mouse.wheel (shapes->getPointArea (0).getBounds().getCentre().toFloat(), 1.0f);
    EXPECT_NEAR (model.getPoint (0).q, q + 0.05f, 1.0e-4f);
    mouse.hold ({});

    auto& point = shapes->getPointArea (0);
    EXPECT_TRUE (point.isVisible());
    EXPECT_TRUE (point.getTitle().contains ("bell"));
    const auto gain = model.getPoint (0).gainDb;
    EXPECT_TRUE (point.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (model.getPoint (0).gainDb, gain + 0.5f, 1.0e-4f);
    const auto hz = model.getPoint (0).frequency;
    EXPECT_TRUE (point.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_GT (model.getPoint (0).frequency, hz);
    EXPECT_TRUE (handlerOf (point)->getValueInterface()->getCurrentValueAsString().contains (" dB, Q "));
    EXPECT_TRUE (point.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (model.getNumPoints(), 0);
    EXPECT_FALSE (point.isVisible());
}

// A header knob's caption takes the clicks for its knob, as the window delivers them: a click
// opens the value box over the caption, a right-click shows the menu instead.
TEST_F (OnScreenControls, AHeaderKnobsCaptionOpensItsValueBox)
{
    auto& output = control ("Output");
    juce::Label* caption = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == "Output")
            caption = label;
    ASSERT_NE (caption, nullptr);

    clickInWindow (caption->getBounds().getCentre().toFloat(), juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (output.getValueEditor() == nullptr || ! output.getValueEditor()->isVisible());
    EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), true) << "the right-click showed the menu";
    pump (600); // past the double-click time
    takeWindowFocus(); // the menu's window had the keyboard; the user clicks back into the plug-in

    clickInWindow (caption->getBounds().getCentre().toFloat());
    auto* box = output.getValueEditor();
    ASSERT_NE (box, nullptr) << "the click opened the box (nothing else makes it)";
    EXPECT_TRUE (box->getBounds().contains (caption->getBounds().getCentre()));
    // Typing into it is what TypedValuesAreClampedAndRefusedTextKeepsTheValue and the hosted-window
    // test check: without a window manager the server may still move the keyboard focus after the
    // click, and a box that loses the focus closes.
    box->cancel();
}
} // namespace Quorvane
