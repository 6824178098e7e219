#include "SpectralKernels.h"

#include "PeakMagnitude.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
 #define QUORVANE_SPECTRAL_SSE 1
#else
 #define QUORVANE_SPECTRAL_SSE 0
#endif

// The baseline table: x86-64's SSE2, which every x86-64 CPU has (plain loops elsewhere). The
// plain loops here are vectorised by the compiler at the baseline width; this file is built with
// -fno-trapping-math -fno-math-errno for that (cmake/QuorvaneOptions.cmake), and with
// -ffp-contract=off like the whole engine, so that no multiply and add are ever fused.

namespace Quorvane
{
namespace
{
void multiplyBaseline (float* dest, const float* a, const float* b, int count) noexcept
{
    int i = 0;

#if QUORVANE_SPECTRAL_SSE
    for (; i + 8 <= count; i += 8)
    {
        _mm_storeu_ps (dest + i, _mm_mul_ps (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i)));
        _mm_storeu_ps (dest + i + 4, _mm_mul_ps (_mm_loadu_ps (a + i + 4), _mm_loadu_ps (b + i + 4)));
    }
#endif

    for (; i < count; ++i)
        dest[i] = a[i] * b[i];
}

void magnitudesBaseline (float* dest, const float* bins, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const float re = bins[2 * k];
        const float im = bins[2 * k + 1];
        dest[k] = std::sqrt (re * re + im * im);
    }
}

// Four bins at a time with binGain's own operations in binGain's order: maxps (0, x) is
// (0 > x) ? 0 : x and minps (1, x) is (1 < x) ? 1 : x, which is how std::max (x, 0) and
// std::min (x, 1) treat a NaN.
void binGainsBaseline (const BinGainInputs& in, float* gains, float* reduction, int count) noexcept
{
    int k = 0;

#if QUORVANE_SPECTRAL_SSE
    const auto zero = _mm_setzero_ps();
    const auto one = _mm_set1_ps (1.0f);
    const auto duck = _mm_set1_ps (in.duck);
    const auto silencingDepth = _mm_set1_ps (in.silencingDepth);
    const auto weightFloor = _mm_set1_ps (0.001f);

    for (; k + 4 <= count; k += 4)
    {
        const auto depth = _mm_loadu_ps (in.depths + k);
        const auto f = _mm_andnot_ps (_mm_cmpge_ps (depth, silencingDepth), _mm_sub_ps (one, _mm_mul_ps (duck, depth)));
        const auto g = _mm_min_ps (one, _mm_max_ps (zero, f));
        const auto w = _mm_mul_ps (_mm_loadu_ps (in.weights + k), duck);
        const auto weighted = _mm_mul_ps (g, _mm_sub_ps (one, _mm_mul_ps (_mm_sub_ps (one, _mm_loadu_ps (in.curve + k)), w)));
        const auto useWeighted = _mm_cmpgt_ps (w, weightFloor);
        const auto shaped = _mm_or_ps (_mm_and_ps (useWeighted, weighted), _mm_andnot_ps (useWeighted, g));
        const auto gain = _mm_min_ps (one, _mm_max_ps (zero, shaped));

        _mm_storeu_ps (gains + k, gain);
        _mm_storeu_ps (reduction + k, _mm_sub_ps (one, gain));
    }
#endif

    for (; k < count; ++k)
    {
        const float gain = binGain (in, k);
        gains[k] = gain;
        reduction[k] = 1.0f - gain;
    }
}

void applyGainsBaseline (float* dest, const float* spectrum, const float* gains, int count) noexcept
{
    int k = 0;

#if QUORVANE_SPECTRAL_SSE
    for (; k + 4 <= count; k += 4)
    {
        // Bins k, k + 1 and k + 2, k + 3 as re/im pairs.
        const auto gain = _mm_loadu_ps (gains + k);
        _mm_storeu_ps (dest + 2 * k, _mm_mul_ps (_mm_loadu_ps (spectrum + 2 * k), _mm_unpacklo_ps (gain, gain)));
        _mm_storeu_ps (dest + 2 * k + 4, _mm_mul_ps (_mm_loadu_ps (spectrum + 2 * k + 4), _mm_unpackhi_ps (gain, gain)));
    }
#endif

    for (; k < count; ++k)
    {
        dest[2 * k] = spectrum[2 * k] * gains[k];
        dest[2 * k + 1] = spectrum[2 * k + 1] * gains[k];
    }
}

void overlapAddBaseline (float* dest, const float* samples, const float* weights, float scale, int count) noexcept
{
    for (int j = 0; j < count; ++j)
        dest[j] += samples[j] * weights[j] * scale;
}

void scaleBaseline (float* dest, const float* src, float factor, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        dest[i] = factor * src[i];
}

// Branch-free so that it vectorises.
void attackBinsBaseline (float* weights, float* depths, const float* magnitudes, float presence, float coef,
                         bool instant, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        attackBin (weights[k], depths[k], magnitudes[k], presence, coef, instant);
    }
}

float largestValueBaseline (const float* values, int count) noexcept
{
    return largestValue (values, count);
}

constexpr SpectralKernels baselineKernels {
    multiplyBaseline, magnitudesBaseline, binGainsBaseline, applyGainsBaseline,
    overlapAddBaseline, scaleBaseline, attackBinsBaseline, largestValueBaseline,
};
} // namespace

const SpectralKernels& SpectralKernels::forPath (SimdPath path) noexcept
{
    if (path == SimdPath::avx2)
        if (const auto* wide = detail::avx2SpectralKernels())
            return *wide;

    return baselineKernels;
}
} // namespace Quorvane
