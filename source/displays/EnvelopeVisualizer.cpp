#include "EnvelopeVisualizer.h"

#include "DisplayAccessibility.h"
#include "OpaqueInterior.h"
#include "Palette.h"
#include "engine/TriggerInputs.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
    constexpr float cornerSize = 6.0f;
}

EnvelopeVisualizer::EnvelopeVisualizer()
{
    gainHistory.fill (1.0f);
    sidechainHistory.fill (0.0f);
    startTimer (kTimerIntervalMs);
}

EnvelopeVisualizer::~EnvelopeVisualizer()
{
    stopTimer();
}

void EnvelopeVisualizer::setSelectedInput (int inputIndex)
{
    selectedInput = juce::jlimit (0, kNumTriggerInputs - 1, inputIndex);
}

float EnvelopeVisualizer::gainToY (float gain, float height) noexcept
{
    return (1.0f - gain) * 0.85f * height + 0.1f * height;
}

void EnvelopeVisualizer::timerCallback()
{
    if (source == nullptr)
        return;

    // The audio thread writes the two values once per block; a torn pair only skews one sample.
    const auto currentGain = source[0].load (std::memory_order_relaxed);
    const auto sidechainPeak = source[1].load (std::memory_order_relaxed);

    smoothedGain = 0.5f * smoothedGain + 0.5f * currentGain;
    smoothedSidechain = 0.5f * smoothedSidechain + 0.5f * sidechainPeak;

    // A flat history that takes one more of its own value scrolls into the same picture: with the
    // host stopped, nothing is painted again.
    const auto allEqualTo = [] (const auto& history, float value)
    {
        return std::all_of (history.begin(), history.end(), [value] (float x) { return x == value; });
    };
    const auto unchanged = allEqualTo (gainHistory, smoothedGain) && allEqualTo (sidechainHistory, smoothedSidechain);

    std::rotate (gainHistory.begin(), gainHistory.begin() + 1, gainHistory.end());
    std::rotate (sidechainHistory.begin(), sidechainHistory.begin() + 1, sidechainHistory.end());
    gainHistory.back() = smoothedGain;
    sidechainHistory.back() = smoothedSidechain;

    if (! unchanged)
        repaint();
}

juce::RectangleList<int> EnvelopeVisualizer::getOpaqueArea() const
{
    return roundedRectangleInterior (getLocalBounds(), cornerSize);
}

void EnvelopeVisualizer::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    fillRoundedBackground (g, getLocalBounds(), cornerSize, Palette::background);
    g.setColour (Palette::hairline);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f), cornerSize, 1.0f);

    if (getWidth() - 4 > 4)
    {
        g.setColour (Palette::withAlpha (Palette::textDim, 15));
        g.fillRect (4, (int) (height * 0.5f), getWidth() - 8, 1);
    }

    if (source == nullptr)
        return;

    const auto xAt = [width] (int i) { return (float) i / (float) kHistorySize * width; };

    juce::Path sidechainArea;
    sidechainArea.startNewSubPath (0.0f, height);
    for (int i = 0; i < kHistorySize; ++i)
        sidechainArea.lineTo (xAt (i), height - height * sidechainHistory[(size_t) i] * 0.6f);
    sidechainArea.lineTo (width, height);
    sidechainArea.closeSubPath();

    g.setGradientFill (juce::ColourGradient (Palette::withAlpha (Palette::textDim, 64), 0.0f, height,
                                             Palette::withAlpha (Palette::textDim, 20), 0.0f, 0.6f * height, false));
    g.fillPath (sidechainArea);

    juce::Path gainLine;
    gainLine.startNewSubPath (xAt (0), gainToY (gainHistory[0], height));
    for (int i = 1; i < kHistorySize; ++i)
        gainLine.lineTo (xAt (i), gainToY (gainHistory[(size_t) i], height));

    g.setColour (Palette::withAlpha (Palette::accent, 38));
    g.strokePath (gainLine, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (Palette::accent);
    g.strokePath (gainLine, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.fillEllipse (width - 5.0f, gainToY (smoothedGain, height) - 2.5f, 5.0f, 5.0f);

    auto wash = gainLine;
    wash.lineTo (width, height);
    wash.lineTo (0.0f, height);
    wash.closeSubPath();

    g.setGradientFill (juce::ColourGradient (Palette::withAlpha (Palette::accent, 15), 0.0f, 0.1f * height,
                                             Palette::withAlpha (Palette::accent, 3), 0.0f, height, false));
    g.fillPath (wash);
}

std::unique_ptr<juce::AccessibilityHandler> EnvelopeVisualizer::createAccessibilityHandler()
{
    return createDisplayHandler (*this, juce::AccessibilityRole::image, "Envelope display", "Shows the ducking envelope over the last seconds.");
}
} // namespace Quorvane
