/*
 * Unit tests for DisplayFeeds, which takes each processed block through publishBlock and turns it
 * into double-buffered analyzer frames (windowed spectra of the output and sidechain), meter
 * values and per-band readouts. Helpers build seeded noise and bin-centred sines, compute a
 * reference windowed DFT by hand, and publish a signal in fixed-size blocks. Each test follows the
 * same order: register a reader, set the requested order, call prepare, feed samples, then read
 * the frame counter and the front frame. The suites check frame timing for each FFT order,
 * spectrum scaling and sample order, independence from block size, sidechain source changes, order
 * changes, meter readouts, releaseResources, reader handle counting, and that spectra are skipped
 * while no reader is registered.
 */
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
// Passed to prepare and used to put test sines exactly on bin centres (bin * kSampleRate / N Hz).
constexpr double kSampleRate = 48000.0;
constexpr double kTwoPi = 6.283185307179586;

// Uniform noise in [-1, 1); a given seed always yields the same sequence, so two feeds or two runs
// see identical samples, and different seeds keep main and sidechain uncorrelated.
std::vector<float> makeNoise (int length, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) length);

    for (auto& s : samples)
        s = random.nextFloat() * 2.0f - 1.0f;

    return samples;
}

// Sine of the given frequency in Hz at kSampleRate, with phase zero at sample 0.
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
    // The divisor size - 1 makes phase run from 0 to 2π inclusive, so both end points sit at the
    // window minimum.
    std::vector<double> window ((size_t) size);
    double sum = 0.0;

    for (int n = 0; n < size; ++n)
    {
        const auto phase = kTwoPi * n / (double) (size - 1);
        window[(size_t) n] = 0.35875 - 0.48829 * std::cos (phase) + 0.14128 * std::cos (2.0 * phase)
                             - 0.01168 * std::cos (3.0 * phase);
        sum += window[(size_t) n];
    }

    // Scaling to a sum of N makes a bin-centred sine of amplitude A come out as A / 2 after the
    // division by N in referenceMagnitude; the factor is about 1 / 0.35875, roughly 2.79.
    for (auto& w : window)
        w *= size / sum;

    return window;
}

// |DFT bin k| / N of the windowed samples x[0..N-1].
double referenceMagnitude (const float* x, const std::vector<double>& window, int k)
{
    // Direct O(N) transform of one bin; x must hold at least window.size() samples, and k may be
    // any bin, since the exponent wraps.
    const auto size = (int) window.size();
    std::complex<double> sum;

    // std::polar gives e^(-j 2π k n / N), the forward DFT kernel.
    for (int n = 0; n < size; ++n)
        sum += window[(size_t) n] * (double) x[n] * std::polar (1.0, -kTwoPi * k * n / size);

    return std::abs (sum) / size;
}

// Publishes samples [start, start + length) in blocks of blockSize; the last block takes the rest.
void feed (DisplayFeeds& feeds, const std::vector<float>& main, const std::vector<float>* sidechain,
           int start, int length, int blockSize, const float* binReductions = nullptr)
{
    // Example: start 0, length 100, blockSize 32 publishes blocks of 32, 32, 32 and 4.
    for (int pos = start; pos < start + length; pos += blockSize)
    {
        const auto count = std::min (blockSize, start + length - pos);
        // The leading arguments are raw reduction, reduction, makeup gain and band mode, as
        // BlockValuesAndMeterSlotsFlip reads them back; here zero reduction, unity makeup and mode
        // 0. A null sidechain pointer publishes a block with no sidechain channel.
        feeds.publishBlock (0.0f, 0.0f, 1.0f, 0, binReductions, main.data() + pos,
                            sidechain != nullptr ? sidechain->data() + pos : nullptr, count);
    }
}

// Exact comparison: even the smallest residue left in a spectrum counts as data.
bool allZero (const float* values, int count)
{
    return std::all_of (values, values + count, [] (float v) { return v == 0.0f; });
}

// Copies the current front buffer into a heap-allocated frame and returns it by value, so the
// caller keeps a snapshot that later blocks do not change.
AnalyzerFrame frontFrameOf (const DisplayFeeds& feeds)
{
    auto frame = std::make_unique<AnalyzerFrame>();
    feeds.copyFrontFrame (*frame);
    return *frame;
}

//==============================================================================
struct OrderCase
{
    // Order passed to setRequestedOrder; it may lie outside the supported range.
    int requested;
    // Order getActiveOrder must report after prepare, i.e. the requested order clamped to the
    // supported range.
    int order;
    // Samples between consecutive frames once the first transform is full.
    int hop;
    // Valid bins, N / 2 + 1; the frame's arrays beyond them must stay zero.
    int bins;
};

