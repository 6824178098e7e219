#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace Quorvane
{
class SpectralShape;

// The spectral shaper curve handed from the editor to the audio thread: two halves of one value
// per bin and the index of the half to read. A publish fills the half the index does not select
// and only then switches the index (release), so a reader that picks its half once per frame
// (acquire) never sees a half-written curve. Each SpectralShape keeps its own curve the same way.
class PublishedShaperCurve
{
public:
    static constexpr int kNumValues = 1025; // bins of a 2048-point transform

    // Message thread. Both halves flat (1.0), index 0.
    PublishedShaperCurve();

    PublishedShaperCurve (const PublishedShaperCurve&) = delete;
    PublishedShaperCurve& operator= (const PublishedShaperCurve&) = delete;

    // Message thread. Copies up to kNumValues values into the back half (missing values are 1.0,
    // a null pointer publishes a flat curve), then makes it the front half.
    void publish (const float* values, int numValues) noexcept;
    // Message thread. Publishes the shape's current curve.
    void publish (const SpectralShape& shape) noexcept;

    // Audio thread (any thread), lock-free: copies up to kNumValues values of the front half and
    // returns the count. Call once per frame so the frame uses one curve.
    int read (float* destination, int numValues) const noexcept;
    // Audio thread (any thread), lock-free. 1 for a bin outside 0..kNumValues-1.
    float getValue (int bin) const noexcept;
    // Any thread. The half that readers currently use.
    int getIndex() const noexcept { return index.load (std::memory_order_acquire); }
    // Any thread. Counts the publishes; it moves on only after the new half has become the front
    // one, so a reader that saw the same count before its last read already holds the newest curve.
    juce::uint32 getGeneration() const noexcept { return generation.load (std::memory_order_acquire); }

private:
    // Only one publisher at a time may fill the back half; readers never take this lock.
    juce::SpinLock publishLock;
    // Atomic values keep a reader that is lapped by two quick publishes free of data races.
    std::atomic<float> halves[2][kNumValues];
    std::atomic<int> index { 0 };
    std::atomic<juce::uint32> generation { 0 };
};
} // namespace Quorvane
