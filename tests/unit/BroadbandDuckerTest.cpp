#include <gtest/gtest.h>

#include "engine/BroadbandDucker.h"

#include <cmath>
#include <vector>

namespace Quorvane
{
namespace
{
    constexpr double fs = 48000.0;
    constexpr int maxBlock = 512;

    struct Signals
    {
        std::vector<float> left, right, sidechain;
    };

    // Main: two detuned sines. Sidechain: 50 ms kick-like bursts every 150 ms over a quiet floor.
    Signals makeSignals (int n)
    {
        Signals s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
        juce::Random random (42);

        for (int i = 0; i < n; ++i)
        {
            s.left[(size_t) i] = 0.5f * (float) std::sin (0.031 * i);
            s.right[(size_t) i] = 0.4f * (float) std::sin (0.017 * i + 1.0);
            const auto inBurst = (i % 7200) < 2400;
            const auto burst = inBurst ? 0.8f * (float) std::sin (0.013 * (i % 7200)) * std::exp (-(float) (i % 7200) / 800.0f) : 0.0f;
            s.sidechain[(size_t) i] = burst + 0.002f * (random.nextFloat() - 0.5f);
        }

        return s;
    }

    InputSettings duckingSettings()
    {
        InputSettings s;
        s.enabled = true;
        s.duckAmount = 0.7f;
        s.attackMs = 2.0f;
        s.releaseMs = 40.0f;
        s.holdMs = 5.0f;
        s.releaseShape = 5;
        s.muteEnabled = true;
        s.muteLengthMs = 3.0f;
        s.lookaheadMs = 3.0f;
        return s;
    }

    void configure (BroadbandDucker& ducker, const InputSettings& s, bool filters, float outputGain, bool pump)
    {
        ducker.prepare (fs, maxBlock);
        ducker.setInputSettings (s);
        ducker.setSidechainFilters (filters, 150.0f, 2, filters, 4000.0f, 1);
        ducker.setOutputGain (outputGain);
        ducker.setPumpEnabled (pump);
        ducker.applyLookahead();
    }

    struct Result
    {
        std::vector<float> left, right, raw, clamped;
    };

    Result processInBlocks (BroadbandDucker& ducker, Signals s, int blockSize, bool withSidechain = true)
    {
        Result r;
        const auto n = (int) s.left.size();

        for (int start = 0; start < n; start += blockSize)
        {
            const auto count = std::min (blockSize, n - start);
            ducker.process (s.left.data() + start, s.right.data() + start,
                            withSidechain ? s.sidechain.data() + start : nullptr, count);
            r.raw.push_back (ducker.getBlockRawReduction());
            r.clamped.push_back (ducker.getBlockClampedReduction());
        }

        r.left = std::move (s.left);
        r.right = std::move (s.right);
        return r;
    }

    // The broadband signal path assembled from its parts, one sample at a time.
    struct ReferenceChain
    {
        LookaheadDelay mainDelay, sidechainDelay;
        SidechainConditioner conditioner;
        DuckingEnvelope envelope;
        MuteGate gate;
        float previousMain = 0.0f;
        float outputGain;
        bool pump;

        ReferenceChain (const InputSettings& s, bool filters, float gain, bool pumpOn) : outputGain (gain), pump (pumpOn)
        {
            mainDelay.prepare (fs, maxBlock, 2);
            sidechainDelay.prepare (fs, maxBlock, 1);
            mainDelay.setDelayMs (s.enabled ? s.lookaheadMs : 0.0f);
            sidechainDelay.setDelayMs (0.0f);
            conditioner.prepare (fs);
            conditioner.setHighPassFrequency (150.0f);
            conditioner.setHighPassSlope (2);
            conditioner.setLowPassFrequency (4000.0f);
            conditioner.setLowPassSlope (1);
            conditioner.setHighPassEnabled (filters);
            conditioner.setLowPassEnabled (filters);
            envelope.prepare (fs);
            envelope.setEnabled (s.enabled);
            envelope.setParameters (s.duckAmount, s.attackMs, s.releaseMs, s.holdMs, s.releaseShape);
            gate.prepare (fs);
            gate.configure (s.muteEnabled, s.lookaheadMs, s.muteLengthMs);
        }

        void process (float& l, float& r, float sidechain)
        {
            l = mainDelay.processSample (0, l);
            r = mainDelay.processSample (1, r);
            const auto d = conditioner.process (sidechainDelay.processSample (0, sidechain));
            const auto e = envelope.process (d);
            const auto t = gate.process (d, l, previousMain);
            previousMain = l;
            const auto g = pump ? 2.0f * e * t : std::min (1.0f, t * e);
            l *= g;
            r *= g;

            if (std::abs (outputGain - 1.0f) > 1.0e-4f)
            {
                l *= outputGain;
                r *= outputGain;
            }
        }
    };

