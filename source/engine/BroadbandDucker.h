#pragma once

#include "DuckingEnvelope.h"
#include "GainEnvelope.h"
#include "InputSettings.h"
#include "LookaheadDelay.h"
#include "FinalGainKernels.h"
#include "MuteGate.h"
#include "SidechainConditioner.h"

#include <vector>

namespace Quorvane
{
// The broadband ducking engine: turns the whole main signal down with one gain per sample.
// The main signal is delayed by the lookahead; the sidechain passes its own delay and the
// conditioner into the ducking envelope and the mute gate, whose product (doubled in pump
// mode) multiplies both main channels.
class BroadbandDucker
{
public:
    // Sizes the delay lines for the rate and block size (both at 0 delay), prepares envelope,
    // filters and mute gate, and resets. Audio thread before processing (prepareToPlay).
    void prepare (double sampleRate, int maxBlockSize);

    // Clears delay lines, envelope, filter and DC states, peaks, makeup, mute gate and the block
    // reductions; settings and coefficients stay. Audio thread.
    void reset() noexcept;

    // Takes input 0's settings. Audio thread.
    void setInputSettings (const InputSettings& newSettings) noexcept;

    // Input 0's sidechain filter settings, in the order switch, frequency, slope for the
    // high-pass and then the low-pass. Frequencies within 0.1 Hz of the stored one and unchanged
    // slopes do not redesign the filters. Audio thread.
    void setSidechainFilters (bool hpEnabled, float hpHz, int hpSlope,
                              bool lpEnabled, float lpHz, int lpSlope) noexcept;

    // Redesigns input 0's sidechain filters from their stored settings. Audio thread.
    void recomputeCoefficients() noexcept;

    // Moves the delays to the lookahead of the stored settings (0 while the input is disabled)
    // when it changed by more than 0.001 ms. Audio thread.
    void applyLookahead() noexcept;

    // Audio thread.
    void setOutputGain (float linearGain) noexcept { outputGain = linearGain; }
    void setPumpEnabled (bool shouldPump) noexcept { pumpEnabled = shouldPump; }

    // Ducks one block in place: delays the main channels, runs sidechain delay, conditioner,
    // envelope and mute gate per sample, applies the final gain and the output gain to both
    // channels, and records the block's largest raw and clamped reductions. A null sidechain is
    // a silent one. Blocks of any length are fine. Audio thread.
    void process (float* left, float* right, const float* sidechainOrNull, int numSamples) noexcept;

    // Audio thread, or any thread that owns the object.
    float getBlockRawReduction() const noexcept { return blockRawReduction; }
    float getBlockClampedReduction() const noexcept { return blockClampedReduction; }
    float getMakeupGain() const noexcept { return conditioner.getMakeupGain(); }
    int getLatencySamples() const noexcept { return mainDelay.getDelaySamples(); }
    float getOutputGain() const noexcept { return outputGain; }
    bool isPumpEnabled() const noexcept { return pumpEnabled; }
    const InputSettings& getInputSettings() const noexcept { return settings; }
    const DuckingEnvelope& getEnvelope() const noexcept { return envelope; }
    const MuteGate& getMuteGate() const noexcept { return muteGate; }
    const SidechainConditioner& getSidechainConditioner() const noexcept { return conditioner; }

    // The drawn gain envelope persisted with the state; message thread (see GainEnvelope).
    GainEnvelope& getGainEnvelope() noexcept { return gainEnvelope; }
    const GainEnvelope& getGainEnvelope() const noexcept { return gainEnvelope; }

private:
    DuckingEnvelope envelope;
    LookaheadDelay mainDelay;
    LookaheadDelay sidechainDelay;
    float lastAppliedLookaheadMs = 0.0f;
    InputSettings settings;
    float outputGain = 1.0f;
    bool pumpEnabled = false;
    double sampleRate = 44100.0;
    float blockRawReduction = 0.0f;
    float blockClampedReduction = 0.0f;
    MuteGate muteGate;
    // The final gain's loop at the width picked when the engine was built.
    FinalGainKernels::Apply applyFinalGain = FinalGainKernels::forPath (SimdDispatch::getPath());
    float previousMainSample = 0.0f;
    SidechainConditioner conditioner;
    GainEnvelope gainEnvelope;

    // Per-block working buffers, sized at prepare: each part runs over a whole chunk in turn
    // instead of being called once per sample.
    std::vector<float> detectorBuffer, gainBuffer, muteBuffer;
};
} // namespace Quorvane
