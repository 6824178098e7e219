#pragma once

#include "FixedTempoPlayHead.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace Quorvane
{
// What one quorvane-render invocation asks for, as read from its command line.
struct RenderOptions
{
    juce::File mainFile;
    juce::File sidechainFile;
    juce::File outputFile;
    juce::String preset;                                              // empty: the processor's defaults
    juce::File presetFile;                                            // preset resolved as a path, tried after the names
    std::vector<std::pair<juce::String, juce::String>> settings;      // --set ID=VALUE, in the given order
    std::optional<double> tempoBpm;                                   // empty: no play head
    int blockSize = 512;
    juce::File reportFile;                                            // juce::File() when not asked for
    juce::File plotFile;                                              // juce::File() when not asked for
    bool compensateLatency = true;
    bool listPresets = false;                                         // --list-presets: print the names, render nothing

    static constexpr int kMaxBlockSize = 65536;
    static constexpr double kMinTempo = FixedTempoPlayHead::kMinTempo;
    static constexpr double kMaxTempo = FixedTempoPlayHead::kMaxTempo;

    struct ParseResult
    {
        bool ok = false;       // options are complete and may be rendered
        bool showHelp = false; // --help was given; nothing else is checked
        juce::String error;    // why the command line was refused, when neither of the above
    };

    // Any thread. Reads args (without the program name) into destination; relative paths resolve
    // against workingDirectory.
    static ParseResult parse (const juce::StringArray& args, const juce::File& workingDirectory,
                              RenderOptions& destination);

    // Any thread. The --help text.
    static juce::String helpText();
};
} // namespace Quorvane
