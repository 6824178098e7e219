#pragma once

#include "SimdDispatch.h"

#include <algorithm>

namespace Quorvane
{
// What the bins need from one frame to be turned down.
struct BinGainInputs
{
    const float* depths;
    const float* weights;
    const float* curve;
    float duck;
    // A depth at or above it silences the bin.
    float silencingDepth;
};

// The gain of one bin, clamped to 0..1 (a NaN passes through the clamps, as std::min and
// std::max pass it). Every path's bin-gain loop computes exactly this, operation for operation.
inline float binGain (const BinGainInputs& in, int k) noexcept
{
    const float depth = in.depths[k];
    const float f = depth >= in.silencingDepth ? 0.0f : 1.0f - in.duck * depth;
    const float g = std::min (std::max (f, 0.0f), 1.0f);
    const float w = in.weights[k] * in.duck;
    const float weighted = g * (1.0f - (1.0f - in.curve[k]) * w);
    const float shaped = w > 0.001f ? weighted : g;
    return std::min (std::max (shaped, 0.0f), 1.0f);
}

// One bin of the attack step of the spectral envelopes (SpectralKernels::attackBins), branch-free.
// Every path's attack loop computes exactly this, operation for operation.
inline void attackBin (float& weight, float& depth, float magnitude, float presence, float coef, bool instant) noexcept
{
    const bool present = ! (magnitude <= presence);
    const float v = 20.0f * magnitude;
    const float presentWeight = std::min (1.0f, v / (v + 1.0f));
    const float previous = depth;
    const float attacked = instant ? std::max (previous, 1.0f) : (previous < 1.0f ? previous + (1.0f - previous) * coef : previous);

    weight = present ? presentWeight : 0.0f;
    depth = present ? attacked : previous;
}

// The loops of the spectral engine and the analyzer that run over whole frames, one table per
// SimdPath. Each function gives the same bytes on every path: the wide ones do each value's
// operations in the scalar order, only several values at a time. Tables are picked when an object
// is built (SimdDispatch), never per sample.
struct SpectralKernels
{
    // dest[i] = a[i] × b[i].
    void (*multiply) (float* dest, const float* a, const float* b, int count) noexcept;

    // dest[k] = sqrt (re × re + im × im) of count bins given as interleaved re/im.
    void (*magnitudes) (float* dest, const float* bins, int count) noexcept;

    // gains[k] = binGain (in, k) and reduction[k] = 1 − gains[k] for k < count.
    void (*binGains) (const BinGainInputs& in, float* gains, float* reduction, int count) noexcept;

    // dest[2k] = spectrum[2k] × gains[k], dest[2k + 1] = spectrum[2k + 1] × gains[k] for k < count.
    void (*applyGains) (float* dest, const float* spectrum, const float* gains, int count) noexcept;

    // dest[j] += samples[j] × weights[j] × scale.
    void (*overlapAdd) (float* dest, const float* samples, const float* weights, float scale, int count) noexcept;

    // dest[i] = factor × src[i].
    void (*scale) (float* dest, const float* src, float factor, int count) noexcept;

    // The attack step of the spectral envelopes over count bins, from the bins' magnitudes: a bin
    // at or below presence keeps its depth and gets weight 0; any other gets the weight
    // min (1, v / (v + 1)) with v = 20 × magnitude, and its depth moves towards 1 by coef (or to
    // at least 1 at once when instant).
    void (*attackBins) (float* weights, float* depths, const float* magnitudes, float presence, float coef,
                        bool instant, int count) noexcept;

    // The largest of count values and 0; NaN values are passed over (m = (m < v) ? v : m from 0).
    float (*largestValue) (const float* values, int count) noexcept;

    // Any thread: the table of path (the baseline one when the build lacks the path).
    static const SpectralKernels& forPath (SimdPath path) noexcept;

    // Any thread, outside the audio thread: the table of SimdDispatch::getPath().
    static const SpectralKernels& chosen() noexcept { return forPath (SimdDispatch::getPath()); }
};

namespace detail
{
// The AVX2 table, or nullptr in a build without it (SpectralKernelsAvx2.cpp).
const SpectralKernels* avx2SpectralKernels() noexcept;
} // namespace detail
} // namespace Quorvane
