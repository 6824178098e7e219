#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

#include "engine/BroadbandDucker.h"
#include "engine/PublishedShaperCurve.h"
#include "engine/SpectralDucker.h"
#include "engine/TriggerInputs.h"
#include "presets/PresetManager.h"
#include "processor/ParameterIDs.h"

namespace Quorvane
{
class QuorvaneAudioProcessor : public juce::AudioProcessor,
                               public juce::AsyncUpdater
{
public:
    QuorvaneAudioProcessor();
    ~QuorvaneAudioProcessor() override;

    // Builds the 28 parameters in host order. Called once, by the constructor.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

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

    // Message thread.
    PresetManager& getPresetManager() noexcept { return presetManager; }

    juce::AudioProcessorValueTreeState apvts;

private:
    //==============================================================================
    void handleAsyncUpdate() override;
    // Message thread (or prepareToPlay): reports the current engine latency if it changed.
    void updateReportedLatency();
    int computeLatencySamples() const noexcept;

    static BusesProperties makeBusesProperties();

    BroadbandDucker broadbandEngine;
    SpectralDucker spectralEngine;
    PublishedShaperCurve shaperCurve;

    std::atomic<bool> forceSettingsReload { false };
    std::atomic<bool> spectralActive { false };
    std::atomic<float> pendingEnvelopeLengthMs { 0.0f };

    std::atomic<int> displayFFTOrder { 13 };
    std::atomic<bool> lookaheadDiscrete { false };

    std::array<juce::String, (size_t) kNumTriggerInputs> sidechainLabels;

    // Built last: its constructor registers on every parameter of the complete tree.
    PresetManager presetManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneAudioProcessor)
};
} // namespace Quorvane
