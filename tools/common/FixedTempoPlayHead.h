#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace Quorvane
{
// The play head of an offline render: a transport that plays from the start at one tempo in 4/4,
// moved along by the renderer before every block.
class FixedTempoPlayHead final : public juce::AudioPlayHead
{
public:
    // The tempi the tools take on their command lines.
    static constexpr double kMinTempo = 1.0;
    static constexpr double kMaxTempo = 999.0;

    // Message thread.
    FixedTempoPlayHead (double tempoBpm, double sampleRate);

    // Render thread, between blocks. The first sample of the next block.
    void setPosition (juce::int64 sampleIndex) noexcept { position = sampleIndex; }

    // Audio thread (the processor asks once per block).
    juce::Optional<PositionInfo> getPosition() const override;

private:
    double tempoBpm;
    double sampleRate;
    juce::int64 position = 0;
};
} // namespace Quorvane
