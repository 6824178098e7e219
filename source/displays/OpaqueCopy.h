#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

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

// Message thread. Draws the picture of a rounded display that fills bounds (the pictures' own
// bounds, placed there): body within the display's opaque interior as drawOpaqueImage draws it,
// and corners, whose pixels there have alpha, blended within the four corner squares where the
// context paints. A display too small for corner squares of its own is drawn from corners alone,
// blended. body and corners may be one image.
void drawRoundedPicture (juce::Graphics& g, juce::Rectangle<int> bounds, float cornerSize, const juce::Image& body,
                         const juce::Image& corners);

// Where a context draws its pixels: the image, where the context's origin lies in it, and the
// clip's rectangles (in the image's pixels, within its bounds; empty when nothing is drawn).
struct ContextPixels
{
    juce::Image image;
    juce::Point<int> origin;
    juce::RectangleList<int> clip;
};

// Message thread. The pixels of a context that renders into an ARGB or RGB image in memory, moves
// its drawing by whole pixels, clips it to rectangles and has no opacity set, so that pixels
// written there are what the context would draw; for any other context, nothing.
std::optional<ContextPixels> contextPixels (juce::Graphics& g);

// Message thread. Draws the same opaque picture within area: copied where copyOpaqueImage can,
// elsewhere piece by piece with Graphics::drawImageAt, each piece a view of the picture's pixels
// (clipping one copy of the whole picture to area would walk all its rows for every piece).
void drawOpaqueImage (juce::Graphics& g, const juce::Image& source, juce::Point<int> topLeft,
                      const juce::RectangleList<int>& area);
} // namespace Quorvane