class DisplayFeedsOrderTest : public testing::TestWithParam<OrderCase>
{
};

TEST_P (DisplayFeedsOrderTest, FramesArriveEveryHopWithHalfSpectrumOfValidBins)
{
    const auto c = GetParam();
    // Length N of the transform; the noise covers the first full transform plus five hops.
    const auto size = 1 << c.order;
    const auto noise = makeNoise (size + 5 * c.hop, 1);
    auto feeds = std::make_unique<DisplayFeeds>();
    const auto reader = feeds->registerAnalyzerReader();
    feeds->setRequestedOrder (c.requested);
    feeds->prepare (kSampleRate);
    EXPECT_EQ (feeds->getActiveOrder(), c.order);

    // Block of 32 divides every hop, so the counter can be checked right before and at each hop.
    constexpr int block = 32;
    // With N - 32 samples fed no frame exists yet; the 32 that complete N samples must publish
    // exactly the first one (order 11: 2016 samples give 0, 2048 give 1).
    feed (*feeds, noise, nullptr, 0, size - block, block);
    EXPECT_EQ (feeds->getFrameCounter(), 0);
    feed (*feeds, noise, nullptr, size - block, block, block);
    EXPECT_EQ (feeds->getFrameCounter(), 1);

    // Each later frame must appear exactly one hop after the previous one: frame f is due at N + f
    // * hop, and hopStart is where its hop begins.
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
    // Noise fills every valid bin, so each of bins 0..bins-1 must be above zero while the rest of
    // the fixed-size array stays zero (order 13: 4097 bins of kMaxSpectrumBins).
    EXPECT_TRUE (std::all_of (frame.outputSpectrum.begin(), frame.outputSpectrum.begin() + c.bins,
                              [] (float v) { return v > 0.0f; }));
    EXPECT_TRUE (allZero (frame.outputSpectrum.data() + c.bins, AnalyzerFrame::kMaxSpectrumBins - c.bins));
}

// The cases pin the mapping: order 11 hops 512 samples and orders 12 and 13 hop 1024; a request of
// 14 is clamped to 13 and one of 9 is raised to 11. Each test name uses the requested order, which
// differs in every case.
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
    // Scales the test bins with N so that they keep the same frequency: bins 100 and 300 at order
    // 11, 200 and 600 at 12, 400 and 1200 at 13. At order 11 bin 100 is 100 * 48000 / 2048 =
    // 2343.75 Hz.
    const auto scale = size / 2048;
    const auto mainBin = 100 * scale;
    const auto sidechainBin = 300 * scale;
    // Amplitudes 0.8 and 0.5 should land at 0.4 and 0.25 in their bins.
    const auto main = makeSine (size, mainBin * kSampleRate / size, 0.8f);
    const auto sidechain = makeSine (size, sidechainBin * kSampleRate / size, 0.5f);

    auto feeds = std::make_unique<DisplayFeeds>();

    const auto reader = feeds->registerAnalyzerReader();
    feeds->setRequestedOrder (order);
    feeds->prepare (kSampleRate);
    // 256 divides every N tested, so exactly N samples go in and exactly one frame comes out,
    // covering the whole of both sines.
    feed (*feeds, main, &sidechain, 0, size, 256);
    ASSERT_EQ (feeds->getFrameCounter(), 1);
    const auto frame = frontFrameOf (*feeds);

    EXPECT_NEAR (frame.outputSpectrum[(size_t) mainBin], 0.4f, 1.0e-4f);
    EXPECT_NEAR (frame.sidechainSpectrum[(size_t) sidechainBin], 0.25f, 1.0e-4f);
    EXPECT_NEAR (frame.outputSpectrum[(size_t) mainBin + 1] / 0.4f, 0.48829f / (2.0f * 0.35875f), 1.0e-3f);
    EXPECT_NEAR (frame.outputSpectrum[(size_t) mainBin - 2] / 0.4f, 0.14128f / (2.0f * 0.35875f), 1.0e-3f);

    const auto window = normalisedBlackmanHarris (size);

    // Beyond the bin and the two neighbours checked above, bins within ±8 must match the direct
    // transform to 2e-6, which covers the whole main lobe and the start of the side lobes.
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
    // Order 11 frames fall at 2048 + 512 k; the last one not past 5000 is at 4608, so the frame
    // must hold samples 2560..4607 and none of the 392 samples fed after it.
    constexpr int total = 5000;
    constexpr int size = 2048;
    constexpr int lastHop = 4608; // 9 hops of 512
    const auto main = makeNoise (total, 2);
    const auto sidechain = makeNoise (total, 3);

    auto feeds = std::make_unique<DisplayFeeds>();

    const auto reader = feeds->registerAnalyzerReader();
    feeds->setRequestedOrder (11);
    feeds->prepare (kSampleRate);
    // Blocks of 37 make every hop fall inside a block, and 5000 samples wrap a ring of 2048 more
    // than once.
    feed (*feeds, main, &sidechain, 0, total, 37);
    const auto frame = frontFrameOf (*feeds);
    const auto window = normalisedBlackmanHarris (size);

    // Every eighth bin from 0 through N / 2, against the direct transform of the 2048 samples
    // ending at lastHop.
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
    // FFT order set on a fresh feeds for this case.
    int order;
    // Samples per publishBlock call.
    int blockSize;
    // Frames the counter must show after all 12345 samples.
    int expectedFrames;
};

