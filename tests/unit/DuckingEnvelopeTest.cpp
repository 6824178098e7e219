/*
 * Tests a ducking gain envelope one sample at a time through a fixture that prepares it at a
 * sample rate, enables it and hands it a set of times, amount and release shape. The helpers
 * collect the gain of each step, or drive the envelope into its release so that the release can be
 * checked step by step. The cases cover the trigger level, how the duck amount maps to a gain,
 * attack smoothing and its snap to silence, the quiet-sample count that makes the detector forget,
 * hold and release curves, retriggering, bypass, parameter changes, block processing and nonsense
 * times.
 */
#include <gtest/gtest.h>

#include "engine/DuckingEnvelope.h"
#include "engine/ReleaseShapes.h"

#include <cmath>
#include <limits>
#include <vector>

namespace Quorvane
{
namespace
{
    // Fields follow the argument order of setParameters, so a brace list such as { 0.5f, 0.2f }
    // sets only the amount and the attack and leaves the rest at these defaults.
    struct EnvelopeSettings
    {
        float duckAmount = 0.5f;
        float attackMs = 0.0f;
        float releaseMs = 100.0f;
        float holdMs = 0.0f;
        int releaseShape = 0;
    };

    class DuckingEnvelopeTest : public testing::Test
    {
    protected:
        DuckingEnvelope envelope;

        // Tests that loop call this again on the same envelope for each case and expect it to
        // start from rest each time.
        void prepare (double sampleRate, const EnvelopeSettings& s)
        {
            envelope.prepare (sampleRate);
            envelope.setEnabled (true);
            envelope.setParameters (s.duckAmount, s.attackMs, s.releaseMs, s.holdMs, s.releaseShape);
        }

        // One gain per step, in order, for a constant detector input x.
        std::vector<float> run (float x, int n)
        {
            std::vector<float> gains ((size_t) n);

            for (auto& g : gains)
                g = envelope.process (x);

            return gains;
        }

