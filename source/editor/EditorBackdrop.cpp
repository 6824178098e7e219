#include "editor/EditorBackdrop.h"

#include "displays/Palette.h"
#include "editor/BackgroundTexture.h"
#include "editor/EditorDecorations.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
void EditorBackdrop::resize (const EditorLayout& layout, int newWidth, int newHeight, const juce::Label& title)
{
    if (newWidth <= 0 || newHeight <= 0)
        return;

    width = newWidth;
    height = newHeight;
    scale = layout.scale;
    analyzerArea = layout.analyzer;
    envelopeArea = layout.envelope;

    backgroundImage = BackgroundTexture::render (width, height);

    displayGlowImage = juce::Image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (displayGlowImage);
        EditorDecorations::paintDisplayGlow (g, layout.analyzer, 26);
        EditorDecorations::paintDisplayGlow (g, layout.envelope, 22);
        EditorDecorations::paintDisplayGlow (g, layout.panel, 22);
    }

    titleGlowImage = juce::Image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (titleGlowImage);
        EditorDecorations::paintTitleGlow (g, title, scale);
    }

    // Composed at the first paint of this size, each tile at the glow last moved to.
    backdropDim = {};
    mixedArea.clear();
}

int EditorBackdrop::weightFor (float glow) noexcept
{
    return juce::jlimit (0, 256, juce::roundToInt (glow * 256.0f));
}

void EditorBackdrop::settle()
{
    const juce::Rectangle<int> bounds { width, height };
    if (backdropDim.isValid() && backdropDim.getBounds() == bounds)
        return;

    backdropDim = compose (0.0f);
    backdropBright = compose (1.0f);
    backdrop = juce::Image (juce::Image::ARGB, width, height, false);
    mixedArea.clear();

    tilesAcross = (width + tileSize - 1) / tileSize;
    tilesDown = (height + tileSize - 1) / tileSize;
    tileWeights.assign ((size_t) (tilesAcross * tilesDown), glowWeight);
    measureReach();
}

