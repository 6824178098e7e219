#include "PresetTestSupport.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace Quorvane::PresetTests
{
// Presets load on the message thread while the host keeps processing: the tree is replaced under its
// lock and the engines hear of it only through the reload flag, so processing must go on untroubled.
TEST (PresetConcurrencyTest, PresetsLoadWhileAnotherThreadProcesses)
{
    ScopedAppDataFolder appData;
    QuorvaneAudioProcessor processor;
    PresetManager& manager = processor.getPresetManager();

    constexpr int blockSize = 256;
    ASSERT_TRUE (processor.enableAllBuses());
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    ASSERT_TRUE (manager.savePreset ("Mine"));

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> outputFinite { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (4, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (3);

        while (! stop.load())
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        outputFinite = false;

            // A host automating from the audio thread at the same time.
            setParameter (processor, inputParamID (0, ParamIDs::duckAmount), random.nextFloat() * 100.0f);
            blocks.fetch_add (1);
        }
    });

    for (int round = 0; round < 40; ++round)
    {
        for (const auto& name : manager.getFactoryPresetNames())
            ASSERT_TRUE (manager.loadFactoryPreset (name));

        ASSERT_TRUE (manager.loadUserPreset ("Mine"));
    }

    // Make sure the audio thread really overlapped the loads.
    while (blocks.load() < 50)
        std::this_thread::yield();

    stop = true;
    audio.join();

    EXPECT_TRUE (outputFinite.load());
    EXPECT_EQ (manager.getCurrentPresetName(), "Mine");
    processor.releaseResources();
}
} // namespace Quorvane::PresetTests
