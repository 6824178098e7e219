#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Quorvane
{
// The narrow vertical gain-reduction meter: a bar growing down from the top (instant rise, smoothed
// fall), a peak line held for about a second, and a glow around the edge while ducking is strong.
// Colours blend from the light-ducking to the heavy-ducking colour as the value rises.
//
// Message thread only.
class MeterComponent : public juce::Component,
                       public juce::SettableTooltipClient,
                       public juce::Timer
{
public:
    static constexpr int kTimerIntervalMs = 33;
    // Ticks the peak line stays put before it starts to fall.
    static constexpr int kPeakHoldTicks = 30;

    MeterComponent();
    ~MeterComponent() override;

    // Polled every tick for the current value, 0 (no ducking) to 1 (full ducking). Nothing happens
    // while it is empty.
    std::function<float()> valueSource;

    // Message thread. Background, light-ducking and heavy-ducking colours; takes effect on the next
    // paint.
    void setColours (juce::Colour background, juce::Colour light, juce::Colour heavy);

    // Message thread. What the last tick left to draw.
    float getLevel() const noexcept { return level; }
    float getPeak() const noexcept { return peak; }
    int getHoldCounter() const noexcept { return holdCounter; }

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

protected:
    // A read-only value for screen readers: the ducking depth shown, in percent.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    float level = 0.0f;
    float peak = 0.0f;
    int holdCounter = 0;

    juce::Colour backgroundColour { 0xff2a2a2a };
    juce::Colour lightColour { 0xff00cc66 };
    juce::Colour heavyColour { 0xffff6600 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
} // namespace Quorvane
