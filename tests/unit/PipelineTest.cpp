#include <gtest/gtest.h>

#include "processor/QuorvaneAudioProcessor.h"

#include <cstring>

using Quorvane::QuorvaneAudioProcessor;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

class Pipeline : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (processor.setBusesLayout (QuorvaneAudioProcessor::stereoSidechainLayout()));
    }

    void set (const char* id, float plainValue)
    {
        auto* param = processor.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

    void prepare() { processor.prepareToPlay (sampleRate, blockSize); }

    // Main: constant 0.5 on both channels; sidechain: the given level on both channels.
    juce::AudioBuffer<float> makeBlock (float sidechainLevel, int numChannels = 4)
    {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, ch < 2 ? 0.5f : sidechainLevel * (i % 2 == 0 ? 1.0f : -1.0f));
        return buffer;
    }

    juce::AudioBuffer<float> process (float sidechainLevel)
    {
        auto buffer = makeBlock (sidechainLevel);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return buffer;
    }

    static void pumpMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (80); }

    QuorvaneAudioProcessor processor;
};

TEST_F (Pipeline, InputDisabledPassesMainTimesOutputGainAndPump)
{
    const struct
    {
        float outputGainDb;
        bool pump;
    } cases[] = { { 0.0f, false }, { -6.0f, false }, { 6.0f, true }, { 0.0f, true } };

    for (const auto& c : cases)
    {
        QuorvaneAudioProcessor fresh;
        ASSERT_TRUE (fresh.setBusesLayout (QuorvaneAudioProcessor::stereoSidechainLayout()));
        const auto setFresh = [&fresh] (const char* id, float v) {
            auto* p = fresh.apvts.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (v));
        };
        setFresh ("input0_enabled", 0.0f);
        setFresh ("outputGain", c.outputGainDb);
        setFresh ("pumpEnabled", c.pump ? 1.0f : 0.0f);
        fresh.prepareToPlay (sampleRate, blockSize);

        const auto expected = 0.5f * std::pow (10.0f, c.outputGainDb / 20.0f) * (c.pump ? 2.0f : 1.0f);
        for (int b = 0; b < 4; ++b)
        {
            auto buffer = makeBlock (0.9f);
            juce::MidiBuffer midi;
            fresh.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_NEAR (buffer.getSample (ch, i), expected, 1.0e-5f) << c.outputGainDb << " dB pump " << c.pump;
        }
    }
}

TEST_F (Pipeline, SidechainDucksByTheDuckAmount)
{
    set ("input0_duckAmount", 60.0f);
    prepare();

    process (0.0f);
    const auto ducked = process (0.8f);
    // Attack 0 ms: after the first samples the gain sits at 1 - duck amount.
    EXPECT_NEAR (ducked.getSample (0, blockSize - 1), 0.5f * 0.4f, 1.0e-3f);
    EXPECT_NEAR (ducked.getSample (1, blockSize - 1), 0.5f * 0.4f, 1.0e-3f);

    const auto meter = processor.getDisplayFeeds().readMeter();
    EXPECT_NEAR (meter.reduction, 0.6f, 1.0e-3f);
    EXPECT_TRUE (processor.isSidechainActive());
}

TEST_F (Pipeline, PumpWithoutTriggerDoublesAndWithoutPumpNeverExceedsUnity)
{
    set ("pumpEnabled", 1.0f);
    prepare();
    auto out = process (0.0f);
    EXPECT_NEAR (out.getSample (0, 100), 1.0f, 1.0e-5f);

    set ("pumpEnabled", 0.0f);
    out = process (0.0f);
    EXPECT_NEAR (out.getSample (0, 100), 0.5f, 1.0e-5f);
}

TEST_F (Pipeline, OneChannelAndEmptyBuffersAreUntouched)
{
    prepare();
    juce::AudioBuffer<float> mono (1, blockSize);
    for (int i = 0; i < blockSize; ++i)
        mono.setSample (0, i, 0.25f + (float) i);
    juce::AudioBuffer<float> copy (mono);
    juce::MidiBuffer midi;
    processor.processBlock (mono, midi);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (mono.getSample (0, i), copy.getSample (0, i));

    juce::AudioBuffer<float> empty (4, 0);
    processor.processBlock (empty, midi);
}

