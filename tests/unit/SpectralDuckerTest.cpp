#include "engine/PublishedShaperCurve.h"
#include "engine/SpectralDucker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

using Quorvane::InputSettings;
using Quorvane::SpectralDucker;

namespace
{
constexpr int kFrame = SpectralDucker::kFrameSize;
constexpr double kTwoPi = 6.283185307179586;

using Samples = std::vector<float>;

InputSettings enabledInput (float duckAmount = 1.0f)
{
    InputSettings s;
    s.enabled = true;
    s.duckAmount = duckAmount;
    s.attackMs = 0.0f;
    s.releaseMs = 100.0f;
    s.holdMs = 0.0f;
    s.releaseShape = 0;
    return s;
}

std::unique_ptr<SpectralDucker> makeDucker (double sampleRate, const InputSettings& settings, int maxBlock = 512)
{
    auto ducker = std::make_unique<SpectralDucker>();
    ducker->prepare (sampleRate, maxBlock);
    ducker->setInputSettings (settings);
    ducker->applyLookahead();
    return ducker;
}

// A sine with an integer number of cycles per frame: all its energy lies in bins k-1..k+1.
Samples binSine (int bin, float amplitude, int length, double phase = 0.0)
{
    Samples out ((size_t) length);

    for (int n = 0; n < length; ++n)
        out[(size_t) n] = amplitude * (float) std::sin (kTwoPi * bin * n / kFrame + phase);

    return out;
}

Samples noise (int length, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    Samples out ((size_t) length);

    for (auto& x : out)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);

    return out;
}

Samples sum (const Samples& a, const Samples& b)
{
    Samples out (a);

    for (size_t i = 0; i < out.size(); ++i)
        out[i] += b[i];

    return out;
}

// Runs whole signals through the engine in blocks of the given size (0 = the sizes of `pattern`).
void run (SpectralDucker& ducker, Samples& left, Samples& right, const Samples* sidechain, int blockSize,
          const std::vector<int>& pattern = {})
{
    const int length = (int) left.size();

    for (int start = 0, step = 0; start < length; ++step)
    {
        const int size = blockSize > 0 ? blockSize : pattern[(size_t) step % pattern.size()];
        const int count = std::min (size, length - start);
        ducker.process (left.data() + start, right.data() + start, sidechain != nullptr ? sidechain->data() + start : nullptr, count);
        start += count;
    }
}

// Amplitude of the bin-centred sine of `bin` in x[start .. start + length), length a multiple of
// the frame.
double sineAmplitude (const Samples& x, int bin, int start, int length)
{
    double re = 0.0, im = 0.0;

    for (int n = 0; n < length; ++n)
    {
        const double phase = kTwoPi * bin * (start + n) / kFrame;
        re += x[(size_t) (start + n)] * std::cos (phase);
        im += x[(size_t) (start + n)] * std::sin (phase);
    }

    return 2.0 * std::sqrt (re * re + im * im) / length;
}

int firstDifference (const Samples& a, const Samples& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return (int) i;

    return -1;
}

int lastDifference (const Samples& a, const Samples& b)
{
    for (size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i])
            return (int) i;

    return -1;
}
} // namespace

//==============================================================================
struct ReconstructionCase
{
    double sampleRate;
    int signal; // 0 impulse, 1 sine, 2 noise
    bool enabled;
    float lookaheadMs;
    bool silentSidechainChannel; // a channel of zeros instead of none
    float outputGain;
};

class SpectralReconstruction : public testing::TestWithParam<ReconstructionCase>
{
};

