#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace QuorvaneTestSupport
{
// The state block a host saves for processor.
inline juce::MemoryBlock saveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Hands processor a state block as a host restoring a project does.
inline void restoreState (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace QuorvaneTestSupport
