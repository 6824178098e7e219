#pragma once

#include "SpectralShape.h"
#include "TriggerInputs.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>

namespace Quorvane
{
// One spectral shape per trigger input, with the "SpectralShapers" element that stores them in the
// session state and in preset files.
class SpectralShapers
{
public:
    static constexpr const char* kTreeType = "SpectralShapers";

    // Message thread.
    SpectralShapers() = default;

    SpectralShapers (const SpectralShapers&) = delete;
    SpectralShapers& operator= (const SpectralShapers&) = delete;

    // Any thread. An index out of range gives input 0's shape.
    SpectralShape& getShape (int inputIndex) noexcept;
    const SpectralShape& getShape (int inputIndex) const noexcept;

    // Message thread or audio thread (prepare): every shape takes the rate and rebuilds its curve.
    void setSampleRate (double sampleRate);

    // Message thread. A "SpectralShapers" tree holding input 0's shape with "inputIndex" = 0.
    juce::ValueTree toValueTree() const;
    // Message thread. Reads input 0's shape from the first child of a "SpectralShapers" element.
    // Returns false, changing nothing, for any other element, an element without children or a
    // first child that belongs to another input.
    bool fromValueTree (const juce::ValueTree& tree);

private:
    std::array<SpectralShape, kNumTriggerInputs> shapes;
};
} // namespace Quorvane
