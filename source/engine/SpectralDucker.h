#pragma once

#include "InputSettings.h"
#include "LookaheadDelay.h"
#include "RealFft.h"
#include "SidechainConditioner.h"
#include "SpectralEnvelopeBank.h"
#include "SpectralMuteGate.h"
#include "SpectralKernels.h"
#include "SpectralShapers.h"
#include "TriggerInputs.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace Quorvane
{
class PublishedShaperCurve;

// Ducks the main signal bin by bin: main and sidechain are analysed by a 2048-point STFT (periodic
// Hann, hop 512), each bin of the main signal is turned down as far as the sidechain is present in
// it, weighted by the drawn shaper curve, and the frames are put back together by windowed
// overlap-add. Every sample leaves exactly kLatencySamples (plus the lookahead) after it came in.
class SpectralDucker
{
public:
    static constexpr int kFftOrder = 11;
    static constexpr int kFrameSize = 1 << kFftOrder;
    static constexpr int kNumBins = kFrameSize / 2 + 1;
    static constexpr int kHop = 512;
    static constexpr int kOutputRingSize = 2 * kFrameSize;
    static constexpr int kLatencySamples = kFrameSize;
    // Consecutive sidechain samples below 0.01 after which the sidechain counts as silent.
    static constexpr int kQuietSamples = 220;

    // Message thread: allocates every buffer and creates the transform.
    SpectralDucker();

    SpectralDucker (const SpectralDucker&) = delete;
    SpectralDucker& operator= (const SpectralDucker&) = delete;

    // Audio thread before processing (prepareToPlay): sizes the delays for the rate and block
    // size, derives the rate-dependent constants, rebuilds the shapes' curves, then resets.
    void prepare (double sampleRate, int maximumBlockSize);

    // Audio thread: clears rings, delays, filters, envelopes and the mute gate; the next output
    // starts with kLatencySamples of silence.
    void reset() noexcept;

    // Audio thread: input 0's settings.
    void setInputSettings (const InputSettings& newSettings) noexcept;

    // Audio thread: input 0's sidechain filter settings, in the order switch, frequency, slope
    // for the high-pass and then the low-pass. Frequencies within 0.1 Hz of the stored one and
    // unchanged slopes do not redesign the filters.
    void setSidechainFilters (bool hpEnabled, float hpHz, int hpSlope, bool lpEnabled, float lpHz, int lpSlope) noexcept;

    // Audio thread: redesigns input 0's sidechain filters from their stored settings.
    void recomputeCoefficients() noexcept;

    // Audio thread: takes over the settings' lookahead when it moved by more than 0.001 ms.
    void applyLookahead() noexcept;

    // Audio thread: linear gain applied to the output after the ducking.
    void setOutputGain (float linearGain) noexcept { outputGain = linearGain; }

    // Audio thread before processing (prepareToPlay): the frames read their shaper curve from
    // this published curve instead of the shapes' own; nullptr detaches.
    void attachSharedCurve (const PublishedShaperCurve* curve) noexcept
    {
        sharedCurve = curve;
        sharedCurveRead = false;
    }

    // Audio thread: ducks numSamples of left and right in place. sidechain is the first sidechain
    // channel or nullptr when the block has none. Any block size works; frames fall every kHop
    // samples whatever the block boundaries. Does nothing before prepare.
    void process (float* left, float* right, const float* sidechain, int numSamples) noexcept;

    // Audio thread: the same on the first two channels of a buffer (fewer channels: untouched).
    void process (juce::AudioBuffer<float>& buffer, const float* sidechain, int numSamples) noexcept;

    // Message thread, outside processing: the persisted shapes the engine owns.
    SpectralShapers& getShapers() noexcept { return shapers; }
    const SpectralShapers& getShapers() const noexcept { return shapers; }

    // Audio thread: results of the last frame. The raw value is the largest detector weight ×
    // duck amount over the bins, the clamped one the largest 1 − bin gain.
    float getBlockRawReduction() const noexcept { return rawBlockValue; }
    float getBlockClampedReduction() const noexcept { return clampedBlockValue; }
    // Audio thread: kNumBins values, 1 − gain of each bin in the last frame.
    const float* getBinReductions() const noexcept { return binReduction.data(); }
    // Audio thread: makeup gain of input 0's sidechain conditioner.
    float getMakeupGain() const noexcept { return conditioners[0].getMakeupGain(); }
    // Audio thread: whole samples of lookahead currently delaying the main signal.
    int getMainDelaySamples() const noexcept { return mainDelay.getDelaySamples(); }
    // Any thread: the whole latency, main delay + kLatencySamples, as last set on the audio thread.
    int getLatencySamples() const noexcept { return latencySamples.load (std::memory_order_acquire); }

    // Audio thread: read access for the displays' and tests' view of the engine.
    const SpectralEnvelopeBank& getEnvelopeBank() const noexcept { return *binEnvelopes; }
    const SpectralMuteGate& getMuteGate() const noexcept { return muteGates[0]; }
    const SidechainConditioner& getSidechainConditioner() const noexcept { return conditioners[0]; }
    const InputSettings& getInputSettings() const noexcept { return settings[0]; }
    float getOutputGain() const noexcept { return outputGain; }
    bool isSidechainSilent() const noexcept { return sidechainSilent; }
    bool isPrepared() const noexcept { return prepared; }

private:
    void processSegment (float* left, float* right, const float* sidechain, int numSamples) noexcept;
    void processFrame() noexcept;
    const float* transform (const float* ring) noexcept;
    void computeBinGains() noexcept;
    void resynthesise (const float* inputRing, float* outputRing) noexcept;
    void readShaperCurve() noexcept;
    void updateLatency() noexcept;

    RealFft fft { kFftOrder };
    std::vector<float> window;
    // The window scaled by 1 / kFrameSize, the inverse transform's own scale, for the synthesis.
    std::vector<float> synthesisWindow;
    std::unique_ptr<SpectralEnvelopeBank> binEnvelopes;
    LookaheadDelay mainDelay;
    LookaheadDelay sidechainDelay;
    float lastAppliedLookaheadMs = 0.0f;
    bool prepared = false;
    double sampleRate = 44100.0;
    float outputGain = 1.0f;
    std::array<std::vector<float>, 2> inputRings;
    std::vector<float> sidechainRing;
    std::array<std::vector<float>, 2> outputRings;
    std::vector<float> sidechainMagnitudes;
    std::vector<float> binReduction;
    // The gain of each bin in the last frame, applied as the spectra go back through the inverse.
    std::vector<float> binGains;
    // The frame loops at the width picked when the engine was built.
    const SpectralKernels* kernels;
    int inPos = 0;
    int outPos = 0;
    int olaPos = kHop;
    int hopCountdown = kHop;
    std::array<InputSettings, kNumTriggerInputs> settings {};
    float blockDuckAmount = 1.0f;
    bool blockEnabled = false;
    float rawBlockValue = 0.0f;
    float clampedBlockValue = 0.0f;
    std::array<SpectralMuteGate, kNumTriggerInputs> muteGates {};
    float previousOutputSample = 0.0f;
    int muteFadeSamples = 0;
    std::array<SidechainConditioner, kNumTriggerInputs> conditioners;
    SpectralShapers shapers;
    const PublishedShaperCurve* sharedCurve = nullptr;
    // The shared curve's generation that shaperCurve holds, valid once sharedCurveRead is set.
    juce::uint32 sharedCurveGeneration = 0;
    bool sharedCurveRead = false;
    int quietCount = 0;
    bool sidechainSilent = false;

    std::vector<float> shaperCurve;
    std::atomic<int> latencySamples { kLatencySamples };
};
} // namespace Quorvane
