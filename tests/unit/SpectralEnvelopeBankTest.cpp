#include "engine/SpectralEnvelopeBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Quorvane::SpectralEnvelopeBank;

namespace
{
constexpr int kBins = SpectralEnvelopeBank::kNumBins;

struct BankFixture : testing::Test
{
    SpectralEnvelopeBank bank;
    std::vector<float> mags = std::vector<float> ((size_t) kBins, 0.0f);
    std::vector<float> silence = std::vector<float> ((size_t) kBins, 0.0f);

    void prepare (double sampleRate) { bank.prepare (sampleRate); }

    void frame (const std::vector<float>& m, float attackMs = 0.0f, float releaseMs = 100.0f, float holdMs = 0.0f, int shape = 0)
    {
        bank.processFrame (0, m.data(), attackMs, releaseMs, holdMs, shape);
    }

    float depth (int bin) const { return bank.getDepths (0)[bin]; }
    float weight (int bin) const { return bank.getDetectorWeights (0)[bin]; }
};

float attackCoefficient (float attackMs, float frameRate)
{
    return 1.0f - std::exp (-2.2f / std::max (1.0f, attackMs * frameRate / 1000.0f));
}

// The per-bin release curves, written out independently of the engine's implementation.
double spectralCurve (int shape, double p)
{
    switch (shape)
    {
        case 1:
        case 4: return (1.0 - std::exp (-5.0 * p)) / (1.0 - std::exp (-5.0));
        case 2: return std::log (10.0 * p + 1.0) / std::log (11.0);
        case 3: return (3.0 - 2.0 * p) * p * p;
        case 5: return std::pow ((1.0 - std::exp (-12.0 * p)) / (1.0 - std::exp (-12.0)), 0.7);
        default: return p;
    }
}
} // namespace

TEST_F (BankFixture, TriggersOnlyAboveTheThresholdMagnitude)
{
    prepare (44100.0);

    struct Case
    {
        float magnitude;
        bool triggers;
    };

    const Case cases[] = { { 0.0f, false }, { 4.49f, false }, { 4.5f, false },
                           { std::nextafter (4.5f, 5.0f), true }, { 4.51f, true }, { 1000.0f, true } };

    for (const auto& c : cases)
    {
        for (const int bin : { 0, 517, kBins - 1 })
        {
            bank.reset();
            std::fill (mags.begin(), mags.end(), 0.0f);
            mags[(size_t) bin] = c.magnitude;
            frame (mags);

            EXPECT_EQ (bank.isTriggered (0), c.triggers) << "magnitude " << c.magnitude << " in bin " << bin;
            EXPECT_EQ (depth (bin), c.triggers ? 1.0f : 0.0f);
        }
    }
}

TEST_F (BankFixture, OnceTriggeredEveryPresentBinDeepensAtTheSameRate)
{
    prepare (48000.0);
    mags[10] = 10.0f;        // the trigger
    mags[20] = 0.003f;       // absent: at the presence limit
    mags[21] = 0.0031f;      // barely present
    mags[22] = 0.1f;
    mags[23] = 4.0f;

    const float attackMs = 30.0f;
    const float coef = attackCoefficient (attackMs, 48000.0f / 512.0f);
    frame (mags, attackMs);

    EXPECT_EQ (weight (20), 0.0f);
    EXPECT_EQ (depth (20), 0.0f);
    EXPECT_EQ (depth (30), 0.0f);

    for (const int bin : { 10, 21, 22, 23 })
    {
        const float v = 20.0f * mags[(size_t) bin];
        EXPECT_FLOAT_EQ (weight (bin), std::min (1.0f, v / (v + 1.0f))) << bin;
        EXPECT_FLOAT_EQ (depth (bin), coef) << bin;
    }

    // A second frame without bin 21 keeps its depth but drops its weight.
    mags[21] = 0.0f;
    frame (mags, attackMs);
    EXPECT_EQ (weight (21), 0.0f);
    EXPECT_FLOAT_EQ (depth (21), coef);
    EXPECT_FLOAT_EQ (depth (22), coef + (1.0f - coef) * coef);
}

TEST_F (BankFixture, AttackFollowsTheFrameRateCoefficient)
{
    struct Case
    {
        double sampleRate;
        float attackMs;
    };

    const Case cases[] = { { 44100.0, 0.2f }, { 44100.0, 50.0f }, { 48000.0, 100.0f }, { 48000.0, 500.0f } };

    for (const auto& c : cases)
    {
        prepare (c.sampleRate);
        ASSERT_FLOAT_EQ (bank.getFrameRate(), (float) (c.sampleRate / 512.0));
        std::fill (mags.begin(), mags.end(), 6.0f);

        const float coef = attackCoefficient (c.attackMs, bank.getFrameRate());
        float expected = 0.0f;

        for (int n = 1; n <= 12; ++n)
        {
            frame (mags, c.attackMs);
            expected = expected + (1.0f - expected) * coef;
            ASSERT_NEAR (depth (300), expected, 1.0e-6f) << c.sampleRate << " Hz, " << c.attackMs << " ms, frame " << n;
        }
    }

    // 0.1 ms and below attack at once.
    prepare (44100.0);
    frame (mags, 0.1f);
    EXPECT_EQ (depth (300), 1.0f);
}

