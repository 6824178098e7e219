#include "engine/PublishedShaperCurve.h"
#include "engine/SpectralShape.h"
#include "engine/SpectralShapers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using Quorvane::PublishedShaperCurve;
using Quorvane::SpectralShape;
using Quorvane::SpectralShapers;

namespace
{
using Point = SpectralShape::Point;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

juce::String singleLine (const juce::ValueTree& tree)
{
    return tree.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

std::vector<float> curveOf (const SpectralShape& shape)
{
    std::vector<float> values ((size_t) SpectralShape::kNumBins);
    shape.copyCurve (values.data(), (int) values.size());
    return values;
}

void expectSamePoint (const Point& actual, const Point& expected)
{
    EXPECT_EQ (actual.frequency, expected.frequency);
    EXPECT_EQ (actual.gainDb, expected.gainDb);
    EXPECT_EQ (actual.q, expected.q);
    EXPECT_EQ (actual.filterType, expected.filterType);
}

float dbToCurveValue (float sumDb)
{
    return std::pow (10.0f, -sumDb / 20.0f);
}

// A "SpectralShapers" element with one "SpectralShape" child built from the given children.
juce::ValueTree shapersTree (const std::vector<juce::ValueTree>& children, juce::var inputIndex = 0)
{
    juce::ValueTree shape { "SpectralShape" };
    shape.setProperty ("inputIndex", inputIndex, nullptr);

    for (const auto& child : children)
        shape.appendChild (child, nullptr);

    juce::ValueTree tree { "SpectralShapers" };
    tree.appendChild (shape, nullptr);
    return tree;
}

juce::ValueTree pointTree (juce::var frequency, juce::var gainDb, juce::var q, juce::var filterType)
{
    juce::ValueTree point { "Point" };
    point.setProperty ("frequency", frequency, nullptr);
    point.setProperty ("gainDb", gainDb, nullptr);
    point.setProperty ("q", q, nullptr);
    point.setProperty ("filterType", filterType, nullptr);
    return point;
}
} // namespace

// ----------------------------------------------------------------------------------------------
// Editing

TEST (SpectralShapeEditing, SeventhPointIsRefusedAndShapeUnchanged)
{
    SpectralShape shape;

    for (int i = 0; i < SpectralShape::kMaxPoints; ++i)
        ASSERT_GE (shape.addPoint (100.0f * (float) (i + 1), 3.0f, 1.0f, i % 3), 0);

    const auto treeBefore = singleLine (shape.toValueTree());
    const auto curveBefore = curveOf (shape);

    EXPECT_EQ (shape.addPoint (5000.0f, 12.0f, 2.0f, 0), -1);
    EXPECT_EQ (shape.getNumPoints(), SpectralShape::kMaxPoints);
    EXPECT_EQ (singleLine (shape.toValueTree()), treeBefore);
    EXPECT_EQ (curveOf (shape), curveBefore);
}

TEST (SpectralShapeEditing, AddPointClampsSortsAndReturnsIndex)
{
    struct Case
    {
        float frequency, gainDb, q;
        int filterType;
        Point expected;
        int expectedIndex;
    };

    // Each case starts from points at 100, 1000 and 5000 Hz.
    const Case cases[] = {
        { 500.0f, 6.0f, 1.0f, 0, { 500.0f, 6.0f, 1.0f, 0 }, 1 },
        { 5.0f, -3.0f, 0.01f, 1, { 20.0f, 0.0f, 0.1f, 1 }, 0 },
        { 30000.0f, 20.0f, 50.0f, 2, { 20000.0f, 12.0f, 10.0f, 2 }, 3 },
        { kInf, kInf, kInf, 2, { 20000.0f, 12.0f, 10.0f, 2 }, 3 },
        { -kInf, -kInf, -kInf, 1, { 20.0f, 0.0f, 0.1f, 1 }, 0 },
        // NaN falls back to the read defaults; the first point within 0.1 Hz is the older one.
        { kNaN, kNaN, kNaN, 0, { 1000.0f, 0.0f, 1.0f, 0 }, 1 },
        { 1000.05f, 3.0f, 2.0f, 0, { 1000.05f, 3.0f, 2.0f, 0 }, 1 },
        { 999.8f, 3.0f, 2.0f, 0, { 999.8f, 3.0f, 2.0f, 0 }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "frequency " << c.frequency << " gain " << c.gainDb << " q " << c.q);
        SpectralShape shape;
        shape.addPoint (5000.0f, 1.0f, 1.0f, 0);
        shape.addPoint (100.0f, 1.0f, 1.0f, 0);
        shape.addPoint (1000.0f, 1.0f, 1.0f, 0);

        EXPECT_EQ (shape.addPoint (c.frequency, c.gainDb, c.q, c.filterType), c.expectedIndex);
        ASSERT_EQ (shape.getNumPoints(), 4);

        for (int i = 1; i < shape.getNumPoints(); ++i)
            EXPECT_LE (shape.getPoint (i - 1).frequency, shape.getPoint (i).frequency);

        bool found = false;

        for (int i = 0; i < shape.getNumPoints(); ++i)
        {
            const auto p = shape.getPoint (i);
            found = found
                    || (p.frequency == c.expected.frequency && p.gainDb == c.expected.gainDb
                        && p.q == c.expected.q && p.filterType == c.expected.filterType);
        }

        EXPECT_TRUE (found);
    }
}

TEST (SpectralShapeEditing, UpdateAndRemoveKeepTypeResortAndIgnoreBadIndices)
{
    SpectralShape shape;
    shape.addPoint (100.0f, 6.0f, 1.0f, SpectralShape::kLowShelf);
    shape.addPoint (8000.0f, 6.0f, 1.0f, SpectralShape::kHighShelf);

    // Moving the low shelf above the high shelf re-sorts; the type travels with the point.
    shape.updatePoint (0, 12000.0f, 40.0f, 0.0f);
    expectSamePoint (shape.getPoint (0), { 8000.0f, 6.0f, 1.0f, SpectralShape::kHighShelf });
    expectSamePoint (shape.getPoint (1), { 12000.0f, 12.0f, 0.1f, SpectralShape::kLowShelf });

    const auto treeBefore = singleLine (shape.toValueTree());
    const auto curveBefore = curveOf (shape);

    for (const int badIndex : { -1, 2, 99 })
    {
        shape.updatePoint (badIndex, 500.0f, 3.0f, 1.0f);
        shape.removePoint (badIndex);
    }

    EXPECT_EQ (singleLine (shape.toValueTree()), treeBefore);
    EXPECT_EQ (curveOf (shape), curveBefore);

    // An index out of range reads as the default point.
    expectSamePoint (shape.getPoint (-1), Point {});
    expectSamePoint (shape.getPoint (2), Point {});

    shape.removePoint (0);
    ASSERT_EQ (shape.getNumPoints(), 1);
    expectSamePoint (shape.getPoint (0), { 12000.0f, 12.0f, 0.1f, SpectralShape::kLowShelf });

    shape.removePoint (0);
    EXPECT_EQ (shape.getNumPoints(), 0);

    for (const auto value : curveOf (shape))
        ASSERT_EQ (value, 1.0f);
}

// ----------------------------------------------------------------------------------------------
// Curve

TEST (SpectralShapeCurve, LowShelfAt200HzFullDepthBelow100AndNoneAbove400)
{
    SpectralShape shape;
    shape.addPoint (200.0f, 6.0f, 1.0f, SpectralShape::kLowShelf);
    const auto fullDepth = dbToCurveValue (6.0f);
    EXPECT_NEAR (fullDepth, 0.501f, 0.0005f);

    int shapedBelow100 = 0;

    for (int bin = 0; bin < SpectralShape::kNumBins; ++bin)
    {
        const auto f = shape.binFrequency (bin);
        const auto value = shape.getCurveValue (bin);
        SCOPED_TRACE (testing::Message() << "bin " << bin << " at " << f << " Hz");

        if (f < 20.0f)
            EXPECT_EQ (value, 1.0f);
        else if (f <= 100.0f)
        {
            EXPECT_EQ (value, fullDepth);
            ++shapedBelow100;
        }
        else if (f >= 400.0f)
            EXPECT_EQ (value, 1.0f);
        else
            EXPECT_TRUE (value > fullDepth && value < 1.0f);
    }

    EXPECT_EQ (shapedBelow100, 4); // 21.5, 43.1, 64.6 and 86.1 Hz at 44.1 kHz
    EXPECT_NEAR (SpectralShape::pointContributionDb (shape.getPoint (0), 200.0f), 3.0f, 1.0e-5f);
}

TEST (SpectralShapeCurve, PointContributionsAtCharacteristicFrequencies)
{
    struct Case
    {
        const char* name;
        Point point;
        float frequency;
        float expectedDb;
    };

    const auto halfOctaveAbove1k = 1000.0f * std::pow (2.0f, 0.5f / 2.0f); // one standard deviation at q 2
    const Case cases[] = {
        { "bell at its centre", { 1000.0f, 9.0f, 2.0f, SpectralShape::kBell }, 1000.0f, 9.0f },
        { "bell one deviation up", { 1000.0f, 9.0f, 2.0f, SpectralShape::kBell }, halfOctaveAbove1k, 9.0f * std::exp (-0.5f) },
        { "bell far away", { 1000.0f, 9.0f, 2.0f, SpectralShape::kBell }, 20000.0f, 0.0f },
        { "unknown type is a bell", { 1000.0f, 9.0f, 2.0f, 7 }, 1000.0f, 9.0f },
        { "high shelf below its band", { 1000.0f, 6.0f, 1.0f, SpectralShape::kHighShelf }, 500.0f, 0.0f },
        { "high shelf at its corner", { 1000.0f, 6.0f, 1.0f, SpectralShape::kHighShelf }, 1000.0f, 3.0f },
        { "high shelf above its band", { 1000.0f, 6.0f, 1.0f, SpectralShape::kHighShelf }, 2000.0f, 6.0f },
        { "narrow high shelf", { 1000.0f, 6.0f, 4.0f, SpectralShape::kHighShelf }, 1000.0f * std::pow (2.0f, 0.25f), 6.0f },
        { "low shelf at its corner", { 1000.0f, 6.0f, 1.0f, SpectralShape::kLowShelf }, 1000.0f, 3.0f },
        { "low shelf below its band", { 1000.0f, 6.0f, 1.0f, SpectralShape::kLowShelf }, 499.0f, 6.0f },
        { "gain below 0.01 dB contributes nothing", { 1000.0f, 0.009f, 1.0f, SpectralShape::kBell }, 1000.0f, 0.0f },
        { "gain of 0.01 dB counts", { 1000.0f, 0.01f, 1.0f, SpectralShape::kBell }, 1000.0f, 0.01f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (SpectralShape::pointContributionDb (c.point, c.frequency), c.expectedDb, 1.0e-5f);
    }
}

TEST (SpectralShapeCurve, PointsAddInDbBeforeTheClamp)
{
    SpectralShape twoShelves;
    twoShelves.addPoint (200.0f, 6.0f, 1.0f, SpectralShape::kLowShelf);
    twoShelves.addPoint (200.0f, 6.0f, 1.0f, SpectralShape::kLowShelf);
    EXPECT_EQ (twoShelves.getCurveValue (2), dbToCurveValue (12.0f)); // 43 Hz

    // Three 12 dB bells reach 36 dB at their centre, limited to 24 dB; the flanks add unclamped.
    SpectralShape threeBells;
    for (int i = 0; i < 3; ++i)
        threeBells.addPoint (1000.0f, 12.0f, 1.0f, SpectralShape::kBell);

    const auto point = threeBells.getPoint (0);
    int clampedBins = 0;

    for (int bin = 1; bin < SpectralShape::kNumBins; ++bin)
    {
        const auto f = threeBells.binFrequency (bin);
        const auto each = SpectralShape::pointContributionDb (point, f);
        const auto sum = each + each + each;
        clampedBins += sum > 24.0f ? 1 : 0;
        ASSERT_EQ (threeBells.getCurveValue (bin), dbToCurveValue (std::min (sum, 24.0f))) << "bin " << bin;
    }

    EXPECT_GT (clampedBins, 0);
    EXPECT_EQ (threeBells.getCurveValue (46), dbToCurveValue (24.0f)); // 990.5 Hz
}

TEST (SpectralShapeCurve, BinsBelow20HzStayFlatAtEverySampleRate)
{
    struct Case
    {
        double sampleRate;
        bool bin1Shaped;
    };

    // Bin 1 lies at sampleRate / 2048: below 20 Hz under 40960 Hz.
    const Case cases[] = { { 22050.0, false }, { 40000.0, false }, { 40960.0, true }, { 44100.0, true }, { 96000.0, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz");
        SpectralShape shape;
        shape.setSampleRate (c.sampleRate);
        shape.addPoint (1000.0f, 6.0f, 1.0f, SpectralShape::kLowShelf);

        EXPECT_EQ (shape.getSampleRate(), c.sampleRate);
        EXPECT_EQ (shape.binFrequency (1), (float) c.sampleRate / 2048.0f);
        EXPECT_EQ (shape.getCurveValue (0), 1.0f);
        EXPECT_EQ (shape.getCurveValue (1), c.bin1Shaped ? dbToCurveValue (6.0f) : 1.0f);
        EXPECT_EQ (shape.getCurveValue (-1), 1.0f);
        EXPECT_EQ (shape.getCurveValue (SpectralShape::kNumBins), 1.0f);
    }
}

TEST (SpectralShapeCurve, SampleRateChangeRebuildsAndBadRatesAreIgnored)
{
    SpectralShape shape;
    shape.addPoint (2000.0f, 12.0f, 3.0f, SpectralShape::kBell);
    const auto at44k = curveOf (shape);

    shape.setSampleRate (96000.0);
    EXPECT_NE (curveOf (shape), at44k);
    const auto at96k = curveOf (shape);

    for (const double bad : { 0.0, -48000.0, (double) kNaN, (double) kInf, 1.0e300 })
    {
        shape.setSampleRate (bad);
        EXPECT_EQ (shape.getSampleRate(), 96000.0);
        EXPECT_EQ (curveOf (shape), at96k);
    }

    shape.setSampleRate (44100.0);
    EXPECT_EQ (curveOf (shape), at44k);
}

// ----------------------------------------------------------------------------------------------
// Trees

TEST (SpectralShapersTree, WritesInputZeroAndRoundTripsExactly)
{
    SpectralShapers written;
    auto& shape = written.getShape (0);
    shape.addPoint (1234.567f, 11.99f, 0.7f, SpectralShape::kHighShelf);
    shape.addPoint (20.0f, 0.0f, 10.0f, SpectralShape::kLowShelf);
    shape.addPoint (19999.9f, 0.333333f, 0.1f, SpectralShape::kBell);

    const auto tree = written.toValueTree();
    ASSERT_TRUE (tree.hasType ("SpectralShapers"));
    ASSERT_EQ (tree.getNumChildren(), 1);
    const auto shapeTree = tree.getChild (0);
    EXPECT_TRUE (shapeTree.hasType ("SpectralShape"));
    EXPECT_EQ ((int) shapeTree.getProperty ("inputIndex"), 0);
    ASSERT_EQ (shapeTree.getNumChildren(), 3);

    const auto firstPoint = shapeTree.getChild (0);
    ASSERT_EQ (firstPoint.getNumProperties(), 4);
    EXPECT_EQ (firstPoint.getPropertyName (0).toString(), "frequency");
    EXPECT_EQ (firstPoint.getPropertyName (1).toString(), "gainDb");
    EXPECT_EQ (firstPoint.getPropertyName (2).toString(), "q");
    EXPECT_EQ (firstPoint.getPropertyName (3).toString(), "filterType");

    // Through XML text, as in a saved project, every float comes back bit for bit.
    const auto xml = singleLine (tree);
    EXPECT_TRUE (xml.contains ("q=\"0.7\"")) << xml;

    SpectralShapers read;
    ASSERT_TRUE (read.fromValueTree (juce::ValueTree::fromXml (xml)));
    ASSERT_EQ (read.getShape (0).getNumPoints(), 3);

    for (int i = 0; i < 3; ++i)
        expectSamePoint (read.getShape (0).getPoint (i), shape.getPoint (i));

    EXPECT_EQ (curveOf (read.getShape (0)), curveOf (shape));
    EXPECT_EQ (singleLine (read.toValueTree()), xml);
}

TEST (SpectralShapersTree, EmptyShapeIsWrittenWithOnlyItsInputIndex)
{
    SpectralShapers shapers;
    EXPECT_EQ (singleLine (shapers.toValueTree()), "<SpectralShapers><SpectralShape inputIndex=\"0\"/></SpectralShapers>");

    // Reading that element empties a drawn shape and flattens its curve.
    shapers.getShape (0).addPoint (300.0f, 6.0f, 1.0f, 0);
    ASSERT_TRUE (shapers.fromValueTree (juce::ValueTree::fromXml ("<SpectralShapers><SpectralShape inputIndex=\"0\"/></SpectralShapers>")));
    EXPECT_EQ (shapers.getShape (0).getNumPoints(), 0);

    for (const auto value : curveOf (shapers.getShape (0)))
        ASSERT_EQ (value, 1.0f);
}

TEST (SpectralShapersTree, PointAttributesAreClampedOrDefaultedWhenRead)
{
    struct Case
    {
        const char* attributes;
        Point expected;
    };

    const Case cases[] = {
        { R"(frequency="250" gainDb="-6" q="2" filterType="1")", { 250.0f, 0.0f, 2.0f, 1 } },
        { R"(frequency="250" gainDb="20" q="2" filterType="2")", { 250.0f, 12.0f, 2.0f, 2 } },
        { R"(frequency="5" gainDb="3" q="0.01" filterType="0")", { 20.0f, 3.0f, 0.1f, 0 } },
        { R"(frequency="30000" gainDb="3" q="50" filterType="0")", { 20000.0f, 3.0f, 10.0f, 0 } },
        { "", { 1000.0f, 0.0f, 1.0f, 0 } },
        { R"(filterType="3")", { 1000.0f, 0.0f, 1.0f, 0 } },
        { R"(filterType="-1")", { 1000.0f, 0.0f, 1.0f, 0 } },
        { R"(filterType="1.9")", { 1000.0f, 0.0f, 1.0f, 1 } },
        { R"(filterType="-2147483648")", { 1000.0f, 0.0f, 1.0f, 0 } },
        { R"(filterType="99999999999")", { 1000.0f, 0.0f, 1.0f, 0 } },
        { R"(filterType="1e300")", { 1000.0f, 0.0f, 1.0f, 0 } },
        { R"(frequency="nan" gainDb="nan" q="nan")", { 1000.0f, 0.0f, 1.0f, 0 } },
        { R"(frequency="inf" gainDb="inf" q="inf")", { 1000.0f, 0.0f, 1.0f, 0 } },
        { R"(frequency="-inf" gainDb="-inf" q="-inf")", { 1000.0f, 0.0f, 1.0f, 0 } },
        { R"(frequency="1e999" gainDb="-1e999" q="1e-999")", { 1000.0f, 0.0f, 0.1f, 0 } },
        { R"(frequency="loud" gainDb="-0" q="")", { 1000.0f, 0.0f, 1.0f, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        const auto xml = juce::String ("<SpectralShapers><SpectralShape inputIndex=\"0\"><Point ") + c.attributes
                         + "/></SpectralShape></SpectralShapers>";
        const auto tree = juce::ValueTree::fromXml (xml);
        ASSERT_TRUE (tree.isValid());

        SpectralShapers shapers;
        ASSERT_TRUE (shapers.fromValueTree (tree));
        ASSERT_EQ (shapers.getShape (0).getNumPoints(), 1);
        const auto point = shapers.getShape (0).getPoint (0);
        expectSamePoint (point, c.expected);
        EXPECT_FALSE (std::signbit (point.gainDb));

        for (const auto value : curveOf (shapers.getShape (0)))
            ASSERT_TRUE (value > 0.0f && value <= 1.0f);
    }
}

TEST (SpectralShapersTree, ElementsThatAreNotInputZerosShapeChangeNothing)
{
    const std::vector<std::pair<const char*, juce::ValueTree>> cases = {
        { "invalid tree", juce::ValueTree() },
        { "another element", juce::ValueTree::fromXml (R"(<GainEnvelope><SpectralShape inputIndex="0"/></GainEnvelope>)") },
        { "bare shape without container", juce::ValueTree::fromXml (R"(<SpectralShape inputIndex="0"/>)") },
        { "container without children", juce::ValueTree ("SpectralShapers") },
        { "first child for input 1", shapersTree ({ pointTree (500, 6, 1, 0) }, 1) },
        { "first child for input -1", shapersTree ({ pointTree (500, 6, 1, 0) }, -1) },
        { "first child index out of int range", shapersTree ({ pointTree (500, 6, 1, 0) }, 1.0e12) },
    };

    for (const auto& [name, tree] : cases)
    {
        SCOPED_TRACE (name);
        SpectralShapers shapers;
        shapers.getShape (0).addPoint (300.0f, 6.0f, 1.0f, SpectralShape::kLowShelf);
        const auto before = singleLine (shapers.toValueTree());
        const auto curveBefore = curveOf (shapers.getShape (0));

        EXPECT_FALSE (shapers.fromValueTree (tree));
        EXPECT_EQ (singleLine (shapers.toValueTree()), before);
        EXPECT_EQ (curveOf (shapers.getShape (0)), curveBefore);
    }
}

TEST (SpectralShapersTree, OnlyTheFirstChildAndItsFirstSixChildrenAreRead)
{
    // The second shape element is never looked at.
    {
        auto tree = shapersTree ({ pointTree (500, 6, 1, 0) });
        juce::ValueTree second { "SpectralShape" };
        second.setProperty ("inputIndex", 0, nullptr);
        second.appendChild (pointTree (9000, 6, 1, 0), nullptr);
        tree.appendChild (second, nullptr);

        SpectralShapers shapers;
        ASSERT_TRUE (shapers.fromValueTree (tree));
        ASSERT_EQ (shapers.getShape (0).getNumPoints(), 1);
        EXPECT_EQ (shapers.getShape (0).getPoint (0).frequency, 500.0f);
    }

    // A first child of another type with input index 0 empties the shape.
    {
        juce::ValueTree tree { "SpectralShapers" };
        juce::ValueTree other { "Something" };
        other.appendChild (pointTree (500, 6, 1, 0), nullptr);
        tree.appendChild (other, nullptr);

        SpectralShapers shapers;
        shapers.getShape (0).addPoint (300.0f, 6.0f, 1.0f, 0);
        ASSERT_TRUE (shapers.fromValueTree (tree));
        EXPECT_EQ (shapers.getShape (0).getNumPoints(), 0);
    }

    // Non-point children use up places among the six; nested children are ignored; the result is sorted.
    {
        auto nested = pointTree (7000, 1, 1, 0);
        nested.appendChild (pointTree (50, 12, 1, 1), nullptr);
        const auto tree = shapersTree ({ pointTree (4000, 1, 1, 0), juce::ValueTree ("Note"), nested,
                                         pointTree (60, 2, 1, 1), juce::ValueTree ("Point"), pointTree (900, 3, 1, 2),
                                         pointTree (30, 4, 1, 0), pointTree (40, 5, 1, 0) });
        SpectralShapers shapers;
        ASSERT_TRUE (shapers.fromValueTree (tree));

        const float expectedFrequencies[] = { 60.0f, 900.0f, 1000.0f, 4000.0f, 7000.0f };
        ASSERT_EQ (shapers.getShape (0).getNumPoints(), 5);

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (shapers.getShape (0).getPoint (i).frequency, expectedFrequencies[i]);
    }

    // Thousands of points: the first six, and the curve stays finite.
    {
        std::vector<juce::ValueTree> many;

        for (int i = 0; i < 5000; ++i)
            many.push_back (pointTree (20000 - i, 12, 10, i % 3));

        SpectralShapers shapers;
        ASSERT_TRUE (shapers.fromValueTree (shapersTree (many)));
        ASSERT_EQ (shapers.getShape (0).getNumPoints(), SpectralShape::kMaxPoints);
        EXPECT_EQ (shapers.getShape (0).getPoint (0).frequency, 19995.0f);
        EXPECT_EQ (shapers.getShape (0).getPoint (5).frequency, 20000.0f);
    }
}

// ----------------------------------------------------------------------------------------------
// Publishing and threads

TEST (PublishedShaperCurve, PublishFillsTheBackHalfThenSwitches)
{
    PublishedShaperCurve published;
    EXPECT_EQ (published.getIndex(), 0);

    std::vector<float> read ((size_t) PublishedShaperCurve::kNumValues, 0.0f);
    EXPECT_EQ (published.read (read.data(), (int) read.size()), PublishedShaperCurve::kNumValues);
    for (const auto value : read)
        ASSERT_EQ (value, 1.0f);

    SpectralShape shape;
    shape.addPoint (500.0f, 9.0f, 1.0f, SpectralShape::kLowShelf);
    published.publish (shape);
    EXPECT_EQ (published.getIndex(), 1);
    published.read (read.data(), (int) read.size());
    EXPECT_EQ (read, curveOf (shape));
    EXPECT_EQ (published.getValue (3), shape.getCurveValue (3));
    EXPECT_EQ (published.getValue (-1), 1.0f);
    EXPECT_EQ (published.getValue (PublishedShaperCurve::kNumValues), 1.0f);

    // A short curve fills the rest with 1; a null pointer publishes a flat curve.
    const float shortCurve[] = { 0.5f, 0.25f };
    published.publish (shortCurve, 2);
    EXPECT_EQ (published.getIndex(), 0);
    EXPECT_EQ (published.getValue (0), 0.5f);
    EXPECT_EQ (published.getValue (1), 0.25f);
    EXPECT_EQ (published.getValue (2), 1.0f);

    published.publish (nullptr, 1025);
    EXPECT_EQ (published.getIndex(), 1);
    EXPECT_EQ (published.getValue (0), 1.0f);
    EXPECT_EQ (published.read (nullptr, 10), 0);
    EXPECT_EQ (published.read (read.data(), 3), 3);
}

TEST (SpectralShapeThreads, PrepareOnTheAudioThreadMeetsEditsAndReads)
{
    SpectralShapers shapers;
    PublishedShaperCurve published;
    std::atomic<bool> stop { false };
    std::atomic<int> badValues { 0 };

    // The audio thread re-prepares at alternating rates and reads both curves.
    std::thread audio ([&]
    {
        float frame[PublishedShaperCurve::kNumValues];
        int round = 0;

        while (! stop.load())
        {
            if (++round % 8 == 0)
                shapers.setSampleRate (round % 16 == 0 ? 44100.0 : 96000.0);

            published.read (frame, PublishedShaperCurve::kNumValues);

            for (int bin = 0; bin < SpectralShape::kNumBins; ++bin)
            {
                const auto own = shapers.getShape (0).getCurveValue (bin);
                if (! (own > 0.0f && own <= 1.0f) || ! (frame[bin] > 0.0f && frame[bin] <= 1.0f))
                    badValues.fetch_add (1);
            }
        }
    });

    SpectralShapers editorCopy;
    auto& shape = editorCopy.getShape (0);

    for (int i = 0; i < 100; ++i)
    {
        if (shape.addPoint (100.0f + 37.0f * (float) i, (float) (i % 13), 0.5f, i % 3) < 0)
            shape.removePoint (i % SpectralShape::kMaxPoints);

        published.publish (shape);
        shapers.fromValueTree (editorCopy.toValueTree());
        EXPECT_EQ (singleLine (shapers.toValueTree()), singleLine (editorCopy.toValueTree()));
    }

    stop.store (true);
    audio.join();
    EXPECT_EQ (badValues.load(), 0);
}
