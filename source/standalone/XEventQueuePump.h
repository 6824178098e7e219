#pragma once

#include <juce_events/juce_events.h>

namespace Quorvane
{
// Hands X events that are already waiting inside Xlib to the framework's X event callback.
//
// JUCE 7.0.5 on Linux runs that callback only when poll() finds the X connection readable. Its own
// Xlib calls on the message thread (the shared-memory paint completions it looks for on every
// refresh, the pointer queries, property reads) also read from that connection and keep any other
// events they find in Xlib's queue, where poll() cannot see them. Such an event - a window
// manager's close request, a click, a key - then waits until some later X traffic happens to
// arrive while the loop is polling: seconds or minutes when the window repaints continuously on a
// busy machine. Checking Xlib's queue on a timer bounds that wait to one tick.
//
// Does nothing on other platforms. Message thread only.
class XEventQueuePump : private juce::Timer
{
public:
    XEventQueuePump() = default;
    ~XEventQueuePump() override;

    // Message thread only; call once the framework's display connection is open.
    void start();

    // Message thread only.
    void stop();

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (XEventQueuePump)
};
} // namespace Quorvane
