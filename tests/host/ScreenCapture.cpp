#include "ScreenCapture.h"

#include "../support/Snapshots.h"

// After JUCE: Xlib's macros (None, Bool, Status ...) would break JUCE's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

    juce::String titleOf (Display* display, ::Window window)
    {
        char* name = nullptr;
        if (XFetchName (display, window, &name) != 0 && name != nullptr)
        {
            juce::String title (juce::CharPointer_UTF8 (name));
            XFree (name);
            return title;
        }
        return {};
    }

    void collectNamed (Display* display, ::Window window, const juce::String& name, juce::Array<::Window>& found)
    {
        if (titleOf (display, window) == name)
            found.add (window);

        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return;
        for (unsigned int i = 0; i < count; ++i)
            collectNamed (display, children[i], name, found);
        if (children != nullptr)
            XFree (children);
    }

    juce::Array<::Window> windowsNamed (Display* display, const juce::String& name)
    {
        juce::Array<::Window> found;
        collectNamed (display, DefaultRootWindow (display), name, found);
        return found;
    }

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

juce::Array<juce::Rectangle<int>> findWindowsNamed (const juce::String& name)
{
    juce::Array<juce::Rectangle<int>> bounds;
    const auto display = openDisplay();
    if (display == nullptr)
        return bounds;

    for (auto window : windowsNamed (display.get(), name))
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display.get(), window, &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates (display.get(), window, DefaultRootWindow (display.get()), 0, 0, &x, &y, &child);
        bounds.add ({ x, y, attributes.width, attributes.height });
    }
    return bounds;
}

bool resizeWindowNamed (const juce::String& name, int width, int height)
{
    const auto display = openDisplay();
    if (display == nullptr)
        return false;

    const auto windows = windowsNamed (display.get(), name);
    for (auto window : windows)
        XResizeWindow (display.get(), window, (unsigned int) width, (unsigned int) height);
    XSync (display.get(), False);
    return ! windows.isEmpty();
}

bool closeWindowNamed (const juce::String& name)
{
    const auto display = openDisplay();
    if (display == nullptr)
        return false;

    const auto protocols = XInternAtom (display.get(), "WM_PROTOCOLS", False);
    const auto deleteWindow = XInternAtom (display.get(), "WM_DELETE_WINDOW", False);
    const auto windows = windowsNamed (display.get(), name);
    for (auto window : windows)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) deleteWindow;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display.get(), window, False, NoEventMask, &event);
    }
    XSync (display.get(), False);
    return ! windows.isEmpty();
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