TEST_F (BankFixture, HoldOfFiftyMillisecondsAt44kKeepsFourFrames)
{
    prepare (44100.0);
    std::fill (mags.begin(), mags.end(), 6.0f);
    frame (mags, 0.0f, 100.0f, 50.0f);
    ASSERT_EQ (bank.getHoldCounter (0), 4);

    for (int n = 0; n < 4; ++n)
    {
        frame (silence, 0.0f, 100.0f, 50.0f);
        EXPECT_TRUE (bank.isTriggered (0));
        EXPECT_FALSE (bank.isReleasing (0)) << "hold frame " << n;
        EXPECT_EQ (depth (7), 1.0f);
        EXPECT_EQ (weight (7), 0.0f);
    }

    frame (silence, 0.0f, 100.0f, 50.0f);
    EXPECT_TRUE (bank.isReleasing (0));
    EXPECT_LT (depth (7), 1.0f);
}

class BankReleaseCurve : public BankFixture, public testing::WithParamInterface<int>
{
};

TEST_P (BankReleaseCurve, DepthFallsAlongTheShapeFromWhereTheReleaseBegan)
{
    const int shape = GetParam();
    prepare (44100.0);

    // A 10 ms attack leaves the bin partly attacked after one frame: the release must scale from
    // that depth, not from 1.
    std::fill (mags.begin(), mags.end(), 6.0f);
    frame (mags, 10.0f, 100.0f, 0.0f, shape);
    const float start = depth (100);
    ASSERT_GT (start, 0.5f);
    ASSERT_LT (start, 1.0f);

    const int releaseFrames = (int) (bank.getFrameRate() * 100.0f / 1000.0f);
    ASSERT_EQ (releaseFrames, 8);

    for (int n = 1; n < releaseFrames; ++n)
    {
        frame (silence, 10.0f, 100.0f, 0.0f, shape);
        const double p = (double) n / releaseFrames;
        EXPECT_NEAR (depth (100), (1.0 - spectralCurve (shape, p)) * start, 2.0e-6) << "shape " << shape << " frame " << n;
        EXPECT_TRUE (bank.isTriggered (0));
    }

    frame (silence, 10.0f, 100.0f, 0.0f, shape);
    EXPECT_EQ (depth (100), 0.0f);
    EXPECT_FALSE (bank.isTriggered (0));
    EXPECT_FALSE (bank.isReleasing (0));
}

INSTANTIATE_TEST_SUITE_P (AllShapes, BankReleaseCurve, testing::Values (0, 1, 2, 3, 4, 5, 9));

TEST_F (BankFixture, ReleaseLengthIsTakenWhenTheReleaseStarts)
{
    prepare (48000.0);
    std::fill (mags.begin(), mags.end(), 6.0f);
    frame (mags, 0.0f, 1000.0f);

    // 1000 ms = 93 frames at 48 kHz; a later shorter release time does not cut it short.
    frame (silence, 0.0f, 1000.0f);
    EXPECT_EQ (bank.getReleaseFrames (0), 93);
    frame (silence, 0.0f, 5.0f);
    EXPECT_NEAR (depth (0), 1.0f - 2.0f / 93.0f, 1.0e-6f);

    // A new trigger during the release goes back to the attack from the current depth.
    const float before = depth (0);
    frame (mags, 30.0f, 1000.0f);
    EXPECT_FALSE (bank.isReleasing (0));
    EXPECT_NEAR (depth (0), before + (1.0f - before) * attackCoefficient (30.0f, 93.75f), 1.0e-6f);

    // A release shorter than one frame ends in its first frame.
    bank.reset();
    frame (mags, 0.0f, 5.0f);
    frame (silence, 0.0f, 5.0f);
    EXPECT_EQ (depth (0), 0.0f);
    EXPECT_FALSE (bank.isTriggered (0));
}

TEST_F (BankFixture, IgnoresOtherInputsAndDamagedMagnitudes)
{
    prepare (44100.0);
    std::fill (mags.begin(), mags.end(), 6.0f);
    bank.processFrame (1, mags.data(), 0.0f, 100.0f, 0.0f, 0);
    bank.processFrame (-1, mags.data(), 0.0f, 100.0f, 0.0f, 0);
    bank.processFrame (0, nullptr, 0.0f, 100.0f, 0.0f, 0);
    EXPECT_FALSE (bank.isTriggered (0));
    EXPECT_EQ (bank.getDepths (1)[5], 0.0f);

    // NaN magnitudes never trigger, and absurd times stay finite.
    std::fill (mags.begin(), mags.end(), std::nanf (""));
    frame (mags);
    EXPECT_FALSE (bank.isTriggered (0));

    std::fill (mags.begin(), mags.end(), 6.0f);
    frame (mags, std::nanf (""), 1.0e30f, -5.0f);
    frame (silence, std::nanf (""), 1.0e30f, -5.0f);
    EXPECT_TRUE (bank.isReleasing (0));
    EXPECT_TRUE (std::isfinite (depth (3)));
}