// Hops fall inside blocks at any position; the newest frame after the same samples must be the
// same bit for bit. Blocks longer than a hop publish only their last frame.
TEST (DisplayFeedsSpectrumTest, BlockSizeDoesNotChangeFrames)
{
    constexpr int total = 12345;
    const auto main = makeNoise (total, 4);
    const auto sidechain = makeNoise (total, 5);
    // Order 11: hops at 2048 + 512 k up to 12288 give 21 frames, but blocks of 4096 end at 4096,
    // 8192 and 12288 and publish one frame each, so 3. Order 13: hops at 8192..12288 give 5, and
    // blocks of 4096 publish at 8192 and 12288, so 2. In every case the newest frame is the one at
    // 12288.
    const BlockSizeCase cases[] = { { 11, 1, 21 }, { 11, 511, 21 }, { 11, 4096, 3 },
                                    { 13, 1, 5 },  { 13, 511, 5 },  { 13, 4096, 2 } };
    std::unique_ptr<AnalyzerFrame> referenceFrame;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "order " << c.order << ", block " << c.blockSize);
        auto feeds = std::make_unique<DisplayFeeds>();
        const auto reader = feeds->registerAnalyzerReader();
        feeds->setRequestedOrder (c.order);
        feeds->prepare (kSampleRate);
        feed (*feeds, main, &sidechain, 0, total, c.blockSize);
        EXPECT_EQ (feeds->getFrameCounter(), c.expectedFrames);

        auto frame = std::make_unique<AnalyzerFrame>();
        feeds->copyFrontFrame (*frame);

        // The block-size-1 case comes first for each order, so it sets the reference that the
        // other block sizes of that order are compared with.
        if (c.blockSize == 1)
        {
            referenceFrame = std::move (frame);
            continue;
        }

        EXPECT_EQ (frame->fftOrder, referenceFrame->fftOrder);
        // Array equality is bit-exact: splitting the same samples into different blocks must not
        // change a single value.
        EXPECT_TRUE (frame->outputSpectrum == referenceFrame->outputSpectrum);
        EXPECT_TRUE (frame->sidechainSpectrum == referenceFrame->sidechainSpectrum);
    }
}

//==============================================================================
class DisplayFeedsSidechainTest : public testing::Test
{
protected:
    // Divides kSize, so hops fall on block boundaries.
    static constexpr int kBlock = 256;
    static constexpr int kSize = 2048;
    // The sidechain sine sits on bin 64, 64 * 48000 / 2048 = 1500 Hz, and amplitude 0.5 should
    // read 0.25 there.
    static constexpr int kSidechainBin = 64;

    void SetUp() override
    {
        feeds.setRequestedOrder (11);
        feeds.prepare (kSampleRate);
    }

    // Publishes the next length samples of the signals.
    void run (int length, bool withSidechain = true)
    {
        // Continues from position, so successive calls publish one continuous signal.
        feed (feeds, main, withSidechain ? &sidechain : nullptr, position, length, kBlock);
        position += length;
    }

    float sidechainPeakBin() const { return frontFrameOf (feeds).sidechainSpectrum[(size_t) kSidechainBin]; }

    DisplayFeeds feeds;
    // Declared after feeds, because members are built in declaration order and this initializer
    // calls feeds.
    DisplayFeeds::AnalyzerReader reader = feeds.registerAnalyzerReader();
    std::vector<float> main = makeNoise (32768, 6);
    std::vector<float> sidechain = makeSine (32768, kSidechainBin * kSampleRate / kSize, 0.5f);
    int position = 0;
};

