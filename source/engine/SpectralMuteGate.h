#pragma once

#include "MuteGate.h"

namespace Quorvane
{
// The spectral engine's mute window. It sees the sidechain at the engine's input but mutes the
// engine's output, which runs 2048 samples behind, so a trigger waits that long before the
// window may open at a zero crossing of the output.
class SpectralMuteGate
{
public:
    static constexpr int kAlignmentDelay = 2048;
    static constexpr int kZeroCrossingSearch = MuteGate::zeroCrossingSearch;
    static constexpr int kMaxWindowSamples = MuteGate::maxWindowSamples;

    // Audio thread (or before playback): computes the peak follower's fall time for the rate.
    void prepare (double sampleRate) noexcept;

    // Audio thread: switches the gate and sets the window length. Turning the gate off ends any
    // window at once; turning it on starts the peak follower from silence.
    void configure (bool shouldBeEnabled, float lookaheadMs, float muteLengthMs, double sampleRate) noexcept;

    // Audio thread: forgets any trigger, window or peak.
    void reset() noexcept;

    // Audio thread: one step. detector = delayed, conditioned sidechain sample; output = the
    // engine's current main L output before muting; previousOutput = the one before it.
    // Returns the mute factor (1 = open).
    float process (float detector, float output, float previousOutput, int fadeSamples) noexcept;

    // Any thread that owns the gate.
    bool isEnabled() const noexcept { return enabled; }
    bool isActive() const noexcept { return active; }
    bool isPending() const noexcept { return pending; }
    bool isArmed() const noexcept { return armed; }
    int getWindowSamples() const noexcept { return windowSamples; }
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
    bool pending = false;
    int pendingCount = 0;
    bool armed = false;
    int searchCountdown = 0;
    bool quiet = true;

    void endWindowAndForget() noexcept;
};
} // namespace Quorvane
