#include "state/ParameterLayout.h"

#include "state/ParameterIDs.h"

namespace Quorvane
{
namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    constexpr int parameterVersionHint = 1;

    juce::ParameterID makeID (const juce::String& id) { return { id, parameterVersionHint }; }

    void addFloat (Layout& layout,
                   const juce::String& id,
                   const juce::String& name,
                   juce::NormalisableRange<float> range,
                   float defaultValue,
                   const juce::String& label)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (makeID (id),
                                                                 name,
                                                                 range,
                                                                 defaultValue,
                                                                 juce::AudioParameterFloatAttributes().withLabel (label)));
    }

    void addBool (Layout& layout, const juce::String& id, const juce::String& name, bool defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (makeID (id), name, defaultValue));
    }

    void addChoice (Layout& layout, const juce::String& id, const juce::String& name, const juce::StringArray& items, int defaultIndex)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (makeID (id), name, items, defaultIndex));
    }

    void addInputParameters (Layout& layout, int inputIndex)
    {
        const auto id = [inputIndex] (const char* suffix) { return inputParamID (inputIndex, suffix); };
        const auto prefix = "Input " + juce::String (inputIndex + 1) + " ";
        const auto name = [&prefix] (const char* baseName) { return prefix + baseName; };

        addBool (layout, id (ParamIDs::enabled), name ("Enabled"), true);
        addFloat (layout, id (ParamIDs::duckAmount), name ("Duck Amount"), { 0.0f, 100.0f, 0.1f, 1.0f }, 100.0f, "%");
        addFloat (layout, id (ParamIDs::attackTime), name ("Attack"), { 0.0f, 10.0f, 0.1f, 1.0f }, 0.0f, "ms");
        addFloat (layout, id (ParamIDs::releaseTime), name ("Release"), { 10.0f, 2000.0f, 1.0f, 0.3f }, 35.0f, "ms");
        addChoice (layout, id (ParamIDs::releaseShape), name ("Shape"), releaseShapeNames(), 5);
        addFloat (layout, id (ParamIDs::holdTime), name ("Hold"), { 0.0f, 50.0f, 0.1f, 1.0f }, 0.0f, "ms");
        // Stored in projects and presets only: the audio reads neither this switch nor the band
        // frequencies below.
        addBool (layout, id (ParamIDs::inputAbsoluteZero), name ("0K Mode"), false);
        addBool (layout, id (ParamIDs::muteEnabled), name ("Mute"), false);
        addFloat (layout, id (ParamIDs::muteLength), name ("Mute Length"), { 1.0f, 50.0f, 0.1f, 1.0f }, 5.0f, "ms");
        addChoice (layout, id (ParamIDs::bandMode), name ("Spectral Mode"), bandModeNames(), 1);
        addFloat (layout, id (ParamIDs::bandLowFreq), name ("Band Low Freq"), { 20.0f, 20000.0f, 1.0f, 0.3f }, 200.0f, "Hz");
        addFloat (layout, id (ParamIDs::bandHighFreq), name ("Band High Freq"), { 20.0f, 20000.0f, 1.0f, 0.3f }, 500.0f, "Hz");
        addBool (layout, id (ParamIDs::releaseSyncEnabled), name ("Release Sync"), false);
        addChoice (layout, id (ParamIDs::releaseSyncDivision), name ("Release Division"), releaseDivisionNames(), 7);
        addFloat (layout, id (ParamIDs::lookahead), name ("Lookahead"), { 0.0f, 25.0f, 0.1f, 1.0f }, 0.0f, "ms");
        addBool (layout, id (ParamIDs::hpEnabled), name ("HP Enabled"), false);
        addFloat (layout, id (ParamIDs::hpFreq), name ("HP Freq"), { 20.0f, 2000.0f, 1.0f, 0.3f }, 100.0f, "Hz");
        addChoice (layout, id (ParamIDs::hpSlope), name ("HP Slope"), filterSlopeNames(), 0);
        addBool (layout, id (ParamIDs::lpEnabled), name ("LP Enabled"), false);
        addFloat (layout, id (ParamIDs::lpFreq), name ("LP Freq"), { 20.0f, 20000.0f, 1.0f, 0.3f }, 10000.0f, "Hz");
        addChoice (layout, id (ParamIDs::lpSlope), name ("LP Slope"), filterSlopeNames(), 0);
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;

    addFloat (layout, ParamIDs::outputGain, "Output Gain", { -12.0f, 12.0f, 0.1f, 1.0f }, 0.0f, "dB");
    addBool (layout, ParamIDs::spectralMode, "Spectral Mode", false);
    addBool (layout, ParamIDs::pumpEnabled, "Pump", false);
    // Stored in projects and presets only: the audio reads neither "absoluteZero" nor
    // "envelopeTriggerDb".
    addBool (layout, ParamIDs::absoluteZero, "Absolute Zero", false);
    addBool (layout, ParamIDs::envelopeMode, "Envelope Mode", false);
    addFloat (layout, ParamIDs::envelopeTriggerDb, "Envelope Trigger", { -60.0f, -10.0f, 0.1f, 1.0f }, -50.0f, "dB");
    addFloat (layout, ParamIDs::envelopeLengthMs, "Envelope Length", { 10.0f, 1000.0f, 1.0f, 0.4f }, 200.0f, "ms");

    for (int input = 0; input < kNumTriggerInputs; ++input)
        addInputParameters (layout, input);

    return layout;
}
} // namespace Quorvane
