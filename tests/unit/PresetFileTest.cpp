#include "PresetTestSupport.h"

#include "engine/GainEnvelope.h"
#include "engine/SpectralShapers.h"

#include <array>

// The five files in resources/presets are exactly what savePreset writes for their values. To change
// or regenerate one, edit factoryValues below and run
//     QUORVANE_WRITE_FACTORY_PRESETS=<folder> quorvane_tests --gtest_filter='*FactoryPresetFile.TextIs*'
// which writes the texts that FactoryPresetFile.TextIsWhatSavingItsValuesWrites expects into <folder>;
// copy them to resources/presets and re-run cmake.

namespace Quorvane::PresetTests
{
namespace
{
    constexpr int numFactoryPresets = 5;

    // Resource order; the list order of the manager is the natural order of the names.
    const std::array<const char*, numFactoryPresets> factoryNames { "4-On-The-Floor Linear Sidechain",
                                                                    "De-Clicked Proactive Ducker 3ms",
                                                                    "Spectral Drum Ducker",
                                                                    "Sub Ducker",
                                                                    "Transient Clarity" };

    struct FactoryValue
    {
        const char* id;
        std::array<const char*, numFactoryPresets> values; // as written in the file, per preset
    };

    // Every stored parameter, in file order (ascending ID by character code).
    const std::vector<FactoryValue> factoryValues {
        { "absoluteZero", { "0.0", "0.0", "0.0", "0.0", "0.0" } },
        { "envelopeLengthMs", { "200.0", "200.0", "200.0", "200.0", "200.0" } },
        { "envelopeMode", { "0.0", "0.0", "0.0", "0.0", "0.0" } },
        { "envelopeTriggerDb", { "-50.0", "-50.0", "-50.0", "-50.0", "-50.0" } },
        { "input0_absoluteZero", { "0.0", "0.0", "0.0", "0.0", "0.0" } },
        { "input0_attackTime", { "2.0", "2.0", "2.0", "0.0", "2.0" } },
        { "input0_bandHighFreq", { "500.0", "500.0", "500.0", "500.0", "500.0" } },
        { "input0_bandLowFreq", { "200.0", "200.0", "200.0", "200.0", "200.0" } },
        { "input0_bandMode", { "0.0", "1.0", "0.0", "0.0", "0.0" } },
        { "input0_duckAmount", { "100.0", "100.0", "100.0", "100.0", "100.0" } },
        { "input0_holdTime", { "0.0", "0.0", "0.0", "7.300000190734863", "0.0" } },
        { "input0_hpEnabled", { "0.0", "0.0", "0.0", "0.0", "0.0" } },
        { "input0_hpFreq", { "100.0", "100.0", "100.0", "100.0", "100.0" } },
        { "input0_hpSlope", { "0.0", "0.0", "0.0", "0.0", "0.0" } },
        { "input0_lookahead", { "3.0", "3.0", "3.0", "3.0", "3.0" } },
        { "input0_lpEnabled", { "0.0", "0.0", "0.0", "1.0", "0.0" } },
        { "input0_lpFreq", { "9999.9990234375", "9999.9990234375", "9999.9990234375", "150.0", "9999.9990234375" } },
        { "input0_lpSlope", { "0.0", "0.0", "0.0", "1.0", "0.0" } },
        { "input0_muteEnabled", { "0.0", "0.0", "0.0", "0.0", "1.0" } },
        { "input0_muteLength", { "5.0", "5.0", "5.0", "5.0", "10.0" } },
        { "input0_releaseShape", { "0.0", "5.0", "5.0", "5.0", "0.0" } },
        { "input0_releaseSyncDivision", { "4.0", "7.0", "7.0", "0.0", "0.0" } },
        { "input0_releaseSyncEnabled", { "1.0", "0.0", "0.0", "0.0", "0.0" } },
        { "input0_releaseTime", { "10.0", "10.0", "10.0", "10.0", "10.0" } },
        { "outputGain", { "1.788139343261719e-7", "1.788139343261719e-7", "1.788139343261719e-7", "1.788139343261719e-7", "1.788139343261719e-7" } },
        { "pumpEnabled", { "0.0", "0.0", "0.0", "0.0", "0.0" } },
        { "spectralMode", { "1.0", "0.0", "1.0", "1.0", "1.0" } },
    };

