#include "displays/EnvelopeVisualizer.h"
#include "displays/OpaqueInterior.h"
#include "displays/Palette.h"
#include "editor/EditorLayout.h"

#include "DisplayTestRig.h"
#include "../support/Snapshots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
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

// The picture drawn the plain way, with paths filled and stroked by the software renderer: the
// display must paint the same.
void paintWithPaths (juce::Graphics& g, int w, int h, const EnvelopeVisualizer& display, bool withSource)
{
    constexpr float cornerSize = 6.0f;
    const auto width = (float) w;
    const auto height = (float) h;
    const auto bounds = juce::Rectangle<int> (w, h);
    const auto& gainHistory = display.getGainHistory();
    const auto& sidechainHistory = display.getSidechainHistory();
    constexpr auto kHistorySize = EnvelopeVisualizer::kHistorySize;

    fillRoundedBackground (g, bounds, cornerSize, Palette::background);
    g.setColour (Palette::hairline);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f), cornerSize, 1.0f);

    if (w - 4 > 4)
    {
        g.setColour (Palette::withAlpha (Palette::textDim, 15));
        g.fillRect (4, (int) (height * 0.5f), w - 8, 1);
    }

    if (! withSource)
        return;

    const auto xAt = [width] (int i) { return (float) i / (float) kHistorySize * width; };

    juce::Path sidechainArea;
    sidechainArea.startNewSubPath (0.0f, height);
    for (int i = 0; i < kHistorySize; ++i)
        sidechainArea.lineTo (xAt (i), height - height * sidechainHistory[(size_t) i] * 0.6f);
    sidechainArea.lineTo (width, height);
    sidechainArea.closeSubPath();

    g.setGradientFill (juce::ColourGradient (Palette::withAlpha (Palette::textDim, 64), 0.0f, height,
                                             Palette::withAlpha (Palette::textDim, 20), 0.0f, 0.6f * height, false));
    g.fillPath (sidechainArea);

    juce::Path gainLine;
    gainLine.startNewSubPath (xAt (0), EnvelopeVisualizer::gainToY (gainHistory[0], height));
    for (int i = 1; i < kHistorySize; ++i)
        gainLine.lineTo (xAt (i), EnvelopeVisualizer::gainToY (gainHistory[(size_t) i], height));

    g.setColour (Palette::withAlpha (Palette::accent, 38));
    g.strokePath (gainLine, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (Palette::accent);
    g.strokePath (gainLine, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.fillEllipse (width - 5.0f, EnvelopeVisualizer::gainToY (display.getSmoothedGain(), height) - 2.5f, 5.0f, 5.0f);

    auto wash = gainLine;
    wash.lineTo (width, height);
    wash.lineTo (0.0f, height);
    wash.closeSubPath();

    g.setGradientFill (juce::ColourGradient (Palette::withAlpha (Palette::accent, 15), 0.0f, 0.1f * height,
                                             Palette::withAlpha (Palette::accent, 3), 0.0f, height, false));
    g.fillPath (wash);
}

// What shows through the rounded corners: the window behind the display.
const juce::Colour behind { 0xff2a3140 };

juce::Image backdrop (int w, int h, juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image image (format, std::max (1, w), std::max (1, h), true);
    juce::Graphics g (image);
    g.fillAll (behind);
    return image;
}

struct Difference
{
    int pixels = 0;
    int overTolerance = 0; // pixels with a channel more than 8 / 255 off
    int worst = 0;         // the largest channel difference
    juce::Point<int> worstAt;

    double overShare() const { return pixels > 0 ? (double) overTolerance / (double) pixels : 0.0; }
};

Difference compare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    Difference d;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto distance = colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y));
            ++d.pixels;
            if (distance > 8)
                ++d.overTolerance;
            if (distance > d.worst)
            {
                d.worst = distance;
                d.worstAt = { x, y };
            }
        }
    return d;
}

// Histories the display is fed with, one published pair per tick.
struct Feed
{
    const char* name;
    std::function<std::pair<float, float> (int tick)> at;
};

