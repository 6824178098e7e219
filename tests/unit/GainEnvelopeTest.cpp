#include "engine/GainEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using Quorvane::GainEnvelope;

namespace
{
using Point = GainEnvelope::Point;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const std::vector<Point> defaultPoints { { 0.0f, 1.0f }, { 2.0f, 0.0f }, { 20.0f, 0.0f }, { 200.0f, 1.0f } };

juce::String singleLine (const juce::ValueTree& tree)
{
    return tree.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

void expectPoints (const GainEnvelope& envelope, const std::vector<Point>& expected)
{
    const auto actual = envelope.getPoints();
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (actual[i].time, expected[i].time) << "point " << i;
        EXPECT_EQ (actual[i].gain, expected[i].gain) << "point " << i;
    }
}

void expectDefaultShape (const GainEnvelope& envelope)
{
    EXPECT_EQ (envelope.getLength(), 200.0f);
    expectPoints (envelope, defaultPoints);
}

juce::ValueTree envelopeTree (juce::var length, const std::vector<std::pair<juce::var, juce::var>>& points)
{
    juce::ValueTree tree { "GainEnvelope" };

    if (! length.isVoid())
        tree.setProperty ("length", length, nullptr);

    for (const auto& [time, gain] : points)
    {
        juce::ValueTree point { "Point" };
        if (! time.isVoid())
            point.setProperty ("time", time, nullptr);
        if (! gain.isVoid())
            point.setProperty ("gain", gain, nullptr);
        tree.appendChild (point, nullptr);
    }

    return tree;
}
} // namespace

TEST (GainEnvelopeShape, StartsAtTheDefaultAndResetsToIt)
{
    GainEnvelope envelope;
    expectDefaultShape (envelope);

    ASSERT_TRUE (envelope.fromValueTree (envelopeTree (50.0, { { 10.0, 0.5 } })));
    ASSERT_TRUE (envelope.setLength (80.0f));
    envelope.resetToDefault();
    expectDefaultShape (envelope);

    EXPECT_EQ (envelope.getPoint (-1).gain, 1.0f);
    EXPECT_EQ (envelope.getPoint (4).time, 0.0f);
}

TEST (GainEnvelopeShape, LengthChangeStretchesTimesAndKeepsGains)
{
    struct Case
    {
        float newLength;
        bool changes;
        std::vector<Point> expected;
    };

    const std::vector<Case> cases = {
        { 400.0f, true, { { 0.0f, 1.0f }, { 4.0f, 0.0f }, { 40.0f, 0.0f }, { 400.0f, 1.0f } } },
        { 100.0f, true, { { 0.0f, 1.0f }, { 1.0f, 0.0f }, { 10.0f, 0.0f }, { 100.0f, 1.0f } } },
        { 10.0f, true, { { 0.0f, 1.0f }, { 0.1f, 0.0f }, { 1.0f, 0.0f }, { 10.0f, 1.0f } } },
        { 200.0009f, false, defaultPoints },
        { 199.9995f, false, defaultPoints },
        { 0.0f, false, defaultPoints },
        { -400.0f, false, defaultPoints },
        { kNaN, false, defaultPoints },
        { kInf, false, defaultPoints },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "new length " << c.newLength);
        GainEnvelope envelope;
        EXPECT_EQ (envelope.setLength (c.newLength), c.changes);
        EXPECT_EQ (envelope.getLength(), c.changes ? c.newLength : 200.0f);
        expectPoints (envelope, c.expected);
    }
}

TEST (GainEnvelopeShape, LengthChangeThresholdIsOneMicrosecond)
{
    // The difference is measured in float: 200.001f lies 0.00100708 ms above 200.
    GainEnvelope envelope;
    ASSERT_GE (200.001f - 200.0f, 0.001f);
    EXPECT_TRUE (envelope.setLength (200.001f));
    EXPECT_EQ (envelope.getLength(), 200.001f);
    EXPECT_FLOAT_EQ (envelope.getPoint (3).time, 200.001f);

    // Many small moves below the threshold never add up.
    GainEnvelope drifting;
    for (int i = 1; i <= 100; ++i)
        EXPECT_FALSE (drifting.setLength (200.0f + 0.0009f * (float) (i % 2)));
    expectDefaultShape (drifting);
}

