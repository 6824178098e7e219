/*
 * Turns the spectrum frames published by the audio side into smoothed values the analyzer draws,
 * and draws filter response curves from AnalyzerFilters. needsBandsFor and rebuildBands map a
 * fixed count of log-spaced display points onto FFT bin ranges for one sample rate and frame
 * order; the smoothing methods read frames through those ranges, so bands must be rebuilt before
 * frames of a new size are smoothed. The output spectrum is eased toward each frame and decays
 * when frames stop. The sidechain spectrum is drawn relative to its own loudest value. The
 * interpolation methods read both at any frequency.
 */
#include "AnalyzerModel.h"

#include "engine/DisplayFeeds.h"
#include "engine/SidechainConditioner.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cmath>

namespace Quorvane
{
namespace
{
// A published magnitude as the display takes it: a non-finite value (from NaN or infinite audio)
// reads as silence, so that it cannot stay in the smoothed picture for good.
float finiteOrZero (float magnitude) noexcept
{
    return std::isfinite (magnitude) ? magnitude : 0.0f;
}

// One smoothing step toward target: faster when rising, values below the floor snap to zero.
float approach (float value, float target, float riseCoefficient, float fallCoefficient) noexcept
{
    // Worked example: value 0.2, target 1.0, rise 0.5 gives 0.6. Snapping below kFloor lets decays
    // end at exactly zero, so callers stop seeing changes.
    value += (target - value) * (target > value ? riseCoefficient : fallCoefficient);
    return value < AnalyzerModel::kFloor ? 0.0f : value;
}
} // namespace

//==============================================================================
bool AnalyzerFilters::operator== (const AnalyzerFilters& other) const noexcept
{
    // Exact comparison of all six fields, so any movement of a filter parameter counts as a
    // change.
    return hpOn == other.hpOn && lpOn == other.lpOn && hpFreq == other.hpFreq && lpFreq == other.lpFreq
           && hpSlope == other.hpSlope && lpSlope == other.lpSlope;
}

float AnalyzerFilters::factor (float frequency, float cornerFrequency, int slope, bool highPass) noexcept
{
    // Each stage is a second-order section: (f / fc)^2 per stage. Double precision: at 48 dB/oct
    // three decades away r² reaches 1e48, beyond float.
    const auto power = 2.0 * (double) SidechainConditioner::stagesForSlope (slope);
    // The corner is floored at 1e-3 so a zero corner cannot divide by zero.
    const auto r = std::pow ((double) frequency / std::max ((double) cornerFrequency, 1.0e-3), power);
    const auto r2 = r * r;
    // At the corner r is 1 whatever the stage count, so either filter gives sqrt(1/2), about 0.707
    // (-3 dB). The high-pass factor tends to 0 below its corner and 1 above it; the low-pass
    // factor does the reverse.
    return (float) (highPass ? std::sqrt (r2 / (1.0 + r2)) : std::sqrt (1.0 / (1.0 + r2)));
}

float AnalyzerFilters::response (float frequency) const noexcept
{
    // With both filters off the response stays flat at 1.
    auto result = 1.0f;
    if (hpOn)
        result *= factor (frequency, hpFreq, hpSlope, true);
    if (lpOn)
        result *= factor (frequency, lpFreq, lpSlope, false);
    return result;
}

//==============================================================================
float AnalyzerModel::magnitudeToDb (float magnitude) noexcept
{
    // Magnitudes at or below kSilentMagnitude read as -90 dB, the bottom of levelToUnit's range,
    // which also keeps log10 away from zero.
    return magnitude > kSilentMagnitude ? 20.0f * std::log10 (magnitude) : -90.0f;
}

float AnalyzerModel::levelToUnit (float db) noexcept
{
    // Maps -90..0 dB onto 0..1: -45 dB gives 0.5, and anything above 0 dB gives 1.
    return std::clamp ((db + 90.0f) / 90.0f, 0.0f, 1.0f);
}

int AnalyzerModel::clampOrder (int order) noexcept
{
    return std::clamp (order, DisplayFeeds::kMinOrder, DisplayFeeds::kMaxOrder);
}

//==============================================================================
const AnalyzerBand& AnalyzerModel::getBand (int index) const noexcept
{
    // Each getter clamps its index, so an out-of-range read returns an edge value instead of
    // reading past the array.
    return bands[(size_t) std::clamp (index, 0, kMaxPoints - 1)];
}

float AnalyzerModel::getOutputPoint (int index) const noexcept
{
    return outputPoints[(size_t) std::clamp (index, 0, kMaxPoints - 1)];
}

float AnalyzerModel::getOutputLowBin (int index) const noexcept
{
    return outputLowBins[(size_t) std::clamp (index, 0, kMaxLowBins - 1)];
}

float AnalyzerModel::getSidechainPoint (int index) const noexcept
{
    return sidechainPoints[(size_t) std::clamp (index, 0, kMaxPoints - 1)];
}

float AnalyzerModel::getSidechainLowBin (int index) const noexcept
{
    return sidechainLowBins[(size_t) std::clamp (index, 0, kMaxLowBins - 1)];
}

float AnalyzerModel::reductionDb() const noexcept
{
    // The smoothed value is a share of gain removed: 0.5 gives -20·log10(0.5001), about 6.02 dB.
    // The 0.0001 keeps the log finite when the share reaches 1, and shares under 0.001 read as 0
    // dB.
    return smoothedReduction > 0.001f ? -20.0f * std::log10 (1.0f - smoothedReduction + 0.0001f) : 0.0f;
}

juce::String AnalyzerModel::getReductionText() const
{
    return decibelText (reductionDb());
}

juce::String AnalyzerModel::decibelText (float decibels)
{
    // The readout's text is made twice a tick. JUCE writes a number with decimals through a
    // std::ostream built for the purpose; std::to_chars gives the same characters (fixed
    // notation rounded as printf rounds it, in the "C" locale) without one.
    std::array<char, 64> text {};
    // Four characters are held back so " dB" fits after the number, and the string is built with
    // an explicit length, so no terminator is needed. Example: 6.02 becomes "6.0 dB".
    const auto written = std::to_chars (text.data(), text.data() + text.size() - 4, (double) decibels, std::chars_format::fixed, 1);
    if (written.ec != std::errc())
        return juce::String (decibels, 1) + " dB";
    std::memcpy (written.ptr, " dB", 3);
    return juce::String (text.data(), (size_t) (written.ptr + 3 - text.data()));
}

//==============================================================================
bool AnalyzerModel::needsBandsFor (float sampleRate, int frameOrder) const noexcept
{
    // A rebuild is needed when the rate moves by more than 0.1 Hz or the clamped order differs; a
    // rate of zero or below never asks for one.
    return sampleRate > 0.0f && (std::abs (sampleRate - bandSampleRate) > 0.1f || clampOrder (frameOrder) != bandOrder);
}

void AnalyzerModel::rebuildBands (float sampleRate, int frameOrder)
{
    const auto order = clampOrder (frameOrder);
    // Example: 48000 Hz at order 12 gives 4096 points per frame and a bin spacing of about 11.72
    // Hz.
    const auto size = 1 << order;
    const auto spacing = sampleRate / (float) size;

    // The low bins run from bin 0 up to one past the bin that reaches kLowBinLimitHz, and there
    // are at least 2 of them.
    numLowBins = std::clamp ((int) std::ceil (kLowBinLimitHz / spacing) + 1, 2, kMaxLowBins);

    const auto newNumPoints = order == 11 ? 256 : (order == 12 ? 384 : 512);
    if (newNumPoints != numPoints)
    {
        // Old smoothed points are cleared because, with a new count, each index stands for a
        // different frequency.
        outputPoints.fill (0.0f);
        sidechainPoints.fill (0.0f);
        numPoints = newNumPoints;
    }

    const auto last = (float) (numPoints - 1);
    // No band reaches past the Nyquist frequency.
    const auto topEdge = std::min (sampleRate * 0.5f, FrequencyAxis::kMaxFrequency);
    const auto halfSize = size / 2;

    for (int i = 0; i < numPoints; ++i)
    {
        auto& band = bands[(size_t) i];
        // Maps a point position onto the log frequency axis: position 0 gives the axis minimum and
        // position last gives its maximum.
        const auto at = [last] (float position) { return std::pow (10.0f, FrequencyAxis::logMinFrequency() + position / last * FrequencyAxis::logFrequencySpan()); };

        band.centre = at ((float) i);
        band.lowEdge = i == 0 ? FrequencyAxis::kMinFrequency : std::max (at ((float) i - 0.5f), FrequencyAxis::kMinFrequency);
        band.highEdge = std::min (i == numPoints - 1 ? FrequencyAxis::kMaxFrequency : at ((float) i + 0.5f), topEdge);
        // Band edges fall halfway between point centres. firstBin is at least 1, skipping the DC
        // bin, and lastBin is never below firstBin, so bands above Nyquist collapse onto bin
        // halfSize.
        band.firstBin = std::clamp ((int) std::floor (band.lowEdge / spacing), 1, halfSize);
        band.lastBin = std::max (std::min ((int) std::ceil (band.highEdge / spacing), halfSize), band.firstBin);
    }

    bandSampleRate = sampleRate;
    bandOrder = order;
}

float AnalyzerModel::bandValue (const float* magnitudes, int index) const noexcept
{
    const auto& band = bands[(size_t) index];
    // A band that covers a single bin reads that bin directly.
    if (band.firstBin >= band.lastBin)
        return finiteOrZero (magnitudes[band.firstBin]);

    auto sum = 0.0f;
    for (int bin = band.firstBin; bin <= band.lastBin; ++bin)
        sum += magnitudes[bin] * magnitudes[bin];
    // Root mean square over the inclusive bin range. For example, bins holding 1, 1 and 4 give
    // sqrt(18 / 3), about 2.45.
    return finiteOrZero (std::sqrt (sum / (float) (band.lastBin - band.firstBin + 1)));
}

float AnalyzerModel::binSpacing() const noexcept
{
    // Reads 0 until the first rebuild sets bandSampleRate.
    return bandSampleRate / (float) (1 << clampOrder (bandOrder));
}

//==============================================================================
bool AnalyzerModel::smoothOutput (const AnalyzerFrame& frame)
{
    auto changed = false;
    const auto* spectrum = frame.outputSpectrum.data();

    for (int i = 0; i < numPoints; ++i)
    {
        auto& value = outputPoints[(size_t) i];
        const auto previous = value;
        // Rises quickly (0.5) and falls more slowly (0.3); changed reports whether any value
        // moved, so the caller can skip repainting.
        value = approach (value, bandValue (spectrum, i), 0.5f, 0.3f);
        changed |= value != previous;
    }

    for (int j = 0; j < numLowBins; ++j)
    {
        auto& value = outputLowBins[(size_t) j];
        const auto previous = value;
        // The low bins take raw FFT bins, including bin 0, not band averages.
        value = approach (value, finiteOrZero (spectrum[j]), 0.5f, 0.3f);
        changed |= value != previous;
    }

    return changed;
}

bool AnalyzerModel::decayOutput()
{
    auto changed = false;
    const auto decay = [&changed] (float& value) {
        const auto previous = value;
        // Each value falls by 40% per call, for example 1.0 to 0.6 to 0.36, until approach snaps
        // it to zero.
        value = approach (value, 0.0f, 0.4f, 0.4f);
        changed |= value != previous;
    };

    std::for_each (outputPoints.begin(), outputPoints.begin() + numPoints, decay);
    std::for_each (outputLowBins.begin(), outputLowBins.begin() + numLowBins, decay);
    return changed;
}

bool AnalyzerModel::smoothSidechain (const AnalyzerFrame& frame)
{
    const auto* spectrum = frame.sidechainSpectrum.data();
    auto loudest = 0.0f;

    for (int k = 0; k < numPoints; ++k)
    {
        // Band values are kept in scratch so the loudest value is known before any point is
        // normalised.
        sidechainBandScratch[(size_t) k] = bandValue (spectrum, k);
        loudest = std::max (loudest, sidechainBandScratch[(size_t) k]);
    }
    for (int j = 0; j < numLowBins; ++j)
        loudest = std::max (loudest, finiteOrZero (spectrum[j]));

    const auto previousNormaliser = sidechainNormaliser;

    // A frame clearly louder than the current scale re-scales the picture; a quieter one only
    // shrinks the scale, so a fading sidechain keeps its last shape while it fades.
    if ((loudest > sidechainNormaliser * 0.9f && loudest > 0.01f) || loudest > 0.05f)
    {
        // carry moves the old points onto the new scale: a point stored as value/oldNormaliser,
        // times oldNormaliser/loudest, becomes value/loudest. Taking the maximum keeps earlier
        // peaks. For example, with a normaliser of 0.5 and a loudest value of 1.0, an old point of
        // 0.8 becomes 0.4.
        const auto carry = sidechainNormaliser / std::max (0.001f, loudest);

        for (int k = 0; k < numPoints; ++k)
            sidechainPoints[(size_t) k] = std::max (sidechainBandScratch[(size_t) k] / loudest, carry * sidechainPoints[(size_t) k]);
        for (int j = 0; j < numLowBins; ++j)
            sidechainLowBins[(size_t) j] = std::max (finiteOrZero (spectrum[j]) / loudest, carry * sidechainLowBins[(size_t) j]);

        sidechainNormaliser = approach (sidechainNormaliser, loudest, 0.5f, 0.35f);
        return true;
    }

    // On a quieter frame the points are left as they are. The scale shrinks by 35% so that a later
    // frame passes the 0.9 test more easily.
    sidechainNormaliser *= 0.65f;
    return sidechainNormaliser != previousNormaliser;
}

bool AnalyzerModel::fadeSidechain()
{
    const auto previous = sidechainNormaliser;
    // Used when no sidechain frames arrive: the scale fades, and once it is under 0.001 the
    // picture is cleared.
    sidechainNormaliser = approach (sidechainNormaliser, 0.0f, 0.4f, 0.4f);

    if (sidechainNormaliser < 0.001f)
    {
        sidechainPoints.fill (0.0f);
        sidechainLowBins.fill (0.0f);
    }

    return sidechainNormaliser != previous;
}

void AnalyzerModel::clearSidechain()
{
    sidechainPoints.fill (0.0f);
    sidechainLowBins.fill (0.0f);
    sidechainNormaliser = 0.0f;
}

bool AnalyzerModel::smoothReduction (float publishedReduction)
{
    const auto previous = smoothedReduction;
    // Moves more slowly than the spectra (0.2 rising, 0.15 falling), so the readout does not
    // flicker.
    smoothedReduction = approach (smoothedReduction, publishedReduction, 0.2f, 0.15f);
    return smoothedReduction != previous;
}

//==============================================================================
float AnalyzerModel::interpolationPosition (float frequency, bool& useLowBins) const noexcept
{
    // Below kLowBinLimitHz, and only once bands exist, the position is on the linear bin grid: 100
    // Hz at a spacing of about 11.72 Hz gives about 8.53.
    useLowBins = frequency < kLowBinLimitHz && bandSampleRate > 0.0f;
    if (useLowBins)
        return frequency / binSpacing();
    // Otherwise the position is the frequency's place on the log axis, scaled across the display
    // points.
    return (std::log10 (std::max (frequency, FrequencyAxis::kMinFrequency)) - FrequencyAxis::logMinFrequency()) / FrequencyAxis::logFrequencySpan() * (float) (numPoints - 1);
}

float AnalyzerModel::linearSidechainAt (float frequency) const noexcept
{
    bool useLowBins = false;
    const auto x = interpolationPosition (frequency, useLowBins);
    const auto* values = useLowBins ? sidechainLowBins.data() : sidechainPoints.data();
    const auto count = useLowBins ? numLowBins : numPoints;

    const auto i = std::clamp ((int) x, 0, count - 1);
    const auto t = x - (float) i;
    // Past the last index both neighbours are the same value, so the result holds that value.
    return (1.0f - t) * values[i] + t * values[std::min (i + 1, count - 1)];
}

float AnalyzerModel::catmullRomOutputAt (float frequency) const noexcept
{
    bool useLowBins = false;
    const auto x = interpolationPosition (frequency, useLowBins);
    const auto* values = useLowBins ? outputLowBins.data() : outputPoints.data();
    const auto count = useLowBins ? numLowBins : numPoints;

    const auto i = (int) std::floor (x);
    const auto t = x - std::floor (x);
    const auto i1 = std::clamp (i, 0, count - 1);
    const auto i2 = std::clamp (i + 1, 0, count - 1);

    const auto point = [values] (int index) {
        // Doubled values under kSilentMagnitude count as zero, so near-silent noise adds nothing
        // to the curve.
        const auto v = values[index] * 2.0f;
        return v < kSilentMagnitude ? 0.0f : v;
    };

    const auto p0 = point (std::max (i1 - 1, 0));
    const auto p1 = point (i1);
    const auto p2 = point (i2);
    const auto p3 = point (std::min (i2 + 1, count - 1));

    // Catmull-Rom spline: t = 0 gives p1 and t = 1 gives p2. Between points it can overshoot below
    // zero, which the next line clamps.
    const auto value = 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t * t
                               + (3.0f * p1 - p0 - 3.0f * p2 + p3) * t * t * t);
    return std::max (value, 0.0f);
}
} // namespace Quorvane
