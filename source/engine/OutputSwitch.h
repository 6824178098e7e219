#pragma once

#include "SidechainConditioner.h"

#include <array>
#include <vector>

namespace Quorvane
{
// What leaves the plug-in: the processed main signal, the main input itself (bypass) or the
// sidechain as the detector hears it, after its high- and low-pass (listen). The two others are
// delayed by the latency the processed path has at that moment, so every source lines up with
// the processed signal. A change of source crossfades linearly over kFadeMs.
//
// Every block, capture() takes the unprocessed main and the sidechain before the engines run and
// render() mixes the sources into the processed buffer after them. While the processed signal is
// the only source, render() leaves the buffer as it is. Audio thread, after prepare().
class OutputSwitch
{
public:
    enum class Source
    {
        processed,
        dry,
        sidechain
    };

    static constexpr double kFadeMs = 15.0;
    // Samples the listen filter runs over before the first sample it is heard with.
    static constexpr int kFilterWarmUp = 1024;

    // Sizes the delay lines for blocks of up to maxBlockSize samples and delays up to maxLatency.
    // Starts on the processed signal with nothing to fade. Audio thread before processing.
    void prepare (double sampleRate, int maxBlockSize, int maxLatency);

    // The longest block render() can take in one piece. Any thread that owns the object.
    int getMaxBlockSize() const noexcept { return maxBlock; }

    // Audio thread. The source to fade to; the first render after prepare() starts on it.
    void setSource (Source newSource) noexcept { target = newSource; }
    Source getSource() const noexcept { return target; }

    // Audio thread. The listen filter's settings, as the detector's sidechain conditioner has them.
    void setSidechainFilters (bool hpOn, float hpHz, int hpSlope, bool lpOn, float lpHz, int lpSlope) noexcept;

    // Audio thread. Stores a block of the main input (left, right) and of the sidechain (null
    // reads as silence), before anything changes them.
    void capture (const float* left, const float* right, const float* sidechain, int numSamples) noexcept;

    // Audio thread. Mixes the sources into the processed block (the block last captured, of at
    // most getMaxBlockSize() samples), delaying the others by latency samples.
    void render (float* left, float* right, int numSamples, int latency) noexcept;

    // Audio thread. True while the buffer is the processed signal alone and no fade runs.
    bool isProcessedOnly() const noexcept;

private:
    static constexpr int kNumSources = 3;

    float delayedSample (const std::vector<float>& ring, int blockStart, int index, int latency) const noexcept;
    void warmUpListenFilter (int latency) noexcept;

    std::vector<float> dryLeft, dryRight, sidechainRaw, sidechainHeard;
    int ringSize = 0;
    int writePosition = 0;
    int maxBlock = 0;
    int maxDelay = 0;
    int fadeSamples = 1;
    float fadeStep = 1.0f;

    Source target = Source::processed;
    std::array<float, kNumSources> gains { 1.0f, 0.0f, 0.0f };
    bool started = false;
    bool listenFilterRunning = false;
    SidechainConditioner listenFilter;
};
} // namespace Quorvane
