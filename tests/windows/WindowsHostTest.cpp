// Loads the Windows VST3 the way a Windows host does (JUCE's VST3 hosting, inside Wine) and checks
// what a host relies on: identity, parameters, buses, audio against the Linux build, and state.

#include "common/DuckingScenarios.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace Quorvane::WindowsTests;

namespace Quorvane::WindowsTests
{
// Names the scenario in gtest's messages instead of dumping its bytes.
void PrintTo (const Scenario& scenario, std::ostream* os)
{
    *os << scenario.name;
}
} // namespace Quorvane::WindowsTests

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    juce::String error;
    auto instance = loadVst3 (QUORVANE_WINDOWS_VST3_FILE, error);
    EXPECT_NE (instance, nullptr) << "cannot load " << QUORVANE_WINDOWS_VST3_FILE << ": " << error;
    return instance;
}

const Reference* linuxReference()
{
    static const auto reference = []
    {
        auto loaded = std::make_unique<Reference>();
        if (! readReference (juce::File (QUORVANE_WINDOWS_REFERENCE_FILE), *loaded))
            loaded.reset();
        return loaded;
    }();
    return reference.get();
}

#define ASSERT_LINUX_REFERENCE()                                                          \
    ASSERT_NE (linuxReference(), nullptr) << "no Linux reference at " QUORVANE_WINDOWS_REFERENCE_FILE \
                                             " (scripts/windows writes it before the Wine tests)"

bool isFiniteNormalOrZero (float x)
{
    return std::isfinite (x) && (x == 0.0f || std::fpclassify (x) == FP_NORMAL);
}

juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& main,
                                              const juce::AudioChannelSet& sidechain,
                                              const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (main);
    layout.inputBuses.add (sidechain);
    layout.outputBuses.add (output);
    return layout;
}

void setByText (juce::AudioPluginInstance& instance, const char* name, const char* text)
{
    auto* parameter = findParameter (instance, name);
    ASSERT_NE (parameter, nullptr) << name;
    parameter->setValue (parameter->getValueForText (text));
}

std::vector<float> parameterValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* parameter : instance.getParameters())
        values.push_back (parameter->getValue());
    return values;
}
} // namespace

