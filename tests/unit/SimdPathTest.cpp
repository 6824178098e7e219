#include "engine/BiquadCascade.h"
#include "engine/BroadbandDucker.h"
#include "engine/DisplayFeeds.h"
#include "engine/FinalGainKernels.h"
#include "engine/SidechainConditioner.h"
#include "engine/SimdDispatch.h"
#include "engine/SpectralDucker.h"
#include "engine/SpectralEnvelopeBank.h"
#include "engine/SpectralKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// Every width of the engine's loops must give the same bytes as the baseline: the same input goes
// through each path (forced through SimdDispatch) and the outputs are compared bit for bit (a NaN
// only has to be a NaN), from single loops on awkward values up to the engines and the analyzer
// over seconds of audio.

using Quorvane::SimdDispatch;
using Quorvane::SimdPath;
using Quorvane::SpectralKernels;

namespace
{
using Samples = std::vector<float>;

// Objects built while it lives take the path.
class ForcedPath
{
public:
    explicit ForcedPath (SimdPath path) : forced (SimdDispatch::forcePath (path)) {}
    ~ForcedPath() { SimdDispatch::clearForcedPath(); }
    ForcedPath (const ForcedPath&) = delete;
    ForcedPath& operator= (const ForcedPath&) = delete;

    const bool forced;
};

// Bit for bit, except that any NaN matches any NaN: when two NaNs meet in an addition or a
// multiplication the hardware returns the first operand's, and for those operations the compiler
// picks the operand order (a Debug and a Release build of the same path already differ there).
// Where the two differ, the first index and both values' bits go into the failure message.
::testing::AssertionResult sameBytes (const Samples& expected, const Samples& actual)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size();

    for (size_t i = 0; i < expected.size(); ++i)
    {
        juce::uint32 a = 0, b = 0;
        std::memcpy (&a, &expected[i], sizeof (a));
        std::memcpy (&b, &actual[i], sizeof (b));

        if (a != b && ! (std::isnan (expected[i]) && std::isnan (actual[i])))
            return ::testing::AssertionFailure() << "first difference at " << i << ": " << expected[i] << " (0x"
                                                 << std::hex << a << ") against " << actual[i] << " (0x" << b << ")";
    }

    return ::testing::AssertionSuccess();
}

// Values in -range..range, with NaNs, infinities, signed zeros, subnormals and the loops'
// thresholds (and their neighbours) mixed in.
Samples awkwardValues (int count, float range, juce::int64 seed)
{
    juce::Random random (seed);
    const float specials[] = {
        std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), 1.0e-39f,
        0.001f, std::nextafter (0.001f, 1.0f), 0.003f, std::nextafter (0.003f, 0.0f), 0.99f,
        std::nextafter (0.99f, 1.0f), 1.0f, std::nextafter (1.0f, 0.0f), 4.5f, std::nextafter (4.5f, 5.0f),
    };
    constexpr int numSpecials = (int) (sizeof (specials) / sizeof (specials[0]));
    Samples out ((size_t) count);

    for (auto& x : out)
        x = random.nextInt (4) == 0 ? specials[random.nextInt (numSpecials)] : range * (2.0f * random.nextFloat() - 1.0f);

    return out;
}

Samples nonNegative (Samples values)
{
    for (auto& x : values)
        x = std::abs (x);
    return values;
}

// One loop of the table run on fixed inputs of a given length; returns everything it wrote.
struct KernelCase
{
    std::string name;
    std::function<Samples (const SpectralKernels&, int count)> run;
};

const Samples& inputA() { static const Samples v = awkwardValues (4200, 3.0f, 1); return v; }
const Samples& inputB() { static const Samples v = awkwardValues (4200, 1.5f, 2); return v; }
const Samples& magnitudes() { static const Samples v = nonNegative (awkwardValues (4200, 8.0f, 3)); return v; }
const Samples& depths() { static const Samples v = nonNegative (awkwardValues (4200, 1.2f, 4)); return v; }

