#include "PresetTestSupport.h"

#include "engine/GainEnvelope.h"
#include "engine/SpectralShapers.h"

namespace Quorvane::PresetTests
{
namespace
{
    // Redirects the application-data folder for the whole test binary, so that no test - including
    // those that only construct a processor - ever lists or writes the real user preset folder.
    class PresetFolderEnvironment : public testing::Environment
    {
    public:
        void SetUp() override { folder = std::make_unique<ScopedAppDataFolder>(); }
        void TearDown() override { folder.reset(); }

    private:
        std::unique_ptr<ScopedAppDataFolder> folder;
    };

    [[maybe_unused]] testing::Environment* const presetFolderEnvironment =
        testing::AddGlobalTestEnvironment (new PresetFolderEnvironment());

    const juce::String enabledID = inputParamID (0, ParamIDs::enabled);
    const juce::String holdID = inputParamID (0, ParamIDs::holdTime);
    const juce::String releaseID = inputParamID (0, ParamIDs::releaseTime);
    const juce::String lpFreqID = inputParamID (0, ParamIDs::lpFreq);
    const juce::String shapeID = inputParamID (0, ParamIDs::releaseShape);

    void writeText (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text, false, false, "\r\n"));
    }
} // namespace

using PresetManagerTest = PresetFixture;

TEST_F (PresetManagerTest, FreshManagerListsTheFactoryPresetsAndNoUserPresets)
{
    const juce::StringArray expected { "4-On-The-Floor Linear Sidechain",
                                       "De-Clicked Proactive Ducker 3ms",
                                       "Spectral Drum Ducker",
                                       "Sub Ducker",
                                       "Transient Clarity" };

    EXPECT_EQ (manager.getFactoryPresetNames(), expected);
    EXPECT_TRUE (manager.getUserPresetNames().isEmpty());
    EXPECT_TRUE (manager.getCurrentPresetName().isEmpty());
    EXPECT_FALSE (manager.isCurrentFactory());
    EXPECT_FALSE (manager.isModified());

    // The lookup names the folder without creating it; an empty folder lists nothing either.
    EXPECT_EQ (PresetManager::getPresetDirectory(), presetFolder());
    EXPECT_FALSE (presetFolder().exists());
    ASSERT_TRUE (presetFolder().createDirectory().wasOk());
    manager.refreshUserPresets();
    EXPECT_TRUE (manager.getUserPresetNames().isEmpty());
    EXPECT_EQ (listChanges, 1);
}

TEST_F (PresetManagerTest, UserListHoldsOnlyPresetFilesInNaturalCaseInsensitiveOrder)
{
    for (auto name : { "Kick 10.quorvane", "kick 2.quorvane", "beta.quorvane", "Alpha.quorvane", "notes.txt", "Sub/Deep.quorvane" })
        writeText (presetFolder().getChildFile (name), "<Parameters/>");

    ASSERT_TRUE (presetFolder().getChildFile ("Folder.quorvane").createDirectory().wasOk());

    manager.refreshUserPresets();

    EXPECT_EQ (manager.getUserPresetNames(), juce::StringArray ({ "Alpha", "beta", "kick 2", "Kick 10" }));
    EXPECT_EQ (listChanges, 1);
}

TEST_F (PresetManagerTest, SavingTrimsTheNameMakesItCurrentAndClearsModified)
{
    setParameter (processor, releaseID, 250.0f);
    ASSERT_TRUE (manager.isModified());

    ASSERT_TRUE (manager.savePreset ("  My Preset \t"));

    EXPECT_TRUE (presetFolder().getChildFile ("My Preset.quorvane").existsAsFile());
    EXPECT_EQ (manager.getCurrentPresetName(), "My Preset");
    EXPECT_FALSE (manager.isCurrentFactory());
    EXPECT_FALSE (manager.isModified());
    EXPECT_EQ (manager.getUserPresetNames(), juce::StringArray ({ "My Preset" }));
    EXPECT_EQ (listChanges, 1);
    EXPECT_EQ (currentChanges, 1);
}

