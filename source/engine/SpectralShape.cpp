#include "SpectralShape.h"

#include "InsertionSort.h"
#include "TreeNumbers.h"

#include <cmath>
#include <limits>

namespace Quorvane
{
namespace
{
    const juce::Identifier pointType { "Point" };
    const juce::Identifier frequencyId { "frequency" };
    const juce::Identifier gainDbId { "gainDb" };
    const juce::Identifier qId { "q" };
    const juce::Identifier filterTypeId { "filterType" };

    constexpr float kPi = 3.1415927f;
    constexpr float kMinFrequency = 20.0f;
    constexpr float kMaxFrequency = 20000.0f;
    constexpr float kMaxGainDb = 12.0f;
    constexpr float kMinQ = 0.1f;
    constexpr float kMaxQ = 10.0f;
    constexpr float kMaxSumDb = 24.0f;

    // NaN has no place to be clamped to, so it falls back to the value a missing attribute reads as.
    float clampOrDefault (float value, float lowest, float highest, float defaultValue) noexcept
    {
        if (std::isnan (value))
            return defaultValue;

        return juce::jlimit (lowest, highest, value) + 0.0f;
    }

    void sortByFrequency (std::array<SpectralShape::Point, SpectralShape::kMaxPoints>& points, int count) noexcept
    {
        insertionSort (points.begin(), points.begin() + count,
                       [] (const auto& a, const auto& b) { return a.frequency < b.frequency; });
    }
} // namespace

SpectralShape::SpectralShape() = default;

SpectralShape::Point SpectralShape::clampedPoint (float frequency, float gainDb, float q, int filterType) noexcept
{
    const Point defaults;
    Point point;
    point.frequency = clampOrDefault (frequency, kMinFrequency, kMaxFrequency, defaults.frequency);
    point.gainDb = clampOrDefault (gainDb, 0.0f, kMaxGainDb, defaults.gainDb);
    point.q = clampOrDefault (q, kMinQ, kMaxQ, defaults.q);
    point.filterType = filterType;
    return point;
}

int SpectralShape::addPoint (float frequency, float gainDb, float q, int filterType)
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);

    if (numPoints >= kMaxPoints)
        return -1;

    const auto point = clampedPoint (frequency, gainDb, q, filterType);
    points[(size_t) numPoints++] = point;
    sortByFrequency (points, numPoints);
    rebuildCurveLocked();

    for (int i = 0; i < numPoints; ++i)
        if (std::abs (points[(size_t) i].frequency - point.frequency) <= 0.1f)
            return i;

    return numPoints - 1;
}

void SpectralShape::updatePoint (int index, float frequency, float gainDb, float q)
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);

    if (index < 0 || index >= numPoints)
        return;

    auto& point = points[(size_t) index];
    point = clampedPoint (frequency, gainDb, q, point.filterType);
    sortByFrequency (points, numPoints);
    rebuildCurveLocked();
}

void SpectralShape::removePoint (int index)
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);

    if (index < 0 || index >= numPoints)
        return;

    for (int i = index; i < numPoints - 1; ++i)
        points[(size_t) i] = points[(size_t) (i + 1)];

    --numPoints;
    rebuildCurveLocked();
}

SpectralShape::Point SpectralShape::getPoint (int index) const
{
    static const Point defaultPoint;
    const juce::SpinLock::ScopedLockType scopedLock (lock);

    if (index < 0 || index >= numPoints)
        return defaultPoint;

    return points[(size_t) index];
}

int SpectralShape::getNumPoints() const
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);
    return numPoints;
}

float SpectralShape::binFrequency (int bin) const noexcept
{
    return static_cast<float> (getSampleRate()) / static_cast<float> (kFftSize) * static_cast<float> (bin);
}