TEST_F (Pipeline, SidechainActiveNeedsAPeakAboveOneTenThousandth)
{
    prepare();
    process (1.0e-4f);
    EXPECT_TRUE (processor.isSidechainConnected());
    EXPECT_FALSE (processor.isSidechainActive());
    process (1.01e-4f);
    EXPECT_TRUE (processor.isSidechainActive());

    // Main and output only: no sidechain channel at all.
    auto buffer = makeBlock (0.0f, 2);
    juce::MidiBuffer midi;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    prepare();
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.isSidechainConnected());
    EXPECT_NEAR (buffer.getSample (0, 10), 0.5f, 1.0e-6f);
}

TEST_F (Pipeline, BandModeSwitchChangesEngineAndLatencyInTheSameBlock)
{
    set ("input0_lookahead", 3.0f);
    prepare();
    EXPECT_FALSE (processor.isSpectralActive());
    EXPECT_EQ (processor.getLatencySamples(), 144);

    set ("input0_bandMode", 0.0f);
    process (0.0f);
    EXPECT_TRUE (processor.isSpectralActive());
    pumpMessages();
    EXPECT_EQ (processor.getLatencySamples(), 144 + 2048);

    set ("input0_bandMode", 1.0f);
    process (0.0f);
    EXPECT_FALSE (processor.isSpectralActive());
    pumpMessages();
    EXPECT_EQ (processor.getLatencySamples(), 144);
}

TEST_F (Pipeline, EnvelopeModeOrADisabledInputForcesBroadband)
{
    set ("input0_bandMode", 0.0f);
    prepare();
    EXPECT_TRUE (processor.isSpectralActive());
    EXPECT_EQ (processor.getLatencySamples(), 2048);

    set ("envelopeMode", 1.0f);
    process (0.0f);
    pumpMessages();
    EXPECT_FALSE (processor.isSpectralActive());
    EXPECT_EQ (processor.getLatencySamples(), 0);

    set ("envelopeMode", 0.0f);
    process (0.0f);
    EXPECT_TRUE (processor.isSpectralActive());
    set ("input0_enabled", 0.0f);
    process (0.0f);
    EXPECT_FALSE (processor.isSpectralActive());
}

TEST_F (Pipeline, TheHostIsToldOnlyWhenTheLatencyChanges)
{
    struct Counter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                ++latencyChanges;
        }
        int latencyChanges = 0;
    } counter;

    prepare();
    processor.addListener (&counter);
    for (int i = 0; i < 5; ++i)
        process (0.0f);
    pumpMessages();
    EXPECT_EQ (counter.latencyChanges, 0);

    set ("input0_lookahead", 1.0f);
    for (int i = 0; i < 5; ++i)
        process (0.0f);
    pumpMessages();
    EXPECT_EQ (counter.latencyChanges, 1);
    EXPECT_EQ (processor.getLatencySamples(), 48);
    processor.removeListener (&counter);
}

TEST_F (Pipeline, OutputGainBeyondTheRangeActsAsTwelveDecibels)
{
    set ("input0_enabled", 0.0f);
    prepare();
    processor.apvts.getRawParameterValue ("outputGain")->store (20.0f);
    const auto out = process (0.0f);
    EXPECT_NEAR (out.getSample (0, 10), 0.5f * std::pow (10.0f, 12.0f / 20.0f), 1.0e-4f);
}

TEST_F (Pipeline, EnvelopeLengthReachesTheModelOnTheMessageThread)
{
    set ("envelopeLengthMs", 400.0f);
    prepare();
    process (0.0f);
    pumpMessages();
    EXPECT_NEAR (processor.getGainEnvelope().getLength(), 400.0f, 1.0e-3f);
    const auto points = processor.getGainEnvelope().getPoints();
    EXPECT_NEAR (points.back().time, 400.0f, 1.0e-3f);
}

TEST_F (Pipeline, AnalyzerAtOrderElevenFramesEveryHopWithBinReductionsPerMode)
{
    processor.setDisplayFFTOrder (11);
    set ("input0_bandMode", 0.0f);
    set ("input0_duckAmount", 90.0f);
    prepare();

    const auto& feeds = processor.getDisplayFeeds();
    for (int b = 0; b < 4; ++b)
        process (0.0f);
    const auto framesBefore = feeds.getFrameCounter();
    for (int b = 0; b < 8; ++b)
        process (0.5f);
    EXPECT_EQ (feeds.getFrameCounter() - framesBefore, 8);

    Quorvane::AnalyzerFrame frame;
    feeds.copyFrontFrame (frame);
    EXPECT_EQ (frame.fftOrder, 11);
    EXPECT_FLOAT_EQ (frame.sampleRate, (float) sampleRate);
    float largest = 0.0f;
    for (auto r : frame.binReduction)
        largest = juce::jmax (largest, r);
    EXPECT_GT (largest, 0.5f);

    set ("input0_bandMode", 1.0f);
    for (int b = 0; b < 4; ++b)
        process (0.5f);
    feeds.copyFrontFrame (frame);
    for (auto r : frame.binReduction)
        ASSERT_EQ (r, 0.0f);
}

