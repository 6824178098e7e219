#include "ControlSlider.h"

#include "displays/ParameterMenu.h"
#include "displays/TypedValue.h"

#include <cmath>

namespace Quorvane
{
namespace
{
    class ControlValue : public juce::AccessibilityValueInterface
    {
    public:
        explicit ControlValue (ControlSlider& owner) : slider (owner) {}

        bool isReadOnly() const override { return slider.isLocked(); }
        double getCurrentValue() const override { return slider.getValue(); }
        juce::String getCurrentValueAsString() const override { return slider.currentValueText(); }
        void setValue (double newValue) override
        {
            if (slider.isLocked())
                return;
            juce::Slider::ScopedDragNotification gesture (slider);
            slider.setValue (slider.snapValue (newValue, juce::Slider::notDragging), juce::sendNotificationSync);
        }
        void setValueAsString (const juce::String& newValue) override { slider.applyTypedText (newValue); }
        AccessibleValueRange getRange() const override
        {
            return { { slider.getMinimum(), slider.getMaximum() }, slider.getInterval() };
        }

    private:
        ControlSlider& slider;
    };

    class ControlHandler : public juce::AccessibilityHandler
    {
    public:
        explicit ControlHandler (ControlSlider& owner)
            : juce::AccessibilityHandler (owner, juce::AccessibilityRole::slider, actionsOf (owner),
                                          { std::make_unique<ControlValue> (owner) }),
              slider (owner)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            auto state = juce::AccessibilityHandler::getCurrentState();
            if (const auto on = slider.switchState())
            {
                state = state.withCheckable();
                if (*on)
                    state = state.withChecked();
            }
            return state;
        }

        juce::String getHelp() const override { return slider.getTooltip(); }

    private:
        static juce::AccessibilityActions actionsOf (ControlSlider& owner)
        {
            auto* control = &owner;
            juce::AccessibilityActions actions;
            actions.addAction (juce::AccessibilityActionType::showMenu, [control] { control->showContextMenu(); });
            actions.addAction (juce::AccessibilityActionType::press, [control] { control->showValueEditor(); });
            if (owner.switchState())
                actions.addAction (juce::AccessibilityActionType::toggle, [control] { control->toggleSwitch(); });
            return actions;
        }

        ControlSlider& slider;
    };
} // namespace

ControlSlider::ControlSlider()
    : burst ([this] { burstGesture.emplace (*this); }, [this] { burstGesture.reset(); })
{
    setWantsKeyboardFocus (true);
    setScrollWheelEnabled (true);
    // The slider's own pop-up menu would hide the host's.
    setPopupMenuEnabled (false);
}

ControlSlider::~ControlSlider()
{
    burst.close();
}

juce::String ControlSlider::currentValueText()
{
    return getTextFromValue (getValue());
}

//==============================================================================
void ControlSlider::mouseDown (const juce::MouseEvent& e)
{
    burst.close();

    if (e.mods.isPopupMenu())
    {
        showContextMenu();
        return;
    }

    if (isLocked())
        return;

    fineDrag.start (e.position);
    pendingPress.reset();
    pendingPress.emplace (e);
}

void ControlSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || isLocked())
        return;

    if (pendingPress)
    {
        if (e.position == pendingPress->position)
            return;

        const auto press = *pendingPress;
        pendingPress.reset();
        juce::Slider::mouseDown (press);
    }

    juce::Slider::mouseDrag (e.withNewPosition (fineDrag.follow (e)));
}

void ControlSlider::mouseUp (const juce::MouseEvent& e)
{
    pendingPress.reset();
    juce::Slider::mouseUp (e);
}

void ControlSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || isLocked())
        return;

    burst.close();
    juce::Slider::mouseDoubleClick (e);
}

void ControlSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled() || isLocked() || e.mods.isAnyMouseButtonDown())
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    // Sideways wheels (and Shift on systems that turn the wheel sideways with it) count as well.
    const auto amount = (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY)
                        * (wheel.isReversed ? -1.0f : 1.0f);
    if (amount == 0.0f)
        return;

    moveByShare (amount * wheelShare * (e.mods.isShiftDown() ? (double) FineDrag::fineFactor : 1.0));
}

bool ControlSlider::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::F10Key && mods == juce::ModifierKeys (juce::ModifierKeys::shiftModifier))
    {
        showContextMenu();
        return true;
    }

    // Command, Ctrl and Alt belong to the window (undo, the host's shortcuts).
    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const auto fine = mods.isShiftDown();

    if (code == juce::KeyPress::returnKey)
    {
        showValueEditor();
        return true;
    }

    if (code == juce::KeyPress::spaceKey && switchState())
    {
        toggleSwitch();
        return true;
    }

    if (isLocked())
        return false;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return stepBy (1, fine), true;
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return stepBy (-1, fine), true;
    if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
        return stepBy (code == juce::KeyPress::pageUpKey ? 10 : -10, fine), true;
    if (code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey)
    {
        setValueInBurst (code == juce::KeyPress::homeKey ? getMinimum() : getMaximum());
        return true;
    }

    return false;
}

