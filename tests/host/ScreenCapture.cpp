#include "ScreenCapture.h"

#include "../support/Snapshots.h"

// After JUCE: Xlib's macros (None, Bool, Status ...) would break JUCE's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>

namespace QuorvaneHostTest
{
namespace
{
    struct DisplayCloser
    {
        void operator() (Display* d) const { XCloseDisplay (d); }
    };
    using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

    DisplayPtr openDisplay() { return DisplayPtr (XOpenDisplay (nullptr)); }

    int channel (unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return 0;
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        const auto bits = (unsigned long) juce::countNumberOfBits ((juce::uint32) mask);
        const auto value = (pixel & mask) >> shift;
        return (int) (value * 255 / ((1ul << bits) - 1));
    }
} // namespace

juce::Rectangle<int> screenBounds()
{
    const auto display = openDisplay();
    if (display == nullptr)
        return {};
    const auto screen = DefaultScreen (display.get());
    return { 0, 0, DisplayWidth (display.get(), screen), DisplayHeight (display.get(), screen) };
}

juce::Image captureScreen (juce::Rectangle<int> area)
{
    const auto display = openDisplay();
    if (display == nullptr)
        return {};

    const auto screen = DefaultScreen (display.get());
    area = area.getIntersection ({ 0, 0, DisplayWidth (display.get(), screen), DisplayHeight (display.get(), screen) });
    if (area.isEmpty())
        return {};

    XSync (display.get(), False);
    auto* xImage = XGetImage (display.get(), DefaultRootWindow (display.get()), area.getX(), area.getY(),
                              (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
    if (xImage == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
    {
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto pixel = XGetPixel (xImage, x, y);
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) channel (pixel, xImage->red_mask),
                                                  (juce::uint8) channel (pixel, xImage->green_mask),
                                                  (juce::uint8) channel (pixel, xImage->blue_mask)));
        }
    }
    XDestroyImage (xImage);
    return image;
}

juce::Array<juce::uint64> listTopLevelWindows()
{
    juce::Array<juce::uint64> windows;
    const auto display = openDisplay();
    if (display == nullptr)
        return windows;

    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display.get(), DefaultRootWindow (display.get()), &root, &parent, &children, &count) == 0)
        return windows;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display.get(), children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            windows.add ((juce::uint64) children[i]);
    }
    if (children != nullptr)
        XFree (children);
    return windows;
}

juce::Rectangle<int> windowBounds (juce::uint64 window)
{
    const auto display = openDisplay();
    if (display == nullptr)
        return {};

    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display.get(), (::Window) window, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};

    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates (display.get(), (::Window) window, DefaultRootWindow (display.get()), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

bool closeWindow (juce::uint64 window)
{
    const auto display = openDisplay();
    if (display == nullptr)
        return false;

    // A window manager sends WM_DELETE_WINDOW only to a window that lists it in WM_PROTOCOLS (it
    // kills the client of any other window), so a window that does not list it cannot be closed.
    const auto protocolsAtom = XInternAtom (display.get(), "WM_PROTOCOLS", True);
    const auto deleteAtom = XInternAtom (display.get(), "WM_DELETE_WINDOW", True);
    if (protocolsAtom == None || deleteAtom == None)
        return false;

    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols (display.get(), (::Window) window, &protocols, &count) == 0)
        return false;
    const auto takesDelete = std::find (protocols, protocols + count, deleteAtom) != protocols + count;
    XFree (protocols);
    if (! takesDelete)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (::Window) window;
    event.xclient.message_type = protocolsAtom;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) deleteAtom;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display.get(), (::Window) window, False, NoEventMask, &event);
    XSync (display.get(), False);
    return true;
}

juce::File keepScreenshot (const juce::Image& image, const juce::String& name)
{
    return QuorvaneTestSupport::writeSnapshot (image, name);
}

double shareOfPixelsNear (const juce::Image& image, juce::Colour colour, int tolerance)
{
    if (! image.isValid())
        return 0.0;

    juce::int64 near = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getRed() - colour.getRed()) <= tolerance && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (c.getBlue() - colour.getBlue()) <= tolerance)
                ++near;
        }
    return (double) near / ((double) image.getWidth() * image.getHeight());
}
} // namespace QuorvaneHostTest
