#include "AnalyzerTestSupport.h"

#include "../support/Snapshots.h"
#include "displays/OpaqueInterior.h"
#include "displays/Palette.h"
#include "engine/DisplayFeeds.h"

#include <limits>

using namespace AnalyzerTestSupport;
using Quorvane::DisplayFeeds;
using Quorvane::SpectrumAnalyzer;
namespace Palette = Quorvane::Palette;

namespace
{
// Drives a view from display feeds fed directly with chosen signals, for the smoothing rules.
class FedAnalyzer : public testing::Test
{
protected:
    // Both in the centre of an FFT bin at 44.1 kHz and order 13 (bins 186 and 20); the sidechain
    // one lies among the low bins, so its bin is the loudest value the sidechain scale sees.
    static constexpr float kMainFrequency = 186.0f * 44100.0f / 8192.0f;
    static constexpr float kSidechainFrequency = 20.0f * 44100.0f / 8192.0f;

    void SetUp() override
    {
        feeds.prepare (sampleRate);
        view.setLookAndFeel (&lookAndFeel);
        view.setAnalyzerFeeds (&feeds);
        view.setBounds (0, 0, analyzerWidth, analyzerHeight);
    }

    void TearDown() override { view.setLookAndFeel (nullptr); }

    // Publishes blocks of a main sine and a sidechain sine until at least one new frame is out.
    void publishUntilNewFrame (float mainAmplitude, float sidechainAmplitude, float reduction = 0.0f,
                               float mainFrequency = kMainFrequency, float sidechainFrequency = kSidechainFrequency)
    {
        const auto counter = feeds.getFrameCounter();
        while (feeds.getFrameCounter() == counter)
            publishBlock (mainAmplitude, sidechainAmplitude, reduction, mainFrequency, sidechainFrequency);
    }

    void publishBlock (float mainAmplitude, float sidechainAmplitude, float reduction = 0.0f,
                       float mainFrequency = kMainFrequency, float sidechainFrequency = kSidechainFrequency)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto t = (double) (position + i) / sampleRate;
            main[(size_t) i] = mainAmplitude * (float) std::sin (twoPi * mainFrequency * t);
            side[(size_t) i] = sidechainAmplitude * (float) std::sin (twoPi * sidechainFrequency * t);
        }
        position += blockSize;
        feeds.publishBlock (reduction, reduction, 1.0f, 1, nullptr, main.data(), side.data(), blockSize);
    }

    std::vector<float> outputPoints() const
    {
        std::vector<float> values;
        for (int i = 0; i < view.getNumPoints(); ++i)
            values.push_back (view.getOutputPoint (i));
        return values;
    }

    std::vector<float> sidechainPoints() const
    {
        std::vector<float> values;
        for (int i = 0; i < view.getNumPoints(); ++i)
            values.push_back (view.getSidechainPoint (i));
        for (int j = 0; j < view.getNumLowBins(); ++j)
            values.push_back (view.getSidechainLowBin (j));
        return values;
    }

    DisplayFeeds feeds;
    Quorvane::QuorvaneLookAndFeel lookAndFeel;
    SpectrumAnalyzer view;
    std::array<float, blockSize> main {}, side {};
    juce::int64 position = 0;
};

struct BandCase
{
    double sampleRate;
    int order;
    int lowBins;
    int points;
};

std::ostream& operator<< (std::ostream& out, const BandCase& c)
{
    return out << c.sampleRate << " Hz, order " << c.order;
}

class BandTable : public testing::TestWithParam<BandCase>
{
};

