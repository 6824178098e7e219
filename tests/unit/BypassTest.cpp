#include <gtest/gtest.h>

#include "engine/OutputSwitch.h"
#include "processor/QuorvaneAudioProcessor.h"
#include "../support/BlockRun.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using Quorvane::QuorvaneAudioProcessor;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double twoPi = 6.283185307179586;

// A processor fed block by block from functions of the sample index, bypassed or not per block.
class Rig
{
public:
    Rig()
    {
        EXPECT_TRUE (processor.setBusesLayout (QuorvaneAudioProcessor::stereoSidechainLayout()));
    }

    void set (const char* id, float plainValue)
    {
        auto* param = processor.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

    void prepare() { processor.prepareToPlay (sampleRate, blockSize); }

    // Runs numSamples; returns the left output, which the right one always equals.
    std::vector<float> run (int numSamples, bool bypassed)
    {
        std::vector<float> right;
        auto left = QuorvaneTestSupport::runBlocks (processor, blockSize, position, numSamples, bypassed, main, sidechain, &right);
        EXPECT_EQ (left, right);
        return left;
    }

    QuorvaneAudioProcessor processor;
    std::function<float (int)> main = [] (int) { return 0.0f; };
    std::function<float (int)> sidechain = [] (int) { return 0.0f; };
    int position = 0;
};

int firstNonZero (const std::vector<float>& x)
{
    for (size_t n = 0; n < x.size(); ++n)
        if (x[n] != 0.0f)
            return (int) n;
    return -1;
}


float kick (int n)
{
    const auto beat = n % 24000;
    return beat < 2400 ? 0.8f * (float) std::sin (twoPi * 60.0 * beat / sampleRate) : 0.0f;
}

float lowSine (int n)
{
    return 0.5f * (float) std::sin (twoPi * 110.0 * n / sampleRate);
}
} // namespace

// Bypassed, an impulse leaves at the same sample as processed: the reported latency, in every mode.
TEST (Bypass, KeepsTheReportedLatencyInEveryMode)
{
    const struct
    {
        const char* name;
        float lookaheadMs;
        bool spectral;
        int latency;
    } cases[] = { { "broadband", 0.0f, false, 0 }, { "broadband, 10 ms lookahead", 10.0f, false, 480 },
                  { "spectral", 0.0f, true, 2048 }, { "spectral, 10 ms lookahead", 10.0f, true, 2048 + 480 } };

    for (const auto& c : cases)
    {
        std::vector<float> outputs[2];
        for (const auto bypassed : { false, true })
        {
            Rig rig;
            rig.set ("input0_lookahead", c.lookaheadMs);
            rig.set ("input0_bandMode", c.spectral ? 0.0f : 1.0f);
            rig.main = [] (int n) { return n == 3000 ? 1.0f : 0.0f; };
            rig.prepare();
            outputs[bypassed ? 1 : 0] = rig.run (8192, bypassed);
            EXPECT_EQ (rig.processor.getLatencySamples(), c.latency) << c.name;
        }
        EXPECT_EQ (firstNonZero (outputs[1]), 3000 + c.latency) << c.name;
        EXPECT_EQ (outputs[1][(size_t) (3000 + c.latency)], 1.0f) << c.name << ": the input itself";
        EXPECT_EQ (QuorvaneTestSupport::loudestSample (outputs[0]), 3000 + c.latency) << c.name << ": processed";
    }
}

