#pragma once

namespace Quorvane
{
// Per-input trigger detector and gain envelope: a peak follower with a fixed -40 dBFS trigger
// threshold drives an attack / hold / shaped-release gain between 1 (no ducking) and
// 1 - duck amount.
class DuckingEnvelope
{
public:
    static constexpr float triggerLevel = 0.01f; // -40 dBFS
    static constexpr int quietSamplesToForget = 220;

    // Stores the rate, computes the 10 ms peak fall time and clears the state. Audio thread
    // before processing (prepareToPlay).
    void prepare (double sampleRate) noexcept;

    // Clears the state, keeping rate and settings. Audio thread.
    void reset() noexcept;

    // Audio thread.
    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }

    // Stores the settings and derives the attack coefficient and the hold and release lengths;
    // the running envelope is not touched. Audio thread.
    void setParameters (float duckAmount, float attackMs, float releaseMs, float holdMs, int releaseShape) noexcept;

    // One detector sample in, the gain (0..1) out. Audio thread.
    float process (float x) noexcept;

    // The same for numSamples detector samples, one gain each. Audio thread.
    void process (const float* detector, float* gains, int numSamples) noexcept;

    // Audio thread, or any thread that owns the object.
    float getGain() const noexcept { return gain; }
    float getTarget() const noexcept { return target; }
    float getPeak() const noexcept { return peak; }
    float getAttackCoefficient() const noexcept { return attackCoef; }
    int getHoldSamples() const noexcept { return holdSamples; }
    int getReleaseSamples() const noexcept { return releaseSamples; }
    bool isHolding() const noexcept { return holding; }
    bool isReleasing() const noexcept { return releasing; }
    int getQuietCount() const noexcept { return quietCount; }

private:
    bool enabled = false;
    double sampleRate = 44100.0;
    float duckAmount = 1.0f;
    float attackMs = 0.0f;
    float releaseMs = 100.0f;
    float holdMs = 0.0f;
    int releaseShape = 1;
    float peak = 0.0f;
    float peakDecay = 0.0f;
    float gain = 1.0f;
    float target = 1.0f;
    float attackCoef = 0.0f;
    int holdSamples = 0;
    int holdCounter = 0;
    int releaseSamples = 1;
    int releaseCounter = 0;
    float releaseStart = 1.0f;
    bool holding = false;
    bool releasing = false;
    int quietCount = 0;

    void updateDerivedValues() noexcept;
    float step (float x) noexcept;
};
} // namespace Quorvane