TEST_P (BandTable, LowBinsCover300HzAndPointsSpanTheAxis)
{
    const auto c = GetParam();
    DisplayFeeds feeds;
    feeds.setRequestedOrder (c.order);
    feeds.prepare (c.sampleRate);
    SpectrumAnalyzer view;
    view.setAnalyzerFeeds (&feeds);

    std::vector<float> silence ((size_t) blockSize, 0.0f);
    while (feeds.getFrameCounter() == 0)
        feeds.publishBlock (0.0f, 0.0f, 1.0f, 1, nullptr, silence.data(), silence.data(), blockSize);
    view.timerCallback();

    EXPECT_EQ (view.getNumLowBins(), c.lowBins);
    EXPECT_EQ (view.getNumPoints(), c.points);
    EXPECT_EQ (view.getBandTableOrder(), c.order);

    const auto size = 1 << c.order;
    const auto n = view.getNumPoints();
    const auto topEdge = std::min ((float) c.sampleRate / 2.0f, 20000.0f);
    EXPECT_FLOAT_EQ (view.getBand (0).centre, 20.0f);
    EXPECT_FLOAT_EQ (view.getBand (0).lowEdge, 20.0f);
    EXPECT_NEAR (view.getBand (n - 1).centre, 20000.0f, 0.5f);
    EXPECT_FLOAT_EQ (view.getBand (n - 1).highEdge, topEdge);

    for (int i = 0; i < n; ++i)
    {
        const auto& band = view.getBand (i);
        ASSERT_GE (band.firstBin, 1) << i;
        ASSERT_LE (band.lastBin, size / 2) << i;
        ASSERT_GE (band.lastBin, band.firstBin) << i;
        ASSERT_LE (band.lowEdge, band.centre) << i;
        if (i > 0 && band.lowEdge < topEdge)
        {
            // Neighbouring points share their edge, so the bins cover the axis without gaps.
            ASSERT_GT (band.centre, view.getBand (i - 1).centre) << i;
            ASSERT_NEAR (band.lowEdge, view.getBand (i - 1).highEdge, band.lowEdge * 1.0e-4f) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (SpectrumAnalyzer, BandTable,
                          testing::Values (BandCase { 44100.0, 13, 57, 512 }, BandCase { 44100.0, 11, 15, 256 },
                                           BandCase { 48000.0, 12, 27, 384 }, BandCase { 96000.0, 13, 27, 512 },
                                           BandCase { 22050.0, 11, 29, 256 }));

TEST (SpectrumAnalyzerFFTSize, ItemTextsFollowTheSampleRateAndTheBoxDrivesTheProcessor)
{
    SpectrumAnalyzer unlinked;
    auto& box = unlinked.getFFTSizeBox();
    ASSERT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getSelectedId(), 13);
    EXPECT_EQ (box.getItemText (0), "2048 / 21.5 Hz / 46 ms");
    EXPECT_EQ (box.getItemText (1), "4096 / 10.8 Hz / 93 ms");
    EXPECT_EQ (box.getItemText (2), "8192 / 5.4 Hz / 186 ms");
    EXPECT_EQ (box.getItemId (0), 11);

    Quorvane::QuorvaneAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    SpectrumAnalyzer view;
    Quorvane::linkAnalyzer (view, processor);
    view.timerCallback();
    EXPECT_EQ (view.getFFTSizeBox().getItemText (0), "2048 / 23.4 Hz / 43 ms");
    EXPECT_EQ (view.getFFTSizeBox().getItemText (2), "8192 / 5.9 Hz / 171 ms");
    EXPECT_EQ (view.getFFTSizeBox().getSelectedId(), 13) << "the selection survives the new texts";

    view.getFFTSizeBox().setSelectedId (11, juce::sendNotificationSync);
    EXPECT_EQ (processor.getDisplayFFTOrder(), 11);
    EXPECT_EQ ((int) processor.apvts.state.getProperty ("displayFFTOrder"), 11);
    EXPECT_EQ (processor.getDisplayFeeds().getRequestedOrder(), 11);

    // The state is followed without calling back into the processor; 14 reads as 13.
    auto calls = 0;
    view.onFFTOrderChanged = [&calls] (int) { ++calls; };
    for (const auto& [stored, selected] : { std::pair { 14, 13 }, std::pair { 12, 12 }, std::pair { 3, 11 } })
    {
        processor.apvts.state.setProperty ("displayFFTOrder", stored, nullptr);
        view.timerCallback();
        EXPECT_EQ (view.getFFTSizeBox().getSelectedId(), selected) << stored;
    }
    EXPECT_EQ (calls, 0);
    processor.releaseResources();
}

TEST_F (FedAnalyzer, ChangingTheFFTSizeRestartsThePointsFromZero)
{
    for (int i = 0; i < 40; ++i)
    {
        publishUntilNewFrame (0.5f, 0.0f, 0.0f, 60.0f);
        view.timerCallback();
    }
    ASSERT_EQ (view.getNumPoints(), 512);
    const auto before = outputPoints();
    ASSERT_GT (*std::max_element (before.begin(), before.end()), 0.01f);

    feeds.setRequestedOrder (11);
    publishUntilNewFrame (0.5f, 0.0f, 0.0f, 60.0f);
    auto frame = std::make_unique<Quorvane::AnalyzerFrame>();
    feeds.copyFrontFrame (*frame);
    view.timerCallback();

    ASSERT_EQ (view.getNumPoints(), 256);
    ASSERT_EQ (view.getNumLowBins(), 15);
    // One rising step from zero toward each band's value: half of it.
    for (int i = 0; i < 256; ++i)
    {
        const auto& band = view.getBand (i);
        auto sum = 0.0f;
        for (int bin = band.firstBin; bin <= band.lastBin; ++bin)
            sum += frame->outputSpectrum[(size_t) bin] * frame->outputSpectrum[(size_t) bin];
        const auto target = band.firstBin >= band.lastBin ? frame->outputSpectrum[(size_t) band.firstBin]
                                                          : std::sqrt (sum / (float) (band.lastBin - band.firstBin + 1));
        const auto expected = target * 0.5f < 1.0e-4f ? 0.0f : target * 0.5f;
        ASSERT_NEAR (view.getOutputPoint (i), expected, 1.0e-6f) << i;
    }
}

TEST_F (FedAnalyzer, SidechainScaleFollowsLoudFramesAndAFadingSidechainKeepsItsShape)
{
    for (int i = 0; i < 60; ++i)
    {
        publishUntilNewFrame (0.5f, 0.5f);
        view.timerCallback();
    }
    // A 0.5 sine in the centre of its bin reads 0.25 there.
    EXPECT_NEAR (view.getSidechainNormaliser(), 0.25f, 0.0025f);
    const auto shape = sidechainPoints();
    EXPECT_NEAR (*std::max_element (shape.begin(), shape.end()), 1.0f, 0.01f);

    // Quiet frames (loudest value 0.005: below 0.05 and below 0.9 × the scale) only shrink the scale.
    for (int i = 0; i < 4; ++i)
        publishBlock (0.5f, 0.01f);
    for (int tick = 0; tick < 3; ++tick)
    {
        for (int i = 0; i < 17; ++i)
            publishBlock (0.5f, 0.01f);
        const auto normaliser = view.getSidechainNormaliser();
        view.timerCallback();
        EXPECT_FLOAT_EQ (view.getSidechainNormaliser(), normaliser * 0.65f) << tick;
        EXPECT_EQ (sidechainPoints(), shape) << tick;
    }
}

TEST_F (FedAnalyzer, WithoutNewFramesBothSpectraDecayAfterFiftyTicksAndTheSidechainClears)
{
    for (int i = 0; i < 30; ++i)
    {
        publishUntilNewFrame (0.5f, 0.5f);
        view.timerCallback();
    }
    const auto output = outputPoints();
    const auto normaliser = view.getSidechainNormaliser();
    ASSERT_GT (normaliser, 0.1f);

    for (int tick = 1; tick <= 50; ++tick)
        view.timerCallback();
    EXPECT_EQ (outputPoints(), output) << "50 quiet ticks change nothing";
    EXPECT_EQ (view.getSidechainNormaliser(), normaliser);

    view.timerCallback();
    const auto decayed = outputPoints();
    for (size_t i = 0; i < output.size(); ++i)
    {
        const auto expected = output[i] * 0.6f < 1.0e-4f ? 0.0f : output[i] * 0.6f;
        ASSERT_NEAR (decayed[i], expected, 1.0e-6f) << i;
    }
    EXPECT_NEAR (view.getSidechainNormaliser(), normaliser * 0.6f, 1.0e-6f);

    auto ticks = 0;
    while (view.getSidechainNormaliser() >= 0.001f && ticks++ < 100)
    {
        const auto values = sidechainPoints();
        EXPECT_GT (*std::max_element (values.begin(), values.end()), 0.0f);
        view.timerCallback();
    }
    const auto cleared = sidechainPoints();
    EXPECT_TRUE (std::all_of (cleared.begin(), cleared.end(), [] (float v) { return v == 0.0f; }));
    for (int i = 0; i < 30; ++i)
        view.timerCallback();
    const auto silent = outputPoints();
    EXPECT_TRUE (std::all_of (silent.begin(), silent.end(), [] (float v) { return v == 0.0f; }));
}

TEST_F (FedAnalyzer, ASidechainFrameOfAnotherSourceFadesTheSidechainPicture)
{
    for (int i = 0; i < 30; ++i)
    {
        publishUntilNewFrame (0.5f, 0.5f);
        view.timerCallback();
    }
    const auto normaliser = view.getSidechainNormaliser();

    feeds.setSidechainSource (1);
    publishUntilNewFrame (0.5f, 0.5f);
    view.timerCallback();
    EXPECT_NEAR (view.getSidechainNormaliser(), normaliser * 0.6f, 1.0e-6f);
}

TEST_F (FedAnalyzer, NonFiniteAudioLeavesTheDisplayOnlyUntilCleanFramesArrive)
{
    for (int i = 0; i < 10; ++i)
    {
        publishUntilNewFrame (0.5f, 0.5f);
        view.timerCallback();
    }

    main.fill (std::numeric_limits<float>::quiet_NaN());
    side.fill (std::numeric_limits<float>::infinity());
    feeds.publishBlock (0.0f, 0.0f, 1.0f, 1, nullptr, main.data(), side.data(), blockSize);
    for (int i = 0; i < 12; ++i)
    {
        publishUntilNewFrame (0.5f, 0.5f);
        view.timerCallback();
    }
    for (int i = 0; i < 40; ++i)
    {
        publishUntilNewFrame (0.5f, 0.5f);
        view.timerCallback();
    }

    for (int i = 0; i < view.getNumPoints(); ++i)
    {
        ASSERT_TRUE (std::isfinite (view.getOutputPoint (i))) << i;
        ASSERT_TRUE (std::isfinite (view.getSidechainPoint (i))) << i;
    }
    EXPECT_TRUE (std::isfinite (view.getSidechainNormaliser()));
    const auto output = outputPoints();
    EXPECT_GT (*std::max_element (output.begin(), output.end()), 0.1f);
    EXPECT_NEAR (view.getSidechainNormaliser(), 0.25f, 0.01f);
}

// The border's arcs in the rounded corners come from pictures kept per size: the top corners (no
// spectrum reaches them here) must show what the rounded rectangle's path gives, over the window.
TEST_F (FedAnalyzer, TheRoundedCornersShowTheBorderAsItsPathDrawsIt)
{
    constexpr float cornerSize = 6.0f;
    const auto bounds = view.getLocalBounds();
    const auto paint = [this, bounds] (bool withPaths)
    {
        juce::Image image (juce::Image::ARGB, analyzerWidth, analyzerHeight, true);
        juce::Graphics g (image);
        g.fillAll (Palette::frame);
        if (withPaths)
        {
            Quorvane::fillRoundedBackground (g, bounds, cornerSize, Palette::background);
            g.setColour (Palette::hairline);
            g.drawRoundedRectangle (0.5f, 0.5f, (float) analyzerWidth - 1.0f, (float) analyzerHeight - 1.0f, cornerSize, 1.0f);
        }
        else
        {
            view.paintEntireComponent (g, false);
        }
        return image;
    };

    const auto shown = paint (false);
    const auto reference = paint (true);
    const auto squares = Quorvane::cornerSquares (bounds, cornerSize);
    auto arcPixels = 0;
    for (const auto& square : { squares[0], squares[1] })
        for (int y = square.getY(); y < square.getBottom() - 1; ++y)
            for (int x = square.getX() + (square.getX() == 0 ? 0 : 1); x < square.getRight() - (square.getX() == 0 ? 1 : 0); ++x)
            {
                // A missing arc is some 10 levels off; the filter buttons' edge reaches the
                // innermost pixels by a level or two.
                EXPECT_LE (colourDistance (shown.getPixelAt (x, y), reference.getPixelAt (x, y)), 3) << x << ", " << y;
                arcPixels += reference.getPixelAt (x, y) != Palette::background && reference.getPixelAt (x, y) != Palette::frame ? 1 : 0;
            }
    EXPECT_GT (arcPixels, 10) << "the squares hold the arcs";
}

struct ReadoutCase
{
    float reduction;
    const char* text;
    bool accent;
};

std::ostream& operator<< (std::ostream& out, const ReadoutCase& c)
{
    return out << "reduction " << c.reduction;
}

class ReductionReadout : public FedAnalyzer, public testing::WithParamInterface<ReadoutCase>
{
};

TEST_P (ReductionReadout, ShowsTheSmoothedReductionInDecibels)
{
    const auto c = GetParam();
    for (int i = 0; i < 150; ++i)
    {
        publishBlock (0.0f, 0.0f, c.reduction);
        view.timerCallback();
    }
    EXPECT_EQ (view.getReductionText(), c.text);

    const auto image = QuorvaneTestSupport::snapshot (view, "spectrum-analyzer-readout-" + juce::String (c.reduction));
    const auto box = juce::Rectangle<int> (analyzerWidth - 68, analyzerHeight - 28, 60, 20);
    EXPECT_EQ (view.getLocalBounds().reduced (8).removeFromBottom (20).removeFromRight (60), box);

    auto accentPixels = 0, greyPixels = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
        {
            const auto c2 = image.getPixelAt (x, y);
            if (isAccentLike (c2))
                ++accentPixels;
            else if (c2.getRed() > 120 && std::abs ((int) c2.getRed() - (int) c2.getBlue()) < 30)
                ++greyPixels;
        }
    if (c.accent)
    {
        EXPECT_GT (accentPixels, 20);
        EXPECT_EQ (greyPixels, 0);
    }
    else
    {
        EXPECT_EQ (accentPixels, 0);
        EXPECT_GT (greyPixels, 20);
    }

    // The readout's panel: surface at alpha 102 over the background, just inside its corner.
    const auto panel = Palette::background.overlaidWith (Palette::withAlpha (Palette::surface, 102));
    EXPECT_LE (colourDistance (image.getPixelAt (box.getX() - 2, box.getY() + 10), panel), 2);

    // The hairline border along the top edge, over the bare background (the sidechain is silent);
    // a silent output draws its line along the bottom edge.
    const auto border = Palette::background.overlaidWith (Palette::hairline);
    EXPECT_LE (colourDistance (image.getPixelAt (analyzerWidth / 2, 0), border), 2);
    EXPECT_LE (colourDistance (image.getPixelAt (analyzerWidth / 2, 2), Palette::background), 1);
    EXPECT_TRUE (isAccentLike (image.getPixelAt (analyzerWidth / 2, analyzerHeight - 1)));
}

INSTANTIATE_TEST_SUITE_P (SpectrumAnalyzer, ReductionReadout,
                          testing::Values (ReadoutCase { 0.0f, "0.0 dB", false }, ReadoutCase { 0.0009f, "0.0 dB", false },
                                           ReadoutCase { 0.05f, "0.4 dB", false }, ReadoutCase { 0.06f, "0.5 dB", true },
                                           ReadoutCase { 0.5f, "6.0 dB", true }, ReadoutCase { 0.75f, "12.0 dB", true }));

//==============================================================================
// The rows of column x whose colour passes test, as (first, last), or (-1, -1).
template <typename Test>
std::pair<int, int> rowsWhere (const juce::Image& image, int x, int fromY, int toY, Test test)
{
    auto first = -1, last = -1;
    for (int y = fromY; y < toY; ++y)
        if (test (image.getPixelAt (x, y)))
        {
            if (first < 0)
                first = y;
            last = y;
        }
    return { first, last };
}

int columnOf (float frequency)
{
    return (int) SpectrumAnalyzer::frequencyToX (frequency, (float) analyzerWidth);
}

TEST_F (LiveAnalyzer, FullscaleDuckingHangsACurtainAsDeepAsTheReductionOverTheOutputSpectrum)
{
    set ("input0_duckAmount", 60.0f);
    run (2.10); // 100 ms into the fifth kick

    const auto& feeds = processor.getDisplayFeeds();
    const auto raw = feeds.getRawReduction (0);
    ASSERT_GT (raw, 0.5f);
    ASSERT_EQ (feeds.getBandMode (0), 1);
    EXPECT_GT (view.getSmoothedReduction(), 0.3f);

    const auto image = QuorvaneTestSupport::snapshot (view, "spectrum-analyzer-fullscale-kick");

    // The curtain's edge: a line of sidechain blue at alpha 128 at row (int) depth.
    const auto depth = (int) (std::min (1.0f, raw) * (float) analyzerHeight);
    const auto x = columnOf (15000.0f);
    const auto line = Palette::background.overlaidWith (Palette::withAlpha (Palette::sidechain, 128));
    EXPECT_LE (colourDistance (image.getPixelAt (x, depth), line), 3);
    EXPECT_GT (colourDistance (image.getPixelAt (x, depth + 3), line), 40);
    // Above the edge the curtain's gradient tints the background blue.
    EXPECT_TRUE (isSidechainLike (image.getPixelAt (x, 30)));

    // The pad's output spectrum rises from the bottom where the pad has its partials, and stays
    // near the floor above them.
    const auto padTop = rowsWhere (image, columnOf (440.0f), 40, analyzerHeight, isAccentLike).first;
    EXPECT_GT (padTop, 40);
    EXPECT_LT (padTop, analyzerHeight / 2);
    const auto highTop = rowsWhere (image, columnOf (19000.0f), 40, analyzerHeight, isAccentLike).first;
    EXPECT_TRUE (highTop < 0 || highTop > analyzerHeight * 3 / 4) << highTop;

    EXPECT_TRUE (view.getReductionText().endsWith (" dB"));
    EXPECT_GT (view.getReductionText().getFloatValue(), 3.0f);
}

TEST_F (LiveAnalyzer, BeforeAnyValidFrameTheCurtainAlreadyFollowsTheRawReduction)
{
    set ("input0_duckAmount", 40.0f);
    run (2.03, false);
    ASSERT_EQ (view.getBandTableSampleRate(), 0.0f);

    const auto raw = processor.getDisplayFeeds().getRawReduction (0);
    ASSERT_GT (raw, 0.3f);
    const auto image = QuorvaneTestSupport::snapshot (view, "spectrum-analyzer-curtain-before-frames");
    const auto depth = (int) (std::min (1.0f, raw) * (float) analyzerHeight);
    const auto line = Palette::background.overlaidWith (Palette::withAlpha (Palette::sidechain, 128));
    EXPECT_LE (colourDistance (image.getPixelAt (analyzerWidth / 3, depth), line), 3);
    // No output layer without a valid frame.
    EXPECT_EQ (rowsWhere (image, columnOf (440.0f), 40, analyzerHeight, isAccentLike).first, -1);
}

TEST_F (LiveAnalyzer, SpectralModeShowsTheSidechainHangingFromTheTopAndTheOutputRisingFromTheBottom)
{
    set ("input0_bandMode", 0.0f);
    set ("input0_duckAmount", 60.0f);
    run (2.10);

    ASSERT_GT (view.getSidechainNormaliser(), 1.0e-3f);
    const auto image = QuorvaneTestSupport::snapshot (view, "spectrum-analyzer-spectral-kick");

    // The kick's energy around 60 Hz hangs well down from the top ...
    const auto kick = rowsWhere (image, columnOf (60.0f), 40, analyzerHeight, isSidechainLike);
    EXPECT_EQ (kick.first, 40) << "the sidechain fill starts at the top";
    EXPECT_GT (kick.second, analyzerHeight / 4);
    // ... while at 15 kHz the kick has nothing and the background shows.
    EXPECT_LE (colourDistance (image.getPixelAt (columnOf (15000.0f), 60), Palette::background), 4);

    // The output rises from the bottom edge under the pad's partials.
    const auto pad = rowsWhere (image, columnOf (660.0f), 40, analyzerHeight, isAccentLike);
    EXPECT_LT (pad.first, analyzerHeight * 2 / 3);

    // The rounded corner leaves the corner pixel mostly transparent.
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128);
    EXPECT_EQ (image.getPixelAt (6, 6).getAlpha(), 255);
}

TEST_F (LiveAnalyzer, TheViewHoldsAnAnalyzerReaderForItsLifetime)
{
    auto& feeds = processor.getDisplayFeeds();
    EXPECT_EQ (feeds.getNumAnalyzerReaders(), 1);
    {
        SpectrumAnalyzer second;
        Quorvane::linkAnalyzer (second, processor);
        EXPECT_EQ (feeds.getNumAnalyzerReaders(), 2);
        second.setAnalyzerFeeds (&feeds);
        EXPECT_EQ (feeds.getNumAnalyzerReaders(), 2) << "relinking keeps one registration";
    }
    EXPECT_EQ (feeds.getNumAnalyzerReaders(), 1);
    view.setAnalyzerFeeds (nullptr);
    EXPECT_EQ (feeds.getNumAnalyzerReaders(), 0);
}

TEST_F (LiveAnalyzer, AViewOpenedWhileAudioRunsDrawsThePadsSpectrum)
{
    // Audio runs for a while with no analyzer open at all.
    view.setAnalyzerFeeds (nullptr);
    ASSERT_EQ (processor.getDisplayFeeds().getNumAnalyzerReaders(), 0);
    run (1.0, false);

    SpectrumAnalyzer late;
    late.setLookAndFeel (&lookAndFeel);
    Quorvane::linkAnalyzer (late, processor);
    late.setBounds (0, 0, analyzerWidth, analyzerHeight);
    ticked = &late;
    run (0.5);

    const auto pointNear = [&late] (float frequency) {
        auto best = 0;
        for (int i = 1; i < late.getNumPoints(); ++i)
            if (std::abs (std::log (late.getBand (i).centre / frequency)) < std::abs (std::log (late.getBand (best).centre / frequency)))
                best = i;
        return late.getOutputPoint (best);
    };
    EXPECT_EQ (late.getNumPoints(), 512);
    EXPECT_GT (pointNear (440.0f), 1.0e-3f);
    EXPECT_GT (pointNear (660.0f), 1.0e-3f);
    EXPECT_LT (pointNear (15000.0f), 1.0e-4f);
    QuorvaneTestSupport::snapshot (late, "spectrum-analyzer-opened-late");
    ticked = &view;
    late.setLookAndFeel (nullptr);
}

//==============================================================================
// A window paints only the areas a tick asks for, over what it showed before. After every tick
// that picture must equal a complete paint of the view, or stale pixels stay on screen.
struct RepaintCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    int audioTicks; // ticks with audio before the host stops sending blocks
};

