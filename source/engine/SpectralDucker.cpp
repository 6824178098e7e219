#include "SpectralDucker.h"

#include "PublishedShaperCurve.h"
#include "SpectralKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
 #define QUORVANE_SPECTRAL_SSE 1
#else
 #define QUORVANE_SPECTRAL_SSE 0
#endif

namespace Quorvane
{
namespace
{
// Squared periodic Hann windows at 75 % overlap sum to 1.5; this brings the overlap-add to unity.
constexpr float kOverlapAddScale = 0.6666667f;

static_assert (SpectralEnvelopeBank::kNumBins == SpectralDucker::kNumBins, "bank and engine must agree on the bins");
static_assert (SpectralShape::kNumBins == SpectralDucker::kNumBins, "shape and engine must agree on the bins");
static_assert (SpectralDucker::kFrameSize % SpectralDucker::kHop == 0, "segments must never wrap a ring");
static_assert (SpectralDucker::kFftOrder <= RealFft::kMaxOrder, "larger transforms would allocate where FFTW is missing");

// The index of the last of count samples whose magnitude reaches 0.01, or -1 when none does (a
// NaN never does).
inline int lastAudibleSample (const float* samples, int count) noexcept
{
    int i = count;

#if QUORVANE_SPECTRAL_SSE
    const auto signMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const auto threshold = _mm_set1_ps (0.01f);

    // Four at a time from the end until a group holds one; the scalar scan then finds it.
    for (; i >= 4; i -= 4)
        if (_mm_movemask_ps (_mm_cmpge_ps (_mm_and_ps (_mm_loadu_ps (samples + i - 4), signMask), threshold)) != 0)
            break;
#endif

    while (--i >= 0)
        if (std::abs (samples[i]) >= 0.01f)
            return i;

    return -1;
}
} // namespace

SpectralDucker::SpectralDucker()
    : window ((size_t) kFrameSize),
      synthesisWindow ((size_t) kFrameSize),
      binEnvelopes (std::make_unique<SpectralEnvelopeBank>()),
      sidechainRing ((size_t) kFrameSize, 0.0f),
      sidechainMagnitudes ((size_t) kNumBins, 0.0f),
      binReduction ((size_t) kNumBins, 0.0f),
      binGains ((size_t) kNumBins, 1.0f),
      kernels (&SpectralKernels::chosen()),
      shaperCurve ((size_t) kNumBins, 1.0f)
{
    for (int i = 0; i < kFrameSize; ++i)
    {
        window[(size_t) i] = static_cast<float> (0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * i / kFrameSize)));
        // A power-of-two scale is exact: the product with an unscaled sample is the same float
        // as the window times the scaled sample.
        synthesisWindow[(size_t) i] = window[(size_t) i] / (float) kFrameSize;
    }

    for (auto& ring : inputRings)
        ring.assign ((size_t) kFrameSize, 0.0f);

    for (auto& ring : outputRings)
        ring.assign ((size_t) kOutputRingSize, 0.0f);
}

void SpectralDucker::prepare (double newSampleRate, int maximumBlockSize)
{
    // A rate the host can never really run at leaves the engine unprepared (it then passes
    // blocks through untouched) rather than dividing by it.
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
    {
        prepared = false;
        return;
    }

    sampleRate = newSampleRate;
    binEnvelopes->prepare (sampleRate);

    mainDelay.prepare (sampleRate, maximumBlockSize, 2);
    sidechainDelay.prepare (sampleRate, maximumBlockSize, 1);
    mainDelay.setDelayMs (0.0f);
    sidechainDelay.setDelayMs (0.0f);
    lastAppliedLookaheadMs = 0.0f;
    prepared = true;

    for (auto& conditioner : conditioners)
        conditioner.prepare (sampleRate);

    muteFadeSamples = static_cast<int> (sampleRate * 0.5 / 1000.0);

    for (size_t i = 0; i < muteGates.size(); ++i)
    {
        const auto& input = settings[i];
        muteGates[i].prepare (sampleRate);
        muteGates[i].configure (input.muteEnabled, input.lookaheadMs, input.muteLengthMs, sampleRate);
    }

    shapers.setSampleRate (sampleRate);
    reset();
}

void SpectralDucker::reset() noexcept
{
    mainDelay.clear();
    sidechainDelay.clear();

    for (auto& ring : inputRings)
        std::fill (ring.begin(), ring.end(), 0.0f);

    std::fill (sidechainRing.begin(), sidechainRing.end(), 0.0f);

    for (auto& ring : outputRings)
        std::fill (ring.begin(), ring.end(), 0.0f);

    for (auto& conditioner : conditioners)
        conditioner.reset();

    inPos = 0;
    outPos = 0;
    olaPos = kHop;
    hopCountdown = kHop;
    binEnvelopes->reset();

    for (auto& gate : muteGates)
        gate.reset();

    quietCount = 0;
    sidechainSilent = false;
    previousOutputSample = 0.0f;
    rawBlockValue = 0.0f;
    clampedBlockValue = 0.0f;
    std::fill (binReduction.begin(), binReduction.end(), 0.0f);
    updateLatency();
}

