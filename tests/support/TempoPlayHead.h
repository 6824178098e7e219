#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace QuorvaneTestSupport
{
// A playing transport at a tempo the test sets between blocks.
class TempoPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }

    double bpm = 120.0;
};
} // namespace QuorvaneTestSupport
