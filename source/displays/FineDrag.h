#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Quorvane
{
// Shift-drag at a tenth of the speed: follows the real pointer and gives the position a drag
// handler should see, which moves a tenth as far as the pointer while Shift is held. Pressing or
// releasing Shift mid-drag keeps the value where it is and changes only the speed from there.
class FineDrag
{
public:
    static constexpr float fineFactor = 0.1f;

    void start (juce::Point<float> position) noexcept
    {
        lastReal = position;
        seen = position;
    }

    juce::Point<float> follow (juce::Point<float> position, bool fine) noexcept
    {
        seen += (position - lastReal) * (fine ? fineFactor : 1.0f);
        lastReal = position;
        return seen;
    }

    juce::Point<float> follow (const juce::MouseEvent& e) noexcept { return follow (e.position, e.mods.isShiftDown()); }

private:
    juce::Point<float> lastReal, seen;
};
} // namespace Quorvane
