#include "engine/DisplayFeeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
constexpr double kSampleRate = 48000.0;
constexpr double kTwoPi = 6.283185307179586;

std::vector<float> makeNoise (int length, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) length);

    for (auto& s : samples)
        s = random.nextFloat() * 2.0f - 1.0f;

    return samples;
}

std::vector<float> makeSine (int length, double frequency, float amplitude)
{
    std::vector<float> samples ((size_t) length);

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * (float) std::sin (kTwoPi * frequency * (double) i / kSampleRate);

    return samples;
}

// Blackman-Harris over N points (symmetric form, as the framework's table) scaled to sum to N.
std::vector<double> normalisedBlackmanHarris (int size)
{
    std::vector<double> window ((size_t) size);
    double sum = 0.0;

    for (int n = 0; n < size; ++n)
    {
        const auto phase = kTwoPi * n / (double) (size - 1);
        window[(size_t) n] = 0.35875 - 0.48829 * std::cos (phase) + 0.14128 * std::cos (2.0 * phase)
                             - 0.01168 * std::cos (3.0 * phase);
        sum += window[(size_t) n];
    }

    for (auto& w : window)
        w *= size / sum;

    return window;
}

// |DFT bin k| / N of the windowed samples x[0..N-1].
double referenceMagnitude (const float* x, const std::vector<double>& window, int k)
{
    const auto size = (int) window.size();
    std::complex<double> sum;

    for (int n = 0; n < size; ++n)
        sum += window[(size_t) n] * (double) x[n] * std::polar (1.0, -kTwoPi * k * n / size);

    return std::abs (sum) / size;
}

// Publishes samples [start, start + length) in blocks of blockSize; the last block takes the rest.
void feed (DisplayFeeds& feeds, const std::vector<float>& main, const std::vector<float>* sidechain,
           int start, int length, int blockSize, const float* binReductions = nullptr)
{
    for (int pos = start; pos < start + length; pos += blockSize)
    {
        const auto count = std::min (blockSize, start + length - pos);
        feeds.publishBlock (0.0f, 0.0f, 1.0f, 0, binReductions, main.data() + pos,
                            sidechain != nullptr ? sidechain->data() + pos : nullptr, count);
    }
}

bool allZero (const float* values, int count)
{
    return std::all_of (values, values + count, [] (float v) { return v == 0.0f; });
}

AnalyzerFrame frontFrameOf (const DisplayFeeds& feeds)
{
    auto frame = std::make_unique<AnalyzerFrame>();
    feeds.copyFrontFrame (*frame);
    return *frame;
}

//==============================================================================
struct OrderCase
{
    int requested;
    int order;
    int hop;
    int bins;
};

class DisplayFeedsOrderTest : public testing::TestWithParam<OrderCase>
{
};

TEST_P (DisplayFeedsOrderTest, FramesArriveEveryHopWithHalfSpectrumOfValidBins)
{
    const auto c = GetParam();
    const auto size = 1 << c.order;
    const auto noise = makeNoise (size + 5 * c.hop, 1);
    auto feeds = std::make_unique<DisplayFeeds>();
    feeds->setRequestedOrder (c.requested);
    feeds->prepare (kSampleRate);
    EXPECT_EQ (feeds->getActiveOrder(), c.order);

    // Block of 32 divides every hop, so the counter can be checked right before and at each hop.
    constexpr int block = 32;
    feed (*feeds, noise, nullptr, 0, size - block, block);
    EXPECT_EQ (feeds->getFrameCounter(), 0);
    feed (*feeds, noise, nullptr, size - block, block, block);
    EXPECT_EQ (feeds->getFrameCounter(), 1);

    for (int frame = 1; frame <= 5; ++frame)
    {
        const auto hopStart = size + (frame - 1) * c.hop;
        feed (*feeds, noise, nullptr, hopStart, c.hop - block, block);
        EXPECT_EQ (feeds->getFrameCounter(), frame);
        feed (*feeds, noise, nullptr, hopStart + c.hop - block, block, block);
        EXPECT_EQ (feeds->getFrameCounter(), frame + 1);
    }

    const auto frame = frontFrameOf (*feeds);
    EXPECT_EQ (frame.fftOrder, c.order);
    EXPECT_FLOAT_EQ (frame.sampleRate, (float) kSampleRate);
    EXPECT_TRUE (std::all_of (frame.outputSpectrum.begin(), frame.outputSpectrum.begin() + c.bins,
                              [] (float v) { return v > 0.0f; }));
    EXPECT_TRUE (allZero (frame.outputSpectrum.data() + c.bins, AnalyzerFrame::kMaxSpectrumBins - c.bins));
}

