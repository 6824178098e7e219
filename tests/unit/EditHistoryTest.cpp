// Undo, redo and the A/B compare of the window, driven through its controls and keys.
#include "WindowFixture.h"

#include "../support/StateBlocks.h"
#include "displays/SpectralShapeEditor.h"
#include "editor/PresetMenu.h"
#include "editor/SwitchButton.h"

namespace Quorvane
{
namespace
{
    using QuorvaneTestSupport::SyntheticMouse;

    // On the screen: the keys go through the window's peer, to the focused component and up to
    // the window, as a user's do.
    class OnScreenHistory : public OnScreenControls
    {
    protected:
        EditHistory& history() { return processor.getEditHistory(); }

        bool press (int key, int modifiers)
        {
            auto* peer = editor->getPeer();
            return peer != nullptr && peer->handleKeyPress (juce::KeyPress (key, juce::ModifierKeys (modifiers), 0));
        }
        bool undoKey() { return press ('z', juce::ModifierKeys::commandModifier); }
        bool redoKey() { return press ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier); }

        void dragAmountDown (float pixels)
        {
            auto& amount = knob ("Amount");
            const auto dial = amount.getLocalBounds().toFloat().getCentre();
            SyntheticMouse (amount).dragBetween (dial, dial.translated (0.0f, pixels));
        }

        SwitchButton& button (const juce::String& title) { return control<SwitchButton> (title); }
        void click (juce::Button& b)
        {
            b.triggerClick();
            pump (30);
        }
    };
} // namespace

// Drag AMOUNT down, Ctrl+Z: back at 100 %; Ctrl+Shift+Z (and Ctrl+Y): down again. The host hears
// each as a gesture, and undoing does not record new steps.
TEST_F (OnScreenHistory, ADragIsUndoneAndRedoneWithTheKeys)
{
    auto& amount = inputParam (ParamIDs::duckAmount);
    ASSERT_EQ (value (amount), 100.0f);
    EXPECT_FALSE (history().canUndo());

    dragAmountDown (50.0f);
    const auto dragged = value (amount);
    EXPECT_LT (dragged, 90.0f);
    EXPECT_TRUE (history().canUndo());
    EXPECT_TRUE (button ("Undo").isEnabled());
    EXPECT_FALSE (button ("Redo").isEnabled());
    gestures.clear();

    ASSERT_TRUE (undoKey());
    EXPECT_EQ (value (amount), 100.0f);
    expectOneGestureOn (amount, "undo");
    EXPECT_TRUE (button ("Redo").isEnabled());
    EXPECT_FALSE (history().canUndo()) << "undoing recorded nothing new";

    ASSERT_TRUE (redoKey());
    EXPECT_EQ (value (amount), dragged);
    expectOneGestureOn (amount, "redo");

    ASSERT_TRUE (undoKey());
    ASSERT_TRUE (press ('y', juce::ModifierKeys::commandModifier));
    EXPECT_EQ (value (amount), dragged) << "Ctrl+Y redoes too";

    // The buttons do the same.
    click (button ("Undo"));
    EXPECT_EQ (value (amount), 100.0f);
    click (button ("Redo"));
    EXPECT_EQ (value (amount), dragged);
}

// Every kind of window edit is a step of its own; host automation is none.
TEST_F (OnScreenHistory, EachWindowEditIsOneStepAndAutomationIsNone)
{
    auto& amount = inputParam (ParamIDs::duckAmount);
    auto& attack = inputParam (ParamIDs::attackTime);
    auto& mute = inputParam (ParamIDs::muteEnabled);

    dragAmountDown (40.0f);                                  // a drag
    SyntheticMouse (knob ("Attack")).wheel (knob ("Attack").getLocalBounds().toFloat().getCentre(), 50.0f / 256.0f, 4);
    pump (GestureBurst::quietMs + 200);                      // a wheel burst
    knob ("Hold").applyTypedText ("20");                     // a typed value
    SyntheticMouse (knob ("Mute")).click (knob ("Mute").getLabelBounds().getCentre()); // a switch
    const auto afterEdits = std::make_tuple (value (amount), value (attack), value (mute));

    // Automation between edits is not a step (a host sets values without gestures).
    auto& output = param (ParamIDs::outputGain);
    output.setValueNotifyingHost (output.convertTo0to1 (6.0f));

    int steps = 0;
    while (history().undo())
        ++steps;
    EXPECT_EQ (steps, 4);
    EXPECT_EQ (value (amount), 100.0f);
    EXPECT_EQ (value (attack), 0.0f);
    EXPECT_EQ (value (inputParam (ParamIDs::holdTime)), 0.0f);
    EXPECT_NEAR (value (output), 6.0f, 1.0e-4f) << "automation stays";

    while (history().redo())
        --steps;
    EXPECT_EQ (steps, 0);
    EXPECT_EQ (std::make_tuple (value (amount), value (attack), value (mute)), afterEdits);
    EXPECT_NEAR (value (inputParam (ParamIDs::holdTime)), 20.0f, 1.0e-4f);
}

// At least a hundred steps are kept.
TEST_F (OnScreenHistory, AHundredStepsAreKept)
{
    auto& hold = knob ("Hold");
    for (int i = 1; i <= 120; ++i)
        hold.applyTypedText (juce::String (i % 50 + 0.5));

    int steps = 0;
    while (history().undo())
        ++steps;
    EXPECT_GE (steps, EditHistory::minimumSteps);
}

