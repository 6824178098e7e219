#pragma once

#include "SimdDispatch.h"

namespace Quorvane
{
// One second-order section's raw coefficients (a0 normalised to 1), as juce::dsp::IIR::Filter<float>
// holds them, and its running state.
struct BiquadCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

struct BiquadState
{
    float s0 = 0.0f;
    float s1 = 0.0f;
};

// Transposed direct form II, term for term as juce::dsp::IIR::Filter<float> (order 2).
inline float biquadTick (const BiquadCoefficients& c, BiquadState& s, float x) noexcept
{
    const auto out = (c.b0 * x) + s.s0;
    s.s0 = (c.b1 * x) - (c.a1 * out) + s.s1;
    s.s1 = (c.b2 * x) - (c.a2 * out);
    return out;
}

// Up to kMaxSections sections in series over a block of samples, at one of the SimdPath widths.
// The baseline steps each sample through every section in turn. The AVX2 path runs the sections
// side by side, one per lane, each a sample behind the one before it (a wavefront): each section
// still takes its samples in order through biquadTick's operations, so the bytes are the same,
// but eight sections' serial chains now share one instruction stream.
struct BiquadCascade
{
    static constexpr int kMaxSections = 8;

    // out[n] = in[n] through sections 0 .. numSections − 1 (1 .. kMaxSections), whose states
    // are updated; in and out may be the same buffer.
    using Run = void (*) (const BiquadCoefficients* coefficients, BiquadState* states, int numSections,
                          const float* in, float* out, int count) noexcept;

    // Any thread: the run of path (the baseline one when the build lacks the path).
    static Run forPath (SimdPath path) noexcept;
};

namespace detail
{
// The AVX2 run, or nullptr in a build without it (BiquadCascadeAvx2.cpp).
BiquadCascade::Run avx2BiquadCascade() noexcept;
} // namespace detail
} // namespace Quorvane