TEST_F (DisplayFeedsSidechainTest, OtherSourceRestartsRingsAndPublishesEmptySidechain)
{
    // 4096 samples at order 11 give frames at 2048, 2560, 3072, 3584 and 4096.
    run (4096);
    ASSERT_EQ (feeds.getFrameCounter(), 5);
    EXPECT_EQ (frontFrameOf (feeds).sidechainSource, 0);
    EXPECT_NEAR (sidechainPeakBin(), 0.25f, 1.0e-4f);
    // The sidechain peak is the largest magnitude of the sine, its amplitude 0.5.
    EXPECT_NEAR (feeds.getSidechainPeak(), 0.5f, 1.0e-3f);

    // Source 1 still receives sidechain samples but does not analyse them: its spectrum stays zero
    // and its peak reads 0.
    feeds.setSidechainSource (1);
    // 1792 samples after the change: both rings restarted, so the hop that would have fallen here
    // without the change does not publish.
    run (kSize - kBlock);
    EXPECT_EQ (feeds.getFrameCounter(), 5) << "rings restart, so no frame before a full transform";
    EXPECT_EQ (feeds.getSidechainPeak(), 0.0f);

    // Two frames, so that both buffers have been published since the change.
    for (int expected : { 6, 7 })
    {
        // The first pass completes 2048 samples after the change (frame 6); the second adds one
        // hop of 512 (frame 7).
        run (expected == 6 ? kBlock : 512);
        ASSERT_EQ (feeds.getFrameCounter(), expected) << "frames swap on the output alone";
        const auto frame = frontFrameOf (feeds);
        EXPECT_EQ (frame.sidechainSource, 1);
        EXPECT_TRUE (allZero (frame.sidechainSpectrum.data(), AnalyzerFrame::kMaxSpectrumBins));
        EXPECT_GT (frame.outputSpectrum[10], 0.0f);
    }

    feeds.setSidechainSource (0);
    // Changing back restarts the rings again: 1792 samples give nothing, and the 256 that complete
    // 2048 give frame 8 with the sine back in bin 64.
    run (kSize - kBlock);
    EXPECT_EQ (feeds.getFrameCounter(), 7);
    run (kBlock);
    EXPECT_EQ (feeds.getFrameCounter(), 8);
    EXPECT_EQ (frontFrameOf (feeds).sidechainSource, 0);
    EXPECT_NEAR (sidechainPeakBin(), 0.25f, 1.0e-4f);
}

TEST_F (DisplayFeedsSidechainTest, FramesWaitForSidechainOnceItIsAnalysed)
{
    // Without a sidechain channel frames follow the output alone; the sidechain peak stays 0.
    run (4096, false);
    EXPECT_EQ (feeds.getFrameCounter(), 5) << "without a sidechain channel frames follow the output";
    EXPECT_EQ (feeds.getSidechainPeak(), 0.0f);

    // The sidechain ring starts empty, so the swap waits until it holds a full transform.
    run (kSize - kBlock);
    // The output ring is full and its hops at 4608, 5120 and 5632 pass here, yet no frame appears.
    EXPECT_EQ (feeds.getFrameCounter(), 5);
    run (kBlock);
    // At 6144 the sidechain ring holds 2048 samples, so frame 6 carries the sine.
    EXPECT_EQ (feeds.getFrameCounter(), 6);
    EXPECT_NEAR (sidechainPeakBin(), 0.25f, 1.0e-4f);
}

