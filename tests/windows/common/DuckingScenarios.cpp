#include "DuckingScenarios.h"

#include <cmath>

namespace Quorvane::WindowsTests
{
namespace
{
    juce::MemoryBlock toMemoryBlock (const juce::AudioBuffer<float>& buffer)
    {
        juce::MemoryBlock block;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            block.append (buffer.getReadPointer (ch), sizeof (float) * (size_t) buffer.getNumSamples());
        return block;
    }

    bool fromMemoryBlock (const juce::var& data, int numChannels, int numSamples, juce::AudioBuffer<float>& buffer)
    {
        const auto* block = data.getBinaryData();
        if (block == nullptr || numChannels <= 0 || numSamples <= 0
            || block->getSize() != sizeof (float) * (size_t) numChannels * (size_t) numSamples)
            return false;

        buffer.setSize (numChannels, numSamples);
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, static_cast<const float*> (block->getData()) + (size_t) ch * (size_t) numSamples, numSamples);
        return true;
    }

    const juce::Identifier referenceType { "QuorvaneWindowsReference" };
    const juce::Identifier parameterType { "Parameter" };
    const juce::Identifier scenarioType { "Scenario" };
} // namespace

const std::vector<Scenario>& duckingScenarios()
{
    static const std::vector<Scenario> scenarios {
        { "broadband",
          { { "Output Gain", "-3" },
            { "Input 1 Duck Amount", "80" },
            { "Input 1 Attack", "2" },
            { "Input 1 Hold", "5" },
            { "Input 1 Release", "120" },
            { "Input 1 Shape", "Exponential" },
            { "Input 1 Lookahead", "3" },
            { "Input 1 HP Enabled", "On" },
            { "Input 1 HP Freq", "40" },
            { "Input 1 HP Slope", "24 dB/oct" } },
          132, // 3 ms at 44.1 kHz is 132.3 samples
          0.4f,
          0.6f, // -3 dB output gain
          1.0e-5f },
        { "spectral",
          { { "Input 1 Spectral Mode", "Spectral" },
            { "Input 1 Band Low Freq", "30" },
            { "Input 1 Band High Freq", "300" },
            { "Input 1 Lookahead", "2" },
            { "Input 1 Release", "80" } },
          88 + 2048, // 2 ms at 44.1 kHz is 88.2 samples
          0.9f,
          0.9f,
          // Both builds take FFTW, but not the same SIMD kernels, so the spectra differ in the last
          // bits; now and then that moves a bin across the trigger level one frame earlier or later.
          1.0e-3f },
        { "pump and mute",
          { { "Pump", "On" },
            { "Input 1 Mute", "On" },
            { "Input 1 Mute Length", "5" },
            { "Input 1 Shape", "S-Curve" },
            { "Input 1 Release", "60" },
            { "Input 1 LP Enabled", "On" },
            { "Input 1 LP Freq", "2000" },
            { "Input 1 LP Slope", "48 dB/oct" } },
          0,
          0.5f,
          1.8f, // pump lifts the resting level by 6 dB
          1.0e-5f },
    };
    return scenarios;
}

juce::AudioBuffer<float> makeKickDuckedInput()
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr double firstKick = 0.25, kickSpacing = 0.5;
    const int numSamples = (int) (kSampleRate * 2.0);

    juce::AudioBuffer<float> input (kInputChannels, numSamples);
    uint32_t noiseState = 0x1234567u;

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / kSampleRate;

        noiseState = noiseState * 1664525u + 1013904223u;
        const double noise = ((double) (noiseState >> 8) / (double) (1u << 24) - 0.5) * 0.02;

        input.setSample (0, i, (float) (0.3 * std::sin (twoPi * 120.0 * t) + 0.2 * std::sin (twoPi * 1000.0 * t) + noise));
        input.setSample (1, i, (float) (0.3 * std::sin (twoPi * 120.0 * t + 0.5) + 0.2 * std::sin (twoPi * 1000.0 * t + 1.0) + noise));

        // Kick: a pitch drop from 130 Hz to 50 Hz under a 30 ms decay, phase integrated exactly.
        double kick = 0.0;
        if (t >= firstKick)
        {
            const double tau = std::fmod (t - firstKick, kickSpacing);
            const double phase = twoPi * (50.0 * tau + 80.0 * 0.02 * (1.0 - std::exp (-tau / 0.02)));
            kick = 0.9 * std::exp (-tau / 0.03) * std::sin (phase);
        }
        input.setSample (2, i, (float) kick);
        input.setSample (3, i, (float) kick);
    }
    return input;
}

const std::vector<int>& blockSizePattern()
{
    static const std::vector<int> pattern { 512, 250, 1, 4096, 17, 1000 };
    return pattern;
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::String& path, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, path);

    if (descriptions.isEmpty())
    {
        error = "no VST3 plug-in found in " + path;
        return nullptr;
    }
    return format.createInstanceFromDescription (*descriptions[0], kSampleRate, kMaxBlockSize, error);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;
    return nullptr;
}

