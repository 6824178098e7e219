#include "DuckingEnvelope.h"

#include "ReleaseShapes.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Quorvane
{
namespace
{
    // True when every sample is below the trigger level (NaN counts as loud, as in the step).
    bool isQuiet (const float* detector, int numSamples) noexcept
    {
        int loud = 0;

        for (int i = 0; i < numSamples; ++i)
            loud |= ! (std::abs (detector[i]) < DuckingEnvelope::triggerLevel) ? 1 : 0;

        return loud == 0;
    }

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

// Forced inline so the block loop below keeps the state of its local copy in registers.
forcedinline float DuckingEnvelope::step (float x) noexcept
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

float DuckingEnvelope::process (float x) noexcept
{
    return step (x);
}

void DuckingEnvelope::process (const float* detector, float* gains, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (! enabled)
    {
        std::fill (gains, gains + numSamples, 1.0f);
        return;
    }

    // At rest, with the detector already past the quiet count, a block that stays below the
    // trigger level only counts quiet samples: every step zeroes the peak, keeps the target at
    // 1 and leaves the gain at 1. Taking that in one go is what makes an idle engine cheap.
    if (gain == 1.0f && target == 1.0f && ! holding && ! releasing && quietCount >= quietSamplesToForget - 1
        && isQuiet (detector, numSamples))
    {
        std::fill (gains, gains + numSamples, 1.0f);
        peak = 0.0f;
        quietCount = numSamples > std::numeric_limits<int>::max() - quietCount ? std::numeric_limits<int>::max()
                                                                              : quietCount + numSamples;
        return;
    }

    // Stepping a local copy lets the compiler keep the state in registers; on the members
    // every store to gains[] could alias them and forces a reload.
    auto local = *this;

    for (int i = 0; i < numSamples; ++i)
        gains[i] = local.step (detector[i]);

    *this = local;
}
} // namespace Quorvane