TEST_F (PresetManagerTest, ANameWithAColonIsStoredWithoutItButStaysCurrentWithIt)
{
    ASSERT_TRUE (manager.savePreset ("Bass: Heavy"));

    EXPECT_TRUE (presetFolder().getChildFile ("Bass Heavy.quorvane").existsAsFile());
    EXPECT_EQ (manager.getCurrentPresetName(), "Bass: Heavy");
    EXPECT_EQ (manager.getUserPresetNames(), juce::StringArray ({ "Bass Heavy" }));

    // Both spellings reach the same file.
    EXPECT_TRUE (manager.loadUserPreset ("Bass: Heavy"));
    EXPECT_TRUE (manager.loadUserPreset ("Bass Heavy"));
    EXPECT_EQ (manager.getCurrentPresetName(), "Bass Heavy");
}

TEST_F (PresetManagerTest, SavingUnderAFactoryNameWritesAUserFileAndLeavesTheFactoryPreset)
{
    const auto factoryTree = PresetManager::getFactoryPresetTree ("Sub Ducker");
    ASSERT_TRUE (factoryTree.isValid());

    ASSERT_TRUE (manager.loadFactoryPreset ("Sub Ducker"));
    EXPECT_TRUE (manager.isCurrentFactory());
    setParameter (processor, holdID, 20.0f);

    ASSERT_TRUE (manager.savePreset ("Sub Ducker"));
    EXPECT_FALSE (manager.isCurrentFactory());
    EXPECT_TRUE (manager.getFactoryPresetNames().contains ("Sub Ducker"));
    EXPECT_TRUE (manager.getUserPresetNames().contains ("Sub Ducker"));
    EXPECT_TRUE (PresetManager::getFactoryPresetTree ("Sub Ducker").isEquivalentTo (factoryTree));

    ASSERT_TRUE (manager.loadFactoryPreset ("Sub Ducker"));
    EXPECT_EQ (parameterValue (processor, holdID), 7.3f);
    ASSERT_TRUE (manager.loadUserPreset ("Sub Ducker"));
    EXPECT_EQ (parameterValue (processor, holdID), 20.0f);
}

TEST_F (PresetManagerTest, SaveThenLoadRestoresParametersAndTheDrawnModels)
{
    setParameter (processor, releaseID, 480.0f);
    setParameter (processor, shapeID, 2.0f);
    setParameter (processor, ParamIDs::pumpEnabled, 1.0f);
    ASSERT_GE (processor.getSpectralShapers().getShape (0).addPoint (1000.0f, 6.0f, 2.0f, 0), 0);
    juce::ValueTree envelope (GainEnvelope::kTreeType);
    envelope.setProperty ("length", 200.0, nullptr);
    envelope.appendChild (juce::ValueTree ("Point", { { "time", 0.0 }, { "gain", 0.5 } }), nullptr);
    envelope.appendChild (juce::ValueTree ("Point", { { "time", 100.0 }, { "gain", 0.25 } }), nullptr);
    ASSERT_TRUE (processor.getGainEnvelope().fromValueTree (envelope));

    ASSERT_TRUE (manager.savePreset ("Round Trip"));

    ASSERT_TRUE (manager.loadFactoryPreset ("Transient Clarity"));
    ASSERT_EQ (processor.getGainEnvelope().getNumPoints(), 4);
    processor.getSpectralShapers().getShape (0).removePoint (0);

    ASSERT_TRUE (manager.loadUserPreset ("Round Trip"));
    EXPECT_EQ (parameterValue (processor, releaseID), 480.0f);
    EXPECT_EQ (parameterValue (processor, shapeID), 2.0f);
    EXPECT_EQ (parameterValue (processor, ParamIDs::pumpEnabled), 1.0f);
    ASSERT_EQ (processor.getSpectralShapers().getShape (0).getNumPoints(), 1);
    EXPECT_EQ (processor.getSpectralShapers().getShape (0).getPoint (0).frequency, 1000.0f);
    ASSERT_EQ (processor.getGainEnvelope().getNumPoints(), 2);
    EXPECT_EQ (processor.getGainEnvelope().getPoint (1).gain, 0.25f);
    EXPECT_EQ (manager.getCurrentPresetName(), "Round Trip");
    EXPECT_FALSE (manager.isCurrentFactory());
    EXPECT_FALSE (manager.isModified());
    EXPECT_TRUE (processor.isSettingsReloadPending());
}

