#include "presets/UserDataFolder.h"

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
 #include <shlobj.h>
#endif

namespace Quorvane
{
juce::File& UserDataFolder::redirection()
{
    // Function-local so that a redirection set during static initialisation of a test binary is safe.
    static juce::File folder;
    return folder;
}

void UserDataFolder::redirectForTesting (const juce::File& folder)
{
    redirection() = folder;
}

juce::File UserDataFolder::getRoamingAppDataFolder()
{
    if (redirection() != juce::File())
        return redirection();

    return lookUpPlatformFolder();
}

juce::File UserDataFolder::lookUpPlatformFolder()
{
#if JUCE_WINDOWS
    // The shell writes at most MAX_PATH characters; the last argument asks it not to create the folder.
    WCHAR path[MAX_PATH + 1] = {};

    if (SHGetSpecialFolderPathW (nullptr, path, CSIDL_APPDATA, FALSE) == FALSE || path[0] == 0)
        return {};

    return juce::File (juce::String (path));
#elif JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library")
        .getChildFile ("Application Support");
#else
    // The XDG base directory rules ignore a relative XDG_CONFIG_HOME. juce::File would also read a
    // leading '~' as a home folder, which the rules do not allow either, so only '/' counts here.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    if (configHome.startsWithChar ('/'))
        return juce::File (configHome);

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    if (home == juce::File())
        return {};

    return home.getChildFile (".config");
#endif
}
} // namespace Quorvane
