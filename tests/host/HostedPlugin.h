#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace QuorvaneHostTest
{
// Loads the built bundles through JUCE's own plug-in hosting, the way a DAW does.
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double sampleRate = 48000.0, int blockSize = 512);

// LV2 hosting only searches ~/.lv2 and the system folders, so the bundle is linked into a
// temporary home folder first.
std::unique_ptr<juce::AudioPluginInstance> loadLv2 (double sampleRate = 48000.0, int blockSize = 512);

// Negotiates stereo main, stereo sidechain and stereo output, as a DAW does when the user routes a sidechain.
bool enableStereoSidechain (juce::AudioPluginInstance& plugin);

// Lets the message loop deliver what hosted plug-ins post (latency changes, parameter notifications).
void pumpMessages (int milliseconds = 50);
} // namespace QuorvaneHostTest
