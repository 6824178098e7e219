#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <vector>

namespace Quorvane
{
// The drawn gain curve over time that is stored with the plug-in state and presets: up to 16
// time / gain points within a length in milliseconds. The audio does not evaluate it.
//
// All uses are on the message thread, but a host may save or restore state from another thread
// while the asynchronous update changes the length, so the points sit behind a spin lock that is
// held only to copy them in or out.
class GainEnvelope
{
public:
    struct Point
    {
        float time = 0.0f; // ms, 0..length
        float gain = 1.0f; // 0..1, 1 = unity
    };

    static constexpr const char* kTreeType = "GainEnvelope";
    static constexpr int kMaxPoints = 16;
    static constexpr float kDefaultLengthMs = 200.0f;

    // Message thread. Starts with the default shape.
    GainEnvelope();

    GainEnvelope (const GainEnvelope&) = delete;
    GainEnvelope& operator= (const GainEnvelope&) = delete;

    // Message thread. Length 200 ms with the points (0, 1), (2, 0), (20, 0), (200, 1).
    void resetToDefault();

    // Message thread. Takes a new length from the "envelopeLengthMs" hand-over: when it is above 0
    // and differs from the current length by 0.001 ms or more, every point's time is scaled by
    // new / old length (gains untouched) and the length becomes the new one. Returns true when the
    // envelope changed.
    bool setLength (float newLengthMs);

    // Any thread (takes the lock briefly).
    float getLength() const;
    int getNumPoints() const;
    // Any thread (takes the lock briefly). A default point for an index out of range.
    Point getPoint (int index) const;
    std::vector<Point> getPoints() const;

    // Message thread. A "GainEnvelope" tree with "length" and one "Point" child per point.
    juce::ValueTree toValueTree() const;
    // Message thread. Reads the length and the points among the first 16 children of a
    // "GainEnvelope" element; anything else, or an element without points, gives the default
    // shape. Returns true when points were read.
    bool fromValueTree (const juce::ValueTree& tree);

private:
    using Points = std::array<Point, kMaxPoints>;


    juce::SpinLock lock;
    Points points {};
    int numPoints = 0;
    float lengthMs = kDefaultLengthMs;
};
} // namespace Quorvane
