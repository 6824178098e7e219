#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Quorvane
{
// Passes every call through to a file's stream and remembers whether a read came back short, so
// that what an audio reader believes about a file can be checked against what the file holds:
// the readers fill a short read with silence and report success.
class ReadCheckingStream : public juce::InputStream
{
public:
    explicit ReadCheckingStream (std::unique_ptr<juce::InputStream> source);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destination, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;
    void skipNextBytes (juce::int64 numBytesToSkip) override;

    // The thread that reads. Starts a new check.
    void forgetShortReads() noexcept { shortRead = false; }

    // The thread that reads. True when a read since forgetShortReads() returned fewer bytes than asked for.
    bool hadShortRead() const noexcept { return shortRead; }

private:
    std::unique_ptr<juce::InputStream> source;
    bool shortRead = false;
};
} // namespace Quorvane
