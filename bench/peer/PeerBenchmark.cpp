// Host-level cost of Quorvane in one run on one signal: Quorvane's VST3 bundle in four settings and
// its analyzer, against the plug-in a Linux user would pick instead (LSP's stereo sidechain
// compressor LV2, hosted through JUCE as a DAW hosts it) and against floors that bound what each
// part can cost (copying and scaling the buffers, the bare transforms of the spectral engine and
// of the analyzer). Each target is a ratio of two rows of the same run.
//
// The rows are timed as thread CPU time, or, with --callgrind under Valgrind's callgrind tool,
// counted in instructions (one dump per row); --instructions-from reads those dumps back and
// reports them like a timed run.

#include "DemoSignals.h"
#include "CommandLine.h"
#include "engine/DisplayFeeds.h"
#include "engine/RealFft.h"
#include "engine/SimdDispatch.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <iostream>
#include <optional>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
 #define QUORVANE_HAVE_CALLGRIND 1
#else
 #define QUORVANE_HAVE_CALLGRIND 0
#endif

namespace
{
constexpr const char* peerUri = "http://lsp-plug.in/plugins/lv2/sc_compressor_stereo";
constexpr int kHostChannels = 4; // main left and right, then sidechain left and right
constexpr double kLevelCheckSeconds = 10.0;
constexpr const char* kDumpPrefix = "quorvane-row-";

enum class Mode
{
    timed,       // thread CPU time, best of several passes
    callgrind,   // one pass per row under callgrind, a dump per row
    instructions // a report from the dumps of a callgrind run
};

struct Settings
{
    juce::File vst3 { QUORVANE_VST3_PATH };
    double seconds = 60.0;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int repeats = 5;
    Mode mode = Mode::timed;
    juce::File dumpFolder;
    juce::File markdown;
    juce::String machine;
    juce::String date;
    juce::String peerVersion;
    juce::String loadAverage; // of the machine when the measurement starts, where the system tells it
    juce::String loopWidth;   // the path the engine's loops took in the measured process (SimdDispatch)
    bool listPeerParameters = false;
};

using Workload = std::function<void (juce::AudioBuffer<float>&)>;

struct Row
{
    juce::String name;
    Workload process;
    std::function<void()> reset;
    bool isPlugin = false;
    double cost = 0.0;                   // seconds or instructions for the whole signal
    std::optional<double> levelChangeDb; // with the sidechain against a silent one; plug-in rows only
};

// A target is a row's cost against a reference row's, at most limit times it timed and at most
// countedLimit times it in instructions (the timed ratio is what the target means; the count is its
// repeatable witness).
struct Target
{
    juce::String name;
    size_t row;
    size_t reference;
    juce::String referenceName;
    double limit;
    double countedLimit;
};

//==============================================================================
// CPU time of the calling thread: the machine is shared, and wall time would charge every row for
// whatever else ran meanwhile. Both hosts process on the calling thread.
double threadCpuSeconds()
{
#if JUCE_WINDOWS
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
#else
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
#endif
}

// Hands the signal to work block by block in a host buffer of kHostChannels channels and returns
// the thread's CPU time. The copy into the host buffer is part of every row, floors included.
double runSignal (const Quorvane::DemoSignals::Pair& signal, int numSamples, int blockSize, const Workload& work,
                  bool silentSidechain = false, double* outputEnergy = nullptr)
{
    juce::AudioBuffer<float> buffer (kHostChannels, blockSize);
    double energy = 0.0;

    // Denormals flushed for every row, as the plug-ins flush them for themselves: a floor must
    // not be charged for slow arithmetic on the decaying tails of the signal.
    const juce::ScopedNoDenormals noDenormals;

    const auto start = threadCpuSeconds();

    for (int position = 0; position < numSamples; position += blockSize)
    {
        const auto n = std::min (blockSize, numSamples - position);

        for (int channel = 0; channel < 2; ++channel)
        {
            buffer.copyFrom (channel, 0, signal.main, channel, position, n);
            if (silentSidechain)
                buffer.clear (channel + 2, 0, n);
            else
                buffer.copyFrom (channel + 2, 0, signal.sidechain, channel, position, n);
        }

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), kHostChannels, n);
        work (block);