void SpectralDucker::setInputSettings (const InputSettings& newSettings) noexcept
{
    settings[0] = newSettings;

    muteGates[0].configure (newSettings.muteEnabled, newSettings.lookaheadMs, newSettings.muteLengthMs, sampleRate);
}

void SpectralDucker::setSidechainFilters (bool hpEnabled, float hpHz, int hpSlope, bool lpEnabled, float lpHz, int lpSlope) noexcept
{
    conditioners[0].setFilters (hpEnabled, hpHz, hpSlope, lpEnabled, lpHz, lpSlope);
}

void SpectralDucker::recomputeCoefficients() noexcept
{
    conditioners[0].recomputeCoefficients();
}

void SpectralDucker::applyLookahead() noexcept
{
    const auto& input = settings[0];
    Quorvane::applyLookahead (mainDelay, sidechainDelay, lastAppliedLookaheadMs, input.enabled, input.lookaheadMs);
    updateLatency();
}

void SpectralDucker::updateLatency() noexcept
{
    latencySamples.store (mainDelay.getDelaySamples() + kLatencySamples, std::memory_order_release);
}

void SpectralDucker::process (juce::AudioBuffer<float>& buffer, const float* sidechain, int numSamples) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;

    process (buffer.getWritePointer (0), buffer.getWritePointer (1), sidechain, std::min (numSamples, buffer.getNumSamples()));
}

void SpectralDucker::process (float* left, float* right, const float* sidechain, int numSamples) noexcept
{
    if (! prepared || left == nullptr || right == nullptr || numSamples <= 0)
        return;

    mainDelay.processChannel (0, left, numSamples);
    mainDelay.processChannel (1, right, numSamples);

    blockDuckAmount = settings[0].duckAmount;
    blockEnabled = settings[0].enabled;

    // Work in segments that end where a frame is due, so a block of any length (several frames
    // or none) sees frames at exactly the same samples as a stream of single samples would.
    for (int done = 0; done < numSamples;)
    {
        const int count = std::min (numSamples - done, hopCountdown);
        processSegment (left + done, right + done, sidechain != nullptr ? sidechain + done : nullptr, count);
        done += count;
        hopCountdown -= count;

        if (hopCountdown == 0)
        {
            processFrame();
            hopCountdown = kHop;
        }
    }

    if (std::abs (outputGain - 1.0f) > 1.0e-4f)
    {
        juce::FloatVectorOperations::multiply (left, outputGain, numSamples);
        juce::FloatVectorOperations::multiply (right, outputGain, numSamples);
    }
}

void SpectralDucker::processSegment (float* left, float* right, const float* sidechain, int numSamples) noexcept
{
    // inPos and outPos advance together from 0 and a segment never crosses a frame boundary, so
    // no ring wraps inside a segment.
    jassert (inPos + numSamples <= kFrameSize && outPos + numSamples <= kOutputRingSize);

    float* scRing = sidechainRing.data() + inPos;

    // The sidechain is filtered and then delayed a segment at a time, which gives the samples of
    // the per-sample steps (a missing sidechain is silence that no filter sees).
    if (sidechain != nullptr)
    {
        std::memcpy (scRing, sidechain, sizeof (float) * (size_t) numSamples);
        conditioners[0].process (scRing, numSamples);
    }
    else
    {
        std::fill (scRing, scRing + numSamples, 0.0f);
    }

    sidechainDelay.processChannel (0, scRing, numSamples);

    // The quiet samples since the last audible one, counted up to kQuietSamples and no further,
    // so an endless silence never overflows the count.
    const int lastAudible = lastAudibleSample (scRing, numSamples);
    quietCount = std::min (lastAudible >= 0 ? numSamples - 1 - lastAudible : quietCount + numSamples, kQuietSamples);
    sidechainSilent = quietCount >= kQuietSamples;

    std::memcpy (inputRings[0].data() + inPos, left, sizeof (float) * (size_t) numSamples);
    std::memcpy (inputRings[1].data() + inPos, right, sizeof (float) * (size_t) numSamples);

    float* outL = outputRings[0].data() + outPos;
    float* outR = outputRings[1].data() + outPos;
    auto& gate = muteGates[0];

    if (gate.isEnabled() && blockEnabled)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float yL = outL[i];
            const float yR = outR[i];
            const float t = gate.process (scRing[i], yL, previousOutputSample, muteFadeSamples);
            previousOutputSample = yL;
            left[i] = t * yL;
            right[i] = t * yR;
        }
    }
    else
    {
        std::memcpy (left, outL, sizeof (float) * (size_t) numSamples);
        std::memcpy (right, outR, sizeof (float) * (size_t) numSamples);
        previousOutputSample = outL[numSamples - 1];
    }

    std::fill (outL, outL + numSamples, 0.0f);
    std::fill (outR, outR + numSamples, 0.0f);

    inPos = (inPos + numSamples) & (kFrameSize - 1);
    outPos = (outPos + numSamples) & (kOutputRingSize - 1);
}

