#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace Quorvane
{
// Number conversions shared by the persisted models' tree readers and writers. Trees come from
// host projects and preset files, so every value may be missing, text, NaN, infinite or absurd.
// Text is read by StrictNumber and never by the framework's conversions; text it refuses reads as
// a missing property.
namespace TreeNumbers
{
    // The property as a double: the default when it is missing, text that is not a number, or NaN.
    // Any thread.
    double readNumber (const juce::ValueTree& tree, const juce::Identifier& name, double defaultValue);

    // The property limited to lowest..highest (bounds exactly representable as floats), as a float.
    // Missing, not a number or NaN reads as the default. Any thread.
    float readClamped (const juce::ValueTree& tree, const juce::Identifier& name, float defaultValue,
                       float lowest, float highest);

    // The property as an integer, truncated toward zero like the framework's own conversion.
    // Missing or text that is not a number reads as the default; NaN, infinities and values
    // outside the int range give nullopt. Any thread.
    std::optional<int> readInteger (const juce::ValueTree& tree, const juce::Identifier& name, int defaultValue);

    // The property truncated toward zero and limited to lowest..highest. Missing, not a number or
    // NaN reads as the default. Any thread.
    int readClampedInteger (const juce::ValueTree& tree, const juce::Identifier& name, int defaultValue,
                            int lowest, int highest);

    // The property as a switch: on when its value truncated toward zero is not 0, as the framework
    // reads "1" and "0". Missing, not a number or NaN reads as the default. Any thread.
    bool readSwitch (const juce::ValueTree& tree, const juce::Identifier& name, bool defaultValue);

    // The double to store for a float: the shortest decimal that reads back as exactly this float,
    // so files show "0.7" instead of "0.699999988079071" and round trips stay bit-exact. Any thread.
    double toTreeNumber (float value);
} // namespace TreeNumbers
} // namespace Quorvane