std::vector<KernelCase> kernelCases()
{
    return {
        { "multiply", [] (const SpectralKernels& k, int n)
          {
              Samples out ((size_t) n);
              k.multiply (out.data(), inputA().data(), inputB().data(), n);
              return out;
          } },
        { "magnitudes", [] (const SpectralKernels& k, int n)
          {
              Samples out ((size_t) n);
              k.magnitudes (out.data(), inputA().data(), n);
              return out;
          } },
        { "binGains", [] (const SpectralKernels& k, int n)
          {
              Samples out ((size_t) (2 * n));
              for (const float duck : { 0.8f, 0.99f, 1.0f, -0.5f })
              {
                  const float silencing = duck >= 0.99f ? 0.99f : std::numeric_limits<float>::infinity();
                  const Quorvane::BinGainInputs in { depths().data(), magnitudes().data(), inputB().data(), duck, silencing };
                  Samples gains ((size_t) n), reduction ((size_t) n);
                  k.binGains (in, gains.data(), reduction.data(), n);
                  out.insert (out.end(), gains.begin(), gains.end());
                  out.insert (out.end(), reduction.begin(), reduction.end());
              }
              return out;
          } },
        { "applyGains", [] (const SpectralKernels& k, int n)
          {
              Samples out ((size_t) (2 * n));
              k.applyGains (out.data(), inputA().data(), inputB().data(), n);
              // In place, as the engine runs it.
              Samples inPlace (inputA().begin(), inputA().begin() + 2 * n);
              k.applyGains (inPlace.data(), inPlace.data(), inputB().data(), n);
              out.insert (out.end(), inPlace.begin(), inPlace.end());
              return out;
          } },
        { "overlapAdd", [] (const SpectralKernels& k, int n)
          {
              Samples out (inputB().begin(), inputB().begin() + n);
              k.overlapAdd (out.data(), inputA().data(), magnitudes().data(), 0.6666667f, n);
              return out;
          } },
        { "scale", [] (const SpectralKernels& k, int n)
          {
              Samples out ((size_t) n);
              k.scale (out.data(), inputA().data(), 0.37f, n);
              return out;
          } },
        { "attackBins", [] (const SpectralKernels& k, int n)
          {
              Samples out;
              for (const bool instant : { false, true })
              {
                  Samples weights ((size_t) n, -1.0f);
                  Samples d (depths().begin(), depths().begin() + n);
                  k.attackBins (weights.data(), d.data(), magnitudes().data(), 0.003f, 0.23f, instant, n);
                  out.insert (out.end(), weights.begin(), weights.end());
                  out.insert (out.end(), d.begin(), d.end());
              }
              return out;
          } },
        { "largestValue", [] (const SpectralKernels& k, int n)
          {
              // Every start, so that the largest value and the NaNs fall in every lane and in the tail.
              Samples out;
              for (int start = 0; start < 24 && start <= n; ++start)
                  out.push_back (k.largestValue (inputA().data() + start, n - start));
              return out;
          } },
    };
}

class SimdPathTest : public ::testing::TestWithParam<SimdPath>
{
protected:
    void SetUp() override
    {
        if (! SimdDispatch::isSupported (GetParam()))
            GTEST_SKIP() << "this CPU cannot run the " << SimdDispatch::getName (GetParam()) << " path";
    }
};

// Lengths below, at and around one and two vector widths, and the engine's and analyzer's own.
TEST_P (SimdPathTest, EveryLoopGivesTheBaselineBytesOnAwkwardValues)
{
    const auto& baseline = SpectralKernels::forPath (SimdPath::baseline);
    const auto& wide = SpectralKernels::forPath (GetParam());

    for (const auto& kernel : kernelCases())
    {
        for (const int count : { 0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 1025, 2048, 2049 })
        {
            SCOPED_TRACE (kernel.name + ", " + std::to_string (count) + " values");
            EXPECT_TRUE (sameBytes (kernel.run (baseline, count), kernel.run (wide, count)));
        }
    }
}

