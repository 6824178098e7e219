#include "displays/EnvelopeVisualizer.h"
#include "displays/Palette.h"

#include "DisplayTestRig.h"
#include "../support/Snapshots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>

namespace Quorvane
{
namespace
{
using DisplayTestRig::colourDistance;
using DisplayTestRig::tick;

class EnvelopeTest : public testing::Test
{
protected:
    EnvelopeTest()
    {
        display.stopTimer(); // the tests tick by hand
        display.setSize (732, 130);
    }

    void publish (float gain, float peak)
    {
        published[0].store (gain);
        published[1].store (peak);
    }

    // The row nearest the middle of the cyan line in a column (the strongest accent).
    static int lineRow (const juce::Image& image, int x)
    {
        int best = -1;
        int bestScore = -1;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto c = image.getPixelAt (x, y);
            const auto score = (int) c.getGreen() + (int) c.getBlue() - 2 * (int) c.getRed();
            if (score > bestScore)
            {
                bestScore = score;
                best = y;
            }
        }
        return best;
    }

    EnvelopeVisualizer display;
    std::atomic<float> published[2] { { 1.0f }, { 0.0f } };
};

TEST_F (EnvelopeTest, WithoutASourceOnlyBackgroundBorderAndCentreLine)
{
    DisplayTestRig::RepaintCounter repaints (display);
    tick (display);
    EXPECT_EQ (repaints.count(), 0);
    EXPECT_EQ (display.getGainHistory().back(), 1.0f);
    repaints.reset();

    const auto image = QuorvaneTestSupport::snapshot (display, "envelope-no-source");
    const auto background = Palette::background;
    const auto centreLine = background.overlaidWith (Palette::withAlpha (Palette::textDim, 15));

    EXPECT_EQ (image.getPixelAt (100, 20), background);
    EXPECT_EQ (image.getPixelAt (600, 100), background);
    EXPECT_LE (colourDistance (image.getPixelAt (366, 65), centreLine), 1);
    EXPECT_EQ (image.getPixelAt (3, 65), background) << "the centre line starts at x = 4";
    EXPECT_EQ (image.getPixelAt (728, 65), background) << "and ends 4 pixels before the right edge";
    EXPECT_EQ (image.getPixelAt (300, 13), background) << "no gain line without a source";
}

TEST_F (EnvelopeTest, HistoriesShiftAndSmoothInHalves)
{
    display.setSource (published);
    publish (0.0f, 0.8f);

    const float gains[] = { 0.5f, 0.25f, 0.125f, 0.0625f };
    const float peaks[] = { 0.4f, 0.6f, 0.7f, 0.75f };
    for (int i = 0; i < 4; ++i)
    {
        tick (display);
        EXPECT_FLOAT_EQ (display.getGainHistory().back(), gains[i]);
        EXPECT_FLOAT_EQ (display.getSidechainHistory().back(), peaks[i]);
    }

    // Older values moved one place towards index 0 each tick; the rest still starts flat.
    const auto& history = display.getGainHistory();
    EXPECT_FLOAT_EQ (history[124], 0.5f);
    EXPECT_FLOAT_EQ (history[123], 1.0f);
    EXPECT_FLOAT_EQ (history[0], 1.0f);
    EXPECT_FLOAT_EQ (display.getSidechainHistory()[0], 0.0f);
}

// Every tick that changes the history repaints it; a flat history that stays flat (a stopped host)
// is not painted again.
TEST_F (EnvelopeTest, RepaintsWhileTheHistoryChangesAndNotOnceItIsFlat)
{
    display.setSource (published);
    DisplayTestRig::RepaintCounter repaints (display);

    tick (display);
    EXPECT_EQ (repaints.count(), 0) << "a new display fed unity gain and silence is already flat";

    publish (0.5f, 0.3f);
    int ticks = 0;
    for (; ticks < 400; ++ticks)
    {
        repaints.reset();
        tick (display);
        if (repaints.count() == 0)
            break;
    }
    // The smoothing settles within some 30 ticks, then the last change scrolls out of the history.
    EXPECT_GT (ticks, EnvelopeVisualizer::kHistorySize);
    EXPECT_LT (ticks, 400);
    for (auto value : display.getGainHistory())
        EXPECT_EQ (value, 0.5f);

    publish (1.0f, 0.3f);
    repaints.reset();
    tick (display);
    EXPECT_EQ (repaints.count(), 1) << "the first step away from a flat history";

    publish (std::numeric_limits<float>::quiet_NaN(), 0.3f);
    for (int i = 0; i < 3; ++i)
    {
        repaints.reset();
        tick (display);
        EXPECT_EQ (repaints.count(), 1) << "a value that equals nothing is never taken for flat";
    }
}

TEST_F (EnvelopeTest, GainLineLiesAtTenthFromTopAtFullGainAndNearTheBottomAtFullDucking)
{
    display.setSource (published);
    const struct
    {
        float gain;
        float expectedY; // 0.1 H or 0.95 H
        const char* name;
    } cases[] = { { 1.0f, 13.0f, "envelope-full-gain" }, { 0.0f, 123.5f, "envelope-full-ducking" } };

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (EnvelopeVisualizer::gainToY (c.gain, 130.0f), c.expectedY);

        publish (c.gain, 0.0f);
        for (int i = 0; i < 200; ++i)
            tick (display);

        const auto image = QuorvaneTestSupport::snapshot (display, c.name);
        for (int x : { 50, 366, 700 })
            EXPECT_NEAR (lineRow (image, x), c.expectedY, 1.0f) << c.name << " at x " << x;

        // The current-gain dot at the right edge.
        EXPECT_LE (colourDistance (image.getPixelAt (729, (int) c.expectedY), Palette::accent), 30) << c.name;
    }
}

