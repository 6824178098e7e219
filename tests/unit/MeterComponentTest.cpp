#include "displays/MeterComponent.h"
#include "displays/Palette.h"

#include "DisplayTestRig.h"
#include "../support/Snapshots.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quorvane
{
namespace
{
using DisplayTestRig::colourDistance;
using DisplayTestRig::tick;

class MeterTest : public testing::Test
{
protected:
    MeterTest()
    {
        meter.stopTimer(); // the tests tick by hand
        meter.setSize (28, 200);
        meter.setColours (Palette::withAlphaFraction (Palette::surface, 0.12), Palette::azure, Palette::pink);
        meter.valueSource = [this] { return value; };
    }

    // The colour of a meter pixel drawn over a transparent image, as opaque black shows it.
    static juce::Colour onBlack (juce::Colour c) { return juce::Colours::black.overlaidWith (c); }

    MeterComponent meter;
    float value = 0.0f;
};

TEST_F (MeterTest, BallisticsRiseAtOnceFallSmoothlyAndHoldThePeakThirtyTicks)
{
    value = 0.8f;
    tick (meter);
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.8f);
    EXPECT_FLOAT_EQ (meter.getPeak(), 0.8f);
    EXPECT_EQ (meter.getHoldCounter(), MeterComponent::kPeakHoldTicks);

    value = 0.0f;
    std::vector<float> levels;
    for (int i = 1; i <= 30; ++i)
    {
        tick (meter);
        levels.push_back (meter.getLevel());
        ASSERT_FLOAT_EQ (meter.getPeak(), 0.8f) << "tick " << i;
    }
    EXPECT_NEAR (levels[0], 0.68f, 1.0e-6f);
    EXPECT_NEAR (levels[1], 0.578f, 1.0e-6f);
    EXPECT_NEAR (levels[2], 0.4913f, 1.0e-6f);
    EXPECT_EQ (meter.getHoldCounter(), 0);

    tick (meter);
    EXPECT_NEAR (meter.getPeak(), 0.76f, 1.0e-6f);
    tick (meter);
    EXPECT_NEAR (meter.getPeak(), 0.722f, 1.0e-6f);

    // A value equal to the peak takes it and restarts the hold.
    value = meter.getPeak();
    tick (meter);
    EXPECT_EQ (meter.getHoldCounter(), MeterComponent::kPeakHoldTicks);
}

TEST_F (MeterTest, WithoutASourceATickDoesNothing)
{
    DisplayTestRig::RepaintCounter repaints (meter);
    value = 0.5f;
    tick (meter);
    EXPECT_EQ (repaints.count(), 1);

    meter.valueSource = nullptr;
    value = 0.9f;
    repaints.reset();
    tick (meter);
    EXPECT_EQ (repaints.count(), 0);
    EXPECT_EQ (meter.getLevel(), 0.5f) << "the level stays where the last source left it";
}

// The meter is painted again only when what it shows moved: while ducking, on every tick until
// the level and the peak have fallen to nothing, then never until a value comes in again.
TEST_F (MeterTest, AMeterAtRestIsNotPaintedAgain)
{
    DisplayTestRig::RepaintCounter repaints (meter);
    tick (meter);
    EXPECT_EQ (repaints.count(), 0) << "nothing to show yet";

    value = 0.6f;
    tick (meter);
    value = 0.0f;
    int ticks = 1;
    repaints.reset();
    while (meter.getLevel() > 0.0f || meter.getPeak() > 0.0f)
    {
        ASSERT_LT (ticks, 1000) << "the meter never comes to rest";
        tick (meter);
        ++ticks;
    }
    EXPECT_EQ (repaints.count(), ticks - 1);

    repaints.reset();
    for (int i = 0; i < 100; ++i)
        tick (meter);
    EXPECT_EQ (repaints.count(), 0);

    value = 0.01f;
    tick (meter);
    EXPECT_EQ (repaints.count(), 1);
}

TEST_F (MeterTest, BarAndPeakLineGeometry)
{
    value = 0.8f;
    tick (meter);
    value = 0.0f;
    tick (meter);
    tick (meter); // level 0.578, peak held at 0.8

    const auto image = QuorvaneTestSupport::snapshot (meter, "meter-falling");
    const auto column = 14;

    // Bar: from y = 1 down to 1 + 198 × 0.578 = 115.4; the peak line fills (H − 2) × 0.8 = 158.4 to 160.4.
    const auto isBar = [&] (int y) { return image.getPixelAt (column, y).getAlpha() > 200; };
    int barBottom = 1;
    while (barBottom < 200 && isBar (barBottom))
        ++barBottom;
    EXPECT_NEAR (barBottom, 115, 1);

    const auto peakRow = image.getPixelAt (column, 159);
    EXPECT_LE (colourDistance (onBlack (peakRow), onBlack (Palette::withAlpha (Palette::pink, 230))), 12)
        << peakRow.toDisplayString (true);
    EXPECT_LT (image.getPixelAt (column, 150).getAlpha(), 200) << "background between bar and peak line";

    // The bar blends from azure towards pink by level²; at the left edge it has the full colour.
    const auto barColour = Palette::azure.interpolatedWith (Palette::pink, 0.578f * 0.578f);
    EXPECT_LE (colourDistance (image.getPixelAt (2, 60).withAlpha ((juce::uint8) 255), barColour), 6);
}

TEST_F (MeterTest, GlowAlphaFollowsTheLevel)
{
    // The glow reaches 2 pixels past the meter's edges; paint into a larger image to see it whole.
    const struct
    {
        float level;
        int glowAlpha; // 0 for none
    } cases[] = { { 0.05f, 0 }, { 0.1f, 10 }, { 0.5f, 51 }, { 0.7f, 64 }, { 1.0f, 64 } };

    for (const auto& c : cases)
    {
        value = c.level;
        MeterComponent fresh;
        fresh.stopTimer();
        fresh.setSize (28, 200);
        fresh.setColours (Palette::surface, Palette::azure, Palette::pink);
        fresh.valueSource = [&c] { return c.level; };
        tick (fresh);

        juce::Image image (juce::Image::ARGB, 36, 208, true);
        {
            juce::Graphics g (image);
            g.setOrigin (4, 4);
            fresh.paint (g);
        }

        // One pixel left of the meter: the glow alone.
        const auto glow = image.getPixelAt (3, 104);
        EXPECT_NEAR (glow.getAlpha(), c.glowAlpha, 1) << "level " << c.level;
        if (c.glowAlpha > 0)
        {
            EXPECT_LE (colourDistance (glow.withAlpha ((juce::uint8) 255), Palette::azure.interpolatedWith (Palette::pink, c.level)),
                       300 / c.glowAlpha) // a faint pixel keeps little colour precision
                << "level " << c.level;
        }
    }
}

TEST_F (MeterTest, LevelZeroDrawsBackgroundAndBorderOnly)
{
    value = 0.0f;
    tick (meter);
    const auto image = QuorvaneTestSupport::snapshot (meter, "meter-idle");
    const auto background = juce::Colours::transparentBlack.overlaidWith (Palette::withAlpha (Palette::surface, 153));

    for (int y : { 2, 50, 100, 197 })
        EXPECT_LE (colourDistance (image.getPixelAt (14, y), background), 2) << "row " << y;

    // Border: black at alpha 128 along the left edge, over the background.
    const auto border = image.getPixelAt (0, 100);
    EXPECT_GT (border.getAlpha(), 153);
    EXPECT_LT (border.getBrightness(), 0.06f);
}

TEST_F (MeterTest, FedByAProcessorDuckingOnKicks)
{
    DisplayTestRig::KickDrivenProcessor rig;
    rig.set ("input0_duckAmount", 60.0f);
    rig.prepare();

    const auto& feeds = rig.processor.getDisplayFeeds();
    meter.valueSource = [&feeds] { return feeds.readMeter().reduction; };
    meter.setSize (28, 120);

    std::vector<float> values, levels;
    auto highestPeak = 0.0f;
    rig.run (2 * DisplayTestRig::KickDrivenProcessor::kBeatSamples + 6000, [&]
             {
                 tick (meter);
                 values.push_back (feeds.readMeter().reduction);
                 levels.push_back (meter.getLevel());
                 highestPeak = juce::jmax (highestPeak, meter.getPeak());
             });

    // Each kick ducks by the duck amount; between kicks the bar falls back.
    const auto highest = *std::max_element (levels.begin(), levels.end());
    EXPECT_NEAR (highest, 0.6f, 0.01f);
    EXPECT_NEAR (highestPeak, 0.6f, 0.01f);
    EXPECT_LT (*std::min_element (levels.begin() + 5, levels.end()), 0.25f);

    // On live data the bar follows the ballistics tick by tick: up at once, down smoothly.
    int rises = 0, falls = 0;
    for (size_t i = 1; i < levels.size(); ++i)
    {
        if (values[i] > levels[i - 1])
        {
            EXPECT_FLOAT_EQ (levels[i], values[i]) << "tick " << i;
            ++rises;
        }
        else
        {
            EXPECT_NEAR (levels[i], 0.85f * levels[i - 1] + 0.15f * values[i], 1.0e-6f) << "tick " << i;
            ++falls;
        }
    }
    EXPECT_GE (rises, 2);
    EXPECT_GE (falls, 10);

    // Show the meter right on a kick.
    rig.run (DisplayTestRig::KickDrivenProcessor::kBeatSamples - (int) (rig.position % DisplayTestRig::KickDrivenProcessor::kBeatSamples) + 2048,
             [&] { tick (meter); });
    const auto image = QuorvaneTestSupport::snapshot (meter, "meter-kick");
    EXPECT_GT (meter.getLevel(), 0.5f);
    const auto barBottom = 1.0f + 118.0f * meter.getLevel();
    EXPECT_GT (image.getPixelAt (14, (int) barBottom - 4).getAlpha(), 200);
    EXPECT_LT (image.getPixelAt (14, (int) barBottom + 4).getAlpha(), 200);
}
} // namespace
} // namespace Quorvane
