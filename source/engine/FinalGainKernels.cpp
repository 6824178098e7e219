/*
 * Returns the function that applies the final gain to a block: the AVX2 one when it is requested
 * and built in, otherwise a baseline made of one framework vector pass per operation.
 */
#include "FinalGainKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace Quorvane
{
namespace
{
void applyBaseline (float* gains, const float* muteFactors, float* left, float* right, bool pump, int count) noexcept
{
    juce::FloatVectorOperations::clip (gains, gains, 0.0f, 1.0f, count);
    juce::FloatVectorOperations::multiply (gains, muteFactors, count);

    if (pump)
        juce::FloatVectorOperations::multiply (gains, 2.0f, count);
    else
        juce::FloatVectorOperations::min (gains, gains, 1.0f, count);

    juce::FloatVectorOperations::multiply (left, gains, count);
    juce::FloatVectorOperations::multiply (right, gains, count);
}
} // namespace

FinalGainKernels::Apply FinalGainKernels::forPath (SimdPath path) noexcept
{
    // A build without AVX2 gives nullptr here, and the baseline is returned.
    if (path == SimdPath::avx2)
        if (const auto wide = detail::avx2FinalGain())
            return wide;

    return applyBaseline;
}
} // namespace Quorvane