void EditorBackdrop::measureReach()
{
    tileReach.assign (tileWeights.size(), 0);
    const juce::Image::BitmapData dim (backdropDim, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData bright (backdropBright, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < height; ++y)
    {
        const auto* from = dim.getLinePointer (y);
        const auto* to = bright.getLinePointer (y);
        auto* reach = tileReach.data() + (size_t) (y / tileSize) * (size_t) tilesAcross;
        for (int x = 0; x < width; ++x)
            for (int channel = 0; channel < dim.pixelStride; ++channel)
            {
                const auto i = (size_t) (x * dim.pixelStride + channel);
                const auto difference = (juce::uint8) std::abs ((int) from[i] - (int) to[i]);
                auto& tile = reach[x / tileSize];
                tile = std::max (tile, difference);
            }
    }
}

juce::Rectangle<int> EditorBackdrop::tileBounds (int column, int row) const noexcept
{
    return juce::Rectangle<int> (column * tileSize, row * tileSize, tileSize, tileSize).getIntersection ({ width, height });
}

juce::RectangleList<int> EditorBackdrop::moveGlow (float glow)
{
    glowWeight = weightFor (glow);
    juce::RectangleList<int> moved;
    if (! backdropDim.isValid())
        return moved;

    // Mixed at weights w and w', a pixel whose two backdrops differ by d lies d × |w - w'| / 256
    // apart before rounding: up to 256, that is at most one level after it. A tile is mixed again
    // only when some pixel of it would move further.
    const auto moves = [this] (size_t tile) { return (int) tileReach[tile] * std::abs (glowWeight - tileWeights[tile]) > 256; };
    size_t count = 0;
    for (size_t tile = 0; tile < tileWeights.size(); ++tile)
        if (moves (tile))
            ++count;
    if (count == 0)
        return moved;

    // Every rectangle the window repaints costs it a clear, a copy to the screen and a clip for
    // everything drawn within it: where most tiles move, the whole backdrop is mixed again at the
    // new glow, in the few rectangles the window's children leave.
    if (2 * count > tileWeights.size())
    {
        std::fill (tileWeights.begin(), tileWeights.end(), glowWeight);
        moved.add ({ width, height });
    }
    else
    {
        // Runs of moving tiles along each row of tiles; a run over the same columns as one in the
        // row above lengthens that one.
        std::vector<juce::Rectangle<int>> runs;
        size_t aboveStart = 0, aboveEnd = 0;
        for (int row = 0; row < tilesDown; ++row)
        {
            const auto rowStart = runs.size();
            auto runStart = -1;
            for (int column = 0; column <= tilesAcross; ++column)
            {
                const auto tile = (size_t) (row * tilesAcross + column);
                const auto moving = column < tilesAcross && moves (tile);
                if (moving)
                    tileWeights[tile] = glowWeight;
                if (moving && runStart < 0)
                {
                    runStart = column;
                }
                else if (! moving && runStart >= 0)
                {
                    auto run = tileBounds (runStart, row).getUnion (tileBounds (column - 1, row));
                    for (auto i = aboveStart; i < aboveEnd; ++i)
                    {
                        if (runs[i].getX() == run.getX() && runs[i].getRight() == run.getRight())
                        {
                            // Carried into this row's runs, where the next row looks for it.
                            run = runs[i].withBottom (run.getBottom());
                            runs[i] = {};
                            break;
                        }
                    }
                    runs.push_back (run);
                    runStart = -1;
                }
            }
            aboveStart = rowStart;
            aboveEnd = runs.size();
        }
        for (const auto& run : runs)
            if (! run.isEmpty())
                moved.addWithoutMerging (run);
    }
    mixedArea.subtract (moved);
    return moved;
}

const juce::Image& EditorBackdrop::imageFor (const juce::RectangleList<int>& area)
{
    settle();
    auto missing = area;
    missing.clipTo (juce::Rectangle<int> { width, height });
    missing.subtract (mixedArea);
    if (! missing.isEmpty())
    {
        juce::Image::BitmapData mixed (backdrop, juce::Image::BitmapData::writeOnly);
        mix (mixed, {}, missing);
        mixedArea.add (missing);
    }
    return backdrop;
}

void EditorBackdrop::mixInto (juce::Image::BitmapData& target, juce::Point<int> origin, const juce::RectangleList<int>& area)
{
    settle();
    auto within = area;
    within.clipTo (juce::Rectangle<int> { width, height });
    mix (target, origin, within);
}

void EditorBackdrop::mix (juce::Image::BitmapData& target, juce::Point<int> origin, const juce::RectangleList<int>& area) const
{
    const juce::Image::BitmapData dim (backdropDim, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData bright (backdropBright, juce::Image::BitmapData::readOnly);

    for (const auto& r : area)
    {
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            const auto* weights = tileWeights.data() + (size_t) (y / tileSize) * (size_t) tilesAcross;
            // Each tile's part of the row at the tile's weight; neighbours at the same weight (all
            // of them, once the whole backdrop has moved) in one go.
            for (int x = r.getX(); x < r.getRight();)
            {
                const auto weight = (unsigned) weights[x / tileSize];
                auto tile = x / tileSize + 1;
                while (tile < tilesAcross && tile * tileSize < r.getRight() && (unsigned) weights[tile] == weight)
                    ++tile;
                const auto end = std::min (r.getRight(), tile * tileSize);
                const auto bytes = (size_t) (end - x) * (size_t) dim.pixelStride;
                const auto* from = dim.getPixelPointer (x, y);
                const auto* to = bright.getPixelPointer (x, y);
                auto* out = target.getPixelPointer (x + origin.x, y + origin.y);
                for (size_t i = 0; i < bytes; ++i)
                    out[i] = (juce::uint8) (((unsigned) from[i] * (256u - weight) + (unsigned) to[i] * weight + 128u) >> 8);
                x = end;
            }
        }
    }
}

juce::Image EditorBackdrop::compose (float glowLevel) const
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    juce::Graphics g (image);
    const auto w = static_cast<float> (width);
    const auto s = scale;

    g.fillAll (Palette::frame);

    if (backgroundImage.isValid())
    {
        g.setOpacity (0.5f + 0.35f * glowLevel);
        g.drawImageAt (backgroundImage, 0, 0);
        g.setOpacity (1.0f);

        g.setGradientFill (juce::ColourGradient (Palette::withAlpha (Palette::frame, 184), 0.0f, 0.0f,
                                                 Palette::withAlpha (Palette::frame, 0), 0.0f, 64.0f * s, false));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, 64.0f * s));
    }

    if (displayGlowImage.isValid())
        g.drawImageAt (displayGlowImage, 0, 0);

    // The glow never shows in the gap between the analyzer and the envelope display.
    if (! analyzerArea.isEmpty() && ! envelopeArea.isEmpty())
    {
        const auto both = analyzerArea.getUnion (envelopeArea);
        const auto top = std::min (analyzerArea.getBottom(), envelopeArea.getY());
        g.setColour (Palette::frame);
        g.fillRect (both.getX(), top, both.getWidth(), std::max (0, envelopeArea.getY() - top));
    }

    if (titleGlowImage.isValid())
        g.drawImageAt (titleGlowImage, 0, 0);

    EditorDecorations::paintVersionLine (g, width, height, s);
    return image;
}
} // namespace Quorvane