    struct PipelineCase
    {
        bool filters;
        float outputGain;
        bool pump;
    };
} // namespace

class BroadbandDuckerPipeline : public testing::TestWithParam<PipelineCase>
{
};

TEST_P (BroadbandDuckerPipeline, MatchesItsPartsSampleBySampleAtEveryBlockSize)
{
    const auto c = GetParam();
    const auto settings = duckingSettings();
    const auto in = makeSignals (30000);

    ReferenceChain reference (settings, c.filters, c.outputGain, c.pump);
    auto expectedLeft = in.left, expectedRight = in.right;

    for (size_t i = 0; i < in.left.size(); ++i)
        reference.process (expectedLeft[i], expectedRight[i], in.sidechain[i]);

    // Block size 1 is per-sample stepping; 3000 exceeds the prepared maximum.
    for (int blockSize : { 1, 17, 512, 3000 })
    {
        SCOPED_TRACE ("block size " + std::to_string (blockSize));
        BroadbandDucker ducker;
        configure (ducker, settings, c.filters, c.outputGain, c.pump);
        const auto out = processInBlocks (ducker, in, blockSize);

        for (size_t i = 0; i < in.left.size(); ++i)
        {
            ASSERT_EQ (out.left[i], expectedLeft[i]) << i;
            ASSERT_EQ (out.right[i], expectedRight[i]) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Variants, BroadbandDuckerPipeline,
                          testing::Values (PipelineCase { false, 1.0f, false }, PipelineCase { true, 1.0f, false },
                                           PipelineCase { true, 0.5f, false }, PipelineCase { false, 1.0f, true },
                                           PipelineCase { true, 2.0f, true }));

TEST (BroadbandDucker, ThePipelineActuallyDucksAndMutes)
{
    // Guards the comparison above against a reference that does nothing.
    BroadbandDucker ducker;
    configure (ducker, duckingSettings(), true, 1.0f, false);
    const auto out = processInBlocks (ducker, makeSignals (30000), 512);

    float maxReduction = 0.0f;

    for (auto r : out.clamped)
        maxReduction = std::max (maxReduction, r);

    EXPECT_NEAR (maxReduction, 0.7f, 1.0e-4f); // attack 2 ms towards 1 - 0.7
    EXPECT_GT (std::count (out.left.begin(), out.left.end(), 0.0f), 100); // mute windows
}

TEST (BroadbandDucker, LookaheadDelaysTheMainSignalAndReportsLatency)
{
    struct Case
    {
        double sampleRate;
        float ms;
        bool enabled;
        int samples;
    };

    const Case cases[] = { { 48000.0, 3.0f, true, 144 }, { 44100.0, 0.1f, true, 4 }, { 48000.0, 3.0f, false, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.sampleRate) + " Hz, " + std::to_string (c.ms) + " ms");
        BroadbandDucker ducker;
        ducker.prepare (c.sampleRate, 256);
        InputSettings s;
        s.enabled = c.enabled;
        s.lookaheadMs = c.ms;
        ducker.setInputSettings (s);
        ducker.applyLookahead();
        EXPECT_EQ (ducker.getLatencySamples(), c.samples);

        std::vector<float> left (600, 0.0f), right (600, 0.0f);
        left[0] = 1.0f;
        right[1] = -1.0f;
        ducker.process (left.data(), right.data(), nullptr, 600);
        EXPECT_EQ (left[(size_t) c.samples], 1.0f);
        EXPECT_EQ (right[(size_t) c.samples + 1], -1.0f);
        EXPECT_EQ (std::count (left.begin(), left.end(), 0.0f), 599);
    }
}

TEST (BroadbandDucker, DisabledInputPassesThroughScaledOnlyByOutputAndPumpGain)
{
    for (bool pump : { false, true })
    {
        SCOPED_TRACE (pump ? "pump" : "no pump");
        InputSettings s = duckingSettings();
        s.enabled = false;
        s.muteEnabled = false;
        BroadbandDucker ducker;
        configure (ducker, s, true, 0.5f, pump);

        const auto in = makeSignals (5000);
        const auto out = processInBlocks (ducker, in, 512);
        const auto factor = pump ? 2.0f * 0.5f : 0.5f;

        for (size_t i = 0; i < in.left.size(); ++i)
        {
            ASSERT_EQ (out.left[i], in.left[i] * factor) << i;
            ASSERT_EQ (out.right[i], in.right[i] * factor) << i;
        }

        for (auto r : out.raw)
            EXPECT_EQ (r, 0.0f);
    }
}

TEST (BroadbandDucker, PumpDoublesTheSignalAndDipsFromThere)
{
    InputSettings s;
    s.enabled = true;
    s.duckAmount = 0.5f;
    BroadbandDucker ducker;
    configure (ducker, s, false, 1.0f, true);

    std::vector<float> left (100, 0.25f), right (100, -0.25f), sidechain (100, 0.0f);
    std::fill (sidechain.begin() + 50, sidechain.end(), 0.5f);
    ducker.process (left.data(), right.data(), sidechain.data(), 100);

    EXPECT_EQ (left[49], 0.5f);   // +6 dB while nothing triggers
    EXPECT_EQ (right[49], -0.5f);
    EXPECT_EQ (left[50], 0.25f);  // 2 x 0.5: back at unity while ducked by half
    EXPECT_EQ (ducker.getBlockRawReduction(), 0.5f);
    EXPECT_EQ (ducker.getBlockClampedReduction(), 0.5f);

    // Without pump the gain never exceeds 1.
    configure (ducker, s, false, 1.0f, false);
    std::fill (left.begin(), left.end(), 0.25f);
    ducker.process (left.data(), right.data(), nullptr, 100);
    EXPECT_EQ (left[99], 0.25f);
    EXPECT_EQ (ducker.getBlockRawReduction(), 0.0f);
}

TEST (BroadbandDucker, DisabledInputWithMuteStillOpensMuteWindows)
{
    InputSettings s;
    s.enabled = false;
    s.muteEnabled = true;
    s.muteLengthMs = 5.0f;
    BroadbandDucker ducker;
    configure (ducker, s, false, 1.0f, false);

    std::vector<float> left (1000, 0.5f), right (1000, 0.5f), sidechain (1000, 0.0f);
    sidechain[100] = 0.5f;
    ducker.process (left.data(), right.data(), sidechain.data(), 1000);

    EXPECT_EQ (left[99], 0.5f);
    EXPECT_EQ (std::count (left.begin(), left.end(), 0.0f), 240 - 2 * 24 + 1);
    EXPECT_EQ (ducker.getBlockRawReduction(), 0.0f); // the envelope stays at unity
    EXPECT_EQ (ducker.getEnvelope().getGain(), 1.0f);
}

TEST (BroadbandDucker, SidechainBelowTheHighPassCornerStillTriggers)
{
    // A 100 Hz sidechain at -26 dBFS under a 300 Hz high-pass comes out near -45 dBFS, below the
    // trigger; the makeup gain brings it back above.
    InputSettings s;
    s.enabled = true;
    s.duckAmount = 0.5f;
    BroadbandDucker ducker;
    ducker.prepare (fs, maxBlock);
    ducker.setInputSettings (s);
    ducker.setSidechainFilters (true, 300.0f, 0, false, 10000.0f, 0);

    std::vector<float> left (9600, 1.0f), right (9600, 1.0f), sidechain (9600);

    for (size_t i = 0; i < sidechain.size(); ++i)
        sidechain[i] = 0.05f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * (double) i / fs);

    ducker.process (left.data(), right.data(), sidechain.data(), 9600);
    EXPECT_EQ (ducker.getBlockRawReduction(), 0.5f);
    EXPECT_EQ (left.back(), 0.5f);
    EXPECT_GT (ducker.getMakeupGain(), 8.0f);
}

TEST (BroadbandDucker, ResetClearsEveryStateButKeepsSettings)
{
    const auto in = makeSignals (8000);
    const auto settings = duckingSettings();

    BroadbandDucker fresh;
    configure (fresh, settings, true, 1.0f, false);
    const auto expected = processInBlocks (fresh, in, 512);

    BroadbandDucker used;
    configure (used, settings, true, 1.0f, false);
    processInBlocks (used, makeSignals (5000), 512);
    used.reset();
    EXPECT_EQ (used.getBlockRawReduction(), 0.0f);
    EXPECT_EQ (used.getMakeupGain(), 1.0f);
    EXPECT_EQ (used.getLatencySamples(), 144);

    const auto out = processInBlocks (used, in, 512);

    // Only the zero-crossing memory of the main signal survives a reset, so compare after the
    // first sample.
    for (size_t i = 1; i < in.left.size(); ++i)
        ASSERT_EQ (out.left[i], expected.left[i]) << i;
}

TEST (BroadbandDucker, ProcessBeforePrepareLeavesTheBlockAlone)
{
    BroadbandDucker ducker;
    std::vector<float> left (64, 0.3f), right (64, 0.3f);
    ducker.process (left.data(), right.data(), nullptr, 64);
    EXPECT_EQ (left, std::vector<float> (64, 0.3f));
    ducker.process (nullptr, right.data(), nullptr, 64);
}
} // namespace Quorvane
