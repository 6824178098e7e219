#include "RenderJob.h"

#include "CommandLine.h"

#include "FixedTempoPlayHead.h"
#include "RenderInterruption.h"
#include "RenderPlot.h"

#include "engine/StrictNumber.h"
#include "presets/PresetManager.h"
#include "processor/QuorvaneAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>

namespace Quorvane
{
namespace
{
    constexpr int kRenderChannels = 4; // main left and right, then sidechain left and right

    std::filesystem::path toPath (const juce::File& file)
    {
#if JUCE_WINDOWS
        return std::filesystem::path (file.getFullPathName().toWideCharPointer());
#else
        return std::filesystem::path (file.getFullPathName().toStdString());
#endif
    }

    // Path comparison alone misses links and differently spelled paths to one file, so existing
    // files are also compared by identity.
    bool sameFile (const juce::File& a, const juce::File& b)
    {
        if (a == b)
            return true;

        std::error_code error;
        const auto equivalent = std::filesystem::equivalent (toPath (a), toPath (b), error);
        return ! error && equivalent;
    }

    juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

    juce::String hertz (double rate)
    {
        return rate == std::floor (rate) ? juce::String ((juce::int64) rate) + " Hz" : juce::String (rate, 2) + " Hz";
    }

    juce::String seconds (juce::int64 samples, double rate) { return juce::String ((double) samples / rate, 3) + " s"; }

    juce::String percent (float fraction) { return juce::String (100.0f * fraction, 1) + " %"; }

    juce::String joinNames (const juce::StringArray& names)
    {
        return names.isEmpty() ? juce::String ("(none)") : "\"" + names.joinIntoString ("\", \"") + "\"";
    }