TEST_P (SpectralReconstruction, SilentSidechainGivesTheInputBackAfterTheLatency)
{
    const auto c = GetParam();
    auto settings = enabledInput (1.0f);
    settings.enabled = c.enabled;
    settings.lookaheadMs = c.lookaheadMs;
    settings.muteEnabled = true;
    auto ducker = makeDucker (c.sampleRate, settings);
    ducker->setOutputGain (c.outputGain);

    const int lookahead = c.enabled ? (int) std::lround (c.lookaheadMs * c.sampleRate / 1000.0) : 0;
    const int delay = kFrame + lookahead;
    EXPECT_EQ (ducker->getLatencySamples(), delay);
    EXPECT_EQ (ducker->getMainDelaySamples(), lookahead);

    const int length = 6 * kFrame + delay;
    Samples left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);

    if (c.signal == 0)
    {
        left[0] = 1.0f;
        right[777] = -0.5f;
    }
    else if (c.signal == 1)
    {
        for (int n = 0; n < length; ++n)
        {
            left[(size_t) n] = 0.5f * (float) std::sin (kTwoPi * 1000.0 * n / c.sampleRate);
            right[(size_t) n] = 0.25f * (float) std::cos (kTwoPi * 3210.0 * n / c.sampleRate);
        }
    }
    else
    {
        left = noise (length, 0.5f, 1);
        right = noise (length, 0.9f, 2);
    }

    const Samples inLeft = left, inRight = right;
    const Samples zeros ((size_t) length, 0.0f);
    run (*ducker, left, right, c.silentSidechainChannel ? &zeros : nullptr, 256);

    for (const auto* pair : { &left, &right })
    {
        const Samples& out = *pair;
        const Samples& in = pair == &left ? inLeft : inRight;

        for (int n = 0; n < delay; ++n)
            ASSERT_LT (std::abs (out[(size_t) n]), 1.0e-5f) << "start-up sample " << n;

        double signalEnergy = 0.0, errorEnergy = 0.0;

        for (int n = 0; n + delay < length; ++n)
        {
            const double expected = (double) in[(size_t) n] * c.outputGain;
            const double error = out[(size_t) (n + delay)] - expected;
            signalEnergy += expected * expected;
            errorEnergy += error * error;
        }

        ASSERT_GT (signalEnergy, 0.0);
        EXPECT_LT (10.0 * std::log10 (errorEnergy / signalEnergy + 1.0e-30), -100.0);
    }

    if (c.signal == 0)
    {
        EXPECT_NEAR (left[(size_t) delay], c.outputGain, 1.0e-5f);
        EXPECT_NEAR (right[(size_t) (777 + delay)], -0.5f * c.outputGain, 1.0e-5f);
    }

    EXPECT_EQ (ducker->getBlockClampedReduction(), 0.0f);
    EXPECT_EQ (ducker->getBlockRawReduction(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (
    RatesAndSignals, SpectralReconstruction,
    testing::Values (ReconstructionCase { 44100.0, 0, true, 0.0f, false, 1.0f },
                     ReconstructionCase { 48000.0, 0, true, 3.0f, true, 1.0f },
                     ReconstructionCase { 44100.0, 1, true, 0.1f, false, 1.0f },
                     ReconstructionCase { 48000.0, 1, true, 0.0f, true, 1.0f },
                     ReconstructionCase { 44100.0, 2, true, 25.0f, true, 1.0f },
                     ReconstructionCase { 48000.0, 2, true, 0.0f, false, 1.0f },
                     ReconstructionCase { 48000.0, 2, false, 3.0f, true, 1.0f },
                     ReconstructionCase { 44100.0, 2, true, 0.0f, false, 0.5f }));

//==============================================================================
TEST (SpectralDucker, BinMagnitudeAboveFourAndAHalfTriggers)
{
    // A bin-centred sine of amplitude A shows the magnitude 512 A in its bin once it fills a frame.
    struct Case
    {
        double sampleRate;
        float magnitude;
        bool triggers;
    };

    const Case cases[] = { { 44100.0, 4.45f, false }, { 44100.0, 4.55f, true }, { 48000.0, 4.45f, false }, { 48000.0, 4.55f, true } };

    for (const auto& c : cases)
    {
        auto ducker = makeDucker (c.sampleRate, enabledInput (0.8f));
        const int length = 10 * kFrame;
        Samples left = binSine (300, 0.3f, length), right = left;
        const Samples sidechain = binSine (64, c.magnitude / 512.0f, length, 0.3);

        bool everTriggered = false;
        float deepest = 0.0f;

        for (int start = 0; start < length; start += SpectralDucker::kHop)
        {
            ducker->process (left.data() + start, right.data() + start, sidechain.data() + start, SpectralDucker::kHop);
            everTriggered = everTriggered || ducker->getEnvelopeBank().isTriggered (0);
            deepest = std::max (deepest, ducker->getBinReductions()[64]);
        }

        EXPECT_EQ (everTriggered, c.triggers) << c.sampleRate << " Hz, magnitude " << c.magnitude;
        EXPECT_EQ (deepest > 0.5f, c.triggers);
    }
}

//==============================================================================
struct DuckCase
{
    double sampleRate;
    float duckAmount;
};

class SpectralDuckDepth : public testing::TestWithParam<DuckCase>
{
};

TEST_P (SpectralDuckDepth, OnlyBinsWhereTheSidechainIsPresentAreDucked)
{
    const auto c = GetParam();
    auto ducker = makeDucker (c.sampleRate, enabledInput (c.duckAmount));

    const int length = 16 * kFrame;
    Samples left = sum (binSine (100, 0.25f, length), binSine (400, 0.25f, length, 1.0));
    Samples right = sum (binSine (100, 0.2f, length, 2.0), binSine (400, 0.3f, length, 0.5));

    // A soft start keeps the sidechain's onset from spilling into distant bins.
    Samples sidechain = binSine (100, 0.05f, length);
    for (int n = 0; n < 4096; ++n)
        sidechain[(size_t) n] *= (float) (0.5 - 0.5 * std::cos (kTwoPi * n / 8192.0));

    run (*ducker, left, right, &sidechain, 512);

    const float* reductions = ducker->getBinReductions();
    const bool silences = c.duckAmount >= 0.99f;
    const float expectedReduction = silences ? 1.0f : 1.0f - (1.0f - c.duckAmount);

    for (const int bin : { 99, 100, 101 })
    {
        if (silences)
        {
            EXPECT_EQ (reductions[bin], 1.0f) << bin;
        }
        else
        {
            EXPECT_FLOAT_EQ (reductions[bin], expectedReduction) << bin;
        }
    }

    EXPECT_EQ (reductions[400], 0.0f);
    EXPECT_EQ (reductions[700], 0.0f);
    EXPECT_FLOAT_EQ (ducker->getBlockClampedReduction(), expectedReduction);

    // Raw value: largest detector weight × duck amount; bin 100 holds 512 × 0.05 = 25.6.
    const float v = 20.0f * 25.6f;
    EXPECT_NEAR (ducker->getBlockRawReduction(), v / (v + 1.0f) * c.duckAmount, 1.0e-4f);

    // Measured on the output, well after the latency and the sidechain's fade-in.
    const int start = 8 * kFrame, span = 6 * kFrame;
    const double gain = 1.0 - expectedReduction;
    EXPECT_NEAR (sineAmplitude (left, 100, start, span), 0.25 * gain, 2.0e-5);
    EXPECT_NEAR (sineAmplitude (right, 100, start, span), 0.2 * gain, 2.0e-5);
    EXPECT_NEAR (sineAmplitude (left, 400, start, span), 0.25, 2.0e-5);
    EXPECT_NEAR (sineAmplitude (right, 400, start, span), 0.3, 2.0e-5);
}

INSTANTIATE_TEST_SUITE_P (DuckAmounts, SpectralDuckDepth,
                          testing::Values (DuckCase { 44100.0, 0.25f }, DuckCase { 48000.0, 0.5f }, DuckCase { 44100.0, 0.98f },
                                           DuckCase { 48000.0, 0.99f }, DuckCase { 44100.0, 0.995f }, DuckCase { 48000.0, 1.0f }));

//==============================================================================
TEST (SpectralDucker, DrawnShapeDeepensDuckingWhereItIsDrawn)
{
    constexpr double rate = 48000.0;
    constexpr float duck = 0.5f;
    const float binHz = (float) rate / kFrame;

    enum Source
    {
        ownShape,
        sharedCurve,
        sharedFlatOverOwnShape
    };

    for (const auto source : { ownShape, sharedCurve, sharedFlatOverOwnShape })
    {
        auto ducker = makeDucker (rate, enabledInput (duck));
        Quorvane::PublishedShaperCurve published;

        if (source != sharedCurve)
        {
            ASSERT_GE (ducker->getShapers().getShape (0).addPoint (100.0f * binHz, 12.0f, 1.0f, 0), 0);
        }

        if (source == sharedCurve)
        {
            std::vector<float> values ((size_t) SpectralDucker::kNumBins, 1.0f);
            values[99] = values[100] = values[101] = 0.25f;
            published.publish (values.data(), (int) values.size());
        }

        if (source != ownShape)
            ducker->attachSharedCurve (&published);

        const int length = 12 * kFrame;
        Samples left = sum (binSine (100, 0.25f, length), binSine (400, 0.25f, length, 1.0)), right = left;
        Samples sidechain = sum (binSine (100, 0.05f, length), binSine (400, 0.05f, length, 0.4));
        for (int n = 0; n < 4096; ++n)
            sidechain[(size_t) n] *= (float) (0.5 - 0.5 * std::cos (kTwoPi * n / 8192.0));

        run (*ducker, left, right, &sidechain, 1024);

        auto expectedGain = [&] (int bin) {
            const float shaped = source == ownShape ? ducker->getShapers().getShape (0).getCurveValue (bin) : published.getValue (bin);
            const float w = ducker->getEnvelopeBank().getDetectorWeights (0)[bin] * duck;
            EXPECT_GT (w, 0.49f);
            return (1.0f - duck) * (1.0f - (1.0f - shaped) * w);
        };

        for (const int bin : { 100, 400 })
            EXPECT_NEAR (ducker->getBinReductions()[bin], 1.0f - expectedGain (bin), 1.0e-6f) << "source " << source << ", bin " << bin;

        EXPECT_NEAR (ducker->getBinReductions()[400], duck, 2.0e-4f);

        if (source == sharedFlatOverOwnShape)
        {
            EXPECT_FLOAT_EQ (ducker->getBinReductions()[100], duck);
        }
        else
        {
            EXPECT_GT (ducker->getBinReductions()[100], duck + 0.15f);
        }

        const double measured = sineAmplitude (left, 100, 6 * kFrame, 4 * kFrame);
        EXPECT_NEAR (measured, 0.25 * expectedGain (100), 2.0e-4) << "source " << source;
    }
}

//==============================================================================
TEST (SpectralDucker, SilentSidechainReleasesAfter220QuietSamples)
{
    // A DC sidechain fills bins 0 and 1 far above the trigger magnitude; it stops shortly before
    // the frame that falls after sample 8191. 220 quiet samples make that frame see silence, even
    // though the ring still holds the DC; 219 do not.
    constexpr int frameEnd = 16 * SpectralDucker::kHop;

    // Blocks of one sample count the quiet one sample at a time; blocks of 97 and of 300 split
    // the quiet stretch across blocks and hops.
    for (const int blockSize : { frameEnd, 1, 97, 300 })
    {
        for (const int quietBeforeFrame : { 219, 220 })
        {
            auto ducker = makeDucker (44100.0, enabledInput (1.0f));
            Samples left ((size_t) frameEnd, 0.1f), right = left;
            Samples sidechain ((size_t) frameEnd, 0.5f);
            std::fill (sidechain.end() - quietBeforeFrame, sidechain.end(), 0.0f);
            // A sample just below the threshold is quiet; one at it is not, however early.
            sidechain[(size_t) (frameEnd - quietBeforeFrame - 1)] = 0.01f;
            sidechain[(size_t) (frameEnd - quietBeforeFrame + 5)] = -0.0099f;

            run (*ducker, left, right, &sidechain, blockSize);

            const auto& bank = ducker->getEnvelopeBank();
            EXPECT_EQ (ducker->isSidechainSilent(), quietBeforeFrame >= 220) << blockSize;
            EXPECT_EQ (bank.isReleasing (0), quietBeforeFrame >= 220) << quietBeforeFrame << ", blocks of " << blockSize;
            EXPECT_TRUE (bank.isTriggered (0));
        }
    }
}

//==============================================================================
TEST (SpectralDucker, EveryBinFollowsTheGainRuleExactly)
{
    // The gain of bin k is g = clamp (1 - duck * depth) (0 at or above the silencing depth of
    // 0.99, for a duck amount of 0.99 or more), turned down further by the drawn curve where the
    // detector weight times the duck amount exceeds 0.001, and clamped to 0..1. The curve holds
    // values outside 0..1 as well, so that both clamps are reached.
    auto gainRule = [] (float duck, float depth, float weight, float curve) {
        const float silencingDepth = duck >= 0.99f ? 0.99f : std::numeric_limits<float>::infinity();
        const float f = depth >= silencingDepth ? 0.0f : 1.0f - duck * depth;
        const float g = std::min (std::max (f, 0.0f), 1.0f);
        const float w = weight * duck;
        const float shaped = w > 0.001f ? g * (1.0f - (1.0f - curve) * w) : g;
        return std::min (std::max (shaped, 0.0f), 1.0f);
    };

    juce::Random random (42);
    std::vector<float> curve ((size_t) SpectralDucker::kNumBins);
    for (auto& value : curve)
        value = 3.0f * random.nextFloat() - 1.0f;

    for (const float duck : { 0.3f, 0.8f, 0.99f, 1.0f })
    {
        InputSettings settings = enabledInput (duck);
        settings.attackMs = 20.0f;
        auto ducker = makeDucker (48000.0, settings);
        Quorvane::PublishedShaperCurve published;
        published.publish (curve.data(), (int) curve.size());
        ducker->attachSharedCurve (&published);

        // Broadband noise against a sidechain of noise and a few strong sines: depths and weights
        // spread over the whole range, some bins fully attacked, some untouched.
        const int length = 6 * kFrame;
        Samples left = noise (length, 0.3f, 1), right = noise (length, 0.3f, 2);
        Samples sidechain = sum (noise (length, 0.002f, 3), sum (binSine (40, 0.5f, length), binSine (700, 0.2f, length)));
        run (*ducker, left, right, &sidechain, 512);

        const auto& bank = ducker->getEnvelopeBank();
        const float* reductions = ducker->getBinReductions();
        int attacked = 0, weighted = 0;

        for (int k = 0; k < SpectralDucker::kNumBins; ++k)
        {
            const float depth = bank.getDepths (0)[k];
            const float weight = bank.getDetectorWeights (0)[k];
            const float expected = 1.0f - gainRule (duck, depth, weight, curve[(size_t) k]);
            ASSERT_EQ (reductions[k], expected) << "duck " << duck << ", bin " << k;
            attacked += depth > 0.5f ? 1 : 0;
            weighted += weight * duck > 0.001f ? 1 : 0;
        }

        EXPECT_GT (attacked, 2) << "duck " << duck;
        EXPECT_GT (weighted, 2) << "duck " << duck;
        EXPECT_LT (weighted, SpectralDucker::kNumBins) << "duck " << duck;
    }
}

//==============================================================================
TEST (SpectralDucker, APublishedCurveTakesEffectAtTheNextFrame)
{
    // Two publishes in a row bring the front half back to the one read before; the engine must
    // still see that the curve changed.
    constexpr float duck = 0.5f;
    auto ducker = makeDucker (48000.0, enabledInput (duck));
    Quorvane::PublishedShaperCurve published;
    ducker->attachSharedCurve (&published);

    const int length = 4 * kFrame;
    Samples sidechain = binSine (100, 0.05f, length);
    auto runAndReadBin100 = [&] {
        Samples left = binSine (100, 0.25f, length), right = left;
        run (*ducker, left, right, &sidechain, 512);
        return ducker->getBinReductions()[100];
    };

    EXPECT_FLOAT_EQ (runAndReadBin100(), duck) << "a flat curve ducks by the duck amount";
    const int frontBefore = published.getIndex();

    std::vector<float> values ((size_t) SpectralDucker::kNumBins, 1.0f);
    values[100] = 0.0f;
    published.publish (values.data(), (int) values.size());
    values[100] = 0.5f;
    published.publish (values.data(), (int) values.size());
    ASSERT_EQ (published.getIndex(), frontBefore);

    const float w = ducker->getEnvelopeBank().getDetectorWeights (0)[100] * duck;
    const float deeper = runAndReadBin100();
    EXPECT_NEAR (deeper, 1.0f - (1.0f - duck) * (1.0f - 0.5f * w), 1.0e-6f);
    EXPECT_GT (deeper, duck + 0.1f);

    published.publish (nullptr, 0);
    EXPECT_FLOAT_EQ (runAndReadBin100(), duck) << "back to flat";
}

//==============================================================================
TEST (SpectralDucker, MuteWindowStartsNoEarlierThanTheLatencyAfterTheTrigger)
{
    struct Case
    {
        double sampleRate;
        float lookaheadMs;
        bool inputEnabled;
        bool expectMute;
    };

    const Case cases[] = { { 44100.0, 0.0f, true, true }, { 48000.0, 5.0f, true, true }, { 48000.0, 0.0f, false, false } };
    constexpr int trigger = 5000;
    constexpr float muteMs = 10.0f;

    for (const auto& c : cases)
    {
        Samples outputs[2];

        for (const bool mute : { false, true })
        {
            auto settings = enabledInput (0.0f);
            settings.enabled = c.inputEnabled;
            settings.lookaheadMs = c.lookaheadMs;
            settings.muteEnabled = mute;
            settings.muteLengthMs = muteMs;
            auto ducker = makeDucker (c.sampleRate, settings);

            const int length = 6 * kFrame + trigger;
            // Noise crosses zero within a few samples, so the window opens right after the wait.
            Samples left = noise (length, 0.5f, 11), right = left;
            Samples sidechain ((size_t) length, 0.0f);
            std::fill (sidechain.begin() + trigger, sidechain.begin() + trigger + 300, 0.5f);

            run (*ducker, left, right, &sidechain, 333);
            outputs[mute ? 1 : 0] = left;
        }

        const int first = firstDifference (outputs[0], outputs[1]);
        const int window = (int) ((c.lookaheadMs + muteMs) * c.sampleRate / 1000.0);

        if (! c.expectMute)
        {
            EXPECT_EQ (first, -1);
            continue;
        }

        ASSERT_GE (first, trigger + kFrame) << c.sampleRate << " Hz, lookahead " << c.lookaheadMs;
        EXPECT_LE (first, trigger + kFrame + 8);
        EXPECT_LT (lastDifference (outputs[0], outputs[1]), first + window);
        EXPECT_GT (lastDifference (outputs[0], outputs[1]), first + window - 64);
    }
}

//==============================================================================
class SpectralBlockSize : public testing::TestWithParam<int>
{
};

TEST_P (SpectralBlockSize, OutputDoesNotDependOnTheBlockSize)
{
    constexpr double rate = 44100.0;
    const int length = 12 * kFrame + 123;

    auto settings = enabledInput (0.8f);
    settings.attackMs = 15.0f;
    settings.holdMs = 20.0f;
    settings.releaseMs = 60.0f;
    settings.releaseShape = 3;
    settings.muteEnabled = true;
    settings.muteLengthMs = 4.0f;
    settings.lookaheadMs = 2.0f;

    // Noise bursts on the sidechain: triggers, holds, releases and mute windows at varied offsets.
    Samples sidechain = noise (length, 0.6f, 7);
    for (int n = 0; n < length; ++n)
        if ((n / 2001) % 2 == 1)
            sidechain[(size_t) n] = 0.0f;

    const Samples mainLeft = noise (length, 0.5f, 8), mainRight = noise (length, 0.5f, 9);

    auto render = [&] (int blockSize, const std::vector<int>& pattern) {
        auto ducker = makeDucker (rate, settings, 512);
        ducker->setSidechainFilters (true, 150.0f, 1, false, 10000.0f, 0);
        EXPECT_TRUE (ducker->getSidechainConditioner().isHighPassEnabled());

        Samples left = mainLeft, right = mainRight;
        run (*ducker, left, right, &sidechain, blockSize, pattern);
        std::vector<float> reductions (ducker->getBinReductions(), ducker->getBinReductions() + SpectralDucker::kNumBins);
        return std::make_tuple (left, right, reductions);
    };

    // Rendered once for the whole table.
    static const auto reference = render (512, {});
    const auto& [refLeft, refRight, refReductions] = reference;

    // The run ends inside a sidechain burst: the reference must be ducking there, or the
    // comparison proves little.
    ASSERT_GT (*std::max_element (refReductions.begin(), refReductions.end()), 0.5f);

    const int blockSize = GetParam();
    const auto [left, right, reductions] = blockSize > 0 ? render (blockSize, {}) : render (0, { 1, 700, 3, 2048, 5000, 511, 64 });

    EXPECT_EQ (firstDifference (left, refLeft), -1) << "block size " << blockSize;
    EXPECT_EQ (firstDifference (right, refRight), -1) << "block size " << blockSize;
    EXPECT_EQ (reductions, refReductions);
}

INSTANTIATE_TEST_SUITE_P (Sizes, SpectralBlockSize, testing::Values (1, 64, 511, 513, 4096, 8192, 0));

//==============================================================================
TEST (SpectralDucker, DamagedSamplesPassAndTheEngineRecovers)
{
    constexpr double rate = 48000.0;
    const int length = 8 * kFrame;
    const Samples mainLeft = binSine (50, 0.5f, length), mainRight = binSine (70, 0.5f, length);
    Samples sidechain ((size_t) length, 0.3f);

    auto render = [&] (const Samples& l, const Samples& r, const Samples& sc) {
        auto ducker = makeDucker (rate, enabledInput (0.5f));
        Samples left = l, right = r;
        run (*ducker, left, right, &sc, 500);
        return std::make_pair (left, ducker->getEnvelopeBank().isTriggered (0));
    };

    const auto clean = render (mainLeft, mainRight, sidechain);

    // NaN and infinity on the main input spoil only the frames that contain them: samples
    // 3072 .. 6655 of the output (frames 6 to 9 write there).
    Samples damagedLeft = mainLeft;
    damagedLeft[3000] = std::nanf ("");
    damagedLeft[3001] = INFINITY;
    const auto damaged = render (damagedLeft, mainRight, sidechain);

    for (int n = 0; n < length; ++n)
    {
        if (n < 3072 || n >= 6656)
        {
            ASSERT_EQ (damaged.first[(size_t) n], clean.first[(size_t) n]) << n;
        }
    }

    // NaN on the sidechain never triggers and never reaches the output; the bank picks up again.
    Samples damagedSidechain = sidechain;
    std::fill (damagedSidechain.begin() + 3000, damagedSidechain.begin() + 3100, std::nanf (""));
    const auto fromSidechain = render (mainLeft, mainRight, damagedSidechain);

    for (const float x : fromSidechain.first)
        ASSERT_TRUE (std::isfinite (x));

    EXPECT_TRUE (fromSidechain.second);
}

TEST (SpectralDucker, DoesNothingUntilPreparedOrWithoutTwoChannels)
{
    SpectralDucker ducker;
    Samples left = noise (1000, 0.5f, 3), right = noise (1000, 0.5f, 4);
    const Samples inLeft = left, inRight = right;

    ducker.process (left.data(), right.data(), nullptr, 1000);
    EXPECT_EQ (left, inLeft);
    EXPECT_EQ (right, inRight);

    ducker.prepare (0.0, 512);
    ducker.process (left.data(), right.data(), nullptr, 1000);
    EXPECT_EQ (left, inLeft);
    EXPECT_FALSE (ducker.isPrepared());

    ducker.prepare (44100.0, 512);
    juce::AudioBuffer<float> mono (1, 1000);
    mono.copyFrom (0, 0, inLeft.data(), 1000);
    ducker.process (mono, nullptr, 1000);
    EXPECT_EQ (mono.getSample (0, 999), inLeft[999]);

    ducker.process (left.data(), right.data(), nullptr, 0);
    ducker.process (left.data(), right.data(), nullptr, -5);
    EXPECT_EQ (left, inLeft);
}
