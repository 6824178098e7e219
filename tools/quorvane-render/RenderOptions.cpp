#include "RenderOptions.h"

#include "CommandLine.h"

#include <cmath>

namespace Quorvane
{
namespace
{
    // Splits "--name=value" so that both "--name value" and "--name=value" are accepted.
    std::pair<juce::String, std::optional<juce::String>> splitInlineValue (const juce::String& arg)
    {
        if (arg.startsWith ("--") && arg.containsChar ('='))
            return { arg.upToFirstOccurrenceOf ("=", false, false), arg.fromFirstOccurrenceOf ("=", false, false) };

        return { arg, std::nullopt };
    }
} // namespace

RenderOptions::ParseResult RenderOptions::parse (const juce::StringArray& args, const juce::File& workingDirectory,
                                                 RenderOptions& destination)
{
    ParseResult result;
    RenderOptions options;
    juce::StringArray seen;

    auto fail = [&result] (const juce::String& message)
    {
        result.error = message;
        return result;
    };

    for (const auto& arg : args)
    {
        if (arg == "--help" || arg == "-h")
        {
            result.showHelp = true;
            return result;
        }
    }

    for (int i = 0; i < args.size(); ++i)
    {
        const auto [name, inlineValue] = splitInlineValue (args[i]);

        if (name == "--list-presets")
        {
            if (inlineValue.has_value())
                return fail ("--list-presets takes no value");

            options.listPresets = true;
            continue;
        }

        if (name == "--no-latency-compensation")
        {
            if (inlineValue.has_value())
                return fail ("--no-latency-compensation takes no value");

            options.compensateLatency = false;
            continue;
        }

        static const juce::StringArray valueOptions { "--main", "--sidechain", "-o", "--output", "--preset", "--set",
                                                      "--tempo", "--block", "--report", "--plot" };

        if (! valueOptions.contains (name))
            return fail ("unknown option '" + args[i] + "' (see --help)");

        juce::String value;
        if (inlineValue.has_value())
        {
            value = *inlineValue;
        }
        else
        {
            if (i + 1 >= args.size())
                return fail (name + " needs a value (see --help)");

            value = args[++i];
        }

        const auto canonical = name == "-o" ? juce::String ("--output") : name;

        if (canonical != "--set")
        {
            if (seen.contains (canonical))
                return fail (canonical + " is given more than once");

            seen.add (canonical);
        }

        if (value.isEmpty())
            return fail (canonical + " needs a non-empty value");

        if (canonical == "--main")
            options.mainFile = workingDirectory.getChildFile (value);
        else if (canonical == "--sidechain")
            options.sidechainFile = workingDirectory.getChildFile (value);
        else if (canonical == "--output")
            options.outputFile = workingDirectory.getChildFile (value);
        else if (canonical == "--report")
            options.reportFile = workingDirectory.getChildFile (value);
        else if (canonical == "--plot")
            options.plotFile = workingDirectory.getChildFile (value);
        else if (canonical == "--preset")
        {
            options.preset = value;
            options.presetFile = workingDirectory.getChildFile (value);
        }
        else if (canonical == "--set")
        {
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
            if (! value.containsChar ('=') || id.isEmpty())
                return fail ("--set expects ID=VALUE, got '" + value + "'");

            options.settings.emplace_back (id, value.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (canonical == "--tempo")
        {
            const auto tempo = CommandLine::parseNumber (value);
            if (! tempo.has_value() || *tempo < kMinTempo || *tempo > kMaxTempo)
                return fail ("--tempo expects beats per minute between " + juce::String (kMinTempo, 0) + " and "
                             + juce::String (kMaxTempo, 0) + ", got '" + value + "'");

            options.tempoBpm = *tempo;
        }
        else if (canonical == "--block")
        {
            const auto block = CommandLine::parseNumber (value);
            if (! block.has_value() || *block != std::floor (*block) || *block < 1.0 || *block > kMaxBlockSize)
                return fail ("--block expects a whole number of samples from 1 to " + juce::String (kMaxBlockSize)
                             + ", got '" + value + "'");

            options.blockSize = (int) *block;
        }
    }

    if (options.listPresets)
    {
        destination = std::move (options);
        result.ok = true;
        return result;
    }

    if (! seen.contains ("--main"))
        return fail ("missing --main MAIN (see --help)");
    if (! seen.contains ("--sidechain"))
        return fail ("missing --sidechain SC (see --help)");
    if (! seen.contains ("--output"))
        return fail ("missing -o OUT (see --help)");

    destination = std::move (options);
    result.ok = true;
    return result;
}

juce::String RenderOptions::helpText()
{
    return R"(quorvane-render: runs Quorvane's processor over a main signal and its sidechain, offline.

Usage:
  quorvane-render --main MAIN --sidechain SC -o OUT [options]
  quorvane-render --list-presets

Required:
  --main MAIN        The signal to be ducked: a mono or stereo WAV or AIFF file. A mono main is
                     duplicated to both channels. A file whose header claims more than the file
                     holds is rendered for what it holds, with a warning (so is a sidechain).
                       --main mix.wav
  --sidechain SC     The trigger signal: a mono or stereo WAV or AIFF file at the main's sample rate.
                     Only its first channel triggers. A sidechain shorter than the main is padded
                     with silence; a longer one is refused.
                       --sidechain kick.aiff
  -o, --output OUT   The rendered main signal, same length and rate as MAIN. ".wav" is written as
                     32-bit float, ".aif"/".aiff" as 24-bit. Written to a temporary file first and
                     moved into place, so a failed or interrupted render leaves no partial file.
                       -o ducked.wav

Options:
  --preset NAME|FILE A factory or user preset by name, or a ".quorvane" preset file.
                       --preset "Sub Ducker"      --preset ~/presets/tight.quorvane
  --set ID=VALUE     Sets one parameter after the preset, in its own units (dB, ms, %, Hz), a
                     choice by its item text or index, a switch as on/off. May be repeated.
                     Values outside the parameter's range are clamped with a warning.
                       --set input0_releaseTime=120 --set input0_releaseShape=Linear
  --tempo BPM        Gives the processor a play head at this tempo (used by release sync).
                       --tempo 128
  --block N          Processing block size in samples (default 512).
                       --block 64
  --report CSV       Writes the gain reduction of every block: the time of its first sample on the
                     output's timeline (slightly negative for a block that straddles the removed
                     latency), the raw and the clamped reduction (1 - gain) and the latency in
                     samples.
                       --report ducking.csv
  --plot PNG         Draws the main input, the output and the gain reduction over time.
                       --plot ducking.png
  --no-latency-compensation
                     Writes the output as the processor delivers it, delayed by its latency and
                     that many samples longer. By default the latency is removed, as a host would
                     do, so the output lines up with MAIN; either way the end is not cut off.
  --list-presets     Lists the factory presets, then the user presets, one per line as
                     "factory<TAB>NAME" or "user<TAB>NAME", and renders nothing.
  -h, --help         Shows this text.

Example:
  quorvane-render --main pad.wav --sidechain kick.wav --preset "Sub Ducker" \
                  --set input0_duckAmount=80 -o pad-ducked.wav --plot pad-ducked.png

Exit status: 0 on success, 1 when the render failed, 2 when the command line was refused.
Nothing is written unless the render succeeds. Ctrl-C (SIGINT), SIGTERM and SIGHUP stop the
render: its unfinished files are removed and the program ends by that signal (a shell reports
128 + the signal's number, 130 for Ctrl-C).
)";
}
} // namespace Quorvane