//==============================================================================
TEST (DisplayFeedsOrderChangeTest, NewOrderStartsFromEmptyRings)
{
    const auto noise = makeNoise (32768, 7);
    auto feeds = std::make_unique<DisplayFeeds>();
    const auto reader = feeds->registerAnalyzerReader();
    // No setRequestedOrder, so the default order must be active.
    feeds->prepare (kSampleRate);
    EXPECT_EQ (feeds->getActiveOrder(), 13) << "default order";

    // Frames at 8192 + 1024 k up to 16684 give 9.
    feed (*feeds, noise, nullptr, 0, 16384 + 300, 100);
    ASSERT_EQ (feeds->getFrameCounter(), 9);
    EXPECT_EQ (frontFrameOf (*feeds).fftOrder, 13);

    feeds->setRequestedOrder (11);
    EXPECT_EQ (feeds->getActiveOrder(), 13) << "taken over by the next block, not by the request";
    // 2047 samples in blocks of 89: the first block takes over order 11 and empties the rings, so
    // no frame yet.
    feed (*feeds, noise, nullptr, 16684, 2047, 89);
    EXPECT_EQ (feeds->getActiveOrder(), 11);
    EXPECT_EQ (feeds->getFrameCounter(), 9) << "no frame until 2048 samples of the new order";
    // The 2048th sample after the change completes the first order-11 transform.
    feed (*feeds, noise, nullptr, 16684 + 2047, 1, 1);
    EXPECT_EQ (feeds->getFrameCounter(), 10);
    EXPECT_EQ (frontFrameOf (*feeds).fftOrder, 11);

    // One hop of 512 later the next frame follows.
    feed (*feeds, noise, nullptr, 16684 + 2048, 512, 64);
    EXPECT_EQ (feeds->getFrameCounter(), 11);

    // The same order again, even if written differently, does not restart the rings.
    feeds->setRequestedOrder (9);
    // A request of 9 clamps to 11, the active order, so the rings keep their samples and the next
    // hop still publishes.
    feed (*feeds, noise, nullptr, 16684 + 2560, 512, 64);
    EXPECT_EQ (feeds->getFrameCounter(), 12);
}

