#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Quorvane::CommandLine
{
// Any thread. A program's arguments after its name, decoded as UTF-8.
juce::StringArray arguments (int argc, const char* const* argv);

// Any thread. The whole text as a finite decimal number in the C locale, or nothing: trailing
// garbage, hexadecimal, NaN and infinities are refused rather than read the way
// juce::String::getDoubleValue would. The accepted forms are StrictNumber's.
std::optional<double> parseNumber (const juce::String& text);
} // namespace Quorvane::CommandLine
