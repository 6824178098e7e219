#include "TreeNumbers.h"

#include "StrictNumber.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace Quorvane
{
namespace TreeNumbers
{
    namespace
    {
        // The property as a number, or nothing when it is missing or its text is refused.
        std::optional<double> readProperty (const juce::ValueTree& tree, const juce::Identifier& name)
        {
            const auto* property = tree.getPropertyPointer (name);
            return property != nullptr ? StrictNumber::fromVar (*property) : std::nullopt;
        }
    } // namespace

    double readNumber (const juce::ValueTree& tree, const juce::Identifier& name, double defaultValue)
    {
        const auto value = readProperty (tree, name);
        return value.has_value() && ! std::isnan (*value) ? *value : defaultValue;
    }

    float readClamped (const juce::ValueTree& tree, const juce::Identifier& name, float defaultValue,
                       float lowest, float highest)
    {
        // Clamp in double first: converting a double beyond the float range to float is undefined.
        // Adding zero turns a negative zero into zero, so "-0" is stored and written back as 0.
        const auto value = readNumber (tree, name, static_cast<double> (defaultValue));
        return static_cast<float> (juce::jlimit (static_cast<double> (lowest), static_cast<double> (highest), value) + 0.0);
    }

    std::optional<int> readInteger (const juce::ValueTree& tree, const juce::Identifier& name, int defaultValue)
    {
        const auto number = readProperty (tree, name);

        if (! number.has_value())
            return defaultValue;

        // Through double rather than the framework's int conversion, which overflows on
        // "-2147483648" and on doubles outside the int range.
        const auto value = std::trunc (*number);

        if (! (value >= static_cast<double> (std::numeric_limits<int>::min())
               && value <= static_cast<double> (std::numeric_limits<int>::max())))
            return std::nullopt;

        return static_cast<int> (value);
    }

    int readClampedInteger (const juce::ValueTree& tree, const juce::Identifier& name, int defaultValue,
                            int lowest, int highest)
    {
        const auto value = readNumber (tree, name, static_cast<double> (defaultValue));
        return static_cast<int> (juce::jlimit (static_cast<double> (lowest), static_cast<double> (highest), std::trunc (value)));
    }

    bool readSwitch (const juce::ValueTree& tree, const juce::Identifier& name, bool defaultValue)
    {
        const auto value = readNumber (tree, name, defaultValue ? 1.0 : 0.0);
        return std::trunc (value) != 0.0;
    }

    double toTreeNumber (float value)
    {
        if (! std::isfinite (value))
            return static_cast<double> (value);

        // Nine significant digits always identify a float; fewer usually do.
        for (int digits = 6; digits < 9; ++digits)
        {
            char text[48];
            std::snprintf (text, sizeof (text), "%.*g", digits, static_cast<double> (value));
            const auto candidate = std::strtod (text, nullptr);

            if (static_cast<float> (candidate) == value)
                return candidate;
        }

        return static_cast<double> (value);
    }
} // namespace TreeNumbers
} // namespace Quorvane