TEST (GainEnvelopeShape, StretchedPointsStayWithinTheLength)
{
    // Scaling by new / old can round the last point past the new length; it must land on it, or a
    // restore of the saved state would clamp it and the state would not read back as written.
    for (const float newLength : { 333.3f, 17.77f, 999.9f, 123.456f, 10.01f })
    {
        SCOPED_TRACE (newLength);
        GainEnvelope envelope;

        for (const float step : { 777.7f, 13.3f, newLength })
            ASSERT_TRUE (envelope.setLength (step));

        const auto points = envelope.getPoints();
        EXPECT_FLOAT_EQ (points.back().time, newLength);

        for (const auto& point : points)
            EXPECT_TRUE (point.time >= 0.0f && point.time <= newLength);

        GainEnvelope restored;
        ASSERT_TRUE (restored.fromValueTree (juce::ValueTree::fromXml (singleLine (envelope.toValueTree()))));
        EXPECT_EQ (singleLine (restored.toValueTree()), singleLine (envelope.toValueTree()));
    }
}

TEST (GainEnvelopeTree, DefaultShapeIsWrittenAsInTheFactoryPresets)
{
    GainEnvelope envelope;
    EXPECT_EQ (singleLine (envelope.toValueTree()),
               "<GainEnvelope length=\"200.0\"><Point time=\"0.0\" gain=\"1.0\"/><Point time=\"2.0\" gain=\"0.0\"/>"
               "<Point time=\"20.0\" gain=\"0.0\"/><Point time=\"200.0\" gain=\"1.0\"/></GainEnvelope>");
}

TEST (GainEnvelopeTree, RoundTripThroughXmlIsExact)
{
    GainEnvelope written;
    ASSERT_TRUE (written.fromValueTree (envelopeTree (333.3, { { 0.0, 1.0 }, { 0.7, 0.123456789 }, { 33.33, 0.0 },
                                                               { 1.0e-7, 0.999 }, { 333.3, 0.5 } })));
    ASSERT_TRUE (written.setLength (411.1f));

    const auto xml = singleLine (written.toValueTree());
    GainEnvelope read;
    ASSERT_TRUE (read.fromValueTree (juce::ValueTree::fromXml (xml)));

    EXPECT_EQ (read.getLength(), written.getLength());
    expectPoints (read, written.getPoints());
    EXPECT_EQ (singleLine (read.toValueTree()), xml);
}

TEST (GainEnvelopeTree, PointsAreClampedSortedAndLimitedToSixteenChildren)
{
    // 20 points: only the first 16 are read, then sorted by time.
    {
        std::vector<std::pair<juce::var, juce::var>> points;

        for (int i = 0; i < 20; ++i)
            points.push_back ({ 190 - 10 * i, (i % 2) == 0 ? 0.25 : 0.75 });

        GainEnvelope envelope;
        ASSERT_TRUE (envelope.fromValueTree (envelopeTree (200, points)));
        const auto read = envelope.getPoints();
        ASSERT_EQ (read.size(), 16u);
        EXPECT_EQ (read.front().time, 40.0f);
        EXPECT_EQ (read.back().time, 190.0f);

        for (size_t i = 1; i < read.size(); ++i)
            EXPECT_LT (read[i - 1].time, read[i].time);
    }

    // Other children use up places; children nested in points are ignored.
    {
        auto tree = envelopeTree (100, {});
        for (int i = 0; i < 15; ++i)
            tree.appendChild (juce::ValueTree ("Marker"), nullptr);

        auto point = envelopeTree (100, { { 50, 0.5 } }).getChild (0).createCopy();
        point.appendChild (envelopeTree (100, { { 70, 0.2 } }).getChild (0).createCopy(), nullptr);
        tree.appendChild (point, nullptr);
        tree.appendChild (envelopeTree (100, { { 60, 0.1 } }).getChild (0).createCopy(), nullptr);

        GainEnvelope envelope;
        ASSERT_TRUE (envelope.fromValueTree (tree));
        EXPECT_EQ (envelope.getLength(), 100.0f);
        expectPoints (envelope, { { 50.0f, 0.5f } });
    }

    // Thousands of points.
    {
        std::vector<std::pair<juce::var, juce::var>> points;
        for (int i = 0; i < 3000; ++i)
            points.push_back ({ i, 0.5 });

        GainEnvelope envelope;
        ASSERT_TRUE (envelope.fromValueTree (envelopeTree (200, points)));
        EXPECT_EQ (envelope.getNumPoints(), GainEnvelope::kMaxPoints);
        EXPECT_EQ (envelope.getPoint (15).time, 15.0f);
    }
}

