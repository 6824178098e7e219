#pragma once

#include "RenderOptions.h"
#include "RenderSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iosfwd>
#include <memory>

namespace Quorvane
{
class QuorvaneAudioProcessor;

// One offline render: checks every input and output before anything is written, runs the
// processor over the whole main signal through prepareToPlay and processBlock as a host does
// (sidechain bus enabled, play head when a tempo is given), and moves the output, the report and
// the plot into place only when all of them were written completely. A render interrupted by a
// signal (see RenderInterruption) stops between blocks and leaves the output folder as it was.
class RenderJob
{
public:
    enum ExitCode
    {
        success = 0,
        failed = 1,
        refusedCommandLine = 2
    };

    struct Summary
    {
        juce::int64 samplesWritten = 0;
        double sampleRate = 0.0;
        int latencySamples = 0;     // reported after prepareToPlay: what compensation removes
        float peakReduction = 0.0f; // largest clamped block reduction on the output's timeline
        float meanReduction = 0.0f; // clamped block reductions averaged over the output's timeline
    };

    // Message thread. Results go to out; warnings, errors and the progress bar go to err, the bar
    // only when errIsTerminal is set.
    RenderJob (RenderOptions options, std::ostream& out, std::ostream& err, bool errIsTerminal);
    ~RenderJob();

    // Message thread. Renders once and returns the process exit code:
    // RenderInterruption::exitCodeFor (signal) when a signal stopped it.
    int run();

    // Message thread. Valid after run() returned success.
    const Summary& getSummary() const noexcept { return summary; }

    // Message thread. The whole tool: reads args (without the program name), prints --help or
    // renders, and returns the exit code.
    static int runCommandLine (const juce::StringArray& args, const juce::File& workingDirectory,
                               std::ostream& out, std::ostream& err, bool errIsTerminal);

private:
    struct Sources
    {
        RenderSource main;
        RenderSource sidechain;
    };

    juce::Result checkOutputPaths() const;
    juce::Result openSources (Sources& sources);
    juce::Result applyPreset (QuorvaneAudioProcessor& processor);
    juce::Result applySettings (QuorvaneAudioProcessor& processor);
    juce::Result render (QuorvaneAudioProcessor& processor, Sources& sources);
    juce::Result stopIfInterrupted();
    void warnAboutNonFiniteSamples (const RenderSource& source);

    void warn (const juce::String& message);
    void drawProgress (double fraction, bool finished);

    RenderOptions options;
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal;
    juce::AudioFormatManager formats;
    Summary summary;
    juce::uint32 renderStartMs = 0;
    juce::uint32 lastProgressMs = 0;
    int lastProgressPercent = -1;
    bool progressShown = false;
    int interruptedBy = 0; // the signal that stopped the render
};
} // namespace Quorvane
