#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Quorvane
{
// The editor's background: a grid of soft blue blobs, one every 68 pixels, jittered and outlined
// from a fixed random sequence, and faded out toward the centre of the window. The picture depends
// only on the size, so the editor renders it once per size and blits it on every repaint.
class BackgroundTexture
{
public:
    static constexpr juce::uint32 initialSeed = 4201;
    static constexpr float cellSize = 68.0f;

    // Any thread. Advances seed (a linear congruential generator, modulo 2^32) and returns the new
    // state scaled into [0, 1).
    static float nextRandom (juce::uint32& seed) noexcept;

    // Any thread. A W × H ARGB picture of the blobs with the vignette applied; a null image for an
    // empty size.
    static juce::Image render (int width, int height);

    // Any thread. Fades every pixel by its distance from the centre (the larger of the horizontal
    // and vertical distance, relative to the half size): clear inside 0.35, full from 0.9 outward.
    // The colour of each pixel stays as it was; only its alpha changes.
    static void applyVignette (juce::Image& image);

    // Any thread. The vignette's factor for pixel (x, y) of a W × H picture, 0..1.
    static float vignetteFactor (int x, int y, int width, int height) noexcept;
};

// Any thread. A closed, slightly squashed blob of n points around (cx, cy) whose radii vary
// between 0.78 and 1.12 times radius; takes one random draw from seed per point.
juce::Path makeBlobPath (float cx, float cy, float radius, juce::uint32& seed, int numPoints);
} // namespace Quorvane
