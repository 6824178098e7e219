// The preset folder on Windows: the shell's roaming application-data folder, and the preset
// manager's file handling with Windows paths (backslashes, drive letters, names that Windows file
// names cannot hold). Hosts do not expose the manager, so the processor is built directly here.

#include "presets/PresetManager.h"
#include "presets/UserDataFolder.h"
#include "processor/QuorvaneAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Quorvane::PresetManager;
using Quorvane::QuorvaneAudioProcessor;
using Quorvane::UserDataFolder;

class WindowsPresetFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        UserDataFolder::redirectForTesting ({});

        // Wine, like Windows, hands every process the roaming folder in %APPDATA%; the shell lookup
        // must agree with it.
        const auto appData = juce::SystemStats::getEnvironmentVariable ("APPDATA", {});
        ASSERT_TRUE (juce::File::isAbsolutePath (appData)) << "APPDATA is \"" << appData << "\"";
        roaming = juce::File (appData);
        ASSERT_TRUE (roaming.isDirectory()) << roaming.getFullPathName();

        productFolder = roaming.getChildFile ("Quorvane");
        productFolderExisted = productFolder.exists();
    }

    void TearDown() override
    {
        // Only a folder this test created goes again; a user's own presets are never touched.
        if (! productFolderExisted)
            productFolder.deleteRecursively();
    }

    static void setRelease (QuorvaneAudioProcessor& processor, float milliseconds)
    {
        auto* parameter = processor.apvts.getParameter ("input0_releaseTime");
        ASSERT_NE (parameter, nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (milliseconds));
    }

    static float release (QuorvaneAudioProcessor& processor)
    {
        return processor.apvts.getRawParameterValue ("input0_releaseTime")->load();
    }

    juce::File roaming, productFolder;
    bool productFolderExisted = false;
};

TEST_F (WindowsPresetFolder, IsQuorvanePresetsBelowTheRoamingAppDataFolder)
{
    const auto shellFolder = UserDataFolder::lookUpPlatformFolder();
    EXPECT_EQ (shellFolder, roaming);
    EXPECT_TRUE (shellFolder.getFullPathName().endsWithIgnoreCase ("\\AppData\\Roaming")) << shellFolder.getFullPathName();

    const auto presets = PresetManager::getPresetDirectory();
    EXPECT_EQ (presets, roaming.getChildFile ("Quorvane").getChildFile ("Presets"));
    EXPECT_EQ (presets.getFullPathName(), roaming.getFullPathName() + "\\Quorvane\\Presets");
}

TEST_F (WindowsPresetFolder, LookingItUpCreatesNothing)
{
    if (productFolderExisted)
        GTEST_SKIP() << productFolder.getFullPathName() << " exists already";

    QuorvaneAudioProcessor processor; // the manager scans the folder while it is built
    EXPECT_TRUE (processor.getPresetManager().getUserPresetNames().isEmpty());
    EXPECT_TRUE (PresetManager::getPresetDirectory().getFullPathName().isNotEmpty());
    EXPECT_FALSE (productFolder.exists());
}

TEST_F (WindowsPresetFolder, SavesListsLoadsAndDeletesAUserPreset)
{
    const juce::String name = "Windows Round Trip";
    const auto file = PresetManager::getPresetDirectory().getChildFile (name + ".quorvane");

    QuorvaneAudioProcessor processor;
    auto& manager = processor.getPresetManager();

    setRelease (processor, 250.0f);
    ASSERT_TRUE (manager.savePreset (name));
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    EXPECT_TRUE (file.loadFileAsString().contains ("presetFormatVersion=\"1\""));

    // The list is built from full Windows paths, so the name must come out without folder or ending.
    EXPECT_TRUE (manager.getUserPresetNames().contains (name)) << manager.getUserPresetNames().joinIntoString (" | ");
    EXPECT_EQ (manager.getCurrentPresetName(), name);
    EXPECT_FALSE (manager.isCurrentFactory());
    EXPECT_FALSE (manager.isModified());

    {
        QuorvaneAudioProcessor another; // lists the folder from scratch
        EXPECT_TRUE (another.getPresetManager().getUserPresetNames().contains (name));
    }

    setRelease (processor, 600.0f);
    EXPECT_TRUE (manager.isModified());
    ASSERT_TRUE (manager.loadUserPreset (name));
    EXPECT_NEAR (release (processor), 250.0f, 0.5f);
    EXPECT_FALSE (manager.isModified());
    EXPECT_EQ (manager.getCurrentPresetName(), name);

    ASSERT_TRUE (manager.deletePreset (name));
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (manager.getUserPresetNames().contains (name));
    EXPECT_TRUE (manager.getCurrentPresetName().isEmpty());
    EXPECT_FALSE (manager.deletePreset (name));
    EXPECT_FALSE (manager.loadUserPreset (name));
}

TEST_F (WindowsPresetFolder, StoresANameWithCharactersWindowsForbidsUnderItsLegalFileName)
{
    QuorvaneAudioProcessor processor;
    auto& manager = processor.getPresetManager();
    const auto folder = PresetManager::getPresetDirectory();

    struct NameCase
    {
        const char* name;
        const char* fileStem;
    };
    const NameCase cases[] {
        { "Left:Right", "LeftRight" },
        { "Kick? \"Snare\" <Hat>", "Kick Snare Hat" },
        { "  Padded  ", "Padded" },
    };

    for (const auto& nameCase : cases)
    {
        SCOPED_TRACE (nameCase.name);
        const auto file = folder.getChildFile (juce::String (nameCase.fileStem) + ".quorvane");

        ASSERT_TRUE (manager.savePreset (nameCase.name));
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
        EXPECT_EQ (file.getParentDirectory(), folder);
        EXPECT_TRUE (manager.getUserPresetNames().contains (nameCase.fileStem));

        // Saving trims the name; loading and deleting take it as given.
        const auto savedName = juce::String (nameCase.name).trim();
        ASSERT_TRUE (manager.loadUserPreset (savedName));
        ASSERT_TRUE (manager.deletePreset (savedName));
        EXPECT_FALSE (file.exists());
        EXPECT_FALSE (manager.getUserPresetNames().contains (nameCase.fileStem));
    }
}
TEST_F (WindowsPresetFolder, NeverReportsSuccessForANameThatWindowsReservesForADevice)
{
    QuorvaneAudioProcessor processor;
    auto& manager = processor.getPresetManager();

    // "CON.quorvane" and its kin name devices, not files, in any Windows folder.
    for (const char* name : { "CON", "nul", "Com1", "LPT9", "AUX" })
    {
        SCOPED_TRACE (name);
        setRelease (processor, 321.0f);
        if (! manager.savePreset (name))
            continue;

        // A save that reports success must have stored something that loads back.
        EXPECT_TRUE (manager.getUserPresetNames().contains (name, true));
        setRelease (processor, 40.0f);
        ASSERT_TRUE (manager.loadUserPreset (name));
        EXPECT_NEAR (release (processor), 321.0f, 0.5f);
        EXPECT_TRUE (manager.deletePreset (name));
    }
}
} // namespace
