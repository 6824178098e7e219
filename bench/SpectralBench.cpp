#include "engine/RealFft.h"
#include "engine/SimdDispatch.h"
#include "engine/SpectralDucker.h"
#include "engine/SpectralKernels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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
    const auto path = state.range (0) == 0 ? Quorvane::SimdPath::baseline : Quorvane::SimdPath::avx2;

    if (! Quorvane::SimdDispatch::forcePath (path))
    {
        state.SkipWithError ("this CPU cannot run the path");
        return;
    }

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

    // The engine takes its loops' width when it is built.
    auto ducker = std::make_unique<Quorvane::SpectralDucker>();
    Quorvane::SimdDispatch::clearForcedPath();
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
    state.SetLabel ((juce::String (Quorvane::RealFft::getImplementationName()) + ", " + Quorvane::SimdDispatch::getName (path)).toRawUTF8());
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

// One spectral hop taken apart, stage by stage, on the engine's own transforms and loops at either
// width (path 0 baseline, 1 AVX2), each stage costed per 512-sample hop as the engine runs it:
//   0 windowing: three 2048-point frames windowed into the transform's input
//   1 forward: three forward transforms
//   2 magnitudes: the sidechain's 1025 bin magnitudes
//   3 envelopes: the attack step of the 1025 bin envelopes, with the trigger scan
//   4 bin gains: 1025 gains and reductions with the largest reduction
//   5 apply gains: both spectra times the gains, in the inverse's input
//   6 inverse: two inverse transforms, each handed a fresh spectrum (the copy is counted)
//   7 overlap-add: two windowed frames added into the output rings
// What the engine spends beyond the sum is its per-sample work (rings, delays, the quiet timer)
// and the shaper-curve and raw-maximum reads.
static void BM_SpectralHopStage (benchmark::State& state)
{
    using Ducker = Quorvane::SpectralDucker;
    const auto stage = (int) state.range (0);
    const auto path = state.range (1) == 0 ? Quorvane::SimdPath::baseline : Quorvane::SimdPath::avx2;

    if (! Quorvane::SimdDispatch::isSupported (path))
    {
        state.SkipWithError ("this CPU cannot run the path");
        return;
    }

    const auto& kernels = Quorvane::SpectralKernels::forPath (path);
    Quorvane::RealFft fft (Ducker::kFftOrder);
    const auto ring = noise (Ducker::kFrameSize, 0.5f, 5);
    const auto window = noise (Ducker::kFrameSize, 1.0f, 6);
    auto magnitudes = noise (Ducker::kNumBins, 8.0f, 7);
    for (auto& m : magnitudes)
        m = std::abs (m);
    std::vector<float> spectrum ((size_t) (2 * Ducker::kFrameSize), 0.0f);
    std::vector<float> weights ((size_t) Ducker::kNumBins, 0.0f), depths ((size_t) Ducker::kNumBins, 0.0f);
    std::vector<float> gains ((size_t) Ducker::kNumBins, 0.0f), reduction ((size_t) Ducker::kNumBins, 0.0f);
    std::vector<float> curve ((size_t) Ducker::kNumBins, 0.5f), output ((size_t) Ducker::kOutputRingSize, 0.0f);
    const auto depthsIn = noise (Ducker::kNumBins, 1.0f, 8);
    kernels.multiply (fft.getForwardInput(), ring.data(), window.data(), Ducker::kFrameSize);
    const float* bins = fft.forwardFromInput();
    std::copy (bins, bins + Ducker::kFrameSize + 2, spectrum.begin());
    float* inverseInput = fft.getInverseInput();
    const Quorvane::BinGainInputs in { depthsIn.data(), magnitudes.data(), curve.data(), 0.8f,
                                       std::numeric_limits<float>::infinity() };
    float sink = 0.0f;
    juce::int64 samples = 0;

    for (auto _ : state)
    {
        switch (stage)
        {
            case 0:
                for (int c = 0; c < 3; ++c)
                    kernels.multiply (fft.getForwardInput(), ring.data(), window.data(), Ducker::kFrameSize);
                break;
            case 1:
                for (int c = 0; c < 3; ++c)
                    sink += fft.forwardFromInput()[2];
                break;
            case 2:
                kernels.magnitudes (weights.data(), spectrum.data(), Ducker::kNumBins);
                break;
            case 3:
                sink += kernels.largestValue (magnitudes.data(), Ducker::kNumBins);
                kernels.attackBins (weights.data(), depths.data(), magnitudes.data(), 0.003f, 0.1f, false, Ducker::kNumBins);
                break;
            case 4:
                kernels.binGains (in, gains.data(), reduction.data(), Ducker::kNumBins);
                sink += kernels.largestValue (reduction.data(), Ducker::kNumBins);
                break;
            case 5:
                for (int c = 0; c < 2; ++c)
                    kernels.applyGains (inverseInput, spectrum.data(), gains.data(), Ducker::kNumBins);
                break;
            case 6:
                for (int c = 0; c < 2; ++c)
                {
                    // The inverse overwrites its input; a spectrum transformed back again and again
                    // would end in subnormals or overflow.
                    std::memcpy (inverseInput, spectrum.data(), sizeof (float) * (Ducker::kFrameSize + 2));
                    sink += fft.inverseUnscaledFromInput()[3];
                }
                break;
            default:
                for (int c = 0; c < 2; ++c)
                    kernels.overlapAdd (output.data(), ring.data(), window.data(), 0.6666667f, Ducker::kFrameSize);
                break;
        }

        benchmark::ClobberMemory();
        samples += Ducker::kHop;
    }

    benchmark::DoNotOptimize (sink);
    setPerSampleCounters (state, samples);
    state.SetLabel (Quorvane::SimdDispatch::getName (path));
}

BENCHMARK (BM_SpectralDucker)->ArgName ("path")->Arg (0)->Arg (1);
BENCHMARK (BM_SpectralTransformFloor);
BENCHMARK (BM_SpectralHopStage)->ArgNames ({ "stage", "path" })->ArgsProduct ({ { 0, 1, 2, 3, 4, 5, 6, 7 }, { 0, 1 } });