float SpectralShape::pointContributionDb (const Point& point, float frequencyHz) noexcept
{
    if (std::abs (point.gainDb) < 0.01f)
        return 0.0f;

    const auto g = std::log2 (frequencyHz / point.frequency);
    const auto h = 1.0f / point.q;

    switch (point.filterType)
    {
        case kLowShelf:
            if (g <= -h)
                return point.gainDb;
            if (g >= h)
                return 0.0f;
            return point.gainDb * 0.5f * (1.0f + std::cos (kPi * (g + h) / (2.0f * h)));

        case kHighShelf:
            if (g >= h)
                return point.gainDb;
            if (g <= -h)
                return 0.0f;
            return point.gainDb * 0.5f * (1.0f - std::cos (kPi * (g + h) / (2.0f * h)));

        default:
        {
            const auto x = g / (0.5f / point.q);
            return point.gainDb * std::exp (-0.5f * (x * x));
        }
    }
}

void SpectralShape::setSampleRate (double newSampleRate)
{
    // The rate is used as a float; larger values would not convert.
    if (! (newSampleRate > 0.0 && newSampleRate <= static_cast<double> (std::numeric_limits<float>::max())))
        return;

    const juce::SpinLock::ScopedLockType scopedLock (lock);
    sampleRate.store (newSampleRate, std::memory_order_release);
    rebuildCurveLocked();
}

void SpectralShape::rebuildCurve()
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);
    rebuildCurveLocked();
}

void SpectralShape::rebuildCurveLocked() noexcept
{
    float values[kNumBins];
    const auto rate = static_cast<float> (sampleRate.load (std::memory_order_relaxed));

    for (int bin = 0; bin < kNumBins; ++bin)
    {
        auto value = 1.0f;
        const auto frequency = rate / static_cast<float> (kFftSize) * static_cast<float> (bin);

        // Written as "not at least 20 Hz" so that a NaN frequency also leaves the bin flat.
        if (numPoints > 0 && frequency >= kMinFrequency)
        {
            auto sumDb = 0.0f;

            for (int i = 0; i < numPoints; ++i)
                sumDb += pointContributionDb (points[(size_t) i], frequency);

            sumDb = juce::jlimit (-kMaxSumDb, kMaxSumDb, sumDb);
            value = std::pow (10.0f, -sumDb / 20.0f);
        }

        values[bin] = value;
    }

    curve.publish (values, kNumBins);
}

juce::ValueTree SpectralShape::toValueTree() const
{
    Points copy;
    int count = 0;

    {
        const juce::SpinLock::ScopedLockType scopedLock (lock);
        copy = points;
        count = numPoints;
    }

    juce::ValueTree tree { kTreeType };

    for (int i = 0; i < count; ++i)
    {
        const auto& point = copy[(size_t) i];
        juce::ValueTree child { pointType };
        child.setProperty (frequencyId, TreeNumbers::toTreeNumber (point.frequency), nullptr);
        child.setProperty (gainDbId, TreeNumbers::toTreeNumber (point.gainDb), nullptr);
        child.setProperty (qId, TreeNumbers::toTreeNumber (point.q), nullptr);
        child.setProperty (filterTypeId, point.filterType, nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

int SpectralShape::fromValueTree (const juce::ValueTree& shapeTree)
{
    // Read everything before taking the lock, so the audio thread never waits for tree parsing.
    Points read {};
    int count = 0;

    if (shapeTree.hasType (kTreeType))
    {
        // Children that are not points still use up one of the six places.
        const auto numExamined = juce::jmin (kMaxPoints, shapeTree.getNumChildren());

        for (int i = 0; i < numExamined; ++i)
        {
            const auto child = shapeTree.getChild (i);

            if (! child.hasType (pointType))
                continue;

            const Point defaults;
            auto& point = read[(size_t) count++];
            point.frequency = TreeNumbers::readClamped (child, frequencyId, defaults.frequency, kMinFrequency, kMaxFrequency);
            point.gainDb = TreeNumbers::readClamped (child, gainDbId, defaults.gainDb, 0.0f, kMaxGainDb);
            point.q = TreeNumbers::readClamped (child, qId, defaults.q, kMinQ, kMaxQ);

            const auto type = TreeNumbers::readInteger (child, filterTypeId, defaults.filterType);
            point.filterType = (type.has_value() && *type >= kBell && *type <= kHighShelf) ? *type : kBell;
        }
    }

    sortByFrequency (read, count);

    const juce::SpinLock::ScopedLockType scopedLock (lock);
    points = read;
    numPoints = count;
    rebuildCurveLocked();
    return count;
}
} // namespace Quorvane