        if (outputEnergy != nullptr)
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < n; ++i)
                    energy += (double) block.getSample (channel, i) * block.getSample (channel, i);
    }

    const auto elapsed = threadCpuSeconds() - start;

    if (outputEnergy != nullptr)
        *outputEnergy = energy;

    return elapsed;
}


//==============================================================================
// Bare transforms fed from rings of the newest samples: per hop, a frame of each listed host
// channel goes forward through a real transform of the given order, and the first numInverse of
// them come back. The rings are filled in block copies and read oldest first, as the engine and
// the analyzer read theirs, but nothing is windowed, weighed or scaled.
class TransformFloor
{
public:
    TransformFloor (int order, int hopSize, std::vector<int> channelsToTransform, int inverseCount)
        : fft (order), frameSize (1 << order), hop (hopSize), channels (std::move (channelsToTransform)),
          numInverse (inverseCount)
    {
        for (size_t k = 0; k < channels.size(); ++k)
        {
            rings.emplace_back ((size_t) frameSize, 0.0f);
            works.emplace_back ((size_t) (2 * frameSize), 0.0f);
        }
    }

    void process (juce::AudioBuffer<float>& block)
    {
        const auto n = block.getNumSamples();

        for (int done = 0; done < n;)
        {
            const auto count = std::min ({ n - done, hopCountdown, frameSize - writePos });

            for (size_t k = 0; k < channels.size(); ++k)
            {
                const auto* source = block.getReadPointer (channels[k], done);
                std::copy (source, source + count, rings[k].begin() + writePos);
            }

            done += count;
            writePos = (writePos + count) % frameSize;
            hopCountdown -= count;

            if (hopCountdown == 0)
            {
                hopCountdown = hop;
                transformFrame();
            }
        }
    }

    void reset()
    {
        for (auto& ring : rings)
            std::fill (ring.begin(), ring.end(), 0.0f);
        writePos = 0;
        hopCountdown = hop;
    }

    float checksum = 0.0f; // read after the run so the transforms cannot be optimised away

private:
    void transformFrame()
    {
        for (size_t k = 0; k < channels.size(); ++k)
        {
            auto& work = works[k];
            std::copy (rings[k].begin() + writePos, rings[k].end(), work.begin());
            std::copy (rings[k].begin(), rings[k].begin() + writePos, work.begin() + (frameSize - writePos));
            fft.forward (work.data());
        }

        for (size_t k = 0; k < (size_t) numInverse; ++k)
            fft.inverse (works[k].data());

        checksum += works[0][2];
    }

    Quorvane::RealFft fft;
    int frameSize;
    int hop;
    std::vector<int> channels;
    int numInverse;
    std::vector<std::vector<float>> rings;
    std::vector<std::vector<float>> works;
    int writePos = 0;
    int hopCountdown = hop;
};

//==============================================================================
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::AudioPluginFormat& format, const juce::String& identifier,
                                                       const Settings& settings, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, identifier);

    if (types.isEmpty())
    {
        error = "no " + format.getName() + " plug-in found at " + identifier;
        return {};
    }

    auto instance = format.createInstanceFromDescription (*types[0], settings.sampleRate, settings.blockSize, error);
    if (instance == nullptr)
        return {};

    // Both plug-ins keep their sidechain bus off until the host switches it on.
    instance->enableAllBuses();

    if (instance->getTotalNumInputChannels() != kHostChannels || instance->getTotalNumOutputChannels() != 2)
    {
        error = instance->getName() + " offers " + juce::String (instance->getTotalNumInputChannels()) + " inputs and "
                + juce::String (instance->getTotalNumOutputChannels()) + " outputs, not a stereo main with a stereo sidechain";
        return {};
    }

    instance->setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
    instance->prepareToPlay (settings.sampleRate, settings.blockSize);
    return instance;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& idOrName)
{
    for (auto* parameter : instance.getParameters())
    {
        if (parameter->getName (256) == idOrName)
            return parameter;

        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == idOrName)
                return parameter;
    }

    return nullptr;
}

