#include <gtest/gtest.h>

#include "processor/QuorvaneAudioProcessor.h"

using Quorvane::QuorvaneAudioProcessor;

namespace
{
enum class Kind
{
    floating,
    boolean,
    choice
};

struct ParameterRow
{
    const char* id;
    const char* name;
    Kind kind;
    float start, end, interval, skew; // floats only
    float defaultValue;               // own units: dB, %, item index, 0/1
    const char* label;
    const char* defaultText;          // what a host shows for the default
    int numItems;                     // choices only
};

// Host order, as users' projects and automation lanes rely on it.
const ParameterRow parameterTable[] = {
    { "outputGain", "Output Gain", Kind::floating, -12, 12, 0.1f, 1, 0, "dB", "0.0", 0 },
    { "spectralMode", "Spectral Mode", Kind::boolean, 0, 1, 1, 1, 0, "", "Off", 0 },
    { "pumpEnabled", "Pump", Kind::boolean, 0, 1, 1, 1, 0, "", "Off", 0 },
    { "absoluteZero", "Absolute Zero", Kind::boolean, 0, 1, 1, 1, 0, "", "Off", 0 },
    { "envelopeMode", "Envelope Mode", Kind::boolean, 0, 1, 1, 1, 0, "", "Off", 0 },
    { "envelopeTriggerDb", "Envelope Trigger", Kind::floating, -60, -10, 0.1f, 1, -50, "dB", "-50.0", 0 },
    { "envelopeLengthMs", "Envelope Length", Kind::floating, 10, 1000, 1, 0.4f, 200, "ms", "200", 0 },
    { "input0_enabled", "Input 1 Enabled", Kind::boolean, 0, 1, 1, 1, 1, "", "On", 0 },
    { "input0_duckAmount", "Input 1 Duck Amount", Kind::floating, 0, 100, 0.1f, 1, 100, "%", "100.0", 0 },
    { "input0_attackTime", "Input 1 Attack", Kind::floating, 0, 10, 0.1f, 1, 0, "ms", "0.0", 0 },
    { "input0_releaseTime", "Input 1 Release", Kind::floating, 10, 2000, 1, 0.3f, 35, "ms", "35", 0 },
    { "input0_releaseShape", "Input 1 Shape", Kind::choice, 0, 5, 1, 1, 5, "", "Punch", 6 },
    { "input0_holdTime", "Input 1 Hold", Kind::floating, 0, 50, 0.1f, 1, 0, "ms", "0.0", 0 },
    { "input0_absoluteZero", "Input 1 0K Mode", Kind::boolean, 0, 1, 1, 1, 0, "", "Off", 0 },
    { "input0_muteEnabled", "Input 1 Mute", Kind::boolean, 0, 1, 1, 1, 0, "", "Off", 0 },
    { "input0_muteLength", "Input 1 Mute Length", Kind::floating, 1, 50, 0.1f, 1, 5, "ms", "5.0", 0 },
    { "input0_bandMode", "Input 1 Spectral Mode", Kind::choice, 0, 1, 1, 1, 1, "", "Fullscale", 2 },
    { "input0_bandLowFreq", "Input 1 Band Low Freq", Kind::floating, 20, 20000, 1, 0.3f, 200, "Hz", "200", 0 },
    { "input0_bandHighFreq", "Input 1 Band High Freq", Kind::floating, 20, 20000, 1, 0.3f, 500, "Hz", "500", 0 },
    { "input0_releaseSyncEnabled", "Input 1 Release Sync", Kind::boolean, 0, 1, 1, 1, 0, "", "Off", 0 },
    { "input0_releaseSyncDivision", "Input 1 Release Division", Kind::choice, 0, 11, 1, 1, 7, "", "1/8", 12 },
    { "input0_lookahead", "Input 1 Lookahead", Kind::floating, 0, 25, 0.1f, 1, 0, "ms", "0.0", 0 },
    { "input0_hpEnabled", "Input 1 HP Enabled", Kind::boolean, 0, 1, 1, 1, 0, "", "Off", 0 },
    { "input0_hpFreq", "Input 1 HP Freq", Kind::floating, 20, 2000, 1, 0.3f, 100, "Hz", "100", 0 },
    { "input0_hpSlope", "Input 1 HP Slope", Kind::choice, 0, 2, 1, 1, 0, "", "12 dB/oct", 3 },
    { "input0_lpEnabled", "Input 1 LP Enabled", Kind::boolean, 0, 1, 1, 1, 0, "", "Off", 0 },
    { "input0_lpFreq", "Input 1 LP Freq", Kind::floating, 20, 20000, 1, 0.3f, 10000, "Hz", "10000", 0 },
    { "input0_lpSlope", "Input 1 LP Slope", Kind::choice, 0, 2, 1, 1, 0, "", "12 dB/oct", 3 },
};

class ParameterTableTest : public testing::TestWithParam<int>
{
protected:
    static void SetUpTestSuite() { processor = new QuorvaneAudioProcessor(); }
    static void TearDownTestSuite()
    {
        delete processor;
        processor = nullptr;
    }

    static QuorvaneAudioProcessor* processor;
};

QuorvaneAudioProcessor* ParameterTableTest::processor = nullptr;

TEST_P (ParameterTableTest, MatchesTheHostFacingTable)
{
    const auto index = GetParam();
    const auto& row = parameterTable[index];
    SCOPED_TRACE (row.id);

    const auto& params = processor->getParameters();
    ASSERT_EQ (params.size(), (int) std::size (parameterTable));

    auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[index]);
    ASSERT_NE (param, nullptr);

