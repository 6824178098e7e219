#include "DisplayFeeds.h"

#include "PeakMagnitude.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace
{
int clampOrder (int order) noexcept
{
    return std::clamp (order, DisplayFeeds::kMinOrder, DisplayFeeds::kMaxOrder);
}

int hopForOrder (int order) noexcept
{
    return std::min ((1 << order) / 4, DisplayFeeds::kMaxHop);
}
} // namespace

DisplayFeeds::DisplayFeeds()
{
    for (int i = 0; i < kNumTriggerInputs; ++i)
    {
        rawReduction[(size_t) i].store (0.0f);
        bandMode[(size_t) i].store (0);
        makeupGain[(size_t) i].store (1.0f);
    }

    currentGainAndPeak[0].store (1.0f);
    currentGainAndPeak[1].store (0.0f);

    // Normalised so that each table sums to its length: a full-scale sine then reads 0.5 in its bin
    // whatever the order.
    for (int i = 0; i < kNumOrders; ++i)
    {
        const auto order = kMinOrder + i;
        const auto size = 1 << order;
        ffts[(size_t) i] = std::make_unique<RealFft> (order);

        // Dividing by a power of two is exact, so folding the 1 / N into the table changes no
        // result and spares a pass over the spectrum.
        auto& window = windows[(size_t) i];
        window.resize ((size_t) size);
        juce::dsp::WindowingFunction<float>::fillWindowingTables (
            window.data(), (size_t) size, juce::dsp::WindowingFunction<float>::blackmanHarris, true);
        juce::FloatVectorOperations::multiply (window.data(), 1.0f / (float) size, size);
    }
}

void DisplayFeeds::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    activeOrder.store (clampOrder (requestedOrder.load (std::memory_order_acquire)), std::memory_order_release);
    resetRings();

    for (auto& frame : frames)
        frame.sampleRate = (float) sampleRate;
}

void DisplayFeeds::resetRings() noexcept
{
    for (auto* ring : { &outputRing, &sidechainRing })
    {
        ring->writePos = 0;
        ring->fill = 0;
        ring->hopCounter = 0;
    }

    outputUpdated = false;
    sidechainUpdated = false;
}

void DisplayFeeds::publishBlock (float rawReductionValue, float clampedReduction, float makeupGainValue,
                                 int bandModeValue, const float* binReductions, const float* mainChannel,
                                 const float* sidechainChannel, int numSamples) noexcept
{
    numSamples = std::max (numSamples, 0);

    const auto meterBack = 1 - meterFrontIndex.load (std::memory_order_relaxed);
    meterSlots[(size_t) meterBack].rawReduction.store (rawReductionValue, std::memory_order_relaxed);
    meterSlots[(size_t) meterBack].reduction.store (clampedReduction, std::memory_order_relaxed);
    meterFrontIndex.store (meterBack, std::memory_order_release);

    // Nobody reads the spectra without a registered reader, so the transforms are skipped; the
    // rings keep filling so that a reader that registers gets complete spectra at the next hop.
    const auto reading = numAnalyzerReaders.load (std::memory_order_acquire) > 0;

    if (reading != computingSpectra)
    {
        // A frame half made before the change (one spectrum computed, the other skipped) is dropped.
        computingSpectra = reading;
        outputUpdated = false;
        sidechainUpdated = false;
    }

    const auto back = 1 - frontFrameIndex.load (std::memory_order_seq_cst);
    const auto backIsBeingRead = frameBeingRead.load (std::memory_order_seq_cst) == back;
    auto& frame = backIsBeingRead ? scratchFrame : frames[(size_t) back];
    frame.sampleRate = (float) sampleRate;

    reduction.store (clampedReduction, std::memory_order_release);
    rawReduction[0].store (rawReductionValue, std::memory_order_release);
    makeupGain[0].store (makeupGainValue, std::memory_order_release);
    bandMode[0].store (bandModeValue, std::memory_order_release);

    if (binReductions != nullptr)
        std::copy (binReductions, binReductions + AnalyzerFrame::kNumReductionBins, frame.binReduction.begin());
    else
        std::fill (frame.binReduction.begin(), frame.binReduction.end(), 0.0f);

    const auto order = clampOrder (requestedOrder.load (std::memory_order_acquire));

    if (order != activeOrder.load (std::memory_order_relaxed))
    {
        activeOrder.store (order, std::memory_order_release);
        resetRings();
    }

    // A new source restarts both rings before either is fed, so that the output and sidechain
    // windows stay aligned and frames do not depend on where the host's blocks begin.
    const auto source = sidechainSource.load (std::memory_order_acquire);

    if (source != lastSidechainSource)
    {
        lastSidechainSource = source;
        resetRings();
        sidechainSpectrumStale = { true, true };
    }

    if (mainChannel != nullptr
        && analyse (outputRing, mainChannel, numSamples, reading ? frame.outputSpectrum.data() : nullptr))
    {
        frame.fftOrder = order;
        outputUpdated = true;
        frameHoldsSpectra[(size_t) back] = frameHoldsSpectra[(size_t) back] || (reading && ! backIsBeingRead);
    }

    if (sidechainSpectrumStale[(size_t) back] && ! backIsBeingRead)
    {
        std::fill (frame.sidechainSpectrum.begin(), frame.sidechainSpectrum.end(), 0.0f);
        sidechainSpectrumStale[(size_t) back] = false;
    }

    frame.sidechainSource = source;

    const auto analysingSidechain = source == 0 && sidechainChannel != nullptr;
    auto peak = 0.0f;

    if (analysingSidechain)
    {
        if (analyse (sidechainRing, sidechainChannel, numSamples, reading ? frame.sidechainSpectrum.data() : nullptr))
        {
            sidechainUpdated = true;
            frameHoldsSpectra[(size_t) back] = frameHoldsSpectra[(size_t) back] || (reading && ! backIsBeingRead);
        }

        peak = peakMagnitude (sidechainChannel, numSamples);
    }

    currentGainAndPeak[0].store (1.0f - clampedReduction, std::memory_order_release);
    currentGainAndPeak[1].store (peak, std::memory_order_release);

    if (backIsBeingRead)
    {
        outputUpdated = false;
        sidechainUpdated = false;
    }
    else if (outputUpdated && (sidechainUpdated || ! analysingSidechain))
    {
        // Without a reader a frame goes out with empty spectra rather than with old ones.
        if (! reading && frameHoldsSpectra[(size_t) back])
        {
            std::fill (frame.outputSpectrum.begin(), frame.outputSpectrum.end(), 0.0f);
            std::fill (frame.sidechainSpectrum.begin(), frame.sidechainSpectrum.end(), 0.0f);
            frameHoldsSpectra[(size_t) back] = false;
        }

        frontFrameIndex.store (back, std::memory_order_release);
        frameCounter.fetch_add (1, std::memory_order_acq_rel);
        outputUpdated = false;
        sidechainUpdated = false;
    }
}

