#include <gtest/gtest.h>

#include "HostedPlugin.h"
#include "../support/TempoPlayHead.h"

using namespace QuorvaneHostTest;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* param : plugin.getParameters())
        if (param->getName (100) == name)
            return param;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

void setNormalised (juce::AudioPluginInstance& plugin, const juce::String& name, float normalised)
{
    if (auto* param = findParameter (plugin, name))
        param->setValueNotifyingHost (normalised);
}

class HostedDucking : public testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadVst3 (sampleRate, blockSize);
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (enableStereoSidechain (*plugin));
        plugin->setPlayHead (&playHead);
    }

    void prepare()
    {
        plugin->prepareToPlay (sampleRate, blockSize);
        pumpMessages();
    }

    // Main input: DC 0.5, so the output is half the gain. Sidechain: a 50 ms 60 Hz burst at
    // kickStart. Returns the per-sample gain the host hears, latency not compensated.
    std::vector<float> renderGain (int numSamples, int kickStart, int kickLength = 2400)
    {
        std::vector<float> gain;
        juce::AudioBuffer<float> buffer (4, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < numSamples; start += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto n = start + i;
                const auto inKick = n >= kickStart && n < kickStart + kickLength;
                const auto kick = inKick ? 0.8f * (float) std::sin (juce::MathConstants<double>::twoPi * 60.0 * n / sampleRate) : 0.0f;
                buffer.setSample (0, i, 0.5f);
                buffer.setSample (1, i, 0.5f);
                buffer.setSample (2, i, kick);
                buffer.setSample (3, i, kick);
            }
            plugin->processBlock (buffer, midi);
            for (int i = 0; i < blockSize; ++i)
                gain.push_back (buffer.getSample (0, i) / 0.5f);
        }
        return gain;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    QuorvaneTestSupport::TempoPlayHead playHead;
};

TEST_F (HostedDucking, AKickDucksByTheDuckAmountAndReleases)
{
    setNormalised (*plugin, "Input 1 Duck Amount", 0.5f);  // 50 %
    setNormalised (*plugin, "Input 1 Shape", 0.0f);        // Linear
    prepare();

    const auto gain = renderGain (48000, 4800);
    EXPECT_NEAR (gain[4000], 1.0f, 1.0e-4f);                           // before the kick
    EXPECT_NEAR (gain[4800 + 1200], 0.5f, 2.0e-3f);                      // fully ducked
    EXPECT_NEAR (gain.back(), 1.0f, 1.0e-3f);                            // released
    EXPECT_LT (*std::min_element (gain.begin(), gain.end()), 0.51f);
    EXPECT_GT (*std::min_element (gain.begin(), gain.end()), 0.49f);

    // The linear release rises steadily once it starts.
    const auto lowest = std::min_element (gain.begin() + 7200, gain.end()) - gain.begin();
    for (auto i = (size_t) lowest + 1; i < gain.size(); ++i)
        ASSERT_GE (gain[i] + 1.0e-6f, gain[i - 1]) << i;
}

TEST_F (HostedDucking, TheHostSeesTheLatencyOfLookaheadAndSpectralMode)
{
    setNormalised (*plugin, "Input 1 Lookahead", 3.0f / 25.0f);
    prepare();
    EXPECT_EQ (plugin->getLatencySamples(), 144);

    setNormalised (*plugin, "Input 1 Spectral Mode", 0.0f); // "Spectral"
    renderGain (blockSize * 2, 1 << 30);
    pumpMessages (200);
    EXPECT_EQ (plugin->getLatencySamples(), 144 + 2048);

    setNormalised (*plugin, "Input 1 Spectral Mode", 1.0f); // "Fullscale"
    renderGain (blockSize * 2, 1 << 30);
    pumpMessages (200);
    EXPECT_EQ (plugin->getLatencySamples(), 144);
}

// Samples from the end of the kick until the gain is back within 1 % of unity.
int recoverySamples (const std::vector<float>& gain, int kickEnd)
{
    for (auto i = gain.size(); i-- > (size_t) kickEnd;)
        if (gain[i] < 0.99f)
            return (int) i + 1 - kickEnd;
    return 0;
}

TEST_F (HostedDucking, ReleaseSyncFollowsTheHostTempo)
{
    setNormalised (*plugin, "Input 1 Shape", 0.0f);              // Linear
    setNormalised (*plugin, "Input 1 Release Sync", 1.0f);
    setNormalised (*plugin, "Input 1 Release Division", 10.0f / 11.0f); // "1/4"
    prepare();

    playHead.bpm = 120.0; // a quarter note lasts 500 ms
    const auto fast = recoverySamples (renderGain (96000, 4800), 4800 + 2400);
    playHead.bpm = 60.0; // 1000 ms
    const auto slow = recoverySamples (renderGain (144000, 4800), 4800 + 2400);

    EXPECT_NEAR (fast, 24000, 1500);
    EXPECT_NEAR (slow, 48000, 2500);
}

TEST (HostState, StateSavedInOneInstanceRestoresEveryParameterInAnother)
{
    auto source = loadVst3 (sampleRate, blockSize);
    auto target = loadVst3 (sampleRate, blockSize);
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    juce::Random random (2026);
    for (auto* param : source->getParameters())
        if (param->getName (100) != "Bypass")
            param->setValueNotifyingHost (random.nextFloat());
    pumpMessages();

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 9u);
    target->setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages();

    const auto& expected = source->getParameters();
    const auto& restored = target->getParameters();
    ASSERT_EQ (expected.size(), restored.size());
    for (int i = 0; i < expected.size(); ++i)
    {
        if (expected[i]->getName (100) == "Bypass")
            continue;
        EXPECT_EQ (restored[i]->getCurrentValueAsText(), expected[i]->getCurrentValueAsText()) << expected[i]->getName (100);
    }
}

// What a validator checks: several rates and block sizes, including 1 sample and blocks larger
// than announced, never give NaN, Inf or subnormal output.
TEST (HostValidation, OutputStaysFiniteAndNormalAcrossRatesAndBlockSizes)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto block : { 1, 250, 512, 4096 })
        {
            auto plugin = loadVst3 (rate, block);
            ASSERT_NE (plugin, nullptr);
            ASSERT_TRUE (enableStereoSidechain (*plugin));
            setNormalised (*plugin, "Input 1 Mute", 1.0f);
            setNormalised (*plugin, "Input 1 HP Enabled", 1.0f);
            setNormalised (*plugin, "Input 1 Spectral Mode", block == 250 ? 0.0f : 1.0f);
            plugin->prepareToPlay (rate, block);

            juce::AudioBuffer<float> buffer (4, block);
            juce::MidiBuffer midi;
            juce::Random random (block);
            const auto total = (int) rate / 2;
            for (int done = 0; done < total; done += block)
            {
                for (int ch = 0; ch < 4; ++ch)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (ch, i, (done + i) % 12000 < 600 || ch < 2 ? random.nextFloat() - 0.5f : 0.0f);
                plugin->processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                    {
                        const auto v = buffer.getSample (ch, i);
                        ASSERT_TRUE (std::isfinite (v)) << rate << " Hz, block " << block;
                        ASSERT_TRUE (v == 0.0f || std::abs (v) >= std::numeric_limits<float>::min()) << rate << " Hz, block " << block;
                    }
            }
            plugin->releaseResources();
        }
    }
}
} // namespace
