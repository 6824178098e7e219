/*
 * Sets up and runs per-channel ring buffers that delay audio by whole samples, and sets one
 * engine's main and sidechain delays. prepare must run first: it fixes bufferSize, which every
 * later read and write wraps against. The delay stays at or below maxDelaySamples, so a read never
 * reaches samples the current chunk has not yet written.
 */
#include "LookaheadDelay.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
void LookaheadDelay::prepare (double newSampleRate, int maxBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    const auto maxDelay = sampleRate * maxDelayMs / 1000.0;
    maxDelaySamples = (int) std::round (maxDelay);
    // The extra block-size room lets processChannel take whole chunks. For example, 25 ms at 48
    // kHz is 1200 samples; with 512-sample blocks bufferSize is 1712, so with any delay up to 1200
    // a chunk can hold at least 512 samples.
    bufferSize = (int) std::ceil (maxDelay) + std::max (maxBlockSize, 1);

    numChannels = std::max (numChannels, 0);
    channels.resize ((size_t) numChannels);

    for (auto& ring : channels)
        ring.assign ((size_t) bufferSize, 0.0f);

    writePositions.assign ((size_t) numChannels, 0);
    delaySamples = maxDelaySamples;
}

void LookaheadDelay::setDelayMs (float ms) noexcept
{
    auto samples = (double) ms * sampleRate / 1000.0;

    // Also catches NaN: anything not positive is no delay.
    if (! (samples > 0.0))
        samples = 0.0;

    // The rounded value of something clamped to the integer maxDelaySamples cannot exceed it.
    delaySamples = (int) std::round (std::min (samples, (double) maxDelaySamples));
}

void LookaheadDelay::clear() noexcept
{
    for (auto& ring : channels)
        std::fill (ring.begin(), ring.end(), 0.0f);

    std::fill (writePositions.begin(), writePositions.end(), 0);
}

void LookaheadDelay::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numChannels = std::min (getNumChannels(), buffer.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
        processChannel (c, buffer.getWritePointer (c), buffer.getNumSamples());
}

void LookaheadDelay::processChannel (int channel, float* samples, int numSamples) noexcept
{
    if (samples == nullptr || channel < 0 || channel >= getNumChannels() || bufferSize <= 0)
        return;

    auto* ring = channels[(size_t) channel].data();
    auto w = writePositions[(size_t) channel];

    // Writing a whole chunk before reading it back gives the same samples as the per-sample
    // step as long as the chunk cannot overwrite what it still has to read: at most
    // bufferSize - delaySamples samples, which is at least the prepared block size.
    const auto maxChunk = bufferSize - delaySamples;

    while (numSamples > 0)
    {
        const auto chunk = std::min (numSamples, maxChunk);

        const auto firstWrite = std::min (chunk, bufferSize - w);
        std::copy (samples, samples + firstWrite, ring + w);
        std::copy (samples + firstWrite, samples + chunk, ring);

        // The read starts delaySamples behind this chunk's first write and wraps at bufferSize.
        // With a delay of 0 it reads back the samples just written.
        auto r = w - delaySamples;

        if (r < 0)
            r += bufferSize;

        const auto firstRead = std::min (chunk, bufferSize - r);
        std::copy (ring + r, ring + r + firstRead, samples);
        std::copy (ring, ring + (chunk - firstRead), samples + firstRead);

        w = (w + chunk) % bufferSize;
        samples += chunk;
        numSamples -= chunk;
    }

    writePositions[(size_t) channel] = w;
}

void applyLookahead (LookaheadDelay& mainDelay, LookaheadDelay& sidechainDelay, float& lastAppliedMs,
                     bool inputEnabled, float lookaheadMs) noexcept
{
    const auto wanted = inputEnabled ? std::max (lookaheadMs, 0.0f) : 0.0f;

    // A change of 0.001 ms or less leaves both delays as they are.
    if (std::abs (wanted - lastAppliedMs) > 0.001f)
    {
        lastAppliedMs = wanted;
        mainDelay.setDelayMs (lastAppliedMs);
        // With a negative lookahead of -5 ms, wanted is 0, so the main signal is not delayed and
        // the sidechain is delayed by 5 ms instead. Otherwise the sidechain gets 0.
        sidechainDelay.setDelayMs (inputEnabled ? lastAppliedMs - lookaheadMs : 0.0f);
    }
}
} // namespace Quorvane