// The sections side by side against one after another: every number of sections, blocks of every
// length around the wavefront's latency (the first and last steps of a block have idle lanes), the
// state carried from block to block, and both in place and into another buffer.
TEST_P (SimdPathTest, BiquadCascadeGivesTheBaselineBytes)
{
    const auto baseline = Quorvane::BiquadCascade::forPath (SimdPath::baseline);
    const auto wide = Quorvane::BiquadCascade::forPath (GetParam());
    // A resonant high-pass and a low-pass in the shape the sidechain filters use.
    const Quorvane::BiquadCoefficients designs[] = { { 0.97f, -1.94f, 0.97f, -1.9396f, 0.9408f },
                                                     { 0.064f, 0.128f, 0.064f, -1.168f, 0.4241f } };
    const auto input = awkwardValues (6000, 1.0f, 21);
    Samples signal (input);
    for (auto& x : signal)
        x = std::isfinite (x) ? x : 0.0f; // the conditioner hands the sections finite samples only

    for (int numSections = 1; numSections <= Quorvane::BiquadCascade::kMaxSections; ++numSections)
    {
        Quorvane::BiquadCoefficients coefficients[Quorvane::BiquadCascade::kMaxSections];
        for (int i = 0; i < numSections; ++i)
            coefficients[i] = designs[i < numSections / 2 ? 0 : 1];

        for (const int blockSize : { 1, 2, numSections - 1, numSections, numSections + 1, 64, 256, 1000 })
        {
            if (blockSize < 1)
                continue;

            SCOPED_TRACE (std::to_string (numSections) + " sections, blocks of " + std::to_string (blockSize));
            Quorvane::BiquadState expectedStates[Quorvane::BiquadCascade::kMaxSections] {};
            Quorvane::BiquadState actualStates[Quorvane::BiquadCascade::kMaxSections] {};
            Samples expected ((size_t) signal.size()), actual (signal);

            for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
            {
                const int n = (int) std::min ((size_t) blockSize, signal.size() - start);
                baseline (coefficients, expectedStates, numSections, signal.data() + start, expected.data() + start, n);
                wide (coefficients, actualStates, numSections, actual.data() + start, actual.data() + start, n);
            }

            EXPECT_TRUE (sameBytes (expected, actual));

            Samples expectedState, actualState;
            for (int i = 0; i < numSections; ++i)
            {
                expectedState.insert (expectedState.end(), { expectedStates[i].s0, expectedStates[i].s1 });
                actualState.insert (actualState.end(), { actualStates[i].s0, actualStates[i].s1 });
            }
            EXPECT_TRUE (sameBytes (expectedState, actualState));
        }
    }
}

// The broadband engine's final gain on awkward gains and factors, with and without pump, at lengths
// whose last count % 4 values take the framework's scalar rules.
TEST_P (SimdPathTest, FinalGainGivesTheBaselineBytes)
{
    const auto baseline = Quorvane::FinalGainKernels::forPath (SimdPath::baseline);
    const auto wide = Quorvane::FinalGainKernels::forPath (GetParam());
    const auto gains = awkwardValues (600, 1.5f, 51);
    const auto factors = awkwardValues (600, 1.2f, 52);
    const auto main = awkwardValues (1200, 1.0f, 53);

    for (const bool pump : { false, true })
    {
        for (const int count : { 0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 16, 17, 35, 512, 515 })
        {
            SCOPED_TRACE (std::string (pump ? "pump, " : "") + std::to_string (count) + " values");
            Samples expectedGains (gains), actualGains (gains);
            Samples expected (main), actual (main);
            baseline (expectedGains.data(), factors.data(), expected.data(), expected.data() + 600, pump, count);
            wide (actualGains.data(), factors.data(), actual.data(), actual.data() + 600, pump, count);
            EXPECT_TRUE (sameBytes (expected, actual));
        }
    }
}

