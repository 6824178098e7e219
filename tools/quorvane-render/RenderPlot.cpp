#include "RenderPlot.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace
{
    // The product's palette, for the few colours the plot needs.
    namespace Colours
    {
        const juce::Colour frame { 0xff0a0c11 };
        const juce::Colour background { 0xff05070c };
        const juce::Colour outline { 0xff252830 };
        const juce::Colour hairline { 0x0dffffff };
        const juce::Colour text { 0xfff0f2f4 };
        const juce::Colour textDim { 0xff707580 };
        const juce::Colour accent { 0xff38c9e0 };
        const juce::Colour sidechain { 0xff7fb2ff };
        const juce::Colour pink { 0xffff80b0 };
        const juce::Colour backgroundVeil { 0xe005070c };
    } // namespace Colours

    // Lane captions sit on a veil so that the data drawn beneath them cannot swallow them.
    void drawCaption (juce::Graphics& g, const juce::String& caption, juce::Rectangle<float> area,
                      juce::Justification justification, juce::Colour colour)
    {
        const juce::Font font (13.0f, juce::Font::bold);
        const auto width = font.getStringWidthFloat (caption) + 12.0f;
        const auto box = justification.appliedToRectangle (juce::Rectangle<float> (width, 18.0f), area);

        g.setColour (Colours::backgroundVeil);
        g.fillRoundedRectangle (box, 4.0f);
        g.setFont (font);
        g.setColour (colour);
        g.drawText (caption, box, juce::Justification::centred);
    }

    constexpr float leftMargin = 64.0f;
    constexpr float rightMargin = 24.0f;
    constexpr float topMargin = 70.0f;
    constexpr float bottomMargin = 42.0f;
    constexpr float laneGap = 14.0f;

    // A tick spacing of 1, 2 or 5 times a power of ten that puts at most maxTicks ticks on the axis.
    double niceStep (double span, int maxTicks)
    {
        const auto raw = span / std::max (1, maxTicks);
        const auto magnitude = std::pow (10.0, std::floor (std::log10 (std::max (raw, 1.0e-9))));

        for (auto factor : { 1.0, 2.0, 5.0, 10.0 })
            if (factor * magnitude >= raw)
                return factor * magnitude;

        return 10.0 * magnitude;
    }

    juce::String secondsLabel (double seconds, double step)
    {
        const auto decimals = step >= 1.0 ? 0 : (int) std::ceil (-std::log10 (step) - 1.0e-9);
        return juce::String (seconds, decimals) + " s";
    }
} // namespace

RenderPlot::RenderPlot (juce::int64 timelineLengthIn, double sampleRateIn, int widthIn, int heightIn)
    : timelineLength (std::max<juce::int64> (timelineLengthIn, 1)),
      sampleRate (sampleRateIn > 0.0 ? sampleRateIn : 48000.0),
      width (std::max (widthIn, 320)),
      height (std::max (heightIn, 240))
{
    columnArea = { leftMargin, topMargin, (float) width - leftMargin - rightMargin, (float) height - topMargin - bottomMargin };

    const auto columns = (size_t) std::max (1, (int) columnArea.getWidth());
    input.resize (columns);
    output.resize (columns);
    reduction.assign (columns, 0.0f);
    reductionUsed.assign (columns, false);
}

int RenderPlot::columnOf (juce::int64 sample) const noexcept
{
    const auto columns = (juce::int64) input.size();
    return (int) juce::jlimit<juce::int64> (0, columns - 1, sample * columns / timelineLength);
}

void RenderPlot::addSamples (std::vector<Extremes>& lane, const float* const* channels, int numChannels,
                             juce::int64 timelineStart, int numSamples)
{
    const auto first = std::max<juce::int64> (0, -timelineStart);
    const auto last = std::min<juce::int64> (numSamples, timelineLength - timelineStart);

    for (auto i = first; i < last; ++i)
    {
        auto& column = lane[(size_t) columnOf (timelineStart + i)];

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto value = channels[channel][i];

            // A damaged sample must not stretch the lane; it is drawn as silence.
            if (! std::isfinite (value))
                continue;

            column.low = column.used ? std::min (column.low, value) : value;
            column.high = column.used ? std::max (column.high, value) : value;
            column.used = true;
        }
    }
}

