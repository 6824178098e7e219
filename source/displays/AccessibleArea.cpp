/*
 * Gives a hand-drawn part of a display a keyboard and screen-reader presence without taking its
 * mouse input. Keys go through keyPressed, which turns them into the owner's callbacks or into
 * changes of the optional ranged value. Screen readers reach the same callbacks through
 * AreaHandler, whose actions are chosen once, when the handler is built, from whichever callbacks
 * are set at that moment. AreaValue reports and sets the ranged value for them. Both keep a
 * reference to the area, so the callbacks and `ranged` are read live on every call.
 */
#include "AccessibleArea.h"

namespace Quorvane
{
namespace
{
    class AreaValue : public juce::AccessibilityValueInterface
    {
    public:
        explicit AreaValue (AccessibleArea& owner) : area (owner) {}

        // Without a ranged value the area is read-only, reports 0 and an empty range, but can
        // still speak valueText.
        bool isReadOnly() const override { return ! area.ranged.has_value(); }
        double getCurrentValue() const override { return area.ranged ? area.ranged->get() : 0.0; }
        juce::String getCurrentValueAsString() const override
        {
            if (area.valueText)
                return area.valueText();
            return area.ranged ? juce::String (area.ranged->get()) : juce::String();
        }
        // A screen reader's set is clamped into the range and opens a burst first, as a keyboard
        // step does.
        void setValue (double newValue) override
        {
            if (area.ranged)
            {
                if (area.ranged->beginBurst)
                    area.ranged->beginBurst();
                area.ranged->set (juce::jlimit (area.ranged->minimum, area.ranged->maximum, newValue));
            }
        }
        // Only the leading number counts: "12abc" sets 12, and text with no number sets 0 before
        // clamping.
        void setValueAsString (const juce::String& newValue) override { setValue (newValue.getDoubleValue()); }
        AccessibleValueRange getRange() const override
        {
            if (! area.ranged)
                return {};
            return { { area.ranged->minimum, area.ranged->maximum }, area.ranged->interval };
        }

    private:
        AccessibleArea& area;
    };

    class AreaHandler : public juce::AccessibilityHandler
    {
    public:
        AreaHandler (AccessibleArea& owner, juce::AccessibilityRole areaRole)
            : juce::AccessibilityHandler (owner, areaRole, actionsOf (owner),
                                          { std::make_unique<AreaValue> (owner) }),
              area (owner)
        {
        }

        // The area is reported as checkable only when isOn is set, and as checked only when isOn
        // returns true.
        juce::AccessibleState getCurrentState() const override
        {
            auto state = juce::AccessibilityHandler::getCurrentState();
            if (area.isOn)
            {
                state = state.withCheckable();
                if (area.isOn())
                    state = state.withChecked();
            }
            return state;
        }

    private:
        // Press, toggle and menu actions exist only for callbacks set before the handler was first
        // built; focus is always offered.
        static juce::AccessibilityActions actionsOf (AccessibleArea& owner)
        {
            juce::AccessibilityActions actions;
            auto* safe = &owner;
            if (owner.onPress)
                actions.addAction (juce::AccessibilityActionType::press, [safe] { safe->onPress(); });
            if (owner.onToggle)
                actions.addAction (juce::AccessibilityActionType::toggle, [safe] { safe->onToggle(); });
            if (owner.onShowMenu)
                actions.addAction (juce::AccessibilityActionType::showMenu, [safe] { safe->onShowMenu(); });
            actions.addAction (juce::AccessibilityActionType::focus, [safe] { safe->grabKeyboardFocus(); });
            return actions;
        }

        AccessibleArea& area;
    };
} // namespace

AccessibleArea::AccessibleArea (juce::AccessibilityRole areaRole, const juce::String& title)
    : role (areaRole)
{
    setTitle (title);
    // The mouse falls through to the display underneath, while Tab can still reach the area and
    // draw its outline.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setHasFocusOutline (true);
}

// With a step callback, the share goes to it and the callback owns the burst: stepShare 0.01,
// steps -1, fine gives -0.001. Without one, the step is linear: a range of 20 to 2000 steps by
// 19.8, or 1.98 fine. It is never smaller than interval, and the result is clamped to the range.
void AccessibleArea::stepValue (int steps, bool fine)
{
    if (! ranged)
        return;

    if (ranged->step)
    {
        ranged->step (ranged->stepShare * steps * (fine ? 0.1 : 1.0));
        return;
    }

    auto step = (ranged->maximum - ranged->minimum) * ranged->stepShare * (fine ? 0.1 : 1.0);
    step = juce::jmax (step, ranged->interval);
    if (ranged->beginBurst)
        ranged->beginBurst();
    ranged->set (juce::jlimit (ranged->minimum, ranged->maximum, ranged->get() + step * steps));
}

bool AccessibleArea::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Shortcut chords pass on to other handlers.
    if (mods.isCommandDown() || mods.isAltDown() || mods.isCtrlDown())
        return false;

    const auto fine = mods.isShiftDown();
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::returnKey)
    {
        // A switch prefers toggle to press; with neither set, the key is not consumed.
        if (onToggle)
            onToggle();
        else if (onPress)
            onPress();
        else
            return false;
        return true;
    }

    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        if (! onDelete)
            return false;
        onDelete();
        return true;
    }

    // When onHorizontalStep is set it takes Left and Right first: Right gives +10, or +1 with
    // Shift. The ranged value then answers only Up and Down.
    if ((code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey) && onHorizontalStep)
    {
        onHorizontalStep ((code == juce::KeyPress::rightKey ? 1 : -1) * (fine ? 1 : 10));
        return true;
    }

    if (ranged)
    {
        if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
            return stepValue (1, fine), true;
        if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
            return stepValue (-1, fine), true;
        if (code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey)
        {
            // Home and End jump straight to the ends of the range, each as its own burst.
            if (ranged->beginBurst)
                ranged->beginBurst();
            ranged->set (code == juce::KeyPress::homeKey ? ranged->minimum : ranged->maximum);
            return true;
        }
    }

    return false;
}

void AccessibleArea::focusGained (FocusChangeType)
{
    // Keyboard focus from Tab carries the screen reader's focus with it.
    if (auto* handler = getAccessibilityHandler())
        handler->grabFocus();
}

std::unique_ptr<juce::AccessibilityHandler> AccessibleArea::createAccessibilityHandler()
{
    return std::make_unique<AreaHandler> (*this, role);
}
} // namespace Quorvane
