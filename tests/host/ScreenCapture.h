#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuorvaneHostTest
{
// Reads what the X server shows in area of the screen (real windows, the plug-in's own child
// windows included), or a null image when there is no display or the area is off screen.
juce::Image captureScreen (juce::Rectangle<int> area);

// The X server's screen size; empty without a display.
juce::Rectangle<int> screenBounds();

// The X server's viewable top-level windows (children of the root window), as X window IDs.
juce::Array<juce::uint64> listTopLevelWindows();

// Where a window lies on the screen; empty when it is gone or not viewable.
juce::Rectangle<int> windowBounds (juce::uint64 window);

// Asks a window to close, as a window manager's close button does; false when the window does not
// take that request (it lists no WM_DELETE_WINDOW among its WM_PROTOCOLS) or there is no display.
bool closeWindow (juce::uint64 window);

// Writes image as <name>.png into the build folder's snapshots, for looking at.
juce::File keepScreenshot (const juce::Image& image, const juce::String& name);

// Share of the picture's pixels that are close to colour (each channel within tolerance).
double shareOfPixelsNear (const juce::Image& image, juce::Colour colour, int tolerance);
} // namespace QuorvaneHostTest
