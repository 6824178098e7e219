#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace Quorvane
{
class ReadCheckingStream;

// One audio input of a render. Its header's length is believed only as far as the file really
// holds whole frames, and every sample handed on is checked for NaN and infinity, so that a
// damaged file is rendered for what it is and said to be damaged.
class RenderSource
{
public:
    struct NonFiniteSamples
    {
        juce::int64 notANumber = 0;
        juce::int64 infinite = 0;
        juce::int64 firstFrame = -1; // the frame of the first one, -1 while there is none

        juce::int64 total() const noexcept { return notANumber + infinite; }
    };

    RenderSource();
    ~RenderSource();

    // Message thread. Opens file under role ("MAIN", "SC"), refuses what cannot be decoded or
    // is not mono or stereo, and counts the whole frames the file holds.
    juce::Result open (juce::AudioFormatManager& formats, const juce::File& file, const juce::String& role);

    // Message thread, after open() succeeded. [position, position + numSamples) into two channels:
    // what lies past the frames the file holds stays silent and a mono source fills both. Fails
    // when the file no longer holds what open() found.
    bool readStereo (float* const* destination, juce::int64 position, int numSamples);

    // The role and the quoted path, as messages name this input.
    juce::String getName() const;

    double getSampleRate() const noexcept { return reader->sampleRate; }

    // The whole frames the file holds: what is rendered.
    juce::int64 getLength() const noexcept { return length; }

    // The frames the file's header claims; more than getLength() when the file was cut short.
    juce::int64 getClaimedLength() const noexcept { return claimedLength; }

    // What readStereo() has met so far.
    const NonFiniteSamples& getNonFiniteSamples() const noexcept { return nonFinite; }

private:
    juce::int64 countWholeFrames();
    void countNonFinite (const float* const* channels, juce::int64 position, int numSamples) noexcept;

    juce::File file;
    juce::String role;
    std::unique_ptr<juce::AudioFormatReader> reader;
    ReadCheckingStream* stream = nullptr; // owned by reader
    juce::int64 length = 0;
    juce::int64 claimedLength = 0;
    NonFiniteSamples nonFinite;
};
} // namespace Quorvane
