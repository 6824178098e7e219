#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Quorvane
{
// Message thread. The 28 host parameters in host order; their IDs, ranges and defaults are stored in
// host projects and preset files, so none may change.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace Quorvane
