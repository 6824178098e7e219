#pragma once

#include "AnalyzerFrame.h"
#include "MeterSnapshot.h"
#include "RealFft.h"
#include "SpectralKernels.h"
#include "TriggerInputs.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace Quorvane
{
// Everything the audio thread publishes for the displays: the meter slots, the analyzer frames and
// the block readouts. One writer (the audio thread) and lock-free readers (the editor's timers).
// Meter slots and analyzer frames are double buffers: the writer completes the back copy and then
// flips the front index with release ordering, so a reader that loads the index with acquire sees
// a complete copy unless it is still reading when a further copy is published.
class DisplayFeeds
{
public:
    static constexpr int kMinOrder = 11;
    static constexpr int kMaxOrder = 13;
    static constexpr int kDefaultOrder = 13;
    static constexpr int kRingSize = 1 << kMaxOrder;
    static constexpr int kMaxHop = 1024;

    // Message thread. Builds the transforms and window tables of every order.
    DisplayFeeds();

    // Host thread, while no block is being published. Takes the requested order over, empties the
    // sample rings and stamps the sample rate into both frames.
    void prepare (double newSampleRate) noexcept;

    // Audio thread, once per processed block after the engine ran. rawReduction and
    // clampedReduction are the block's largest reductions; binReductions holds the spectral
    // engine's AnalyzerFrame::kNumReductionBins reductions or is null in broadband mode;
    // mainChannel is the processed main channel 0 and sidechainChannel the raw first sidechain
    // channel or null when the sidechain bus has no channel.
    // The spectra are computed only while an AnalyzerReader is registered. Without one the sample
    // rings are still filled and frames still swap at every hop, carrying everything but the
    // spectra, which are then empty (all zero): a reader never sees an old spectrum, and the first
    // frame due after it registers holds complete spectra of the full window.
    void publishBlock (float rawReduction, float clampedReduction, float makeupGain, int bandMode,
                       const float* binReductions, const float* mainChannel,
                       const float* sidechainChannel, int numSamples) noexcept;

    // Host thread, after processing stopped. Empties both frames and returns the readouts to idle.
    void releaseResources() noexcept;

    // Any thread. The order is clamped to kMinOrder..kMaxOrder where the audio thread takes it.
    void setRequestedOrder (int order) noexcept;
    // Any thread.
    int getRequestedOrder() const noexcept;
    // Any thread. The order the sample rings currently run at.
    int getActiveOrder() const noexcept;

    // Any thread. 0 analyses the first sidechain channel; any other value analyses no sidechain.
    void setSidechainSource (int source) noexcept;
    // Any thread.
    int getSidechainSource() const noexcept;

    // A view that reads the analyzer spectra holds one of these for its lifetime. The analyzer's
    // transforms are needed only while at least one is held; any number may be held at once.
    // Moving transfers the registration; destroying or resetting a registered handle releases it.
    class AnalyzerReader
    {
    public:
        AnalyzerReader() noexcept = default;
        ~AnalyzerReader() { reset(); }
        AnalyzerReader (AnalyzerReader&& other) noexcept : owner (std::exchange (other.owner, nullptr)) {}
        AnalyzerReader& operator= (AnalyzerReader&& other) noexcept
        {
            if (this != &other)
            {
                reset();
                owner = std::exchange (other.owner, nullptr);
            }
            return *this;
        }
        AnalyzerReader (const AnalyzerReader&) = delete;
        AnalyzerReader& operator= (const AnalyzerReader&) = delete;

        // Any thread. Releases the registration, if this handle holds one.
        void reset() noexcept;
        // Any thread.
        bool isRegistered() const noexcept { return owner != nullptr; }

    private:
        friend class DisplayFeeds;
        explicit AnalyzerReader (DisplayFeeds& feeds) noexcept : owner (&feeds) {}
        DisplayFeeds* owner = nullptr;
    };

    // Message thread. Registers a reader of the analyzer spectra until the handle goes; the handle
    // must not outlive these feeds.
    AnalyzerReader registerAnalyzerReader() noexcept;
    // Any thread. How many reader handles are registered now.
    int getNumAnalyzerReaders() const noexcept;

    // Message thread. A copy of the meter slot at the front.
    MeterSnapshot readMeter() const noexcept;
    // Message thread.
    int getMeterFrontIndex() const noexcept;

    // Message thread, one reader at a time. Copies the frame at the front into destination.
    void copyFrontFrame (AnalyzerFrame& destination) const noexcept;
    // Message thread. Frame 0 or 1 of the double buffer, for readers that keep its address.
    const AnalyzerFrame& getFrame (int index) const noexcept;
    // Message thread.
    int getFrontFrameIndex() const noexcept;
    // Message thread. Counts published frames; a reader compares it to tell new frames from old.
    int getFrameCounter() const noexcept;

    // Message thread. Readouts of the last block; out-of-range inputs read as idle (0, 0, 1).
    float getReduction() const noexcept;
    float getRawReduction (int input) const noexcept;
    int getBandMode (int input) const noexcept;
    float getMakeupGain (int input) const noexcept;
    float getCurrentGain() const noexcept;
    float getSidechainPeak() const noexcept;
    // Message thread. Two adjacent values, current gain then sidechain peak, for the envelope display.
    const std::atomic<float>* getCurrentGainAndPeak() const noexcept;

private:
    struct SampleRing
    {
        std::array<float, kRingSize> samples {};
        int writePos = 0;
        int fill = 0;
        int hopCounter = 0;
    };

    // Feeds samples through ring. Returns true when a hop fell due in this block with the ring
    // holding a full transform; the spectrum of the last such hop is then in destination, unless
    // destination is null (nobody reads the spectra).
    bool analyse (SampleRing& ring, const float* samples, int numSamples, float* destination) noexcept;
    void transformRing (const SampleRing& ring, float* destination) noexcept;
    void resetRings() noexcept;

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

    static constexpr int kNumOrders = kMaxOrder - kMinOrder + 1;
    static_assert (kMaxOrder <= RealFft::kMaxOrder, "larger transforms would allocate where FFTW is missing");

    std::array<std::unique_ptr<RealFft>, kNumOrders> ffts;
    // Blackman-Harris tables, normalised and already divided by their length, so that windowing
    // also scales the spectrum to magnitude / N.
    std::array<std::vector<float>, kNumOrders> windows;

    // Each slot's values are atomics: a reader that is lapped by two quick blocks reads a mixed
    // snapshot at worst, never a data race.
    struct MeterSlot
    {
        std::atomic<float> rawReduction { 0.0f };
        std::atomic<float> reduction { 0.0f };
    };
    std::array<MeterSlot, 2> meterSlots;
    std::atomic<int> meterFrontIndex { 0 };

    std::array<AnalyzerFrame, 2> frames {};
    std::atomic<int> frontFrameIndex { 0 };
    // The frame a reader is copying, or -1. The writer never writes into it: while a reader holds
    // the back frame, the block's spectra go to the scratch frame and are not published.
    mutable std::atomic<int> frameBeingRead { -1 };
    AnalyzerFrame scratchFrame {};
    std::atomic<int> frameCounter { 0 };

    std::atomic<float> reduction { 0.0f };
    std::array<std::atomic<float>, kNumTriggerInputs> rawReduction;
    std::array<std::atomic<int>, kNumTriggerInputs> bandMode;
    std::array<std::atomic<float>, kNumTriggerInputs> makeupGain;
    std::array<std::atomic<float>, 2> currentGainAndPeak; // [0] current gain, [1] sidechain peak

    std::atomic<int> numAnalyzerReaders { 0 };
    std::atomic<int> requestedOrder { kDefaultOrder };
    std::atomic<int> activeOrder { kDefaultOrder };
    std::atomic<int> sidechainSource { 0 };

    // Audio-thread state below.
    SampleRing outputRing;
    SampleRing sidechainRing;
    // The transforms' loops at the width picked when the feeds were built.
    const SpectralKernels* kernels = &SpectralKernels::chosen();
    int lastSidechainSource = -1;
    bool outputUpdated = false;
    bool sidechainUpdated = false;
    bool computingSpectra = false; // whether the last block had a registered reader
    // Whether frame 0 or 1 holds computed spectra; a frame published without a reader must not.
    std::array<bool, 2> frameHoldsSpectra {};
    // Set for both frames when the sidechain source changes, so that each frame drops its old
    // sidechain spectrum the first time it is written again, not only the frame at the back.
    std::array<bool, 2> sidechainSpectrumStale {};
    double sampleRate = 44100.0;
};
} // namespace Quorvane