// The sidechain conditioner with every filter switch and slope, NaNs and infinities in its input,
// in blocks of changing size: samples and makeup gain after every block.
Samples renderConditioner (bool hp, int hpSlope, bool lp, int lpSlope)
{
    Quorvane::SidechainConditioner conditioner;
    conditioner.prepare (48000.0);
    conditioner.setFilters (hp, 120.0f, hpSlope, lp, 6000.0f, lpSlope);

    auto signal = awkwardValues (20000, 0.8f, 31);
    for (size_t n = 0; n < signal.size(); ++n)
        if (std::isfinite (signal[n]))
            signal[n] += 0.5f * (float) std::sin (0.01 * (double) n) * (n % 5000 < 2500 ? 1.0f : 0.001f);

    Samples out;
    const int blockSizes[] = { 512, 1, 7, 300, 2048, 33 };

    for (size_t position = 0, b = 0; position < signal.size(); ++b)
    {
        const int n = (int) std::min ((size_t) blockSizes[b % 6], signal.size() - position);
        conditioner.process (signal.data() + position, n);
        out.insert (out.end(), signal.begin() + (long) position, signal.begin() + (long) position + n);
        out.push_back (conditioner.getMakeupGain());
        position += (size_t) n;
    }

    return out;
}

TEST_P (SimdPathTest, SidechainConditionerGivesTheBaselineBytes)
{
    for (const bool hp : { false, true })
        for (const bool lp : { false, true })
            for (const int hpSlope : { 0, 1, 2 })
                for (const int lpSlope : { 0, 1, 2 })
                {
                    SCOPED_TRACE (std::string ("high-pass ") + (hp ? "on" : "off") + " slope " + std::to_string (hpSlope)
                                  + ", low-pass " + (lp ? "on" : "off") + " slope " + std::to_string (lpSlope));
                    Samples expected, actual;
                    {
                        const ForcedPath forced (SimdPath::baseline);
                        expected = renderConditioner (hp, hpSlope, lp, lpSlope);
                    }
                    {
                        const ForcedPath forced (GetParam());
                        actual = renderConditioner (hp, hpSlope, lp, lpSlope);
                    }
                    EXPECT_TRUE (sameBytes (expected, actual));
                }
}

// The broadband engine with both sidechain filters at their steepest, lookahead and the mute window,
// the setting whose cost the wide sections are for.
Samples renderBroadband (bool pump)
{
    constexpr int length = 2 * 48000;
    Quorvane::BroadbandDucker ducker;
    ducker.prepare (48000.0, 1024);
    Quorvane::InputSettings settings;
    settings.enabled = true;
    settings.duckAmount = 0.9f;
    settings.attackMs = 1.0f;
    settings.holdMs = 10.0f;
    settings.releaseMs = 80.0f;
    settings.muteEnabled = true;
    settings.lookaheadMs = 20.0f;
    ducker.setInputSettings (settings);
    ducker.setSidechainFilters (true, 100.0f, 2, true, 10000.0f, 2);
    ducker.setPumpEnabled (pump);
    ducker.applyLookahead();

    juce::Random random (41);
    Samples left ((size_t) length), right ((size_t) length), sidechain ((size_t) length);
    for (int n = 0; n < length; ++n)
    {
        left[(size_t) n] = 0.4f * (float) std::sin (0.02 * n);
        right[(size_t) n] = 0.4f * (float) std::cos (0.03 * n);
        sidechain[(size_t) n] = (n % 12000) < 3000 ? random.nextFloat() - 0.5f : 0.0f;
    }

    const int blockSizes[] = { 512, 64, 1, 1024, 300 };
    for (int position = 0, b = 0; position < length; ++b)
    {
        const int n = std::min (blockSizes[b % 5], length - position);
        ducker.process (left.data() + position, right.data() + position, sidechain.data() + position, n);
        position += n;
    }

    left.insert (left.end(), right.begin(), right.end());
    return left;
}

TEST_P (SimdPathTest, BroadbandWorstCaseGivesTheBaselineBytes)
{
    for (const bool pump : { false, true })
    {
        SCOPED_TRACE (pump ? "pump" : "no pump");
        Samples expected, actual;
        {
            const ForcedPath forced (SimdPath::baseline);
            expected = renderBroadband (pump);
        }
        {
            const ForcedPath forced (GetParam());
            actual = renderBroadband (pump);
        }
        EXPECT_TRUE (sameBytes (expected, actual));
    }
}

// The spectral engine over seconds of audio: outputs, bin reductions and block values after every
// block. The sidechain comes in bursts with gaps, so the bins attack, hold, release along every
// shape and trigger again; block sizes vary so that frames fall anywhere in a block.
struct EngineRun
{
    Samples left, right, reductions, blockValues;
};