INSTANTIATE_TEST_SUITE_P (Orders, DisplayFeedsOrderTest,
                          testing::Values (OrderCase { 11, 11, 512, 1025 }, OrderCase { 12, 12, 1024, 2049 },
                                           OrderCase { 13, 13, 1024, 4097 }, OrderCase { 14, 13, 1024, 4097 },
                                           OrderCase { 9, 11, 512, 1025 }),
                          [] (const testing::TestParamInfo<OrderCase>& param)
                          { return "Requested" + std::to_string (param.param.requested); });

//==============================================================================
class DisplayFeedsSineTest : public testing::TestWithParam<int>
{
};

// Bin-centred sines: the normalised window puts a sine of amplitude A at A / 2 in its bin, and its
// neighbours follow the Blackman-Harris main lobe (a1 / 2a0 = 0.6805, a2 / 2a0 = 0.1969 of the peak).
TEST_P (DisplayFeedsSineTest, SineLandsInItsBinAtHalfItsAmplitude)
{
    const auto order = GetParam();
    const auto size = 1 << order;
    const auto scale = size / 2048;
    const auto mainBin = 100 * scale;
    const auto sidechainBin = 300 * scale;
    const auto main = makeSine (size, mainBin * kSampleRate / size, 0.8f);
    const auto sidechain = makeSine (size, sidechainBin * kSampleRate / size, 0.5f);

    auto feeds = std::make_unique<DisplayFeeds>();
    feeds->setRequestedOrder (order);
    feeds->prepare (kSampleRate);
    feed (*feeds, main, &sidechain, 0, size, 256);
    ASSERT_EQ (feeds->getFrameCounter(), 1);
    const auto frame = frontFrameOf (*feeds);

    EXPECT_NEAR (frame.outputSpectrum[(size_t) mainBin], 0.4f, 1.0e-4f);
    EXPECT_NEAR (frame.sidechainSpectrum[(size_t) sidechainBin], 0.25f, 1.0e-4f);
    EXPECT_NEAR (frame.outputSpectrum[(size_t) mainBin + 1] / 0.4f, 0.48829f / (2.0f * 0.35875f), 1.0e-3f);
    EXPECT_NEAR (frame.outputSpectrum[(size_t) mainBin - 2] / 0.4f, 0.14128f / (2.0f * 0.35875f), 1.0e-3f);

    const auto window = normalisedBlackmanHarris (size);

    for (int k = -8; k <= 8; ++k)
    {
        EXPECT_NEAR (frame.outputSpectrum[(size_t) (mainBin + k)], referenceMagnitude (main.data(), window, mainBin + k), 2.0e-6)
            << "main bin offset " << k;
        EXPECT_NEAR (frame.sidechainSpectrum[(size_t) (sidechainBin + k)],
                     referenceMagnitude (sidechain.data(), window, sidechainBin + k), 2.0e-6)
            << "sidechain bin offset " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Orders, DisplayFeedsSineTest, testing::Values (11, 12, 13));

//==============================================================================
// The frame must hold the N newest samples oldest first, also after the ring has wrapped: compare
// against a direct transform of exactly those samples.
TEST (DisplayFeedsSpectrumTest, FrameIsTransformOfNewestSamplesInOrder)
{
    constexpr int total = 5000;
    constexpr int size = 2048;
    constexpr int lastHop = 4608; // 9 hops of 512
    const auto main = makeNoise (total, 2);
    const auto sidechain = makeNoise (total, 3);

    auto feeds = std::make_unique<DisplayFeeds>();
    feeds->setRequestedOrder (11);
    feeds->prepare (kSampleRate);
    feed (*feeds, main, &sidechain, 0, total, 37);
    const auto frame = frontFrameOf (*feeds);
    const auto window = normalisedBlackmanHarris (size);

    for (int k = 0; k <= size / 2; k += 8)
    {
        EXPECT_NEAR (frame.outputSpectrum[(size_t) k], referenceMagnitude (main.data() + lastHop - size, window, k), 2.0e-5)
            << "bin " << k;
        EXPECT_NEAR (frame.sidechainSpectrum[(size_t) k],
                     referenceMagnitude (sidechain.data() + lastHop - size, window, k), 2.0e-5)
            << "bin " << k;
    }
}

struct BlockSizeCase
{
    int order;
    int blockSize;
    int expectedFrames;
};

// Hops fall inside blocks at any position; the newest frame after the same samples must be the
// same bit for bit. Blocks longer than a hop publish only their last frame.
TEST (DisplayFeedsSpectrumTest, BlockSizeDoesNotChangeFrames)
{
    constexpr int total = 12345;
    const auto main = makeNoise (total, 4);
    const auto sidechain = makeNoise (total, 5);
    const BlockSizeCase cases[] = { { 11, 1, 21 }, { 11, 511, 21 }, { 11, 4096, 3 },
                                    { 13, 1, 5 },  { 13, 511, 5 },  { 13, 4096, 2 } };
    std::unique_ptr<AnalyzerFrame> referenceFrame;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "order " << c.order << ", block " << c.blockSize);
        auto feeds = std::make_unique<DisplayFeeds>();
        feeds->setRequestedOrder (c.order);
        feeds->prepare (kSampleRate);
        feed (*feeds, main, &sidechain, 0, total, c.blockSize);
        EXPECT_EQ (feeds->getFrameCounter(), c.expectedFrames);

        auto frame = std::make_unique<AnalyzerFrame>();
        feeds->copyFrontFrame (*frame);

        if (c.blockSize == 1)
        {
            referenceFrame = std::move (frame);
            continue;
        }

        EXPECT_EQ (frame->fftOrder, referenceFrame->fftOrder);
        EXPECT_TRUE (frame->outputSpectrum == referenceFrame->outputSpectrum);
        EXPECT_TRUE (frame->sidechainSpectrum == referenceFrame->sidechainSpectrum);
    }
}

