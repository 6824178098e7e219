/*
 * Picks the cascade run for a SIMD path, falling back to a plain per-sample loop through the
 * sections in series.
 */
#include "BiquadCascade.h"

namespace Quorvane
{
namespace
{
void runBaseline (const BiquadCoefficients* coefficients, BiquadState* states, int numSections, const float* in,
                  float* out, int count) noexcept
{
    for (int n = 0; n < count; ++n)
    {
        // Reading in[n] before out[n] is written lets both share a buffer.
        auto x = in[n];

        for (int i = 0; i < numSections; ++i)
            x = biquadTick (coefficients[i], states[i], x);

        out[n] = x;
    }
}
} // namespace

BiquadCascade::Run BiquadCascade::forPath (SimdPath path) noexcept
{
    // The AVX2 run is used only when the build provides it, that is when it is not null.
    if (path == SimdPath::avx2)
        if (const auto wide = detail::avx2BiquadCascade())
            return wide;

    return runBaseline;
}
} // namespace Quorvane
