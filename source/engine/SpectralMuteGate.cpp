/*
 * Runs a per-sample mute window that follows a rising edge in the sidechain. A peak follower
 * detects an onset, a delay of kAlignmentDelay calls follows, and the gate then waits for an
 * output zero crossing or for kZeroCrossingSearch calls to pass. The window lasts windowSamples
 * with gain from MuteGate::windowGain. configure and reset clear the state through
 * endWindowAndForget.
 */
#include "SpectralMuteGate.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
void SpectralMuteGate::prepare (double sampleRate) noexcept
{
    peakDecay = MuteGate::peakDecayFor (sampleRate);
}

void SpectralMuteGate::configure (bool shouldBeEnabled, float lookaheadMs, float muteLengthMs, double sampleRate) noexcept
{
    const bool wasEnabled = enabled;
    enabled = shouldBeEnabled;
    windowSamples = MuteGate::windowLength (lookaheadMs, muteLengthMs, sampleRate);

    if (! enabled)
    {
        endWindowAndForget();
    }
    else if (! wasEnabled)
    {
        // Starts the follower from 0 so that the first loud sample counts as a rising edge.
        peak = 0.0f;
        prevPeak = 0.0f;
    }
}

void SpectralMuteGate::reset() noexcept
{
    endWindowAndForget();
}

void SpectralMuteGate::endWindowAndForget() noexcept
{
    active = false;
    counter = 0;
    gain = 1.0f;
    peak = 0.0f;
    prevPeak = 0.0f;
    pending = false;
    pendingCount = 0;
    armed = false;
    searchCountdown = 0;
    quiet = true;
}

float SpectralMuteGate::process (float detector, float output, float previousOutput, int fadeSamples) noexcept
{
    const float a = std::abs (detector);
    peak = a > peak ? a : peak * peakDecay;

    // Hysteresis: a new onset is possible only after the peak has fallen below 0.001.
    if (! quiet && peak < 0.001f)
        quiet = true;

    // An onset is accepted only while no delay, search or window is in progress.
    if (quiet && peak >= 0.01f && prevPeak < 0.01f && ! active && ! pending && ! armed)
    {
        pending = true;
        quiet = false;
        pendingCount = kAlignmentDelay;
    }

    // The countdown already ticks on the onset call, so arming happens kAlignmentDelay − 1 calls
    // after the onset.
    if (pending && --pendingCount < 1)
    {
        pending = false;
        armed = true;
        searchCountdown = kZeroCrossingSearch;
    }

    if (armed)
    {
        // Short-circuit: the search countdown ticks only on calls without a zero crossing.
        if (MuteGate::isZeroCrossing (previousOutput, output) || --searchCountdown <= 0)
        {
            armed = false;
            active = true;
            counter = windowSamples;
        }
    }

    prevPeak = peak;

    if (active)
    {
        // The same fade-out, silence and fade-in as the broadband gate's window.
        gain = MuteGate::windowGain (counter, windowSamples, fadeSamples);
        --counter;

        if (counter < 1)
        {
            active = false;
            gain = 1.0f;
        }
    }

    return std::min (gain, 1.0f);
}
} // namespace Quorvane
