#include "ReadCheckingStream.h"

namespace Quorvane
{
ReadCheckingStream::ReadCheckingStream (std::unique_ptr<juce::InputStream> sourceIn) : source (std::move (sourceIn))
{
    jassert (source != nullptr);
}

juce::int64 ReadCheckingStream::getTotalLength() { return source->getTotalLength(); }

bool ReadCheckingStream::isExhausted() { return source->isExhausted(); }

int ReadCheckingStream::read (void* destination, int maxBytesToRead)
{
    const auto bytesRead = source->read (destination, maxBytesToRead);

    if (bytesRead < maxBytesToRead)
        shortRead = true;

    return bytesRead;
}

juce::int64 ReadCheckingStream::getPosition() { return source->getPosition(); }

bool ReadCheckingStream::setPosition (juce::int64 newPosition) { return source->setPosition (newPosition); }

void ReadCheckingStream::skipNextBytes (juce::int64 numBytesToSkip) { source->skipNextBytes (numBytesToSkip); }
} // namespace Quorvane
