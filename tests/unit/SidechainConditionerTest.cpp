#include <gtest/gtest.h>

#include "engine/SidechainConditioner.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Quorvane
{
namespace
{
    constexpr double twoPi = 6.283185307179586;

    std::vector<float> sine (double hz, double sampleRate, int n, float amplitude = 1.0f)
    {
        std::vector<float> v ((size_t) n);

        for (int i = 0; i < n; ++i)
            v[(size_t) i] = amplitude * (float) std::sin (twoPi * hz * i / sampleRate);

        return v;
    }

    std::vector<float> noise (int n, int seed)
    {
        juce::Random random (seed);
        std::vector<float> v ((size_t) n);

        for (auto& x : v)
            x = random.nextFloat() * 2.0f - 1.0f;

        return v;
    }

    double db (double gain) { return 20.0 * std::log10 (gain); }

    double cascadeDb (const juce::dsp::IIR::Coefficients<float>& c, int stages, double hz, double fs)
    {
        return stages * db (c.getMagnitudeForFrequency (hz, fs));
    }

    std::vector<float> run (SidechainConditioner& conditioner, const std::vector<float>& in)
    {
        std::vector<float> out (in.size());

        for (size_t i = 0; i < in.size(); ++i)
            out[i] = conditioner.process (in[i]);

        return out;
    }

    float peakOf (const std::vector<float>& v, size_t from)
    {
        float peak = 0.0f;

        for (size_t i = from; i < v.size(); ++i)
            peak = std::max (peak, std::abs (v[i]));

        return peak;
    }

    struct Design
    {
        bool highPass;
        float hz;
        int slope;
    };

    // A conditioner at 48 kHz with one filter switched on.
    SidechainConditioner makeConditioner (const Design& d, double fs = 48000.0)
    {
        SidechainConditioner c;
        c.prepare (fs);

        if (d.highPass)
        {
            c.setHighPassFrequency (d.hz);
            c.setHighPassSlope (d.slope);
            c.setHighPassEnabled (true);
        }
        else
        {
            c.setLowPassFrequency (d.hz);
            c.setLowPassSlope (d.slope);
            c.setLowPassEnabled (true);
        }

        return c;
    }
} // namespace

TEST (SidechainConditioner, WithBothFiltersOffTheOutputIsTheInputAndMakeupIsOne)
{
    SidechainConditioner c;
    c.prepare (48000.0);
    const auto in = noise (2000, 1);

    EXPECT_EQ (run (c, in), in);
    EXPECT_EQ (c.getMakeupGain(), 1.0f);

    // A makeup gain left from filtering is dropped as soon as both filters are off.
    c.setHighPassFrequency (2000.0f);
    c.setHighPassEnabled (true);
    run (c, sine (100.0, 48000.0, 4800));
    ASSERT_GT (c.getMakeupGain(), 1.5f);

    c.setHighPassEnabled (false);
    EXPECT_EQ (c.process (0.25f), 0.25f);
    EXPECT_EQ (c.getMakeupGain(), 1.0f);
}

TEST (SidechainConditioner, SectionsAreButterworthWithMinusThreeDecibelsAtTheCorner)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        for (float hz : { 20.0f, 100.0f, 1000.0f, 2000.0f })
        {
            SCOPED_TRACE (std::to_string (fs) + " Hz rate, corner " + std::to_string (hz));
            SidechainConditioner c;
            c.prepare (fs);
            c.setHighPassFrequency (hz);
            c.setLowPassFrequency (hz * 4.0f);

            const auto& hp = c.getHighPassCoefficients (0);
            const auto& lp = c.getLowPassCoefficients (0);
            EXPECT_NEAR (db (hp.getMagnitudeForFrequency (hz, fs)), -3.0103, 0.01);
            EXPECT_NEAR (db (lp.getMagnitudeForFrequency (hz * 4.0, fs)), -3.0103, 0.01);
            EXPECT_NEAR (hp.getMagnitudeForFrequency (fs / 2.0, fs), 1.0, 1e-4);
            // Single-precision coefficients of a low corner leave a small DC error (0.02 dB).
            EXPECT_NEAR (lp.getMagnitudeForFrequency (0.0, fs), 1.0, 5e-3);

            // Butterworth: maximally flat, no bump in the pass band beyond what single-precision
            // coefficients leave (well under 0.01 dB).
            for (double f = hz * 1.5; f < fs / 2.0; f *= 1.5)
                EXPECT_LE (hp.getMagnitudeForFrequency (f, fs), 1.001) << f;

            for (int stage = 1; stage < SidechainConditioner::maxStages; ++stage)
            {
                for (size_t k = 0; k < 5; ++k)
                {
                    EXPECT_EQ (c.getHighPassCoefficients (stage).coefficients[(int) k], hp.coefficients[(int) k]);
                    EXPECT_EQ (c.getLowPassCoefficients (stage).coefficients[(int) k], lp.coefficients[(int) k]);
                }
            }
        }
    }
}