void DisplayFeeds::AnalyzerReader::reset() noexcept
{
    if (auto* feeds = std::exchange (owner, nullptr))
        feeds->numAnalyzerReaders.fetch_sub (1, std::memory_order_acq_rel);
}

DisplayFeeds::AnalyzerReader DisplayFeeds::registerAnalyzerReader() noexcept
{
    numAnalyzerReaders.fetch_add (1, std::memory_order_acq_rel);
    return AnalyzerReader { *this };
}

int DisplayFeeds::getNumAnalyzerReaders() const noexcept
{
    return numAnalyzerReaders.load (std::memory_order_acquire);
}

bool DisplayFeeds::analyse (SampleRing& ring, const float* samples, int numSamples, float* destination) noexcept
{
    const auto order = activeOrder.load (std::memory_order_relaxed);
    const auto size = 1 << order;
    const auto hop = hopForOrder (order);
    auto due = false;

    // Copies run up to the next hop or the ring's end, whichever comes first; the result is the
    // same as stepping sample by sample, so frames do not depend on the host's block size.
    while (numSamples > 0)
    {
        const auto count = std::min ({ numSamples, hop - ring.hopCounter, size - ring.writePos });
        std::copy (samples, samples + count, ring.samples.begin() + ring.writePos);
        samples += count;
        numSamples -= count;
        ring.writePos = (ring.writePos + count) % size;
        ring.fill = std::min (ring.fill + count, size);
        ring.hopCounter += count;

        if (ring.hopCounter < hop)
            continue;

        ring.hopCounter = 0;

        if (ring.fill < size)
            continue;

        due = true;

        // A further hop in this block would overwrite this spectrum before the frame goes out.
        if (destination != nullptr && numSamples < hop)
            transformRing (ring, destination);
    }

    return due;
}

void DisplayFeeds::transformRing (const SampleRing& ring, float* destination) noexcept
{
    const auto order = activeOrder.load (std::memory_order_relaxed);
    const auto orderIndex = (size_t) (order - kMinOrder);
    const auto size = 1 << order;
    const auto* window = windows[orderIndex].data();
    auto& fft = *ffts[orderIndex];
    auto* frame = fft.getForwardInput();

    // Windowed straight out of the ring into the transform's input, oldest sample first:
    // ring[writePos..N-1], then ring[0..writePos-1].
    const auto olderPart = size - ring.writePos;
    kernels->multiply (frame, ring.samples.data() + ring.writePos, window, olderPart);
    kernels->multiply (frame + olderPart, ring.samples.data(), window + olderPart, ring.writePos);

    // Bins 0..N/2 arrive as interleaved re/im; the window already scaled them by 1 / N.
    kernels->magnitudes (destination, fft.forwardFromInput(), size / 2 + 1);
}