//==============================================================================
class DisplayFeedsSidechainTest : public testing::Test
{
protected:
    static constexpr int kBlock = 256;
    static constexpr int kSize = 2048;
    static constexpr int kSidechainBin = 64;

    void SetUp() override
    {
        feeds.setRequestedOrder (11);
        feeds.prepare (kSampleRate);
    }

    // Publishes the next length samples of the signals.
    void run (int length, bool withSidechain = true)
    {
        feed (feeds, main, withSidechain ? &sidechain : nullptr, position, length, kBlock);
        position += length;
    }

    float sidechainPeakBin() const { return frontFrameOf (feeds).sidechainSpectrum[(size_t) kSidechainBin]; }

    DisplayFeeds feeds;
    std::vector<float> main = makeNoise (32768, 6);
    std::vector<float> sidechain = makeSine (32768, kSidechainBin * kSampleRate / kSize, 0.5f);
    int position = 0;
};

TEST_F (DisplayFeedsSidechainTest, OtherSourceRestartsRingsAndPublishesEmptySidechain)
{
    run (4096);
    ASSERT_EQ (feeds.getFrameCounter(), 5);
    EXPECT_EQ (frontFrameOf (feeds).sidechainSource, 0);
    EXPECT_NEAR (sidechainPeakBin(), 0.25f, 1.0e-4f);
    EXPECT_NEAR (feeds.getSidechainPeak(), 0.5f, 1.0e-3f);

    feeds.setSidechainSource (1);
    run (kSize - kBlock);
    EXPECT_EQ (feeds.getFrameCounter(), 5) << "rings restart, so no frame before a full transform";
    EXPECT_EQ (feeds.getSidechainPeak(), 0.0f);

    // Two frames, so that both buffers have been published since the change.
    for (int expected : { 6, 7 })
    {
        run (expected == 6 ? kBlock : 512);
        ASSERT_EQ (feeds.getFrameCounter(), expected) << "frames swap on the output alone";
        const auto frame = frontFrameOf (feeds);
        EXPECT_EQ (frame.sidechainSource, 1);
        EXPECT_TRUE (allZero (frame.sidechainSpectrum.data(), AnalyzerFrame::kMaxSpectrumBins));
        EXPECT_GT (frame.outputSpectrum[10], 0.0f);
    }

    feeds.setSidechainSource (0);
    run (kSize - kBlock);
    EXPECT_EQ (feeds.getFrameCounter(), 7);
    run (kBlock);
    EXPECT_EQ (feeds.getFrameCounter(), 8);
    EXPECT_EQ (frontFrameOf (feeds).sidechainSource, 0);
    EXPECT_NEAR (sidechainPeakBin(), 0.25f, 1.0e-4f);
}

