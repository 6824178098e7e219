#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Code shared by the Linux reference generator and the Windows host test, so that both builds of
// the plug-in are driven by exactly the same host calls, settings and block sizes.
namespace Quorvane::WindowsTests
{
inline constexpr double kSampleRate = 44100.0;
inline constexpr int kMaxBlockSize = 4096;
inline constexpr int kInputChannels = 4; // main L, main R, sidechain L, sidechain R

// A parameter as the host sees it, addressed by its display name and set through its own text
// parsing (the plug-in's parameter IDs are not visible through VST3).
struct ParameterSetting
{
    const char* name;
    const char* valueText;
};

struct Scenario
{
    const char* name;
    std::vector<ParameterSetting> settings;
    // The lookahead in samples, plus 2048 while the spectral engine runs.
    int expectedLatencySamples;
    // The short-term output level against the main input must dip to this during the kicks and
    // come back above minPeakWindowGain between them, or the run did not duck (or passed nothing)
    // and a match with the reference would prove nothing.
    float maxDipWindowGain;
    float minPeakWindowGain;
    // Largest difference allowed between the Windows and the Linux build's output samples.
    float linuxTolerance;
};

const std::vector<Scenario>& duckingScenarios();

// Main: two partials and a little noise; sidechain: a kick every half second. Returns the four
// input channels in host order.
juce::AudioBuffer<float> makeKickDuckedInput();

// Host block sizes used for every run: one sample, odd sizes and the prepared maximum.
const std::vector<int>& blockSizePattern();

// Loads the first plug-in found in a VST3 file (on Windows the DLL inside the bundle).
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::String& path, juce::String& error);

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);

struct ScenarioRun
{
    juce::AudioBuffer<float> output; // the two main output channels
    int latencySamples = -1;
    juce::String error; // empty when the run went through
};

// Switches the sidechain on, applies the settings, prepares and processes the whole input in the
// pattern's block sizes, then lets the message thread take the latency report.
ScenarioRun runScenario (juce::AudioPluginInstance& instance, const Scenario& scenario, const juce::AudioBuffer<float>& input);

// Smallest and largest ratio of output RMS to the latency-aligned main input RMS over 10 ms windows,
// from 100 ms into the output on.
juce::Range<float> windowGainRange (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, int latencySamples);

// The Linux build's results, written by the reference generator and read by the Windows test.
struct ParameterReference
{
    juce::String name, label, defaultText;
    int numSteps = 0;
};

struct ScenarioReference
{
    juce::String name;
    int latencySamples = -1;
    juce::AudioBuffer<float> output;
};

struct Reference
{
    juce::AudioBuffer<float> input;
    std::vector<ParameterReference> parameters;
    std::vector<ScenarioReference> scenarios;
};

std::vector<ParameterReference> describeParameters (juce::AudioPluginInstance& instance);

bool writeReference (const Reference& reference, const juce::File& file);
bool readReference (const juce::File& file, Reference& reference);
} // namespace Quorvane::WindowsTests