TEST (SidechainConditioner, SlopeSetsCornerAttenuationAndStopBandRolloff)
{
    const double fs = 48000.0;
    const double expectedCornerDb[] = { -3.0103, -6.0206, -12.0412 };

    for (int slope = 0; slope < 3; ++slope)
    {
        SCOPED_TRACE ("slope " + std::to_string (slope));
        const auto stages = SidechainConditioner::stagesForSlope (slope);
        SidechainConditioner c;
        c.prepare (fs);
        c.setHighPassFrequency (1000.0f);
        c.setLowPassFrequency (100.0f);
        c.setHighPassSlope (slope);
        c.setLowPassSlope (slope);

        const auto& hp = c.getHighPassCoefficients (0);
        const auto& lp = c.getLowPassCoefficients (0);
        EXPECT_NEAR (cascadeDb (hp, stages, 1000.0, fs), expectedCornerDb[slope], 0.02);
        EXPECT_NEAR (cascadeDb (lp, stages, 100.0, fs), expectedCornerDb[slope], 0.02);

        // Three octaves into the stop band each section falls by 20 log10(4) = 12.04 dB per octave.
        const auto hpOctave = cascadeDb (hp, stages, 125.0, fs) - cascadeDb (hp, stages, 62.5, fs);
        const auto lpOctave = cascadeDb (lp, stages, 800.0, fs) - cascadeDb (lp, stages, 1600.0, fs);
        EXPECT_NEAR (hpOctave, 12.041 * stages, 0.02 * stages);
        EXPECT_NEAR (lpOctave, 12.041 * stages, 0.1 * stages);
    }

    EXPECT_EQ (SidechainConditioner::stagesForSlope (0), 1);
    EXPECT_EQ (SidechainConditioner::stagesForSlope (1), 2);
    EXPECT_EQ (SidechainConditioner::stagesForSlope (2), 4);
    EXPECT_EQ (SidechainConditioner::stagesForSlope (3), 1);
    EXPECT_EQ (SidechainConditioner::stagesForSlope (-1), 1);
}

TEST (SidechainConditioner, ProcessRunsOneTwoOrFourSectionsAndMakeupUndoesTheCornerLoss)
{
    // A sine at the corner loses 3 dB per section; the makeup gain reads the loss back.
    const double fs = 48000.0;
    const float expectedMakeup[] = { 1.41421f, 2.0f, 4.0f, 1.41421f };
    const int slopes[] = { 0, 1, 2, 7 };

    for (int k = 0; k < 4; ++k)
    {
        for (bool highPass : { true, false })
        {
            SCOPED_TRACE ("slope " + std::to_string (slopes[k]) + (highPass ? " high-pass" : " low-pass"));
            auto c = makeConditioner ({ highPass, 1000.0f, slopes[k] });
            const auto out = run (c, sine (1000.0, fs, 9600));
            EXPECT_NEAR (c.getMakeupGain(), expectedMakeup[k], expectedMakeup[k] * 0.03f);
            EXPECT_NEAR (peakOf (out, 4800), 1.0f, 0.03f);
        }
    }
}

