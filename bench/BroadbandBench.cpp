#include "engine/BroadbandDucker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
// Cost per sample of the broadband engine at 48 kHz in 512-sample blocks, stereo main plus
// sidechain, against a floor: the eight biquad sections the worst case runs, alone, on the same
// sidechain. Every benchmark reports ns_per_sample in CPU time of the engine alone. The engine
// cases also run the floor on the same blocks, timed apart, and report ratio_to_floor from the
// two totals: interleaving keeps the ratio steady on a machine shared with other jobs. (Their
// items_per_second counts the engine's samples against the time of both.)
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int signalLength = 1 << 16;
constexpr int blocksPerRound = 16;

struct Signals
{
    std::vector<float> left, right, kicks, silence;
};

// Main: two tones. Sidechain: a decaying 60 Hz kick every 250 ms, so the worst case keeps
// attacking, holding, releasing and opening mute windows.
const Signals& signals()
{
    static const Signals s = []
    {
        Signals result { std::vector<float> (signalLength), std::vector<float> (signalLength),
                         std::vector<float> (signalLength), std::vector<float> (signalLength, 0.0f) };

        for (int i = 0; i < signalLength; ++i)
        {
            const auto t = (double) i / sampleRate;
            const auto sinceKick = (double) (i % 12000) / sampleRate;
            result.left[(size_t) i] = 0.5f * (float) std::sin (6.283185307179586 * 440.0 * t);
            result.right[(size_t) i] = 0.4f * (float) std::sin (6.283185307179586 * 330.0 * t);
            result.kicks[(size_t) i] = 0.9f * (float) (std::sin (6.283185307179586 * 60.0 * sinceKick) * std::exp (-sinceKick * 30.0));
        }

        return result;
    }();

    return s;
}

// CPU time of this thread in ns: wall time says little when other jobs share the cores.
double threadCpuNs()
{
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec * 1.0e9 + (double) ts.tv_nsec;
#else
    return (double) std::clock() * 1.0e9 / (double) CLOCKS_PER_SEC;
#endif
}

// The floor: 48 dB/oct high-pass at 150 Hz and low-pass at 4 kHz as eight bare sections.
class FloorChain
{
public:
    FloorChain()
    {
        Quorvane::SidechainConditioner designer;
        designer.prepare (sampleRate);
        designer.setHighPassFrequency (150.0f);
        designer.setLowPassFrequency (4000.0f);

        for (int i = 0; i < 8; ++i)
        {
            const auto& c = i < 4 ? designer.getHighPassCoefficients (0) : designer.getLowPassCoefficients (0);
            sections.emplace_back (new juce::dsp::IIR::Coefficients<float> (c));
            sections.back().reset();
        }
    }

    void process (const float* in, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            auto x = in[i];

            for (auto& section : sections)
                x = section.processSample (x);

            out[(size_t) i] = x;
        }

        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }

private:
    std::vector<juce::dsp::IIR::Filter<float>> sections;
    std::vector<float> out = std::vector<float> (blockSize);
};

void setNsPerSample (benchmark::State& state, double cpuNs, int blocksPerIteration)
{
    const auto samples = (double) state.iterations() * blocksPerIteration * blockSize;
    state.SetItemsProcessed (state.iterations() * blocksPerIteration * blockSize);
    state.counters["ns_per_sample"] = samples > 0.0 ? cpuNs / samples : 0.0;
}

void broadbandFloorEightSections (benchmark::State& state)
{
    FloorChain floor;
    const auto& in = signals().kicks;
    int position = 0;
    const auto start = threadCpuNs();

    for (auto _ : state)
    {
        floor.process (in.data() + position, blockSize);
        position = (position + blockSize) % signalLength;
    }

    setNsPerSample (state, threadCpuNs() - start, 1);
}

void runEngine (benchmark::State& state, bool worstCase)
{
    auto ducker = std::make_unique<Quorvane::BroadbandDucker>();
    ducker->prepare (sampleRate, blockSize);

    // Punch is the costliest release curve (expf and powf per release sample).
    Quorvane::InputSettings settings;
    settings.enabled = true;
    settings.duckAmount = 0.8f;
    settings.attackMs = 2.0f;
    settings.releaseMs = 80.0f;
    settings.holdMs = 10.0f;
    settings.releaseShape = (int) state.range (0);
    settings.muteEnabled = worstCase;
    settings.muteLengthMs = 5.0f;
    settings.lookaheadMs = 5.0f;
    ducker->setInputSettings (settings);
    ducker->setSidechainFilters (worstCase, 150.0f, 2, worstCase, 4000.0f, 2);
    ducker->applyLookahead();

    FloorChain floor;
    const auto& s = signals();
    const auto& sidechain = worstCase ? s.kicks : s.silence;
    std::vector<float> left (blockSize), right (blockSize);
    double engineNs = 0.0, floorNs = 0.0;
    int position = 0;

    // Each iteration is a round of blocks through the engine and then the same blocks through
    // the floor, so the clock reads cost next to nothing per sample.
    for (auto _ : state)
    {
        const auto t0 = threadCpuNs();

        for (int b = 0; b < blocksPerRound; ++b)
        {
            const auto p = (position + b * blockSize) % signalLength;

            // Fresh input every block, as from a host; ducking the same buffer over and over
            // would drive it into denormals.
            std::memcpy (left.data(), s.left.data() + p, sizeof (float) * blockSize);
            std::memcpy (right.data(), s.right.data() + p, sizeof (float) * blockSize);
            ducker->process (left.data(), right.data(), sidechain.data() + p, blockSize);
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
            benchmark::ClobberMemory();
        }

        const auto t1 = threadCpuNs();

        for (int b = 0; b < blocksPerRound; ++b)
            floor.process (sidechain.data() + (position + b * blockSize) % signalLength, blockSize);

        const auto t2 = threadCpuNs();
        engineNs += t1 - t0;
        floorNs += t2 - t1;
        position = (position + blocksPerRound * blockSize) % signalLength;
    }

    setNsPerSample (state, engineNs, blocksPerRound);

    if (floorNs > 0.0)
        state.counters["ratio_to_floor"] = engineNs / floorNs;
}

void broadbandIdle (benchmark::State& state) { runEngine (state, false); }
void broadbandWorstCase (benchmark::State& state) { runEngine (state, true); }
} // namespace

BENCHMARK (broadbandFloorEightSections);
BENCHMARK (broadbandIdle)->Arg (5);
BENCHMARK (broadbandWorstCase)->ArgName ("releaseShape")->Arg (5)->Arg (1);
