// The whole processBlock as a host drives it: 48 kHz, 512-sample blocks, analyzer at order 13,
// with the window closed (no analyzer reader) unless the scenario opens the view.
#include <benchmark/benchmark.h>

#include "processor/QuorvaneAudioProcessor.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

enum class Scenario
{
    broadbandIdle,
    broadbandIdleViewOpen,
    broadbandDucking,
    spectralDucking
};

void processBlockBenchmark (benchmark::State& state, Scenario scenario)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    Quorvane::QuorvaneAudioProcessor processor;

    processor.setBusesLayout (Quorvane::QuorvaneAudioProcessor::stereoSidechainLayout());

    const auto set = [&processor] (const char* id, float plainValue) {
        auto* param = processor.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    };

    const auto ducking = scenario == Scenario::broadbandDucking || scenario == Scenario::spectralDucking;
    if (ducking)
    {
        set ("input0_hpEnabled", 1.0f);
        set ("input0_lpEnabled", 1.0f);
        set ("input0_muteEnabled", 1.0f);
    }
    if (scenario == Scenario::spectralDucking)
        set ("input0_bandMode", 0.0f);

    processor.setDisplayFFTOrder (13);
    processor.prepareToPlay (sampleRate, blockSize);

    Quorvane::DisplayFeeds::AnalyzerReader reader;
    if (scenario == Scenario::broadbandIdleViewOpen)
        reader = processor.getDisplayFeeds().registerAnalyzerReader();

    // One second of audio: pad-like main, a kick every half second on the sidechain when ducking.
    constexpr int numBlocks = (int) sampleRate / blockSize;
    std::vector<juce::AudioBuffer<float>> blocks;
    juce::Random random (1);
    for (int b = 0; b < numBlocks; ++b)
    {
        juce::AudioBuffer<float> buffer (4, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            const auto n = b * blockSize + i;
            const auto main = 0.3f * (float) std::sin (0.02 * n) + 0.05f * (random.nextFloat() - 0.5f);
            const auto kick = ducking && n % 24000 < 3000 ? 0.8f * (float) std::sin (0.008 * n) : 0.0f;
            buffer.setSample (0, i, main);
            buffer.setSample (1, i, main);
            buffer.setSample (2, i, kick);
            buffer.setSample (3, i, kick);
        }
        blocks.push_back (std::move (buffer));
    }

    juce::AudioBuffer<float> work (4, blockSize);
    juce::MidiBuffer midi;
    int index = 0;
    for (auto _ : state)
    {
        work.makeCopyOf (blocks[(size_t) index], true);
        processor.processBlock (work, midi);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        index = (index + 1) % numBlocks;
    }

    const auto samples = (double) state.iterations() * blockSize;
    state.SetItemsProcessed ((int64_t) samples);
    // Rate counters divide by the elapsed time; inverted, they give time per sample.
    const auto perSample = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["ns_per_sample"] = benchmark::Counter (samples * 1.0e-9, perSample);
    state.counters["core_percent_at_48k"] = benchmark::Counter (samples / (sampleRate * 100.0), perSample);
}
} // namespace

BENCHMARK_CAPTURE (processBlockBenchmark, broadbandIdle, Scenario::broadbandIdle)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlockBenchmark, broadbandIdleViewOpen, Scenario::broadbandIdleViewOpen)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlockBenchmark, broadbandDucking, Scenario::broadbandDucking)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlockBenchmark, spectralDucking, Scenario::spectralDucking)->Unit (benchmark::kMicrosecond);
