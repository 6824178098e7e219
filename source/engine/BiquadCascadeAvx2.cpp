#include "BiquadCascade.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define QUORVANE_CASCADE_AVX2 1
#else
 #define QUORVANE_CASCADE_AVX2 0
#endif

// Built like SpectralKernelsAvx2.cpp: the target attribute on the function only, no "fma",
// -ffp-contract=off, and unaligned vector moves in the Windows build.

namespace Quorvane
{
#if QUORVANE_CASCADE_AVX2
namespace
{
// Section i works in lane i on sample t − i at step t: its input is what lane i − 1 put out at
// the step before (lane 0 takes the new sample), so a sample leaves the last section
// numSections − 1 steps after it entered the first. The first and last numSections − 1 steps
// of a block have lanes with no sample of the block to work on; those lanes compute on zeros
// and keep their state, and what they put out only ever reaches lanes that keep theirs too.
__attribute__ ((target ("avx2"))) void runAvx2 (const BiquadCoefficients* coefficients, BiquadState* states,
                                               int numSections, const float* in, float* out, int count) noexcept
{
    if (count <= 0 || numSections <= 0)
        return;

    float b0[8] = {}, b1[8] = {}, b2[8] = {}, a1[8] = {}, a2[8] = {}, s0[8] = {}, s1[8] = {};

    for (int i = 0; i < numSections; ++i)
    {
        b0[i] = coefficients[i].b0;
        b1[i] = coefficients[i].b1;
        b2[i] = coefficients[i].b2;
        a1[i] = coefficients[i].a1;
        a2[i] = coefficients[i].a2;
        s0[i] = states[i].s0;
        s1[i] = states[i].s1;
    }

    const auto cb0 = _mm256_loadu_ps (b0);
    const auto cb1 = _mm256_loadu_ps (b1);
    const auto cb2 = _mm256_loadu_ps (b2);
    const auto ca1 = _mm256_loadu_ps (a1);
    const auto ca2 = _mm256_loadu_ps (a2);
    auto state0 = _mm256_loadu_ps (s0);
    auto state1 = _mm256_loadu_ps (s1);
    auto previous = _mm256_setzero_ps();

    // Lane i − 1 into lane i; lane 0 is replaced by the new sample.
    const auto shiftUp = _mm256_setr_epi32 (0, 0, 1, 2, 3, 4, 5, 6);
    // The last section's lane in the low element, for its store.
    const auto lastLane = _mm256_set1_epi32 (numSections - 1);
    const auto laneIndex = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    const int latency = numSections - 1;
    const int steps = count + latency;

    for (int t = 0; t < steps; ++t)
    {
        const auto sample = t < count ? in[t] : 0.0f;
        const auto x = _mm256_blend_ps (_mm256_permutevar8x32_ps (previous, shiftUp), _mm256_set1_ps (sample), 1);
        const auto y = _mm256_add_ps (_mm256_mul_ps (cb0, x), state0);
        const auto next0 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (cb1, x), _mm256_mul_ps (ca1, y)), state1);
        const auto next1 = _mm256_sub_ps (_mm256_mul_ps (cb2, x), _mm256_mul_ps (ca2, y));

        if (t >= latency && t < count)
        {
            state0 = next0;
            state1 = next1;
        }
        else
        {
            // Lane i holds a sample of this block when t − count < i <= t.
            const auto active = _mm256_and_si256 (_mm256_cmpgt_epi32 (laneIndex, _mm256_set1_epi32 (t - count)),
                                                  _mm256_cmpgt_epi32 (_mm256_set1_epi32 (t + 1), laneIndex));
            state0 = _mm256_blendv_ps (state0, next0, _mm256_castsi256_ps (active));
            state1 = _mm256_blendv_ps (state1, next1, _mm256_castsi256_ps (active));
        }

        previous = y;

        if (t >= latency)
            _mm_store_ss (out + (t - latency), _mm256_castps256_ps128 (_mm256_permutevar8x32_ps (y, lastLane)));
    }

    _mm256_storeu_ps (s0, state0);
    _mm256_storeu_ps (s1, state1);

    for (int i = 0; i < numSections; ++i)
        states[i] = { s0[i], s1[i] };
}
} // namespace

BiquadCascade::Run detail::avx2BiquadCascade() noexcept
{
    return runAvx2;
}
#else
BiquadCascade::Run detail::avx2BiquadCascade() noexcept
{
    return nullptr;
}
#endif
} // namespace Quorvane