// Sets a parameter by the text its plug-in would show, and checks that the plug-in took it.
bool setParameter (juce::AudioPluginInstance& instance, const juce::String& idOrName, const juce::String& text,
                   juce::String& error)
{
    auto* parameter = findParameter (instance, idOrName);

    if (parameter == nullptr)
    {
        error = instance.getName() + " has no parameter \"" + idOrName + "\"";
        return false;
    }

    parameter->setValueNotifyingHost (parameter->getValueForText (text));
    const auto shown = parameter->getCurrentValueAsText();
    const auto expected = Quorvane::CommandLine::parseNumber (text);
    const auto shownNumber = Quorvane::CommandLine::parseNumber (shown.upToFirstOccurrenceOf (" ", false, false));

    const auto matches = expected.has_value() && shownNumber.has_value()
                             ? std::abs (*shownNumber - *expected) <= 1.0e-3 * std::max (1.0, std::abs (*expected))
                             : shown.equalsIgnoreCase (text);

    if (! matches)
    {
        error = instance.getName() + " shows \"" + shown + "\" for \"" + idOrName + "\" after it was set to \"" + text + "\"";
        return false;
    }

    return true;
}

Workload hostedWorkload (juce::AudioPluginInstance& instance)
{
    return [&instance, midi = juce::MidiBuffer()] (juce::AudioBuffer<float>& block) mutable
    {
        midi.clear();
        instance.processBlock (block, midi);
    };
}


// The analyzer as the processor drives it after each block, with a view's reader registered so
// that the transforms run: processed main channel 0 and the raw first sidechain channel.
class AnalyzerWorkload
{
public:
    AnalyzerWorkload (double sampleRate) : rate (sampleRate)
    {
        feeds->setRequestedOrder (13);
        feeds->prepare (rate);
    }

    void process (juce::AudioBuffer<float>& block)
    {
        feeds->publishBlock (0.0f, 0.0f, 1.0f, 1, nullptr, block.getReadPointer (0), block.getReadPointer (2),
                             block.getNumSamples());
    }

    void reset() { feeds->prepare (rate); }

    int getFrameCounter() const { return feeds->getFrameCounter(); }

private:
    double rate;
    std::unique_ptr<Quorvane::DisplayFeeds> feeds = std::make_unique<Quorvane::DisplayFeeds>();
    Quorvane::DisplayFeeds::AnalyzerReader reader = feeds->registerAnalyzerReader();
};

juce::String fixed (double value, int decimals) { return juce::String (value, decimals); }

juce::String readMachineName()
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/cpuinfo").loadFileAsString());
    for (const auto& line : lines)
        if (line.startsWith ("model name"))
            return line.fromFirstOccurrenceOf (":", false, false).trim();
    return juce::SystemStats::getCpuModel();
}

// The path the engine's loops take in this process, which is the one the plug-in picks for itself
// (the same dispatcher on the same CPU and environment).
juce::String describeLoopWidth()
{
    return juce::String (Quorvane::SimdDispatch::getName (Quorvane::SimdDispatch::getPath()))
           + " (the dispatcher's choice; CPU features " + Quorvane::SimdDispatch::getCpuFeatures() + ")";
}

bool parseArguments (const juce::StringArray& args, Settings& settings)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& name = args[i];

        if (name == "--list-peer-parameters")
        {
            settings.listPeerParameters = true;
            continue;
        }

        if (name == "--callgrind")
        {
            settings.mode = Mode::callgrind;
            continue;
        }

        if (i + 1 >= args.size())
        {
            std::cerr << "error: " << name << " needs a value\n";
            return false;
        }

        const auto value = args[++i];
        const auto number = Quorvane::CommandLine::parseNumber (value);

        if (name == "--vst3")
            settings.vst3 = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (name == "--markdown")
            settings.markdown = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (name == "--instructions-from")
        {
            settings.mode = Mode::instructions;
            settings.dumpFolder = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (name == "--machine")
            settings.machine = value;
        else if (name == "--date")
            settings.date = value;
        else if (name == "--peer-version")
            settings.peerVersion = value;
        else if (name == "--loop-width")
            settings.loopWidth = value;
        else if (name == "--seconds" && number.has_value() && *number >= 1.0 && *number <= 3600.0)
            settings.seconds = *number;
        else if (name == "--repeats" && number.has_value() && *number >= 1.0 && *number <= 100.0)
            settings.repeats = (int) *number;
        else
        {
            std::cerr << "error: unknown option or unusable value: " << name << " " << value << "\n"
                      << "usage: quorvane_peer_bench [--vst3 BUNDLE] [--seconds S] [--repeats N] [--markdown FILE]\n"
                         "                           [--machine TEXT] [--date TEXT] [--peer-version TEXT]\n"
                         "                           [--callgrind | --instructions-from FOLDER [--loop-width TEXT]]\n"
                         "                           [--list-peer-parameters]\n";
            return false;
        }
    }

    if (settings.machine.isEmpty())
        settings.machine = readMachineName();
    if (settings.date.isEmpty())
        settings.date = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M");
    // A report read back from dumps says what the counted process chose (callgrind shows it its
    // own set of CPU features); a measuring run says its own choice.
    if (settings.loopWidth.isEmpty() && settings.mode != Mode::instructions)
        settings.loopWidth = describeLoopWidth();

    return true;
}

