#include "RenderSource.h"

#include "ReadCheckingStream.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
RenderSource::RenderSource() = default;

RenderSource::~RenderSource() = default;

juce::String RenderSource::getName() const { return role + " '" + file.getFullPathName() + "'"; }

juce::Result RenderSource::open (juce::AudioFormatManager& formats, const juce::File& fileIn, const juce::String& roleIn)
{
    file = fileIn;
    role = roleIn;
    reader.reset();
    stream = nullptr;
    nonFinite = {};

    if (file.isDirectory())
        return juce::Result::fail ("cannot read " + getName() + ": it is a folder");

    if (! file.existsAsFile())
        return juce::Result::fail ("cannot read " + getName() + ": no such file");

    auto fileStream = std::make_unique<juce::FileInputStream> (file);

    if (fileStream->failedToOpen())
        return juce::Result::fail ("cannot read " + getName() + ": " + fileStream->getStatus().getErrorMessage());

    auto checkingStream = std::make_unique<ReadCheckingStream> (std::move (fileStream));
    auto* const checking = checkingStream.get();
    reader.reset (formats.createReaderFor (std::move (checkingStream)));

    if (reader == nullptr)
        return juce::Result::fail ("cannot read " + getName() + ": not a WAV or AIFF file that can be decoded");

    stream = checking;

    if (! std::isfinite (reader->sampleRate) || reader->sampleRate < 1000.0 || reader->sampleRate > 1.0e6)
        return juce::Result::fail ("cannot read " + getName() + ": its header is damaged (sample rate "
                                   + juce::String (reader->sampleRate) + ")");

    if (reader->lengthInSamples < 0)
        return juce::Result::fail ("cannot read " + getName() + ": its header is damaged (length "
                                   + juce::String (reader->lengthInSamples) + " frames)");

    if (reader->numChannels < 1 || reader->numChannels > 2)
        return juce::Result::fail (getName() + " has " + juce::String (reader->numChannels)
                                   + " channels; only mono and stereo files are supported");

    // The readers decode these sample sizes only. Any other one makes a frame of zero bytes (a
    // division by zero) or one larger than their read buffer (a read that never ends).
    if (const auto bits = (int) reader->bitsPerSample; bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return juce::Result::fail ("cannot read " + getName() + ": it holds " + juce::String (bits)
                                   + "-bit samples; only 8, 16, 24 and 32-bit samples can be decoded");

    claimedLength = reader->lengthInSamples;
    length = countWholeFrames();
    return juce::Result::ok();
}

// The readers take a header's length on trust and fill whatever lies past the end of the file
// with silence, so a few bytes claiming gigabytes would render hours of it. Frames lie one after
// another, so the whole ones form a prefix, found by reading single frames: the last claimed one
// first (a sound file costs one read), then a binary search over the claim.
juce::int64 RenderSource::countWholeFrames()
{
    juce::AudioBuffer<float> frame ((int) reader->numChannels, 1);

    auto isWhole = [this, &frame] (juce::int64 index)
    {
        stream->forgetShortReads();
        return reader->read (frame.getArrayOfWritePointers(), (int) reader->numChannels, index, 1) && ! stream->hadShortRead();
    };

    if (claimedLength == 0 || isWhole (claimedLength - 1))
        return claimedLength;

    juce::int64 low = 0;                  // every frame before low is whole
    juce::int64 high = claimedLength - 1; // frame high is not

    while (low < high)
    {
        const auto middle = low + (high - low) / 2;

        if (isWhole (middle))
            low = middle + 1;
        else
            high = middle;
    }

    return low;
}

bool RenderSource::readStereo (float* const* destination, juce::int64 position, int numSamples)
{
    const auto available = (int) juce::jlimit<juce::int64> (0, numSamples, length - position);

    if (available > 0)
    {
        stream->forgetShortReads();

        if (! reader->read (destination, (int) reader->numChannels, position, available) || stream->hadShortRead())
            return false;

        countNonFinite (destination, position, available);
    }

    if (reader->numChannels == 1)
        std::copy (destination[0], destination[0] + numSamples, destination[1]);

    return true;
}

void RenderSource::countNonFinite (const float* const* channels, juce::int64 position, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        for (int channel = 0; channel < (int) reader->numChannels; ++channel)
        {
            const auto value = channels[channel][i];

            if (std::isfinite (value))
                continue;

            if (std::isnan (value))
                ++nonFinite.notANumber;
            else
                ++nonFinite.infinite;

            if (nonFinite.firstFrame < 0)
                nonFinite.firstFrame = position + i;
        }
    }
}
} // namespace Quorvane
