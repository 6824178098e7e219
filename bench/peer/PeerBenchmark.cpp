// Host-level cost of Quorvane against the plug-in a Linux user would pick instead, measured in one
// run on one signal: Quorvane's VST3 bundle and LSP's stereo sidechain compressor LV2, both
// hosted through JUCE as a DAW hosts them, beside two floors that bound what any ducker can cost
// (copying and scaling the buffers, and the bare transforms of the spectral engine).

#include "DemoSignals.h"
#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <iostream>
#include <optional>

namespace
{
constexpr const char* peerUri = "http://lsp-plug.in/plugins/lv2/sc_compressor_stereo";
constexpr int kHostChannels = 4; // main left and right, then sidechain left and right
constexpr double kLevelCheckSeconds = 10.0;

struct Settings
{
    juce::File vst3 { QUORVANE_VST3_PATH };
    double seconds = 60.0;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int repeats = 5;
    juce::File markdown;
    juce::String machine;
    juce::String date;
    juce::String peerVersion;
    juce::String loadAverage; // of the machine when the measurement starts, where the system tells it
    bool listPeerParameters = false;
};

using Workload = std::function<void (juce::AudioBuffer<float>&)>;

struct Row
{
    juce::String name;
    Workload process;
    std::function<void()> reset;
    double bestSeconds = 0.0;
    std::optional<double> levelChangeDb; // with the sidechain against a silent one; plug-in rows only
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
// The spectral engine's transforms without the engine: per 512-sample hop, 2048-point frames of
// main left, main right and the sidechain go forward and the two main frames come back, each
// frame taken from a ring of the last 2048 samples as the engine takes it.
class TransformFloor
{
public:
    void process (juce::AudioBuffer<float>& block)
    {
        const auto n = block.getNumSamples();

        for (int i = 0; i < n; ++i)
        {
            rings[0][(size_t) writePos] = block.getSample (0, i);
            rings[1][(size_t) writePos] = block.getSample (1, i);
            rings[2][(size_t) writePos] = block.getSample (2, i);
            writePos = (writePos + 1) % frameSize;

            if (--hopCountdown == 0)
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
        for (size_t k = 0; k < 3; ++k)
        {
            auto& work = works[k];
            std::copy (rings[k].begin() + writePos, rings[k].end(), work.begin());
            std::copy (rings[k].begin(), rings[k].begin() + writePos, work.begin() + (frameSize - writePos));
            std::fill (work.begin() + frameSize, work.end(), 0.0f);
            fft.performRealOnlyForwardTransform (work.data());
        }

        for (size_t k = 0; k < 2; ++k)
            fft.performRealOnlyInverseTransform (works[k].data());

        checksum += works[0][0] + works[1][1];
    }

    static constexpr int frameSize = 2048;
    static constexpr int hop = 512;

    juce::dsp::FFT fft { 11 };
    std::array<std::vector<float>, 3> rings { std::vector<float> (frameSize), std::vector<float> (frameSize),
                                              std::vector<float> (frameSize) };
    std::array<std::vector<float>, 3> works { std::vector<float> (2 * frameSize), std::vector<float> (2 * frameSize),
                                              std::vector<float> (2 * frameSize) };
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
    const auto expected = Quorvane::RenderOptions::parseNumber (text);
    const auto shownNumber = Quorvane::RenderOptions::parseNumber (shown.upToFirstOccurrenceOf (" ", false, false));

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

        if (i + 1 >= args.size())
        {
            std::cerr << "error: " << name << " needs a value\n";
            return false;
        }

        const auto value = args[++i];
        const auto number = Quorvane::RenderOptions::parseNumber (value);

        if (name == "--vst3")
            settings.vst3 = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (name == "--markdown")
            settings.markdown = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (name == "--machine")
            settings.machine = value;
        else if (name == "--date")
            settings.date = value;
        else if (name == "--peer-version")
            settings.peerVersion = value;
        else if (name == "--seconds" && number.has_value() && *number >= 1.0 && *number <= 3600.0)
            settings.seconds = *number;
        else if (name == "--repeats" && number.has_value() && *number >= 1.0 && *number <= 100.0)
            settings.repeats = (int) *number;
        else
        {
            std::cerr << "error: unknown option or unusable value: " << name << " " << value << "\n"
                      << "usage: quorvane_peer_bench [--vst3 BUNDLE] [--seconds S] [--repeats N] [--markdown FILE]\n"
                         "                           [--machine TEXT] [--date TEXT] [--peer-version TEXT]\n"
                         "                           [--list-peer-parameters]\n";
            return false;
        }
    }

    if (settings.machine.isEmpty())
        settings.machine = readMachineName();
    if (settings.date.isEmpty())
        settings.date = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M");

