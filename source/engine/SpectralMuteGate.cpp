#include "SpectralMuteGate.h"

#include "MuteGate.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace
{
// Window length in whole samples; NaN, negative and huge lengths cannot reach the int conversion.
int windowLengthSamples (float lookaheadMs, float muteLengthMs, double sampleRate) noexcept
{
    const double samples = static_cast<double> (lookaheadMs + muteLengthMs) * sampleRate / 1000.0;

    if (! (samples > 0.0))
        return 0;

    return static_cast<int> (std::min (samples, static_cast<double> (SpectralMuteGate::kMaxWindowSamples)));
}
} // namespace

void SpectralMuteGate::prepare (double sampleRate) noexcept
{
    peakDecay = std::exp (-1.0f / (static_cast<float> (sampleRate) * 0.010000001f));
}

void SpectralMuteGate::configure (bool shouldBeEnabled, float lookaheadMs, float muteLengthMs, double sampleRate) noexcept
{
    const bool wasEnabled = enabled;
    enabled = shouldBeEnabled;
    windowSamples = windowLengthSamples (lookaheadMs, muteLengthMs, sampleRate);

    if (! enabled)
    {
        endWindowAndForget();
    }
    else if (! wasEnabled)
    {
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

    if (! quiet && peak < 0.001f)
        quiet = true;

    if (quiet && peak >= 0.01f && prevPeak < 0.01f && ! active && ! pending && ! armed)
    {
        pending = true;
        quiet = false;
        pendingCount = kAlignmentDelay;
    }

    if (pending && --pendingCount < 1)
    {
        pending = false;
        armed = true;
        searchCountdown = kZeroCrossingSearch;
    }

    if (armed)
    {
        const bool crossed = (previousOutput >= 0.0f && output < 0.0f) || (previousOutput < 0.0f && output >= 0.0f);

        if (crossed || std::abs (output) < 0.001f || --searchCountdown <= 0)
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