EngineRun renderSpectral (const Quorvane::InputSettings& settings, bool withNonFinite)
{
    constexpr double rate = 48000.0;
    constexpr int length = 3 * 48000;
    auto ducker = std::make_unique<Quorvane::SpectralDucker>();
    ducker->prepare (rate, 1024);
    ducker->setInputSettings (settings);
    ducker->applyLookahead();

    juce::Random random (7);
    EngineRun run;
    run.left.resize ((size_t) length);
    run.right.resize ((size_t) length);
    Samples sidechain ((size_t) length);

    for (int n = 0; n < length; ++n)
    {
        const auto t = (double) n / rate;
        run.left[(size_t) n] = 0.3f * (float) std::sin (6.283185307179586 * 220.0 * t) + 0.2f * (random.nextFloat() - 0.5f);
        run.right[(size_t) n] = 0.3f * (float) std::sin (6.283185307179586 * 330.0 * t) + 0.2f * (random.nextFloat() - 0.5f);
        const bool burst = (n % 24000) < (6000 + 3000 * ((n / 24000) % 3));
        sidechain[(size_t) n] = burst ? 0.8f * (random.nextFloat() - 0.5f) + 0.5f * (float) std::sin (0.05 * n) : 0.0f;
    }

    if (withNonFinite)
    {
        run.left[30000] = std::numeric_limits<float>::quiet_NaN();
        sidechain[70000] = std::numeric_limits<float>::infinity();
    }

    const int blockSizes[] = { 512, 1, 300, 1024, 77, 513 };

    for (int position = 0, b = 0; position < length; ++b)
    {
        const int n = std::min (blockSizes[b % 6], length - position);
        ducker->process (run.left.data() + position, run.right.data() + position, sidechain.data() + position, n);
        run.reductions.insert (run.reductions.end(), ducker->getBinReductions(), ducker->getBinReductions() + Quorvane::SpectralDucker::kNumBins);
        run.blockValues.push_back (ducker->getBlockRawReduction());
        run.blockValues.push_back (ducker->getBlockClampedReduction());
        position += n;
    }

    return run;
}

TEST_P (SimdPathTest, SpectralEngineGivesTheBaselineBytes)
{
    struct Variant
    {
        const char* name;
        float duck, attackMs, holdMs, releaseMs;
        int releaseShape;
        bool mute, nonFinite;
    };

    const Variant variants[] = {
        { "default-like", 0.8f, 10.0f, 20.0f, 150.0f, 0, false, false },
        { "instant attack, full duck", 1.0f, 0.0f, 0.0f, 60.0f, 1, false, false },
        { "duck 0.99, mute", 0.99f, 5.0f, 50.0f, 300.0f, 2, true, false },
        { "shape 3", 0.5f, 30.0f, 0.0f, 200.0f, 3, false, false },
        { "shape 4", 0.7f, 2.0f, 10.0f, 100.0f, 4, true, false },
        { "shape 5, NaN and infinity", 0.9f, 1.0f, 5.0f, 40.0f, 5, false, true },
    };

    for (const auto& variant : variants)
    {
        SCOPED_TRACE (variant.name);
        Quorvane::InputSettings settings;
        settings.enabled = true;
        settings.duckAmount = variant.duck;
        settings.attackMs = variant.attackMs;
        settings.holdMs = variant.holdMs;
        settings.releaseMs = variant.releaseMs;
        settings.releaseShape = variant.releaseShape;
        settings.muteEnabled = variant.mute;
        settings.muteLengthMs = 5.0f;
        settings.lookaheadMs = 3.0f;

        EngineRun expected, actual;
        {
            const ForcedPath forced (SimdPath::baseline);
            expected = renderSpectral (settings, variant.nonFinite);
        }
        {
            const ForcedPath forced (GetParam());
            ASSERT_TRUE (forced.forced);
            actual = renderSpectral (settings, variant.nonFinite);
        }

        // The render must have ducked, or comparing it would prove little.
        ASSERT_GT (*std::max_element (expected.blockValues.begin(), expected.blockValues.end()), 0.1f);
        EXPECT_TRUE (sameBytes (expected.left, actual.left));
        EXPECT_TRUE (sameBytes (expected.right, actual.right));
        EXPECT_TRUE (sameBytes (expected.reductions, actual.reductions));
        EXPECT_TRUE (sameBytes (expected.blockValues, actual.blockValues));
    }
}

