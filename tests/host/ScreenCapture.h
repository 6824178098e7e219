#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuorvaneHostTest
{
// Reads what the X server shows in area of the screen (real windows, the plug-in's own child
// windows included), or a null image when there is no display or the area is off screen.
juce::Image captureScreen (juce::Rectangle<int> area);

// The X server's screen size; empty without a display.
juce::Rectangle<int> screenBounds();

// Top-level windows whose title is name, with their bounds on screen.
juce::Array<juce::Rectangle<int>> findWindowsNamed (const juce::String& name);

// Asks the window titled name to take the given size (the application may constrain it).
bool resizeWindowNamed (const juce::String& name, int width, int height);

// Asks the window titled name to close, as its close button does.
bool closeWindowNamed (const juce::String& name);

// Writes image as <name>.png into the build folder's snapshots, for looking at.
juce::File keepScreenshot (const juce::Image& image, const juce::String& name);

// Share of the picture's pixels that are close to colour (each channel within tolerance).
double shareOfPixelsNear (const juce::Image& image, juce::Colour colour, int tolerance);
} // namespace QuorvaneHostTest
