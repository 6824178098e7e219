#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace Quorvane
{
// Turns a burst of small steps (wheel notches, held arrow keys) into one change gesture: the
// first step opens it, and it closes once the steps have paused for quietMs, so a host records
// one automation and undo step for the whole burst. Message thread only.
class GestureBurst : private juce::Timer
{
public:
    static constexpr int quietMs = 400;

    GestureBurst (std::function<void()> beginGesture, std::function<void()> endGesture);
    ~GestureBurst() override;

    // Call before each step: opens the gesture when none is open and restarts the quiet time.
    void touch();
    // Closes an open gesture now (a drag or a typed value takes over, or the control goes).
    void close();

private:
    void timerCallback() override;

    std::function<void()> begin, end;
    bool open = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GestureBurst)
};
} // namespace Quorvane