TEST (GainEnvelopeTree, AttributeReadRules)
{
    struct Case
    {
        const char* name;
        juce::var length;
        juce::var time, gain;
        float expectedLength;
        Point expected;
    };

    const Case cases[] = {
        { "time beyond the length", 200, 500, 0.5, 200.0f, { 200.0f, 0.5f } },
        { "negative gain", 200, 10, -0.5, 200.0f, { 10.0f, 0.0f } },
        { "gain above unity", 200, 10, 1.5, 200.0f, { 10.0f, 1.0f } },
        { "negative time", 200, -3, 0.5, 200.0f, { 0.0f, 0.5f } },
        { "missing attributes", {}, {}, {}, 200.0f, { 0.0f, 1.0f } },
        { "length is not clamped", 5000, 4000, 0.5, 5000.0f, { 4000.0f, 0.5f } },
        { "short length", 1, 4000, 0.5, 1.0f, { 1.0f, 0.5f } },
        { "negative length holds times at 0", -50, 20, 0.5, -50.0f, { 0.0f, 0.5f } },
        { "NaN values", "nan", "nan", "nan", 200.0f, { 0.0f, 1.0f } },
        { "infinite values", "200", "inf", "-inf", 200.0f, { 0.0f, 1.0f } },
        { "length beyond float range", "1e300", "50", "0.5", 200.0f, { 50.0f, 0.5f } },
        { "text", "long", "soon", "loud", 200.0f, { 0.0f, 1.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GainEnvelope envelope;
        ASSERT_TRUE (envelope.fromValueTree (envelopeTree (c.length, { { c.time, c.gain } })));
        EXPECT_EQ (envelope.getLength(), c.expectedLength);
        expectPoints (envelope, { c.expected });

        // Whatever was read writes and reads back unchanged.
        GainEnvelope again;
        ASSERT_TRUE (again.fromValueTree (juce::ValueTree::fromXml (singleLine (envelope.toValueTree()))));
        EXPECT_EQ (singleLine (again.toValueTree()), singleLine (envelope.toValueTree()));
    }
}

TEST (GainEnvelopeTree, TreesWithoutPointsGiveTheDefaultShape)
{
    const std::vector<std::pair<const char*, juce::ValueTree>> cases = {
        { "no children, long length", envelopeTree (750, {}) },
        { "only other children", juce::ValueTree::fromXml (R"(<GainEnvelope length="50"><Points/><point time="1"/></GainEnvelope>)") },
        { "points after the first 16 children", juce::ValueTree::fromXml (
              R"(<GainEnvelope length="50"><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><Point time="1"/></GainEnvelope>)") },
        { "another element", juce::ValueTree::fromXml (R"(<SpectralShapers length="50"><Point time="1"/></SpectralShapers>)") },
        { "invalid tree", juce::ValueTree() },
    };

    for (const auto& [name, tree] : cases)
    {
        SCOPED_TRACE (name);
        GainEnvelope envelope;
        ASSERT_TRUE (envelope.fromValueTree (envelopeTree (50, { { 5, 0.5 } })));

        EXPECT_FALSE (envelope.fromValueTree (tree));
        expectDefaultShape (envelope);
    }
}

TEST (GainEnvelopeTree, LengthChangeAfterReadingZeroLengthStaysFinite)
{
    // A stored length of 0 leaves nothing to scale by; the next hand-over sets the length and the
    // times stay at 0 instead of becoming NaN.
    for (const double storedLength : { 0.0, -20.0, 1.0e-40 })
    {
        SCOPED_TRACE (storedLength);
        GainEnvelope envelope;
        ASSERT_TRUE (envelope.fromValueTree (envelopeTree (storedLength, { { 0, 1 }, { 5, 0 } })));
        ASSERT_TRUE (envelope.setLength (200.0f));
        EXPECT_EQ (envelope.getLength(), 200.0f);

        for (const auto& point : envelope.getPoints())
            EXPECT_TRUE (point.time >= 0.0f && point.time <= 200.0f) << point.time;
    }
}