    bool isOneOf (const juce::String& text, std::initializer_list<const char*> words)
    {
        return std::any_of (words.begin(), words.end(), [&text] (const char* word) { return text.equalsIgnoreCase (word); });
    }
} // namespace

RenderJob::RenderJob (RenderOptions optionsIn, std::ostream& outIn, std::ostream& errIn, bool errIsTerminalIn)
    : options (std::move (optionsIn)),
      out (outIn),
      err (errIn),
      errIsTerminal (errIsTerminalIn)
{
    formats.registerBasicFormats();
}

RenderJob::~RenderJob() = default;

int RenderJob::runCommandLine (const juce::StringArray& args, const juce::File& workingDirectory, std::ostream& out,
                               std::ostream& err, bool errIsTerminal)
{
    RenderOptions options;
    const auto parsed = RenderOptions::parse (args, workingDirectory, options);

    if (parsed.showHelp)
    {
        out << RenderOptions::helpText().toStdString();
        return success;
    }

    if (! parsed.ok)
    {
        err << "error: " << parsed.error.toStdString() << "\n";
        return refusedCommandLine;
    }

    if (options.listPresets)
    {
        QuorvaneAudioProcessor processor;
        auto& presets = processor.getPresetManager();

        for (const auto& name : presets.getFactoryPresetNames())
            out << "factory\t" << name.toStdString() << "\n";
        for (const auto& name : presets.getUserPresetNames())
            out << "user\t" << name.toStdString() << "\n";

        return success;
    }

    RenderJob job (std::move (options), out, err, errIsTerminal);
    return job.run();
}

int RenderJob::run()
{
    const auto outputExisted = options.outputFile.exists();
    Sources sources;
    auto result = openSources (sources);

    if (result.wasOk())
        result = checkOutputPaths();

    std::unique_ptr<QuorvaneAudioProcessor> processor;

    if (result.wasOk())
    {
        processor = std::make_unique<QuorvaneAudioProcessor>();

        if (! processor->setBusesLayout (QuorvaneAudioProcessor::stereoSidechainLayout()))
            result = juce::Result::fail ("the processor refused a stereo main with a stereo sidechain");
    }

    if (result.wasOk())
        result = applyPreset (*processor);

    if (result.wasOk())
        result = applySettings (*processor);

    if (result.wasOk())
        result = render (*processor, sources);

    if (result.failed())
    {
        drawProgress (1.0, true);

        if (interruptedBy != 0)
        {
            err << "interrupted by " << RenderInterruption::getSignalName (interruptedBy).toStdString()
                << ": the render stopped and its unfinished files were removed; "
                << (outputExisted ? "OUT " + quoted (options.outputFile) + " is unchanged"
                                  : juce::String ("nothing was written"))
                       .toStdString()
                << "\n";
            return RenderInterruption::exitCodeFor (interruptedBy);
        }

        err << "error: " << result.getErrorMessage().toStdString() << "\n";
        return failed;
    }

    out << "Rendered " << quoted (options.outputFile).toStdString() << ": "
        << seconds (summary.samplesWritten, summary.sampleRate).toStdString() << " at "
        << hertz (summary.sampleRate).toStdString() << ", latency " << summary.latencySamples << " samples "
        << (options.compensateLatency ? "(compensated)" : "(not compensated)") << ", gain reduction peak "
        << percent (summary.peakReduction).toStdString() << ", mean " << percent (summary.meanReduction).toStdString()
        << "\n";
    return success;
}

juce::Result RenderJob::openSources (Sources& sources)
{
    auto result = sources.main.open (formats, options.mainFile, "MAIN");

    if (result.wasOk())
        result = sources.sidechain.open (formats, options.sidechainFile, "SC");

    if (result.failed())
        return result;

    const auto& main = sources.main;
    const auto& sidechain = sources.sidechain;

    if (main.getSampleRate() != sidechain.getSampleRate())
        return juce::Result::fail ("the sample rates differ: MAIN is at " + hertz (main.getSampleRate()) + " and SC at "
                                   + hertz (sidechain.getSampleRate()) + "; convert one of them");

    for (const auto* source : { &main, &sidechain })
    {
        const auto missing = source->getClaimedLength() - source->getLength();

        if (missing > 0)
            warn (source->getName() + " is cut short: its header claims " + juce::String (source->getClaimedLength())
                  + " frames (" + seconds (source->getClaimedLength(), source->getSampleRate()) + ") but the file holds "
                  + juce::String (source->getLength()) + " (" + seconds (source->getLength(), source->getSampleRate())
                  + "); the " + juce::String (missing) + " missing frames (" + seconds (missing, source->getSampleRate())
                  + ") are not rendered");
    }

    if (main.getLength() == 0)
        return juce::Result::fail (main.getName() + " holds no samples");

    if (sidechain.getLength() > main.getLength())
        return juce::Result::fail ("SC is longer than MAIN (" + juce::String (sidechain.getLength()) + " against "
                                   + juce::String (main.getLength()) + " samples); trim the sidechain to the main's length");

    if (sidechain.getLength() < main.getLength())
        warn ("SC is shorter than MAIN (" + seconds (sidechain.getLength(), main.getSampleRate()) + " against "
              + seconds (main.getLength(), main.getSampleRate()) + "); the rest is padded with silence");

    return juce::Result::ok();
}

juce::Result RenderJob::checkOutputPaths() const
{
    struct Named
    {
        juce::File file;
        juce::String role;
    };

    const Named inputs[] = { { options.mainFile, "MAIN" }, { options.sidechainFile, "SC" } };

    std::vector<Named> outputs { { options.outputFile, "OUT" } };
    if (options.reportFile != juce::File())
        outputs.push_back ({ options.reportFile, "the report" });
    if (options.plotFile != juce::File())
        outputs.push_back ({ options.plotFile, "the plot" });

    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const auto& [file, role] = outputs[i];

        for (const auto& input : inputs)
            if (sameFile (file, input.file))
                return juce::Result::fail (role + " " + quoted (file) + " is the same file as " + input.role
                                           + "; choose another name so the input is not overwritten");

        for (size_t j = 0; j < i; ++j)
            if (sameFile (file, outputs[j].file))
                return juce::Result::fail (outputs[j].role + " and " + role + " both name " + quoted (file));

        if (file.isDirectory())
            return juce::Result::fail ("cannot write " + role + " " + quoted (file) + ": it is a folder");

        const auto folder = file.getParentDirectory();

        if (! folder.isDirectory())
            return juce::Result::fail ("cannot write " + role + " " + quoted (file) + ": the folder " + quoted (folder)
                                       + " does not exist");

        if (! folder.hasWriteAccess() || (file.exists() && ! file.hasWriteAccess()))
            return juce::Result::fail ("cannot write " + role + " " + quoted (file) + ": permission denied");
    }

