#pragma once

#include <algorithm>
#include <cmath>

namespace Quorvane
{
// The frequency axis every display shares: 20 Hz at x = 0 to 20 kHz at x = width, logarithmic.
namespace FrequencyAxis
{
    inline constexpr float kMinFrequency = 20.0f;
    inline constexpr float kMaxFrequency = 20000.0f;

    inline float logMinFrequency() noexcept
    {
        static const float value = std::log10 (kMinFrequency);
        return value;
    }

    inline float logFrequencySpan() noexcept
    {
        static const float value = std::log10 (kMaxFrequency) - logMinFrequency();
        return value;
    }

    // Any thread. Frequencies below 20 Hz map to x = 0.
    inline float frequencyToX (float frequency, float width) noexcept
    {
        return (std::log10 (std::max (frequency, kMinFrequency)) - logMinFrequency()) / logFrequencySpan() * width;
    }

    // Any thread. An empty axis (width not above 0) reads as 20 Hz.
    inline float xToFrequency (float x, float width) noexcept
    {
        if (! (width > 0.0f))
            return kMinFrequency;

        return std::pow (10.0f, logMinFrequency() + x / width * logFrequencySpan());
    }
} // namespace FrequencyAxis
} // namespace Quorvane
