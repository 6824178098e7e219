#pragma once

#include "FrequencyAxis.h"

#include <juce_core/juce_core.h>

#include <array>

#include "engine/AnalyzerFrame.h"

namespace Quorvane
{
// One display point of the analyzer: a log-spaced frequency and the FFT bins it averages.
struct AnalyzerBand
{
    float centre = 0.0f;
    float lowEdge = 0.0f;
    float highEdge = 0.0f;
    int firstBin = 0;
    int lastBin = 0;
};

// The shown input's sidechain filters as the analyzer draws them: on or off, corner and slope
// index (0: 12, 1: 24, 2: 48 dB/oct) of each.
struct AnalyzerFilters
{
    bool hpOn = false;
    bool lpOn = false;
    float hpFreq = 100.0f;
    float lpFreq = 10000.0f;
    int hpSlope = 0;
    int lpSlope = 0;

    bool operator== (const AnalyzerFilters& other) const noexcept;
    bool operator!= (const AnalyzerFilters& other) const noexcept { return ! (*this == other); }

    // The magnitude both active filters leave at frequency, 1 with both off.
    float response (float frequency) const noexcept;
    // One Butterworth filter's magnitude at frequency, with as many stages as the sidechain
    // filters use for slope.
    static float factor (float frequency, float cornerFrequency, int slope, bool highPass) noexcept;
};

// What the analyzer shows, without the window: the band table for a frame's sample rate and
// FFT size, the smoothed output and sidechain spectra and the smoothed gain reduction, and the
// interpolation the picture reads them through. Message thread; no GUI code.
class AnalyzerModel
{
public:
    static constexpr int kMaxPoints = 512;
    static constexpr int kMaxLowBins = 128;
    static constexpr float kLowBinLimitHz = 300.0f;
    // Magnitudes not above this read as -90 dB; smoothed values below the floor snap to zero.
    static constexpr float kSilentMagnitude = 1.8e-5f;
    static constexpr float kFloor = 1.0e-4f;

    // Level of a linear magnitude in dB, -90 dB for magnitudes not above kSilentMagnitude.
    static float magnitudeToDb (float magnitude) noexcept;
    // -90 dB..0 dB onto 0..1, clamped.
    static float levelToUnit (float db) noexcept;
    static int clampOrder (int order) noexcept;

    // Rebuilds the band table for a frame's sample rate and FFT order (clamped to 11..13); a
    // change of the number of points clears the smoothed spectra.
    void rebuildBands (float sampleRate, int frameOrder);
    // True when a frame of this sample rate and order needs another band table.
    bool needsBandsFor (float sampleRate, int frameOrder) const noexcept;
    bool hasBands() const noexcept { return bandSampleRate > 0.0f; }

    // Each returns true when a smoothed value changed.
    bool smoothOutput (const AnalyzerFrame& frame);
    // The output spectrum falling toward silence while no frames arrive.
    bool decayOutput();
    bool smoothSidechain (const AnalyzerFrame& frame);
    bool fadeSidechain();
    bool smoothReduction (float publishedReduction);
    void clearSidechain();

    int getNumPoints() const noexcept { return numPoints; }
    int getNumLowBins() const noexcept { return numLowBins; }
    const AnalyzerBand& getBand (int index) const noexcept;
    float getBandTableSampleRate() const noexcept { return bandSampleRate; }
    int getBandTableOrder() const noexcept { return bandOrder; }
    float getOutputPoint (int index) const noexcept;
    float getOutputLowBin (int index) const noexcept;
    float getSidechainPoint (int index) const noexcept;
    float getSidechainLowBin (int index) const noexcept;
    float getSidechainNormaliser() const noexcept { return sidechainNormaliser; }
    float getSmoothedReduction() const noexcept { return smoothedReduction; }
    // The smoothed reduction in dB, and as the readout shows it ("6.0 dB").
    float reductionDb() const noexcept;
    juce::String getReductionText() const;
    // decibels with one decimal and " dB", as juce::String (decibels, 1) + " dB" writes it.
    static juce::String decibelText (float decibels);

    // The sidechain spectrum at frequency, linearly interpolated, relative to the normaliser.
    float linearSidechainAt (float frequency) const noexcept;
    // The output spectrum at frequency through a Catmull-Rom spline, never below zero.
    float catmullRomOutputAt (float frequency) const noexcept;

private:
    float bandValue (const float* magnitudes, int band) const noexcept;
    float binSpacing() const noexcept;
    // Fractional position of frequency in the low-bin array (when below 300 Hz) or in the point array.
    float interpolationPosition (float frequency, bool& useLowBins) const noexcept;

    std::array<AnalyzerBand, kMaxPoints> bands {};
    float bandSampleRate = 0.0f;
    int bandOrder = -1;
    int numPoints = 256;
    int numLowBins = 32;

    std::array<float, kMaxPoints> outputPoints {};
    std::array<float, kMaxLowBins> outputLowBins {};
    std::array<float, kMaxPoints> sidechainPoints {};
    std::array<float, kMaxLowBins> sidechainLowBins {};
    std::array<float, kMaxPoints> sidechainBandScratch {};
    float sidechainNormaliser = 0.0f;
    float smoothedReduction = 0.0f;
};
} // namespace Quorvane
