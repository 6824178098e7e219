#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

#include "engine/InputSettings.h"

namespace Quorvane
{
// Raw parameter values, looked up once: the audio thread never searches the tree by ID.
struct ParameterPointers
{
    // Message thread, once the tree is complete.
    explicit ParameterPointers (juce::AudioProcessorValueTreeState& state);

    std::atomic<float>* outputGain;
    std::atomic<float>* pumpEnabled;
    std::atomic<float>* envelopeMode;
    std::atomic<float>* envelopeLengthMs;
    std::atomic<float>* enabled;
    std::atomic<float>* duckAmount;
    std::atomic<float>* attackTime;
    std::atomic<float>* releaseTime;
    std::atomic<float>* releaseShape;
    std::atomic<float>* holdTime;
    std::atomic<float>* muteEnabled;
    std::atomic<float>* muteLength;
    std::atomic<float>* bandMode;
    std::atomic<float>* releaseSyncEnabled;
    std::atomic<float>* releaseSyncDivision;
    std::atomic<float>* lookahead;
    std::atomic<float>* hpEnabled;
    std::atomic<float>* hpFreq;
    std::atomic<float>* hpSlope;
    std::atomic<float>* lpEnabled;
    std::atomic<float>* lpFreq;
    std::atomic<float>* lpSlope;
};

// The sidechain high- and low-pass as the parameters set them.
struct SidechainFilterSettings
{
    bool hpEnabled = false;
    float hpHz = 100.0f;
    int hpSlope = 0;
    bool lpEnabled = false;
    float lpHz = 10000.0f;
    int lpSlope = 0;
};

namespace EngineSettings
{
    // Continuous values count as changed only when they move by more than this.
    inline constexpr float changeTolerance = 0.001f;

    // Any thread. Input 0's engine settings as the parameters give them; the release time follows
    // release sync when the host reported a tempo.
    InputSettings readInput (const ParameterPointers& params, bool hostTempoValid, float hostTempoBpm) noexcept;

    // Any thread. Takes over from target every switch and choice that differs and every continuous
    // value that moved by more than changeTolerance; true when anything was taken over.
    bool takeChanges (InputSettings& current, const InputSettings& target) noexcept;

    // Any thread.
    SidechainFilterSettings readSidechainFilters (const ParameterPointers& params) noexcept;

    // Any thread. True when the spectral engine is the one to run: the input enabled, its band mode
    // "Spectral" and the drawn envelope off.
    bool wantsSpectral (const ParameterPointers& params) noexcept;

    // Any thread. The output gain parameter (dB) as a linear gain, limited to its range.
    float outputGainLinear (float outputGainDb) noexcept;
} // namespace EngineSettings
} // namespace Quorvane