//==============================================================================
TEST (DisplayFeedsReadoutTest, BinReductionsFollowTheEngineThatRan)
{
    const auto noise = makeNoise (8192, 8);
    // Ramp i / n, so that each bin's value is distinct and any shift or loss shows.
    std::vector<float> reductions (AnalyzerFrame::kNumReductionBins);

    for (size_t i = 0; i < reductions.size(); ++i)
        reductions[i] = (float) i / (float) reductions.size();

    auto feeds = std::make_unique<DisplayFeeds>();

    const auto reader = feeds->registerAnalyzerReader();
    feeds->setRequestedOrder (11);
    feeds->prepare (kSampleRate);

    // The frame published by these blocks carries the bin reductions of the block that completed
    // it.
    feed (*feeds, noise, nullptr, 0, 2048, 256, reductions.data());
    ASSERT_EQ (feeds->getFrameCounter(), 1);
    const auto spectral = frontFrameOf (*feeds);
    EXPECT_TRUE (std::equal (reductions.begin(), reductions.end(), spectral.binReduction.begin()));

    // Blocks with null bin reductions publish a frame whose reductions are all zero instead of the
    // earlier ramp.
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
    const auto reader = feeds->registerAnalyzerReader();
    feeds->prepare (kSampleRate);

    // prepare sets the sample rate in both buffers of the double buffer before any frame has been
    // published.
    for (int i = 0; i < 2; ++i)
        EXPECT_FLOAT_EQ (feeds->getFrame (i).sampleRate, (float) kSampleRate);

    EXPECT_EQ (feeds->getMeterFrontIndex(), 0);
    // Before any block the gain reads unity and makeup gain 1.
    EXPECT_FLOAT_EQ (feeds->getCurrentGain(), 1.0f);
    EXPECT_FLOAT_EQ (feeds->getMakeupGain (0), 1.0f);

    // Each publishBlock writes the other meter slot and flips the front index, 0 to 1 here.
    feeds->publishBlock (0.7f, 0.6f, 1.5f, 2, nullptr, main.data(), sidechain.data(), 64);
    EXPECT_EQ (feeds->getMeterFrontIndex(), 1);
    EXPECT_FLOAT_EQ (feeds->readMeter().rawReduction, 0.7f);
    EXPECT_FLOAT_EQ (feeds->readMeter().reduction, 0.6f);
    EXPECT_FLOAT_EQ (feeds->getReduction(), 0.6f);
    EXPECT_FLOAT_EQ (feeds->getRawReduction (0), 0.7f);
    EXPECT_FLOAT_EQ (feeds->getMakeupGain (0), 1.5f);
    EXPECT_EQ (feeds->getBandMode (0), 2);
    // 0.4 equals 1 - 0.6, the reduction just published.
    EXPECT_FLOAT_EQ (feeds->getCurrentGain(), 0.4f);

    float expectedPeak = 0.0f;
    // 64 samples of a 1000 Hz sine at 48 kHz need not hit the exact crest, so the expected peak is
    // the largest sample magnitude itself, not 0.75.
    for (auto s : sidechain)
        expectedPeak = std::max (expectedPeak, std::abs (s));
    EXPECT_FLOAT_EQ (feeds->getSidechainPeak(), expectedPeak);
    // Element 0 of the pair holds the current gain and element 1 the sidechain peak.
    EXPECT_FLOAT_EQ (feeds->getCurrentGainAndPeak()[0].load(), 0.4f);
    EXPECT_FLOAT_EQ (feeds->getCurrentGainAndPeak()[1].load(), expectedPeak);

    // A block without samples or channels still reports its reductions.
    feeds->publishBlock (0.2f, 0.1f, 1.0f, 0, nullptr, nullptr, nullptr, 0);
    // The flip goes back to slot 0; a block without a sidechain reads a peak of 0, and 64 samples
    // are far from a full transform, so no frame.
    EXPECT_EQ (feeds->getMeterFrontIndex(), 0);
    EXPECT_FLOAT_EQ (feeds->readMeter().rawReduction, 0.2f);
    EXPECT_FLOAT_EQ (feeds->readMeter().reduction, 0.1f);
    EXPECT_FLOAT_EQ (feeds->getSidechainPeak(), 0.0f);
    EXPECT_EQ (feeds->getFrameCounter(), 0);

    // Band 1 was never written and band -1 is out of range; both read neutral values: zero
    // reduction, mode 0 and unity makeup.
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
    const auto reader = feeds->registerAnalyzerReader();
    feeds->setRequestedOrder (11);
    feeds->prepare (kSampleRate);
    // 4096 samples at order 11 give five frames, so both buffers have been front at least once.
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
        // After the release no sidechain source is recorded in either frame.
        EXPECT_EQ (frame.sidechainSource, -1);
    }

    EXPECT_EQ (feeds->getReduction(), 0.0f);
    EXPECT_EQ (feeds->getRawReduction (0), 0.0f);
    EXPECT_EQ (feeds->getBandMode (0), 0);
    EXPECT_EQ (feeds->getMakeupGain (0), 1.0f);

    // Prepared again, the feeds start over from empty rings.
    const auto counter = feeds->getFrameCounter();
    feeds->prepare (kSampleRate);
    // 2047 samples are one short of a transform, so the rings must be empty after prepare.
    feed (*feeds, main, &sidechain, 0, 2047, 512);
    EXPECT_EQ (feeds->getFrameCounter(), counter);
    feed (*feeds, main, &sidechain, 2047, 1, 1);
    EXPECT_EQ (feeds->getFrameCounter(), counter + 1);
    // A frame published after prepare records sidechain source 0 again.
    EXPECT_EQ (frontFrameOf (*feeds).sidechainSource, 0);
}
//==============================================================================
TEST (DisplayFeedsReaderTest, HandlesCountWhileTheyLiveAndMoveTheirRegistration)
{
    DisplayFeeds feeds;
    EXPECT_EQ (feeds.getNumAnalyzerReaders(), 0);

    // Each handle from registerAnalyzerReader counts as one reader for as long as it stays
    // registered; destroying it drops the count.
    auto first = feeds.registerAnalyzerReader();
    {
        const auto second = feeds.registerAnalyzerReader();
        EXPECT_EQ (feeds.getNumAnalyzerReaders(), 2);
    }
    EXPECT_EQ (feeds.getNumAnalyzerReaders(), 1);

    // Moving hands over the registration: the count stays the same and only the target remains
    // registered.
    auto moved = std::move (first);
    EXPECT_FALSE (first.isRegistered());
    EXPECT_TRUE (moved.isRegistered());
    EXPECT_EQ (feeds.getNumAnalyzerReaders(), 1);

    DisplayFeeds::AnalyzerReader assigned;
    assigned = std::move (moved);
    // Self-move-assignment keeps the registration and the count of one.
    assigned = std::move (assigned);
    EXPECT_EQ (feeds.getNumAnalyzerReaders(), 1);

    // Assigning over a registered handle releases its own registration first.
    assigned = feeds.registerAnalyzerReader();
    EXPECT_EQ (feeds.getNumAnalyzerReaders(), 1);

    // reset releases the registration once; a second reset on an empty handle changes nothing.
    assigned.reset();
    assigned.reset();
    EXPECT_FALSE (assigned.isRegistered());
    EXPECT_EQ (feeds.getNumAnalyzerReaders(), 0);
}