// Reads the instruction count of each row from the dumps a --callgrind run left in folder: every
// dump names its row in its trigger line ("Client Request: quorvane-row-N") and carries the
// count in its summary (or totals) line. Returns false when a row has no dump.
bool readInstructionCounts (const juce::File& folder, std::vector<Row>& rows, juce::String& error)
{
    std::vector<bool> found (rows.size(), false);

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "callgrind.out*"))
    {
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        std::optional<size_t> row;
        std::optional<double> count;

        // The dumps are read like any text from elsewhere: numbers whole, or not at all.
        for (const auto& line : lines)
        {
            if (line.startsWith ("desc: Trigger:") && line.contains (kDumpPrefix))
            {
                const auto number = Quorvane::CommandLine::parseNumber (line.fromLastOccurrenceOf (kDumpPrefix, false, false));
                if (number.has_value() && *number >= 0.0 && *number < (double) rows.size() && *number == std::floor (*number))
                    row = (size_t) *number;
            }
            else if ((line.startsWith ("summary:") || line.startsWith ("totals:")) && ! count.has_value())
            {
                count = Quorvane::CommandLine::parseNumber (
                    line.fromFirstOccurrenceOf (":", false, false).trim().upToFirstOccurrenceOf (" ", false, false));
            }
        }

        if (row.has_value() && *row < rows.size() && count.has_value())
        {
            rows[*row].cost = *count;
            found[*row] = true;
        }
    }

    for (size_t r = 0; r < rows.size(); ++r)
    {
        if (! found[r])
        {
            error = "no callgrind dump for the row \"" + rows[r].name + "\" in " + folder.getFullPathName();
            return false;
        }
    }

    return true;
}

