#pragma once

#include <cmath>

namespace Quorvane
{
// Optional hard mute of the main signal after a sidechain trigger. A rising crossing of
// -40 dBFS arms the gate; the window then opens at the next zero crossing of the main signal
// (or after 64 samples), fades out, stays silent, fades back in and is followed by 50 ms in
// which no new window can arm. The window length includes the lookahead so the silence covers
// the transient that the lookahead moved ahead of the main signal.
class MuteGate
{
public:
    static constexpr float triggerLevel = 0.01f;
    static constexpr int zeroCrossingSearch = 64;
    static constexpr int maxWindowSamples = 1000000;

    // Computes the peak fall time and the fade and refractory lengths for the rate, and clears
    // the state. Audio thread before processing (prepareToPlay).
    void prepare (double sampleRate) noexcept;

    // Switches the gate and sets the window length. Turning it off ends any window and forgets
    // any pending trigger; turning it on starts the peak follower from silence. Audio thread.
    void configure (bool shouldBeEnabled, float lookaheadMs, float muteLengthMs) noexcept;

    // Forgets any trigger, window, refractory time and peak. Audio thread.
    void reset() noexcept;

    // One step: detector = conditioned sidechain sample, mainSample = main channel 0 before this
    // step's gain, previousMainSample = the one before it. Returns the mute factor (1 = open).
    // Audio thread.
    float process (float detector, float mainSample, float previousMainSample) noexcept;

    // The same for numSamples steps, one mute factor each. previousMainSample carries the last
    // main sample from one call to the next and is updated whether or not the gate is enabled.
    // Audio thread.
    void process (const float* detector, const float* mainSamples, float& previousMainSample,
                  float* factors, int numSamples) noexcept;

    // Gain of a running window with samplesLeft of its windowSamples to go: a linear fade out
    // over the first fadeSamples (at least 1), silence, and a fade back in over the last ones.
    // Any thread.
    static float windowGain (int samplesLeft, int windowSamples, int fadeSamples) noexcept;

    // A length in samples truncated like a plain cast and limited to maxWindowSamples; NaN and
    // negative lengths give 0. Any thread.
    static int windowLength (double samples) noexcept;

    // Window length for a lookahead plus mute length at the rate. Any thread.
    static int windowLength (float lookaheadMs, float muteLengthMs, double sampleRate) noexcept
    {
        return windowLength ((lookaheadMs + muteLengthMs) * sampleRate / 1000.0);
    }

    // Per-sample fall factor of the trigger's peak follower (10 ms). Any thread.
    static float peakDecayFor (double sampleRate) noexcept;

    // True where an armed window may open: the signal changes sign between the two samples, or
    // the current one is within -60 dBFS of zero. Any thread.
    static bool isZeroCrossing (float previous, float current) noexcept
    {
        return (previous >= 0.0f && current < 0.0f) || (previous < 0.0f && current >= 0.0f)
               || std::abs (current) < 0.001f;
    }

    // Audio thread, or any thread that owns the object.
    bool isEnabled() const noexcept { return enabled; }
    bool isActive() const noexcept { return active; }
    bool isArmed() const noexcept { return armed; }
    int getWindowSamples() const noexcept { return windowSamples; }
    int getFadeSamples() const noexcept { return fadeSamples; }
    int getRefractorySamples() const noexcept { return refractorySamples; }
    int getRefractoryCountdown() const noexcept { return refractory; }
    float getGain() const noexcept { return gain; }

private:
    bool enabled = false;
    int windowSamples = 0;
    int counter = 0;
    bool active = false;
    float gain = 1.0f;
    float peak = 0.0f;
    float prevPeak = 0.0f;
    float peakDecay = 0.0f;
    bool armed = false;
    int searchCountdown = 0;
    int refractory = 0;
    double sampleRate = 44100.0;
    int fadeSamples = 22;        // 0.5 ms
    int refractorySamples = 2205; // 50 ms

    void forgetTrigger() noexcept;
    float step (float detector, float mainSample, float previousMainSample) noexcept;
    // While neither armed nor active: steps from start on, as step would, up to the sample that
    // would arm the gate (left to step) or end. Returns the first sample it did not take.
    int stepWhileIdle (const float* detector, float* factors, int start, int end) noexcept;
};
} // namespace Quorvane