TEST_F (PresetManagerTest, InputSwitchesAreNeverStoredNorChangedByALoad)
{
    setParameter (processor, enabledID, 0.0f);
    ASSERT_TRUE (manager.savePreset ("Disabled"));
    EXPECT_FALSE (readFile (presetFolder().getChildFile ("Disabled.quorvane")).toString().contains (enabledID));

    // A file that does carry the switch is not obeyed either.
    writeText (presetFolder().getChildFile ("Carries Switch.quorvane"),
               "<Parameters><PARAM id=\"" + enabledID + "\" value=\"1.0\"/></Parameters>");

    for (const auto& load : { std::function<bool()> ([this] { return manager.loadUserPreset ("Carries Switch"); }),
                              std::function<bool()> ([this] { return manager.loadFactoryPreset ("Sub Ducker"); }) })
    {
        ASSERT_TRUE (load());
        EXPECT_EQ (parameterValue (processor, enabledID), 0.0f);
    }

    setParameter (processor, enabledID, 1.0f);
    ASSERT_TRUE (manager.loadUserPreset ("Disabled"));
    EXPECT_EQ (parameterValue (processor, enabledID), 1.0f);
}

TEST_F (PresetManagerTest, ParameterChangesOutsideALoadSetModifiedFromAnyThread)
{
    ASSERT_TRUE (manager.loadFactoryPreset ("Spectral Drum Ducker"));
    EXPECT_FALSE (manager.isModified());

    // The input switch is not part of a preset, but moving it still counts as a change.
    setParameter (processor, enabledID, 0.0f);
    EXPECT_TRUE (manager.isModified());

    ASSERT_TRUE (manager.loadFactoryPreset ("Spectral Drum Ducker"));
    EXPECT_FALSE (manager.isModified());

    // Hosts automate from the audio thread.
    std::thread automation ([this] { setParameter (processor, releaseID, 99.0f); });
    automation.join();
    EXPECT_TRUE (manager.isModified());
}

TEST_F (PresetManagerTest, MissingEntriesTakeDefaultsAndUnknownEntriesAreIgnored)
{
    setParameter (processor, releaseID, 1500.0f);
    setParameter (processor, lpFreqID, 300.0f);
    setParameter (processor, holdID, 12.0f);

    writeText (presetFolder().getChildFile ("Sparse.quorvane"),
               "<Other presetFormatVersion=\"2\">"
               "<PARAM id=\"" + holdID + "\" value=\"4.5\"/>"
               "<Anything id=\"" + shapeID + "\" value=\"3.0\"/>"
               "<PARAM id=\"" + shapeID + "\" value=\"1.0\"/>"
               "<PARAM id=\"" + inputParamID (0, ParamIDs::muteLength) + "\"/>"
               "<PARAM id=\"noSuchParameter\" value=\"5.0\"/>"
               "</Other>");

    ASSERT_TRUE (manager.loadUserPreset ("Sparse"));

    EXPECT_EQ (parameterValue (processor, holdID), 4.5f);
    EXPECT_EQ (parameterValue (processor, shapeID), 3.0f) << "the first child with the id wins, whatever its name";
    EXPECT_EQ (parameterValue (processor, inputParamID (0, ParamIDs::muteLength)), 1.0f) << "no value reads as 0, limited to the range";
    EXPECT_EQ (parameterValue (processor, releaseID), 35.0f);
    EXPECT_NEAR (parameterValue (processor, lpFreqID), 10000.0f, 0.01f);
    EXPECT_EQ (processor.apvts.getParameter ("noSuchParameter"), nullptr);
    EXPECT_FALSE (processor.apvts.copyState().getChildWithProperty ("id", "noSuchParameter").isValid());
}

