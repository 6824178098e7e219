#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iosfwd>

namespace Quorvane
{
// Plays a main and sidechain pair through the real processor with its editor open, at the pace of
// real time so that every display's timer sees the audio as it would in a host, then pictures the
// whole window at half, full and one and a half times its design size.
class EditorSnapshot
{
public:
    struct Options
    {
        juce::File mainFile;       // with sidechainFile; both empty: the demo pair
        juce::File sidechainFile;
        juce::File outputFolder;   // editor-390x370.png, editor-780x740.png, editor-1170x1110.png
        juce::String preset;       // a factory or user preset name; empty: the default settings
        double seconds = 5.0;      // how much of the pair to play before the pictures are taken
        double tempoBpm = 120.0;
    };

    // The three window sizes pictured, smallest first.
    static const juce::Array<juce::Point<int>>& sizes();

    // The picture file of one size in folder.
    static juce::File pictureFile (const juce::File& folder, juce::Point<int> size);

    // Message thread. Reads the pair, plays it and writes the pictures. Returns a process exit code
    // (0 success, 1 failure, 2 refused command line); messages go to err.
    static int run (const Options& options, std::ostream& out, std::ostream& err);

    // Message thread. The whole tool: reads the arguments (without the program name).
    static int runCommandLine (const juce::StringArray& args, const juce::File& workingDirectory,
                               std::ostream& out, std::ostream& err);

    static juce::String helpText();
};
} // namespace Quorvane