void RenderPlot::addInput (const float* const* channels, int numChannels, juce::int64 timelineStart, int numSamples)
{
    addSamples (input, channels, numChannels, timelineStart, numSamples);
}

void RenderPlot::addOutput (const float* const* channels, int numChannels, juce::int64 timelineStart, int numSamples)
{
    addSamples (output, channels, numChannels, timelineStart, numSamples);
}

void RenderPlot::addReduction (juce::int64 timelineStart, int numSamples, float value)
{
    const auto first = std::max<juce::int64> (0, timelineStart);
    const auto end = std::min<juce::int64> (timelineLength, timelineStart + numSamples);

    if (end <= first || ! std::isfinite (value))
        return;

    const auto clamped = juce::jlimit (0.0f, 1.0f, value);

    for (auto column = columnOf (first); column <= columnOf (end - 1); ++column)
    {
        reduction[(size_t) column] = reductionUsed[(size_t) column] ? std::max (reduction[(size_t) column], clamped) : clamped;
        reductionUsed[(size_t) column] = true;
    }
}

void RenderPlot::drawWaveLane (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<Extremes>& lane,
                               juce::Colour colour, const juce::String& label) const
{
    g.setColour (Colours::background);
    g.fillRoundedRectangle (area, 6.0f);

    const auto centre = area.getCentreY();
    const auto halfHeight = area.getHeight() * 0.45f;

    g.setColour (Colours::outline);
    for (auto level : { -0.5f, 0.5f })
        g.fillRect (area.getX(), centre - level * halfHeight, area.getWidth(), 1.0f);
    g.setColour (Colours::outline.brighter (0.3f));
    g.fillRect (area.getX(), centre, area.getWidth(), 1.0f);

    g.setFont (juce::Font (12.0f));
    g.setColour (Colours::textDim);
    const auto labelX = area.getX() - leftMargin;
    g.drawText ("+1", juce::Rectangle<float> (labelX, centre - halfHeight - 7.0f, leftMargin - 8.0f, 14.0f), juce::Justification::centredRight);
    g.drawText ("0", juce::Rectangle<float> (labelX, centre - 7.0f, leftMargin - 8.0f, 14.0f), juce::Justification::centredRight);
    g.drawText ("-1", juce::Rectangle<float> (labelX, centre + halfHeight - 7.0f, leftMargin - 8.0f, 14.0f), juce::Justification::centredRight);

    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (area.toNearestInt());
        g.setColour (colour);

        for (size_t column = 0; column < lane.size(); ++column)
        {
            if (! lane[column].used)
                continue;

            const auto top = centre - lane[column].high * halfHeight;
            const auto bottom = centre - lane[column].low * halfHeight;
            g.fillRect (area.getX() + (float) column, top, 1.0f, std::max (1.0f, bottom - top));
        }
    }

    g.setColour (Colours::hairline);
    g.drawRoundedRectangle (area.reduced (0.5f), 6.0f, 1.0f);

    drawCaption (g, label, area.reduced (6.0f, 5.0f), juce::Justification::topLeft, colour);
}

