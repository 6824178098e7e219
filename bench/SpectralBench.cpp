#include "engine/RealFft.h"
#include "engine/SpectralDucker.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

// The spectral engine against the floor it cannot go below: the five 2048-point real transforms
// (three forward, two inverse) that every 512-sample hop needs, on the same FFT implementation.

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kSignalLength = 1 << 16;

std::vector<float> noise (int length, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> out ((size_t) length);

    for (auto& x : out)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);

    return out;
}

void setPerSampleCounters (benchmark::State& state, juce::int64 samples)
{
    state.SetItemsProcessed (samples);
    // Seconds per sample, shown with its SI prefix (e.g. "65.2ns").
    state.counters["per_sample"] = benchmark::Counter ((double) samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (Quorvane::RealFft::getImplementationName());
}
} // namespace

static void BM_SpectralDucker (benchmark::State& state)
{
    Quorvane::InputSettings settings;
    settings.enabled = true;
    settings.duckAmount = 0.8f;
    settings.attackMs = 10.0f;
    settings.releaseMs = 150.0f;
    settings.holdMs = 20.0f;
    settings.releaseShape = 1;
    settings.muteEnabled = true;
    settings.muteLengthMs = 5.0f;
    settings.lookaheadMs = 3.0f;

    auto ducker = std::make_unique<Quorvane::SpectralDucker>();
    ducker->prepare (kRate, kBlock);
    ducker->setInputSettings (settings);
    ducker->applyLookahead();

    // Loud sidechain noise with short gaps: the bins stay triggered most of the time, and each
    // gap lets the sidechain fall quiet so the next burst opens a mute window.
    auto sidechain = noise (kSignalLength, 0.5f, 1);
    for (int n = 0; n < kSignalLength; ++n)
        if (n % 16384 >= 14336)
            sidechain[(size_t) n] = 0.0f;

    const auto sourceLeft = noise (kSignalLength, 0.5f, 2);
    const auto sourceRight = noise (kSignalLength, 0.5f, 3);
    std::vector<float> left ((size_t) kBlock), right ((size_t) kBlock);
    int position = 0;
    juce::int64 samples = 0;

    for (auto _ : state)
    {
        std::copy_n (sourceLeft.data() + position, kBlock, left.data());
        std::copy_n (sourceRight.data() + position, kBlock, right.data());
        ducker->process (left.data(), right.data(), sidechain.data() + position, kBlock);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        position = (position + kBlock) % kSignalLength;
        samples += kBlock;
    }

    setPerSampleCounters (state, samples);
}

static void BM_SpectralTransformFloor (benchmark::State& state)
{
    Quorvane::RealFft fft (Quorvane::SpectralDucker::kFftOrder);
    const int size = fft.getSize();
    const auto frame = noise (size, 0.5f, 4);
    std::vector<float> buffers[3];

    for (auto& b : buffers)
        b.assign ((size_t) (2 * size), 0.0f);

    juce::int64 samples = 0;

    for (auto _ : state)
    {
        for (auto& b : buffers)
        {
            std::copy (frame.begin(), frame.end(), b.begin());
            fft.forward (b.data());
        }

        fft.inverse (buffers[0].data());
        fft.inverse (buffers[1].data());
        benchmark::DoNotOptimize (buffers[0].data());
        benchmark::DoNotOptimize (buffers[1].data());
        samples += kBlock;
    }

    setPerSampleCounters (state, samples);
}

BENCHMARK (BM_SpectralDucker);
BENCHMARK (BM_SpectralTransformFloor);
