#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "Snapshots.h"
#include "displays/Palette.h"

#include <cstdlib>

namespace QuorvaneTestSupport
{
// Controls render onto a transparent image so probes read their own colours and alphas; for
// looking at them the picture is also written over the editor's dark frame colour, where the
// light text the controls use is visible.
inline juce::File writeOnFrame (const juce::Image& image, const juce::String& name, int zoom = 1)
{
    juce::Image onFrame (juce::Image::ARGB, image.getWidth() * zoom, image.getHeight() * zoom, true);
    {
        juce::Graphics g (onFrame);
        g.fillAll (Quorvane::Palette::frame);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) zoom), false);
    }
    return writeSnapshot (onFrame, name);
}

// Offscreen picture of a component on a transparent background, also written over the frame colour.
inline juce::Image renderControl (juce::Component& component, const juce::String& name, int zoom = 1)
{
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    writeOnFrame (image, name, zoom);
    return image;
}

// Draws with the given painter into a transparent image of the given size.
template <typename Painter>
juce::Image paintImage (int width, int height, Painter&& painter)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    painter (g);
    return image;
}

// The largest alpha of any pixel in area (the strongest ink a drawing left there).
inline int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, (int) image.getPixelAt (x, y).getAlpha());
    return best;
}

inline int maxAlpha (const juce::Image& image) { return maxAlpha (image, image.getBounds()); }

// True when the pixel is close to colour in red, green and blue (alpha ignored: antialiased edges
// and premultiplied storage shift only the alpha and a unit or two of each channel).
inline bool hasHue (juce::Colour pixel, juce::Colour colour, int tolerance = 6)
{
    return pixel.getAlpha() > 0
        && std::abs ((int) pixel.getRed() - (int) colour.getRed()) <= tolerance
        && std::abs ((int) pixel.getGreen() - (int) colour.getGreen()) <= tolerance
        && std::abs ((int) pixel.getBlue() - (int) colour.getBlue()) <= tolerance;
}

// Number of pixels in area whose hue is colour's with at least minAlpha.
inline int countHue (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int minAlpha = 1,
                     int tolerance = 6)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getAlpha() >= minAlpha && hasHue (p, colour, tolerance))
                ++count;
    return count;
}
// The pixel matches expected in all four channels within tolerance. Images store premultiplied
// pixels, so a translucent colour reads back a unit or a few off in red, green and blue.
inline ::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected,
                                             int tolerance = 2)
{
    const auto p = image.getPixelAt (x, y);
    const auto off = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) > tolerance; };
    if (off (p.getAlpha(), expected.getAlpha()) || off (p.getRed(), expected.getRed())
        || off (p.getGreen(), expected.getGreen()) || off (p.getBlue(), expected.getBlue()))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << p.toDisplayString (true)
                                             << ", expected " << expected.toDisplayString (true);
    return ::testing::AssertionSuccess();
}
} // namespace QuorvaneTestSupport
