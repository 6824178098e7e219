#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "BelowCurveArea.h"

#include <array>
#include <atomic>
#include <vector>

namespace Quorvane
{
// The scrolling history of the last four seconds of ducking: the sidechain level as a grey area
// rising from the bottom and the main signal's gain as a cyan line (lower means more ducking), with
// a dot at the right edge for the current gain. It samples two values the audio thread publishes
// and keeps its own history.
//
// Message thread only.
class EnvelopeVisualizer : public juce::Component,
                           public juce::SettableTooltipClient,
                           public juce::Timer
{
public:
    static constexpr int kHistorySize = 128;
    static constexpr int kTimerIntervalMs = 33;

    EnvelopeVisualizer();
    ~EnvelopeVisualizer() override;

    // Message thread. Two adjacent published values, the current gain (0..1) followed by the
    // sidechain peak, read on every tick; null stops sampling. Not owned.
    void setSource (const std::atomic<float>* currentGainAndPeak) noexcept { source = currentGainAndPeak; }
    // Message thread. Kept like the other displays do; nothing drawn depends on it. Not owned.
    void setParameterTree (juce::AudioProcessorValueTreeState* tree) noexcept { parameters = tree; }
    // Message thread. Clamped to the valid inputs; nothing drawn depends on it.
    void setSelectedInput (int inputIndex);
    int getSelectedInput() const noexcept { return selectedInput; }

    // Message thread. Index kHistorySize - 1 is the newest value.
    const std::array<float, kHistorySize>& getGainHistory() const noexcept { return gainHistory; }
    const std::array<float, kHistorySize>& getSidechainHistory() const noexcept { return sidechainHistory; }
    float getSmoothedGain() const noexcept { return smoothedGain; }

    // Where a gain is drawn in a display of the given height: full gain near the top (0.1 H), full
    // ducking near the bottom (0.95 H).
    static float gainToY (float gain, float height) noexcept;

    // Message thread. The part of the component, in its own coordinates, that paint covers with an
    // opaque colour: the window need not paint beneath it.
    juce::RectangleList<int> getOpaqueArea() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

protected:
    // A display: screen readers get its title and what it shows.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    const std::atomic<float>* source = nullptr;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    int selectedInput = 0;

    // Message thread. Draws the parts that change only with the size once per size.
    void updateStaticLayer();
    // Message thread. Sets the two areas from the histories.
    void updateAreas();
    // Message thread. Draws the background with the two areas on it within area (in the
    // display's pixels) into target, whose pixel (x, y) + origin is the display's (x, y); over
    // what is there (the window behind the rounded corners), or as a picture of its own.
    void renderRectangle (juce::Image::BitmapData& target, juce::Point<int> origin, juce::Rectangle<int> area,
                          bool overWhatIsThere) const noexcept;
    // Message thread. The gain line, its glow and the current-gain dot over the picture.
    void paintGainLine (juce::Graphics& g) const;
    // Message thread. The rows the line, its glow and the dot may touch, across the display.
    juce::Rectangle<int> gainLineBounds() const;

    std::array<float, kHistorySize> gainHistory;
    std::array<float, kHistorySize> sidechainHistory;
    float smoothedGain = 1.0f;
    float smoothedSidechain = 0.0f;

    // The background, border and centre line at this size (alpha only in the rounded corners),
    // and, for contexts the display cannot draw into itself, the picture the areas are drawn
    // into over a copy of it.
    juce::Image staticLayer, scene;
    // The colour each row of the sidechain area and of the wash below the gain line takes.
    std::vector<juce::PixelARGB> sidechainFillRows, washFillRows;
    // Where the history's points lie at this size, and the two areas drawn from them.
    std::array<float, kHistorySize> pointX {}, pointY {};
    BelowCurveArea sidechainArea, washArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeVisualizer)
};
} // namespace Quorvane