std::ostream& operator<< (std::ostream& out, const RepaintCase& c)
{
    return out << c.name;
}

class AskedRepaints : public LiveAnalyzer, public testing::WithParamInterface<RepaintCase>
{
protected:
    // The window's backdrop first, as the editor paints it beneath the view's rounded corners.
    void paintView (juce::Image& image, const juce::RectangleList<int>& area)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        g.fillAll (Palette::frame);
        view.paintEntireComponent (g, false);
    }

    static int largestDifference (const juce::Image& a, const juce::Image& b)
    {
        auto largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                largest = std::max (largest, colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)));
        return largest;
    }
};

TEST_P (AskedRepaints, PaintingOnlyTheAskedAreasShowsTheSamePictureAsACompletePaint)
{
    for (const auto& [id, plainValue] : GetParam().settings)
        set (id, plainValue);
    run (1.0);

    const auto bounds = view.getLocalBounds();
    juce::Image shown (juce::Image::ARGB, analyzerWidth, analyzerHeight, true);
    paintView (shown, bounds);

    // The view keeps its picture between paints, so a pixel a tick failed to ask for stays stale
    // in it as on screen; now and then the view draws everything again from nothing at the same
    // size, which must come out as the picture pieced together tick by tick. (A line's coverage
    // is summed in floating point over whatever part is drawn, which may round a pixel a level or
    // two apart; a stale pixel is far off.)
    const auto expectFreshPictureLikeShown = [&] (const juce::Image& pieced, int afterTick)
    {
        view.setSize (analyzerWidth + 1, analyzerHeight);
        view.setSize (analyzerWidth, analyzerHeight);
        juce::Image fresh (juce::Image::ARGB, analyzerWidth, analyzerHeight, true);
        paintView (fresh, bounds);
        EXPECT_LE (largestDifference (pieced, fresh), 2) << "after tick " << afterTick;
    };

    auto largest = 0, partialTicks = 0;
    for (int tick = 0; tick < 160; ++tick)
    {
        // One block a tick: every other tick brings a new analyzer frame.
        if (tick < GetParam().audioTicks)
            run (0.011, false);
        view.timerCallback();

        const auto& asked = view.getLastRepaintArea();
        if (! asked.isEmpty())
            paintView (shown, asked);
        if (! asked.isEmpty() && ! asked.containsRectangle (bounds))
            ++partialTicks;

        juce::Image complete (juce::Image::ARGB, analyzerWidth, analyzerHeight, true);
        paintView (complete, bounds);
        largest = std::max (largest, largestDifference (shown, complete));

        if (tick % 10 == 9)
            expectFreshPictureLikeShown (shown, tick);
    }

    EXPECT_EQ (largest, 0);
    EXPECT_GT (partialTicks, 20) << "the ticks repainted the whole view";
    expectFreshPictureLikeShown (shown, 160);
    QuorvaneTestSupport::writeSnapshot (shown, juce::String ("spectrum-analyzer-asked-repaints-") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P (
    SpectrumAnalyzer, AskedRepaints,
    testing::Values (RepaintCase { "broadband", { { "input0_duckAmount", 60.0f } }, 160 },
                     RepaintCase { "spectral", { { "input0_bandMode", 0.0f }, { "input0_duckAmount", 60.0f } }, 160 },
                     RepaintCase { "filters",
                                   { { "input0_duckAmount", 60.0f }, { "input0_hpEnabled", 1.0f }, { "input0_hpFreq", 150.0f },
                                     { "input0_lpEnabled", 1.0f }, { "input0_lpFreq", 6000.0f } },
                                   160 },
                     RepaintCase { "host-stops", { { "input0_duckAmount", 60.0f } }, 40 }),
    [] (const testing::TestParamInfo<RepaintCase>& testInfo) { return juce::String (testInfo.param.name).replace ("-", "_").toStdString(); });
} // namespace
