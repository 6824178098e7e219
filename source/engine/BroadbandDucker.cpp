#include "BroadbandDucker.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
void BroadbandDucker::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;

    mainDelay.prepare (sampleRate, maxBlockSize, 2);
    sidechainDelay.prepare (sampleRate, maxBlockSize, 1);
    mainDelay.setDelayMs (0.0f);
    sidechainDelay.setDelayMs (0.0f);
    lastAppliedLookaheadMs = 0.0f;

    envelope.prepare (sampleRate);
    conditioner.prepare (sampleRate);
    muteGate.prepare (sampleRate);

    // The window length is counted in samples, so it follows the new rate.
    muteGate.configure (settings.muteEnabled, settings.lookaheadMs, settings.muteLengthMs);

    const auto scratchSize = (size_t) std::max (maxBlockSize, 1);
    detectorBuffer.assign (scratchSize, 0.0f);
    gainBuffer.assign (scratchSize, 1.0f);
    muteBuffer.assign (scratchSize, 1.0f);

    reset();
}

void BroadbandDucker::reset() noexcept
{
    mainDelay.clear();
    sidechainDelay.clear();
    envelope.reset();
    conditioner.reset();
    blockRawReduction = 0.0f;
    blockClampedReduction = 0.0f;
    muteGate.reset();
}

void BroadbandDucker::setInputSettings (const InputSettings& newSettings) noexcept
{
    settings = newSettings;
    envelope.setEnabled (settings.enabled);
    envelope.setParameters (settings.duckAmount, settings.attackMs, settings.releaseMs, settings.holdMs,
                            settings.releaseShape);
    muteGate.configure (settings.muteEnabled, settings.lookaheadMs, settings.muteLengthMs);
}

void BroadbandDucker::setSidechainFilters (bool hpEnabled, float hpHz, int hpSlope,
                                           bool lpEnabled, float lpHz, int lpSlope) noexcept
{
    conditioner.setFilters (hpEnabled, hpHz, hpSlope, lpEnabled, lpHz, lpSlope);
}

void BroadbandDucker::recomputeCoefficients() noexcept
{
    conditioner.recomputeCoefficients();
}

void BroadbandDucker::applyLookahead() noexcept
{
    Quorvane::applyLookahead (mainDelay, sidechainDelay, lastAppliedLookaheadMs, settings.enabled,
                              settings.lookaheadMs);
}

void BroadbandDucker::process (float* left, float* right, const float* sidechainOrNull, int numSamples) noexcept
{
    blockRawReduction = 0.0f;
    blockClampedReduction = 0.0f;

    if (left == nullptr || right == nullptr || numSamples <= 0 || detectorBuffer.empty())
        return;

    mainDelay.processChannel (0, left, numSamples);
    mainDelay.processChannel (1, right, numSamples);

    float rawMax = 0.0f;
    float clampedMax = 0.0f;
    const auto scratchSize = (int) detectorBuffer.size();

    // The parts keep no state that depends on each other, so running each over a chunk in turn
    // gives exactly the samples of a sample-by-sample pass.
    for (int start = 0; start < numSamples; start += scratchSize)
    {
        const auto n = std::min (scratchSize, numSamples - start);
        auto* d = detectorBuffer.data();
        auto* g = gainBuffer.data();
        auto* t = muteBuffer.data();
        auto* l = left + start;
        auto* r = right + start;

        if (sidechainOrNull != nullptr)
            std::copy (sidechainOrNull + start, sidechainOrNull + start + n, d);
        else
            std::fill (d, d + n, 0.0f);

        sidechainDelay.processChannel (0, d, n);
        conditioner.process (d, n);

        // With the input and its mute window off, the envelope and the mute gate only hand out
        // gains of 1: every final gain is 1 (2 with pump) and no reduction is reached. Skipping
        // them leaves the same samples and the same state.
        if (! settings.enabled && ! muteGate.isEnabled())
        {
            previousMainSample = l[n - 1];

            if (pumpEnabled)
            {
                juce::FloatVectorOperations::multiply (l, 2.0f, n);
                juce::FloatVectorOperations::multiply (r, 2.0f, n);
            }

            continue;
        }

        envelope.process (d, g, n);
        muteGate.process (d, l, previousMainSample, t, n);

        // 1 - g falls as g rises (also after rounding), so the largest reduction is 1 minus the
        // smallest gain.
        const auto minGain = juce::FloatVectorOperations::findMinimum (g, n);
        rawMax = std::max (rawMax, 1.0f - minGain);
        clampedMax = std::max (clampedMax, 1.0f - std::max (std::min (minGain, 1.0f), 0.0f));

        // Final gain, in place of g: E = g limited to 0..1, then 2 E t in pump mode (which sits
        // the signal 6 dB up and dips from there, so it has no ceiling) or min(1, t E).
        applyFinalGain (g, t, l, r, pumpEnabled, n);
    }

    if (std::abs (outputGain - 1.0f) > 1.0e-4f)
    {
        juce::FloatVectorOperations::multiply (left, outputGain, numSamples);
        juce::FloatVectorOperations::multiply (right, outputGain, numSamples);
    }

    blockRawReduction = rawMax;
    blockClampedReduction = clampedMax;
}
} // namespace Quorvane
