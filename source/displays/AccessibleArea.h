#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace Quorvane
{
// Stands for a part of a display that is drawn by hand (a corner button, a filter's handle, a
// point of a curve): it lies over that part, paints nothing and lets the mouse through to the
// display, but takes the keyboard focus in the window's Tab order and gives screen readers a
// role, a title, a value and actions. The owner sets the callbacks and keeps its bounds on the
// part. Message thread only.
class AccessibleArea : public juce::Component
{
public:
    // A value the keyboard and screen readers can step or set, in the value's own units.
    struct RangedValue
    {
        std::function<double()> get;
        std::function<void (double)> set;
        std::function<void()> beginBurst; // before each keyboard step: one gesture per burst
        // Steps by a share of the travel where the range is not linear; unset, steps are linear.
        std::function<void (double share)> step;
        double minimum = 0.0, maximum = 1.0, interval = 0.0;
        // Keyboard step as a share of the range; Shift steps a tenth of it.
        double stepShare = 0.01;
    };

    AccessibleArea (juce::AccessibilityRole role, const juce::String& title);

    // Press, toggle (a switch: Space, Enter and screen readers' toggle) and the context menu.
    std::function<void()> onPress;
    std::function<void()> onToggle;
    std::function<void()> onShowMenu;
    std::function<bool()> isOn;                 // set for a switch
    std::function<juce::String()> valueText;    // what a screen reader reads as the value
    std::function<void()> onDelete;             // the Delete key
    std::function<void (int)> onHorizontalStep; // Left/Right as -1/+1 (-10/+10 with Shift), when set
    std::optional<RangedValue> ranged;

    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;

    // Steps the ranged value by steps keyboard steps (fine: a tenth of a step each).
    void stepValue (int steps, bool fine);

protected:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::AccessibilityRole role;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccessibleArea)
};
} // namespace Quorvane