//==============================================================================
// Two feeds on the same signal: one with a reader from the start (what the analyzer computed
// before it was switched off while nobody reads), one whose reader comes and goes.
class DisplayFeedsGatingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Both feeds get the same order and prepare; tests that change order call SetUp again,
        // which restarts both.
        for (auto* f : { &always, &gated })
        {
            f->setRequestedOrder (order);
            f->prepare (kSampleRate);
        }

        for (size_t i = 0; i < reductions.size(); ++i)
            reductions[i] = (float) i / (float) reductions.size();
    }

    // Publishes the next length samples to both feeds in blocks of blockSize.
    void run (int length, int blockSize)
    {
        // The same samples and bin reductions go to both feeds, so any difference comes from the
        // reader gating alone.
        feed (always, main, &sidechain, position, length, blockSize, reductions.data());
        feed (gated, main, &sidechain, position, length, blockSize, reductions.data());
        position += length;
    }

    void expectSameFrameAsAlwaysOn (const char* when)
    {
        SCOPED_TRACE (when);
        // Frames must swap on the same hops whether or not spectra are computed.
        ASSERT_EQ (gated.getFrameCounter(), always.getFrameCounter());
        const auto expected = frontFrameOf (always);
        const auto actual = frontFrameOf (gated);
        EXPECT_EQ (actual.fftOrder, expected.fftOrder);
        EXPECT_EQ (actual.sidechainSource, expected.sidechainSource);
        // Only bins 0..N/2 of the frame's order are valid.
        const auto validBins = (size_t) (1 << order) / 2 + 1;
        EXPECT_TRUE (std::equal (actual.outputSpectrum.begin(), actual.outputSpectrum.begin() + validBins,
                                 expected.outputSpectrum.begin()));
        EXPECT_TRUE (std::equal (actual.sidechainSpectrum.begin(), actual.sidechainSpectrum.begin() + validBins,
                                 expected.sidechainSpectrum.begin()));
        EXPECT_TRUE (actual.binReduction == expected.binReduction);
        // Bin 40 above zero proves the gated frame holds computed spectra, not two empty ones that
        // match.
        EXPECT_GT (actual.outputSpectrum[40], 0.0f);
        EXPECT_GT (actual.sidechainSpectrum[40], 0.0f);
    }

    void expectEmptyFrame (const char* when)
    {
        SCOPED_TRACE (when);
        ASSERT_EQ (gated.getFrameCounter(), always.getFrameCounter()) << "frames swap on the same hops";
        const auto actual = frontFrameOf (gated);
        EXPECT_TRUE (allZero (actual.outputSpectrum.data(), AnalyzerFrame::kMaxSpectrumBins));
        EXPECT_TRUE (allZero (actual.sidechainSpectrum.data(), AnalyzerFrame::kMaxSpectrumBins));
        // Only the spectra are left out without a reader; bin reductions still go out as they
        // would with one.
        EXPECT_TRUE (actual.binReduction == frontFrameOf (always).binReduction) << "bin reductions go out as before";
        EXPECT_EQ (actual.fftOrder, order);
    }

    int order = 13;
    DisplayFeeds always;
    // Declared after always, which it registers with; gated starts with no reader.
    DisplayFeeds::AnalyzerReader alwaysReader = always.registerAnalyzerReader();
    DisplayFeeds gated;
    std::vector<float> main = makeNoise (65536, 21);
    std::vector<float> sidechain = makeNoise (65536, 22);
    std::vector<float> reductions = std::vector<float> ((size_t) AnalyzerFrame::kNumReductionBins);
    int position = 0;
};

TEST_F (DisplayFeedsGatingTest, WithoutReaderFramesCarryEverythingButTheSpectra)
{
    // Order 13 with 8192 + 3072 samples gives frames at 8192, 9216, 10240 and 11264.
    run (8192 + 3 * 1024, 512);
    ASSERT_EQ (always.getFrameCounter(), 4);
    expectEmptyFrame ("never read");

    // Meter values, gain and sidechain peak do not depend on readers.
    EXPECT_EQ (gated.readMeter().reduction, always.readMeter().reduction);
    EXPECT_EQ (gated.getCurrentGain(), always.getCurrentGain());
    EXPECT_EQ (gated.getSidechainPeak(), always.getSidechainPeak());
    EXPECT_GT (gated.getSidechainPeak(), 0.0f);
}