    return true;
}

juce::String buildReport (const Settings& settings, const std::vector<Row>& rows, const Row& peer, const Row& copyFloor,
                          const Row& transformFloor, const Row& broadband, const Row& spectral, const juce::String& peerSettings)
{
    const auto samples = settings.seconds * settings.sampleRate;
    auto nsPerSample = [samples] (const Row& row) { return row.bestSeconds * 1.0e9 / samples; };

    // juce::String reads plain literals as ASCII, so the multiplication sign comes in as UTF-8.
    const auto times = juce::String::fromUTF8 ("\xc3\x97");

    juce::String text;
    text << "# Benchmarks\n\n"
         << "Written by `scripts/bench` on " << settings.date << ", on " << settings.machine << " ("
         << juce::SystemStats::getNumCpus() << " logical CPUs), Release build, all rows in one run"
         << (settings.loadAverage.isNotEmpty() ? " (load average " + settings.loadAverage + " at the start)" : juce::String())
         << ".\n\n"
         << "Signal: " << fixed (settings.seconds, 0) << " s at " << fixed (settings.sampleRate, 0) << " Hz in blocks of "
         << settings.blockSize << ", a stereo main (pad and bass) with a stereo sidechain (kick on every beat, hi-hat on "
         << "the off-beats), the demo signal of `quorvane-demo-signals`. Each row is the best of " << settings.repeats
         << " passes, timed as the CPU time of the processing thread; every pass copies each block into the host "
         << "buffer first, floors included. "
         << "ns/sample is per sample frame (both channels); % of one core is the share of one CPU core that real-time "
         << "processing at 48 kHz takes.\n\n"
         << "| Row | ns/sample | % of one core at 48 kHz | " << times << " peer | " << times << " copy floor | " << times
         << " FFT floor | level change |\n"
         << "|---|---:|---:|---:|---:|---:|---:|\n";

    for (const auto& row : rows)
    {
        const auto ns = nsPerSample (row);
        text << "| " << row.name << " | " << fixed (ns, 1) << " | " << fixed (ns * 48000.0 * 1.0e-9 * 100.0, 3) << " % | "
             << fixed (ns / nsPerSample (peer), 2) << " | " << fixed (ns / nsPerSample (copyFloor), 1) << " | "
             << fixed (ns / nsPerSample (transformFloor), 2) << " | "
             << (row.levelChangeDb.has_value() ? fixed (*row.levelChangeDb, 1) + " dB" : juce::String ("-")) << " |\n";
    }

    const auto broadbandToPeer = nsPerSample (broadband) / nsPerSample (peer);
    const auto spectralToFloor = nsPerSample (spectral) / nsPerSample (transformFloor);

    text << "\nTargets:\n\n"
         << "- Broadband at most the peer's cost: " << (broadbandToPeer <= 1.0 ? "met" : "not met") << " ("
         << fixed (broadbandToPeer, 2) << " " << times << " peer).\n"
         << "- Spectral within 1.5 " << times << " its FFT floor: " << (spectralToFloor <= 1.5 ? "met" : "not met") << " ("
         << fixed (spectralToFloor, 2) << " " << times << " FFT floor).\n\n"
         << "Rows:\n\n"
         << "- Quorvane rows: the built VST3 bundle hosted through JUCE's VST3 hosting with its sidechain bus on, default "
         << "parameters; \"Input 1 Spectral Mode\" is Fullscale for broadband and Spectral for spectral.\n"
         << "- Peer: LSP Sidechain Compressor Stereo LV2 (" << peerUri << ")"
         << (settings.peerVersion.isNotEmpty() ? ", Debian lsp-plugins-lv2 " + settings.peerVersion : juce::String())
         << ", hosted through JUCE's LV2 hosting and set to duck on the same sidechain: " << peerSettings << ".\n"
         << "- Copy floor: the host-buffer copy and one gain applied to the main channels, no plug-in.\n"
         << "- FFT floor: the spectral engine's bare transforms, per 512-sample hop three forward (main left and right, "
         << "sidechain) and two inverse 2048-point real FFTs with juce::dsp::FFT.\n"
         << "- level change: the main output level over the first " << fixed (kLevelCheckSeconds, 0)
         << " s with the sidechain against the same pass with a silent sidechain; it shows that each plug-in ducks on the "
         << "sidechain it is given.\n\n"
         << "Run `scripts/bench` to measure again; the figures vary with the machine and its load.\n";

    return text;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto args = Quorvane::RenderOptions::argumentsOf (argc, argv);

    Settings settings;
    if (! parseArguments (args, settings))
        return 2;

    juce::VST3PluginFormat vst3Format;
    juce::LV2PluginFormat lv2Format;
    juce::String error;

    auto peer = loadPlugin (lv2Format, peerUri, settings, error);
    if (peer == nullptr)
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
    const std::pair<const char*, const char*> peerParameters[] = {
        { "sym:sct", "External" }, { "sym:scm", "Peak" }, { "sym:scs", "Left" }, { "sym:al", "0.01" },
        { "sym:cr", "100" },       { "sym:kn", "1" },      { "sym:at", "0" },    { "sym:rt", "35" },
    };
    const juce::String peerSettings = "external sidechain (sct = External, scs = Left), peak detection (scm = Peak), "
                                      "attack threshold 0.01 (-40 dB), ratio 100:1, hard knee (kn = 1), attack 0 ms, "
                                      "release 35 ms";

    for (const auto& [id, value] : peerParameters)
    {
        if (! setParameter (*peer, id, value, error))
        {
            std::cerr << "error: cannot set up the peer: " << error << "\n";
            return 1;
        }
    }

    if (! settings.vst3.exists())
    {
        std::cerr << "error: no VST3 bundle at " << settings.vst3.getFullPathName() << " (build the Quorvane_VST3 target)\n";
        return 1;
    }

    auto broadband = loadPlugin (vst3Format, settings.vst3.getFullPathName(), settings, error);
    auto spectral = broadband != nullptr ? loadPlugin (vst3Format, settings.vst3.getFullPathName(), settings, error) : nullptr;

    if (broadband == nullptr || spectral == nullptr)
    {
        std::cerr << "error: cannot load Quorvane's VST3 bundle " << settings.vst3.getFullPathName() << ": " << error << "\n";
        return 1;
    }

    if (! setParameter (*broadband, "Input 1 Spectral Mode", "Fullscale", error)
        || ! setParameter (*spectral, "Input 1 Spectral Mode", "Spectral", error))
    {
        std::cerr << "error: cannot set up Quorvane: " << error << "\n";
        return 1;
    }

    TransformFloor transformFloor;

    std::vector<Row> rows;
    rows.push_back ({ "Quorvane broadband (VST3)", hostedWorkload (*broadband), [&] { broadband->reset(); } });
    rows.push_back ({ "Quorvane spectral (VST3)", hostedWorkload (*spectral), [&] { spectral->reset(); } });
    rows.push_back ({ "Peer: LSP sidechain compressor (LV2)", hostedWorkload (*peer), [&] { peer->reset(); } });
    rows.push_back ({ "Copy floor",
                      [] (juce::AudioBuffer<float>& block)
                      {
                          block.applyGain (0, 0, block.getNumSamples(), 0.5f);
                          block.applyGain (1, 0, block.getNumSamples(), 0.5f);
                      },
                      [] {} });
    rows.push_back ({ "FFT floor (3 forward + 2 inverse per hop)",
                      [&transformFloor] (juce::AudioBuffer<float>& block) { transformFloor.process (block); },
                      [&transformFloor] { transformFloor.reset(); } });

    const auto loadAverage = juce::File ("/proc/loadavg").loadFileAsString();
    settings.loadAverage = juce::StringArray::fromTokens (loadAverage, " ", "")[0];

    const auto signal = Quorvane::DemoSignals::generate (settings.seconds, settings.sampleRate);
    const auto numSamples = signal.main.getNumSamples();
    const auto levelCheckSamples = std::min (numSamples, (int) (kLevelCheckSeconds * settings.sampleRate));

    // Untimed: each plug-in must duck on the sidechain, or its timing would compare nothing.
    for (size_t r = 0; r < 3; ++r)
    {
        double withSidechain = 0.0;
        double silentSidechain = 0.0;
        rows[r].reset();
        runSignal (signal, levelCheckSamples, settings.blockSize, rows[r].process, false, &withSidechain);
        rows[r].reset();
        runSignal (signal, levelCheckSamples, settings.blockSize, rows[r].process, true, &silentSidechain);
        rows[r].levelChangeDb = 10.0 * std::log10 (std::max (withSidechain, 1.0e-30) / std::max (silentSidechain, 1.0e-30));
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

            row.bestSeconds = pass == 1 ? seconds : std::min (row.bestSeconds, seconds);
        }
        std::cerr << "pass " << pass << " of " << settings.repeats << " done\n";
    }

    const auto report = buildReport (settings, rows, rows[2], rows[3], rows[4], rows[0], rows[1], peerSettings);
    std::cout << report << "\n(FFT floor checksum " << transformFloor.checksum << ")\n";

    if (settings.markdown != juce::File())
    {
        juce::TemporaryFile temp (settings.markdown);
        if (! temp.getFile().replaceWithText (report) || ! temp.overwriteTargetFileWithTemporary())
        {
            std::cerr << "error: cannot write " << settings.markdown.getFullPathName() << "\n";
            return 1;
        }
    }

    peer->releaseResources();
    broadband->releaseResources();
    spectral->releaseResources();
    return 0;
}