TEST (SidechainConditioner, MakeupRestoresPeaksUpToTwentyDecibels)
{
    const double fs = 48000.0;
    const auto in = sine (100.0, fs, 48000, 0.5f);

    // 100 Hz under a 300 Hz high-pass: |H| = 1/sqrt(1 + 3^4), about -19 dB, fully restored.
    auto c = makeConditioner ({ true, 300.0f, 0 });
    auto out = run (c, in);
    EXPECT_NEAR (peakOf (out, 24000), 0.5f, 0.025f);
    EXPECT_NEAR (c.getMakeupGain(), std::sqrt (82.0f), 0.5f);

    // Under a 1 kHz high-pass the loss is 40 dB: the makeup stops at x10.
    c = makeConditioner ({ true, 1000.0f, 0 });
    out = run (c, in);
    EXPECT_EQ (c.getMakeupGain(), 10.0f);
    EXPECT_NEAR (peakOf (out, 24000), 0.5f * 10.0f / std::sqrt (1.0f + 1.0e4f), 0.005f);
}

TEST (SidechainConditioner, SwitchesLeaveCoefficientsAndSectionStatesAlone)
{
    const auto first = noise (3000, 2);
    const auto junk = noise (500, 3);
    const auto second = noise (3000, 4);

    auto reference = makeConditioner ({ true, 500.0f, 2 });
    reference.setLowPassEnabled (true);
    run (reference, first);
    const auto expected = run (reference, second);

    auto toggled = makeConditioner ({ true, 500.0f, 2 });
    toggled.setLowPassEnabled (true);
    run (toggled, first);
    const auto hpBefore = toggled.getHighPassCoefficients (0).coefficients;
    toggled.setHighPassEnabled (false);
    toggled.setLowPassEnabled (false);
    EXPECT_EQ (run (toggled, junk), junk);
    toggled.setHighPassEnabled (true);
    toggled.setLowPassEnabled (true);

    EXPECT_EQ (toggled.getHighPassCoefficients (0).coefficients, hpBefore);
    EXPECT_EQ (run (toggled, second), expected);
}