TEST (WindowsVst3, IdentifiesItselfAsTheQuorvaneEffect)
{
    auto instance = loadPlugin();
    ASSERT_NE (instance, nullptr);

    const auto description = instance->getPluginDescription();
    EXPECT_EQ (description.name, "Quorvane");
    EXPECT_EQ (description.manufacturerName, "Veldrin Technologies LLC");
    EXPECT_EQ (description.version, "1.3.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;

    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
}

TEST (WindowsVst3, ShowsTheHostTheTwentyEightParametersInOrder)
{
    struct Expected
    {
        const char* name;
        const char* label;
    };
    static const Expected expected[] {
        { "Output Gain", "dB" },
        { "Spectral Mode", "" },
        { "Pump", "" },
        { "Absolute Zero", "" },
        { "Envelope Mode", "" },
        { "Envelope Trigger", "dB" },
        { "Envelope Length", "ms" },
        { "Input 1 Enabled", "" },
        { "Input 1 Duck Amount", "%" },
        { "Input 1 Attack", "ms" },
        { "Input 1 Release", "ms" },
        { "Input 1 Shape", "" },
        { "Input 1 Hold", "ms" },
        { "Input 1 0K Mode", "" },
        { "Input 1 Mute", "" },
        { "Input 1 Mute Length", "ms" },
        { "Input 1 Spectral Mode", "" },
        { "Input 1 Band Low Freq", "Hz" },
        { "Input 1 Band High Freq", "Hz" },
        { "Input 1 Release Sync", "" },
        { "Input 1 Release Division", "" },
        { "Input 1 Lookahead", "ms" },
        { "Input 1 HP Enabled", "" },
        { "Input 1 HP Freq", "Hz" },
        { "Input 1 HP Slope", "" },
        { "Input 1 LP Enabled", "" },
        { "Input 1 LP Freq", "Hz" },
        { "Input 1 LP Slope", "" },
    };
    constexpr int numExpected = (int) std::size (expected);
    static_assert (numExpected == 28);

    auto instance = loadPlugin();
    ASSERT_NE (instance, nullptr);
    const auto& parameters = instance->getParameters();

    // The VST3 wrapper adds its own bypass switch after the plug-in's parameters.
    ASSERT_EQ (parameters.size(), numExpected + 1);
    EXPECT_EQ (instance->getBypassParameter(), parameters[numExpected]);

    for (int i = 0; i < numExpected; ++i)
    {
        SCOPED_TRACE ("host index " + std::to_string (i));
        EXPECT_EQ (parameters[i]->getName (1024), expected[i].name);
        EXPECT_EQ (parameters[i]->getLabel(), expected[i].label);
        EXPECT_TRUE (parameters[i]->isAutomatable());
    }

    // Defaults, value texts and step counts exactly as the Linux build shows them.
    ASSERT_LINUX_REFERENCE();
    const auto windows = describeParameters (*instance);
    const auto& linuxSide = linuxReference()->parameters;
    ASSERT_EQ (windows.size(), linuxSide.size());
    for (size_t i = 0; i < windows.size(); ++i)
    {
        SCOPED_TRACE ("host index " + std::to_string (i));
        EXPECT_EQ (windows[i].name, linuxSide[i].name);
        EXPECT_EQ (windows[i].label, linuxSide[i].label);
        EXPECT_EQ (windows[i].defaultText, linuxSide[i].defaultText);
        EXPECT_EQ (windows[i].numSteps, linuxSide[i].numSteps);
    }
}

TEST (WindowsVst3, OffersMainAndSwitchableSidechainInputsAndAStereoOutput)
{
    auto instance = loadPlugin();
    ASSERT_NE (instance, nullptr);

    ASSERT_EQ (instance->getBusCount (true), 2);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Main");
    EXPECT_EQ (instance->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");

    EXPECT_TRUE (instance->getBus (true, 0)->isEnabled());
    EXPECT_FALSE (instance->getBus (true, 1)->isEnabled()) << "the sidechain is off until the host switches it on";
    EXPECT_EQ (instance->getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBus (true, 1)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());

    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    struct LayoutCase
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };
    const LayoutCase cases[] {
        { "sidechain off", makeLayout (stereo, juce::AudioChannelSet::disabled(), stereo), true },
        { "mono sidechain", makeLayout (stereo, mono, stereo), true },
        { "stereo sidechain", makeLayout (stereo, stereo, stereo), true },
        { "5.1 sidechain", makeLayout (stereo, juce::AudioChannelSet::create5point1(), stereo), false },
        { "mono main path", makeLayout (mono, stereo, mono), false },
        { "mono output", makeLayout (stereo, stereo, mono), false },
    };

    for (const auto& layoutCase : cases)
    {
        SCOPED_TRACE (layoutCase.what);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layoutCase.layout), layoutCase.accepted);
    }

    // The layout a host ends up with for ducking: both inputs stereo.
    ASSERT_TRUE (instance->setBusesLayout (makeLayout (stereo, stereo, stereo)));
    EXPECT_TRUE (instance->getBus (true, 1)->isEnabled());
    EXPECT_EQ (instance->getTotalNumInputChannels(), 4);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
}

class WindowsVst3Ducking : public testing::TestWithParam<Scenario>
{
};

