#include "engine/DisplayFeeds.h"
#include "engine/RealFft.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Per-block cost of the display feeds at 48 kHz, 512-sample blocks, the largest analyzer order,
// with main and sidechain fed and spectral bin reductions copied: with a reader registered (an
// open analyzer view; every second block runs two 8192-point transforms) and without one (the
// window closed). The floor is what the analysis cannot go below: two bare 8192-point real
// transforms per 1024 samples.
constexpr int blockSize = 512;
constexpr int signalLength = 1 << 16;
constexpr double sampleRate = 48000.0;

struct Signals
{
    std::vector<float> main = std::vector<float> (signalLength);
    std::vector<float> sidechain = std::vector<float> (signalLength);

    Signals()
    {
        for (int i = 0; i < signalLength; ++i)
        {
            main[(size_t) i] = 0.5f * (float) std::sin (6.283185307179586 * 440.0 * i / sampleRate);
            sidechain[(size_t) i] = 0.8f * (float) std::sin (6.283185307179586 * 60.0 * i / sampleRate);
        }
    }
};

void displayFeedsPublishBlock (benchmark::State& state)
{
    const Signals signals;
    const std::vector<float> binReductions (Quorvane::AnalyzerFrame::kNumReductionBins, 0.25f);

    auto feeds = std::make_unique<Quorvane::DisplayFeeds>();
    feeds->setRequestedOrder (13);
    feeds->prepare (sampleRate);

    Quorvane::DisplayFeeds::AnalyzerReader reader;
    if (state.range (0) != 0)
        reader = feeds->registerAnalyzerReader();

    int position = 0;

    for (auto _ : state)
    {
        feeds->publishBlock (0.3f, 0.3f, 1.0f, 1, binReductions.data(), signals.main.data() + position,
                             signals.sidechain.data() + position, blockSize);
        position = (position + blockSize) % signalLength;
    }

    benchmark::DoNotOptimize (feeds->getFrameCounter());
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void analyzerTransformFloor (benchmark::State& state)
{
    const Signals signals;
    Quorvane::RealFft fft (13);
    std::vector<float> work ((size_t) (2 * fft.getSize()));

    // Two transforms per 1024 samples, so one per 512-sample block.
    int position = 0;

    for (auto _ : state)
    {
        const auto& source = (position / blockSize) % 2 == 0 ? signals.main : signals.sidechain;
        std::copy (source.begin(), source.begin() + fft.getSize(), work.begin());
        fft.forward (work.data());
        benchmark::DoNotOptimize (work.data());
        position = (position + blockSize) % signalLength;
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

BENCHMARK (displayFeedsPublishBlock)->ArgName ("reader")->Arg (1)->Arg (0);
BENCHMARK (analyzerTransformFloor);
