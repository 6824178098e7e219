#include <gtest/gtest.h>

#include "HostedPlugin.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <map>

#include "processor/QuorvaneAudioProcessor.h"

using namespace QuorvaneHostTest;

namespace
{
struct ExpectedParameter
{
    const char* name;
    const char* defaultText;
};

// What a DAW lists, in host order, with the default value texts it shows.
const ExpectedParameter expectedParameters[] = {
    { "Output Gain", "0.0" },
    { "Spectral Mode", "Off" },
    { "Pump", "Off" },
    { "Absolute Zero", "Off" },
    { "Envelope Mode", "Off" },
    { "Envelope Trigger", "-50.0" },
    { "Envelope Length", "200" },
    { "Input 1 Enabled", "On" },
    { "Input 1 Duck Amount", "100.0" },
    { "Input 1 Attack", "0.0" },
    { "Input 1 Release", "35" },
    { "Input 1 Shape", "Punch" },
    { "Input 1 Hold", "0.0" },
    { "Input 1 0K Mode", "Off" },
    { "Input 1 Mute", "Off" },
    { "Input 1 Mute Length", "5.0" },
    { "Input 1 Spectral Mode", "Fullscale" },
    { "Input 1 Band Low Freq", "200" },
    { "Input 1 Band High Freq", "500" },
    { "Input 1 Release Sync", "Off" },
    { "Input 1 Release Division", "1/8" },
    { "Input 1 Lookahead", "0.0" },
    { "Input 1 HP Enabled", "Off" },
    { "Input 1 HP Freq", "100" },
    { "Input 1 HP Slope", "12 dB/oct" },
    { "Input 1 LP Enabled", "Off" },
    { "Input 1 LP Freq", "10000" },
    { "Input 1 LP Slope", "12 dB/oct" },
};

constexpr int numProductParameters = (int) std::size (expectedParameters);

void expectProductParameters (juce::AudioPluginInstance& plugin, const juce::String& format)
{
    SCOPED_TRACE (format.toStdString());
    const auto& params = plugin.getParameters();
    ASSERT_GE (params.size(), numProductParameters);

    for (int i = 0; i < numProductParameters; ++i)
    {
        EXPECT_EQ (params[i]->getName (100), expectedParameters[i].name) << "index " << i;
        EXPECT_EQ (params[i]->getCurrentValueAsText(), expectedParameters[i].defaultText) << expectedParameters[i].name;
    }
}

juce::AudioProcessor::BusesLayout makeLayout (juce::AudioChannelSet mainIn, juce::AudioChannelSet sidechain, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (mainIn);
    layout.inputBuses.add (sidechain);
    layout.outputBuses.add (out);
    return layout;
}

TEST (HostVst3, DescribesTheProduct)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, QUORVANE_VST3_PATH);
    ASSERT_EQ (found.size(), 1);

    const auto& description = *found[0];
    EXPECT_EQ (description.name, "Quorvane");
    EXPECT_EQ (description.manufacturerName, "Veldrin Technologies LLC");
    EXPECT_EQ (description.version, "1.3.0");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.pluginFormatName, "VST3");
}

TEST (HostVst3, ShowsTheParametersProgramsAndBuses)
{
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);

    expectProductParameters (*plugin, "VST3");
    // JUCE's VST3 wrapper adds its own bypass parameter after the product's.
    ASSERT_EQ (plugin->getParameters().size(), numProductParameters + 1);
    EXPECT_EQ (plugin->getParameters()[numProductParameters]->getName (100), "Bypass");

    EXPECT_EQ (plugin->getName(), "Quorvane");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);

    ASSERT_EQ (plugin->getBusCount (true), 2);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Main");
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (plugin->getBus (true, 1)->isEnabled());
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
}

// With a single program JUCE's wrapper publishes a program list but no program-change parameter,
// so JUCE's host class does not list it; a VST3 host reads the list through IUnitInfo.
TEST (HostVst3, PublishesOneProgramNamedDefault)
{
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);

    struct ComponentFinder : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } finder;
    plugin->getExtensions (finder);
    auto* component = finder.component;
    ASSERT_NE (component, nullptr);

    Steinberg::Vst::IUnitInfo* unitInfo = nullptr;
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&unitInfo)), Steinberg::kResultOk);
    ASSERT_NE (unitInfo, nullptr);

    ASSERT_EQ (unitInfo->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo listInfo {};
    ASSERT_EQ (unitInfo->getProgramListInfo (0, listInfo), Steinberg::kResultOk);
    EXPECT_EQ (listInfo.programCount, 1);

    Steinberg::Vst::String128 name {};
    ASSERT_EQ (unitInfo->getProgramName (listInfo.id, 0, name), Steinberg::kResultOk);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))), "Default");
    unitInfo->release();
}

TEST (HostVst3, NegotiatesOnlyTheSupportedLayouts)
{
    using Set = juce::AudioChannelSet;
    const struct
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    } cases[] = {
        { "sidechain off", makeLayout (Set::stereo(), Set::disabled(), Set::stereo()), true },
        { "mono sidechain", makeLayout (Set::stereo(), Set::mono(), Set::stereo()), true },
        { "stereo sidechain", makeLayout (Set::stereo(), Set::stereo(), Set::stereo()), true },
        { "5.1 sidechain", makeLayout (Set::stereo(), Set::create5point1(), Set::stereo()), false },
        { "mono main", makeLayout (Set::mono(), Set::disabled(), Set::mono()), false },
        { "mono main out", makeLayout (Set::stereo(), Set::stereo(), Set::mono()), false },
    };

    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);

    for (const auto& c : cases)
    {
        EXPECT_EQ (plugin->setBusesLayout (c.layout), c.accepted) << c.what;
        if (c.accepted)
        {
            EXPECT_EQ (plugin->getBusesLayout(), c.layout) << c.what;
        }
    }
}

// JUCE's LV2 host lists the ports in its own order, formats values itself and adds the
// wrapper's bypass port, so the product's parameters are matched by name and normalised value.
TEST (HostLv2, InstantiatesWithTheSameParameters)
{
    auto plugin = loadLv2();
    ASSERT_NE (plugin, nullptr);

    std::map<juce::String, float> shown;
    for (auto* param : plugin->getParameters())
        if (param->getName (100) != "Bypass")
            shown[param->getName (100)] = param->getValue();

    Quorvane::QuorvaneAudioProcessor reference;
    EXPECT_EQ (shown.size(), (size_t) numProductParameters);
    for (auto* param : reference.getParameters())
    {
        // LV2 ports carry plain values; the host normalises them linearly over the port range.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const auto& range = ranged->getNormalisableRange();
        const auto name = param->getName (100);
        ASSERT_EQ (shown.count (name), 1u) << name;
        const auto shownPlain = range.start + shown[name] * (range.end - range.start);
        EXPECT_NEAR (shownPlain, ranged->convertFrom0to1 (param->getDefaultValue()), 1.0e-4f * (range.end - range.start)) << name;
    }
}
} // namespace
