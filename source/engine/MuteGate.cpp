/*
 * Runs the mute gate's per-sample state machine. A 10 ms peak follower on the detector arms the
 * gate on a rising crossing of the trigger level; a zero crossing or a countdown then opens a
 * window shaped by windowGain, and a refractory count follows. The block process works on a copy
 * of the object, passes idle stretches to stepWhileIdle and hands arming and windowed samples to
 * step.
 */
#include "MuteGate.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace Quorvane
{
int MuteGate::windowLength (double samples) noexcept
{
    if (! (samples > 0.0))
        return 0;

    return (int) std::min (samples, (double) maxWindowSamples);
}

float MuteGate::peakDecayFor (double sampleRate) noexcept
{
    // The time constant is sampleRate × 0.01 samples: at 44100 Hz that is 441, so the factor is
    // exp(-1/441), about 0.9977.
    return std::exp (-1.0f / ((float) sampleRate * 0.010000001f));
}

void MuteGate::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    peakDecay = peakDecayFor (sampleRate);
    fadeSamples = windowLength (sampleRate * 0.5 / 1000.0);
    refractorySamples = windowLength (sampleRate * 50.0 / 1000.0);
    reset();
}

void MuteGate::configure (bool shouldBeEnabled, float lookaheadMs, float muteLengthMs) noexcept
{
    const auto wasEnabled = enabled;
    enabled = shouldBeEnabled;
    windowSamples = windowLength (lookaheadMs, muteLengthMs, sampleRate);

    // Switching on from off clears the peak, so a detector that is already loud counts as a rising
    // crossing. A reconfigure while enabled keeps the peak, trigger and window state.
    if (! enabled)
        reset();
    else if (! wasEnabled)
    {
        peak = 0.0f;
        prevPeak = 0.0f;
    }
}

void MuteGate::reset() noexcept
{
    active = false;
    counter = 0;
    gain = 1.0f;
    peak = 0.0f;
    prevPeak = 0.0f;
    refractory = 0;
    forgetTrigger();
}

void MuteGate::forgetTrigger() noexcept
{
    // A trigger left armed here would open a window later with no trigger behind it.
    armed = false;
    searchCountdown = 0;
}

float MuteGate::windowGain (int samplesLeft, int windowSamples, int fadeSamples) noexcept
{
    // With windowSamples 100 and fadeSamples 10: samplesLeft 100 gives 1, 95 gives 0.5, 91 gives
    // 0.1, 50 gives 0, 5 gives 0.5 and 1 gives 0.9.
    const auto f = std::max (1, fadeSamples);

    if (samplesLeft > windowSamples - f)
        return 1.0f - (float) (windowSamples - samplesLeft) / (float) f;

    if (samplesLeft <= f)
        return 1.0f - (float) samplesLeft / (float) f;

    return 0.0f;
}

// Forced inline so the block loop below keeps the state of its local copy in registers.
forcedinline float MuteGate::step (float detector, float mainSample, float previousMainSample) noexcept
{
    if (! enabled)
        return 1.0f;

    if (refractory > 0)
        --refractory;

    const auto a = std::abs (detector);
    peak = a > peak ? a : peak * peakDecay;

    // Only a rising edge arms the gate: prevPeak must still be below the level, so a detector that
    // stays loud arms once until its peak falls back under 0.01.
    if (peak >= triggerLevel && prevPeak < triggerLevel && ! active && ! armed && refractory == 0)
    {
        armed = true;
        searchCountdown = zeroCrossingSearch;
    }

    prevPeak = peak;

    if (armed)
    {
        // The || skips the countdown on a zero crossing. Otherwise the window opens on the 64th
        // armed step at the latest.
        if (isZeroCrossing (previousMainSample, mainSample) || --searchCountdown <= 0)
        {
            armed = false;
            active = true;
            counter = windowSamples;
        }
    }

    if (active)
    {
        gain = windowGain (counter, windowSamples, fadeSamples);
        --counter;

        if (counter < 1)
        {
            active = false;
            gain = 1.0f;
            refractory = refractorySamples;
        }
    }

    return std::min (gain, 1.0f);
}

forcedinline int MuteGate::stepWhileIdle (const float* detector, float* factors, int start, int end) noexcept
{
    // step's operations for a gate that is neither armed nor active, in step's order; the sample
    // whose peak would arm the gate goes to step untouched.
    const auto factor = std::min (gain, 1.0f);
    auto i = start;

    for (; i < end; ++i)
    {
        const auto nextRefractory = refractory > 0 ? refractory - 1 : refractory;
        const auto a = std::abs (detector[i]);
        const auto nextPeak = a > peak ? a : peak * peakDecay;

        // Breaks before storing anything, so step redoes this sample from the unchanged state and
        // arms the gate.
        if (nextPeak >= triggerLevel && prevPeak < triggerLevel && nextRefractory == 0)
            break;

        refractory = nextRefractory;
        peak = nextPeak;
        prevPeak = nextPeak;
        factors[i] = factor;
    }

    return i;
}

float MuteGate::process (float detector, float mainSample, float previousMainSample) noexcept
{
    return step (detector, mainSample, previousMainSample);
}

void MuteGate::process (const float* detector, const float* mainSamples, float& previousMainSample,
                        float* factors, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (! enabled)
    {
        std::fill (factors, factors + numSamples, 1.0f);
    }
    else
    {
        // A local copy keeps the state in registers (see DuckingEnvelope's block process).
        auto local = *this;
        auto previous = previousMainSample;

        for (int i = 0; i < numSamples; ++i)
        {
            // Most of the time the gate only follows the detector's peak; that runs on its own.
            if (! local.active && ! local.armed)
            {
                i = local.stepWhileIdle (detector, factors, i, numSamples);

                if (i == numSamples)
                    break;

                // step needs the main sample before i. The idle stretch skipped over it, so it is
                // read from mainSamples, or taken from the caller when i is 0.
                previous = i > 0 ? mainSamples[i - 1] : previous;
            }

            factors[i] = local.step (detector[i], mainSamples[i], previous);
            previous = mainSamples[i];
        }

        *this = local;
    }

    // This is updated even while the gate is disabled, so the first zero-crossing test after
    // enabling compares against the real previous sample.
    previousMainSample = mainSamples[numSamples - 1];
}
} // namespace Quorvane
