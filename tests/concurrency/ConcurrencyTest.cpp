// One thread processes audio while the message thread saves and restores state, loads presets,
// moves parameters, switches bypass and sidechain listening, opens and closes analyzer readers and reads the display feeds, the way a host
// and an editor that opens and closes use the plug-in.
#include <gtest/gtest.h>

#include "processor/QuorvaneAudioProcessor.h"

#include <atomic>
#include <thread>

namespace
{
using Quorvane::QuorvaneAudioProcessor;

TEST (Concurrency, AudioAndMessageThreadsShareThePluginSafely)
{
    // On the heap: the processor and an analyzer frame are too large for comfortable stack use
    // under the thread sanitizer's shadow memory.
    auto processorOwner = std::make_unique<QuorvaneAudioProcessor>();
    auto& processor = *processorOwner;
    ASSERT_TRUE (processor.setBusesLayout (QuorvaneAudioProcessor::stereoSidechainLayout()));
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocksProcessed { 0 };
    // The host's bypass switch, flipped on the message thread as a host's does.
    std::atomic<bool> bypassed { false };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (4, 256);
        juce::MidiBuffer midi;
        juce::Random random (7);
        while (running.load())
        {
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
            if (bypassed.load())
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
            blocksProcessed.fetch_add (1);
        }
    });

    auto* bandMode = processor.apvts.getParameter ("input0_bandMode");
    auto* duck = processor.apvts.getParameter ("input0_duckAmount");
    auto* lookahead = processor.apvts.getParameter ("input0_lookahead");
    auto& presets = processor.getPresetManager();
    const auto factoryNames = presets.getFactoryPresetNames();

    // Analyzer views open and close: a reader comes every other round and a second one overlaps it.
    Quorvane::DisplayFeeds::AnalyzerReader reader, overlappingReader;

    auto frameOwner = std::make_unique<Quorvane::AnalyzerFrame>();
    auto& frame = *frameOwner;
    juce::Random random (11);
    for (int round = 0; round < 60; ++round)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        duck->setValueNotifyingHost (random.nextFloat());
        lookahead->setValueNotifyingHost (random.nextFloat());
        bandMode->setValueNotifyingHost (round % 3 == 0 ? 0.0f : 1.0f);
        bypassed.store (round % 4 == 1);
        processor.setSidechainListen (round % 5 >= 3);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        processor.setDisplayFFTOrder (11 + round % 3);
        if (! factoryNames.isEmpty())
            presets.loadFactoryPreset (factoryNames[round % factoryNames.size()]);

        if (round % 2 == 0)
            reader = processor.getDisplayFeeds().registerAnalyzerReader();
        else
            reader.reset();

        if (round % 5 == 0)
            overlappingReader = processor.getDisplayFeeds().registerAnalyzerReader();
        else if (round % 5 == 3)
            overlappingReader.reset();

        const auto meter = processor.getDisplayFeeds().readMeter();
        EXPECT_TRUE (std::isfinite (meter.reduction));
        processor.getDisplayFeeds().copyFrontFrame (frame);
        EXPECT_TRUE (std::isfinite (processor.getDisplayFeeds().getCurrentGain()));
        EXPECT_TRUE (std::isfinite (processor.getDisplayFeeds().getSidechainPeak()));

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    running.store (false);
    audio.join();
    EXPECT_GT (blocksProcessed.load(), 0);
}
} // namespace
