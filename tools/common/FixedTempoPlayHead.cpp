#include "FixedTempoPlayHead.h"

namespace Quorvane
{
FixedTempoPlayHead::FixedTempoPlayHead (double tempo, double rate)
    : tempoBpm (tempo),
      sampleRate (rate)
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> FixedTempoPlayHead::getPosition() const
{
    const auto seconds = (double) position / sampleRate;
    const auto quarterNotes = seconds * tempoBpm / 60.0;

    PositionInfo info;
    info.setBpm (tempoBpm);
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setTimeInSamples (position);
    info.setTimeInSeconds (seconds);
    info.setPpqPosition (quarterNotes);
    info.setPpqPositionOfLastBarStart (4.0 * std::floor (quarterNotes / 4.0));
    info.setIsPlaying (true);
    return info;
}
} // namespace Quorvane