    if (! options.outputFile.hasFileExtension ("wav;aif;aiff"))
        return juce::Result::fail ("cannot write OUT " + quoted (options.outputFile)
                                   + ": its name must end in .wav, .aif or .aiff");

    if (options.plotFile != juce::File() && ! options.plotFile.hasFileExtension ("png"))
        return juce::Result::fail ("cannot write the plot " + quoted (options.plotFile)
                                   + ": it is a PNG image, so its name must end in .png");

    return juce::Result::ok();
}

juce::Result RenderJob::applyPreset (QuorvaneAudioProcessor& processor)
{
    if (options.preset.isEmpty())
        return juce::Result::ok();

    auto& presets = processor.getPresetManager();
    const auto& name = options.preset;

    if (presets.getFactoryPresetNames().contains (name))
        return presets.loadFactoryPreset (name) ? juce::Result::ok()
                                                : juce::Result::fail ("the factory preset \"" + name + "\" could not be loaded");

    if (presets.getUserPresetNames().contains (name))
        return presets.loadUserPreset (name) ? juce::Result::ok()
                                             : juce::Result::fail ("the user preset \"" + name + "\" could not be read");

    const auto& file = options.presetFile;

    if (file.existsAsFile())
    {
        const auto tree = file.getSize() <= PresetManager::maxPresetFileBytes
                              ? PresetManager::parsePresetText (file.loadFileAsString())
                              : juce::ValueTree();

        if (! tree.isValid())
            return juce::Result::fail ("cannot read the preset file " + quoted (file) + ": it is not a preset document");

        presets.applyPresetTree (tree);
        return juce::Result::ok();
    }

    return juce::Result::fail ("unknown preset \"" + name + "\" (and no such file). Factory presets: "
                               + joinNames (presets.getFactoryPresetNames()) + ". User presets: "
                               + joinNames (presets.getUserPresetNames()) + ".");
}

juce::Result RenderJob::applySettings (QuorvaneAudioProcessor& processor)
{
    for (const auto& [id, text] : options.settings)
    {
        auto* parameter = processor.apvts.getParameter (id);

        if (parameter == nullptr)
        {
            juce::StringArray ids;
            for (auto* candidate : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (candidate))
                    ids.add (ranged->getParameterID());

            return juce::Result::fail ("unknown parameter ID '" + id + "'. Valid IDs: " + ids.joinIntoString (", "));
        }

        const auto& range = parameter->getNormalisableRange();
        // The value stays a double until it is within the range: a finite double beyond the float
        // range has no float to convert to.
        const auto number = CommandLine::parseNumber (text);
        double plain = 0.0;

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            const auto index = choice->choices.indexOf (text, true);

            if (index >= 0)
                plain = (double) index;
            else if (number.has_value())
                plain = std::round (*number);
            else
                return juce::Result::fail (id + " expects one of \"" + choice->choices.joinIntoString ("\", \"")
                                           + "\" or an item index, got '" + text + "'");
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            if (isOneOf (text, { "on", "true", "yes" }) || (number.has_value() && *number == 1.0))
                plain = 1.0;
            else if (isOneOf (text, { "off", "false", "no" }) || (number.has_value() && *number == 0.0))
                plain = 0.0;
            else
                return juce::Result::fail (id + " is a switch and expects on or off (1 or 0), got '" + text + "'");
        }
        else if (number.has_value())
        {
            plain = *number;
        }
        else
        {
            return juce::Result::fail (id + " expects a number in " + parameter->getLabel() + ", got '" + text + "'");
        }

        const auto clamped = (float) juce::jlimit ((double) range.start, (double) range.end, plain);
        const auto asFloat = StrictNumber::toFiniteFloat (plain);

        if (! asFloat.has_value() || clamped != *asFloat)
            warn (id + "=" + text + " is outside " + juce::String (range.start) + " to " + juce::String (range.end)
                  + (parameter->getLabel().isNotEmpty() ? " " + parameter->getLabel() : juce::String())
                  + "; clamped to " + juce::String (clamped));

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (clamped));
    }

    return juce::Result::ok();
}

