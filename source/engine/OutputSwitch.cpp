#include "OutputSwitch.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
void OutputSwitch::prepare (double sampleRate, int maxBlockSize, int maxLatency)
{
    maxBlock = std::max (1, maxBlockSize);
    maxDelay = std::max (0, maxLatency);
    ringSize = maxBlock + maxDelay + kFilterWarmUp + 1;

    for (auto* ring : { &dryLeft, &dryRight, &sidechainRaw, &sidechainHeard })
        ring->assign ((size_t) ringSize, 0.0f);

    writePosition = 0;
    fadeSamples = std::max (1, (int) std::lround (kFadeMs * sampleRate / 1000.0));
    fadeStep = 1.0f / (float) fadeSamples;
    started = false;
    listenFilterRunning = false;

    listenFilter.prepare (sampleRate);
}

void OutputSwitch::setSidechainFilters (bool hpOn, float hpHz, int hpSlope, bool lpOn, float lpHz, int lpSlope) noexcept
{
    listenFilter.setFilters (hpOn, hpHz, hpSlope, lpOn, lpHz, lpSlope);
}

void OutputSwitch::capture (const float* left, const float* right, const float* sidechain, int numSamples) noexcept
{
    if (ringSize == 0 || numSamples <= 0)
        return;

    // Written in at most two runs, where the ring wraps.
    auto position = writePosition;
    auto done = 0;
    while (done < numSamples)
    {
        const auto run = std::min (numSamples - done, ringSize - position);
        std::copy (left + done, left + done + run, dryLeft.begin() + position);
        std::copy (right + done, right + done + run, dryRight.begin() + position);
        if (sidechain != nullptr)
            std::copy (sidechain + done, sidechain + done + run, sidechainRaw.begin() + position);
        else
            std::fill (sidechainRaw.begin() + position, sidechainRaw.begin() + position + run, 0.0f);

        if (listenFilterRunning)
        {
            std::copy (sidechainRaw.begin() + position, sidechainRaw.begin() + position + run, sidechainHeard.begin() + position);
            listenFilter.filterOnly (sidechainHeard.data() + position, run);
        }

        done += run;
        position = (position + run) % ringSize;
    }
    writePosition = position;
}

float OutputSwitch::delayedSample (const std::vector<float>& ring, int blockStart, int index, int latency) const noexcept
{
    auto position = blockStart + index - latency;
    while (position < 0)
        position += ringSize;
    return ring[(size_t) (position % ringSize)];
}

void OutputSwitch::warmUpListenFilter (int latency) noexcept
{
    // The filter starts from silence on samples older than any it will be heard with, so that what
    // is heard first has settled. It then runs on every captured block while listening.
    listenFilter.reset();
    const auto span = std::min (ringSize - 1, latency + kFilterWarmUp + maxBlock);
    auto position = ((writePosition - span) % ringSize + ringSize) % ringSize;
    auto done = 0;
    while (done < span)
    {
        const auto run = std::min (span - done, ringSize - position);
        std::copy (sidechainRaw.begin() + position, sidechainRaw.begin() + position + run, sidechainHeard.begin() + position);
        listenFilter.filterOnly (sidechainHeard.data() + position, run);
        done += run;
        position = (position + run) % ringSize;
    }
    listenFilterRunning = true;
}

bool OutputSwitch::isProcessedOnly() const noexcept
{
    return target == Source::processed && gains[0] == 1.0f && gains[1] == 0.0f && gains[2] == 0.0f;
}

void OutputSwitch::render (float* left, float* right, int numSamples, int latency) noexcept
{
    if (ringSize == 0 || numSamples <= 0)
        return;

    const auto targetIndex = (size_t) target;

    if (! started)
    {
        // A host that starts bypassed hears the delayed input from the very first sample.
        gains = { 0.0f, 0.0f, 0.0f };
        gains[targetIndex] = 1.0f;
        started = true;
    }

    const auto listenNeeded = target == Source::sidechain || gains[2] > 0.0f;
    latency = std::clamp (latency, 0, maxDelay);

    if (listenNeeded && ! listenFilterRunning)
        warmUpListenFilter (latency);

    if (isProcessedOnly())
    {
        listenFilterRunning = false;
        return;
    }

    numSamples = std::min (numSamples, maxBlock);
    const auto blockStart = ((writePosition - numSamples) % ringSize + ringSize) % ringSize;

    for (int i = 0; i < numSamples; ++i)
    {
        for (size_t s = 0; s < gains.size(); ++s)
            gains[s] = s == targetIndex ? std::min (1.0f, gains[s] + fadeStep) : std::max (0.0f, gains[s] - fadeStep);

        // A source at zero gain is left out, so a non-finite sample in it cannot reach the output.
        auto outLeft = 0.0f;
        auto outRight = 0.0f;

        if (gains[0] > 0.0f)
        {
            outLeft += gains[0] * left[i];
            outRight += gains[0] * right[i];
        }
        if (gains[1] > 0.0f)
        {
            outLeft += gains[1] * delayedSample (dryLeft, blockStart, i, latency);
            outRight += gains[1] * delayedSample (dryRight, blockStart, i, latency);
        }
        if (gains[2] > 0.0f)
        {
            const auto heard = gains[2] * delayedSample (sidechainHeard, blockStart, i, latency);
            outLeft += heard;
            outRight += heard;
        }

        left[i] = outLeft;
        right[i] = outRight;
    }

    if (target != Source::sidechain && gains[2] == 0.0f)
        listenFilterRunning = false;
}
} // namespace Quorvane
