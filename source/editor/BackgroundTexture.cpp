#include "editor/BackgroundTexture.h"

#include "displays/Palette.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
float BackgroundTexture::nextRandom (juce::uint32& seed) noexcept
{
    seed = seed * 1664525u + 1013904223u;
    // A state just below 2^32 would round up to 1.0 in single precision; keep the draw below 1.
    const auto u = static_cast<float> (static_cast<double> (seed) * (1.0 / 4294967296.0));
    return std::min (u, std::nextafter (1.0f, 0.0f));
}

juce::Path makeBlobPath (float cx, float cy, float radius, juce::uint32& seed, int numPoints)
{
    juce::Path path;

    for (int k = 0; k < numPoints; ++k)
    {
        const auto u = BackgroundTexture::nextRandom (seed);
        const auto angle = static_cast<float> (k) / static_cast<float> (numPoints) * juce::MathConstants<float>::twoPi;
        const auto rr = (u * 0.34f + 0.78f) * radius;
        const auto px = cx + std::cos (angle) * rr;
        const auto py = cy + std::sin (angle) * rr * 0.9f;

        if (k == 0)
            path.startNewSubPath (px, py);
        else
            path.lineTo (px, py);
    }

    path.closeSubPath();
    return path;
}

juce::Image BackgroundTexture::render (int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};

    juce::Image image (juce::Image::ARGB, width, height, true);

    {
        juce::Graphics g (image);
        g.beginTransparencyLayer (0.5f);

        const auto rows = 2 - static_cast<int> (static_cast<float> (height) / -cellSize);
        const auto cols = 2 - static_cast<int> (static_cast<float> (width) / -cellSize);
        auto seed = initialSeed;

        for (int i = 0; i < rows; ++i)
        {
            for (int j = 0; j < cols; ++j)
            {
                const auto cx = static_cast<float> (j) * cellSize + (nextRandom (seed) - 0.5f) * cellSize * 0.6f;
                const auto cy = static_cast<float> (i) * cellSize + (nextRandom (seed) - 0.5f) * cellSize * 0.6f;
                const auto radius = (nextRandom (seed) * 0.2f + 0.4f) * cellSize;

                juce::ColourGradient gradient (Palette::withAlpha (Palette::skyBlue, 128), cx, cy,
                                               Palette::withAlpha (Palette::deepBlue, 0), cx, cy + radius, true);
                gradient.addColour (0.55, Palette::withAlpha (Palette::royalBlue, 56));
                g.setGradientFill (gradient);
                g.fillPath (makeBlobPath (cx, cy, radius, seed, 12));

                g.setColour (Palette::withAlpha (Palette::brightBlue, 128));
                g.strokePath (makeBlobPath (cx, cy, radius, seed, 12), juce::PathStrokeType (1.0f));

                g.setColour (Palette::withAlpha (Palette::brightBlue, 89));
                g.strokePath (makeBlobPath (cx, cy, 0.6f * radius, seed, 10), juce::PathStrokeType (0.7f));

                const auto core = 0.24f * radius;
                g.setColour (Palette::withAlpha (Palette::iceBlue, 102));
                g.fillEllipse (cx - core, cy - core, 2.0f * core, 2.0f * core);
            }
        }

        g.endTransparencyLayer();
    }

    applyVignette (image);
    return image;
}

float BackgroundTexture::vignetteFactor (int x, int y, int width, int height) noexcept
{
    const auto halfW = static_cast<float> (width) * 0.5f;
    const auto halfH = static_cast<float> (height) * 0.5f;
    const auto dx = std::abs (static_cast<float> (x) - halfW) / halfW;
    const auto dy = std::abs (static_cast<float> (y) - halfH) / halfH;
    return juce::jlimit (0.0f, 1.0f, (std::max (dx, dy) - 0.35f) / 0.55f);
}

void BackgroundTexture::applyVignette (juce::Image& image)
{
    if (! image.isValid() || image.getFormat() != juce::Image::ARGB)
        return;

    const auto width = image.getWidth();
    const auto height = image.getHeight();
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            const auto alpha = static_cast<int> (pixel->getAlpha());

            if (alpha == 0)
                continue;

            const auto factor = vignetteFactor (x, y, width, height);
            const auto faded = std::min (255, static_cast<int> (std::lround (static_cast<float> (alpha) * factor)));

            if (faded == alpha)
                continue;

            // Pixels are stored premultiplied: keep the colour by scaling it with the alpha.
            pixel->unpremultiply();
            pixel->setAlpha (static_cast<juce::uint8> (faded));
            pixel->premultiply();
        }
    }
}
} // namespace Quorvane
