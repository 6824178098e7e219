#include "CommandLine.h"

#include "engine/StrictNumber.h"

namespace Quorvane::CommandLine
{
juce::StringArray arguments (int argc, const char* const* argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return args;
}

std::optional<double> parseNumber (const juce::String& text)
{
    return StrictNumber::parse (text);
}
} // namespace Quorvane::CommandLine
