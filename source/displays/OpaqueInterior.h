#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace Quorvane
{
// Any thread. The pixels that a rounded rectangle filled over the whole of bounds with an opaque
// colour covers completely: the two overlapping bands clear of the corner arcs, kept one pixel in
// from the anti-aliased edge. Whatever lies beneath them never shows.
inline juce::RectangleList<int> roundedRectangleInterior (juce::Rectangle<int> bounds, float cornerSize)
{
    const auto corner = (int) std::ceil (cornerSize) + 1;
    juce::RectangleList<int> interior;
    interior.add (bounds.reduced (corner, 1));
    interior.add (bounds.reduced (1, corner));
    return interior;
}
} // namespace Quorvane
