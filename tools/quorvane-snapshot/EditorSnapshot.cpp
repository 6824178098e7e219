#include "EditorSnapshot.h"

#include "DemoSignals.h"
#include "FixedTempoPlayHead.h"
#include "CommandLine.h"
#include "processor/QuorvaneAudioProcessor.h"

#include <ostream>

namespace Quorvane
{
namespace
{
    constexpr int blockSize = 512;
    constexpr double demoSampleRate = 48000.0;
    // After the requested time the pair plays on, for at most this long, until a kick ducks the
    // main signal, so that the pictures show the displays mid-duck.
    constexpr double maxExtraSeconds = 2.0;
    constexpr float duckingShown = 0.5f;

    struct Pair
    {
        juce::AudioBuffer<float> main, sidechain;
        double sampleRate = 0.0;
    };

    juce::Result readStereo (const juce::File& file, const juce::String& role, juce::int64 maxSamples,
                             juce::AudioBuffer<float>& destination, double& sampleRate)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            return juce::Result::fail ("cannot read " + role + " \"" + file.getFullPathName() + "\": not a readable WAV or AIFF file");

        if (reader->numChannels < 1 || reader->numChannels > 2 || ! (reader->sampleRate >= 1000.0 && reader->sampleRate <= 1.0e6))
            return juce::Result::fail (role + " \"" + file.getFullPathName() + "\" must be mono or stereo at a usable sample rate");

        const auto length = (int) std::min (reader->lengthInSamples, maxSamples);
        destination.setSize (2, length);
        destination.clear();
        reader->read (&destination, 0, length, 0, true, true);
        if (reader->numChannels == 1)
            destination.copyFrom (1, 0, destination, 0, 0, length);

        sampleRate = reader->sampleRate;
        return juce::Result::ok();
    }

    juce::Result loadPair (const EditorSnapshot::Options& options, Pair& pair)
    {
        const auto wanted = options.seconds + maxExtraSeconds;

        if (options.mainFile == juce::File() && options.sidechainFile == juce::File())
        {
            auto demo = DemoSignals::generate (wanted, demoSampleRate);
            pair.main = std::move (demo.main);
            pair.sidechain = std::move (demo.sidechain);
            pair.sampleRate = demoSampleRate;
            return juce::Result::ok();
        }

        if (options.mainFile == juce::File() || options.sidechainFile == juce::File())
            return juce::Result::fail ("give both --main and --sidechain, or neither for the demo pair");

        double mainRate = 0.0, sidechainRate = 0.0;
        const auto maxSamples = (juce::int64) (wanted * 1.0e6);
        auto result = readStereo (options.mainFile, "MAIN", maxSamples, pair.main, mainRate);
        if (result.wasOk())
            result = readStereo (options.sidechainFile, "SC", maxSamples, pair.sidechain, sidechainRate);
        if (result.failed())
            return result;

        if (mainRate != sidechainRate)
            return juce::Result::fail ("MAIN and SC have different sample rates");

        // Both are cut to what is played; a shorter sidechain is padded with silence.
        const auto length = (int) std::min<double> (pair.main.getNumSamples(), wanted * mainRate);
        pair.main.setSize (2, length, true);
        pair.sidechain.setSize (2, length, true, true);
        pair.sampleRate = mainRate;
        return length > 0 ? juce::Result::ok() : juce::Result::fail ("MAIN holds no samples");
    }

    bool loadPreset (QuorvaneAudioProcessor& processor, const juce::String& name)
    {
        auto& presets = processor.getPresetManager();
        return presets.getFactoryPresetNames().contains (name) ? presets.loadFactoryPreset (name)
                                                               : presets.loadUserPreset (name);
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
        {
            juce::FileOutputStream stream (temp.getFile());
            juce::PNGImageFormat png;
            if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
                return false;
            stream.flush();
            if (stream.getStatus().failed())
                return false;
        }
        return temp.overwriteTargetFileWithTemporary();
    }
} // namespace

const juce::Array<juce::Point<int>>& EditorSnapshot::sizes()
{
    static const juce::Array<juce::Point<int>> all { juce::Point<int> (390, 370), juce::Point<int> (780, 740),
                                                     juce::Point<int> (1170, 1110) };
    return all;
}

juce::File EditorSnapshot::pictureFile (const juce::File& folder, juce::Point<int> size)
{
    return folder.getChildFile ("editor-" + juce::String (size.x) + "x" + juce::String (size.y) + ".png");
}