void ControlSlider::focusGained (FocusChangeType cause)
{
    // The ring shows where the keyboard is; a click shows it already.
    setHasFocusOutline (cause != focusChangedByMouseClick);
    juce::Slider::focusGained (cause);
}

//==============================================================================
void ControlSlider::stepBy (int steps, bool fine)
{
    moveByShare (keyStepShare * steps * (fine ? (double) FineDrag::fineFactor : 1.0));
}

bool ControlSlider::moveByShare (double share)
{
    const auto current = getValue();
    const auto position = juce::jlimit (0.0, 1.0, valueToProportionOfLength (current) + share);
    auto target = snapValue (proportionOfLengthToValue (position), notDragging);

    // However small the share, a step moves by at least the smallest change the slider makes.
    const auto least = smallestStep();
    if (std::abs (target - current) < least * 0.5 && least > 0.0)
        target = snapValue (current + (share > 0.0 ? least : -least), notDragging);

    target = juce::jlimit (getMinimum(), getMaximum(), target);
    if (target == current)
        return false;

    setValueInBurst (target);
    return true;
}

void ControlSlider::setValueInBurst (double newValue)
{
    burst.touch();
    setValue (newValue, juce::sendNotificationSync);
}

void ControlSlider::resetToDefault()
{
    if (isLocked() || ! isDoubleClickReturnEnabled())
        return;

    burst.close();
    ScopedDragNotification gesture (*this);
    setValue (getDoubleClickReturnValue(), juce::sendNotificationSync);
}

//==============================================================================
bool ControlSlider::applyTypedText (const juce::String& text)
{
    if (isLocked())
        return false;

    // The unit is the one the value text shows, or else the parameter's label.
    auto unit = unitOfValueText (getTextFromValue (getValue()));
    if (unit == ValueUnit::none && parameter != nullptr)
        unit = unitOfValueText (parameter->getLabel());
    const auto parsed = parseText != nullptr ? parseText (text) : parseTypedValue (text, unit);
    if (! parsed)
        return false;

    const auto value = snapValue (juce::jlimit (getMinimum(), getMaximum(), *parsed), notDragging);
    burst.close();
    ScopedDragNotification gesture (*this);
    setValue (juce::jlimit (getMinimum(), getMaximum(), value), juce::sendNotificationSync);
    return true;
}

void ControlSlider::showValueEditor()
{
    auto* parent = getParentComponent();
    if (isLocked() || parent == nullptr)
        return;

    if (valueEditor == nullptr)
    {
        valueEditor = std::make_unique<InlineValueEditor>();
        valueEditor->setTitle (getTitle());
        valueEditor->onCommit = [this] (const juce::String& text) { return applyTypedText (text); };
        valueEditor->onClosed = [this] (bool byKey)
        {
            if (byKey && isShowing())
                grabKeyboardFocus();
        };
        parent->addChildComponent (*valueEditor);
    }

    const auto area = valueEditorArea != nullptr ? valueEditorArea()
                                                 : getBounds().withY (getBottom()).withHeight (juce::jmax (12, getHeight() / 4));
    valueEditor->open (area, currentValueText());
}

void ControlSlider::takeClicksFrom (juce::Component& caption)
{
    struct CaptionClicks : juce::MouseListener
    {
        explicit CaptionClicks (ControlSlider& owner) : slider (owner) {}

        void mouseDown (const juce::MouseEvent& e) override
        {
            if (e.mods.isPopupMenu())
                slider.showContextMenu();
        }

        void mouseUp (const juce::MouseEvent& e) override
        {
            if (! e.mods.isPopupMenu() && ! e.mouseWasDraggedSinceMouseDown() && e.getNumberOfClicks() == 1)
                slider.showValueEditor();
        }

        ControlSlider& slider;
    };

    captionClicks = std::make_unique<CaptionClicks> (*this);
    caption.addMouseListener (captionClicks.get(), false);
    caption.setMouseCursor (juce::MouseCursor::IBeamCursor);
}

//==============================================================================
juce::PopupMenu ControlSlider::buildContextMenu()
{
    std::vector<ParameterMenu::Entry> entries;
    if (! isLocked())
    {
        juce::Component::SafePointer<ControlSlider> safe (this);
        entries.push_back ({ ParameterMenu::resetText, [safe] { if (safe != nullptr) safe->resetToDefault(); } });
        entries.push_back ({ ParameterMenu::typeText, [safe] { if (safe != nullptr) safe->showValueEditor(); } });
    }
    return ParameterMenu::build (*this, parameter, entries);
}

void ControlSlider::showContextMenu()
{
    burst.close();
    ParameterMenu::present (buildContextMenu(), *this);
}

std::unique_ptr<juce::AccessibilityHandler> ControlSlider::createAccessibilityHandler()
{
    return std::make_unique<ControlHandler> (*this);
}
} // namespace Quorvane
