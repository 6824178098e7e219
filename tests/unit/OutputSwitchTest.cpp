#include <gtest/gtest.h>

#include "engine/OutputSwitch.h"

#include <cmath>
#include <limits>
#include <vector>

using Quorvane::OutputSwitch;
using Source = OutputSwitch::Source;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int maxLatency = 4096;
constexpr double twoPi = 6.283185307179586;

// Drives a switch as the processor does: capture the input, "process" it (here: the main times
// 0.25, standing for a ducked signal), render.
class SwitchRun
{
public:
    explicit SwitchRun (int latencySamples) : latency (latencySamples) { outputSwitch.prepare (sampleRate, blockSize, maxLatency); }

    // Runs numSamples of main(n) and sidechain(n) through the switch; returns the left output.
    template <typename Main, typename Sidechain>
    std::vector<float> run (int numSamples, Main main, Sidechain sidechain)
    {
        std::vector<float> out;
        std::vector<float> left (blockSize), right (blockSize), side (blockSize);
        for (int start = 0; start < numSamples; start += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                left[(size_t) i] = main (position + i);
                right[(size_t) i] = -main (position + i);
                side[(size_t) i] = sidechain (position + i);
            }
            outputSwitch.capture (left.data(), right.data(), side.data(), blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                left[(size_t) i] = poisonProcessed ? std::numeric_limits<float>::quiet_NaN() : 0.25f * left[(size_t) i];
                right[(size_t) i] = poisonProcessed ? std::numeric_limits<float>::quiet_NaN() : 0.25f * right[(size_t) i];
            }
            outputSwitch.render (left.data(), right.data(), blockSize, latency);
            for (int i = 0; i < blockSize; ++i)
            {
                out.push_back (left[(size_t) i]);
                rightOut.push_back (right[(size_t) i]);
            }
            position += blockSize;
        }
        return out;
    }

    void setSource (Source source) { outputSwitch.setSource (source); }

    OutputSwitch outputSwitch;
    int latency;
    bool poisonProcessed = false;
    int position = 0;
    std::vector<float> rightOut; // every right output sample so far
};

float ramp (int n)
{
    return (float) ((n % 1000) + 1) * 1.0e-3f;
}

float silence (int)
{
    return 0.0f;
}
} // namespace

// The processed signal alone passes untouched, and the dry signal alone is the input delayed by
// exactly the latency, from the first sample when the switch starts on it.
TEST (OutputSwitch, SettledSourcesAreExactAndTheDryOneIsDelayedByTheLatency)
{
    for (const auto latency : { 0, 1, 480, 2048 + 480, maxLatency })
    {
        SwitchRun processed (latency);
        const auto wet = processed.run (4096, ramp, silence);
        for (int n = 0; n < 4096; ++n)
            ASSERT_EQ (wet[(size_t) n], 0.25f * ramp (n)) << latency << " at " << n;

        SwitchRun bypassed (latency);
        bypassed.setSource (Source::dry);
        const auto dry = bypassed.run (8192, ramp, silence);
        for (int n = 0; n < 8192; ++n)
        {
            ASSERT_EQ (dry[(size_t) n], n >= latency ? ramp (n - latency) : 0.0f) << latency << " at " << n;
            ASSERT_EQ (bypassed.rightOut[(size_t) n], -dry[(size_t) n]) << "the right channel is the right input's";
        }
    }
}

