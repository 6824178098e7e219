#include "GainEnvelope.h"

#include "InsertionSort.h"
#include "TreeNumbers.h"

#include <cmath>
#include <limits>

namespace Quorvane
{
namespace
{
    const juce::Identifier pointType { "Point" };
    const juce::Identifier lengthId { "length" };
    const juce::Identifier timeId { "time" };
    const juce::Identifier gainId { "gain" };

    constexpr float kMinLengthChangeMs = 0.001f;

    void sortByTime (std::array<GainEnvelope::Point, GainEnvelope::kMaxPoints>& points, int count) noexcept
    {
        insertionSort (points.begin(), points.begin() + count,
                       [] (const auto& a, const auto& b) { return a.time < b.time; });
    }
} // namespace

GainEnvelope::GainEnvelope()
{
    resetToDefault();
}

void GainEnvelope::resetToDefault()
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);
    lengthMs = kDefaultLengthMs;
    points[0] = { 0.0f, 1.0f };
    points[1] = { 2.0f, 0.0f };
    points[2] = { 20.0f, 0.0f };
    points[3] = { lengthMs, 1.0f };
    numPoints = 4;
}

bool GainEnvelope::setLength (float newLengthMs)
{
    if (! (newLengthMs > 0.0f && std::isfinite (newLengthMs)))
        return false;

    const juce::SpinLock::ScopedLockType scopedLock (lock);

    if (! (std::abs (newLengthMs - lengthMs) >= kMinLengthChangeMs))
        return false;

    // A stored length of zero or below leaves no ratio to stretch by (all times are 0 then);
    // a tiny one could overflow it. The times then stay where they are.
    const auto ratio = newLengthMs / lengthMs;
    const auto canScale = lengthMs > 0.0f && std::isfinite (ratio);

    for (int i = 0; i < numPoints; ++i)
    {
        auto& time = points[(size_t) i].time;

        if (canScale)
            time *= ratio;

        // Rounding may carry the last point a hair past the new length, where the next state
        // restore would clamp it and a save / load / save would no longer be identical.
        time = juce::jlimit (0.0f, newLengthMs, time);
    }

    lengthMs = newLengthMs;
    return true;
}

float GainEnvelope::getLength() const
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);
    return lengthMs;
}

int GainEnvelope::getNumPoints() const
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);
    return numPoints;
}

GainEnvelope::Point GainEnvelope::getPoint (int index) const
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);

    if (index < 0 || index >= numPoints)
        return {};

    return points[(size_t) index];
}

std::vector<GainEnvelope::Point> GainEnvelope::getPoints() const
{
    Points copy;
    int count = 0;

    {
        const juce::SpinLock::ScopedLockType scopedLock (lock);
        copy = points;
        count = numPoints;
    }

    return { copy.begin(), copy.begin() + count };
}

juce::ValueTree GainEnvelope::toValueTree() const
{
    Points copy;
    int count = 0;
    float length = 0.0f;

    {
        const juce::SpinLock::ScopedLockType scopedLock (lock);
        copy = points;
        count = numPoints;
        length = lengthMs;
    }

    juce::ValueTree tree { kTreeType };
    tree.setProperty (lengthId, TreeNumbers::toTreeNumber (length), nullptr);

    for (int i = 0; i < count; ++i)
    {
        juce::ValueTree child { pointType };
        child.setProperty (timeId, TreeNumbers::toTreeNumber (copy[(size_t) i].time), nullptr);
        child.setProperty (gainId, TreeNumbers::toTreeNumber (copy[(size_t) i].gain), nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

bool GainEnvelope::fromValueTree (const juce::ValueTree& tree)
{
    Points read {};
    int count = 0;
    float length = kDefaultLengthMs;

    if (tree.hasType (kTreeType))
    {
        // The length is taken as stored, but it has to be a float: NaN and values beyond the
        // float range read as the default.
        const auto storedLength = TreeNumbers::readNumber (tree, lengthId, kDefaultLengthMs);

        if (std::abs (storedLength) <= static_cast<double> (std::numeric_limits<float>::max()))
            length = static_cast<float> (storedLength) + 0.0f;

        // A negative stored length cannot hold any time above 0.
        const auto latestTime = juce::jmax (0.0f, length);

        // Children that are not points still use up one of the sixteen places.
        const auto numExamined = juce::jmin (kMaxPoints, tree.getNumChildren());

        for (int i = 0; i < numExamined; ++i)
        {
            const auto child = tree.getChild (i);

            if (! child.hasType (pointType))
                continue;

            const Point defaults;
            auto& point = read[(size_t) count++];
            point.time = TreeNumbers::readClamped (child, timeId, defaults.time, 0.0f, latestTime);
            point.gain = TreeNumbers::readClamped (child, gainId, defaults.gain, 0.0f, 1.0f);
        }
    }

    if (count == 0)
    {
        resetToDefault();
        return false;
    }

    sortByTime (read, count);

    const juce::SpinLock::ScopedLockType scopedLock (lock);
    points = read;
    numPoints = count;
    lengthMs = length;
    return true;
}
} // namespace Quorvane
