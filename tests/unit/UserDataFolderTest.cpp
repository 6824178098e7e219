#include <gtest/gtest.h>

#include "presets/UserDataFolder.h"

#include <cstdlib>
#include <optional>

namespace Quorvane
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    // Sets or clears XDG_CONFIG_HOME for one test and puts the old value back afterwards.
    class ScopedConfigHome
    {
    public:
        explicit ScopedConfigHome (const char* value)
        {
            if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
                previous = std::string (old);

            if (value != nullptr)
                ::setenv ("XDG_CONFIG_HOME", value, 1);
            else
                ::unsetenv ("XDG_CONFIG_HOME");
        }

        ~ScopedConfigHome()
        {
            if (previous)
                ::setenv ("XDG_CONFIG_HOME", previous->c_str(), 1);
            else
                ::unsetenv ("XDG_CONFIG_HOME");
        }

    private:
        std::optional<std::string> previous;
    };

    struct ConfigHomeCase
    {
        const char* label;
        const char* value; // nullptr: unset
        bool usesValue;
    };

    class UserDataFolderConfigHomeTest : public testing::TestWithParam<ConfigHomeCase>
    {
    };
} // namespace

TEST_P (UserDataFolderConfigHomeTest, OnlyAnAbsoluteConfigHomeIsUsed)
{
    const auto& c = GetParam();
    const ScopedConfigHome configHome (c.value);

    const auto expected = c.usesValue ? juce::File (c.value)
                                      : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");

    EXPECT_EQ (UserDataFolder::lookUpPlatformFolder(), expected);
}

INSTANTIATE_TEST_SUITE_P (
    Linux,
    UserDataFolderConfigHomeTest,
    testing::Values (ConfigHomeCase { "Absolute", "/tmp/quorvane-config-home", true },
                     ConfigHomeCase { "Unset", nullptr, false },
                     ConfigHomeCase { "Empty", "", false },
                     ConfigHomeCase { "Relative", "relative/config", false },
                     ConfigHomeCase { "Tilde", "~/elsewhere", false }),
    [] (const testing::TestParamInfo<ConfigHomeCase>& paramInfo) { return std::string (paramInfo.param.label); });
#endif

TEST (UserDataFolderTest, LookupDoesNotCreateTheFolder)
{
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("quorvane-missing-config", {}, false);
#if JUCE_LINUX || JUCE_BSD
    const ScopedConfigHome configHome (missing.getFullPathName().toRawUTF8());
    EXPECT_EQ (UserDataFolder::lookUpPlatformFolder(), missing);
#else
    EXPECT_NE (UserDataFolder::lookUpPlatformFolder(), juce::File());
#endif
    EXPECT_FALSE (missing.exists());
}

TEST (UserDataFolderTest, RedirectionReplacesThePlatformFolderUntilCleared)
{
    const auto before = UserDataFolder::getRoamingAppDataFolder();
    const auto elsewhere = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quorvane-redirected");

    UserDataFolder::redirectForTesting (elsewhere);
    EXPECT_EQ (UserDataFolder::getRoamingAppDataFolder(), elsewhere);
    EXPECT_FALSE (elsewhere.exists());

    UserDataFolder::redirectForTesting ({});
    EXPECT_EQ (UserDataFolder::getRoamingAppDataFolder(), UserDataFolder::lookUpPlatformFolder());

    UserDataFolder::redirectForTesting (before);
}
} // namespace Quorvane
