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

void BroadbandDucker::setInputSettings (int inputIndex, const InputSettings& newSettings) noexcept
{
    if (inputIndex != 0)
        return;

    settings = newSettings;
    envelope.setEnabled (settings.enabled);
    envelope.setParameters (settings.duckAmount, settings.attackMs, settings.releaseMs, settings.holdMs,
                            settings.releaseShape);
    muteGate.configure (settings.muteEnabled, settings.lookaheadMs, settings.muteLengthMs);
}

void BroadbandDucker::setSidechainFilters (int inputIndex, bool hpEnabled, float hpHz, int hpSlope,
                                           bool lpEnabled, float lpHz, int lpSlope) noexcept
{
    if (inputIndex != 0)
        return;

    conditioner.setHighPassEnabled (hpEnabled);
    conditioner.setHighPassFrequency (hpHz);
    conditioner.setHighPassSlope (hpSlope);
    conditioner.setLowPassEnabled (lpEnabled);
    conditioner.setLowPassFrequency (lpHz);
    conditioner.setLowPassSlope (lpSlope);
}

void BroadbandDucker::recomputeCoefficients (int inputIndex) noexcept
{
    if (inputIndex == 0)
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

    if (left == nullptr || right == nullptr || numSamples <= 0 || mainDelay.getBufferSize() <= 0)
        return;

    mainDelay.processChannel (0, left, numSamples);
    mainDelay.processChannel (1, right, numSamples);

    float rawMax = 0.0f;
    float clampedMax = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto s = sidechainDelay.processSample (0, sidechainOrNull != nullptr ? sidechainOrNull[i] : 0.0f);
        const auto d = conditioner.process (s);
        const auto g = envelope.process (d);
        rawMax = std::max (rawMax, 1.0f - g);

        const auto m = left[i];
        const auto t = muteGate.process (d, m, previousMainSample);
        previousMainSample = m;

        const auto e = std::max (std::min (g, 1.0f), 0.0f);
        clampedMax = std::max (clampedMax, 1.0f - e);

        // Pump mode sits the signal 6 dB up and dips from there, so it has no ceiling at unity.
        const auto finalGain = pumpEnabled ? 2.0f * e * t : std::min (1.0f, t * e);
        left[i] *= finalGain;
        right[i] *= finalGain;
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
