/*
 * Paints the header's small history buttons. It first draws the look-and-feel button background,
 * coloured by toggle state, then draws one glyph on top. The glyph is either the button text or a
 * stroked arc with a triangular head. Its colour is the accent while hovered or toggled on, 80 %
 * text otherwise, and 35 % dim text while disabled.
 */
#include "HistoryButton.h"

#include "displays/Palette.h"

namespace Quorvane
{
HistoryButton::HistoryButton (Glyph glyphToDraw, const juce::String& name)
    : SwitchButton (name),
      glyph (glyphToDraw)
{
    setTitle (name);
}

void HistoryButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId),
                                           highlighted && isEnabled(), down);

    const auto lit = highlighted || getToggleState();
    const auto colour = isEnabled() ? (lit ? Palette::accent : Palette::withAlphaFraction (Palette::text, 0.8))
                                    : Palette::withAlphaFraction (Palette::textDim, 0.35);
    g.setColour (colour);

    if (glyph == Glyph::text)
    {
        // Bold font at 42 % of the height, limited to 7..14; a 22-pixel button gets 9.24.
        g.setFont (juce::Font (juce::jlimit (7.0f, 14.0f, (float) getHeight() * 0.42f), juce::Font::bold));
        g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
        return;
    }

    // An arc over the top with its head at the start: a hook back to the left for undo, mirrored
    // for redo.
    const auto radius = (float) juce::jmin (getWidth(), getHeight()) * 0.3f;
    // The arc's centre sits 0.3 × radius below the button's centre.
    const auto centre = getLocalBounds().toFloat().getCentre().translated (0.0f, radius * 0.3f);
    const auto direction = glyph == Glyph::redo ? -1.0f : 1.0f;

    juce::Path arc;
    // The angles flip sign with direction, so redo is undo mirrored left to right.
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, direction * 1.2f, direction * -1.6f, true);
    // The path's current position is the arc's last point, where the arrow head is placed.
    const auto tip = arc.getCurrentPosition();
    juce::Path head;
    // The head is at least 2 pixels so it stays visible on tiny buttons.
    const auto size = juce::jmax (2.0f, radius * 0.6f);
    head.addTriangle (tip.x - direction * size, tip.y - size * 0.2f, tip.x + direction * size * 0.3f, tip.y - size, tip.x + direction * size * 0.3f, tip.y + size * 0.6f);

    // The stroke is a twentieth of the height, never thinner than 1 pixel.
    g.strokePath (arc, juce::PathStrokeType (juce::jmax (1.0f, (float) getHeight() / 20.0f), juce::PathStrokeType::curved,
                                             juce::PathStrokeType::rounded));
    g.fillPath (head);
}
} // namespace Quorvane