        // Ducks with a full-scale burst, then feeds silence until the detector forgets the peak
        // (the 220th quiet sample) and returns the gains from that step on.
        std::vector<float> releaseAfterBurst (int burst, int n)
        {
            run (1.0f, burst);
            // One step short of forgetting, the target must still be ducked (checked next), so the
            // returned gains begin on the step where the peak is dropped.
            run (0.0f, DuckingEnvelope::quietSamplesToForget - 1);
            EXPECT_LT (envelope.getTarget(), 1.0f);
            return run (0.0f, n);
        }
    };
} // namespace

// 0.01 is the -40 dB edge and does not trigger even after 2000 samples; 0.0101 does, at once with
// zero attack, and a negative sample counts by its magnitude.
TEST_F (DuckingEnvelopeTest, PeakMustExceedMinusFortyDecibelsToTrigger)
{
    prepare (48000.0, {});
    EXPECT_EQ (run (0.01f, 2000).back(), 1.0f);
    EXPECT_EQ (envelope.getTarget(), 1.0f);

    EXPECT_EQ (envelope.process (0.0101f), 0.5f);
    EXPECT_EQ (envelope.process (-0.0101f), 0.5f);
}

TEST_F (DuckingEnvelopeTest, DuckAmountSetsTheDuckedGain)
{
    struct Case
    {
        float duckAmount;
        float ducked;
    };

    // Amounts of 0.99 and up duck to full silence and 0.0005 does not duck at all; in between, the
    // ducked gain is 1 - amount, e.g. 0.98 gives 0.02.
    const Case cases[] = {
        { 0.995f, 0.0f }, { 0.99f, 0.0f }, { 1.0f, 0.0f }, { 0.5f, 0.5f },
        { 0.98f, 1.0f - 0.98f }, { 0.0005f, 1.0f }, { 0.001f, 1.0f - 0.001f },
    };

    for (const auto& c : cases)
    {
        prepare (48000.0, { c.duckAmount });
        EXPECT_EQ (run (0.5f, 10).back(), c.ducked) << c.duckAmount;
    }
}

TEST_F (DuckingEnvelopeTest, TooSmallADuckAmountReturnsToUnityAtOnce)
{
    prepare (48000.0, { 0.5f, 0.0f, 1000.0f });
    ASSERT_EQ (run (1.0f, 10).back(), 0.5f);

    // Below the threshold amount, the next step jumps to unity rather than running the 1000 ms
    // release.
    envelope.setParameters (0.0005f, 0.0f, 1000.0f, 0.0f, 0);
    EXPECT_EQ (envelope.process (1.0f), 1.0f);
    EXPECT_EQ (envelope.getGain(), 1.0f);
}

TEST_F (DuckingEnvelopeTest, AttackAtOrBelowATenthOfAMillisecondIsInstantaneous)
{
    prepare (48000.0, { 0.5f, 0.1f });
    EXPECT_EQ (envelope.getAttackCoefficient(), 0.0f);
    EXPECT_EQ (envelope.process (1.0f), 0.5f);

    prepare (48000.0, { 0.5f, 0.2f });
    // 0.2 ms at 48 kHz is 9.6 samples, so c = exp(-1/9.6) ≈ 0.901. After 50 one-pole steps the
    // gain is 0.5 + 0.5·c^50 ≈ 0.503.
    const auto c = (float) std::exp (-1.0 / (0.2f * 0.001 * 48000.0));
    EXPECT_EQ (envelope.getAttackCoefficient(), c);

    float expected = 1.0f;

    for (int i = 0; i < 50; ++i)
    {
        expected = (1.0f - c) * 0.5f + c * expected;
        ASSERT_FLOAT_EQ (envelope.process (1.0f), expected) << i;
    }

    EXPECT_NEAR (expected, 0.5f, 0.01f);
}

TEST_F (DuckingEnvelopeTest, GainSnapsToSilenceBelowAThousandthWhenDuckingFully)
{
    prepare (48000.0, { 1.0f, 1.0f });
    const auto c = envelope.getAttackCoefficient();
    float expected = 1.0f;
    int steps = 0;

    // With a target of 0 each step is g·c. At 1 ms (48 samples) the gain first falls below 0.001
    // after ceil(6.908 · 48) = 332 steps and is then set to 0.
    while (expected > 0.0f)
    {
        expected = c * expected;

        if (expected < 0.001f)
            expected = 0.0f;

        ASSERT_EQ (envelope.process (1.0f), expected) << steps;
        ++steps;
    }

    EXPECT_EQ (steps, (int) std::ceil (std::log (0.001) / std::log ((double) c)));

    // Only a full duck snaps: a target of 0.02 is approached, not jumped to.
    prepare (48000.0, { 0.98f, 1.0f });

    for (auto g : run (1.0f, 2000))
        ASSERT_GT (g, 0.0199f);
}

TEST_F (DuckingEnvelopeTest, DetectorForgetsThePeakAfter220QuietSamples)
{
    // 0.005 is below the 0.01 quiet level, so the first 219 of these samples count as quiet while
    // the peak and the ducked target stay.
    prepare (48000.0, {});
    run (1.0f, 1);
    run (0.005f, 219);
    EXPECT_EQ (envelope.getQuietCount(), 219);
    EXPECT_GT (envelope.getPeak(), 0.5f); // 10 ms fall time: barely decayed
    EXPECT_EQ (envelope.getTarget(), 0.5f);

    envelope.process (0.005f);
    EXPECT_EQ (envelope.getPeak(), 0.0f);
    EXPECT_EQ (envelope.getTarget(), 1.0f);

    // Silence keeps counting past the forgetting point, so 220 + 500 gives 720.
    run (0.0f, 500);
    EXPECT_EQ (envelope.getQuietCount(), 720);
    EXPECT_EQ (envelope.getPeak(), 0.0f);

    // A sample of exactly 0.01 is not quiet.
    envelope.process (0.01f);
    EXPECT_EQ (envelope.getQuietCount(), 0);
}

TEST_F (DuckingEnvelopeTest, HoldKeepsTheGainFlatForHoldSamplesMinusOneSteps)
{
    for (int hold : { 0, 1, 2, 5 })
    {
        SCOPED_TRACE ("hold " + std::to_string (hold));
        // (hold + 0.5) / 48 ms is hold + 0.5 samples at 48 kHz, which the envelope turns into
        // exactly hold samples; 100 ms of release is 4800 samples.
        prepare (48000.0, { 0.5f, 0.0f, 100.0f, ((float) hold + 0.5f) / 48.0f });
        ASSERT_EQ (envelope.getHoldSamples(), hold);
        ASSERT_EQ (envelope.getReleaseSamples(), 4800);

        // 4810 gains cover the longest case, whose last index is 4 + 4799.
        const auto gains = releaseAfterBurst (10, 4810);
        const auto flatSteps = std::max (hold - 1, 0);

        for (int i = 0; i < flatSteps; ++i)
            EXPECT_EQ (gains[(size_t) i], 0.5f) << i;

        // Linear release over 4800 steps from 0.5 up to exactly 1.
        for (int k = 1; k < 4800; ++k)
            ASSERT_FLOAT_EQ (gains[(size_t) (flatSteps + k - 1)], 0.5f + 0.5f * (float) k / 4800.0f) << k;

        EXPECT_EQ (gains[(size_t) (flatSteps + 4799)], 1.0f);
        EXPECT_FALSE (envelope.isReleasing());
        EXPECT_FALSE (envelope.isHolding());
    }
}

TEST_F (DuckingEnvelopeTest, ReleaseFollowsTheChosenBroadbandCurve)
{
    for (int shape = 0; shape <= 5; ++shape)
    {
        SCOPED_TRACE ("shape " + std::to_string (shape));
        // Amount 0.8 ducks to 0.2. The probes at 1440 and 1441 straddle 30 % of the 4800-sample
        // release, where the curve used by shape 4 changes.
        prepare (48000.0, { 0.8f, 0.0f, 100.0f, 0.0f, shape });
        const auto releaseStart = 1.0f - 0.8f;
        const auto gains = releaseAfterBurst (10, 4800);

        for (int k : { 1, 1000, 1440, 1441, 3000, 4799 })
        {
            const auto p = (float) k / 4800.0f;
            EXPECT_FLOAT_EQ (gains[(size_t) k - 1], releaseStart + (1.0f - releaseStart) * shapeBroadband (shape, p)) << k;
        }

        EXPECT_EQ (gains.back(), 1.0f);
    }

    // Hold+Release: flat for the first 30 % of the release, then a straight line.
    prepare (48000.0, { 0.5f, 0.0f, 100.0f, 0.0f, 4 });
    const auto gains = releaseAfterBurst (10, 4800);
    EXPECT_EQ (gains[1439], 0.5f);
    EXPECT_GT (gains[1440], 0.5f);
    // Index 3119 is step 3120, p = 0.65, which is halfway through the straight part from 0.3 to 1,
    // so the gain is 0.5 + 0.5 · 0.5.
    EXPECT_FLOAT_EQ (gains[3119], 0.75f);
}

TEST_F (DuckingEnvelopeTest, NewTriggerDuringReleaseGoesBackToAttack)
{
    prepare (48000.0, { 0.5f, 0.0f, 100.0f, 0.0f, 0 });
    // Halfway through a linear 4800-step release from 0.5 the gain is about 0.75.
    const auto gains = releaseAfterBurst (10, 2400);
    ASSERT_GT (gains.back(), 0.7f);
    ASSERT_TRUE (envelope.isReleasing());

    EXPECT_EQ (envelope.process (1.0f), 0.5f);
    EXPECT_FALSE (envelope.isReleasing());
}

TEST_F (DuckingEnvelopeTest, DisabledEnvelopePassesUnityAndKeepsItsState)
{
    prepare (48000.0, {});
    run (1.0f, 10);
    envelope.setEnabled (false);
    // Bypass returns unity but leaves the held gain at 0.5, so re-enabling carries on from the
    // ducked state.
    EXPECT_EQ (run (1.0f, 100).back(), 1.0f);
    EXPECT_EQ (envelope.getGain(), 0.5f);

    envelope.setEnabled (true);
    EXPECT_EQ (envelope.process (1.0f), 0.5f);
}

TEST_F (DuckingEnvelopeTest, NewSettingsLeaveTheRunningEnvelopeAlone)
{
    prepare (48000.0, { 0.5f, 5.0f });
    const auto ducking = run (1.0f, 20).back();
    // New times only change the lengths, 3 ms to 144 samples and 50 ms to 2400 samples; the gain
    // in flight is not touched, and reset clears the gain and the peak but keeps these lengths.
    envelope.setParameters (0.5f, 20.0f, 50.0f, 3.0f, 2);
    EXPECT_EQ (envelope.getGain(), ducking);
    EXPECT_EQ (envelope.getHoldSamples(), 144);
    EXPECT_EQ (envelope.getReleaseSamples(), 2400);

    envelope.reset();
    EXPECT_EQ (envelope.getGain(), 1.0f);
    EXPECT_EQ (envelope.getPeak(), 0.0f);
    EXPECT_EQ (envelope.getHoldSamples(), 144);
}

TEST_F (DuckingEnvelopeTest, BlockProcessingMatchesSampleBySampleStepping)
{
    // Bursts, long quiet stretches (where a resting envelope takes blocks in one go), and a NaN
    // and an infinity inside a quiet stretch, which must break the quiet count as in a step.
    std::vector<float> detector (20000, 0.004f);

    // 300-sample bursts start every 5000 samples over a 0.004 floor that counts as quiet. The last
    // burst ends at 15300, which leaves 4700 quiet samples at the end.
    for (int i = 0; i < 20000; i += 5000)
        for (int k = 0; k < 300; ++k)
            detector[(size_t) (i + k)] = 0.5f * std::sin (0.05f * (float) k);

    detector[3000] = std::nanf ("");
    detector[13000] = std::numeric_limits<float>::infinity();
    const EnvelopeSettings settings { 0.6f, 1.0f, 30.0f, 2.0f, 5 };

    prepare (48000.0, settings);
    std::vector<float> expected (detector.size());

    for (size_t i = 0; i < detector.size(); ++i)
        expected[i] = envelope.process (detector[i]);

    for (int blockSize : { 1, 7, 256, 4096 })
    {
        prepare (48000.0, settings);
        std::vector<float> gains (detector.size());

        // Block sizes from 1 to 4096 must give bit-identical gains, including the blocks that hold
        // the NaN and the infinity.
        for (int start = 0; start < (int) detector.size(); start += blockSize)
            envelope.process (detector.data() + start, gains.data() + start,
                              std::min (blockSize, (int) detector.size() - start));

        EXPECT_EQ (gains, expected) << "block size " << blockSize;
        EXPECT_EQ (envelope.getQuietCount(), 20000 - 15300);
    }
}

TEST_F (DuckingEnvelopeTest, AbsurdTimesKeepEveryLengthUsable)
{
    const float nan = std::nanf ("");

    // Negative, zero, NaN and huge times go to attack, release and hold alike. The release must
    // stay at least one sample and the hold non-negative, and every gain must stay within 0 to 1.
    for (float ms : { -5.0f, 0.0f, nan, 1.0e30f })
    {
        prepare (48000.0, { 0.5f, ms, ms, ms });
        EXPECT_GE (envelope.getReleaseSamples(), 1) << ms;
        EXPECT_GE (envelope.getHoldSamples(), 0) << ms;

        for (auto g : run (1.0f, 10))
            ASSERT_TRUE (g >= 0.0f && g <= 1.0f) << ms;
    }
}
} // namespace Quorvane
