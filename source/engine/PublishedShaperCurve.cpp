#include "PublishedShaperCurve.h"

#include "SpectralShape.h"

namespace Quorvane
{
PublishedShaperCurve::PublishedShaperCurve()
{
    for (auto& half : halves)
        for (auto& value : half)
            value.store (1.0f, std::memory_order_relaxed);

    index.store (0, std::memory_order_release);
}

void PublishedShaperCurve::publish (const float* values, int numValues) noexcept
{
    const juce::SpinLock::ScopedLockType scopedLock (publishLock);

    const auto back = 1 - index.load (std::memory_order_relaxed);
    const auto count = values != nullptr ? juce::jlimit (0, kNumValues, numValues) : 0;

    for (int bin = 0; bin < kNumValues; ++bin)
        halves[back][bin].store (bin < count ? values[bin] : 1.0f, std::memory_order_relaxed);

    index.store (back, std::memory_order_release);
    generation.fetch_add (1, std::memory_order_acq_rel);
}

void PublishedShaperCurve::publish (const SpectralShape& shape) noexcept
{
    float values[kNumValues];
    const auto count = shape.copyCurve (values, kNumValues);
    publish (values, count);
}

int PublishedShaperCurve::read (float* destination, int numValues) const noexcept
{
    if (destination == nullptr)
        return 0;

    const auto count = juce::jlimit (0, kNumValues, numValues);
    const auto front = index.load (std::memory_order_acquire);

    for (int bin = 0; bin < count; ++bin)
        destination[bin] = halves[front][bin].load (std::memory_order_relaxed);

    return count;
}

float PublishedShaperCurve::getValue (int bin) const noexcept
{
    if (bin < 0 || bin >= kNumValues)
        return 1.0f;

    const auto front = index.load (std::memory_order_acquire);
    return halves[front][bin].load (std::memory_order_relaxed);
}
} // namespace Quorvane
