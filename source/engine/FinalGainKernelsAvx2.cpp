#include "FinalGainKernels.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define QUORVANE_FINAL_GAIN_AVX2 1
#else
 #define QUORVANE_FINAL_GAIN_AVX2 0
#endif

// Built like SpectralKernelsAvx2.cpp: the target attribute on the function only, no "fma",
// -ffp-contract=off, and unaligned vector moves in the Windows build.

namespace Quorvane
{
#if QUORVANE_FINAL_GAIN_AVX2
namespace
{
// The framework's vector body: minps (s, hi) and maxps (s, lo) return their second operand for a
// NaN s, and every product is destination × source.
__attribute__ ((target ("avx2"))) void applyAvx2 (float* gains, const float* muteFactors, float* left, float* right,
                                                  bool pump, int count) noexcept
{
    const auto zero = _mm256_setzero_ps();
    const auto one = _mm256_set1_ps (1.0f);
    const auto two = _mm256_set1_ps (2.0f);
    // The framework's vector operations take four values at a time and leave count % 4 to scalar
    // code with other NaN rules.
    const int vectorPart = count - count % 4;
    int i = 0;

    for (; i + 8 <= vectorPart; i += 8)
    {
        auto e = _mm256_max_ps (_mm256_min_ps (_mm256_loadu_ps (gains + i), one), zero);
        e = _mm256_mul_ps (e, _mm256_loadu_ps (muteFactors + i));
        e = pump ? _mm256_mul_ps (e, two) : _mm256_min_ps (e, one);
        _mm256_storeu_ps (left + i, _mm256_mul_ps (_mm256_loadu_ps (left + i), e));
        _mm256_storeu_ps (right + i, _mm256_mul_ps (_mm256_loadu_ps (right + i), e));
    }

    for (; i < vectorPart; i += 4)
    {
        auto e = _mm_max_ps (_mm_min_ps (_mm_loadu_ps (gains + i), _mm256_castps256_ps128 (one)), _mm256_castps256_ps128 (zero));
        e = _mm_mul_ps (e, _mm_loadu_ps (muteFactors + i));
        e = pump ? _mm_mul_ps (e, _mm256_castps256_ps128 (two)) : _mm_min_ps (e, _mm256_castps256_ps128 (one));
        _mm_storeu_ps (left + i, _mm_mul_ps (_mm_loadu_ps (left + i), e));
        _mm_storeu_ps (right + i, _mm_mul_ps (_mm_loadu_ps (right + i), e));
    }

    // The framework's scalar tail: jmax (jmin (g, 1), 0), then jmin (e, 1) = (1 < e) ? 1 : e, which
    // keep a NaN.
    for (; i < count; ++i)
    {
        const auto g = gains[i];
        const auto limited = 1.0f < g ? 1.0f : g;
        auto e = limited < 0.0f ? 0.0f : limited;
        e *= muteFactors[i];
        e = pump ? e * 2.0f : (1.0f < e ? 1.0f : e);
        left[i] *= e;
        right[i] *= e;
    }
}
} // namespace

FinalGainKernels::Apply detail::avx2FinalGain() noexcept
{
    return applyAvx2;
}
#else
FinalGainKernels::Apply detail::avx2FinalGain() noexcept
{
    return nullptr;
}
#endif
} // namespace Quorvane