TEST_F (PresetManagerTest, LoadingLeavesTheTreesOwnRootAttributes)
{
    processor.setDisplayFFTOrder (11);
    processor.setLookaheadDiscrete (true);

    ASSERT_TRUE (manager.loadFactoryPreset ("Sub Ducker"));

    EXPECT_EQ ((int) processor.apvts.state.getProperty ("displayFFTOrder"), 11);
    EXPECT_TRUE ((bool) processor.apvts.state.getProperty ("lookaheadDiscrete"));
    EXPECT_FALSE (processor.apvts.state.hasProperty ("presetFormatVersion"));
}

TEST_F (PresetManagerTest, DeletingTheCurrentUserPresetClearsTheCurrentName)
{
    ASSERT_TRUE (manager.savePreset ("Gone"));
    ASSERT_TRUE (manager.savePreset ("Kept"));
    ASSERT_TRUE (manager.loadUserPreset ("Gone"));
    listChanges = currentChanges = 0;

    ASSERT_TRUE (manager.deletePreset ("Gone"));

    EXPECT_TRUE (manager.getCurrentPresetName().isEmpty());
    EXPECT_EQ (manager.getUserPresetNames(), juce::StringArray ({ "Kept" }));
    EXPECT_FALSE (presetFolder().getChildFile ("Gone.quorvane").exists());
    EXPECT_EQ (listChanges, 1);
    EXPECT_EQ (currentChanges, 1);
}

TEST_F (PresetManagerTest, DeletingAUserPresetNamedLikeTheCurrentFactoryPresetKeepsTheName)
{
    ASSERT_TRUE (manager.savePreset ("Sub Ducker"));
    ASSERT_TRUE (manager.loadFactoryPreset ("Sub Ducker"));

    ASSERT_TRUE (manager.deletePreset ("Sub Ducker"));

    EXPECT_EQ (manager.getCurrentPresetName(), "Sub Ducker");
    EXPECT_TRUE (manager.isCurrentFactory());
    EXPECT_TRUE (manager.getUserPresetNames().isEmpty());
    EXPECT_TRUE (manager.getFactoryPresetNames().contains ("Sub Ducker"));
}

TEST_F (PresetManagerTest, FailedLoadsAndDeletesChangeNothing)
{
    ASSERT_TRUE (manager.savePreset ("Current"));
    setParameter (processor, releaseID, 700.0f);
    listChanges = currentChanges = 0;

    EXPECT_FALSE (manager.loadFactoryPreset ("No Such Factory Preset"));
    EXPECT_FALSE (manager.loadFactoryPreset ("sub ducker"));
    EXPECT_FALSE (manager.loadUserPreset ("Missing"));
    EXPECT_FALSE (manager.deletePreset ("Missing"));

    EXPECT_EQ (manager.getCurrentPresetName(), "Current");
    EXPECT_TRUE (manager.isModified());
    EXPECT_EQ (parameterValue (processor, releaseID), 700.0f);
    EXPECT_EQ (listChanges, 0);
    EXPECT_EQ (currentChanges, 0);
}

TEST_F (PresetManagerTest, HostStateRestoreSetsModifiedButKeepsTheCurrentName)
{
    QuorvaneAudioProcessor other;
    setParameter (other, releaseID, 1234.0f);
    juce::MemoryBlock state;
    other.getStateInformation (state);

    ASSERT_TRUE (manager.loadFactoryPreset ("Transient Clarity"));
    processor.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (parameterValue (processor, releaseID), 1234.0f);
    EXPECT_TRUE (manager.isModified());
    EXPECT_EQ (manager.getCurrentPresetName(), "Transient Clarity");

    // A restore into a fresh instance leaves it without a current preset.
    QuorvaneAudioProcessor restored;
    auto& restoredManager = restored.getPresetManager();
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (restoredManager.getCurrentPresetName().isEmpty());
}

TEST_F (PresetManagerTest, ADestroyedManagerNoLongerListensToParameters)
{
    {
        PresetManager shortLived { processor.apvts, processor.getSpectralShapers(), processor.getGainEnvelope(), {} };
    }

    // With a registration left behind this would reach freed memory (caught by the sanitizer build).
    setParameter (processor, releaseID, 300.0f);
    EXPECT_TRUE (manager.isModified());
}
} // namespace Quorvane::PresetTests
