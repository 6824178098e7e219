#pragma once

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
 #define QUORVANE_PEAK_SSE 1
#else
 #define QUORVANE_PEAK_SSE 0
#endif

namespace Quorvane
{
namespace detail
{
// The running maximum m = (m < v) ? v : m from m = 0 over values (or their magnitudes): NaNs are
// passed over, so the result does not depend on the order, and eight values at a time give the
// same result as one at a time. maxps (v, m) is exactly (v > m) ? v : m, which keeps m for a NaN v.
template <bool magnitudes>
inline float runningMaximum (const float* values, int count) noexcept
{
    auto result = 0.0f;
    int i = 0;

#if QUORVANE_PEAK_SSE
    const auto signMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    auto load = [signMask] (const float* p)
    {
        const auto v = _mm_loadu_ps (p);
        return magnitudes ? _mm_and_ps (v, signMask) : v;
    };

    auto m0 = _mm_setzero_ps();
    auto m1 = _mm_setzero_ps();

    for (; i + 8 <= count; i += 8)
    {
        m0 = _mm_max_ps (load (values + i), m0);
        m1 = _mm_max_ps (load (values + i + 4), m1);
    }

    float lanes[4];
    _mm_storeu_ps (lanes, _mm_max_ps (m0, m1));

    for (const auto lane : lanes)
        result = result < lane ? lane : result;
#endif

    for (; i < count; ++i)
    {
        const auto v = magnitudes ? std::abs (values[i]) : values[i];
        result = result < v ? v : result;
    }

    return result;
}
} // namespace detail

// Any thread. The largest |x| of numSamples samples, 0 when there are none; NaN samples are
// passed over, exactly as by the running maximum peak = (peak < |x|) ? |x| : peak.
inline float peakMagnitude (const float* samples, int numSamples) noexcept
{
    return detail::runningMaximum<true> (samples, numSamples);
}

// Any thread. The largest of count values and 0; NaN values are passed over, exactly as by the
// running maximum m = (m < v) ? v : m from m = 0.
inline float largestValue (const float* values, int count) noexcept
{
    return detail::runningMaximum<false> (values, count);
}
} // namespace Quorvane