    EXPECT_EQ (param->getParameterIndex(), index);
    EXPECT_EQ (param->getParameterID(), row.id);
    EXPECT_EQ (param->getName (100), row.name);
    EXPECT_EQ (param->getLabel(), row.label);
    EXPECT_EQ (param->getVersionHint(), 1);
    EXPECT_TRUE (param->isAutomatable());
    EXPECT_FALSE (param->isMetaParameter());
    EXPECT_FALSE (param->isOrientationInverted());
    EXPECT_EQ (param->getCategory(), juce::AudioProcessorParameter::genericParameter);

    const auto& range = param->getNormalisableRange();
    switch (row.kind)
    {
        case Kind::floating:
            ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (param), nullptr);
            EXPECT_FLOAT_EQ (range.start, row.start);
            EXPECT_FLOAT_EQ (range.end, row.end);
            EXPECT_FLOAT_EQ (range.interval, row.interval);
            EXPECT_FLOAT_EQ (range.skew, row.skew);
            EXPECT_FALSE (range.symmetricSkew);
            break;
        case Kind::boolean:
            ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (param), nullptr);
            break;
        case Kind::choice:
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param);
            ASSERT_NE (choice, nullptr);
            EXPECT_EQ (choice->choices.size(), row.numItems);
            break;
        }
    }

    EXPECT_NEAR (range.convertFrom0to1 (param->getDefaultValue()), row.defaultValue, 1.0e-3f);
    EXPECT_NEAR (param->convertFrom0to1 (param->getValue()), row.defaultValue, 1.0e-3f);
    EXPECT_EQ (param->getText (param->getDefaultValue(), 1024), row.defaultText);
}

INSTANTIATE_TEST_SUITE_P (AllParameters,
                          ParameterTableTest,
                          testing::Range (0, (int) std::size (parameterTable)),
                          [] (const testing::TestParamInfo<int>& testInfo) {
                              return juce::String (parameterTable[testInfo.param].id).toStdString();
                          });

TEST (ParameterLayout, ChoiceTextsAreTheProductsOwn)
{
    QuorvaneAudioProcessor processor;
    const auto choicesOf = [&processor] (const char* id) {
        return dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter (id))->choices;
    };

    EXPECT_EQ (choicesOf ("input0_releaseShape"),
               (juce::StringArray { "Linear", "Exponential", "Logarithmic", "S-Curve", "Hold+Release", "Punch" }));
    EXPECT_EQ (choicesOf ("input0_bandMode"), (juce::StringArray { "Spectral", "Fullscale" }));
    EXPECT_EQ (choicesOf ("input0_hpSlope"), (juce::StringArray { "12 dB/oct", "24 dB/oct", "48 dB/oct" }));
    EXPECT_EQ (choicesOf ("input0_lpSlope"), choicesOf ("input0_hpSlope"));
    EXPECT_EQ (choicesOf ("input0_releaseSyncDivision"),
               (juce::StringArray { "1/32T", "1/32", "1/16T", "1/32D", "1/16", "1/8T", "1/16D", "1/8", "1/4T", "1/8D", "1/4", "1/4D" }));
}

// Values are stored through the normalised range; presets written from those stored values must
// read back to the same positions.
TEST (ParameterLayout, StoredValuesRoundTripThroughTheNormalisedRange)
{
    QuorvaneAudioProcessor processor;

    auto* lpFreq = processor.apvts.getParameter ("input0_lpFreq");
    const auto storedLp = lpFreq->convertFrom0to1 (lpFreq->getValue());
    EXPECT_NEAR (storedLp, 9999.999f, 2.0e-3f);
    EXPECT_FLOAT_EQ (lpFreq->convertTo0to1 (storedLp), lpFreq->getValue());

    auto* outputGain = processor.apvts.getParameter ("outputGain");
    const auto storedGain = outputGain->convertFrom0to1 (outputGain->getValue());
    EXPECT_NEAR (storedGain, 0.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (outputGain->convertTo0to1 (storedGain), outputGain->getValue());

    for (auto* param : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        for (const auto normalised : { 0.0f, 0.1f, 0.37f, 0.5f, 0.93f, 1.0f })
        {
            ranged->setValueNotifyingHost (normalised);
            const auto stored = ranged->convertFrom0to1 (ranged->getValue());
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (stored));
            EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getValue()), stored) << ranged->getParameterID() << " at " << normalised;
        }
    }
}

TEST (ParameterIDs, BuildPerInputIDs)
{
    EXPECT_EQ (Quorvane::inputParamID (0, "_attackTime"), "input0_attackTime");
    EXPECT_EQ (Quorvane::inputParamID (0, Quorvane::ParamIDs::releaseSyncDivision), "input0_releaseSyncDivision");
    EXPECT_EQ (Quorvane::inputParamID (3, "_lpFreq"), "input3_lpFreq");
    EXPECT_EQ (Quorvane::kNumTriggerInputs, 1);
}

TEST (ParameterIDs, ReleaseDivisionNames)
{
    const std::pair<int, const char*> cases[] = {
        { 0, "1/32T" }, { 7, "1/8" }, { 10, "1/4" }, { 11, "1/4D" }, { 12, "1/8" }, { -1, "1/8" }, { 1000, "1/8" },
    };
    for (const auto& [index, text] : cases)
        EXPECT_EQ (Quorvane::releaseDivisionName (index), text) << index;
}
} // namespace
