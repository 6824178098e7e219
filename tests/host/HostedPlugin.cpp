#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace QuorvaneHostTest
{
namespace
{
    std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::AudioPluginFormat& format,
                                                            const juce::String& fileOrIdentifier,
                                                            double sampleRate,
                                                            int blockSize)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, fileOrIdentifier);
        if (found.isEmpty())
            return nullptr;

        juce::String error;
        auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
        if (instance == nullptr)
            ADD_FAILURE() << "could not instantiate " << fileOrIdentifier << ": " << error;
        return instance;
    }

    const juce::File& lv2Home()
    {
        static const juce::File home = [] {
            auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("quorvane-host-test-" + juce::String (juce::Time::currentTimeMillis()));
            dir.getChildFile (".lv2").createDirectory();
            juce::File (QUORVANE_LV2_PATH).createSymbolicLink (dir.getChildFile (".lv2/Quorvane.lv2"), true);
            return dir;
        }();
        return home;
    }
} // namespace

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double sampleRate, int blockSize)
{
    static juce::VST3PluginFormat format;
    return instantiate (format, QUORVANE_VST3_PATH, sampleRate, blockSize);
}

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (double sampleRate, int blockSize)
{
    static const bool homeSet = [] {
        ::setenv ("HOME", lv2Home().getFullPathName().toRawUTF8(), 1);
        return true;
    }();
    juce::ignoreUnused (homeSet);

    static juce::LV2PluginFormat format;
    return instantiate (format, QUORVANE_LV2_URI, sampleRate, blockSize);
}

bool enableStereoSidechain (juce::AudioPluginInstance& plugin)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return plugin.setBusesLayout (layout);
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace QuorvaneHostTest
