#include "BiquadCascade.h"

#include <algorithm>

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
#define QUORVANE_AVX2 __attribute__ ((target ("avx2")))

// Section i works in lane i on sample t − i at step t: its input is what lane i − 1 put out at
// the step before (lane 0 takes the new sample), so a sample leaves the last section
// numSections − 1 steps after it entered the first. In the first and last numSections − 1 steps
// of a block some lanes have no sample of the block to work on; those lanes keep their state, and
// what they put out only ever reaches lanes that keep theirs too.
struct Wavefront
{
    __m256 b0, b1, b2, a1, a2;
    __m256 state0, state1;
    __m256 previous;
    __m256i shiftUp, lastLane;
};

// One step: the new sample into lane 0, every other lane's input from the lane below.
QUORVANE_AVX2 inline __m256 stepOutput (const Wavefront& w, float sample, __m256& next0, __m256& next1) noexcept
{
    const auto x = _mm256_blend_ps (_mm256_permutevar8x32_ps (w.previous, w.shiftUp), _mm256_set1_ps (sample), 1);
    const auto y = _mm256_add_ps (_mm256_mul_ps (w.b0, x), w.state0);
    next0 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (w.b1, x), _mm256_mul_ps (w.a1, y)), w.state1);
    next1 = _mm256_sub_ps (_mm256_mul_ps (w.b2, x), _mm256_mul_ps (w.a2, y));
    return y;
}

QUORVANE_AVX2 inline void storeLast (const Wavefront& w, __m256 y, float* destination) noexcept
{
    _mm_store_ss (destination, _mm256_castps256_ps128 (_mm256_permutevar8x32_ps (y, w.lastLane)));
}

// A step of the first or last numSections − 1 of a block: lane i takes part when
// t − count < i <= t.
QUORVANE_AVX2 inline void partialStep (Wavefront& w, int t, int count, int latency, const float* in, float* out) noexcept
{
    const auto laneIndex = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    __m256 next0, next1;
    const auto y = stepOutput (w, t < count ? in[t] : 0.0f, next0, next1);
    const auto active = _mm256_castsi256_ps (_mm256_and_si256 (_mm256_cmpgt_epi32 (laneIndex, _mm256_set1_epi32 (t - count)),
                                                               _mm256_cmpgt_epi32 (_mm256_set1_epi32 (t + 1), laneIndex)));
    w.state0 = _mm256_blendv_ps (w.state0, next0, active);
    w.state1 = _mm256_blendv_ps (w.state1, next1, active);
    w.previous = y;

    if (t >= latency)
        storeLast (w, y, out + (t - latency));
}

QUORVANE_AVX2 void runAvx2 (const BiquadCoefficients* coefficients, BiquadState* states, int numSections,
                            const float* in, float* out, int count) noexcept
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

    Wavefront w { _mm256_loadu_ps (b0), _mm256_loadu_ps (b1), _mm256_loadu_ps (b2), _mm256_loadu_ps (a1),
                  _mm256_loadu_ps (a2), _mm256_loadu_ps (s0), _mm256_loadu_ps (s1), _mm256_setzero_ps(),
                  _mm256_setr_epi32 (0, 0, 1, 2, 3, 4, 5, 6), _mm256_set1_epi32 (numSections - 1) };

    const int latency = numSections - 1;
    const int steps = count + latency;
    const int fullFrom = latency;
    const int fullTo = count; // steps fullFrom .. fullTo − 1 have every lane at work
    int t = 0;

    for (; t < std::min (fullFrom, steps); ++t)
        partialStep (w, t, count, latency, in, out);

    for (; t < fullTo; ++t)
    {
        __m256 next0, next1;
        const auto y = stepOutput (w, in[t], next0, next1);
        w.state0 = next0;
        w.state1 = next1;
        w.previous = y;
        storeLast (w, y, out + (t - latency));
    }

    for (; t < steps; ++t)
        partialStep (w, t, count, latency, in, out);

    _mm256_storeu_ps (s0, w.state0);
    _mm256_storeu_ps (s1, w.state1);

    for (int i = 0; i < numSections; ++i)
        states[i] = { s0[i], s1[i] };
}

#undef QUORVANE_AVX2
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
