#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>

namespace Quorvane
{
// Any thread. The side of the square at each corner of a rounded rectangle that holds the corner's
// arc and its anti-aliasing.
inline int cornerSquareSide (float cornerSize)
{
    return (int) std::ceil (cornerSize) + 1;
}

// Any thread. The four corner squares of bounds (top left, top right, bottom left, bottom right).
inline std::array<juce::Rectangle<int>, 4> cornerSquares (juce::Rectangle<int> bounds, float cornerSize)
{
    const auto corner = cornerSquareSide (cornerSize);
    return { juce::Rectangle<int> (bounds.getX(), bounds.getY(), corner, corner),
             juce::Rectangle<int> (bounds.getRight() - corner, bounds.getY(), corner, corner),
             juce::Rectangle<int> (bounds.getX(), bounds.getBottom() - corner, corner, corner),
             juce::Rectangle<int> (bounds.getRight() - corner, bounds.getBottom() - corner, corner, corner) };
}

// Any thread. Whether bounds is large enough for four corner squares that do not meet.
inline bool hasCornerSquares (juce::Rectangle<int> bounds, float cornerSize)
{
    const auto corner = cornerSquareSide (cornerSize);
    return bounds.getWidth() > 2 * corner && bounds.getHeight() > 2 * corner;
}

// Any thread. The pixels that a rounded rectangle filled over the whole of bounds with an opaque
// colour covers completely: everything but the four corner squares that hold the arcs (the straight
// edges lie on pixel borders). Whatever lies beneath them never shows.
inline juce::RectangleList<int> roundedRectangleInterior (juce::Rectangle<int> bounds, float cornerSize)
{
    const auto corner = cornerSquareSide (cornerSize);
    juce::RectangleList<int> interior;
    interior.add (bounds.reduced (corner, 0));
    interior.add (bounds.reduced (0, corner));
    return interior;
}

// Message thread. Fills a rounded rectangle over the whole of bounds with an opaque colour, as
// Graphics::fillRoundedRectangle does: the rows clear of the corners are plain rectangles, so only
// the top and bottom bands are rasterised as a path, each within its own rows. (The path leaves the
// last column of those rows one level short of opaque; the rectangle fills it.)
inline void fillRoundedBackground (juce::Graphics& g, juce::Rectangle<int> bounds, float cornerSize, juce::Colour colour)
{
    jassert (colour.isOpaque());
    const auto corner = cornerSquareSide (cornerSize);
    g.setColour (colour);
    if (bounds.getHeight() <= 2 * corner)
    {
        g.fillRoundedRectangle (bounds.toFloat(), cornerSize);
        return;
    }

    g.fillRect (bounds.reduced (0, corner));
    for (const auto& band : { bounds.withHeight (corner), bounds.withTop (bounds.getBottom() - corner) })
    {
        if (! g.clipRegionIntersects (band))
            continue;
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (band);
        g.fillRoundedRectangle (bounds.toFloat(), cornerSize);
    }
}
} // namespace Quorvane
