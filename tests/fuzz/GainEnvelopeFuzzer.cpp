#include "FuzzSupport.h"

#include "engine/GainEnvelope.h"

#include <algorithm>
#include <cmath>

namespace
{
using Quorvane::GainEnvelope;
using QuorvaneFuzz::require;

void checkEnvelope (const GainEnvelope& envelope)
{
    const auto length = envelope.getLength();
    require (std::isfinite (length), "length finite");

    const auto points = envelope.getPoints();
    require (! points.empty() && points.size() <= (size_t) GainEnvelope::kMaxPoints, "1..16 points");

    for (size_t i = 0; i < points.size(); ++i)
    {
        require (points[i].time >= 0.0f && points[i].time <= std::max (0.0f, length), "time within 0..length");
        require (points[i].gain >= 0.0f && points[i].gain <= 1.0f, "gain within 0..1");
        require (i == 0 || points[i - 1].time <= points[i].time, "points sorted by time");
    }

    const auto written = QuorvaneFuzz::singleLine (envelope.toValueTree());
    GainEnvelope reread;
    require (reread.fromValueTree (juce::ValueTree::fromXml (written)), "written envelope reads back");
    require (QuorvaneFuzz::singleLine (reread.toValueTree()) == written, "round trip is exact");
}

void readAndCheck (const juce::ValueTree& tree)
{
    GainEnvelope envelope;
    envelope.fromValueTree (tree);
    checkEnvelope (envelope);

    // The lengths the parameter can hand over, and one just inside the change threshold.
    const auto readLength = envelope.getLength();

    for (const auto newLength : { 10.0f, 1000.0f, readLength * 1.5f, readLength + 0.0005f, 200.0f })
    {
        envelope.setLength (newLength);
        checkEnvelope (envelope);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto tree = QuorvaneFuzz::parseTree (data, size);
    readAndCheck (tree);

    // In a state block or a preset the element is a child of the root.
    for (const auto& child : tree)
        readAndCheck (child);

    return 0;
}
