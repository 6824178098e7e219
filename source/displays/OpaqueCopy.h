#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Quorvane
{
// Message thread. Draws an opaque picture (RGB, or ARGB whose pixels within area all have full
// alpha) with its top-left corner at topLeft, within area only (in the context's coordinates), as
// Graphics::drawImageAt would draw it there: the same pixels, copied row by row instead of blended
// pixel by pixel through an edge table. That is possible when the context renders into an image in
// memory (a window's repaint or an image's own context), moves its drawing by whole pixels and
// clips it to rectangles, and no opacity is set; then it returns true. Otherwise it draws nothing
// and returns false, and the caller draws the picture as usual.
bool copyOpaqueImage (juce::Graphics& g, const juce::Image& source, juce::Point<int> topLeft,
                      const juce::RectangleList<int>& area);

// Message thread. Draws the same opaque picture within area: copied where copyOpaqueImage can,
// elsewhere piece by piece with Graphics::drawImageAt, each piece a view of the picture's pixels
// (clipping one copy of the whole picture to area would walk all its rows for every piece).
void drawOpaqueImage (juce::Graphics& g, const juce::Image& source, juce::Point<int> topLeft,
                      const juce::RectangleList<int>& area);
} // namespace Quorvane