juce::Result RenderJob::render (QuorvaneAudioProcessor& processor, Sources& sources)
{
    auto& main = sources.main;
    auto& sidechain = sources.sidechain;
    const auto sampleRate = main.getSampleRate();
    const auto blockSize = options.blockSize;

    std::unique_ptr<FixedTempoPlayHead> playHead;
    if (options.tempoBpm.has_value())
        playHead = std::make_unique<FixedTempoPlayHead> (*options.tempoBpm, sampleRate);

    processor.setPlayHead (playHead.get());
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // The processor reports latency through its asynchronous update, which a host's message
    // thread would run; here the render loop is that thread.
    processor.handleUpdateNowIfNeeded();
    const auto latency = std::max (0, processor.getLatencySamples());

    const auto mainLength = main.getLength();
    const auto skipped = options.compensateLatency ? (juce::int64) latency : 0;
    const auto outputLength = options.compensateLatency ? mainLength : mainLength + latency;
    // The main signal is followed by latency samples of silence so that its delayed end comes out.
    const auto totalLength = mainLength + latency;

    const auto isWav = options.outputFile.hasFileExtension ("wav");
    const auto bitsPerSample = isWav ? 32 : 24;
    auto* format = formats.findFormatForFileExtension (options.outputFile.getFileExtension());

    if (format == nullptr)
        return juce::Result::fail ("cannot write OUT " + quoted (options.outputFile) + ": no writer for this file type");

    juce::TemporaryFile audioTemp (options.outputFile, juce::TemporaryFile::useHiddenFile);
    auto audioStream = std::make_unique<juce::FileOutputStream> (audioTemp.getFile());

    if (! audioStream->openedOk())
        return juce::Result::fail ("cannot write OUT " + quoted (options.outputFile) + ": "
                                   + audioStream->getStatus().getErrorMessage());

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (audioStream.get(), sampleRate, 2,
                                                                              bitsPerSample, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail ("cannot write OUT " + quoted (options.outputFile) + ": the format refuses "
                                   + hertz (sampleRate) + " stereo");
    audioStream.release(); // the writer owns it now

    std::unique_ptr<juce::TemporaryFile> reportTemp;
    std::unique_ptr<juce::FileOutputStream> report;

    if (options.reportFile != juce::File())
    {
        reportTemp = std::make_unique<juce::TemporaryFile> (options.reportFile, juce::TemporaryFile::useHiddenFile);
        report = std::make_unique<juce::FileOutputStream> (reportTemp->getFile());

        if (! report->openedOk())
            return juce::Result::fail ("cannot write the report " + quoted (options.reportFile) + ": "
                                       + report->getStatus().getErrorMessage());

        *report << "time_s,raw_reduction,reduction,latency_samples\n";
    }

    std::unique_ptr<RenderPlot> plot;
    if (options.plotFile != juce::File())
        plot = std::make_unique<RenderPlot> (outputLength, sampleRate);

    juce::AudioBuffer<float> buffer (kRenderChannels, blockSize);
    juce::MidiBuffer midi;
    double reductionSum = 0.0;
    float peakOutput = 0.0f;
    bool latencyChangeReported = false;

    renderStartMs = juce::Time::getMillisecondCounter();

    for (juce::int64 position = 0; position < totalLength;)
    {
        if (auto stop = stopIfInterrupted(); stop.failed())
            return stop;

        const auto numSamples = (int) std::min<juce::int64> (blockSize, totalLength - position);
        buffer.clear();

        auto* const* channels = buffer.getArrayOfWritePointers();

        for (auto [source, firstChannel] : { std::pair (&main, 0), std::pair (&sidechain, 2) })
            if (! source->readStereo (channels + firstChannel, position, numSamples))
                return juce::Result::fail ("cannot read " + source->getName() + " at sample " + juce::String (position)
                                           + ": the file ends early (did it change during the render?)");

        if (plot != nullptr)
            plot->addInput (channels, 2, position, (int) juce::jlimit<juce::int64> (0, numSamples, mainLength - position));

        if (playHead != nullptr)
            playHead->setPosition (position);

        juce::AudioBuffer<float> block (channels, kRenderChannels, numSamples);
        midi.clear();
        processor.processBlock (block, midi);
        processor.handleUpdateNowIfNeeded();

        // The block's raw and clamped reduction, as the meter shows them.
        const auto meter = processor.getDisplayFeeds().readMeter();
        const auto reportedLatency = processor.getLatencySamples();

        if (reportedLatency != latency && ! latencyChangeReported)
        {
            warn ("the processor's latency changed from " + juce::String (latency) + " to " + juce::String (reportedLatency)
                  + " samples during the render; the output stays aligned to " + juce::String (latency));
            latencyChangeReported = true;
        }

        // The block's samples land on the output's timeline latency samples earlier when compensated.
        const auto timelineStart = position - skipped;
        const auto first = (int) std::max<juce::int64> (0, -timelineStart);
        const auto end = (int) std::min<juce::int64> (numSamples, outputLength - timelineStart);

        if (end > first)
        {
            const float* toWrite[] = { channels[0] + first, channels[1] + first };

            if (! writer->writeFromFloatArrays (toWrite, 2, end - first))
                return juce::Result::fail ("cannot write OUT " + quoted (options.outputFile) + ": writing failed (disk full?)");

            for (int channel = 0; channel < 2; ++channel)
                peakOutput = std::max (peakOutput, buffer.getMagnitude (channel, first, end - first));

            reductionSum += (double) meter.reduction * (end - first);
            summary.peakReduction = std::max (summary.peakReduction, meter.reduction);

            if (plot != nullptr)
            {
                plot->addOutput (channels, 2, timelineStart, numSamples);
                plot->addReduction (timelineStart, numSamples, meter.reduction);
            }

            if (report != nullptr)
                *report << juce::String ((double) timelineStart / sampleRate, 6) << "," << juce::String (meter.rawReduction, 6)
                        << "," << juce::String (meter.reduction, 6) << "," << juce::String (reportedLatency) << "\n";
        }

        position += numSamples;
        drawProgress ((double) position / (double) totalLength, false);
    }

    drawProgress (1.0, true);
    warnAboutNonFiniteSamples (main);
    warnAboutNonFiniteSamples (sidechain);
    processor.releaseResources();
    processor.setPlayHead (nullptr);

    summary.samplesWritten = outputLength;
    summary.sampleRate = sampleRate;
    summary.latencySamples = latency;
    summary.meanReduction = (float) (reductionSum / (double) outputLength);

    writer.reset(); // completes the header and closes the temporary file

    const auto expectedBytes = outputLength * 2 * (bitsPerSample / 8);
    if (audioTemp.getFile().getSize() < expectedBytes)
        return juce::Result::fail ("cannot write OUT " + quoted (options.outputFile) + ": the file came out short (disk full?)");

    if (! isWav && peakOutput > 1.0f)
        warn ("the output peaks at " + juce::String (juce::Decibels::gainToDecibels (peakOutput), 1)
              + " dBFS and is clipped in the 24-bit AIFF file; write a .wav to keep it");

    if (report != nullptr)
    {
        report->flush();
        if (report->getStatus().failed())
            return juce::Result::fail ("cannot write the report " + quoted (options.reportFile) + ": "
                                       + report->getStatus().getErrorMessage());
        report.reset();
    }

    std::unique_ptr<juce::TemporaryFile> plotTemp;

    if (plot != nullptr)
    {
        plotTemp = std::make_unique<juce::TemporaryFile> (options.plotFile, juce::TemporaryFile::useHiddenFile);
        juce::FileOutputStream stream (plotTemp->getFile());

        const auto title = "Quorvane  |  " + (options.preset.isEmpty() ? juce::String ("default settings") : options.preset)
                           + (options.settings.empty() ? juce::String() : " with " + juce::String ((int) options.settings.size()) + " --set");
        const auto subtitle = options.mainFile.getFileName() + " ducked by " + options.sidechainFile.getFileName()
                              + "  |  " + hertz (sampleRate) + "  |  latency " + juce::String (latency) + " samples"
                              + (options.compensateLatency ? " (compensated)" : " (not compensated)")
                              + "  |  gain reduction peak " + percent (summary.peakReduction) + ", mean "
                              + percent (summary.meanReduction);

        if (! stream.openedOk() || ! plot->writePng (stream, title, subtitle) || (stream.flush(), stream.getStatus().failed()))
            return juce::Result::fail ("cannot write the plot " + quoted (options.plotFile) + ": "
                                       + stream.getStatus().getErrorMessage());
    }

    if (auto stop = stopIfInterrupted(); stop.failed())
        return stop;

    // Everything is complete on disk: only now do the files take their real names.
    if (! audioTemp.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot move the output into place at " + quoted (options.outputFile));

    if (reportTemp != nullptr && ! reportTemp->overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot move the report into place at " + quoted (options.reportFile));

    if (plotTemp != nullptr && ! plotTemp->overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot move the plot into place at " + quoted (options.plotFile));

    return juce::Result::ok();
}

juce::Result RenderJob::stopIfInterrupted()
{
    interruptedBy = RenderInterruption::getSignal();
    return interruptedBy == 0 ? juce::Result::ok()
                              : juce::Result::fail ("interrupted by " + RenderInterruption::getSignalName (interruptedBy));
}

// The samples reach the processor as they are, as a host would hand them on; a file tool says so.
void RenderJob::warnAboutNonFiniteSamples (const RenderSource& source)
{
    const auto& found = source.getNonFiniteSamples();

    if (found.total() == 0)
        return;

    warn (source.getName() + " holds " + juce::String (found.total())
          + (found.total() == 1 ? " non-finite sample (" : " non-finite samples (") + juce::String (found.notANumber)
          + " NaN, " + juce::String (found.infinite) + " infinite), the first at frame " + juce::String (found.firstFrame)
          + " (" + seconds (found.firstFrame, source.getSampleRate())
          + (found.total() == 1 ? "); it was" : "); they were")
          + " passed to the processor unchanged, and the output is what it made of them");
}

void RenderJob::warn (const juce::String& message)
{
    err << "warning: " << message.toStdString() << "\n";
}

void RenderJob::drawProgress (double fraction, bool finished)
{
    if (! errIsTerminal)
        return;

    const auto now = juce::Time::getMillisecondCounter();

    if (finished)
    {
        if (progressShown)
            err << "\r" << std::string (60, ' ') << "\r" << std::flush;
        return;
    }

    // Renders that finish within a second never show a bar.
    if (now - renderStartMs < 1000 || (progressShown && now - lastProgressMs < 100))
        return;

    const auto percentDone = (int) std::floor (fraction * 100.0);
    if (progressShown && percentDone == lastProgressPercent)
        return;

    constexpr int barWidth = 40;
    const auto filled = juce::jlimit (0, barWidth, (int) std::lround (fraction * barWidth));
    err << "\rrendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (barWidth - filled), '.') << "] "
        << percentDone << " %" << std::flush;

    lastProgressPercent = percentDone;

    progressShown = true;
    lastProgressMs = now;
}
} // namespace Quorvane
