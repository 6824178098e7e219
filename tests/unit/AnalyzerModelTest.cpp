#include <gtest/gtest.h>

#include "displays/AnalyzerModel.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using Quorvane::AnalyzerFilters;
using Quorvane::AnalyzerFrame;
using Quorvane::AnalyzerModel;

namespace
{
float db (float magnitude)
{
    return 20.0f * std::log10 (magnitude);
}

std::unique_ptr<AnalyzerFrame> flatFrame (float magnitude, int order = 11)
{
    auto frame = std::make_unique<AnalyzerFrame>();
    frame->outputSpectrum.fill (magnitude);
    frame->sidechainSpectrum.fill (magnitude);
    frame->fftOrder = order;
    frame->sampleRate = 48000.0f;
    return frame;
}
} // namespace

// The drawn filter curves: -3 dB at the corner whatever the slope, and far from the corner the
// slope the box names (12, 24, 48 dB per octave: 2, 4 and 8 times 6.02 dB), on the cut side only.
TEST (AnalyzerFilters, EachSlopeCutsItsDecibelsPerOctaveAndMeetsAtTheCorner)
{
    const struct
    {
        int slope;
        int order;
    } cases[] = { { 0, 2 }, { 1, 4 }, { 2, 8 } };

    for (const auto& c : cases)
    {
        for (const auto highPass : { true, false })
        {
            const auto corner = 1000.0f;
            EXPECT_NEAR (db (AnalyzerFilters::factor (corner, corner, c.slope, highPass)), -3.01f, 0.01f) << c.slope;

            const auto far = highPass ? corner / 16.0f : corner * 16.0f;
            const auto farther = highPass ? far / 2.0f : far * 2.0f;
            const auto perOctave = db (AnalyzerFilters::factor (far, corner, c.slope, highPass))
                                   - db (AnalyzerFilters::factor (farther, corner, c.slope, highPass));
            EXPECT_NEAR (perOctave, (float) c.order * db (2.0f), 0.01f) << c.slope << (highPass ? " high-pass" : " low-pass");

            const auto pass = highPass ? corner * 16.0f : corner / 16.0f;
            EXPECT_NEAR (AnalyzerFilters::factor (pass, corner, c.slope, highPass), 1.0f, 1.0e-3f);
        }
    }

    AnalyzerFilters filters;
    EXPECT_EQ (filters.response (50.0f), 1.0f) << "both off";
    filters.hpOn = true;
    filters.lpOn = true;
    filters.hpFreq = 200.0f;
    filters.lpFreq = 5000.0f;
    EXPECT_FLOAT_EQ (filters.response (200.0f), AnalyzerFilters::factor (200.0f, 200.0f, 0, true) * AnalyzerFilters::factor (200.0f, 5000.0f, 0, false));
    EXPECT_GT (AnalyzerFilters::factor (1.0e-3f, 20000.0f, 2, true), -1.0f) << "no overflow three decades away";
}

TEST (AnalyzerModel, SmoothsTowardTheFrameAndDecaysToSilenceWithoutWindow)
{
    AnalyzerModel model;
    EXPECT_FALSE (model.hasBands());

    auto frame = flatFrame (0.1f);
    ASSERT_TRUE (model.needsBandsFor (frame->sampleRate, frame->fftOrder));
    model.rebuildBands (frame->sampleRate, frame->fftOrder);
    EXPECT_FALSE (model.needsBandsFor (frame->sampleRate, frame->fftOrder));
    EXPECT_TRUE (model.needsBandsFor (44100.0f, frame->fftOrder));
    EXPECT_TRUE (model.needsBandsFor (frame->sampleRate, 12));
    EXPECT_FALSE (model.needsBandsFor (0.0f, 12)) << "a frame without a sample rate never rebuilds";
    ASSERT_EQ (model.getNumPoints(), 256);

    // Rising at half the distance per step: 0.05, 0.075, ... toward 0.1.
    EXPECT_TRUE (model.smoothOutput (*frame));
    EXPECT_NEAR (model.getOutputPoint (100), 0.05f, 1.0e-6f);
    for (int i = 0; i < 40; ++i)
        model.smoothOutput (*frame);
    EXPECT_NEAR (model.getOutputPoint (100), 0.1f, 1.0e-6f);
    EXPECT_FALSE (model.smoothOutput (*frame)) << "a settled picture reports no change";
    EXPECT_NEAR (model.catmullRomOutputAt (1000.0f), 0.2f, 1.0e-5f) << "the line shows twice the band value";

    auto changed = true;
    for (int i = 0; i < 60 && changed; ++i)
        changed = model.decayOutput();
    EXPECT_FALSE (changed);
    EXPECT_EQ (model.getOutputPoint (100), 0.0f) << "values below the floor snap to zero";
}

TEST (AnalyzerModel, NonFiniteMagnitudesReadAsSilence)
{
    AnalyzerModel model;
    auto frame = flatFrame (std::numeric_limits<float>::quiet_NaN());
    frame->outputSpectrum[40] = std::numeric_limits<float>::infinity();
    model.rebuildBands (frame->sampleRate, frame->fftOrder);

    model.smoothOutput (*frame);
    model.smoothSidechain (*frame);
    model.smoothReduction (0.5f);
    for (int i = 0; i < model.getNumPoints(); ++i)
    {
        ASSERT_EQ (model.getOutputPoint (i), 0.0f) << i;
        ASSERT_EQ (model.getSidechainPoint (i), 0.0f) << i;
    }
    EXPECT_EQ (model.getSidechainNormaliser(), 0.0f);
    EXPECT_EQ (model.getReductionText(), "0.9 dB");
}

// The readout's own formatting against JUCE's: every step of 1/80 dB up to 100 dB (exact binary
// halves among them, which round to even), near-zero negatives, large values and non-finite ones.
TEST (AnalyzerModel, DecibelTextIsWhatJuceWritesWithOneDecimal)
{
    std::vector<float> values { -0.0004f, -0.05f, -0.0f, 0.04999f, 0.05f, 0.95f, 9.95f, 99.95f, 123456.789f, 1.0e20f,
                                std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
                                std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN() };
    for (int i = 0; i <= 8000; ++i)
        values.push_back ((float) i / 80.0f);

    for (const auto value : values)
        EXPECT_EQ (AnalyzerModel::decibelText (value), juce::String (value, 1) + " dB") << value;

    EXPECT_EQ (AnalyzerModel::decibelText (6.0f), "6.0 dB");
    EXPECT_EQ (AnalyzerModel::decibelText (0.25f), juce::String ("0.2 dB"));
}
