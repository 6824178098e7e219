#include "HistoryButton.h"

#include "displays/Palette.h"

namespace Quorvane
{
HistoryButton::HistoryButton (bool isRedo)
    : SwitchButton (isRedo ? "Redo" : "Undo"),
      redo (isRedo)
{
    setTitle (isRedo ? "Redo" : "Undo");
}

void HistoryButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), highlighted && isEnabled(), down);

    // An arc over the top with its head at the start: a hook back to the left for undo, mirrored
    // for redo.
    const auto area = getLocalBounds().toFloat().reduced (juce::jmax (2.0f, (float) getHeight() * 0.28f));
    const auto radius = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
    const auto centre = area.getCentre().translated (0.0f, radius * 0.25f);
    const auto direction = redo ? -1.0f : 1.0f;

    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, direction * 1.2f, direction * -1.6f, true);
    const auto tip = arc.getCurrentPosition();
    juce::Path head;
    const auto size = juce::jmax (2.0f, radius * 0.6f);
    head.addTriangle (tip.x - direction * size, tip.y - size * 0.2f, tip.x + direction * size * 0.3f, tip.y - size, tip.x + direction * size * 0.3f, tip.y + size * 0.6f);

    const auto colour = isEnabled() ? (highlighted ? Palette::accent : Palette::withAlphaFraction (Palette::text, 0.8))
                                    : Palette::withAlphaFraction (Palette::textDim, 0.35);
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (juce::jmax (1.0f, (float) getHeight() / 20.0f), juce::PathStrokeType::curved,
                                             juce::PathStrokeType::rounded));
    g.fillPath (head);
}
} // namespace Quorvane
