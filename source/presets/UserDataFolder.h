#pragma once

#include <juce_core/juce_core.h>

namespace Quorvane
{
// Locates the per-user folder that holds the roaming application data, below which the product
// keeps its user presets. The lookup never creates anything on disk.
class UserDataFolder
{
public:
    // Message thread. The roaming application-data folder of the current user, or the redirection set
    // by redirectForTesting. It may not exist; an invalid File when the platform cannot name it.
    static juce::File getRoamingAppDataFolder();

    // Message thread. The platform's answer alone, ignoring any redirection:
    // Windows: the shell folder CSIDL_APPDATA; macOS: ~/Library/Application Support;
    // Linux and others: $XDG_CONFIG_HOME when it is an absolute path, otherwise ~/.config.
    static juce::File lookUpPlatformFolder();

    // Message thread. Makes getRoamingAppDataFolder answer with folder, so that tests never touch the
    // real user folder. An invalid File (the default) returns to the platform lookup.
    static void redirectForTesting (const juce::File& folder);

private:
    static juce::File& redirection();
};
} // namespace Quorvane