void RenderPlot::drawReductionLane (juce::Graphics& g, juce::Rectangle<float> area) const
{
    g.setColour (Colours::background);
    g.fillRoundedRectangle (area, 6.0f);

    const auto top = area.getY() + 4.0f;
    const auto depth = area.getHeight() - 8.0f;

    g.setFont (juce::Font (12.0f));
    for (auto level : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        const auto y = top + level * depth;
        g.setColour (Colours::outline);
        g.fillRect (area.getX(), y, area.getWidth(), 1.0f);

        if (level == 0.0f || level == 0.5f || level == 1.0f)
        {
            g.setColour (Colours::textDim);
            g.drawText (juce::String (juce::roundToInt (level * 100.0f)) + " %",
                        juce::Rectangle<float> (area.getX() - leftMargin, y - 7.0f, leftMargin - 8.0f, 14.0f),
                        juce::Justification::centredRight);
        }
    }

    // The reduction hangs from the top edge, the way the product's displays show ducking.
    juce::Path fill;
    juce::Path edge;
    bool edgeStarted = false;
    fill.startNewSubPath (area.getX(), top);

    for (size_t column = 0; column < reduction.size(); ++column)
    {
        const auto x = area.getX() + (float) column;
        const auto y = top + (reductionUsed[column] ? reduction[column] : 0.0f) * depth;
        fill.lineTo (x, y);
        fill.lineTo (x + 1.0f, y);

        if (edgeStarted)
            edge.lineTo (x + 0.5f, y);
        else
            edge.startNewSubPath (x + 0.5f, y);
        edgeStarted = true;
    }

    fill.lineTo (area.getX() + (float) reduction.size(), top);
    fill.closeSubPath();

    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (area.toNearestInt());
        g.setColour (Colours::pink.withAlpha (0.35f));
        g.fillPath (fill);
        g.setColour (Colours::pink);
        g.strokePath (edge, juce::PathStrokeType (1.5f));
    }

    g.setColour (Colours::hairline);
    g.drawRoundedRectangle (area.reduced (0.5f), 6.0f, 1.0f);

    drawCaption (g, "Gain reduction", area.reduced (6.0f, 5.0f), juce::Justification::bottomLeft, Colours::pink);
}

void RenderPlot::drawTimeAxis (juce::Graphics& g, juce::Rectangle<float> plotArea, float axisY) const
{
    const auto seconds = (double) timelineLength / sampleRate;
    const auto step = niceStep (seconds, 12);

    g.setFont (juce::Font (12.0f));

    for (int tick = 0;; ++tick)
    {
        const auto time = tick * step;
        if (time > seconds + 1.0e-9)
            break;

        const auto x = plotArea.getX() + (float) (time / seconds) * (float) input.size();
        g.setColour (Colours::hairline);
        g.fillRect (x, plotArea.getY(), 1.0f, axisY - plotArea.getY());
        g.setColour (Colours::textDim);
        g.fillRect (x, axisY, 1.0f, 5.0f);
        g.drawText (secondsLabel (time, step), juce::Rectangle<float> (x - 40.0f, axisY + 7.0f, 80.0f, 14.0f),
                    juce::Justification::centredTop);
    }
}

juce::Image RenderPlot::render (const juce::String& title, const juce::String& subtitle) const
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);

    g.fillAll (Colours::frame);

    g.setColour (Colours::text);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<float> (leftMargin, 12.0f, (float) width - leftMargin - rightMargin, 24.0f),
                juce::Justification::centredLeft, true);
    g.setColour (Colours::textDim);
    g.setFont (juce::Font (13.0f));
    g.drawText (subtitle, juce::Rectangle<float> (leftMargin, 38.0f, (float) width - leftMargin - rightMargin, 18.0f),
                juce::Justification::centredLeft, true);

    auto lanes = columnArea.withWidth ((float) input.size());
    const auto available = lanes.getHeight() - 2.0f * laneGap;
    const auto inputArea = lanes.removeFromTop (available * 0.36f);
    lanes.removeFromTop (laneGap);
    const auto outputArea = lanes.removeFromTop (available * 0.36f);
    lanes.removeFromTop (laneGap);
    const auto reductionArea = lanes;

    drawWaveLane (g, inputArea, input, Colours::sidechain.interpolatedWith (Colours::textDim, 0.55f), "Main input");
    drawWaveLane (g, outputArea, output, Colours::accent, "Output");
    drawReductionLane (g, reductionArea);
    drawTimeAxis (g, columnArea.withWidth ((float) input.size()), reductionArea.getBottom());

    return image;
}

bool RenderPlot::writePng (juce::OutputStream& destination, const juce::String& title, const juce::String& subtitle) const
{
    juce::PNGImageFormat png;
    return png.writeImageToStream (render (title, subtitle), destination);
}
} // namespace Quorvane
