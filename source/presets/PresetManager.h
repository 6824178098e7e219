#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

#include "engine/GainEnvelope.h"
#include "engine/SpectralShapers.h"

namespace Quorvane
{

// Keeps the factory and user preset lists, loads, saves and deletes presets, and tracks which preset is
// current and whether the settings have moved away from it. Factory presets live only in memory;
// user presets are ".quorvane" files in the preset folder.
class PresetManager : public juce::AudioProcessorValueTreeState::Listener
{
public:
    // Message thread. Needs the parameter tree complete: registers on every parameter, then lists the
    // presets. A load replaces the parameters and both models, then calls settingsReplaced, which
    // hands them to the audio thread.
    PresetManager (juce::AudioProcessorValueTreeState& parameterTree,
                   SpectralShapers& spectralShapers,
                   GainEnvelope& gainEnvelope,
                   std::function<void()> settingsReplaced);
    // Message thread. Unregisters from every parameter, so it must run before the tree goes.
    ~PresetManager() override;

    // Message thread. "<roaming application data>/Quorvane/Presets"; it may not exist. Invalid when the
    // platform cannot name the application-data folder.
    static juce::File getPresetDirectory();

    // Message thread. Rebuilds the user list from the preset folder, then calls onPresetListChanged.
    void refreshUserPresets();

    // Message thread. The embedded preset of that name as a tree, or an invalid tree.
    static juce::ValueTree getFactoryPresetTree (const juce::String& name);

    // Message thread. The raw bytes of the embedded preset file of that name; empty when there is none.
    static juce::MemoryBlock getFactoryPresetData (const juce::String& name);

    // Message thread. Return true on success; a failure changes nothing.
    bool loadFactoryPreset (const juce::String& name);
    bool loadUserPreset (const juce::String& name);
    bool savePreset (const juce::String& name);
    bool deletePreset (const juce::String& name);

    // Message thread. Puts a preset tree into effect: parameters (inputs' "_enabled" switches excepted,
    // missing entries to their defaults), spectral shapes and gain envelope; clears the modified flag.
    void applyPresetTree (const juce::ValueTree& preset);

    // Message thread. The preset document for the current settings, as savePreset writes it.
    juce::ValueTree createPresetTree() const;

    // Any thread. Writes a preset tree as the text of a preset file.
    static void writePresetText (const juce::ValueTree& preset, juce::OutputStream& output);

    // Any thread. Parses the text of a preset file; an invalid tree when it is not a usable document.
    static juce::ValueTree parsePresetText (const juce::String& text);

    // Any thread (hosts automate on the audio thread). Marks the settings modified unless a preset is
    // being applied.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Message thread.
    const juce::StringArray& getFactoryPresetNames() const noexcept { return factoryPresetNames; }
    const juce::StringArray& getUserPresetNames() const noexcept { return userPresetNames; }
    const juce::String& getCurrentPresetName() const noexcept { return currentPresetName; }
    bool isCurrentFactory() const noexcept { return currentIsFactory; }

    // Any thread.
    bool isModified() const noexcept { return modified.load (std::memory_order_acquire); }

    // Preset files are refused above this size before they are read.
    static constexpr juce::int64 maxPresetFileBytes = 1024 * 1024;

    // Called after the user preset list was rebuilt; skipped while empty.
    std::function<void()> onPresetListChanged;
    // Called after a preset was loaded, saved or deleted; skipped while empty.
    std::function<void()> onCurrentPresetChanged;

private:
    // The preset file for a name, or an invalid File when the name gives no usable file name.
    static juce::File getUserPresetFile (const juce::String& name);
    static juce::ValueTree readUserPresetTree (const juce::File& file);
    static bool writePresetFile (const juce::ValueTree& preset, const juce::File& file);

    void buildFactoryPresetList();
    void notifyCurrentPresetChanged();

    juce::AudioProcessorValueTreeState& apvts;
    SpectralShapers& shapers;
    GainEnvelope& envelope;
    std::function<void()> onSettingsReplaced;

    juce::StringArray registeredParameterIDs;
    juce::StringArray userPresetNames;
    juce::StringArray factoryPresetNames;
    juce::String currentPresetName;
    bool currentIsFactory = false;

    // Written from whichever thread changes a parameter, read by the editor's timer.
    std::atomic<bool> modified { false };
    std::atomic<bool> loading { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
} // namespace Quorvane
