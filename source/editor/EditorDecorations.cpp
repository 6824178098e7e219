/*
 * Draws the window's fixed decorations: the version and brand line along the bottom, a fading
 * banner in the middle, and blurred glows around the displays and behind the title text. Each
 * painter takes the window size and scale and places its drawing itself. The banner's opacity
 * follows a countdown: it is fully opaque until the countdown drops below bannerFadeTicks, then it
 * fades in a straight line to nothing.
 */
#include "editor/EditorDecorations.h"

#include "displays/Palette.h"
#include "editor/EditorLayout.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
    // Casts toward zero rather than rounding: 13.9 becomes 13 and -0.5 becomes 0.
    int truncated (float value) noexcept { return static_cast<int> (value); }
} // namespace

juce::String EditorDecorations::versionText()
{
    return "Quorvane " + juce::String::formatted ("v%d.%d.%d", versionMajor, versionMinor, versionPatch);
}

float EditorDecorations::bannerOpacity (int countdown) noexcept
{
    // A spent countdown hides the banner; with bannerFadeTicks of 20, a countdown of 10 gives 0.5,
    // and anything from 20 up gives 1.
    if (countdown <= 0)
        return 0.0f;

    return std::min (static_cast<float> (countdown) / static_cast<float> (bannerFadeTicks), 1.0f);
}

EditorDecorations::VersionLineLayout EditorDecorations::layoutVersionLine (int width, int height, float scale)
{
    VersionLineLayout layout;
    layout.font = juce::Font (9.0f * scale, juce::Font::plain);

    // The line ends left of the gain-reduction meter, which shares the bottom strip's right end.
    const auto end = static_cast<float> (EditorLayout::compute (width, height).meter.getX());
    const auto w = layout.font.getStringWidthFloat (versionText());
    // The line sits 16 scaled pixels above the bottom; both boxes are 14 pixels tall at any scale.
    const auto y = truncated (static_cast<float> (height) - 16.0f * scale);
    const auto xv = truncated (end - w - 12.0f * scale);

    // The box is 4 pixels wider than the text, so the right-justified text ends 12 × scale − 4
    // pixels short of the meter.
    layout.version = { xv, y, truncated (w + 4.0f), 14 };
    // The brand box runs from the window's left edge to 8 scaled pixels left of the version box,
    // and its text is right-justified against it.
    layout.brand = { 0, y, truncated (end - w - 12.0f * scale - 8.0f * scale), 14 };
    return layout;
}

void EditorDecorations::paintVersionLine (juce::Graphics& g, int width, int height, float scale)
{
    const auto layout = layoutVersionLine (width, height, scale);
    g.setFont (layout.font);

    g.setColour (Palette::withAlphaFraction (Palette::textDim, 0.6));
    g.drawText (versionText(), layout.version, juce::Justification::centredRight, true);

    g.setColour (Palette::withAlphaFraction (Palette::textDim, 0.28));
    g.drawText (brandText(), layout.brand, juce::Justification::centredRight, true);
}

juce::Rectangle<float> EditorDecorations::bannerBox (int width, int height, float scale) noexcept
{
    const auto boxW = 320.0f * scale;
    const auto boxH = 60.0f * scale;
    return { (static_cast<float> (width) - boxW) / 2.0f, (static_cast<float> (height) - boxH) / 2.0f, boxW, boxH };
}

void EditorDecorations::paintBanner (juce::Graphics& g, const juce::String& text, int countdown,
                                     int width, int height, float scale)
{
    // Nothing is drawn once the countdown has run out or when there is no text.
    if (countdown <= 0 || text.isEmpty())
        return;

    const auto a = bannerOpacity (countdown);
    const auto box = bannerBox (width, height, scale);
    const auto corner = 8.0f * scale;

    g.setColour (Palette::withAlphaFraction (juce::Colours::black, 0.85 * a));
    g.fillRoundedRectangle (box, corner);

    g.setColour (Palette::withAlphaFraction (Palette::accent, 0.6 * a));
    g.drawRoundedRectangle (box, corner, 2.0f * scale);

    g.setColour (Palette::withAlphaFraction (Palette::accent, a));
    g.setFont (juce::Font (18.0f * scale, juce::Font::bold));
    g.drawText (text, box, juce::Justification::centred, true);
}

void EditorDecorations::paintDisplayGlow (juce::Graphics& g, juce::Rectangle<int> area, int radius)
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    // Doubles the soft violet's alpha, capped at 255.
    const auto colour = Palette::withAlpha (Palette::violetSoft, std::min (255, 2 * Palette::violetSoft.getAlpha()));
    juce::Path outline;
    outline.addRoundedRectangle (area.toFloat(), 8.0f);
    // The outline's shadow, with no offset, blurred by radius pixels.
    juce::DropShadow (colour, radius, {}).drawForPath (g, outline);
}

juce::Path EditorDecorations::labelTextPath (const juce::Label& label)
{
    juce::GlyphArrangement glyphs;
    // The label's bounds in its parent's coordinates, so the path lies where the label sits in the
    // window.
    const auto bounds = label.getLocalBounds().toFloat() + label.getPosition().toFloat();
    glyphs.addFittedText (label.getFont(), label.getText(), bounds.getX(), bounds.getY(), bounds.getWidth(),
                          bounds.getHeight(), label.getJustificationType(), 1, 0.0f);

    juce::Path path;
    glyphs.createPath (path);
    return path;
}

void EditorDecorations::paintTitleGlow (juce::Graphics& g, const juce::Label& title, float scale)
{
    if (title.getWidth() <= 0 || title.getHeight() <= 0)
        return;

    const auto path = labelTextPath (title);
    // Two shadows of the glyphs: a tight one in the full glow colour and a wider, fainter one at
    // alpha 112, both widening with the scale.
    juce::DropShadow (Palette::accentGlow, truncated (6.0f * scale), {}).drawForPath (g, path);
    juce::DropShadow (Palette::withAlpha (Palette::accentGlow, 112), truncated (18.0f * scale), {}).drawForPath (g, path);
}
} // namespace Quorvane
