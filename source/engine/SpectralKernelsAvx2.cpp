#include "SpectralKernels.h"

#include <cmath>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define QUORVANE_SPECTRAL_AVX2 1
#else
 #define QUORVANE_SPECTRAL_AVX2 0
#endif

// The AVX2 table: eight floats per instruction where the baseline takes four. Only the functions
// carry the target attribute, so nothing compiled for AVX2 can leak into code that runs on every
// CPU (an inline function emitted here with AVX2 instructions and picked by the linker for all).
// "fma" is deliberately not among the targets, and the file is built with -ffp-contract=off as
// well: a fused multiply-add rounds once where the baseline rounds twice. Each value goes through
// the baseline's operations in the baseline's order; the tails run the same scalar steps.
//
// The Windows build's assembler turns aligned vector moves into unaligned ones for this file
// (cmake/QuorvaneOptions.cmake): 64-bit Windows keeps the stack 16-byte aligned, and GCC would
// spill 32-byte registers there with aligned moves.

namespace Quorvane
{
#if QUORVANE_SPECTRAL_AVX2
namespace
{
#define QUORVANE_AVX2 __attribute__ ((target ("avx2")))

QUORVANE_AVX2 void multiplyAvx2 (float* dest, const float* a, const float* b, int count) noexcept
{
    int i = 0;

    for (; i + 16 <= count; i += 16)
    {
        _mm256_storeu_ps (dest + i, _mm256_mul_ps (_mm256_loadu_ps (a + i), _mm256_loadu_ps (b + i)));
        _mm256_storeu_ps (dest + i + 8, _mm256_mul_ps (_mm256_loadu_ps (a + i + 8), _mm256_loadu_ps (b + i + 8)));
    }

    for (; i < count; ++i)
        dest[i] = a[i] * b[i];
}

QUORVANE_AVX2 void magnitudesAvx2 (float* dest, const float* bins, int count) noexcept
{
    int k = 0;

    for (; k + 8 <= count; k += 8)
    {
        const auto low = _mm256_loadu_ps (bins + 2 * k);
        const auto high = _mm256_loadu_ps (bins + 2 * k + 8);
        // hadd adds each re² to its own im² (re² first, as the scalar sum does); it leaves the
        // bins in the order k, k + 1, k + 4, k + 5, k + 2, k + 3, k + 6, k + 7.
        const auto sums = _mm256_hadd_ps (_mm256_mul_ps (low, low), _mm256_mul_ps (high, high));
        const auto ordered = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (sums), _MM_SHUFFLE (3, 1, 2, 0)));
        _mm256_storeu_ps (dest + k, _mm256_sqrt_ps (ordered));
    }

    for (; k < count; ++k)
    {
        const float re = bins[2 * k];
        const float im = bins[2 * k + 1];
        dest[k] = std::sqrt (re * re + im * im);
    }
}

// maxps (0, x) is (0 > x) ? 0 : x and minps (1, x) is (1 < x) ? 1 : x, which is how
// std::max (x, 0) and std::min (x, 1) treat a NaN.
QUORVANE_AVX2 void binGainsAvx2 (const BinGainInputs& in, float* gains, float* reduction, int count) noexcept
{
    const auto zero = _mm256_setzero_ps();
    const auto one = _mm256_set1_ps (1.0f);
    const auto duck = _mm256_set1_ps (in.duck);
    const auto silencingDepth = _mm256_set1_ps (in.silencingDepth);
    const auto weightFloor = _mm256_set1_ps (0.001f);
    int k = 0;

    for (; k + 8 <= count; k += 8)
    {
        const auto depth = _mm256_loadu_ps (in.depths + k);
        const auto silenced = _mm256_cmp_ps (depth, silencingDepth, _CMP_GE_OQ);
        const auto f = _mm256_andnot_ps (silenced, _mm256_sub_ps (one, _mm256_mul_ps (duck, depth)));
        const auto g = _mm256_min_ps (one, _mm256_max_ps (zero, f));
        const auto w = _mm256_mul_ps (_mm256_loadu_ps (in.weights + k), duck);
        const auto weighted = _mm256_mul_ps (g, _mm256_sub_ps (one, _mm256_mul_ps (_mm256_sub_ps (one, _mm256_loadu_ps (in.curve + k)), w)));
        const auto shaped = _mm256_blendv_ps (g, weighted, _mm256_cmp_ps (w, weightFloor, _CMP_GT_OQ));
        const auto gain = _mm256_min_ps (one, _mm256_max_ps (zero, shaped));

        _mm256_storeu_ps (gains + k, gain);
        _mm256_storeu_ps (reduction + k, _mm256_sub_ps (one, gain));
    }

    for (; k < count; ++k)
    {
        const float gain = binGain (in, k);
        gains[k] = gain;
        reduction[k] = 1.0f - gain;
    }
}