// A switch in either direction fades over kFadeMs: no jump larger than the signals' own steps
// plus one fade step of their difference, and exact sources on both sides of the fade.
TEST (OutputSwitch, EverySwitchCrossfadesOverTheFadeTime)
{
    const auto fadeSamples = (int) std::lround (OutputSwitch::kFadeMs * sampleRate / 1000.0);
    const auto sine = [] (int n) { return 0.5f * (float) std::sin (twoPi * 110.0 * n / sampleRate); };

    for (const auto to : { Source::dry, Source::sidechain })
    {
        SwitchRun run (480);
        auto out = run.run (4096, sine, sine);
        run.setSource (to);
        const auto switched = run.run (4096, sine, sine);
        run.setSource (Source::processed);
        const auto back = run.run (4096, sine, sine);
        out.insert (out.end(), switched.begin(), switched.end());
        out.insert (out.end(), back.begin(), back.end());

        // The sine moves at most 2π·110/48000·0.5 ≈ 0.0072 a sample; the sources differ by at most 1.25.
        const auto largestStep = 0.0073f + 1.25f / (float) fadeSamples;
        for (size_t n = 1; n < out.size(); ++n)
            ASSERT_LE (std::abs (out[n] - out[n - 1]), largestStep) << n;

        // Settled on the other source once the fade is over, and back on the processed one after.
        const auto settled = 4096 + fadeSamples + 1;
        EXPECT_EQ (out[(size_t) settled + 10], sine (settled + 10 - 480)) << "the other source alone, delayed";
        EXPECT_EQ (out.back(), 0.25f * sine ((int) out.size() - 1));
        EXPECT_TRUE (run.outputSwitch.isProcessedOnly());
    }
}

// Listening plays the sidechain through the detector's filters, delayed like the main path: a
// 50 Hz plus 5 kHz sidechain with the high-pass at 1 kHz keeps the 5 kHz and loses the 50 Hz, and
// it is never louder than the sidechain itself.
TEST (OutputSwitch, ListenPlaysTheFilteredSidechainWithoutGain)
{
    const auto sidechain = [] (int n) {
        return 0.6f * (float) std::sin (twoPi * 50.0 * n / sampleRate) + 0.3f * (float) std::sin (twoPi * 5000.0 * n / sampleRate);
    };
    const auto correlation = [] (const std::vector<float>& x, double frequency, size_t from) {
        double c = 0.0, s = 0.0;
        for (auto n = from; n < x.size(); ++n)
        {
            c += x[n] * std::cos (twoPi * frequency * (double) n / sampleRate);
            s += x[n] * std::sin (twoPi * frequency * (double) n / sampleRate);
        }
        return 2.0 * std::sqrt (c * c + s * s) / (double) (x.size() - from);
    };

    SwitchRun run (2048);
    run.outputSwitch.setSidechainFilters (true, 1000.0f, 1, false, 10000.0f, 0);
    run.run (8192, ramp, sidechain);
    run.setSource (Source::sidechain);
    const auto heard = run.run (48000, ramp, sidechain);

    const auto from = (size_t) 4096;
    EXPECT_NEAR (correlation (heard, 5000.0, from), 0.3, 0.01);
    EXPECT_LT (correlation (heard, 50.0, from), 0.001);
    for (const auto sample : heard)
        ASSERT_LE (std::abs (sample), 0.9f);
    for (size_t n = 8192 + 1024; n < run.rightOut.size(); ++n)
        ASSERT_EQ (run.rightOut[n], heard[n - 8192]) << "both channels play the sidechain";

    // Without filters the detector hears the sidechain as it is: the output is it, delayed.
    SwitchRun plain (2048);
    plain.setSource (Source::sidechain);
    const auto raw = plain.run (8192, ramp, sidechain);
    for (int n = 2048; n < 8192; ++n)
        ASSERT_EQ (raw[(size_t) n], sidechain (n - 2048)) << n;
}

// Bypassed, whatever the engines made of the block stays out of the output: NaN there included.
TEST (OutputSwitch, ASilencedSourceNeverReachesTheOutput)
{
    SwitchRun run (64);
    run.setSource (Source::dry);
    run.poisonProcessed = true;
    const auto out = run.run (4096, ramp, [] (int) { return std::numeric_limits<float>::quiet_NaN(); });
    for (int n = 64; n < 4096; ++n)
        ASSERT_EQ (out[(size_t) n], ramp (n - 64)) << n;
}