    juce::MemoryBlock textOf (const juce::ValueTree& preset)
    {
        juce::MemoryOutputStream out;
        PresetManager::writePresetText (preset, out);
        return out.getMemoryBlock();
    }

    juce::StringArray linesOf (const juce::String& text)
    {
        juce::StringArray lines;
        lines.addTokens (text, "\n", {});
        return lines;
    }
} // namespace

class FactoryPresetFile : public testing::TestWithParam<int>
{
protected:
    juce::String name() const { return factoryNames[(size_t) GetParam()]; }
    juce::MemoryBlock embedded() const { return PresetManager::getFactoryPresetData (name()); }

    ScopedAppDataFolder appData;
};

TEST_P (FactoryPresetFile, TextIsWhatSavingItsValuesWrites)
{
    // The stored values go into the tree as they are: the parameters would snap two of them to their
    // interval (see LoadingThenSavingKeepsEveryParameterPosition).
    QuorvaneAudioProcessor processor;
    auto preset = processor.getPresetManager().createPresetTree();

    for (const auto& row : factoryValues)
    {
        auto entry = preset.getChildWithProperty ("id", row.id);
        ASSERT_TRUE (entry.isValid()) << row.id;
        entry.setProperty ("value", juce::String (row.values[(size_t) GetParam()]).getFloatValue(), nullptr);
    }

    const auto expected = textOf (preset);

    if (const auto folder = juce::SystemStats::getEnvironmentVariable ("QUORVANE_WRITE_FACTORY_PRESETS", {}); folder.isNotEmpty())
        juce::File (folder).getChildFile (name() + ".quorvane").replaceWithData (expected.getData(), expected.getSize());

    EXPECT_EQ (asText (embedded()), asText (expected));
    EXPECT_TRUE (embedded() == expected);
}

TEST_P (FactoryPresetFile, LoadingThenSavingKeepsEveryParameterPosition)
{
    QuorvaneAudioProcessor processor;
    auto& manager = processor.getPresetManager();

    ASSERT_TRUE (manager.loadFactoryPreset (name()));
    ASSERT_TRUE (manager.savePreset (name()));

    const auto saved = PresetManager::parsePresetText (readFile (PresetManager::getPresetDirectory().getChildFile (name() + ".quorvane")).toString());
    const auto factory = PresetManager::getFactoryPresetTree (name());
    ASSERT_EQ (saved.getNumChildren(), factory.getNumChildren());

    for (int i = 0; i < factory.getNumChildren(); ++i)
    {
        const auto savedChild = saved.getChild (i);
        const auto factoryChild = factory.getChild (i);

        if (! factoryChild.hasType ("PARAM"))
        {
            EXPECT_TRUE (savedChild.isEquivalentTo (factoryChild)) << factoryChild.getType().toString();
            continue;
        }

        // Stored values may sit between two steps of the parameter's interval; saving writes the
        // snapped value of the same position.
        const auto id = factoryChild.getProperty ("id").toString();
        ASSERT_EQ (savedChild.getProperty ("id").toString(), id);
        const auto& p = parameter (processor, id);
        const auto position = [&p] (const juce::var& v) { return p.convertFrom0to1 (p.convertTo0to1 ((float) v)); };
        EXPECT_EQ (position (savedChild.getProperty ("value")), position (factoryChild.getProperty ("value"))) << id;
    }
}

TEST_P (FactoryPresetFile, TextFollowsTheFileLayout)
{
    const auto data = embedded();
    ASSERT_FALSE (data.isEmpty());

    for (size_t i = 0; i < data.getSize(); ++i)
        ASSERT_LT ((unsigned char) data[i], 0x80u) << "factory texts are plain ASCII";

    const auto text = asText (data);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Parameters presetFormatVersion=\"1\">\r\n"));
    EXPECT_TRUE (text.endsWith ("\r\n</Parameters>\r\n"));
    EXPECT_EQ (text.replace ("\r\n", {}).indexOfAnyOf ("\r\n"), -1) << "every line ends with CR LF";

    auto lines = linesOf (text.replace ("\r\n", "\n"));
    ASSERT_TRUE (lines[lines.size() - 1].isEmpty());
    lines.remove (lines.size() - 1);
    ASSERT_EQ (lines.size(), 3 + 27 + 9 + 1);

    for (size_t i = 0; i < factoryValues.size(); ++i)
    {
        const auto& row = factoryValues[i];
        EXPECT_EQ (lines[3 + (int) i],
                   juce::String ("  <PARAM id=\"") + row.id + "\" value=\"" + row.values[(size_t) GetParam()] + "\"/>");
    }

    const juce::StringArray models { "  <SpectralShapers>",
                                     "    <SpectralShape inputIndex=\"0\"/>",
                                     "  </SpectralShapers>",
                                     "  <GainEnvelope length=\"200.0\">",
                                     "    <Point time=\"0.0\" gain=\"1.0\"/>",
                                     "    <Point time=\"2.0\" gain=\"0.0\"/>",
                                     "    <Point time=\"20.0\" gain=\"0.0\"/>",
                                     "    <Point time=\"200.0\" gain=\"1.0\"/>",
                                     "  </GainEnvelope>",
                                     "</Parameters>" };

    for (int i = 0; i < models.size(); ++i)
        EXPECT_EQ (lines[30 + i], models[i]);
}

