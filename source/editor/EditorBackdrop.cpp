#include "editor/EditorBackdrop.h"

#include "displays/Palette.h"
#include "editor/BackgroundTexture.h"
#include "editor/EditorDecorations.h"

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

    backdropDim = {};
    backdropGlow = -1.0f;
    mixedArea.clear();
}

void EditorBackdrop::settle (float glow)
{
    const juce::Rectangle<int> bounds { width, height };
    if (! backdropDim.isValid() || backdropDim.getBounds() != bounds)
    {
        backdropDim = compose (0.0f);
        backdropBright = compose (1.0f);
        backdrop = juce::Image (juce::Image::ARGB, width, height, false);
        mixedArea.clear();
    }

    if (std::abs (glow - backdropGlow) > glowRepaintStep)
    {
        backdropGlow = glow;
        mixedArea.clear();
    }
}

const juce::Image& EditorBackdrop::imageFor (float glow, const juce::RectangleList<int>& area)
{
    settle (glow);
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

void EditorBackdrop::mixInto (juce::Image::BitmapData& target, juce::Point<int> origin, const juce::RectangleList<int>& area, float glow)
{
    settle (glow);
    auto within = area;
    within.clipTo (juce::Rectangle<int> { width, height });
    mix (target, origin, within);
}

void EditorBackdrop::mix (juce::Image::BitmapData& target, juce::Point<int> origin, const juce::RectangleList<int>& area) const
{
    const auto weight = juce::jlimit (0, 256, juce::roundToInt (backdropGlow * 256.0f));

    const juce::Image::BitmapData dim (backdropDim, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData bright (backdropBright, juce::Image::BitmapData::readOnly);

    for (const auto& r : area)
    {
        const auto rowBytes = (size_t) r.getWidth() * (size_t) dim.pixelStride;
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            const auto* from = dim.getPixelPointer (r.getX(), y);
            const auto* to = bright.getPixelPointer (r.getX(), y);
            auto* out = target.getPixelPointer (r.getX() + origin.x, y + origin.y);
            for (size_t i = 0; i < rowBytes; ++i)
                out[i] = (juce::uint8) (((unsigned) from[i] * (unsigned) (256 - weight) + (unsigned) to[i] * (unsigned) weight + 128u) >> 8);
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