void DisplayFeeds::releaseResources() noexcept
{
    for (auto& frame : frames)
    {
        std::fill (frame.outputSpectrum.begin(), frame.outputSpectrum.end(), 0.0f);
        std::fill (frame.sidechainSpectrum.begin(), frame.sidechainSpectrum.end(), 0.0f);
        std::fill (frame.binReduction.begin(), frame.binReduction.end(), 0.0f);
        frame.sidechainSource = -1;
    }

    frameHoldsSpectra = {};
    reduction.store (0.0f, std::memory_order_release);

    for (int i = 0; i < kNumTriggerInputs; ++i)
    {
        rawReduction[(size_t) i].store (0.0f, std::memory_order_release);
        bandMode[(size_t) i].store (0, std::memory_order_release);
        makeupGain[(size_t) i].store (1.0f, std::memory_order_release);
    }
}

void DisplayFeeds::setRequestedOrder (int order) noexcept
{
    requestedOrder.store (order, std::memory_order_release);
}

int DisplayFeeds::getRequestedOrder() const noexcept
{
    return requestedOrder.load (std::memory_order_acquire);
}

int DisplayFeeds::getActiveOrder() const noexcept
{
    return activeOrder.load (std::memory_order_acquire);
}

void DisplayFeeds::setSidechainSource (int source) noexcept
{
    sidechainSource.store (source, std::memory_order_release);
}

int DisplayFeeds::getSidechainSource() const noexcept
{
    return sidechainSource.load (std::memory_order_acquire);
}

MeterSnapshot DisplayFeeds::readMeter() const noexcept
{
    const auto& slot = meterSlots[(size_t) meterFrontIndex.load (std::memory_order_acquire)];
    return { slot.rawReduction.load (std::memory_order_relaxed), slot.reduction.load (std::memory_order_relaxed) };
}

int DisplayFeeds::getMeterFrontIndex() const noexcept
{
    return meterFrontIndex.load (std::memory_order_acquire);
}

void DisplayFeeds::copyFrontFrame (AnalyzerFrame& destination) const noexcept
{
    // Claim the front frame, then make sure it is still the front: once that holds, the writer
    // sees the claim before it could turn this frame into its back frame again.
    int front = frontFrameIndex.load (std::memory_order_seq_cst);
    for (;;)
    {
        frameBeingRead.store (front, std::memory_order_seq_cst);
        const auto current = frontFrameIndex.load (std::memory_order_seq_cst);
        if (current == front)
            break;
        front = current;
    }

    destination = frames[(size_t) front];
    frameBeingRead.store (-1, std::memory_order_release);
}

const AnalyzerFrame& DisplayFeeds::getFrame (int index) const noexcept
{
    return frames[(size_t) (index == 1 ? 1 : 0)];
}

int DisplayFeeds::getFrontFrameIndex() const noexcept
{
    return frontFrameIndex.load (std::memory_order_acquire);
}

int DisplayFeeds::getFrameCounter() const noexcept
{
    return frameCounter.load (std::memory_order_acquire);
}

float DisplayFeeds::getReduction() const noexcept
{
    return reduction.load (std::memory_order_acquire);
}

float DisplayFeeds::getRawReduction (int input) const noexcept
{
    return juce::isPositiveAndBelow (input, kNumTriggerInputs) ? rawReduction[(size_t) input].load (std::memory_order_acquire)
                                                               : 0.0f;
}

int DisplayFeeds::getBandMode (int input) const noexcept
{
    return juce::isPositiveAndBelow (input, kNumTriggerInputs) ? bandMode[(size_t) input].load (std::memory_order_acquire)
                                                               : 0;
}

float DisplayFeeds::getMakeupGain (int input) const noexcept
{
    return juce::isPositiveAndBelow (input, kNumTriggerInputs) ? makeupGain[(size_t) input].load (std::memory_order_acquire)
                                                               : 1.0f;
}

float DisplayFeeds::getCurrentGain() const noexcept
{
    return currentGainAndPeak[0].load (std::memory_order_acquire);
}

float DisplayFeeds::getSidechainPeak() const noexcept
{
    return currentGainAndPeak[1].load (std::memory_order_acquire);
}

const std::atomic<float>* DisplayFeeds::getCurrentGainAndPeak() const noexcept
{
    return currentGainAndPeak.data();
}
} // namespace Quorvane