TEST_P (FactoryPresetFile, LoadingSetsItsValuesAndKeepsTheInputSwitch)
{
    QuorvaneAudioProcessor processor;
    PresetManager& manager = processor.getPresetManager();
    setParameter (processor, inputParamID (0, ParamIDs::enabled), 0.0f);

    ASSERT_TRUE (manager.loadFactoryPreset (name()));

    for (const auto& row : factoryValues)
    {
        const auto& p = parameter (processor, row.id);
        const auto stored = juce::String (row.values[(size_t) GetParam()]).getFloatValue();
        EXPECT_EQ (parameterValue (processor, row.id), p.convertFrom0to1 (p.convertTo0to1 (stored))) << row.id;
    }

    EXPECT_EQ (parameterValue (processor, inputParamID (0, ParamIDs::enabled)), 0.0f);
    EXPECT_EQ (manager.getCurrentPresetName(), name());
    EXPECT_TRUE (manager.isCurrentFactory());
    EXPECT_FALSE (manager.isModified());
}

INSTANTIATE_TEST_SUITE_P (AllFive, FactoryPresetFile, testing::Range (0, numFactoryPresets));

class PresetFileTest : public testing::Test
{
protected:
    ScopedAppDataFolder appData;
    QuorvaneAudioProcessor processor;
    PresetManager& manager = processor.getPresetManager();
};

