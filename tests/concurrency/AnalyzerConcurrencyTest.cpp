// One thread processes audio while the message thread runs the spectrum analyzer as an open editor
// does: it copies the published frames, paints, and changes the FFT size and the filters.
#include <gtest/gtest.h>

#include "displays/SpectrumAnalyzer.h"
#include "editor/AnalyzerLink.h"
#include "processor/QuorvaneAudioProcessor.h"

#include <atomic>
#include <thread>

namespace
{
using Quorvane::QuorvaneAudioProcessor;
using Quorvane::SpectrumAnalyzer;

TEST (AnalyzerConcurrency, TheViewReadsFramesWhileAudioIsPublishingThem)
{
    auto processorOwner = std::make_unique<QuorvaneAudioProcessor>();
    auto& processor = *processorOwner;
    ASSERT_TRUE (processor.setBusesLayout (QuorvaneAudioProcessor::stereoSidechainLayout()));
    processor.prepareToPlay (48000.0, 128);

    auto viewOwner = std::make_unique<SpectrumAnalyzer>();
    auto& view = *viewOwner;
    Quorvane::linkAnalyzer (view, processor);
    view.setBounds (0, 0, 732, 325);

    std::atomic<bool> running { true };
    std::atomic<int> blocksProcessed { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (4, 128);
        juce::MidiBuffer midi;
        juce::Random random (3);
        while (running.load())
        {
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * (ch < 2 ? 0.3f : 0.9f));
            processor.processBlock (buffer, midi);
            blocksProcessed.fetch_add (1);
        }
    });

    auto* hpFreq = processor.apvts.getParameter ("input0_hpFreq");
    auto* hpEnabled = processor.apvts.getParameter ("input0_hpEnabled");
    for (int round = 0; round < 60; ++round)
    {
        if (round % 10 == 0)
            view.getFFTSizeBox().setSelectedId (11 + (round / 10) % 3, juce::sendNotificationSync);
        hpEnabled->setValueNotifyingHost (round % 4 < 2 ? 1.0f : 0.0f);
        hpFreq->setValueNotifyingHost ((float) (round % 7) / 7.0f);

        view.timerCallback();
        const auto image = view.createComponentSnapshot (view.getLocalBounds());
        EXPECT_EQ (image.getWidth(), 732);

        for (int i = 0; i < view.getNumPoints(); ++i)
            ASSERT_TRUE (std::isfinite (view.getOutputPoint (i)) && view.getOutputPoint (i) >= 0.0f) << i;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    running.store (false);
    audio.join();
    EXPECT_GT (blocksProcessed.load(), 0);
    EXPECT_GT (view.getBandTableSampleRate(), 0.0f);
}
} // namespace