TEST_P (WindowsVst3Ducking, MatchesTheLinuxBuildOnTheSameKickDuckedInput)
{
    const auto& scenario = GetParam();
    ASSERT_LINUX_REFERENCE();
    const auto& reference = *linuxReference();

    const auto expected = std::find_if (reference.scenarios.begin(), reference.scenarios.end(),
                                        [&] (const auto& s) { return s.name == scenario.name; });
    ASSERT_NE (expected, reference.scenarios.end()) << "the reference has no scenario " << scenario.name;

    auto instance = loadPlugin();
    ASSERT_NE (instance, nullptr);
    const auto run = runScenario (*instance, scenario, reference.input);
    ASSERT_TRUE (run.error.isEmpty()) << run.error;

    const int numSamples = reference.input.getNumSamples();
    ASSERT_EQ (run.output.getNumSamples(), numSamples);
    ASSERT_EQ (expected->output.getNumSamples(), numSamples);

    EXPECT_EQ (run.latencySamples, scenario.expectedLatencySamples);
    EXPECT_EQ (run.latencySamples, expected->latencySamples);

    float largestDifference = 0.0f;
    int worstChannel = 0, worstSample = 0, badSamples = 0;
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = run.output.getSample (ch, i);
            if (! isFiniteNormalOrZero (x))
                ++badSamples;

            const float difference = std::abs (x - expected->output.getSample (ch, i));
            if (! (difference <= largestDifference))
            {
                largestDifference = difference;
                worstChannel = ch;
                worstSample = i;
            }
        }
    }

    EXPECT_EQ (badSamples, 0) << "NaN, infinite or subnormal output samples";
    const auto windowGains = windowGainRange (run.output, reference.input, run.latencySamples);
    EXPECT_LE (windowGains.getStart(), scenario.maxDipWindowGain) << "the kicks did not duck the main signal";
    EXPECT_GE (windowGains.getEnd(), scenario.minPeakWindowGain) << "the main signal did not come through between the kicks";

    RecordProperty ("largestDifferenceFromLinux", juce::String (largestDifference, 9).toStdString());
    std::cout << "[ windows  ] " << scenario.name << ": largest difference from the Linux build "
              << juce::String (largestDifference, 9) << " (channel " << worstChannel << ", sample " << worstSample
              << ", Windows " << run.output.getSample (worstChannel, worstSample) << ", Linux "
              << expected->output.getSample (worstChannel, worstSample) << "; 10 ms level against the input from "
              << windowGains.getStart() << " to " << windowGains.getEnd() << ")\n";
    // Both builds come from GCC with SSE arithmetic and no fast-math; what may remain are last-bit
    // differences between the C runtimes' maths functions and the FFT kernels (see the scenarios).
    EXPECT_LE (largestDifference, scenario.linuxTolerance);
}

INSTANTIATE_TEST_SUITE_P (KickScenarios,
                          WindowsVst3Ducking,
                          testing::ValuesIn (duckingScenarios()),
                          [] (const testing::TestParamInfo<Scenario>& paramInfo)
                          { return juce::String (paramInfo.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz").toStdString(); });

TEST (WindowsVst3, RestoresItsStateExactlyInAnotherInstance)
{
    auto original = loadPlugin();
    ASSERT_NE (original, nullptr);
    setByText (*original, "Output Gain", "4.5");
    setByText (*original, "Pump", "On");
    setByText (*original, "Input 1 Release", "250");
    setByText (*original, "Input 1 Shape", "Logarithmic");
    setByText (*original, "Input 1 Release Division", "1/4D");
    setByText (*original, "Input 1 LP Freq", "3000");

    juce::MemoryBlock saved;
    original->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    auto restored = loadPlugin();
    ASSERT_NE (restored, nullptr);
    const auto defaults = parameterValues (*restored);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());

    const auto expected = parameterValues (*original);
    const auto actual = parameterValues (*restored);
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_FLOAT_EQ (actual[i], expected[i]) << restored->getParameters()[(int) i]->getName (1024);

    EXPECT_NE (actual, defaults) << "the restore left the fresh instance at its defaults";
    EXPECT_EQ (findParameter (*restored, "Input 1 Release")->getCurrentValueAsText(), "250");
    EXPECT_EQ (findParameter (*restored, "Input 1 Shape")->getCurrentValueAsText(), "Logarithmic");

    // Save, restore, save again: the restored state is written back byte for byte.
    juce::MemoryBlock first, second;
    restored->getStateInformation (first);
    auto third = loadPlugin();
    ASSERT_NE (third, nullptr);
    third->setStateInformation (first.getData(), (int) first.getSize());
    third->getStateInformation (second);
    EXPECT_EQ (first, second);
}