TEST_F (PresetFileTest, AFreshInstanceSavesEveryParameterButTheInputSwitchInIdOrder)
{
    // The live tree carries these; a preset must not.
    processor.setDisplayFFTOrder (12);
    processor.setLookaheadDiscrete (true);
    processor.apvts.state.appendChild (juce::ValueTree ("SidechainLabels", { { "label0", "SC" } }), nullptr);

    ASSERT_TRUE (manager.savePreset ("Fresh"));

    const auto xml = juce::XmlDocument::parse (PresetManager::getPresetDirectory().getChildFile ("Fresh.quorvane"));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Parameters"));
    EXPECT_EQ (xml->getNumAttributes(), 1);
    EXPECT_EQ (xml->getStringAttribute ("presetFormatVersion"), "1");

    juce::StringArray expectedIDs;
    for (auto* p : processor.getParameters())
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withID->paramID != inputParamID (0, ParamIDs::enabled))
            expectedIDs.add (withID->paramID);
    std::sort (expectedIDs.begin(), expectedIDs.end(), [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });
    ASSERT_EQ (expectedIDs.size(), 27);

    juce::StringArray savedIDs, otherElements;
    for (auto* child : xml->getChildIterator())
    {
        if (child->hasTagName ("PARAM"))
            savedIDs.add (child->getStringAttribute ("id"));
        else
            otherElements.add (child->getTagName());
    }

    EXPECT_EQ (savedIDs, expectedIDs);
    EXPECT_EQ (otherElements, juce::StringArray ({ "SpectralShapers", "GainEnvelope" }));

    const auto releaseValue = xml->getChildByAttribute ("id", inputParamID (0, ParamIDs::releaseTime));
    ASSERT_NE (releaseValue, nullptr);
    EXPECT_EQ (releaseValue->getStringAttribute ("value"), "35.0");
}

TEST_F (PresetFileTest, SubDuckerSetsItsFilterAndHoldAndLeavesTheSessionSettings)
{
    processor.setDisplayFFTOrder (12);
    processor.setLookaheadDiscrete (true);
    setParameter (processor, inputParamID (0, ParamIDs::enabled), 0.0f);
    ASSERT_GE (processor.getSpectralShapers().getShape (0).addPoint (500.0f, 3.0f, 1.0f, 1), 0);

    ASSERT_TRUE (manager.loadFactoryPreset ("Sub Ducker"));

    EXPECT_EQ (parameterValue (processor, inputParamID (0, ParamIDs::holdTime)), 7.3f);
    EXPECT_EQ (parameterValue (processor, inputParamID (0, ParamIDs::lpEnabled)), 1.0f);
    EXPECT_EQ (parameterValue (processor, inputParamID (0, ParamIDs::lpFreq)), 150.0f);
    EXPECT_EQ (parameterValue (processor, inputParamID (0, ParamIDs::lpSlope)), 1.0f);
    EXPECT_EQ (parameterValue (processor, inputParamID (0, ParamIDs::enabled)), 0.0f);
    EXPECT_EQ (processor.getDisplayFFTOrder(), 12);
    EXPECT_TRUE (processor.getLookaheadDiscrete());

    // The preset's shape element has no points, and its envelope is the default shape.
    EXPECT_EQ (processor.getSpectralShapers().getShape (0).getNumPoints(), 0);
    EXPECT_EQ (processor.getGainEnvelope().getLength(), 200.0f);
    ASSERT_EQ (processor.getGainEnvelope().getNumPoints(), 4);
    EXPECT_EQ (processor.getGainEnvelope().getPoint (2).time, 20.0f);
}

TEST_F (PresetFileTest, APresetWithoutModelElementsKeepsTheShapeAndResetsTheEnvelope)
{
    ASSERT_GE (processor.getSpectralShapers().getShape (0).addPoint (500.0f, 3.0f, 1.0f, 1), 0);
    juce::ValueTree envelope (GainEnvelope::kTreeType);
    envelope.setProperty ("length", 100.0, nullptr);
    envelope.appendChild (juce::ValueTree ("Point", { { "time", 50.0 }, { "gain", 0.5 } }), nullptr);
    ASSERT_TRUE (processor.getGainEnvelope().fromValueTree (envelope));

    manager.applyPresetTree (juce::ValueTree ("Parameters"));

    EXPECT_EQ (processor.getSpectralShapers().getShape (0).getNumPoints(), 1);
    EXPECT_EQ (processor.getGainEnvelope().getNumPoints(), 4);
    EXPECT_EQ (processor.getGainEnvelope().getLength(), 200.0f);
}
} // namespace Quorvane::PresetTests