TEST_F (DisplayFeedsSidechainTest, FramesWaitForSidechainOnceItIsAnalysed)
{
    run (4096, false);
    EXPECT_EQ (feeds.getFrameCounter(), 5) << "without a sidechain channel frames follow the output";
    EXPECT_EQ (feeds.getSidechainPeak(), 0.0f);

    // The sidechain ring starts empty, so the swap waits until it holds a full transform.
    run (kSize - kBlock);
    EXPECT_EQ (feeds.getFrameCounter(), 5);
    run (kBlock);
    EXPECT_EQ (feeds.getFrameCounter(), 6);
    EXPECT_NEAR (sidechainPeakBin(), 0.25f, 1.0e-4f);
}

//==============================================================================
TEST (DisplayFeedsOrderChangeTest, NewOrderStartsFromEmptyRings)
{
    const auto noise = makeNoise (32768, 7);
    auto feeds = std::make_unique<DisplayFeeds>();
    feeds->prepare (kSampleRate);
    EXPECT_EQ (feeds->getActiveOrder(), 13) << "default order";

    feed (*feeds, noise, nullptr, 0, 16384 + 300, 100);
    ASSERT_EQ (feeds->getFrameCounter(), 9);
    EXPECT_EQ (frontFrameOf (*feeds).fftOrder, 13);

    feeds->setRequestedOrder (11);
    EXPECT_EQ (feeds->getActiveOrder(), 13) << "taken over by the next block, not by the request";
    feed (*feeds, noise, nullptr, 16684, 2047, 89);
    EXPECT_EQ (feeds->getActiveOrder(), 11);
    EXPECT_EQ (feeds->getFrameCounter(), 9) << "no frame until 2048 samples of the new order";
    feed (*feeds, noise, nullptr, 16684 + 2047, 1, 1);
    EXPECT_EQ (feeds->getFrameCounter(), 10);
    EXPECT_EQ (frontFrameOf (*feeds).fftOrder, 11);

    feed (*feeds, noise, nullptr, 16684 + 2048, 512, 64);
    EXPECT_EQ (feeds->getFrameCounter(), 11);

    // The same order again, even if written differently, does not restart the rings.
    feeds->setRequestedOrder (9);
    feed (*feeds, noise, nullptr, 16684 + 2560, 512, 64);
    EXPECT_EQ (feeds->getFrameCounter(), 12);
}

//==============================================================================
TEST (DisplayFeedsReadoutTest, BinReductionsFollowTheEngineThatRan)
{
    const auto noise = makeNoise (8192, 8);
    std::vector<float> reductions (AnalyzerFrame::kNumReductionBins);

    for (size_t i = 0; i < reductions.size(); ++i)
        reductions[i] = (float) i / (float) reductions.size();

    auto feeds = std::make_unique<DisplayFeeds>();
    feeds->setRequestedOrder (11);
    feeds->prepare (kSampleRate);

    feed (*feeds, noise, nullptr, 0, 2048, 256, reductions.data());
    ASSERT_EQ (feeds->getFrameCounter(), 1);
    const auto spectral = frontFrameOf (*feeds);
    EXPECT_TRUE (std::equal (reductions.begin(), reductions.end(), spectral.binReduction.begin()));

    feed (*feeds, noise, nullptr, 2048, 512, 256);
    ASSERT_EQ (feeds->getFrameCounter(), 2);
    const auto broadband = frontFrameOf (*feeds);
    EXPECT_TRUE (allZero (broadband.binReduction.data(), AnalyzerFrame::kNumReductionBins));
}