const Feed feeds[] = {
    { "flat", [] (int) { return std::pair (1.0f, 0.0f); } },
    { "full-ducking", [] (int) { return std::pair (0.0f, 1.0f); } },
    // A kick every 16 ticks: the sidechain jumps, the gain falls to 0.35 and recovers.
    { "kicks", [] (int t)
      {
          const auto phase = t % 16;
          const auto gain = phase < 2 ? 0.35f : 1.0f - 0.65f * std::exp (-0.4f * (float) (phase - 2));
          return std::pair (gain, phase < 3 ? 0.9f - 0.25f * (float) phase : 0.02f);
      } },
    { "gain-steps-0-1", [] (int t) { return std::pair ((t / 9) % 2 == 0 ? 0.0f : 1.0f, 0.0f); } },
    { "gain-steps-between", [] (int t) { return std::pair (0.2f * (float) ((t / 5) % 6), 0.5f); } },
    { "sidechain-steps-0-1", [] (int t) { return std::pair (1.0f, (t / 7) % 2 == 0 ? 0.0f : 1.0f); } },
    { "sidechain-over-the-top", [] (int t) { return std::pair (0.5f, (t / 11) % 2 == 0 ? 2.0f : 0.3f); } },
};

struct Size
{
    const char* name;
    int width, height;
};

std::vector<Size> sizes()
{
    std::vector<Size> result;
    for (const auto& [name, scale] : { std::pair ("scale-0.5", 0.5f), std::pair ("scale-1.0", 1.0f), std::pair ("scale-1.5", 1.5f) })
    {
        const auto layout = EditorLayout::compute (juce::roundToInt ((float) EditorLayout::designWidth * scale),
                                                   juce::roundToInt ((float) EditorLayout::designHeight * scale));
        result.push_back ({ name, layout.envelope.getWidth(), layout.envelope.getHeight() });
    }
    result.push_back ({ "tiny", 6, 4 });
    result.push_back ({ "empty", 0, 0 });
    return result;
}

void feed (EnvelopeVisualizer& display, std::atomic<float>* published, const Feed& f)
{
    for (int t = 0; t < 200; ++t)
    {
        const auto [gain, peak] = f.at (t);
        published[0].store (gain);
        published[1].store (peak);
        tick (display);
    }
}

juce::Image paintDisplay (EnvelopeVisualizer& display, juce::Image::PixelFormat format = juce::Image::ARGB)
{
    auto image = backdrop (display.getWidth(), display.getHeight(), format);
    juce::Graphics g (image);
    display.paint (g);
    return image;
}

juce::Image paintReference (const EnvelopeVisualizer& display, bool withSource, juce::Image::PixelFormat format = juce::Image::ARGB)
{
    auto image = backdrop (display.getWidth(), display.getHeight(), format);
    juce::Graphics g (image);
    if (display.getWidth() > 0 && display.getHeight() > 0)
        paintWithPaths (g, display.getWidth(), display.getHeight(), display, withSource);
    return image;
}

// At most 0.1 % of the pixels may differ by more than 8 / 255 in a channel (anti-aliasing along
// the edges), and none by more than 64 / 255 (a misplaced or missing shape).
void expectSamePicture (const juce::Image& painted, const juce::Image& reference, juce::Rectangle<int> area, const juce::String& name)
{
    const auto d = compare (painted, reference, area);
    std::printf ("[ envelope ] %-40s %5d x %-4d over 8/255: %6.4f %%  worst %3d at (%d, %d)\n", name.toRawUTF8(), area.getWidth(),
                 area.getHeight(), 100.0 * d.overShare(), d.worst, d.worstAt.x, d.worstAt.y);
    EXPECT_LE (d.overShare(), 0.001) << name << ": " << d.overTolerance << " of " << d.pixels << " pixels";
    EXPECT_LE (d.worst, 64) << name << " at " << d.worstAt.toString();
    if (d.overShare() > 0.001 || d.worst > 64)
    {
        QuorvaneTestSupport::writeSnapshot (painted, "envelope-compare-" + name + "-painted");
        QuorvaneTestSupport::writeSnapshot (reference, "envelope-compare-" + name + "-paths");
    }
}

