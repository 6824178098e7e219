#pragma once

#include "PublishedShaperCurve.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>

namespace Quorvane
{
// The user-drawn curve that makes the spectral engine duck some frequencies harder than others:
// up to six shelf and bell points, evaluated into one multiplier per FFT bin.
//
// The points are edited and read from trees on the message thread, while the audio thread rebuilds
// the curve for a new sample rate in prepare and may read curve values while processing. A spin
// lock serialises everything that writes (held for at most one curve rebuild); the curve is
// double buffered and read without a lock.
class SpectralShape
{
public:
    struct Point
    {
        float frequency = 1000.0f; // Hz, 20..20000
        float gainDb = 0.0f;       // extra ducking depth, 0..12
        float q = 1.0f;            // 0.1..10
        int filterType = 0;        // 0 bell, 1 low shelf, 2 high shelf
    };

    static constexpr const char* kTreeType = "SpectralShape";
    static constexpr int kMaxPoints = 6;
    static constexpr int kFftSize = 2048;
    static constexpr int kNumBins = kFftSize / 2 + 1;
    static_assert (kNumBins == PublishedShaperCurve::kNumValues);

    static constexpr int kBell = 0;
    static constexpr int kLowShelf = 1;
    static constexpr int kHighShelf = 2;

    // Message thread.
    SpectralShape();

    SpectralShape (const SpectralShape&) = delete;
    SpectralShape& operator= (const SpectralShape&) = delete;

    // Message thread. Returns -1 when the shape is full, otherwise the index of the new point.
    int addPoint (float frequency, float gainDb, float q, int filterType);
    // Message thread. Out-of-range indices are ignored; the filter type is kept.
    void updatePoint (int index, float frequency, float gainDb, float q);
    // Message thread. Out-of-range indices are ignored.
    void removePoint (int index);
    // Message thread (takes the lock briefly). A default point for an index out of range.
    Point getPoint (int index) const;
    // Message thread (takes the lock briefly).
    int getNumPoints() const;

    // Any thread, lock-free. 1 for a bin outside 0..kNumBins-1.
    float getCurveValue (int bin) const noexcept { return curve.getValue (bin); }
    // Any thread, lock-free: copies up to kNumBins values of the current curve, returns the count.
    int copyCurve (float* destination, int numValues) const noexcept { return curve.read (destination, numValues); }
    // Any thread.
    float binFrequency (int bin) const noexcept;
    // Any thread. One point's contribution in dB at the given frequency.
    static float pointContributionDb (const Point& point, float frequencyHz) noexcept;

    // Message thread or audio thread (prepare): blocks at most for one curve rebuild. A rate that
    // is not a positive finite number is ignored.
    void setSampleRate (double newSampleRate);
    // Any thread.
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_acquire); }
    int getFftSize() const noexcept { return kFftSize; }
    int getNumBins() const noexcept { return kNumBins; }

    // Message thread or audio thread (prepare).
    void rebuildCurve();

    // Message thread. A "SpectralShape" tree with one "Point" child per point.
    juce::ValueTree toValueTree() const;
    // Message thread. Replaces the points with those read from a "SpectralShape" element (at most
    // the first six children are examined); any other element leaves the shape empty. Returns the
    // number of points read.
    int fromValueTree (const juce::ValueTree& shapeTree);

private:
    using Points = std::array<Point, kMaxPoints>;

    static Point clampedPoint (float frequency, float gainDb, float q, int filterType) noexcept;
    void rebuildCurveLocked() noexcept;

    juce::SpinLock lock;
    Points points {};
    int numPoints = 0;

    // The current curve and the one the next rebuild fills, read without a lock.
    PublishedShaperCurve curve;
    std::atomic<double> sampleRate { 44100.0 };
};
} // namespace Quorvane