TEST_F (EnvelopeTest, SidechainAreaRisesSixTenthsOfTheHeightPerUnitPeak)
{
    display.setSource (published);
    const struct
    {
        float peak;
        int topRow; // H − H × peak × 0.6
    } cases[] = { { 0.5f, 91 }, { 1.0f, 52 }, { 1.5f, 13 } };

    const auto settle = [this] (float peak)
    {
        publish (1.0f, peak);
        for (int i = 0; i < 200; ++i)
            tick (display);
        return display.createComponentSnapshot (display.getLocalBounds());
    };

    // Without sidechain only the background and the gain wash show below the line.
    const auto reference = settle (0.0f);

    for (const auto& c : cases)
    {
        const auto image = settle (c.peak);
        const auto x = 200;
        // Inside the area the grey gradient lifts the picture; above it nothing changed.
        EXPECT_GT (colourDistance (image.getPixelAt (x, c.topRow + 3), reference.getPixelAt (x, c.topRow + 3)), 3) << c.peak;
        EXPECT_LE (colourDistance (image.getPixelAt (x, c.topRow - 3), reference.getPixelAt (x, c.topRow - 3)), 1) << c.peak;
    }

    // Beyond 1 / 0.6 the area leaves through the top.
    publish (1.0f, 2.0f);
    for (int i = 0; i < 200; ++i)
        tick (display);
    const auto image = QuorvaneTestSupport::snapshot (display, "envelope-sidechain-over");
    EXPECT_GT (colourDistance (image.getPixelAt (200, 3), reference.getPixelAt (200, 3)), 3);
}

TEST_F (EnvelopeTest, FedByAProcessorDuckingOnKicks)
{
    DisplayTestRig::KickDrivenProcessor rig;
    rig.set ("input0_duckAmount", 60.0f);
    rig.set ("input0_releaseTime", 120.0f);
    rig.prepare();

    display.setSource (rig.processor.getDisplayFeeds().getCurrentGainAndPeak());
    display.setSelectedInput (5);
    EXPECT_EQ (display.getSelectedInput(), 0);

    // About 3.6 s: seven kicks, 110 ticks of history.
    rig.run (7 * DisplayTestRig::KickDrivenProcessor::kBeatSamples + 6000, [this] { tick (display); });

    const auto& gain = display.getGainHistory();
    const auto& sidechain = display.getSidechainHistory();
    const auto lowest = *std::min_element (gain.begin() + 20, gain.end());
    const auto highest = *std::max_element (gain.begin() + 20, gain.end());
    EXPECT_NEAR (lowest, 0.4f, 0.03f) << "a kick ducks to 1 - duck amount";
    EXPECT_GT (highest, 0.97f) << "the gain recovers between kicks";
    EXPECT_GT (*std::max_element (sidechain.begin(), sidechain.end()), 0.4f);

    // Ducking follows the sidechain: wherever the sidechain level is high the gain is low.
    for (size_t i = 20; i < gain.size(); ++i)
        if (sidechain[i] > 0.3f)
        {
            EXPECT_LT (gain[i], 0.8f) << "tick " << i;
        }

    // Count the dips: one per kick within the history.
    int dips = 0;
    for (size_t i = 1; i < gain.size(); ++i)
        if (gain[i] < 0.7f && gain[i - 1] >= 0.7f)
            ++dips;
    EXPECT_GE (dips, 6);
    EXPECT_LE (dips, 8);

    const auto image = QuorvaneTestSupport::snapshot (display, "envelope-kicks");
    // At a ducked history entry the line is drawn at (1 − g) × 0.85 H + 0.1 H.
    const auto duckedIndex = (int) (std::min_element (gain.begin() + 20, gain.end()) - gain.begin());
    const auto x = (int) ((float) duckedIndex / 128.0f * 732.0f);
    EXPECT_NEAR (lineRow (image, x), EnvelopeVisualizer::gainToY (gain[(size_t) duckedIndex], 130.0f), 2.0f);
}
} // namespace
} // namespace Quorvane