// Into an ARGB image the display draws straight into the context's pixels; into an RGB one (a
// window without alpha) through a picture of its own.
TEST (EnvelopePicture, MatchesThePictureDrawnWithPaths)
{
    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
        for (const auto& size : sizes())
            for (const auto& f : feeds)
            {
                EnvelopeVisualizer display;
                display.stopTimer();
                display.setSize (size.width, size.height);
                std::atomic<float> published[2] { { 1.0f }, { 0.0f } };
                display.setSource (published);
                feed (display, published, f);

                const auto name = juce::String (format == juce::Image::RGB ? "rgb-" : "") + size.name + "-" + f.name;
                expectSamePicture (paintDisplay (display, format), paintReference (display, true, format), display.getLocalBounds(), name);
            }

    // Without a source only the background, the border and the centre line.
    for (const auto& size : sizes())
    {
        EnvelopeVisualizer display;
        display.stopTimer();
        display.setSize (size.width, size.height);
        expectSamePicture (paintDisplay (display), paintReference (display, false), display.getLocalBounds(),
                           juce::String (size.name) + "-no-source");
    }
}

// The window repaints the display's rounded corners whenever it repaints the backdrop behind
// them. The line is stroked there only where it can reach; either way the corners must show what
// a complete paint shows, or a stale piece of line would stay in them. Where the line does pass,
// the renderer clips the stroke to the four squares and may round a pixel a level apart from the
// same stroke filled within the whole display.
TEST (EnvelopePicture, ItsCornersRepaintedAloneShowWhatACompletePaintShows)
{
    // At half size a line at this gain runs two pixels below the top corners, its glow into them.
    const Feed glowInTheCorners { "glow-in-the-corners", [] (int) { return std::pair (0.96f, 0.0f); } };
    const auto allSizes = sizes();
    for (const auto& size : { allSizes[0], allSizes[1], allSizes[2] })
        for (const auto& f : { feeds[0], feeds[1], feeds[2], glowInTheCorners })
        {
            const auto name = juce::String (size.name) + "-" + f.name;
            SCOPED_TRACE (name.toStdString());
            EnvelopeVisualizer display;
            display.stopTimer();
            display.setSize (size.width, size.height);
            std::atomic<float> published[2] { { 1.0f }, { 0.0f } };
            display.setSource (published);

            // What the screen showed before, over which the corners are repainted.
            auto screen = paintDisplay (display);
            feed (display, published, f);
            const auto complete = paintDisplay (display);

            juce::RectangleList<int> corners;
            for (const auto& square : cornerSquares (display.getLocalBounds(), 6.0f))
                corners.add (square);
            {
                juce::Graphics g (screen);
                g.reduceClipRegion (corners);
                g.fillAll (behind);
                display.paint (g);
            }
            for (const auto& square : corners)
                EXPECT_LE (compare (screen, complete, square).worst, 1) << square.toString();
        }
}

// A repaint of part of the display draws that part from the current state alone, whatever was
// painted before, and leaves the rest alone.
TEST (EnvelopePicture, PaintsOnlyTheClipAndOnlyFromTheCurrentState)
{
    const auto size = sizes()[1];
    EnvelopeVisualizer display;
    display.stopTimer();
    display.setSize (size.width, size.height);
    std::atomic<float> published[2] { { 1.0f }, { 0.0f } };
    display.setSource (published);

    feed (display, published, feeds[2]);
    auto image = paintDisplay (display);
    const auto before = image.createCopy();

    feed (display, published, feeds[3]);
    const struct
    {
        juce::Rectangle<int> clip;
        const char* name;
    } clips[] = { { { 100, 10, 150, 60 }, "clip-middle" },
                  { { 0, 0, 20, 20 }, "clip-top-left-corner" },
                  { { size.width - 30, size.height / 2, 30, size.height - size.height / 2 }, "clip-right-bottom" } };

    for (const auto& c : clips)
    {
        {
            juce::Graphics g (image);
            g.reduceClipRegion (c.clip);
            display.paint (g);
        }
        // The rounded corners blend over what was there before, as the paths do.
        auto reference = before.createCopy();
        {
            juce::Graphics g (reference);
            g.reduceClipRegion (c.clip);
            paintWithPaths (g, display.getWidth(), display.getHeight(), display, true);
        }
        expectSamePicture (image, reference, c.clip, c.name);

        // Outside the clip the earlier picture stays.
        juce::RectangleList<int> outside (image.getBounds());
        outside.subtract (c.clip);
        for (const auto& r : outside)
            EXPECT_EQ (compare (image, before, r).worst, 0) << c.name;

        image = before.createCopy();
    }
}
} // namespace
} // namespace Quorvane
