#include "SidechainNode.h"

#include "Palette.h"

#include <cmath>

namespace Quorvane
{
namespace
{
    void fillCircle (juce::Graphics& g, juce::Point<float> centre, float radius)
    {
        g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    }

    void outlineCircle (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness)
    {
        g.drawEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, thickness);
    }
} // namespace

SidechainNode::SidechainNode()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void SidechainNode::setConnected (bool isConnected)
{
    if (connected != isConnected)
    {
        connected = isConnected;
        repaint();
    }
}

void SidechainNode::setInputEnabled (bool isEnabled)
{
    if (enabled != isEnabled)
    {
        enabled = isEnabled;
        repaint();
    }
}

void SidechainNode::setSignalActive (bool isActive)
{
    if (active != isActive)
    {
        active = isActive;
        repaint();
    }
}

void SidechainNode::setLevel (float newLevel)
{
    if (std::abs (newLevel - level) > 0.01f)
    {
        level = newLevel;
        repaint();
    }
}

void SidechainNode::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void SidechainNode::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void SidechainNode::mouseDown (const juce::MouseEvent&)
{
    if (! connected)
        return;

    enabled = ! enabled;

    if (onToggle)
        onToggle (enabled);

    repaint();
}

void SidechainNode::paint (juce::Graphics& g)
{
    const auto radius = (float) juce::jmin (getWidth(), getHeight()) / 2.0f;
    const juce::Point<float> centre { (float) getWidth() / 2.0f, (float) getHeight() / 2.0f };

    if (! connected)
    {
        if (hovered)
        {
            g.setColour (Palette::withAlpha (Palette::textDim, 38));
            outlineCircle (g, centre, radius, 1.0f);
        }
        return;
    }

    if (! enabled)
    {
        g.setColour (Palette::withAlpha (Palette::accent, hovered ? 102 : 64));
        outlineCircle (g, centre, radius, 1.5f);
        return;
    }

    auto brightness = 0.5f;

    if (active && level > 0.02f)
    {
        g.setColour (Palette::withAlphaFraction (Palette::accent, juce::jmin (0.35, 0.2 * (double) level + 0.15)));
        fillCircle (g, centre, radius + 3.0f);
        brightness = 0.3f * level + 0.7f;
    }
    else if (active)
    {
        g.setColour (Palette::withAlpha (Palette::accent, 26));
        fillCircle (g, centre, radius + 2.0f);
        brightness = 0.8f;
    }

    if (hovered)
        brightness = juce::jmin (1.0f, brightness + 0.15f);

    g.setColour (Palette::withAlphaFraction (Palette::accent, (double) brightness));
    fillCircle (g, centre, radius);
}
} // namespace Quorvane
