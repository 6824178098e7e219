#include "ParameterIDs.h"

#include <array>

namespace Quorvane
{
namespace
{
    struct Division
    {
        const char* text;
        double quarterNotes;
    };

    constexpr std::array<Division, kNumReleaseDivisions> divisions { {
        { "1/32T", 1.0 / 12.0 },
        { "1/32", 1.0 / 8.0 },
        { "1/16T", 1.0 / 6.0 },
        { "1/32D", 3.0 / 16.0 },
        { "1/16", 1.0 / 4.0 },
        { "1/8T", 1.0 / 3.0 },
        { "1/16D", 3.0 / 8.0 },
        { "1/8", 1.0 / 2.0 },
        { "1/4T", 2.0 / 3.0 },
        { "1/8D", 3.0 / 4.0 },
        { "1/4", 1.0 },
        { "1/4D", 3.0 / 2.0 },
    } };

    constexpr int eighthIndex = 7;

    bool isDivisionIndex (int index) { return index >= 0 && index < kNumReleaseDivisions; }
} // namespace

juce::String inputParamID (int inputIndex, const juce::String& suffix)
{
    return "input" + juce::String (inputIndex) + suffix;
}

juce::String releaseDivisionName (int index)
{
    return divisions[(size_t) (isDivisionIndex (index) ? index : eighthIndex)].text;
}

double releaseDivisionQuarterNotes (int index)
{
    return divisions[(size_t) (isDivisionIndex (index) ? index : eighthIndex)].quarterNotes;
}

juce::StringArray releaseShapeNames()
{
    return { "Linear", "Exponential", "Logarithmic", "S-Curve", "Hold+Release", "Punch" };
}

juce::StringArray bandModeNames()
{
    return { "Spectral", "Fullscale" };
}

juce::StringArray filterSlopeNames()
{
    return { "12 dB/oct", "24 dB/oct", "48 dB/oct" };
}

juce::StringArray releaseDivisionNames()
{
    juce::StringArray names;
    for (const auto& division : divisions)
        names.add (division.text);
    return names;
}
} // namespace Quorvane
