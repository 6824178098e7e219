// Linked into every test program that opens windows on the virtual display.
#include <juce_core/juce_core.h>

// After JUCE: Xlib's macros (None, Bool, Status ...) would break JUCE's headers.
#include <X11/Xlib.h>

namespace
{
// A host application owns the X error handling: JUCE installs its handlers only inside a JUCE
// application, and Xlib's default handler ends the process on the first error (a window
// property that names an atom the window manager-less server does not know, for example).
// Xlib also wants XInitThreads before any other call, so both happen before main. Without a
// window manager nobody creates the window-manager protocol atoms, and JUCE only looks them up
// when it opens the display: its windows would then not list WM_DELETE_WINDOW and would ignore
// a close request. So they are made here, as a manager would, on a connection held until the
// process ends: an X server whose last client disconnects resets and forgets every atom
// created since it started (Xvfb does, unless run with -noreset), and the test process is
// usually the first client of its server. Without a display nothing happens.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

[[maybe_unused]] Display* const windowManagerStandIn = []
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    auto* display = XOpenDisplay (nullptr);
    if (display != nullptr)
    {
        for (const auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE", "_NET_WM_PING",
                                  "_NET_WM_NAME", "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_PID", "UTF8_STRING" })
            XInternAtom (display, name, False);
        XSync (display, False);
    }
    return display;
}();
} // namespace
