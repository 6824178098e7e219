#include "DemoSignals.h"
#include "CommandLine.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// Writes a buffer as a 24-bit WAV through a temporary file, so an interrupted run leaves no
// half-written file under the final name.
bool writeWav (const juce::File& target, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
        if (! stream->openedOk())
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                              (unsigned int) buffer.getNumChannels(), 24, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release();

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

constexpr const char* usage = R"(quorvane-demo-signals: writes the demonstration pair for quorvane-render.

Usage:
  quorvane-demo-signals FOLDER [--seconds S] [--rate HZ]

Writes FOLDER/demo-main.wav (pad and bass) and FOLDER/demo-sidechain.wav (kick on every beat,
hi-hat on the off-beats), both stereo 24-bit at 120 BPM; 10 seconds at 48000 Hz unless told.
FOLDER must exist.
)";
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    auto args = Quorvane::CommandLine::arguments (argc, argv);

    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << usage;
        return 0;
    }

    juce::File folder;
    double seconds = 10.0;
    double sampleRate = 48000.0;

    for (int i = 0; i < args.size(); ++i)
    {
        if ((args[i] == "--seconds" || args[i] == "--rate") && i + 1 < args.size())
        {
            const auto value = Quorvane::CommandLine::parseNumber (args[i + 1]);
            const auto valid = value.has_value() && (args[i] == "--seconds" ? (*value > 0.0 && *value <= 3600.0)
                                                                            : (*value >= 8000.0 && *value <= 384000.0));
            if (! valid)
            {
                std::cerr << "error: " << args[i] << " has an unusable value '" << args[i + 1] << "'\n";
                return 2;
            }

            (args[i] == "--seconds" ? seconds : sampleRate) = *value;
            ++i;
        }
        else if (! args[i].startsWith ("-") && folder == juce::File())
        {
            folder = juce::File::getCurrentWorkingDirectory().getChildFile (args[i]);
        }
        else
        {
            std::cerr << "error: unexpected argument '" << args[i] << "'\n" << usage;
            return 2;
        }
    }

    if (folder == juce::File() || ! folder.isDirectory())
    {
        std::cerr << "error: give an existing FOLDER to write into\n" << usage;
        return 2;
    }

    const auto pair = Quorvane::DemoSignals::generate (seconds, sampleRate);
    const auto mainFile = folder.getChildFile ("demo-main.wav");
    const auto sidechainFile = folder.getChildFile ("demo-sidechain.wav");

    if (! writeWav (mainFile, pair.main, sampleRate) || ! writeWav (sidechainFile, pair.sidechain, sampleRate))
    {
        std::cerr << "error: cannot write into '" << folder.getFullPathName() << "'\n";
        return 1;
    }

    std::cout << "Wrote " << mainFile.getFullPathName() << " and " << sidechainFile.getFullPathName() << "\n";
    return 0;
}