// A shape edit undone restores the shape the engine reads and the one the editor shows.
TEST_F (OnScreenHistory, AShapeEditIsUndoneInThePublishedCurve)
{
    auto* shapes = findTitled<SpectralShapeEditor> (*editor, "Spectral shape");
    ASSERT_NE (shapes, nullptr);
    shapes->setActive (true);
    const auto curveOf = [this]
    {
        std::vector<float> curve (PublishedShaperCurve::kNumValues);
        processor.getPublishedShaperCurve().read (curve.data(), (int) curve.size());
        return curve;
    };
    const auto flat = curveOf();

    SyntheticMouse mouse (*shapes);
    const juce::Point<float> at { (float) shapes->getWidth() / 2.0f, (float) shapes->getHeight() * 0.8f };
    mouse.dragBetween (at, at.translated (20.0f, 10.0f)); // adds a point and drags it: one edit
    const auto shaped = curveOf();
    ASSERT_NE (shaped, flat);
    ASSERT_EQ (processor.getSpectralShapers().getShape (0).getNumPoints(), 1);

    ASSERT_TRUE (undoKey());
    EXPECT_EQ (curveOf(), flat) << "the engine reads the shape before the edit";
    EXPECT_EQ (processor.getSpectralShapers().getShape (0).getNumPoints(), 0);
    EXPECT_FALSE (shapes->getPointArea (0).isVisible()) << "the editor shows it too";

    ASSERT_TRUE (redoKey());
    EXPECT_EQ (curveOf(), shaped);
    EXPECT_TRUE (shapes->getPointArea (0).isVisible());

    // A keyboard burst on a point is one step.
    auto& point = shapes->getPointArea (0);
    for (int i = 0; i < 3; ++i)
        point.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    pump (GestureBurst::quietMs + 200);
    ASSERT_TRUE (undoKey());
    EXPECT_EQ (curveOf(), shaped);
}

// A/B: a new instance shows A with B equal to it; settings made in each slot stay with it; a flip
// reaches the host as gestures; copy makes the other slot equal; flips and copies are undoable.
TEST_F (OnScreenHistory, ABFlipsBetweenTwoSettingsAndCopies)
{
    auto& release = inputParam (ParamIDs::releaseTime);
    auto& enabled = inputParam (ParamIDs::enabled);
    auto& compare = button ("A/B compare");
    auto& copy = button ("Copy to the other slot");
    EXPECT_EQ (compare.getButtonText(), "A");
    EXPECT_EQ (copy.getButtonText(), "A>B");

    knob ("Release").applyTypedText ("100");
    gestures.clear();
    click (compare);
    EXPECT_EQ (compare.getButtonText(), "B");
    EXPECT_NEAR (value (release), 100.0f, 1.0e-3f) << "B starts equal to A";
    EXPECT_EQ (gestures.summary(), "") << "nothing to change";

    knob ("Release").applyTypedText ("300");
    enabled.setValueNotifyingHost (0.0f); // the input switch is no part of a slot
    gestures.clear();
    click (compare);
    EXPECT_EQ (compare.getButtonText(), "A");
    EXPECT_NEAR (value (release), 100.0f, 1.0e-3f);
    expectOneGestureOn (release, "flip to A");
    EXPECT_EQ (enabled.getValue(), 0.0f);

    click (compare);
    EXPECT_NEAR (value (release), 300.0f, 1.0e-3f);

    // Copy B to A, then both slots hold 300.
    EXPECT_EQ (copy.getButtonText(), "B>A");
    click (copy);
    click (compare);
    EXPECT_NEAR (value (release), 300.0f, 1.0e-3f);

    // Undo the flip, then the copy: back on B, and A holds 100 again.
    ASSERT_TRUE (undoKey());
    EXPECT_EQ (compare.getButtonText(), "B");
    ASSERT_TRUE (undoKey());
    click (compare);
    EXPECT_NEAR (value (release), 100.0f, 1.0e-3f);
}

// A preset load is one step; a restored state clears the history.
TEST_F (OnScreenHistory, APresetLoadIsOneStepAndARestoredStateClearsTheHistory)
{
    auto& amount = inputParam (ParamIDs::duckAmount);
    dragAmountDown (40.0f);
    const auto block = QuorvaneTestSupport::saveState (processor);
    const auto dragged = value (amount);

    const auto factory = processor.getPresetManager().getFactoryPresetNames();
    ASSERT_FALSE (factory.isEmpty());
    auto& presets = control<juce::ComboBox> ("Presets");
    presets.setSelectedId (PresetMenu::firstFactoryID, juce::sendNotificationSync);
    pump (30);
    ASSERT_TRUE (undoKey());
    EXPECT_EQ (value (amount), dragged) << "the load is taken back whole";
    ASSERT_TRUE (redoKey());

    QuorvaneTestSupport::restoreState (processor, block);
    EXPECT_FALSE (history().canUndo());
    EXPECT_FALSE (history().canRedo());
    EXPECT_FALSE (button ("Undo").isEnabled());
    EXPECT_EQ (value (amount), dragged);
}
} // namespace Quorvane
