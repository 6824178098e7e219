#include <gtest/gtest.h>

#include "HostedPlugin.h"
#include "../support/BlockRun.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace QuorvaneHostTest;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double twoPi = 6.283185307179586;

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* param : plugin.getParameters())
        if (param->getName (100) == name)
            return param;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

// The built VST3 as a DAW hosts it, fed from functions of the sample index; the host's bypass is
// the plug-in's own bypass parameter, switched per block as a host switches it.
class HostedBypass : public testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadVst3 (sampleRate, blockSize);
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (enableStereoSidechain (*plugin));
    }

    void setPlain (const juce::String& name, const juce::String& text)
    {
        if (auto* param = parameterNamed (*plugin, name))
            param->setValueNotifyingHost (param->getValueForText (text));
    }

    void prepare()
    {
        plugin->prepareToPlay (sampleRate, blockSize);
        pumpMessages (100);
    }

    std::vector<float> run (int numSamples, bool bypassed)
    {
        return QuorvaneTestSupport::runBlocks (*plugin, blockSize, position, numSamples, bypassed, main, sidechain);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::function<float (int)> main = [] (int) { return 0.0f; };
    std::function<float (int)> sidechain = [] (int) { return 0.0f; };
    int position = 0;
};


float lowSine (int n)
{
    return 0.5f * (float) std::sin (twoPi * 110.0 * n / sampleRate);
}
} // namespace

TEST_F (HostedBypass, TheWrapperOffersTheHostsBypassParameter)
{
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");
}

// An impulse leaves at the same sample bypassed as processed, at the latency the host is told.
TEST_F (HostedBypass, AnImpulseLeavesAtTheSameSampleBypassedAndProcessed)
{
    const struct
    {
        const char* name;
        const char* lookahead;
        const char* mode;
        int latency;
    } cases[] = { { "broadband", "0", "Fullscale", 0 }, { "broadband, 10 ms lookahead", "10", "Fullscale", 480 },
                  { "spectral", "0", "Spectral", 2048 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPlain ("Input 1 Lookahead", c.lookahead);
        setPlain ("Input 1 Spectral Mode", c.mode);
        main = [] (int n) { return n % 16384 == 3000 ? 1.0f : 0.0f; };
        prepare();
        run (blockSize * 4, false);
        pumpMessages (200);
        EXPECT_EQ (plugin->getLatencySamples(), c.latency);

        position = 0;
        const auto processed = run (16384, false);
        position = 0;
        const auto bypassed = run (16384, true);
        EXPECT_EQ (QuorvaneTestSupport::loudestSample (processed), 3000 + c.latency);
        EXPECT_EQ (QuorvaneTestSupport::loudestSample (bypassed), 3000 + c.latency);
        EXPECT_EQ (bypassed[(size_t) (3000 + c.latency)], 1.0f);
    }
}

// Switching bypass on and off while ducking a low sine: no step beyond the signal's own and a
// crossfade's share; the framework's own bypass jumped by 0.48 here.
TEST_F (HostedBypass, SwitchingWhileDuckingMakesNoStep)
{
    for (const auto* mode : { "Fullscale", "Spectral" })
    {
        SCOPED_TRACE (mode);
        setPlain ("Input 1 Spectral Mode", mode);
        setPlain ("Input 1 Duck Amount", "60");
        main = lowSine;
        sidechain = [] (int n) { return 0.9f * lowSine (n); };
        prepare();

        const auto settled = run (blockSize * 16, false);
        std::vector<float> out (settled.end() - blockSize * 8, settled.end());
        auto ownStep = (float) (0.5 * twoPi * 110.0 / sampleRate);
        for (size_t n = 1; n < out.size(); ++n)
            ownStep = std::max (ownStep, std::abs (out[n] - out[n - 1]));

        for (int round = 0; round < 8; ++round)
        {
            const auto part = run (blockSize * 7, round % 2 == 0);
            out.insert (out.end(), part.begin(), part.end());
        }

        // The crossfade takes 10 to 20 ms: at most 1/480 of the difference a sample.
        const auto limit = 1.01f * ownStep + 1.0f / 480.0f;
        for (size_t n = 1; n < out.size(); ++n)
            ASSERT_LE (std::abs (out[n] - out[n - 1]), limit) << n;
    }
}

// With no window open, the host-visible "Spectral Mode" switch follows input 1's band mode.
TEST_F (HostedBypass, TheSpectralModeSwitchFollowsTheBandModeWithoutAWindow)
{
    prepare();
    auto* mirror = parameterNamed (*plugin, "Spectral Mode");
    ASSERT_NE (mirror, nullptr);
    EXPECT_EQ (mirror->getValue(), 0.0f);

    setPlain ("Input 1 Spectral Mode", "Spectral");
    run (blockSize * 4, false);
    pumpMessages (200);
    EXPECT_EQ (mirror->getValue(), 1.0f);

    setPlain ("Input 1 Spectral Mode", "Fullscale");
    run (blockSize * 4, false);
    pumpMessages (200);
    EXPECT_EQ (mirror->getValue(), 0.0f);
}
