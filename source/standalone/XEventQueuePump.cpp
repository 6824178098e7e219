// The framework's X11 classes (XWindowSystem, X11Symbols) are declared only for code that asks for
// them, before the module header is first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "standalone/XEventQueuePump.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace Quorvane
{
namespace
{
    // The rate at which the framework refreshes a window on a display that reports none: an
    // event waits at most 10 ms longer than it would had poll() seen it.
    constexpr int pumpIntervalMs = 10;
} // namespace

XEventQueuePump::~XEventQueuePump() { stop(); }

void XEventQueuePump::start()
{
#if JUCE_LINUX || JUCE_BSD
    startTimer (pumpIntervalMs);
#endif
}

void XEventQueuePump::stop() { stopTimer(); }

void XEventQueuePump::timerCallback()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr)
        return;

    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return;

    int queued = 0;
    int connection = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        // Only what Xlib holds already: events still in the socket wake poll() by themselves.
        queued = juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
        connection = juce::X11Symbols::getInstance()->xConnectionNumber (display);
    }

    // The framework's own callback for the connection: it takes the lock itself and dispatches
    // every queued event exactly as it would after poll().
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
#endif
}
} // namespace Quorvane
