// The engine's own transforms must be interchangeable with the framework's: same bin layout, same
// scaling, and no state carried from one call into the next.
#include <gtest/gtest.h>

#include "engine/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using Quorvane::RealFft;

std::vector<float> noise (int length, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> out ((size_t) length);
    for (auto& x : out)
        x = 2.0f * random.nextFloat() - 1.0f;
    return out;
}

// Both transforms work in a buffer of twice the size, as the engine hands them.
std::vector<float> padded (const std::vector<float>& values, int size)
{
    auto out = values;
    out.resize ((size_t) (2 * size), 0.0f);
    return out;
}

float largestDifference (const float* a, const float* b, int count)
{
    float largest = 0.0f;
    for (int i = 0; i < count; ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}

class RealFftOrder : public testing::TestWithParam<int>
{
};

// The orders the engine and the analyzer use, the smallest ones, where the layout's ends meet,
// and the largest the class allows.
INSTANTIATE_TEST_SUITE_P (Orders, RealFftOrder, testing::Values (1, 2, 3, 11, 12, 13, RealFft::kMaxOrder));

TEST_P (RealFftOrder, ForwardMatchesTheFrameworksLayoutAndScaling)
{
    const auto order = GetParam();
    const auto size = 1 << order;
    RealFft fft (order);
    juce::dsp::FFT reference (order);
    ASSERT_EQ (fft.getSize(), size);

    // Another signal goes through first: nothing of it may show in the next result.
    auto previous = padded (noise (size, 7), size);
    fft.forward (previous.data());

    const auto input = noise (size, order);
    auto actual = padded (input, size);
    auto expected = padded (input, size);
    fft.forward (actual.data());
    reference.performRealOnlyForwardTransform (expected.data(), true);

    // A bin sums size values of magnitude up to 1; single-precision rounding grows with log2 (size).
    const auto tolerance = 4.0e-7f * (float) size * (float) order;
    EXPECT_LE (largestDifference (actual.data(), expected.data(), size + 2), tolerance);
    EXPECT_EQ (actual[1], 0.0f) << "the DC bin is real";
    EXPECT_EQ (actual[(size_t) size + 1], 0.0f) << "the Nyquist bin is real";
}

TEST_P (RealFftOrder, InverseMatchesTheFrameworkAndUndoesTheForward)
{
    const auto order = GetParam();
    const auto size = 1 << order;
    RealFft fft (order);
    juce::dsp::FFT reference (order);

    const auto input = noise (size, 100 + order);
    auto spectrum = padded (input, size);
    fft.forward (spectrum.data());

    auto previous = padded (noise (size, 8), size);
    fft.forward (previous.data());
    fft.inverse (previous.data());

    auto actual = spectrum;
    auto expected = spectrum;
    fft.inverse (actual.data());
    reference.performRealOnlyInverseTransform (expected.data());

    const auto tolerance = 1.0e-6f * (float) order;
    EXPECT_LE (largestDifference (actual.data(), expected.data(), size), tolerance);
    EXPECT_LE (largestDifference (actual.data(), input.data(), size), tolerance);
}

TEST_P (RealFftOrder, InverseUnscaledIsTheInverseTimesTheSizeExactly)
{
    const auto order = GetParam();
    const auto size = 1 << order;
    RealFft fft (order);

    auto spectrum = padded (noise (size, 200 + order), size);
    fft.forward (spectrum.data());

    auto scaled = spectrum;
    auto unscaledInput = spectrum;
    fft.inverse (scaled.data());
    const float* unscaled = fft.inverseUnscaled (unscaledInput.data());

    // Scaling by a power of two is exact, so the two agree bit for bit.
    for (int i = 0; i < size; ++i)
        ASSERT_EQ (unscaled[i] / (float) size, scaled[(size_t) i]) << "sample " << i;
}

TEST (RealFft, AFullScaleCosineLandsInItsBinWithHalfTheSizeAsAmplitude)
{
    constexpr int order = 11;
    constexpr int size = 1 << order;
    constexpr int bin = 100;
    RealFft fft (order);

    std::vector<float> data ((size_t) (2 * size), 0.0f);
    for (int n = 0; n < size; ++n)
        data[(size_t) n] = (float) std::cos (juce::MathConstants<double>::twoPi * bin * n / size);

    fft.forward (data.data());

    EXPECT_NEAR (data[2 * bin], size / 2.0f, 1.0e-3f);
    EXPECT_NEAR (data[2 * bin + 1], 0.0f, 1.0e-3f);
    EXPECT_NEAR (data[2 * (bin + 1)], 0.0f, 1.0e-3f);
    EXPECT_NEAR (data[0], 0.0f, 1.0e-3f);
}
} // namespace