// The analyzer at every order with a reader registered: both spectra of every published frame.
Samples renderAnalyzer (int order)
{
    constexpr int length = 40000;
    auto feeds = std::make_unique<Quorvane::DisplayFeeds>();
    const auto reader = feeds->registerAnalyzerReader();
    feeds->setRequestedOrder (order);
    feeds->prepare (48000.0);

    const auto main = awkwardValues (length, 1.0f, 11);
    auto sidechain = awkwardValues (length, 0.5f, 12);
    // Non-finite values would fill every later spectrum with NaNs; keep them to a stretch.
    for (int n = 0; n < length; ++n)
        if (n > 4000 && ! std::isfinite (sidechain[(size_t) n]))
            sidechain[(size_t) n] = 0.25f;

    Samples spectra;
    int lastCounter = feeds->getFrameCounter();
    Quorvane::AnalyzerFrame frame;

    for (int position = 0; position < length; position += 700)
    {
        const int n = std::min (700, length - position);
        feeds->publishBlock (0.0f, 0.0f, 1.0f, 0, nullptr, main.data() + position, sidechain.data() + position, n);

        if (feeds->getFrameCounter() != lastCounter)
        {
            lastCounter = feeds->getFrameCounter();
            feeds->copyFrontFrame (frame);
            spectra.insert (spectra.end(), frame.outputSpectrum.begin(), frame.outputSpectrum.end());
            spectra.insert (spectra.end(), frame.sidechainSpectrum.begin(), frame.sidechainSpectrum.end());
        }
    }

    return spectra;
}

TEST_P (SimdPathTest, AnalyzerGivesTheBaselineBytesAtEveryOrder)
{
    for (int order = Quorvane::DisplayFeeds::kMinOrder; order <= Quorvane::DisplayFeeds::kMaxOrder; ++order)
    {
        SCOPED_TRACE ("order " + std::to_string (order));
        Samples expected, actual;
        {
            const ForcedPath forced (SimdPath::baseline);
            expected = renderAnalyzer (order);
        }
        {
            const ForcedPath forced (GetParam());
            actual = renderAnalyzer (order);
        }

        ASSERT_GT (expected.size(), (size_t) 0);
        EXPECT_TRUE (sameBytes (expected, actual));
    }
}

INSTANTIATE_TEST_SUITE_P (WidePaths, SimdPathTest, ::testing::Values (SimdPath::avx2),
                          [] (const ::testing::TestParamInfo<SimdPath>& pathInfo) { return std::string (SimdDispatch::getName (pathInfo.param)); });

// A path the CPU cannot run is refused and changes nothing; a forced path holds until cleared.
TEST (SimdDispatch, ForcingTakesOnlySupportedPathsAndClears)
{
    const auto chosen = SimdDispatch::getPath();
    ASSERT_TRUE (SimdDispatch::isSupported (chosen));

    ASSERT_TRUE (SimdDispatch::forcePath (SimdPath::baseline));
    EXPECT_EQ (SimdDispatch::getPath(), SimdPath::baseline);
    EXPECT_EQ (&SpectralKernels::chosen(), &SpectralKernels::forPath (SimdPath::baseline));

    if (SimdDispatch::isSupported (SimdPath::avx2))
    {
        EXPECT_TRUE (SimdDispatch::forcePath (SimdPath::avx2));
        EXPECT_EQ (SimdDispatch::getPath(), SimdPath::avx2);
        EXPECT_NE (&SpectralKernels::chosen(), &SpectralKernels::forPath (SimdPath::baseline));
    }
    else
    {
        EXPECT_FALSE (SimdDispatch::forcePath (SimdPath::avx2));
        EXPECT_EQ (SimdDispatch::getPath(), SimdPath::baseline);
    }

    SimdDispatch::clearForcedPath();
    EXPECT_EQ (SimdDispatch::getPath(), chosen);
}
} // namespace
