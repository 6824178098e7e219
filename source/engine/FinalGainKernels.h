#pragma once

#include "SimdDispatch.h"

namespace Quorvane
{
// The broadband engine's last steps over a block, at one of the SimdPath widths: the gain e of each
// sample is the envelope's gain g limited to 0..1, times the mute factor t, then doubled (pump) or
// limited to 1, and both main channels are multiplied by it. The baseline runs them as the
// framework's vector operations, one pass each (clip, multiply, multiply or min, multiply,
// multiply); the AVX2 path does all of them in one pass, each value through the same operations
// with the same NaN rules (the framework's vector body and its scalar tail treat a NaN
// differently, so the last count % 4 values follow the tail's rules on both paths).
struct FinalGainKernels
{
    // gains holds g on entry and may be overwritten.
    using Apply = void (*) (float* gains, const float* muteFactors, float* left, float* right, bool pump, int count) noexcept;

    // Any thread: the function of path (the baseline one when the build lacks the path).
    static Apply forPath (SimdPath path) noexcept;
};

namespace detail
{
// The AVX2 function, or nullptr in a build without it (FinalGainKernelsAvx2.cpp).
FinalGainKernels::Apply avx2FinalGain() noexcept;
} // namespace detail
} // namespace Quorvane
