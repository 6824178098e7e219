#pragma once

#include "SpectralKernels.h"
#include "TriggerInputs.h"

#include <array>

namespace Quorvane
{
// Per-bin trigger and ducking depths of the spectral engine, advanced once per STFT frame.
// Depths run from 0 (bin untouched) to 1 (bin fully ducked); detector weights say how strongly
// the sidechain is present in each bin of the current frame.
class SpectralEnvelopeBank
{
public:
    static constexpr int kNumBins = 1025;
    static constexpr int kHop = 512;
    // A bin magnitude above this (un-normalised Hann-windowed transform) triggers the bank.
    static constexpr float kTriggerMagnitude = 4.5f;
    // Bins at or below this magnitude count as absent from the sidechain.
    static constexpr float kPresenceMagnitude = 0.003f;

    // Audio thread (or before playback): sets the frame rate for the sample rate and resets.
    void prepare (double sampleRate) noexcept;

    // Audio thread: all weights and depths 0, no trigger, counters 0.
    void reset() noexcept;

    // Audio thread: advances one input by one frame with that frame's sidechain bin magnitudes
    // (kNumBins values). Inputs other than the existing ones are ignored.
    void processFrame (int input, const float* magnitudes, float attackMs, float releaseMs, float holdMs, int releaseShape) noexcept;

    // Audio thread: read access for the frame's bin-gain stage; out-of-range inputs read as
    // an idle input.
    const float* getDetectorWeights (int input) const noexcept;
    const float* getDepths (int input) const noexcept;
    bool isTriggered (int input) const noexcept;
    bool isReleasing (int input) const noexcept;
    int getHoldCounter (int input) const noexcept;
    int getReleaseFrames (int input) const noexcept;
    float getFrameRate() const noexcept { return frameRate; }

private:
    using BinArray = std::array<float, kNumBins>;

    struct InputState
    {
        bool triggered = false;
        bool releasing = false;
        int releaseCounter = 0;
        int releaseFrames = 0;
        int holdCounter = 0;
    };

    int numBins = kNumBins;
    int numInputs = kNumTriggerInputs;
    double sampleRate = 44100.0;
    int hop = kHop;
    float frameRate = 86.0f;
    std::array<BinArray, kNumTriggerInputs> det {};
    std::array<BinArray, kNumTriggerInputs> att {};
    std::array<InputState, kNumTriggerInputs> state {};
    std::array<BinArray, kNumTriggerInputs> rel {};
    // The per-bin loops at the width picked when the bank was built.
    const SpectralKernels* kernels = &SpectralKernels::chosen();

    static const BinArray& zeroBins() noexcept;
    bool isValidInput (int input) const noexcept { return input >= 0 && input < numInputs; }
};
} // namespace Quorvane
