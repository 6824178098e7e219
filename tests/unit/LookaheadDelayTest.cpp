/*
 * Checks LookaheadDelay, which delays each prepared channel by a whole number of samples set in
 * milliseconds. It also checks applyLookahead, which sets a main and a sidechain delay from an
 * enabled flag and a millisecond value. The tests trace how the delay is rounded and clamped, how
 * large a ring prepare allocates, and exact output across block sizes and channel counts. They
 * also cover changing the delay and clearing the ring. Ramps of distinct values make any
 * off-by-one in the read position show up as a wrong sample.
 */
#include <gtest/gtest.h>

#include "engine/LookaheadDelay.h"

#include <limits>
#include <vector>

namespace Quorvane
{
namespace
{
    // The values run start, start + 1, and so on, so every sample is distinct and its index can be
    // read back from its value.
    std::vector<float> ramp (int n, float start = 1.0f)
    {
        std::vector<float> v ((size_t) n);

        for (int i = 0; i < n; ++i)
            v[(size_t) i] = start + (float) i;

        return v;
    }
} // namespace

TEST (LookaheadDelay, MillisecondsRoundToWholeSamplesHalvesAwayFromZero)
{
    struct Case
    {
        double sampleRate;
        float ms;
        int expected;
    };

    // The sample count is ms × rate / 1000, rounded half away from zero and clamped to the 25 ms
    // ring. For example, 3 ms at 48 kHz gives 144. Negative values and NaN give 0, and infinity
    // gives 1200.
    const Case cases[] = {
        { 48000.0, 3.0f, 144 },
        { 44100.0, 0.1f, 4 },         // 4.41
        { 32000.0, 0.078125f, 3 },    // exactly 2.5
        { 32000.0, 0.046875f, 2 },    // exactly 1.5
        { 48000.0, 0.0f, 0 },
        { 48000.0, 25.0f, 1200 },
        { 44100.0, 25.0f, 1103 },     // 1102.5
        { 48000.0, 40.0f, 1200 },     // never beyond the ring's 25 ms
        { 48000.0, -3.0f, 0 },
        { 48000.0, std::numeric_limits<float>::quiet_NaN(), 0 },
        { 48000.0, std::numeric_limits<float>::infinity(), 1200 },
    };

    for (const auto& c : cases)
    {
        // A fresh delay for each case keeps an earlier setting from carrying over.
        LookaheadDelay delay;
        delay.prepare (c.sampleRate, 512, 1);
        delay.setDelayMs (c.ms);
        EXPECT_EQ (delay.getDelaySamples(), c.expected) << c.sampleRate << " Hz, " << c.ms << " ms";
    }
}

TEST (LookaheadDelay, PrepareSizesRingsForMaximumDelayPlusBlock)
{
    LookaheadDelay delay;
    delay.prepare (44100.0, 512, 2);
    // 25 ms at 44.1 kHz rounds 1102.5 up to 1103, and the prepared block of 512 is added on. A
    // freshly prepared delay also starts at that maximum.
    EXPECT_EQ (delay.getBufferSize(), 1103 + 512);
    EXPECT_EQ (delay.getDelaySamples(), 1103);
    EXPECT_EQ (delay.getNumChannels(), 2);

    // Preparing again resizes from the new rate, block size and channel count.
    delay.prepare (48000.0, 64, 1);
    EXPECT_EQ (delay.getBufferSize(), 1200 + 64);
    EXPECT_EQ (delay.getNumChannels(), 1);
}

TEST (LookaheadDelay, DelaysEveryChannelAcrossBlocksOfAnySize)
{
    // Block sizes include one larger than prepared for: the ring must still hold.
    for (int delaySamples : { 0, 1, 144, 1200 })
    {
        for (int blockSize : { 1, 37, 512, 3000 })
        {
            SCOPED_TRACE ("delay " + std::to_string (delaySamples) + " block " + std::to_string (blockSize));
            LookaheadDelay delay;
            delay.prepare (48000.0, 512, 2);
            // At 48 kHz one millisecond is 48 samples, so dividing by 48 gives back exactly the
            // wanted count.
            delay.setDelayMs ((float) delaySamples / 48.0f);
            ASSERT_EQ (delay.getDelaySamples(), delaySamples);

            const int total = 7000;
            const auto left = ramp (total, 1.0f);
            // The right channel starts at -20000, so its values never match the left's and a
            // channel mix-up fails.
            const auto right = ramp (total, -20000.0f);
            juce::AudioBuffer<float> buffer (2, blockSize);

            for (int start = 0; start < total; start += blockSize)
            {
                const auto n = std::min (blockSize, total - start);
                // The last block can be shorter than the rest. The final true (avoidReallocating)
                // keeps the storage while the size changes.
                buffer.setSize (2, n, false, false, true);
                buffer.copyFrom (0, 0, left.data() + start, n);
                buffer.copyFrom (1, 0, right.data() + start, n);
                delay.process (buffer);

                for (int i = 0; i < n; ++i)
                {
                    const auto src = start + i - delaySamples;
                    // Until the delay has filled, the output is silence; after that, output sample
                    // k is input sample k − delay.
                    ASSERT_EQ (buffer.getSample (0, i), src >= 0 ? left[(size_t) src] : 0.0f) << start + i;
                    ASSERT_EQ (buffer.getSample (1, i), src >= 0 ? right[(size_t) src] : 0.0f) << start + i;
                }
            }
        }
    }
}

TEST (LookaheadDelay, ChangingTheDelayKeepsTheRing)
{
    LookaheadDelay delay;
    // At 1000 Hz one millisecond is one sample, so the delays are 10 samples and then 4.
    delay.prepare (1000.0, 16, 1);
    delay.setDelayMs (10.0f); // 10 samples

    const auto in = ramp (100);
    std::vector<float> out (in.size());

    for (size_t i = 0; i < 50; ++i)
        out[i] = delay.processSample (0, in[i]);

    delay.setDelayMs (4.0f);

    for (size_t i = 50; i < in.size(); ++i)
        out[i] = delay.processSample (0, in[i]);

    EXPECT_EQ (out[49], in[39]);
    EXPECT_EQ (out[50], in[46]); // jumps forward in the old material, nothing cleared
    EXPECT_EQ (out[99], in[95]);

    // clear empties the ring. Afterwards, at delay 4, the first 4 outputs are zeros and the fifth
    // returns the first input.
    delay.clear();
    delay.setDelayMs (4.0f);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (delay.processSample (0, 7.0f), 0.0f);

    EXPECT_EQ (delay.processSample (0, 7.0f), 7.0f);
}

TEST (LookaheadDelay, BufferWithFewerOrMoreChannelsThanPrepared)
{
    LookaheadDelay delay;
    delay.prepare (1000.0, 16, 1);
    delay.setDelayMs (2.0f);

    juce::AudioBuffer<float> buffer (3, 4);

    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 4; ++i)
            buffer.setSample (c, i, 1.0f + (float) i);

