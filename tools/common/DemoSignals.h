#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace Quorvane
{
// Synthesises the demonstration pair the renderer and the benchmarks share: a sustained pad with a
// bass line on the main signal, and a four-on-the-floor kick with an off-beat hi-hat on the
// sidechain, both stereo and at kTempoBpm. The result depends only on the arguments, so every run
// (and every machine) renders the same audio.
class DemoSignals
{
public:
    static constexpr double kTempoBpm = 120.0;

    struct Pair
    {
        juce::AudioBuffer<float> main;
        juce::AudioBuffer<float> sidechain;
    };

    // Any thread. Both buffers are stereo and seconds × sampleRate samples long (rounded).
    static Pair generate (double seconds, double sampleRate);
};
} // namespace Quorvane