TEST_F (Pipeline, ReleaseResourcesClearsTheFeeds)
{
    const auto reader = processor.getDisplayFeeds().registerAnalyzerReader();
    prepare();
    for (int b = 0; b < 20; ++b)
        process (0.5f);
    processor.releaseResources();

    const auto& feeds = processor.getDisplayFeeds();
    for (int index = 0; index < 2; ++index)
    {
        const auto& frame = feeds.getFrame (index);
        EXPECT_EQ (frame.sidechainSource, -1);
        for (auto v : frame.outputSpectrum)
            ASSERT_EQ (v, 0.0f);
    }
    EXPECT_EQ (feeds.getReduction(), 0.0f);
    EXPECT_EQ (feeds.getRawReduction (0), 0.0f);
    EXPECT_EQ (feeds.getMakeupGain (0), 1.0f);
}

// The analyzer's transforms run only while a view reads them; nothing a host sees may depend on
// it: the audio, the latency, the state and the meter readouts stay bit for bit the same.
TEST (PipelineAnalyzerReaders, ReadersChangeNothingTheHostSees)
{
    auto withReaders = std::make_unique<QuorvaneAudioProcessor>();
    auto without = std::make_unique<QuorvaneAudioProcessor>();

    for (auto* p : { withReaders.get(), without.get() })
    {
        ASSERT_TRUE (p->setBusesLayout (QuorvaneAudioProcessor::stereoSidechainLayout()));
        p->apvts.getParameter ("input0_muteEnabled")->setValueNotifyingHost (1.0f);
        p->prepareToPlay (sampleRate, blockSize);
    }

    Quorvane::DisplayFeeds::AnalyzerReader reader;
    juce::Random random (5);
    juce::MidiBuffer midi;

    for (int b = 0; b < 240; ++b)
    {
        // Readers come and go every few blocks; the band mode switches engines halfway.
        if (b % 7 == 0)
            reader = withReaders->getDisplayFeeds().registerAnalyzerReader();
        else if (b % 7 == 4)
            reader.reset();

        if (b == 120)
            for (auto* p : { withReaders.get(), without.get() })
                p->apvts.getParameter ("input0_bandMode")->setValueNotifyingHost (0.0f);

        juce::AudioBuffer<float> block (4, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            const auto kick = (b * blockSize + i) % 12000 < 2000 ? 0.8f : 0.0f;
            block.setSample (0, i, random.nextFloat() - 0.5f);
            block.setSample (1, i, random.nextFloat() - 0.5f);
            block.setSample (2, i, kick * (random.nextFloat() - 0.5f));
            block.setSample (3, i, block.getSample (2, i));
        }

        auto copy = block;
        withReaders->processBlock (block, midi);
        without->processBlock (copy, midi);

        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (block.getReadPointer (ch), copy.getReadPointer (ch), sizeof (float) * blockSize), 0)
                << "block " << b << ", channel " << ch;

        ASSERT_EQ (withReaders->getDisplayFeeds().getReduction(), without->getDisplayFeeds().getReduction());
        ASSERT_EQ (withReaders->getDisplayFeeds().getCurrentGain(), without->getDisplayFeeds().getCurrentGain());
        ASSERT_EQ (withReaders->getDisplayFeeds().getSidechainPeak(), without->getDisplayFeeds().getSidechainPeak());
        ASSERT_EQ (withReaders->getDisplayFeeds().getFrameCounter(), without->getDisplayFeeds().getFrameCounter());
    }

    EXPECT_EQ (withReaders->getLatencySamples(), without->getLatencySamples());

    juce::MemoryBlock stateWith, stateWithout;
    withReaders->getStateInformation (stateWith);
    without->getStateInformation (stateWithout);
    EXPECT_EQ (stateWith, stateWithout);
}

TEST_F (Pipeline, NonFiniteInputNeverPoisonsLaterBlocks)
{
    prepare();
    auto buffer = makeBlock (0.5f);
    buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (2, 5, std::numeric_limits<float>::infinity());
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int b = 0; b < 200; ++b)
        process (b % 10 == 0 ? 0.5f : 0.0f);
    const auto out = process (0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
}
} // namespace