    delay.process (buffer);

    // Channel 0 lags by 2 samples, with zeros in front. Channels 1 and 2 lie beyond the single
    // prepared channel and pass through unchanged.
    const float delayed[] = { 0.0f, 0.0f, 1.0f, 2.0f };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), delayed[i]);
        EXPECT_EQ (buffer.getSample (1, i), 1.0f + (float) i); // beyond the prepared channels
        EXPECT_EQ (buffer.getSample (2, i), 1.0f + (float) i);
    }
}

TEST (ApplyLookahead, MainDelayFollowsEnabledInputWithToleranceSidechainStaysUndelayed)
{
    LookaheadDelay mainDelay, sidechainDelay;
    mainDelay.prepare (1.0e6, 16, 2); // 1000 samples per ms makes the tolerance visible
    sidechainDelay.prepare (1.0e6, 16, 1);
    mainDelay.setDelayMs (0.0f);
    sidechainDelay.setDelayMs (0.0f);
    float last = 0.0f;

    // Whether a call changes anything depends on the last value from the call before, so these
    // calls must run in this order.
    applyLookahead (mainDelay, sidechainDelay, last, true, 1.0f);
    EXPECT_EQ (last, 1.0f);
    EXPECT_EQ (mainDelay.getDelaySamples(), 1000);
    EXPECT_EQ (sidechainDelay.getDelaySamples(), 0);

    // 0.0005 ms is half a sample here and would round the delay to 1001. Instead, last and the
    // delay stay put, because the change is within the tolerance.
    applyLookahead (mainDelay, sidechainDelay, last, true, 1.0005f);
    EXPECT_EQ (last, 1.0f);
    EXPECT_EQ (mainDelay.getDelaySamples(), 1000);

    // A 0.002 ms change is past the tolerance, so last takes the new value and the delay becomes
    // 1002 samples.
    applyLookahead (mainDelay, sidechainDelay, last, true, 1.002f);
    EXPECT_EQ (last, 1.002f);
    EXPECT_EQ (mainDelay.getDelaySamples(), 1002);

    // Disabling sets the main delay, the sidechain delay and last all to zero.
    applyLookahead (mainDelay, sidechainDelay, last, false, 1.002f);
    EXPECT_EQ (last, 0.0f);
    EXPECT_EQ (mainDelay.getDelaySamples(), 0);
    EXPECT_EQ (sidechainDelay.getDelaySamples(), 0);

    // A negative request while enabled leaves last and the delay at zero.
    applyLookahead (mainDelay, sidechainDelay, last, true, -2.0f);
    EXPECT_EQ (last, 0.0f);
    EXPECT_EQ (mainDelay.getDelaySamples(), 0);
}

TEST (ApplyLookahead, ThreeMillisecondsAtFortyEightKilohertz)
{
    LookaheadDelay mainDelay, sidechainDelay;
    mainDelay.prepare (48000.0, 512, 2);
    sidechainDelay.prepare (48000.0, 512, 1);
    float last = 0.0f;
    mainDelay.setDelayMs (0.0f);
    sidechainDelay.setDelayMs (0.0f);

    // 3 ms × 48 samples per ms gives 144 on the main delay, while the sidechain stays at 0.
    applyLookahead (mainDelay, sidechainDelay, last, true, 3.0f);
    EXPECT_EQ (mainDelay.getDelaySamples(), 144);
    EXPECT_EQ (sidechainDelay.getDelaySamples(), 0);
}
} // namespace Quorvane