int EditorSnapshot::run (const Options& options, std::ostream& out, std::ostream& err)
{
    Pair pair;
    if (const auto result = loadPair (options, pair); result.failed())
    {
        err << "error: " << result.getErrorMessage() << std::endl;
        return 1;
    }

    if (! options.outputFolder.createDirectory())
    {
        err << "error: cannot create the folder \"" << options.outputFolder.getFullPathName() << "\"" << std::endl;
        return 1;
    }

    QuorvaneAudioProcessor processor;
    processor.setBusesLayout (QuorvaneAudioProcessor::stereoSidechainLayout());

    if (options.preset.isNotEmpty() && ! loadPreset (processor, options.preset))
    {
        err << "error: no factory or user preset is named \"" << options.preset << "\"" << std::endl;
        return 1;
    }

    FixedTempoPlayHead playHead (options.tempoBpm, pair.sampleRate);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (pair.sampleRate, blockSize);
    processor.prepareToPlay (pair.sampleRate, blockSize);
    processor.handleUpdateNowIfNeeded();

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    if (editor == nullptr)
    {
        err << "error: the processor made no editor" << std::endl;
        return 1;
    }

    // Played at the pace of real time: the displays sample the published data on their own timers.
    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::MidiBuffer midi;
    const auto length = pair.main.getNumSamples();
    const auto requested = (juce::int64) (options.seconds * pair.sampleRate);
    const auto startMs = juce::Time::getMillisecondCounterHiRes();

    for (int position = 0; position < length; position += blockSize)
    {
        const auto n = std::min (blockSize, length - position);
        buffer.setSize (4, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
        {
            buffer.copyFrom (ch, 0, pair.main, ch, position, n);
            buffer.copyFrom (ch + 2, 0, pair.sidechain, ch, position, n);
        }

        playHead.setPosition (position);
        processor.processBlock (buffer, midi);

        const auto audioMs = 1000.0 * (position + n) / pair.sampleRate;
        const auto aheadMs = audioMs - (juce::Time::getMillisecondCounterHiRes() - startMs);
        if (aheadMs >= 1.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) aheadMs);

        if (position + n >= requested && processor.getDisplayFeeds().readMeter().reduction >= duckingShown)
            break;
    }

    // Let every display's timer take the last block in.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (80);

    int status = 0;
    for (const auto& size : sizes())
    {
        editor->setSize (size.x, size.y);
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const auto file = pictureFile (options.outputFolder, size);

        if (writePng (image, file))
        {
            out << file.getFullPathName() << std::endl;
        }
        else
        {
            err << "error: cannot write \"" << file.getFullPathName() << "\"" << std::endl;
            status = 1;
        }
    }

    // A host tells the processor first, so that it forgets the editor before it goes.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    processor.releaseResources();
    processor.setPlayHead (nullptr);
    return status;
}

juce::String EditorSnapshot::helpText()
{
    return "quorvane-snapshot: pictures of the Quorvane window at 390 x 370, 780 x 740 and 1170 x 1110,\n"
           "taken after playing a main and sidechain pair through the processor in real time.\n"
           "\n"
           "  quorvane-snapshot -o FOLDER [--main MAIN.wav --sidechain SC.wav] [--preset NAME]\n"
           "                    [--seconds S] [--tempo BPM]\n"
           "\n"
           "  -o, --out FOLDER   where editor-390x370.png, editor-780x740.png and editor-1170x1110.png go\n"
           "  --main, --sidechain  the pair to play (WAV or AIFF, mono or stereo, same sample rate);\n"
           "                     without them the built-in demo pair (kick and hi-hat against pad and bass)\n"
           "  --preset NAME      a factory or user preset to load first\n"
           "  --seconds S        play at least S seconds (default 5), then on to the next kick\n"
           "  --tempo BPM        host tempo for release sync (default 120)\n";
}

int EditorSnapshot::runCommandLine (const juce::StringArray& args, const juce::File& workingDirectory,
                                    std::ostream& out, std::ostream& err)
{
    Options options;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        auto value = [&] (juce::String& destination)
        {
            if (i + 1 >= args.size())
                return false;
            destination = args[++i];
            return true;
        };

        juce::String text;
        if (arg == "--help" || arg == "-h")
        {
            out << helpText();
            return 0;
        }

        bool ok = true;
        if (arg == "-o" || arg == "--out")
            ok = value (text) && (options.outputFolder = workingDirectory.getChildFile (text), true);
        else if (arg == "--main")
            ok = value (text) && (options.mainFile = workingDirectory.getChildFile (text), true);
        else if (arg == "--sidechain")
            ok = value (text) && (options.sidechainFile = workingDirectory.getChildFile (text), true);
        else if (arg == "--preset")
            ok = value (options.preset);
        else if (arg == "--seconds" || arg == "--tempo")
        {
            ok = value (text);
            const auto number = ok ? CommandLine::parseNumber (text) : std::nullopt;
            const auto isSeconds = arg == "--seconds";
            ok = number.has_value() && (isSeconds ? (*number > 0.0 && *number <= 600.0)
                                                  : (*number >= FixedTempoPlayHead::kMinTempo && *number <= FixedTempoPlayHead::kMaxTempo));
            if (ok)
                (isSeconds ? options.seconds : options.tempoBpm) = *number;
        }
        else
        {
            err << "error: unknown option \"" << arg << "\" (see --help)" << std::endl;
            return 2;
        }

        if (! ok)
        {
            err << "error: " << arg << " needs a valid value (see --help)" << std::endl;
            return 2;
        }
    }

    if (options.outputFolder == juce::File())
    {
        err << "error: give the output folder with -o (see --help)" << std::endl;
        return 2;
    }

    return run (options, out, err);
}
} // namespace Quorvane
