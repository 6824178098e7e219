#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace Quorvane
{
// Multi-channel ring-buffer delay of whole samples, up to the 25 ms lookahead maximum.
// Each step writes the new sample before reading, so a delay of 0 passes samples through.
class LookaheadDelay
{
public:
    static constexpr double maxDelayMs = 25.0;

    // Sizes every ring for the rate and block size and sets the delay to its maximum.
    // Audio thread before processing (prepareToPlay).
    void prepare (double sampleRate, int maxBlockSize, int numChannels);

    // Delay in ms, rounded to whole samples (halves away from zero) and held within
    // 0 .. the 25 ms maximum so a read never leaves the ring. Audio thread.
    void setDelayMs (float ms) noexcept;

    // Zeroes every ring and write position. Audio thread.
    void clear() noexcept;

    // Delays the first min(numChannels, buffer channels) channels in place. Audio thread.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // Delays numSamples of one channel in place. Audio thread.
    void processChannel (int channel, float* samples, int numSamples) noexcept;

    // One step on one channel's ring: returns the sample written delaySamples steps ago.
    // Audio thread.
    float processSample (int channel, float x) noexcept
    {
        auto& ring = channels[(size_t) channel];
        auto& w = writePositions[(size_t) channel];

        ring[(size_t) w] = x;
        auto r = w - delaySamples;

        if (r < 0)
            r += bufferSize;

        const auto y = ring[(size_t) r];

        if (++w >= bufferSize)
            w = 0;

        return y;
    }

    // Any thread that owns the object.
    int getDelaySamples() const noexcept { return delaySamples; }
    int getBufferSize() const noexcept { return bufferSize; }
    int getNumChannels() const noexcept { return (int) channels.size(); }

private:
    std::vector<std::vector<float>> channels;
    std::vector<int> writePositions;
    int delaySamples = 0;
    int bufferSize = 0;
    double sampleRate = 44100.0;
    int maxDelaySamples = 0;
};

// The lookahead of one engine: the main signal is delayed by the lookahead while the input is
// enabled, the sidechain is not. Only a change of more than 0.001 ms is applied;
// lastAppliedMs is the engine's record of the value in force. Audio thread.
void applyLookahead (LookaheadDelay& mainDelay, LookaheadDelay& sidechainDelay, float& lastAppliedMs,
                     bool inputEnabled, float lookaheadMs) noexcept;
} // namespace Quorvane