QUORVANE_AVX2 void applyGainsAvx2 (float* dest, const float* spectrum, const float* gains, int count) noexcept
{
    // Each gain twice, for the re/im pair of its bin.
    const auto firstHalf = _mm256_setr_epi32 (0, 0, 1, 1, 2, 2, 3, 3);
    const auto secondHalf = _mm256_setr_epi32 (4, 4, 5, 5, 6, 6, 7, 7);
    int k = 0;

    for (; k + 8 <= count; k += 8)
    {
        const auto gain = _mm256_loadu_ps (gains + k);
        _mm256_storeu_ps (dest + 2 * k, _mm256_mul_ps (_mm256_loadu_ps (spectrum + 2 * k), _mm256_permutevar8x32_ps (gain, firstHalf)));
        _mm256_storeu_ps (dest + 2 * k + 8, _mm256_mul_ps (_mm256_loadu_ps (spectrum + 2 * k + 8), _mm256_permutevar8x32_ps (gain, secondHalf)));
    }

    for (; k < count; ++k)
    {
        dest[2 * k] = spectrum[2 * k] * gains[k];
        dest[2 * k + 1] = spectrum[2 * k + 1] * gains[k];
    }
}

QUORVANE_AVX2 void overlapAddAvx2 (float* dest, const float* samples, const float* weights, float scale, int count) noexcept
{
    const auto s = _mm256_set1_ps (scale);
    int j = 0;

    for (; j + 8 <= count; j += 8)
    {
        const auto term = _mm256_mul_ps (_mm256_mul_ps (_mm256_loadu_ps (samples + j), _mm256_loadu_ps (weights + j)), s);
        _mm256_storeu_ps (dest + j, _mm256_add_ps (_mm256_loadu_ps (dest + j), term));
    }

    for (; j < count; ++j)
        dest[j] += samples[j] * weights[j] * scale;
}

QUORVANE_AVX2 void scaleAvx2 (float* dest, const float* src, float factor, int count) noexcept
{
    const auto f = _mm256_set1_ps (factor);
    int i = 0;

    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps (dest + i, _mm256_mul_ps (f, _mm256_loadu_ps (src + i)));

    for (; i < count; ++i)
        dest[i] = factor * src[i];
}

QUORVANE_AVX2 void attackBinsAvx2 (float* weights, float* depths, const float* magnitudes, float presence, float coef,
                                   bool instant, int count) noexcept
{
    const auto one = _mm256_set1_ps (1.0f);
    const auto twenty = _mm256_set1_ps (20.0f);
    const auto presenceLevel = _mm256_set1_ps (presence);
    const auto step = _mm256_set1_ps (coef);
    int k = 0;

    for (; k + 8 <= count; k += 8)
    {
        const auto mag = _mm256_loadu_ps (magnitudes + k);
        // ! (mag <= presence), true for a NaN as in the scalar step.
        const auto present = _mm256_cmp_ps (mag, presenceLevel, _CMP_NLE_UQ);
        const auto v = _mm256_mul_ps (twenty, mag);
        // minps (q, 1) is (q < 1) ? q : 1, which is std::min (1, q).
        const auto weight = _mm256_min_ps (_mm256_div_ps (v, _mm256_add_ps (v, one)), one);
        const auto depth = _mm256_loadu_ps (depths + k);
        __m256 attacked;

        if (instant)
        {
            // maxps (1, d) is (1 > d) ? 1 : d, which is std::max (d, 1).
            attacked = _mm256_max_ps (one, depth);
        }
        else
        {
            const auto stepped = _mm256_add_ps (depth, _mm256_mul_ps (_mm256_sub_ps (one, depth), step));
            attacked = _mm256_blendv_ps (depth, stepped, _mm256_cmp_ps (depth, one, _CMP_LT_OQ));
        }

        _mm256_storeu_ps (weights + k, _mm256_and_ps (present, weight));
        _mm256_storeu_ps (depths + k, _mm256_blendv_ps (depth, attacked, present));
    }

    for (; k < count; ++k)
    {
        attackBin (weights[k], depths[k], magnitudes[k], presence, coef, instant);
    }
}

// maxps (v, m) is (v > m) ? v : m, which keeps m for a NaN v: the running maximum passes NaNs
// over, so its result does not depend on the order the values are taken in.
QUORVANE_AVX2 float largestValueAvx2 (const float* values, int count) noexcept
{
    auto m0 = _mm256_setzero_ps();
    auto m1 = _mm256_setzero_ps();
    int i = 0;

    for (; i + 16 <= count; i += 16)
    {
        m0 = _mm256_max_ps (_mm256_loadu_ps (values + i), m0);
        m1 = _mm256_max_ps (_mm256_loadu_ps (values + i + 8), m1);
    }

    float lanes[8];
    _mm256_storeu_ps (lanes, _mm256_max_ps (m0, m1));
    auto result = 0.0f;

    for (const auto lane : lanes)
        result = result < lane ? lane : result;

    for (; i < count; ++i)
        result = result < values[i] ? values[i] : result;

    return result;
}

#undef QUORVANE_AVX2

constexpr SpectralKernels avx2Kernels {
    multiplyAvx2, magnitudesAvx2, binGainsAvx2, applyGainsAvx2,
    overlapAddAvx2, scaleAvx2, attackBinsAvx2, largestValueAvx2,
};
} // namespace

const SpectralKernels* detail::avx2SpectralKernels() noexcept
{
    return &avx2Kernels;
}
#else
const SpectralKernels* detail::avx2SpectralKernels() noexcept
{
    return nullptr;
}
#endif
} // namespace Quorvane
