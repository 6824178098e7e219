/*
 * Paints one entry of a popup menu as a small plot of a release shape's gain curve beside the
 * shape's name, tinted when it is the current shape or highlighted. plotCurve samples the engine's
 * shapeSpectral curve and turns the hold shape into a flat start followed by the exponential rise.
 */
#include "ReleaseShapeMenuItem.h"

#include "displays/Palette.h"
#include "engine/ReleaseShapes.h"

namespace Quorvane
{
namespace
{
    constexpr int holdReleaseShape = 4;
    constexpr int exponentialShape = 1;
    constexpr float holdFraction = 0.3f;
} // namespace

// Passing true lets JUCE invoke the menu item when this component is clicked.
ReleaseShapeMenuItem::ReleaseShapeMenuItem (int index, const juce::String& name, bool current)
    : juce::PopupMenu::CustomComponent (true),
      shapeIndex (index),
      shapeName (name),
      isCurrent (current)
{
    // The menu item around it carries the name and the tick for screen readers; the plot is
    // decoration.
    setAccessible (false);
}

float ReleaseShapeMenuItem::plotCurve (int index, float u) noexcept
{
    if (index == holdReleaseShape)
        return u < holdFraction ? 0.0f : shapeSpectral (exponentialShape, (u - holdFraction) / (1.0f - holdFraction));

    return shapeSpectral (index, u);
}

void ReleaseShapeMenuItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 140;
    idealHeight = 28;
}

void ReleaseShapeMenuItem::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto highlighted = isItemHighlighted();

    // The current shape's tint wins over the highlight.
    if (isCurrent)
        g.fillAll (Palette::withAlpha (Palette::accent, 38));
    else if (highlighted)
        g.fillAll (Palette::withAlpha (Palette::outline, 76));

    // The plot box is at most 36 pixels wide with 4 pixels of margin; the name starts 6 pixels
    // past it.
    const auto iw = juce::jmin (w, 36.0f);
    const auto pw = juce::jmax (0.0f, iw - 8.0f);
    const auto ph = juce::jmax (0.0f, h - 8.0f);
    g.setColour (Palette::withAlpha (Palette::outline, 38));
    g.fillRect (4.0f, 4.0f, pw, ph);

    juce::Path curve;
    for (int i = 0; i < numPlotPoints; ++i)
    {
        const auto u = (float) i / (float) (numPlotPoints - 1);
        // Points run u = i / 20 across; gain 0 plots at the bottom and 1 at the top, so at the
        // ideal height of 28 (ph 20) gain 0.5 lands at y 14.
        const juce::Point<float> point { 4.0f + pw * u, 4.0f + ph - ph * plotCurve (shapeIndex, u) };
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    g.setColour (isCurrent ? Palette::accent : Palette::withAlpha (Palette::accent, 178));
    g.strokePath (curve, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto nameColour = isCurrent ? Palette::accent : Palette::text;
    g.setColour (highlighted ? nameColour : nameColour.withAlpha ((juce::uint8) 204));
    g.setFont (juce::Font (12.0f));
    g.drawText (shapeName, juce::Rectangle<float> (iw + 6.0f, 0.0f, juce::jmax (0.0f, w - iw - 12.0f), h),
                juce::Justification::centredLeft, true);
}
} // namespace Quorvane
