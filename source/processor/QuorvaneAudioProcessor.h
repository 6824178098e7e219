#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

#include "engine/BroadbandDucker.h"
#include "engine/DisplayFeeds.h"
#include "engine/InputSettings.h"
#include "engine/OutputSwitch.h"
#include "engine/PublishedShaperCurve.h"
#include "engine/SpectralDucker.h"
#include "engine/TriggerInputs.h"
#include "presets/PresetManager.h"
#include "processor/EditHistory.h"
#include "processor/EngineSettings.h"
#include "state/ParameterIDs.h"
#include "state/StateFormat.h"

namespace Quorvane
{
class QuorvaneAudioProcessor : public juce::AudioProcessor,
                               public juce::AsyncUpdater
{
public:
    QuorvaneAudioProcessor();
    ~QuorvaneAudioProcessor() override;

    // Stereo main, stereo sidechain and stereo output: the layout a host sets up for ducking (the
    // sidechain bus is off until then). Any thread.
    static BusesLayout stereoSidechainLayout();

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // The host's bypass: the main input delayed by the reported latency, crossfaded in and out;
    // the engines go on running underneath so that leaving bypass plays current audio.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Message thread. Clamps to 11..13 and mirrors the value on the state tree as "displayFFTOrder".
    void setDisplayFFTOrder (int order);
    // Any thread.
    int getDisplayFFTOrder() const noexcept { return displayFFTOrder.load (std::memory_order_acquire); }

    // Message thread. Mirrors the flag on the state tree as "lookaheadDiscrete".
    void setLookaheadDiscrete (bool shouldBeDiscrete);
    // Any thread.
    bool getLookaheadDiscrete() const noexcept { return lookaheadDiscrete.load (std::memory_order_acquire); }

    // Any thread. While on, the output is the sidechain as the detector hears it (after its high-
    // and low-pass, without makeup gain), delayed like the main path and crossfaded like bypass.
    // Not a parameter and not saved: the window turns it off when it closes.
    void setSidechainListen (bool shouldListen) noexcept { sidechainListen.store (shouldListen, std::memory_order_release); }
    bool isSidechainListening() const noexcept { return sidechainListen.load (std::memory_order_acquire); }

    // Message thread. Brings the host-visible "spectralMode" in line with input 0's band mode; the
    // processor does so on its own timer whether or not a window is open.
    void keepSpectralModeMirror();

    // Message thread. Labels are kept in the session state only.
    juce::String getSidechainLabel (int inputIndex) const;
    void setSidechainLabel (int inputIndex, const juce::String& label);

    // Any thread. The next processed block re-reads every parameter into the engines.
    void requestSettingsReload() noexcept { forceSettingsReload.store (true, std::memory_order_release); }
    // Any thread.
    bool isSettingsReloadPending() const noexcept { return forceSettingsReload.load (std::memory_order_acquire); }

    // Message thread: the persisted models (the editor, the presets and the session state use them).
    GainEnvelope& getGainEnvelope() noexcept { return broadbandEngine.getGainEnvelope(); }
    SpectralShapers& getSpectralShapers() noexcept { return spectralEngine.getShapers(); }
    // Message thread: the shaper curve the spectral engine reads; the shape editor publishes into it.
    PublishedShaperCurve& getPublishedShaperCurve() noexcept { return shaperCurve; }

    // Message thread, or the host thread in prepareToPlay. Hands input 0's drawn shape to the
    // spectral engine; called after anything that replaces the shapes (state restore, preset load,
    // the shape editor) and when the sample rate changes the shape's bins.
    void publishShaperCurve();

    // Any thread: counts the times the shapes were replaced by anything but the window's own
    // edits (a state restore, a preset load, an undo), so an open window reloads its copy.
    int getShapesReplacedCount() const noexcept { return shapesReplaced.load (std::memory_order_acquire); }

    // Message thread.
    PresetManager& getPresetManager() noexcept { return presetManager; }

    // Message thread: the window's undo history and A/B compare; it outlives any window.
    EditHistory& getEditHistory() noexcept { return editHistory; }

    // Message thread: the meter and analyzer data the audio thread publishes.
    DisplayFeeds& getDisplayFeeds() noexcept { return displayFeeds; }
    const DisplayFeeds& getDisplayFeeds() const noexcept { return displayFeeds; }

    // Any thread: which engine the last settings pass chose.
    bool isSpectralActive() const noexcept { return spectralActive.load (std::memory_order_acquire); }
    // Any thread: the sidechain bus state of the last block.
    bool isSidechainConnected() const noexcept { return sidechainConnected.load (std::memory_order_relaxed); }
    bool isSidechainActive() const noexcept { return sidechainActive.load (std::memory_order_relaxed); }
    // Any thread: whether the host reported a tempo for the last block (release sync needs one).
    bool isHostTempoValid() const noexcept { return hostTempoValid.load (std::memory_order_relaxed); }

    juce::AudioProcessorValueTreeState apvts;

    // Audio thread (processBlock, prepareToPlay): reads every parameter into the engines.
    void applyEngineSettings (bool force) noexcept;

private:
    //==============================================================================
    // Posting to the message queue takes a lock and makes a system call, which the audio thread
    // must not do. The audio thread raises a flag instead; this timer, on the message thread,
    // turns it into the asynchronous update.
    class UpdatePoller : private juce::Timer
    {
    public:
        explicit UpdatePoller (QuorvaneAudioProcessor& ownerToNotify);
        ~UpdatePoller() override;

    private:
        void timerCallback() override;
        QuorvaneAudioProcessor& owner;
    };

    void handleAsyncUpdate() override;
    // Audio thread: asks the message thread for the asynchronous update without posting.
    void requestAsyncUpdate() noexcept { asyncUpdateWanted.store (true, std::memory_order_release); }
    // Audio thread (or prepareToPlay): the parts of the settings pass, by what each decides.
    struct EngineChoice
    {
        bool spectral = false;
        bool switchedToSpectral = false;
    };
    void applyOutputGain (bool force) noexcept;
    EngineChoice chooseEngine() noexcept;
    void followEnvelopeLength() noexcept;
    void applyInputSettings (bool force, EngineChoice choice) noexcept;
    void applySidechainFilters() noexcept;
    // Audio thread: one host block, bypassed or not; blocks longer than the output switch holds
    // are processed in pieces while anything but the processed signal is heard.
    void processBlockWith (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;
    void processPiece (juce::AudioBuffer<float>& buffer) noexcept;
    // prepareToPlay: hands both engines the input settings whole, before any tempo is known.
    void sendInputSettings() noexcept;
    void readHostTempo() noexcept;
    const float* findSidechainChannel (const juce::AudioBuffer<float>& buffer) noexcept;
    void publishLatency() noexcept;
    // Message thread (or prepareToPlay): reports the current engine latency if it changed.
    void updateReportedLatency();
    int computeLatencySamples() const noexcept;

    static BusesProperties makeBusesProperties();

    ParameterPointers params;
    // The host-visible mirror of input 0's band mode, looked up once.
    juce::RangedAudioParameter* const spectralModeParameter;

    BroadbandDucker broadbandEngine;
    SpectralDucker spectralEngine;
    PublishedShaperCurve shaperCurve;
    OutputSwitch outputSwitch;
    std::atomic<bool> sidechainListen { false };

    std::atomic<bool> sidechainConnected { false };
    std::atomic<bool> sidechainActive { false };
    std::atomic<bool> spectralActive { false };
    std::atomic<bool> resetSpectralRequested { false };
    bool spectralJustActivated = false;
    std::atomic<bool> resetBroadbandRequested { false };
    std::atomic<bool> forceSettingsReload { false };
    std::atomic<float> pendingEnvelopeLengthMs { 0.0f };
    std::atomic<int> latencyToReport { 0 };
    std::atomic<bool> asyncUpdateWanted { false };

    InputSettings currentSettings;
    float lastOutputGainDb = 0.0f;
    float lastEnvelopeLengthMs = -1.0f;

    double currentSampleRate = 44100.0;
    std::atomic<bool> preparing { false };
    std::atomic<bool> hostTempoValid { false };
    float hostTempoBpm = 120.0f;

    std::atomic<int> displayFFTOrder { 13 };
    std::atomic<bool> lookaheadDiscrete { false };

    StateFormat::SidechainLabels sidechainLabels;

    // Built after the tree and the engines: its constructor registers on every parameter.
    PresetManager presetManager;
    std::atomic<int> shapesReplaced { 0 };
    std::atomic<bool> historyClearWanted { false };
    // Registers on every parameter too.
    EditHistory editHistory;

    // The analyzer's transforms and window tables, built after everything else.
    DisplayFeeds displayFeeds;

    UpdatePoller updatePoller { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneAudioProcessor)
};
} // namespace Quorvane