TEST (SidechainConditioner, FrequencyTakesEffectOnlyBeyondATenthOfAHertz)
{
    SidechainConditioner c;
    c.prepare (48000.0);
    const auto before = c.getHighPassCoefficients (0).coefficients;

    EXPECT_FALSE (c.setHighPassFrequency (100.05f));
    EXPECT_EQ (c.getHighPassFrequency(), 100.0f);
    EXPECT_EQ (c.getHighPassCoefficients (0).coefficients, before);

    EXPECT_TRUE (c.setHighPassFrequency (100.2f));
    EXPECT_EQ (c.getHighPassFrequency(), 100.2f);
    EXPECT_NE (c.getHighPassCoefficients (0).coefficients, before);

    EXPECT_FALSE (c.setLowPassFrequency (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE (c.setHighPassSlope (0));
    EXPECT_TRUE (c.setHighPassSlope (2));
    EXPECT_FALSE (c.setLowPassSlope (0));
    EXPECT_TRUE (c.setLowPassSlope (1));
}

TEST (SidechainConditioner, FrequenciesAtOrAboveNyquistStayStable)
{
    for (double fs : { 16000.0, 22050.0 })
    {
        for (float hz : { 20000.0f, (float) fs / 2.0f, (float) fs })
        {
            SCOPED_TRACE (std::to_string (fs) + " Hz rate, filters at " + std::to_string (hz));
            SidechainConditioner c;
            c.prepare (fs);
            c.setLowPassFrequency (hz);
            c.setLowPassSlope (2);
            c.setHighPassFrequency (hz);
            c.setHighPassSlope (2);

            for (bool highPass : { true, false })
            {
                c.reset();
                c.setHighPassEnabled (highPass);
                c.setLowPassEnabled (! highPass);
                const auto out = run (c, noise ((int) fs * 2, 5));

                for (auto y : out)
                    ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 100.0f) << y;
            }

            // The low-pass still passes the low end.
            EXPECT_NEAR (c.getLowPassCoefficients (0).getMagnitudeForFrequency (100.0, fs), 1.0, 1e-3);
        }
    }
}

TEST (SidechainConditioner, NonFiniteSamplesCountAsSilenceInsteadOfPoisoningTheFilters)
{
    auto poisoned = makeConditioner ({ true, 200.0f, 1 });
    auto clean = makeConditioner ({ true, 200.0f, 1 });
    const auto in = sine (1000.0, 48000.0, 2000);

    run (poisoned, in);
    run (clean, in);
    poisoned.process (std::numeric_limits<float>::quiet_NaN());
    clean.process (0.0f);
    poisoned.process (std::numeric_limits<float>::infinity());
    clean.process (0.0f);

    EXPECT_EQ (run (poisoned, in), run (clean, in));
}

TEST (SidechainConditioner, DcOffsetDecaysAway)
{
    auto c = makeConditioner ({ false, 20000.0f, 0 });
    std::vector<float> dc (48000, 0.5f);
    const auto out = run (c, dc);
    EXPECT_LT (std::abs (out.back()), 1e-4f);
}

TEST (SidechainConditioner, ResetClearsStateButKeepsTheDesign)
{
    const auto in = noise (3000, 6);
    auto fresh = makeConditioner ({ true, 700.0f, 1 });
    const auto expected = run (fresh, in);

    auto used = makeConditioner ({ true, 700.0f, 1 });
    run (used, noise (3000, 7));
    used.reset();
    EXPECT_EQ (used.getMakeupGain(), 1.0f);
    EXPECT_EQ (run (used, in), expected);
}
// The sections run outside the framework's filter class for speed; their output must stay what a
// chain of framework filters with the same coefficients gives, bit for bit, followed by the DC
// blocker and the makeup gain.
TEST (SidechainConditioner, SectionsComputeExactlyWhatFrameworkFiltersCompute)
{
    const double fs = 48000.0;
    SidechainConditioner c;
    c.prepare (fs);
    c.setFilters (true, 150.0f, 2, true, 4000.0f, 2);

    std::vector<juce::dsp::IIR::Filter<float>> reference;
    for (int i = 0; i < 8; ++i)
    {
        const auto& coefficients = i < 4 ? c.getHighPassCoefficients (i) : c.getLowPassCoefficients (i - 4);
        reference.emplace_back (new juce::dsp::IIR::Coefficients<float> (coefficients));
    }

    const auto dcR = std::clamp ((float) (1.0 - 62.83185307179586 / fs), 0.9f, 0.9999f);
    const auto peakDecay = std::exp (-1.0f / ((float) fs * 0.05f));
    float dcX1 = 0.0f, dcY1 = 0.0f, prePeak = 0.0f, postPeak = 0.0f;

    juce::Random random (3);
    std::vector<float> block (512);

    for (int b = 0; b < 40; ++b)
    {
        for (auto& x : block)
            x = (b % 8 < 2 ? 0.9f : 0.01f) * (random.nextFloat() * 2.0f - 1.0f);

        auto processed = block;
        c.process (processed.data(), (int) processed.size());

        for (size_t i = 0; i < block.size(); ++i)
        {
            const auto x = block[i];
            prePeak = std::abs (x) > prePeak ? std::abs (x) : prePeak * peakDecay;

            auto f = x;
            for (auto& section : reference)
                f = section.processSample (f);

            const auto y = dcR * dcY1 + (f - dcX1);
            dcX1 = f;
            dcY1 = y;
            postPeak = std::abs (y) > postPeak ? std::abs (y) : postPeak * peakDecay;
            const auto expected = postPeak > 1e-6f ? y * std::clamp (prePeak / postPeak, 1.0f, 10.0f) : y;

            ASSERT_EQ (processed[i], expected) << "block " << b << ", sample " << i;
        }
    }
}
} // namespace Quorvane
