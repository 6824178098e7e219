#include "engine/DisplayFeeds.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Per-block cost of the display feeds at 48 kHz, 512-sample blocks, the largest analyzer order,
// with main and sidechain analysed and spectral bin reductions copied: the most the audio thread
// spends on them. Every second block runs two 8192-point transforms.
void displayFeedsPublishBlock (benchmark::State& state)
{
    constexpr int blockSize = 512;
    constexpr int signalLength = 1 << 16;
    constexpr double sampleRate = 48000.0;

    std::vector<float> main (signalLength), sidechain (signalLength);

    for (int i = 0; i < signalLength; ++i)
    {
        main[(size_t) i] = 0.5f * (float) std::sin (6.283185307179586 * 440.0 * i / sampleRate);
        sidechain[(size_t) i] = 0.8f * (float) std::sin (6.283185307179586 * 60.0 * i / sampleRate);
    }

    const std::vector<float> binReductions (Quorvane::AnalyzerFrame::kNumReductionBins, 0.25f);

    auto feeds = std::make_unique<Quorvane::DisplayFeeds>();
    feeds->setRequestedOrder (13);
    feeds->prepare (sampleRate);
    int position = 0;

    for (auto _ : state)
    {
        feeds->publishBlock (0.3f, 0.3f, 1.0f, 1, binReductions.data(), main.data() + position,
                             sidechain.data() + position, blockSize);
        position = (position + blockSize) % signalLength;
    }

    benchmark::DoNotOptimize (feeds->getFrameCounter());
    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

BENCHMARK (displayFeedsPublishBlock);