ScenarioRun runScenario (juce::AudioPluginInstance& instance, const Scenario& scenario, const juce::AudioBuffer<float>& input)
{
    ScenarioRun run;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! instance.setBusesLayout (layout) || instance.getTotalNumInputChannels() != kInputChannels)
    {
        run.error = "the plug-in refused a stereo sidechain";
        return run;
    }

    for (const auto& setting : scenario.settings)
    {
        auto* parameter = findParameter (instance, setting.name);
        if (parameter == nullptr)
        {
            run.error = "no parameter named \"" + juce::String (setting.name) + "\"";
            return run;
        }
        parameter->setValue (parameter->getValueForText (setting.valueText));
    }

    instance.prepareToPlay (kSampleRate, kMaxBlockSize);

    const int numSamples = input.getNumSamples();
    run.output.setSize (2, numSamples);
    juce::AudioBuffer<float> block (kInputChannels, kMaxBlockSize);
    juce::MidiBuffer midi;

    for (int start = 0, blockIndex = 0; start < numSamples; ++blockIndex)
    {
        const auto& pattern = blockSizePattern();
        const int blockSize = juce::jmin (pattern[(size_t) blockIndex % pattern.size()], numSamples - start);

        block.setSize (kInputChannels, blockSize, false, false, true);
        for (int ch = 0; ch < kInputChannels; ++ch)
            block.copyFrom (ch, 0, input, ch, start, blockSize);

        instance.processBlock (block, midi);
        midi.clear();

        for (int ch = 0; ch < 2; ++ch)
            run.output.copyFrom (ch, start, block, ch, 0, blockSize);
        start += blockSize;
    }

    // The plug-in reports latency changes from the message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    run.latencySamples = instance.getLatencySamples();

    instance.releaseResources();
    return run;
}

juce::Range<float> windowGainRange (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, int latencySamples)
{
    constexpr int window = 441;
    // The first 100 ms hold no kick; skipping them leaves out the spectral engine's frames filling up.
    constexpr int warmUp = (int) (kSampleRate * 0.1);
    float minimum = std::numeric_limits<float>::max(), maximum = 0.0f;

    for (int start = juce::jmax (0, latencySamples) + warmUp; start + window <= output.getNumSamples(); start += window / 2)
    {
        const int inputStart = start - latencySamples;
        double outEnergy = 0.0, inEnergy = 0.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < window; ++i)
            {
                outEnergy += juce::square ((double) output.getSample (ch, start + i));
                inEnergy += juce::square ((double) input.getSample (ch, inputStart + i));
            }
        }
        if (inEnergy > 1.0e-6 * window)
        {
            const auto gain = (float) std::sqrt (outEnergy / inEnergy);
            minimum = juce::jmin (minimum, gain);
            maximum = juce::jmax (maximum, gain);
        }
    }
    return { juce::jmin (minimum, maximum), maximum };
}

std::vector<ParameterReference> describeParameters (juce::AudioPluginInstance& instance)
{
    std::vector<ParameterReference> parameters;
    for (auto* parameter : instance.getParameters())
        parameters.push_back ({ parameter->getName (1024),
                                parameter->getLabel(),
                                parameter->getText (parameter->getDefaultValue(), 1024),
                                parameter->getNumSteps() });
    return parameters;
}

bool writeReference (const Reference& reference, const juce::File& file)
{
    juce::ValueTree tree (referenceType);
    tree.setProperty ("numChannels", reference.input.getNumChannels(), nullptr);
    tree.setProperty ("numSamples", reference.input.getNumSamples(), nullptr);
    tree.setProperty ("input", toMemoryBlock (reference.input), nullptr);

    for (const auto& parameter : reference.parameters)
    {
        juce::ValueTree child (parameterType);
        child.setProperty ("name", parameter.name, nullptr);
        child.setProperty ("label", parameter.label, nullptr);
        child.setProperty ("defaultText", parameter.defaultText, nullptr);
        child.setProperty ("numSteps", parameter.numSteps, nullptr);
        tree.appendChild (child, nullptr);
    }

    for (const auto& scenario : reference.scenarios)
    {
        juce::ValueTree child (scenarioType);
        child.setProperty ("name", scenario.name, nullptr);
        child.setProperty ("latencySamples", scenario.latencySamples, nullptr);
        child.setProperty ("numSamples", scenario.output.getNumSamples(), nullptr);
        child.setProperty ("output", toMemoryBlock (scenario.output), nullptr);
        tree.appendChild (child, nullptr);
    }

    file.getParentDirectory().createDirectory();
    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream stream (temporary.getFile());
        if (! stream.openedOk())
            return false;
        tree.writeToStream (stream);
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

bool readReference (const juce::File& file, Reference& reference)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return false;

    const auto tree = juce::ValueTree::readFromStream (stream);
    if (! tree.hasType (referenceType)
        || ! fromMemoryBlock (tree["input"], tree["numChannels"], tree["numSamples"], reference.input))
        return false;

    reference.parameters.clear();
    reference.scenarios.clear();

    for (const auto& child : tree)
    {
        if (child.hasType (parameterType))
        {
            reference.parameters.push_back ({ child["name"], child["label"], child["defaultText"], child["numSteps"] });
        }
        else if (child.hasType (scenarioType))
        {
            ScenarioReference scenario;
            scenario.name = child["name"];
            scenario.latencySamples = child["latencySamples"];
            if (! fromMemoryBlock (child["output"], 2, child["numSamples"], scenario.output))
                return false;
            reference.scenarios.push_back (std::move (scenario));
        }
    }
    return true;
}
} // namespace Quorvane::WindowsTests