TEST (DisplayFeedsReadoutTest, BlockValuesAndMeterSlotsFlip)
{
    const auto sidechain = makeSine (64, 1000.0, 0.75f);
    const std::vector<float> main (64, 0.1f);
    auto feeds = std::make_unique<DisplayFeeds>();
    feeds->prepare (kSampleRate);

    for (int i = 0; i < 2; ++i)
        EXPECT_FLOAT_EQ (feeds->getFrame (i).sampleRate, (float) kSampleRate);

    EXPECT_EQ (feeds->getMeterFrontIndex(), 0);
    EXPECT_FLOAT_EQ (feeds->getCurrentGain(), 1.0f);
    EXPECT_FLOAT_EQ (feeds->getMakeupGain (0), 1.0f);

    feeds->publishBlock (0.7f, 0.6f, 1.5f, 2, nullptr, main.data(), sidechain.data(), 64);
    EXPECT_EQ (feeds->getMeterFrontIndex(), 1);
    EXPECT_FLOAT_EQ (feeds->readMeter().rawReduction, 0.7f);
    EXPECT_FLOAT_EQ (feeds->readMeter().reduction, 0.6f);
    EXPECT_FLOAT_EQ (feeds->getReduction(), 0.6f);
    EXPECT_FLOAT_EQ (feeds->getRawReduction (0), 0.7f);
    EXPECT_FLOAT_EQ (feeds->getMakeupGain (0), 1.5f);
    EXPECT_EQ (feeds->getBandMode (0), 2);
    EXPECT_FLOAT_EQ (feeds->getCurrentGain(), 0.4f);

    float expectedPeak = 0.0f;
    for (auto s : sidechain)
        expectedPeak = std::max (expectedPeak, std::abs (s));
    EXPECT_FLOAT_EQ (feeds->getSidechainPeak(), expectedPeak);
    EXPECT_FLOAT_EQ (feeds->getCurrentGainAndPeak()[0].load(), 0.4f);
    EXPECT_FLOAT_EQ (feeds->getCurrentGainAndPeak()[1].load(), expectedPeak);

    // A block without samples or channels still reports its reductions.
    feeds->publishBlock (0.2f, 0.1f, 1.0f, 0, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ (feeds->getMeterFrontIndex(), 0);
    EXPECT_FLOAT_EQ (feeds->readMeter().rawReduction, 0.2f);
    EXPECT_FLOAT_EQ (feeds->readMeter().reduction, 0.1f);
    EXPECT_FLOAT_EQ (feeds->getSidechainPeak(), 0.0f);
    EXPECT_EQ (feeds->getFrameCounter(), 0);

    EXPECT_FLOAT_EQ (feeds->getRawReduction (1), 0.0f);
    EXPECT_EQ (feeds->getBandMode (-1), 0);
    EXPECT_FLOAT_EQ (feeds->getMakeupGain (1), 1.0f);
}

TEST (DisplayFeedsReadoutTest, ReleaseResourcesEmptiesFramesAndReadouts)
{
    const auto main = makeNoise (4096, 9);
    const auto sidechain = makeNoise (4096, 10);
    const std::vector<float> reductions (AnalyzerFrame::kNumReductionBins, 0.5f);
    auto feeds = std::make_unique<DisplayFeeds>();
    feeds->setRequestedOrder (11);
    feeds->prepare (kSampleRate);
    feed (*feeds, main, &sidechain, 0, 4096, 512, reductions.data());
    feeds->publishBlock (0.7f, 0.6f, 1.5f, 2, reductions.data(), main.data(), sidechain.data(), 16);
    ASSERT_GE (feeds->getFrameCounter(), 2) << "both frames must hold data before the release";

    feeds->releaseResources();

    for (int i = 0; i < 2; ++i)
    {
        const auto& frame = feeds->getFrame (i);
        EXPECT_TRUE (allZero (frame.outputSpectrum.data(), AnalyzerFrame::kMaxSpectrumBins));
        EXPECT_TRUE (allZero (frame.sidechainSpectrum.data(), AnalyzerFrame::kMaxSpectrumBins));
        EXPECT_TRUE (allZero (frame.binReduction.data(), AnalyzerFrame::kNumReductionBins));
        EXPECT_EQ (frame.sidechainSource, -1);
    }

    EXPECT_EQ (feeds->getReduction(), 0.0f);
    EXPECT_EQ (feeds->getRawReduction (0), 0.0f);
    EXPECT_EQ (feeds->getBandMode (0), 0);
    EXPECT_EQ (feeds->getMakeupGain (0), 1.0f);

    // Prepared again, the feeds start over from empty rings.
    const auto counter = feeds->getFrameCounter();
    feeds->prepare (kSampleRate);
    feed (*feeds, main, &sidechain, 0, 2047, 512);
    EXPECT_EQ (feeds->getFrameCounter(), counter);
    feed (*feeds, main, &sidechain, 2047, 1, 1);
    EXPECT_EQ (feeds->getFrameCounter(), counter + 1);
    EXPECT_EQ (frontFrameOf (*feeds).sidechainSource, 0);
}
} // namespace
} // namespace Quorvane
