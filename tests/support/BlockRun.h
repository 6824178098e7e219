#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <vector>

namespace QuorvaneTestSupport
{
// Feeds a processor (the product's own or a hosted one) numSamples in blocks: main(n) on both main
// channels, sidechain(n) on both sidechain channels, n counting on from position. Each block goes
// through processBlockBypassed when bypassed. Returns the left output; the right one is appended
// to right when given.
inline std::vector<float> runBlocks (juce::AudioProcessor& processor, int blockSize, int& position, int numSamples,
                                     bool bypassed, const std::function<float (int)>& main,
                                     const std::function<float (int)>& sidechain, std::vector<float>* right = nullptr)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, main (position + i));
            buffer.setSample (1, i, main (position + i));
            buffer.setSample (2, i, sidechain (position + i));
            buffer.setSample (3, i, sidechain (position + i));
        }
        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            out.push_back (buffer.getSample (0, i));
            if (right != nullptr)
                right->push_back (buffer.getSample (1, i));
        }
        position += blockSize;
    }
    return out;
}

// The index of the sample of largest magnitude (the first of equals).
inline int loudestSample (const std::vector<float>& x)
{
    size_t best = 0;
    for (size_t n = 1; n < x.size(); ++n)
        if (std::abs (x[n]) > std::abs (x[best]))
            best = n;
    return (int) best;
}
} // namespace QuorvaneTestSupport