// The rings stay full while nobody reads, so the first hop after a reader registers publishes
// the frame an analyzer that never stopped would have published: wherever in a hop the reader
// comes, whatever the block size, also when the block holds several hops.
TEST_F (DisplayFeedsGatingTest, FirstFrameAfterRegisteringIsTheAlwaysOnFrame)
{
    struct Case
    {
        int order;
        int blockSize;
        // The cases put registration inside a hop, on a hop boundary and within blocks holding
        // several hops, for both orders.
        int registerAfter; // samples fed before the reader registers
    };

    const Case cases[] = { { 13, 512, 8192 + 5 * 1024 + 512 }, { 13, 100, 8192 + 7 * 1024 + 300 },
                           { 13, 3000, 3 * 8192 }, { 11, 256, 2048 + 3 * 512 + 256 }, { 11, 2000, 8000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "order " << c.order << ", block " << c.blockSize << ", reader after "
                                         << c.registerAfter);
        order = c.order;
        // Restarts the signals from sample 0; together with SetUp both feeds start from empty
        // rings.
        position = 0;
        SetUp();

        run (c.registerAfter, c.blockSize);
        const auto framesBefore = gated.getFrameCounter();
        ASSERT_GT (framesBefore, 0);
        expectEmptyFrame ("before the reader");

        // Scoped to this case, so the reader is released before the next one starts.
        const auto reader = gated.registerAnalyzerReader();
        // Order 13 hops 1024 samples, order 11 hops 512.
        const auto hop = std::min ((1 << c.order) / 4, 1024);

        // Feeds one block at a time until the first frame after registering; it must come within
        // one hop plus one block.
        while (gated.getFrameCounter() == framesBefore)
        {
            run (c.blockSize, c.blockSize);
            ASSERT_LE (position, c.registerAfter + hop + c.blockSize) << "a frame is due within one hop";
        }

        expectSameFrameAsAlwaysOn ("first frame with the reader");
        // Three more hops check that later frames keep matching, not only the first.
        run (3 * hop, c.blockSize);
        expectSameFrameAsAlwaysOn ("later frames");
    }
}

TEST_F (DisplayFeedsGatingTest, ReleasingTheLastReaderEmptiesTheFollowingFrames)
{
    auto reader = gated.registerAnalyzerReader();
    auto secondReader = gated.registerAnalyzerReader();
    // Order 13: frames at 8192, 9216 and 10240.
    run (8192 + 2048, 512);
    expectSameFrameAsAlwaysOn ("two readers");

    // While one reader is left the spectra are still computed.
    reader.reset();
    run (1024, 512);
    expectSameFrameAsAlwaysOn ("one reader left");

    secondReader.reset();

    // Both buffers of the double buffer go out again, neither with its old spectra.
    for (int hop = 0; hop < 2; ++hop)
    {
        run (1024, 512);
        expectEmptyFrame ("after the last reader left");
    }

    // Reassigning the released handle registers again; one hop later the frames match the
    // always-on feeds once more.
    reader = gated.registerAnalyzerReader();
    run (1024, 512);
    expectSameFrameAsAlwaysOn ("registered again");
}

// The sidechain ring may run out of step with the output ring (its channel came later). A reader
// that registers between an output hop and a sidechain hop must not get a frame holding one
// computed spectrum and one empty.
TEST_F (DisplayFeedsGatingTest, NoFrameHalfComputedAroundRegistering)
{
    order = 11;
    SetUp();
    // Output hops fall on multiples of 512, sidechain hops 100 samples later; the reader comes
    // at 6700, between the output hop at 6656 and the sidechain hop at 6756.
    constexpr int sidechainStart = 4196;
    constexpr int readerStart = 6700;
    // Output only up to 4196, so the sidechain ring starts there; its first full transform is at
    // 6244 and its hops then fall at 6244 + 512 k.
    feed (gated, main, nullptr, 0, sidechainStart, 50);
    feed (gated, main, &sidechain, sidechainStart, readerStart - sidechainStart, 50);
    // Output-only frames already exist before the sidechain appears.
    auto counter = gated.getFrameCounter();
    ASSERT_GT (counter, 0);

    const auto reader = gated.registerAnalyzerReader();
    auto framesSeen = 0;

    // 4096 samples in blocks of 50 cover eight output hops; every frame that appears must hold
    // both spectra.
    for (int pos = readerStart; pos < readerStart + 4096; pos += 50)
    {
        feed (gated, main, &sidechain, pos, 50, 50);

        if (gated.getFrameCounter() == counter)
            continue;

        counter = gated.getFrameCounter();
        ++framesSeen;
        const auto frame = frontFrameOf (gated);
        // 1025 is N / 2 + 1 for order 11, the valid bins.
        EXPECT_FALSE (allZero (frame.outputSpectrum.data(), 1025)) << "frame " << counter;
        EXPECT_FALSE (allZero (frame.sidechainSpectrum.data(), 1025)) << "frame " << counter;
    }

    EXPECT_GE (framesSeen, 6);
}
} // namespace
} // namespace Quorvane
