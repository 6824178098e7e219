/*
 * Turns a click near the dial's centre into a flip of the step mode, and while that mode is on,
 * snaps values to whole steps. mouseDown records whether the press landed in the centre. mouseDrag
 * drops that record once the pointer travels past the slop. mouseUp lets the base slider finish
 * the release, then flips the switch for a centre click.
 */
#include "DiscreteStepKnob.h"

#include "displays/Palette.h"

#include <cmath>

namespace Quorvane
{
void DiscreteStepKnob::mouseDown (const juce::MouseEvent& e)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto centreRadius = juce::jmin (w, h) * 0.36f * 0.7f; // 70 % of the dial's radius
    // A right-click never counts as a centre press, so opening the menu leaves the mode alone.
    pressedInCentre = ! e.mods.isPopupMenu() && e.position.getDistanceFrom ({ w / 2.0f, h / 2.0f }) <= centreRadius;

    ControlSlider::mouseDown (e);
}

void DiscreteStepKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (e.getDistanceFromDragStart() > clickSlop)
        pressedInCentre = false;

    ControlSlider::mouseDrag (e);
}

void DiscreteStepKnob::mouseUp (const juce::MouseEvent& e)
{
    ControlSlider::mouseUp (e);

    const auto wasCentreClick = pressedInCentre && e.getDistanceFromDragStart() <= clickSlop;
    pressedInCentre = false;

    if (wasCentreClick)
        toggleSwitch();
}

void DiscreteStepKnob::toggleSwitch()
{
    stepMode = ! stepMode;
    repaint();
    if (onStepModeChanged)
        onStepModeChanged (stepMode);
}

double DiscreteStepKnob::snapValue (double attemptedValue, DragMode)
{
    // Rounds to the nearest multiple of stepSize: with stepSize 1, 2.4 becomes 2 and 2.6 becomes
    // 3; a zero or negative step leaves the value unsnapped.
    if (stepMode && stepSize > 0.0)
        return std::round (attemptedValue / stepSize) * stepSize;

    return attemptedValue;
}

void DiscreteStepKnob::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);

    if (! stepMode)
        return;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto diameter = juce::jmax (2.5f, 0.09f * juce::jmin (w, h));
    g.setColour (isMouseOverOrDragging() ? Palette::accent : Palette::withAlpha (Palette::accent, 217));
    g.fillEllipse (w / 2.0f - diameter / 2.0f, h / 2.0f - diameter / 2.0f, diameter, diameter);
}
} // namespace Quorvane