juce::String buildReport (const Settings& settings, const std::vector<Row>& rows, const std::vector<Target>& targets,
                          const juce::String& rowNotes)
{
    const auto timed = settings.mode == Mode::timed;
    const auto samples = settings.seconds * settings.sampleRate;
    auto perSample = [samples, timed] (const Row& row) { return row.cost * (timed ? 1.0e9 : 1.0) / samples; };

    // juce::String reads plain literals as ASCII, so these signs come in as UTF-8.
    const auto times = juce::String::fromUTF8 ("\xc3\x97");
    const auto atMost = juce::String::fromUTF8 ("\xe2\x89\xa4");

    juce::String text;

    if (timed)
    {
        text << "# Benchmarks\n\n"
             << "Written by `scripts/bench` on " << settings.date << ", on " << settings.machine << " ("
             << juce::SystemStats::getNumCpus() << " logical CPUs), Release build, all rows in one run"
             << (settings.loadAverage.isNotEmpty() ? " (load average " + settings.loadAverage + " at the start)" : juce::String())
             << ".\n\n"
             << "Signal: " << fixed (settings.seconds, 0) << " s at " << fixed (settings.sampleRate, 0) << " Hz in blocks of "
             << settings.blockSize << ", a stereo main (pad and bass) with a stereo sidechain (kick on every beat, hi-hat on "
             << "the off-beats), the demo signal of `quorvane-demo-signals`, the same for every row. Each row is the best of "
             << settings.repeats << " passes, timed as the CPU time of the processing thread; every pass copies each block "
             << "into the host buffer first, floors included. ns/sample is per sample frame (both channels); % of one core is "
             << "the share of one CPU core that real-time processing at 48 kHz takes.\n\n"
             << "Loop width of the engine and the analyzer in this run: " << settings.loopWidth << ".\n\n"
             << "| Row | ns/sample | % of one core at 48 kHz | level change |\n"
             << "|---|---:|---:|---:|\n";
    }
    else
    {
        text << "## Instruction counts\n\n"
             << "Written by `scripts/bench --instructions` on " << settings.date << ": the same rows, one pass each over "
             << fixed (settings.seconds, 0) << " s of the same signal, run under Valgrind's callgrind tool, which counts "
             << "the instructions each row executes (the block copy into the host buffer included). The counts do not "
             << "depend on the machine's load, so two runs agree. Loop width of the engine and the analyzer in the counted "
             << "run: " << (settings.loopWidth.isNotEmpty() ? settings.loopWidth : juce::String ("not recorded")) << ".\n\n"
             << "| Row | instructions/sample |\n"
             << "|---|---:|\n";
    }

    for (const auto& row : rows)
    {
        const auto cost = perSample (row);
        text << "| " << row.name << " | " << fixed (cost, 1) << " |";
        if (timed)
            text << " " << fixed (cost * 48000.0 * 1.0e-9 * 100.0, 3) << " % | "
                 << (row.levelChangeDb.has_value() ? fixed (*row.levelChangeDb, 1) + " dB" : juce::String ("-")) << " |";
        text << "\n";
    }

    text << "\nTargets" << (timed ? "" : " (by instruction count)") << ":\n\n";

    for (const auto& target : targets)
    {
        const auto ratio = perSample (rows[target.row]) / perSample (rows[target.reference]);
        const auto limit = timed ? target.limit : target.countedLimit;
        const auto met = ratio <= limit;
        text << "- " << target.name << ": " << fixed (ratio, 2) << " " << times << " " << target.referenceName
             << " (target " << atMost << " " << juce::String (limit) << "): " << (met ? "met" : "NOT MET") << "\n";
    }

    if (timed)
        text << "\nRows:\n\n" << rowNotes
             << "\nRun `scripts/bench` to measure again; the times vary with the machine and its load. "
             << "`scripts/bench --instructions` counts instructions instead (below).\n";

    return text;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto args = Quorvane::CommandLine::arguments (argc, argv);

    Settings settings;
    if (! parseArguments (args, settings))
        return 2;

#if ! QUORVANE_HAVE_CALLGRIND
    if (settings.mode == Mode::callgrind)
    {
        std::cerr << "error: built without <valgrind/callgrind.h> (install valgrind and build again)\n";
        return 2;
    }
#endif

    const juce::String peerSettings = "external sidechain (sct = External, scs = Left), peak detection (scm = Peak), "
                                      "attack threshold 0.01 (-40 dB), ratio 100:1, hard knee (kn = 1), attack 0 ms, "
                                      "release 35 ms";
    const juce::String peerWorstSettings = "the same with its sidechain high-pass and low-pass on at 36 dB/oct, its "
                                           "steepest (shpm, slpm), at 100 Hz and 10 kHz (shpf, slpf), and its "
                                           "sidechain lookahead at 20 ms (sla)";
    const juce::String quorvaneWorstSettings = "\"Input 1 HP Enabled\" and \"Input 1 LP Enabled\" on at \"48 dB/oct\" "
                                               "(their default corners, 100 Hz and 10 kHz), \"Input 1 Lookahead\" 20 ms, "
                                               "\"Input 1 Mute\" on";

    const auto transformName = juce::String (Quorvane::RealFft::getImplementationName());
    std::vector<Row> rows;
    for (const auto* name : { "Quorvane broadband, default (VST3)",
                              "Quorvane broadband, worst case (VST3)",
                              "Quorvane broadband, idle: input disabled (VST3)",
                              "Quorvane spectral, default shape (VST3)",
                              "Quorvane analyzer, order 13, reader registered",
                              "Peer: LSP sidechain compressor (LV2)",
                              "Peer: LSP, worst case alike (LV2)",
                              "Copy floor",
                              "FFT floor (3 forward + 2 inverse 2048-point per 512-sample hop)",
                              "Analyzer floor (2 forward 8192-point per 1024-sample hop)" })
    {
        rows.emplace_back();
        rows.back().name = name;
    }

    enum RowIndex : size_t
    {
        broadbandRow,
        worstRow,
        idleRow,
        spectralRow,
        analyzerRow,
        peerRow,
        peerWorstRow,
        copyFloorRow,
        fftFloorRow,
        analyzerFloorRow
    };

    const std::vector<Target> targets {
        { "broadband, default settings, window closed", broadbandRow, peerRow, "the peer as set today", 0.5, 0.5 },
        { "broadband worst case, window closed", worstRow, peerWorstRow, "the peer set alike", 0.4, 0.4 },
        { "broadband idle (input disabled), window closed", idleRow, copyFloorRow, "the copy floor", 5.0, 5.0 },
        { "spectral, default shape, window closed", spectralRow, fftFloorRow, "the FFT floor", 1.2, 1.15 },
        { "analyzer at order 13 with a reader registered", analyzerRow, analyzerFloorRow, "its own floor", 1.1, 1.1 },
    };

    juce::String rowNotes;
    rowNotes
        << "- Quorvane rows: the built VST3 bundle hosted through JUCE's VST3 hosting with its sidechain bus on and no "
        << "editor open, so no analyzer reader is registered. Default parameters (\"Input 1 Spectral Mode\" Fullscale), "
        << "except: worst case " << quorvaneWorstSettings << "; idle \"Input 1 Enabled\" off; spectral \"Input 1 Spectral "
        << "Mode\" Spectral with the default spectral shape.\n"
        << "- Analyzer: the display feeds at order 13 (the default) as the processor drives them after each block, with one "
        << "reader registered as an open analyzer view holds it: output and sidechain spectra of 8192 points every 1024 "
        << "samples, meter and readouts.\n"
        << "- Peer: LSP Sidechain Compressor Stereo LV2 (" << peerUri << ")"
        << (settings.peerVersion.isNotEmpty() ? ", Debian lsp-plugins-lv2 " + settings.peerVersion : juce::String())
        << ", hosted through JUCE's LV2 hosting and set to duck on the same sidechain: " << peerSettings
        << ". Worst case alike: " << peerWorstSettings << ".\n"
        << "- Copy floor: the host-buffer copy and one gain applied to the main channels, no plug-in.\n"
        << "- FFT floor: the spectral engine's bare transforms, per 512-sample hop three forward (main left and right, "
        << "sidechain) and two inverse 2048-point real FFTs with the engine's own transforms (" << transformName
        << "), each frame copied out of a ring of the newest samples.\n"
        << "- Analyzer floor: per 1024-sample hop two forward 8192-point real FFTs (main left, sidechain left) with "
        << "the analyzer's own transforms (" << transformName << "), each frame copied out of a ring of the newest samples.\n"
        << "- level change: the main output level over the first " << fixed (kLevelCheckSeconds, 0)
        << " s with the sidechain against the same pass with a silent sidechain; it shows that each plug-in ducks on the "
        << "sidechain it is given (and that the idle row does not).\n";

    if (settings.mode == Mode::instructions)
    {
        juce::String error;
        if (! readInstructionCounts (settings.dumpFolder, rows, error))
        {
            std::cerr << "error: " << error << "\n";
            return 1;
        }

        const auto report = buildReport (settings, rows, targets, rowNotes);
        std::cout << report;

        if (settings.markdown != juce::File() && ! settings.markdown.replaceWithText (report, false, false, "\n"))
        {
            std::cerr << "error: cannot write " << settings.markdown.getFullPathName() << "\n";
            return 1;
        }

        return 0;
    }

    juce::VST3PluginFormat vst3Format;
    juce::LV2PluginFormat lv2Format;
    juce::String error;

    auto peer = loadPlugin (lv2Format, peerUri, settings, error);
    auto peerWorst = peer != nullptr ? loadPlugin (lv2Format, peerUri, settings, error) : nullptr;
    if (peer == nullptr || peerWorst == nullptr)
    {
        std::cerr << "error: cannot load the peer " << peerUri << ": " << error
                  << "\n(install it with: apt-get install lsp-plugins-lv2)\n";
        return 1;
    }

    if (settings.listPeerParameters)
    {
        for (auto* parameter : peer->getParameters())
        {
            auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
            std::cout << (hosted != nullptr ? hosted->getParameterID() : juce::String()) << "\t" << parameter->getName (256)
                      << "\t" << parameter->getCurrentValueAsText() << "\n";
        }
        return 0;
    }

    // Duck on the external sidechain's first channel as hard as the compressor allows: peak
    // detection, a threshold at Quorvane's trigger level (0.01), the largest ratio, a hard knee and
    // Quorvane's default attack and release times.
    const std::vector<std::pair<const char*, const char*>> peerParameters {
        { "sym:sct", "External" }, { "sym:scm", "Peak" }, { "sym:scs", "Left" }, { "sym:al", "0.01" },
        { "sym:cr", "100" },       { "sym:kn", "1" },      { "sym:at", "0" },    { "sym:rt", "35" },
    };
    const std::vector<std::pair<const char*, const char*>> peerWorstParameters {
        { "sym:shpm", "36 dB/oct" }, { "sym:shpf", "100" }, { "sym:slpm", "36 dB/oct" },
        { "sym:slpf", "10000" },     { "sym:sla", "20" },
    };

    auto setUp = [&error] (juce::AudioPluginInstance& instance, const std::vector<std::pair<const char*, const char*>>& parameters)
    {
        for (const auto& [id, value] : parameters)
            if (! setParameter (instance, id, value, error))
                return false;
        return true;
    };

    if (! setUp (*peer, peerParameters) || ! setUp (*peerWorst, peerParameters) || ! setUp (*peerWorst, peerWorstParameters))
    {
        std::cerr << "error: cannot set up the peer: " << error << "\n";
        return 1;
    }

    if (! settings.vst3.exists())
    {
        std::cerr << "error: no VST3 bundle at " << settings.vst3.getFullPathName() << " (build the Quorvane_VST3 target)\n";
        return 1;
    }

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> quorvane;
    const std::vector<std::vector<std::pair<const char*, const char*>>> quorvaneParameters {
        { { "Input 1 Spectral Mode", "Fullscale" } },
        { { "Input 1 Spectral Mode", "Fullscale" },
          { "Input 1 HP Enabled", "On" },
          { "Input 1 HP Slope", "48 dB/oct" },
          { "Input 1 LP Enabled", "On" },
          { "Input 1 LP Slope", "48 dB/oct" },
          { "Input 1 Lookahead", "20" },
          { "Input 1 Mute", "On" } },
        { { "Input 1 Spectral Mode", "Fullscale" }, { "Input 1 Enabled", "Off" } },
        { { "Input 1 Spectral Mode", "Spectral" } },
    };

    for (const auto& parameters : quorvaneParameters)
    {
        auto instance = loadPlugin (vst3Format, settings.vst3.getFullPathName(), settings, error);

        if (instance == nullptr)
        {
            std::cerr << "error: cannot load Quorvane's VST3 bundle " << settings.vst3.getFullPathName() << ": " << error << "\n";
            return 1;
        }

        if (! setUp (*instance, parameters))
        {
            std::cerr << "error: cannot set up Quorvane: " << error << "\n";
            return 1;
        }

        quorvane.push_back (std::move (instance));
    }

    AnalyzerWorkload analyzer (settings.sampleRate);
    TransformFloor transformFloor (11, 512, { 0, 1, 2 }, 2);
    TransformFloor analyzerFloor (13, 1024, { 0, 2 }, 0);

    auto plugInRow = [&rows] (size_t index, juce::AudioPluginInstance& instance)
    {
        rows[index].process = hostedWorkload (instance);
        rows[index].reset = [&instance] { instance.reset(); };
        rows[index].isPlugin = true;
    };

    plugInRow (broadbandRow, *quorvane[0]);
    plugInRow (worstRow, *quorvane[1]);
    plugInRow (idleRow, *quorvane[2]);
    plugInRow (spectralRow, *quorvane[3]);
    plugInRow (peerRow, *peer);
    plugInRow (peerWorstRow, *peerWorst);
    rows[analyzerRow].process = [&analyzer] (juce::AudioBuffer<float>& block) { analyzer.process (block); };
    rows[analyzerRow].reset = [&analyzer] { analyzer.reset(); };
    rows[copyFloorRow].process = [] (juce::AudioBuffer<float>& block)
    {
        block.applyGain (0, 0, block.getNumSamples(), 0.5f);
        block.applyGain (1, 0, block.getNumSamples(), 0.5f);
    };
    rows[copyFloorRow].reset = [] {};
    rows[fftFloorRow].process = [&transformFloor] (juce::AudioBuffer<float>& block) { transformFloor.process (block); };
    rows[fftFloorRow].reset = [&transformFloor] { transformFloor.reset(); };
    rows[analyzerFloorRow].process = [&analyzerFloor] (juce::AudioBuffer<float>& block) { analyzerFloor.process (block); };
    rows[analyzerFloorRow].reset = [&analyzerFloor] { analyzerFloor.reset(); };

    const auto loadAverage = juce::File ("/proc/loadavg").loadFileAsString();
    settings.loadAverage = juce::StringArray::fromTokens (loadAverage, " ", "")[0];

    const auto signal = Quorvane::DemoSignals::generate (settings.seconds, settings.sampleRate);
    const auto numSamples = signal.main.getNumSamples();

    if (settings.mode == Mode::callgrind)
    {
#if QUORVANE_HAVE_CALLGRIND
        // scripts/bench hands this line to the report (--loop-width).
        std::cout << "loop width: " << settings.loopWidth << std::endl;

        // Only the rows' own passes are counted, each in a dump of its own.
        CALLGRIND_START_INSTRUMENTATION;

        for (size_t r = 0; r < rows.size(); ++r)
        {
            rows[r].reset();
            CALLGRIND_ZERO_STATS;
            runSignal (signal, numSamples, settings.blockSize, rows[r].process);
            CALLGRIND_DUMP_STATS_AT ((kDumpPrefix + juce::String ((int) r)).toRawUTF8());
            std::cerr << "counted " << rows[r].name << "\n";
        }

        CALLGRIND_STOP_INSTRUMENTATION;
#endif
    }
    else
    {
        const auto levelCheckSamples = std::min (numSamples, (int) (kLevelCheckSeconds * settings.sampleRate));

        // Untimed: each plug-in must duck on the sidechain, or its timing would compare nothing.
        for (auto& row : rows)
        {
            if (! row.isPlugin)
                continue;

            double withSidechain = 0.0;
            double silentSidechain = 0.0;
            row.reset();
            runSignal (signal, levelCheckSamples, settings.blockSize, row.process, false, &withSidechain);
            row.reset();
            runSignal (signal, levelCheckSamples, settings.blockSize, row.process, true, &silentSidechain);
            row.levelChangeDb = 10.0 * std::log10 (std::max (withSidechain, 1.0e-30) / std::max (silentSidechain, 1.0e-30));
        }

        // Passes go round the rows so that a slow spell of the machine spreads over all of them; the
        // best pass of each row is its cost.
        for (int pass = 0; pass <= settings.repeats; ++pass)
        {
            for (auto& row : rows)
            {
                row.reset();
                const auto seconds = runSignal (signal, numSamples, settings.blockSize, row.process);

                if (pass == 0) // warm-up: caches, lazily built tables, page faults
                    continue;

                row.cost = pass == 1 ? seconds : std::min (row.cost, seconds);
            }
            std::cerr << "pass " << pass << " of " << settings.repeats << " done\n";
        }

        const auto report = buildReport (settings, rows, targets, rowNotes);
        std::cout << report << "\n(floor checksums " << transformFloor.checksum << ", " << analyzerFloor.checksum
                  << "; analyzer frames " << analyzer.getFrameCounter() << ")\n";

        if (settings.markdown != juce::File())
        {
            juce::TemporaryFile temp (settings.markdown);
            if (! temp.getFile().replaceWithText (report, false, false, "\n") || ! temp.overwriteTargetFileWithTemporary())
            {
                std::cerr << "error: cannot write " << settings.markdown.getFullPathName() << "\n";
                return 1;
            }
        }
    }

    for (auto* instance : { peer.get(), peerWorst.get() })
        instance->releaseResources();
    for (auto& instance : quorvane)
        instance->releaseResources();

    return 0;
}
