#pragma once

#include "BiquadCascade.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace Quorvane
{
// Prepares the sidechain for the trigger detector: optional Butterworth high-pass and low-pass
// (12, 24 or 48 dB/oct as 1, 2 or 4 identical sections), a 10 Hz DC blocker, and a makeup gain
// (1..10) that brings the filtered peak back up towards the unfiltered one, so filtering part of
// the spectrum away does not by itself stop the trigger from firing.
class SidechainConditioner
{
public:
    static constexpr int maxStages = 4;

    // Stores the rate, computes the DC pole and peak fall time, designs and clears the sections.
    // Audio thread before processing (prepareToPlay).
    void prepare (double sampleRate);

    // Clears section states, DC memory, both peak followers and the makeup gain; the
    // coefficients stay. Audio thread.
    void reset() noexcept;

    // Designs both filters from the stored frequencies and slopes. Audio thread.
    void recomputeCoefficients() noexcept;

    // Switches never touch coefficients or section states. Audio thread.
    void setHighPassEnabled (bool shouldBeEnabled) noexcept { hpEnabled = shouldBeEnabled; }
    void setLowPassEnabled (bool shouldBeEnabled) noexcept { lpEnabled = shouldBeEnabled; }

    // A frequency is taken only when it moved by more than 0.1 Hz, a slope (0 = 12, 1 = 24,
    // 2 = 48 dB/oct) only when it differs; either redesigns both filters. Returns true when the
    // value was taken. Audio thread.
    bool setHighPassFrequency (float hz) noexcept;
    bool setLowPassFrequency (float hz) noexcept;
    bool setHighPassSlope (int slope) noexcept;
    bool setLowPassSlope (int slope) noexcept;

    // Audio thread. All six filter settings in the order the settings pass hands them over:
    // switch, frequency and slope of the high-pass, then of the low-pass.
    void setFilters (bool hpOn, float hpHz, int hpSlope, bool lpOn, float lpHz, int lpSlope) noexcept;

    // One sidechain sample in, the detector signal out. Audio thread.
    float process (float x) noexcept;

    // The same, on numSamples in place. Audio thread.
    void process (float* samples, int numSamples) noexcept;

    // The filters alone, on numSamples in place: the high- and low-pass and the DC blocker the
    // detector hears through, without the makeup gain; with both filters off the samples stay as
    // they are. Non-finite samples count as silence. Audio thread.
    void filterOnly (float* samples, int numSamples) noexcept;

    // Audio thread, or any thread that owns the object.
    float getMakeupGain() const noexcept { return level.makeup; }
    bool isHighPassEnabled() const noexcept { return hpEnabled; }
    bool isLowPassEnabled() const noexcept { return lpEnabled; }
    float getHighPassFrequency() const noexcept { return hpFreq; }
    float getLowPassFrequency() const noexcept { return lpFreq; }
    int getHighPassSlope() const noexcept { return hpSlope; }
    int getLowPassSlope() const noexcept { return lpSlope; }
    const juce::dsp::IIR::Coefficients<float>& getHighPassCoefficients (int stage) const;
    const juce::dsp::IIR::Coefficients<float>& getLowPassCoefficients (int stage) const;

    // Sections run for a slope index: 1, 2 or 4 (unknown slopes run 1). Any thread.
    static int stagesForSlope (int slope) noexcept;

private:
    using Stage = juce::dsp::IIR::Filter<float>;

    // The sections compute exactly what juce::dsp::IIR::Filter<float>::processSample computes for
    // them, without its per-sample order check and indirection.
    using Biquad = BiquadCoefficients;
    using SectionState = BiquadState;

    // The running state, kept together so a block can step a local copy of it.
    struct Level
    {
        float dcX1 = 0.0f;
        float dcY1 = 0.0f;
        float prePeak = 0.0f;
        float postPeak = 0.0f;
        float makeup = 1.0f;
        std::array<SectionState, maxStages> hp {};
        std::array<SectionState, maxStages> lp {};
    };

    bool hpEnabled = false;
    bool lpEnabled = false;
    float hpFreq = 100.0f;
    float lpFreq = 10000.0f;
    int hpSlope = 0;
    int lpSlope = 0;
    // Hold the designed coefficients (every section of a chain gets the same); the audio runs
    // through hpBiquad and lpBiquad, copies of their raw values.
    std::array<Stage, maxStages> hpStages;
    std::array<Stage, maxStages> lpStages;
    Biquad hpBiquad;
    Biquad lpBiquad;
    Level level;
    float dcR = 0.9999f;
    float peakDecay = 0.0f;
    double sampleRate = 44100.0;
    // The sections' wide run, picked when the object is built; null on the baseline path, which
    // steps each sample through everything at once.
    BiquadCascade::Run wideCascade = SimdDispatch::getPath() == SimdPath::baseline ? nullptr
                                                                                    : BiquadCascade::forPath (SimdDispatch::getPath());

    // The block through the wide cascade first and then through the level steps, sample by sample.
    void processWide (float* samples, int numSamples) noexcept;
    // One sample's level steps (peaks, DC blocker, makeup) after its sections gave filtered.
    float levelStep (float x, float filtered, Level& state, float decay, float r) noexcept;
    // One sample through hpCount and lpCount sections (0 = filter off) and the DC blocker.
    float filter (float x, int hpCount, int lpCount, Level& state, const Biquad& hp, const Biquad& lp) noexcept;
    // One filtered sample with hpCount and lpCount sections running (0 = filter off).
    float step (float x, int hpCount, int lpCount, Level& state, const Biquad& hp, const Biquad& lp) noexcept;
    int activeHighPassStages() const noexcept { return hpEnabled ? stagesForSlope (hpSlope) : 0; }
    int activeLowPassStages() const noexcept { return lpEnabled ? stagesForSlope (lpSlope) : 0; }
};
} // namespace Quorvane
