#include "FuzzSupport.h"

#include "engine/SpectralShapers.h"

#include <cmath>

namespace
{
using Quorvane::SpectralShape;
using Quorvane::SpectralShapers;
using QuorvaneFuzz::require;

void checkShape (const SpectralShape& shape)
{
    const auto count = shape.getNumPoints();
    require (count >= 0 && count <= SpectralShape::kMaxPoints, "point count within 0..6");

    for (int i = 0; i < count; ++i)
    {
        const auto point = shape.getPoint (i);
        require (point.frequency >= 20.0f && point.frequency <= 20000.0f, "frequency within 20..20000");
        require (point.gainDb >= 0.0f && point.gainDb <= 12.0f, "gainDb within 0..12");
        require (point.q >= 0.1f && point.q <= 10.0f, "q within 0.1..10");
        require (point.filterType >= 0 && point.filterType <= 2, "filter type 0, 1 or 2");
        require (i == 0 || shape.getPoint (i - 1).frequency <= point.frequency, "points sorted by frequency");
    }

    // 24 dB is the deepest a bin may go.
    for (int bin = 0; bin < SpectralShape::kNumBins; ++bin)
    {
        const auto value = shape.getCurveValue (bin);
        require (value >= 0.063f && value <= 1.0f, "curve value within 10^(-24/20)..1");
    }
}

void readAndCheck (SpectralShapers& shapers, const juce::ValueTree& tree)
{
    shapers.fromValueTree (tree);
    checkShape (shapers.getShape (0));

    // Whatever was read writes and reads back unchanged.
    const auto written = QuorvaneFuzz::singleLine (shapers.toValueTree());
    SpectralShapers reread;
    require (reread.fromValueTree (juce::ValueTree::fromXml (written)), "written shapes read back");
    require (QuorvaneFuzz::singleLine (reread.toValueTree()) == written, "round trip is exact");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto tree = QuorvaneFuzz::parseTree (data, size);

    SpectralShapers shapers;
    readAndCheck (shapers, tree);

    // In a state block or a preset the element is a child of the root.
    for (const auto& child : tree)
        readAndCheck (shapers, child);

    shapers.setSampleRate (96000.0);
    checkShape (shapers.getShape (0));
    return 0;
}
