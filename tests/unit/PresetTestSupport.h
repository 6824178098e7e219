#pragma once

#include <gtest/gtest.h>

#include "presets/PresetManager.h"
#include "presets/UserDataFolder.h"
#include "processor/QuorvaneAudioProcessor.h"

namespace Quorvane::PresetTests
{
// Every preset test works below a fresh temporary application-data folder, so the real user folder is
// never read or written. The whole test binary is redirected as well (see PresetManagerTest.cpp).
class ScopedAppDataFolder
{
public:
    ScopedAppDataFolder()
        : previous (UserDataFolder::getRoamingAppDataFolder()),
          root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    // Tests run in parallel processes: a name free when one looks may be taken
                    // by another before it creates it, so each takes a name of its own.
                    .getNonexistentChildFile ("quorvane-preset-test-" + juce::Uuid().toString(), {}, false))
    {
        root.createDirectory();
        UserDataFolder::redirectForTesting (root);
    }

    ~ScopedAppDataFolder()
    {
        UserDataFolder::redirectForTesting (previous);
        root.deleteRecursively();
    }

    const juce::File& getRoot() const noexcept { return root; }

private:
    juce::File previous, root;
};

// A processor (whose manager lists the presets of a fresh, empty application-data folder) with the
// manager's callbacks counted.
class PresetFixture : public testing::Test
{
protected:
    PresetFixture()
    {
        manager.onPresetListChanged = [this] { ++listChanges; };
        manager.onCurrentPresetChanged = [this] { ++currentChanges; };
    }

    juce::File presetFolder() const { return appData.getRoot().getChildFile ("Quorvane").getChildFile ("Presets"); }

    ScopedAppDataFolder appData;
    QuorvaneAudioProcessor processor;
    PresetManager& manager = processor.getPresetManager();
    int listChanges = 0;
    int currentChanges = 0;
};

inline juce::RangedAudioParameter& parameter (QuorvaneAudioProcessor& processor, const juce::String& id)
{
    auto* p = processor.apvts.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

// Sets a parameter in its own units, as the host or the editor would.
inline void setParameter (QuorvaneAudioProcessor& processor, const juce::String& id, float value)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

inline float parameterValue (QuorvaneAudioProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

inline juce::MemoryBlock readFile (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

inline juce::String asText (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
}
} // namespace Quorvane::PresetTests
