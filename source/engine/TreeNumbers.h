#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace Quorvane
{
// Number conversions shared by the persisted models' tree readers and writers. Trees come from
// host projects and preset files, so every value may be missing, text, NaN, infinite or absurd.
namespace TreeNumbers
{
    // The property as a double: the default when it is missing or not a number (NaN).
    // Any thread.
    double readNumber (const juce::ValueTree& tree, const juce::Identifier& name, double defaultValue);

    // The property limited to lowest..highest (bounds exactly representable as floats), as a float.
    // A missing property or NaN reads as the default. Any thread.
    float readClamped (const juce::ValueTree& tree, const juce::Identifier& name, float defaultValue,
                       float lowest, float highest);

    // The property as an integer, truncated toward zero like the framework's own conversion.
    // A missing property reads as the default; NaN, infinities and values outside the int range
    // give nullopt. Any thread.
    std::optional<int> readInteger (const juce::ValueTree& tree, const juce::Identifier& name, int defaultValue);

    // The double to store for a float: the shortest decimal that reads back as exactly this float,
    // so files show "0.7" instead of "0.699999988079071" and round trips stay bit-exact. Any thread.
    double toTreeNumber (float value);
} // namespace TreeNumbers
} // namespace Quorvane
