#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace Quorvane
{
// Collects a render's main input, output and gain reduction column by column while the render
// streams, then draws them as three lanes over a shared time axis in the product's colours. Only
// per-column extremes are kept, so memory does not grow with the length of the render.
class RenderPlot
{
public:
    // Any thread. timelineLength is the number of output samples the plot spans.
    RenderPlot (juce::int64 timelineLength, double sampleRate, int width = 1600, int height = 760);

    // Any thread. numChannels channel pointers of numSamples samples, placed at timelineStart
    // (which may be negative or run past the end: what lies outside the timeline is ignored).
    void addInput (const float* const* channels, int numChannels, juce::int64 timelineStart, int numSamples);
    void addOutput (const float* const* channels, int numChannels, juce::int64 timelineStart, int numSamples);

    // Any thread. One block's reduction (1 - gain) acting on the given stretch of the timeline.
    void addReduction (juce::int64 timelineStart, int numSamples, float reduction);

    // Any thread. The finished plot; title and subtitle head it.
    juce::Image render (const juce::String& title, const juce::String& subtitle) const;

    // Any thread. The plot encoded as PNG.
    bool writePng (juce::OutputStream& destination, const juce::String& title, const juce::String& subtitle) const;

private:
    struct Extremes
    {
        float low = 0.0f;
        float high = 0.0f;
        bool used = false;
    };

    void addSamples (std::vector<Extremes>& lane, const float* const* channels, int numChannels,
                     juce::int64 timelineStart, int numSamples);
    int columnOf (juce::int64 sample) const noexcept;

    void drawWaveLane (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<Extremes>& lane,
                       juce::Colour colour, const juce::String& label) const;
    void drawReductionLane (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawTimeAxis (juce::Graphics& g, juce::Rectangle<float> plotArea, float axisY) const;

    juce::int64 timelineLength;
    double sampleRate;
    int width;
    int height;
    juce::Rectangle<float> columnArea; // horizontal extent of the data columns
    std::vector<Extremes> input;
    std::vector<Extremes> output;
    std::vector<float> reduction;
    std::vector<bool> reductionUsed;
};
} // namespace Quorvane