void SpectralDucker::processFrame() noexcept
{
    // The bin gains depend on the sidechain alone, so they come first; each main channel then goes
    // forward, has its bins turned down in the transform's own buffer and comes straight back,
    // without its spectrum ever being copied out.
    if (blockEnabled)
    {
        float* mags = sidechainMagnitudes.data();
        kernels->magnitudes (mags, transform (sidechainRing.data()), kNumBins);

        // Residual bins of a sidechain that has gone quiet must not keep the bank triggered.
        if (sidechainSilent && binEnvelopes->isTriggered (0))
            std::fill (sidechainMagnitudes.begin(), sidechainMagnitudes.end(), 0.0f);

        const auto& input = settings[0];
        binEnvelopes->processFrame (0, mags, input.attackMs, input.releaseMs, input.holdMs, input.releaseShape);
    }

    computeBinGains();
    resynthesise (inputRings[0].data(), outputRings[0].data());
    resynthesise (inputRings[1].data(), outputRings[1].data());
    olaPos = (olaPos + kHop) & (kOutputRingSize - 1);
}

const float* SpectralDucker::transform (const float* ring) noexcept
{
    // Windowed straight into the transform's input, oldest sample first: the ring from inPos to
    // its end, then from its start up to inPos.
    float* frame = fft.getForwardInput();
    const int first = kFrameSize - inPos;
    kernels->multiply (frame, ring + inPos, window.data(), first);
    kernels->multiply (frame + first, ring, window.data() + first, inPos);
    return fft.forwardFromInput();
}

void SpectralDucker::readShaperCurve() noexcept
{
    int count = 0;

    if (sharedCurve != nullptr)
    {
        // The curve changes only when the editor publishes one; until then the copy is current.
        const auto generation = sharedCurve->getGeneration();

        if (sharedCurveRead && generation == sharedCurveGeneration)
            return;

        count = sharedCurve->read (shaperCurve.data(), kNumBins);
        sharedCurveGeneration = generation;
        sharedCurveRead = true;
    }
    else
    {
        count = shapers.getShape (0).copyCurve (shaperCurve.data(), kNumBins);
    }

    std::fill (shaperCurve.begin() + std::clamp (count, 0, kNumBins), shaperCurve.end(), 1.0f);
}

void SpectralDucker::computeBinGains() noexcept
{
    float* reduction = binReduction.data();

    if (! blockEnabled)
    {
        // Every bin gain is 1: the spectra pass unchanged.
        std::fill (binReduction.begin(), binReduction.end(), 0.0f);
        rawBlockValue = 0.0f;
        clampedBlockValue = 0.0f;
        return;
    }

    readShaperCurve();

    const float duck = blockDuckAmount;
    // A duck amount of 0.99 or more silences fully attacked bins; below it no depth qualifies.
    const float silencingDepth = duck >= 0.99f ? 0.99f : std::numeric_limits<float>::infinity();
    const float* det = binEnvelopes->getDetectorWeights (0);
    const BinGainInputs in { binEnvelopes->getDepths (0), det, shaperCurve.data(), duck, silencingDepth };

    kernels->binGains (in, binGains.data(), reduction, kNumBins);
    const float clampedMax = kernels->largestValue (reduction, kNumBins);

    // Rounding is monotonic, so for a non-negative duck amount the largest weight times the duck
    // amount is exactly the largest of the products.
    float rawMax = 0.0f;

    if (duck >= 0.0f)
    {
        rawMax = std::max (0.0f, juce::FloatVectorOperations::findMaximum (det, kNumBins) * duck);
    }
    else
    {
        for (int k = 0; k < kNumBins; ++k)
            rawMax = std::max (rawMax, det[k] * duck);
    }

    rawBlockValue = rawMax;
    clampedBlockValue = clampedMax;
}

void SpectralDucker::resynthesise (const float* inputRing, float* outputRing) noexcept
{
    transform (inputRing);

    // The forward result is the inverse's input: the gains go on in place (a disabled input
    // leaves every gain at 1, that is the bins as they are).
    if (blockEnabled)
    {
        float* bins = fft.getInverseInput();
        kernels->applyGains (bins, bins, binGains.data(), kNumBins);
    }

    const float* samples = fft.inverseUnscaledFromInput();
    const float* w = synthesisWindow.data();
    const int first = std::min (kFrameSize, kOutputRingSize - olaPos);

    kernels->overlapAdd (outputRing + olaPos, samples, w, kOverlapAddScale, first);
    kernels->overlapAdd (outputRing, samples + first, w + first, kOverlapAddScale, kFrameSize - first);
}
} // namespace Quorvane
