#include "DuckingEnvelope.h"

#include "ReleaseShapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Quorvane
{
namespace
{
    // Truncates towards zero like a plain cast, but absurd or NaN times cannot overflow the int.
    int truncatedSamples (double samples) noexcept
    {
        if (! (samples > 0.0))
            return 0;

        return samples >= (double) std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                    : (int) samples;
    }
} // namespace

void DuckingEnvelope::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    peakDecay = (float) std::exp (-1.0 / (sampleRate * 0.01));
    updateDerivedValues();
    reset();
}

void DuckingEnvelope::reset() noexcept
{
    peak = 0.0f;
    gain = 1.0f;
    target = 1.0f;
    holding = false;
    releasing = false;
    holdCounter = 0;
    releaseCounter = 0;
    releaseStart = 1.0f;
    quietCount = 0;
}

void DuckingEnvelope::setParameters (float newDuckAmount, float newAttackMs, float newReleaseMs,
                                     float newHoldMs, int newReleaseShape) noexcept
{
    duckAmount = newDuckAmount;
    attackMs = newAttackMs;
    releaseMs = newReleaseMs;
    holdMs = newHoldMs;
    releaseShape = newReleaseShape;
    updateDerivedValues();
}

void DuckingEnvelope::updateDerivedValues() noexcept
{
    attackCoef = attackMs > 0.1f ? (float) std::exp (-1.0 / (attackMs * 0.001 * sampleRate)) : 0.0f;
    holdSamples = truncatedSamples (holdMs * sampleRate / 1000.0);
    releaseSamples = std::max (1, truncatedSamples (releaseMs * sampleRate / 1000.0));
}

float DuckingEnvelope::process (float x) noexcept
{
    if (! enabled)
        return 1.0f;

    if (duckAmount < 0.001f)
    {
        gain = 1.0f;
        return 1.0f;
    }

    const auto a = std::abs (x);
    peak = a > peak ? a : peak * peakDecay;

    if (a < triggerLevel)
    {
        // Saturates instead of wrapping after hours of silence.
        if (quietCount < std::numeric_limits<int>::max())
            ++quietCount;

        if (quietCount >= quietSamplesToForget)
            peak = 0.0f;
    }
    else
    {
        quietCount = 0;
    }

    if (peak <= triggerLevel)
        target = 1.0f;
    else if (duckAmount >= 0.99f)
        target = 0.0f;
    else
        target = 1.0f - duckAmount;

    target = std::min (target, 1.0f);

    if (gain > target)
    {
        holding = false;
        releasing = false;
        holdCounter = holdSamples;
        releaseCounter = 0;
        gain = attackCoef > 0.0f ? (1.0f - attackCoef) * target + attackCoef * gain : target;
    }
    else if (gain < target)
    {
        bool advanceRelease = true;

        if (! releasing && ! holding && holdSamples > 0)
        {
            holding = true;
            holdCounter = holdSamples;
        }

        if (holding)
        {
            if (--holdCounter < 1)
            {
                releaseStart = gain;
                holding = false;
                releasing = true;
                releaseCounter = 0;
            }
            else
            {
                advanceRelease = false;
            }
        }
        else if (! releasing)
        {
            releaseStart = gain;
            releasing = true;
            releaseCounter = 0;
        }

        if (advanceRelease)
        {
            ++releaseCounter;
            const auto p = (float) releaseCounter / (float) releaseSamples;

            if (p >= 1.0f)
            {
                gain = 1.0f;
                releasing = false;
            }
            else
            {
                gain = releaseStart + (1.0f - releaseStart) * shapeBroadband (releaseShape, p);
            }
        }
    }

    gain = std::max (std::min (gain, 1.0f), 0.0f);

    if (target == 0.0f && gain < 0.001f)
        gain = 0.0f;

    return gain;
}
} // namespace Quorvane