// Switching bypass on and off while the input ducks a low sine: no step larger than the signal's
// own (plus the crossfade's share of the difference), where the framework's bypass jumped by 0.48.
TEST (Bypass, SwitchingCrossfadesWithoutAStep)
{
    for (const auto spectral : { false, true })
    {
        Rig rig;
        rig.set ("input0_bandMode", spectral ? 0.0f : 1.0f);
        rig.set ("input0_duckAmount", 60.0f);
        rig.main = lowSine;
        rig.sidechain = [] (int n) { return 0.9f * lowSine (n); };
        rig.prepare();

        // Settled first, then eight switches.
        const auto settled = rig.run (blockSize * 16, false);
        std::vector<float> out (settled.end() - blockSize * 8, settled.end());
        auto ownStep = 0.0f;
        for (size_t n = 1; n < out.size(); ++n)
            ownStep = std::max (ownStep, std::abs (out[n] - out[n - 1]));

        for (int round = 0; round < 8; ++round)
        {
            const auto part = rig.run (blockSize * 7, round % 2 == 0);
            out.insert (out.end(), part.begin(), part.end());
        }

        const auto sineStep = (float) (0.5 * twoPi * 110.0 / sampleRate);
        const auto fadeSamples = (float) (Quorvane::OutputSwitch::kFadeMs * sampleRate / 1000.0);
        const auto limit = 1.01f * std::max (ownStep, sineStep) + 1.0f / fadeSamples;
        EXPECT_LT (limit, 0.01f) << "the limit stays far below the 0.48 jump of an unfaded switch";
        for (size_t n = 1; n < out.size(); ++n)
            ASSERT_LE (std::abs (out[n] - out[n - 1]), limit) << (spectral ? "spectral " : "broadband ") << n;
    }
}

// The engines go on running while bypassed: once the fade back is over, the output is exactly
// what a processor that was never bypassed gives.
TEST (Bypass, LeavingBypassPlaysCurrentAudio)
{
    for (const auto spectral : { false, true })
    {
        Rig reference, toggled;
        for (auto* rig : { &reference, &toggled })
        {
            rig->set ("input0_bandMode", spectral ? 0.0f : 1.0f);
            rig->set ("input0_lookahead", 5.0f);
            rig->main = lowSine;
            rig->sidechain = kick;
            rig->prepare();
        }

        reference.run (blockSize * 40, false);
        toggled.run (blockSize * 8, false);
        toggled.run (blockSize * 24, true);
        toggled.run (blockSize * 8, false);

        const auto expected = reference.run (blockSize * 20, false);
        const auto actual = toggled.run (blockSize * 20, false);
        EXPECT_EQ (expected, actual) << (spectral ? "spectral" : "broadband");
    }
}

TEST (Bypass, DisplaysShowNoReductionWhileBypassed)
{
    Rig rig;
    rig.main = lowSine;
    rig.sidechain = [] (int) { return 0.9f; };
    rig.prepare();

    rig.run (blockSize * 20, false);
    EXPECT_GT (rig.processor.getDisplayFeeds().readMeter().reduction, 0.5f);

    rig.run (blockSize * 4, true);
    const auto meter = rig.processor.getDisplayFeeds().readMeter();
    EXPECT_EQ (meter.reduction, 0.0f);
    EXPECT_EQ (meter.rawReduction, 0.0f);
}

// Listening is no part of the session: the state is the same with it on, and a window that
// closes turns it off.
TEST (SidechainListen, IsNotSavedAndEndsWithTheWindow)
{
    QuorvaneAudioProcessor processor;
    juce::MemoryBlock before, during;
    processor.getStateInformation (before);
    processor.setSidechainListen (true);
    processor.getStateInformation (during);
    EXPECT_EQ (before, during);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    EXPECT_TRUE (processor.isSidechainListening());
    editor.reset();
    EXPECT_FALSE (processor.isSidechainListening());
}

// The host's "spectralMode" follows input 0's band mode with no window open, and a host write
// to it is brought back in line.
TEST (SpectralModeMirror, FollowsTheBandModeWithoutAWindow)
{
    QuorvaneAudioProcessor processor;
    auto* bandMode = processor.apvts.getParameter ("input0_bandMode");
    auto* spectralMode = processor.apvts.getParameter ("spectralMode");
    const auto pump = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (60); };

    bandMode->setValueNotifyingHost (0.0f); // "Spectral"
    pump();
    EXPECT_EQ (spectralMode->getValue(), 1.0f);

    spectralMode->setValueNotifyingHost (0.0f);
    pump();
    EXPECT_EQ (spectralMode->getValue(), 1.0f) << "a host write is brought back";

    bandMode->setValueNotifyingHost (1.0f); // "Fullscale"
    pump();
    EXPECT_EQ (spectralMode->getValue(), 0.0f);
}
