#include "processor/QuorvaneAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/LookaheadDelay.h"
#include "engine/PeakMagnitude.h"
#include "engine/ReleaseShapes.h"
#include "state/ParameterLayout.h"
#include "state/StateFormat.h"

namespace Quorvane
{
namespace
{
    constexpr int minAnalyzerOrder = 11;
    constexpr int maxAnalyzerOrder = 13;
} // namespace

QuorvaneAudioProcessor::BusesProperties QuorvaneAudioProcessor::makeBusesProperties()
{
    return BusesProperties()
        .withInput ("Main", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

QuorvaneAudioProcessor::BusesLayout QuorvaneAudioProcessor::stereoSidechainLayout()
{
    BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return layout;
}

QuorvaneAudioProcessor::QuorvaneAudioProcessor()
    : juce::AudioProcessor (makeBusesProperties()),
      apvts (*this, nullptr, "Parameters", createParameterLayout()),
      params (apvts),
      spectralModeParameter (apvts.getParameter (ParamIDs::spectralMode)),
      presetManager (apvts, getSpectralShapers(), getGainEnvelope(), [this] {
          // The audio thread reads the drawn shape only through the published curve.
          publishShaperCurve();
          requestSettingsReload();
      }),
      editHistory (*this, [this] { return getSpectralShapers().toValueTree(); },
                   [this] (const juce::ValueTree& shapes)
                   {
                       getSpectralShapers().fromValueTree (shapes);
                       publishShaperCurve();
                   })
{
    // A/B compares sounds: which inputs listen is the project's, as with presets.
    editHistory.excludedFromCompare = [] (const juce::AudioProcessorParameter& parameter)
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter);
        return ranged != nullptr && StateFormat::isInputEnabledParameter (ranged->getParameterID());
    };
    sidechainLabels.fill ("SC");
}

QuorvaneAudioProcessor::~QuorvaneAudioProcessor()
{
    cancelPendingUpdate();
}

QuorvaneAudioProcessor::UpdatePoller::UpdatePoller (QuorvaneAudioProcessor& ownerToNotify)
    : owner (ownerToNotify)
{
    constexpr int pollIntervalMs = 15;
    startTimer (pollIntervalMs);
}

QuorvaneAudioProcessor::UpdatePoller::~UpdatePoller()
{
    stopTimer();
}

void QuorvaneAudioProcessor::UpdatePoller::timerCallback()
{
    if (owner.asyncUpdateWanted.exchange (false, std::memory_order_acq_rel))
        owner.triggerAsyncUpdate();

    owner.keepSpectralModeMirror();
}

void QuorvaneAudioProcessor::keepSpectralModeMirror()
{
    // A mirror of input 0's band mode ("Spectral" is band mode 0): a host write to it is brought
    // back in line.
    const auto spectral = params.bandMode->load() < 0.5f;
    if (spectralModeParameter != nullptr && (spectralModeParameter->getValue() > 0.5f) != spectral)
        spectralModeParameter->setValueNotifyingHost (spectral ? 1.0f : 0.0f);
}

const juce::String QuorvaneAudioProcessor::getName() const { return "Quorvane"; }

void QuorvaneAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    preparing.store (true, std::memory_order_release);

    currentSampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const auto maxBlock = juce::jmax (1, maximumExpectedSamplesPerBlock);

    displayFeeds.setRequestedOrder (getDisplayFFTOrder());
    displayFeeds.prepare (currentSampleRate);

    // The longest latency: the lookahead's maximum plus the spectral engine's frame.
    const auto maxLatency = (int) std::ceil (LookaheadDelay::maxDelayMs * currentSampleRate / 1000.0) + SpectralDucker::kLatencySamples + 1;
    outputSwitch.prepare (currentSampleRate, maxBlock, maxLatency);

    broadbandEngine.prepare (currentSampleRate, maxBlock);
    spectralEngine.attachSharedCurve (&shaperCurve);
    spectralEngine.prepare (currentSampleRate, maxBlock);
    // The engine reads the published curve, which holds the bins of the rate the shape had when it
    // was published: a state restored before the first prepare was published at the default rate.
    publishShaperCurve();

    applyEngineSettings (true);
    sendInputSettings();

    latencyToReport.store (computeLatencySamples(), std::memory_order_release);
    updateReportedLatency();

    preparing.store (false, std::memory_order_release);
}

void QuorvaneAudioProcessor::sendInputSettings() noexcept
{
    // Hosts may process before any tempo arrives, so the plain release time is used here; the
    // first block's settings pass takes release sync into account.
    currentSettings = EngineSettings::readInput (params, false, hostTempoBpm);

    broadbandEngine.setInputSettings (currentSettings);
    spectralEngine.setInputSettings (currentSettings);
    broadbandEngine.applyLookahead();
    spectralEngine.applyLookahead();
}

void QuorvaneAudioProcessor::releaseResources()
{
    displayFeeds.releaseResources();
}

void QuorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processBlockWith (buffer, false);
}

void QuorvaneAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processBlockWith (buffer, true);
}

void QuorvaneAudioProcessor::processBlockWith (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();

    if (preparing.load (std::memory_order_acquire))
    {
        if (! buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    if (buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    using Source = OutputSwitch::Source;
    outputSwitch.setSource (bypassed ? Source::dry : (isSidechainListening() ? Source::sidechain : Source::processed));

    const auto pieceLength = outputSwitch.getMaxBlockSize();
    if (outputSwitch.isProcessedOnly() || numSamples <= pieceLength)
    {
        processPiece (buffer);
        return;
    }

    // The switch delays the dry and listen signals in rings sized for the prepared block size.
    for (int start = 0; start < numSamples; start += pieceLength)
    {
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        juce::jmin (pieceLength, numSamples - start));
        processPiece (piece);
    }
}

void QuorvaneAudioProcessor::processPiece (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    readHostTempo();

    applyEngineSettings (forceSettingsReload.exchange (false, std::memory_order_acq_rel));

    if (resetBroadbandRequested.exchange (false, std::memory_order_acq_rel))
        broadbandEngine.reset();
    if (resetSpectralRequested.exchange (false, std::memory_order_acq_rel))
        spectralEngine.reset();

    const auto* sidechain = findSidechainChannel (buffer);
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    outputSwitch.capture (left, right, sidechain, numSamples);

    float rawReduction = 0.0f;
    float clampedReduction = 0.0f;
    float makeupGain = 1.0f;
    const float* binReductions = nullptr;

    if (spectralActive.load (std::memory_order_relaxed))
    {
        spectralEngine.process (left, right, sidechain, numSamples);
        rawReduction = spectralEngine.getBlockRawReduction();
        clampedReduction = spectralEngine.getBlockClampedReduction();
        makeupGain = spectralEngine.getMakeupGain();
        binReductions = spectralEngine.getBinReductions();
    }
    else
    {
        broadbandEngine.process (left, right, sidechain, numSamples);
        rawReduction = broadbandEngine.getBlockRawReduction();
        clampedReduction = broadbandEngine.getBlockClampedReduction();
        makeupGain = broadbandEngine.getMakeupGain();
    }

    outputSwitch.render (left, right, numSamples, computeLatencySamples());

    // Bypassed, nothing is ducked; the analyzer shows what leaves the plug-in either way.
    if (outputSwitch.getSource() == OutputSwitch::Source::dry)
    {
        rawReduction = 0.0f;
        clampedReduction = 0.0f;
        binReductions = nullptr;
    }

    displayFeeds.publishBlock (rawReduction,
                               clampedReduction,
                               makeupGain,
                               (int) params.bandMode->load(),
                               binReductions,
                               left,
                               sidechain,
                               numSamples);
}

void QuorvaneAudioProcessor::readHostTempo() noexcept
{
    // Stored once per block: the editor reads the flag from the message thread.
    bool tempoValid = false;
    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            if (const auto bpm = position->getBpm())
            {
                hostTempoBpm = (float) *bpm;
                tempoValid = true;
            }
        }
    }
    hostTempoValid.store (tempoValid, std::memory_order_relaxed);
}

const float* QuorvaneAudioProcessor::findSidechainChannel (const juce::AudioBuffer<float>& buffer) noexcept
{
    // The sidechain is input bus 1; its channels follow the main input's in the buffer. Only its
    // first channel drives the engines.
    const auto firstChannel = getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 0;
    const auto numChannels = getBusCount (true) > 1 ? getChannelCountOfBus (true, 1) : 0;
    const auto available = juce::jmin (numChannels, buffer.getNumChannels() - firstChannel);

    const float* first = available >= 1 ? buffer.getReadPointer (firstChannel) : nullptr;
    sidechainConnected.store (first != nullptr, std::memory_order_relaxed);

    const auto peak = first != nullptr ? peakMagnitude (first, buffer.getNumSamples()) : 0.0f;

    constexpr float activeThreshold = 1.0e-4f;
    sidechainActive.store (peak > activeThreshold, std::memory_order_relaxed);
    return first;
}

void QuorvaneAudioProcessor::applyEngineSettings (bool force) noexcept
{
    applyOutputGain (force);
    const auto choice = chooseEngine();
    broadbandEngine.setPumpEnabled (params.pumpEnabled->load() > 0.5f);
    followEnvelopeLength();
    applyInputSettings (force, choice);
    applySidechainFilters();

    broadbandEngine.applyLookahead();
    spectralEngine.applyLookahead();
    publishLatency();
}

void QuorvaneAudioProcessor::applyOutputGain (bool force) noexcept
{
    const auto outputGainDb = params.outputGain->load();
    if (force || std::abs (outputGainDb - lastOutputGainDb) > EngineSettings::changeTolerance)
    {
        lastOutputGainDb = outputGainDb;
        const auto linear = EngineSettings::outputGainLinear (outputGainDb);
        broadbandEngine.setOutputGain (linear);
        spectralEngine.setOutputGain (linear);
    }
}

QuorvaneAudioProcessor::EngineChoice QuorvaneAudioProcessor::chooseEngine() noexcept
{
    EngineChoice choice;
    choice.spectral = EngineSettings::wantsSpectral (params);

    if (choice.spectral != spectralActive.load (std::memory_order_relaxed))
    {
        spectralActive.store (choice.spectral, std::memory_order_release);
        if (choice.spectral)
        {
            resetSpectralRequested.store (true, std::memory_order_release);
            spectralJustActivated = true;
            choice.switchedToSpectral = true;
        }
        else
        {
            resetBroadbandRequested.store (true, std::memory_order_release);
        }
        requestAsyncUpdate();
    }

    return choice;
}

void QuorvaneAudioProcessor::followEnvelopeLength() noexcept
{
    // The envelope's buffer is resized on the message thread.
    const auto envelopeLength = params.envelopeLengthMs->load();
    if (std::abs (envelopeLength - lastEnvelopeLengthMs) > EngineSettings::changeTolerance)
    {
        lastEnvelopeLengthMs = envelopeLength;
        pendingEnvelopeLengthMs.store (envelopeLength, std::memory_order_release);
        requestAsyncUpdate();
    }
}

void QuorvaneAudioProcessor::applyInputSettings (bool force, EngineChoice choice) noexcept
{
    const auto target = EngineSettings::readInput (params, hostTempoValid.load (std::memory_order_relaxed), hostTempoBpm);
    const auto changed = EngineSettings::takeChanges (currentSettings, target) || force;

    // The broadband engine only follows while it runs; the spectral one always, and once more when
    // it takes over, so that it starts from the current settings.
    const auto spectralHandover = spectralJustActivated && choice.spectral;

    if (! choice.spectral)
        broadbandEngine.setInputSettings (currentSettings);

    if (changed || choice.switchedToSpectral || spectralHandover)
        spectralEngine.setInputSettings (currentSettings);

    if (spectralHandover)
        spectralJustActivated = false;
}

void QuorvaneAudioProcessor::applySidechainFilters() noexcept
{
    const auto f = EngineSettings::readSidechainFilters (params);
    broadbandEngine.setSidechainFilters (f.hpEnabled, f.hpHz, f.hpSlope, f.lpEnabled, f.lpHz, f.lpSlope);
    spectralEngine.setSidechainFilters (f.hpEnabled, f.hpHz, f.hpSlope, f.lpEnabled, f.lpHz, f.lpSlope);
    outputSwitch.setSidechainFilters (f.hpEnabled, f.hpHz, f.hpSlope, f.lpEnabled, f.lpHz, f.lpSlope);
}

void QuorvaneAudioProcessor::publishLatency() noexcept
{
    const auto latency = computeLatencySamples();
    if (latencyToReport.exchange (latency, std::memory_order_acq_rel) != latency)
        requestAsyncUpdate();
}

double QuorvaneAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool QuorvaneAudioProcessor::acceptsMidi() const { return false; }
bool QuorvaneAudioProcessor::producesMidi() const { return false; }
bool QuorvaneAudioProcessor::isMidiEffect() const { return false; }

bool QuorvaneAudioProcessor::hasEditor() const { return true; }

int QuorvaneAudioProcessor::getNumPrograms() { return 1; }
int QuorvaneAudioProcessor::getCurrentProgram() { return 0; }
void QuorvaneAudioProcessor::setCurrentProgram (int) {}

// VST3 hosts and validators treat an unnamed program in the published program list as an error.
const juce::String QuorvaneAudioProcessor::getProgramName (int) { return "Default"; }

void QuorvaneAudioProcessor::changeProgramName (int, const juce::String&) {}

void QuorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    StateFormat::writeStateBlock (StateFormat::createStateTree (apvts, getSpectralShapers(), getGainEnvelope(), sidechainLabels),
                                  destData);
}

void QuorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto restored = StateFormat::readStateBlock (data, sizeInBytes, apvts);
    if (! restored.has_value())
        return;

    if (restored->shapers.isValid())
        getSpectralShapers().fromValueTree (restored->shapers);

    if (restored->envelope.isValid())
        getGainEnvelope().fromValueTree (restored->envelope);

    if (restored->labels.isValid())
        sidechainLabels = StateFormat::readSidechainLabels (restored->labels);

    apvts.replaceState (restored->parameters);

    // The audio thread reads the drawn shape only through the published curve, so a restored
    // shape must be published here, or the project would sound different until the window opens.
    publishShaperCurve();
    requestSettingsReload();

    setDisplayFFTOrder (StateFormat::readDisplayFFTOrder (apvts.state));
    setLookaheadDiscrete (StateFormat::readLookaheadDiscrete (apvts.state));

    // The window's history belongs to the settings it was made on.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        editHistory.clear();
    }
    else
    {
        historyClearWanted.store (true, std::memory_order_release);
        triggerAsyncUpdate();
    }
}

void QuorvaneAudioProcessor::publishShaperCurve()
{
    shaperCurve.publish (getSpectralShapers().getShape (0));
    shapesReplaced.fetch_add (1, std::memory_order_acq_rel);
}

bool QuorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    if (layouts.getMainInputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    if (layouts.inputBuses.size() > 1)
        return layouts.inputBuses[1].size() <= 2;

    return true;
}

void QuorvaneAudioProcessor::setDisplayFFTOrder (int order)
{
    const auto clamped = juce::jlimit (minAnalyzerOrder, maxAnalyzerOrder, order);
    displayFFTOrder.store (clamped, std::memory_order_release);
    displayFeeds.setRequestedOrder (clamped);
    apvts.state.setProperty (StateFormat::displayFFTOrderProperty, clamped, nullptr);
}

void QuorvaneAudioProcessor::setLookaheadDiscrete (bool shouldBeDiscrete)
{
    lookaheadDiscrete.store (shouldBeDiscrete, std::memory_order_release);
    apvts.state.setProperty (StateFormat::lookaheadDiscreteProperty, shouldBeDiscrete, nullptr);
}

juce::String QuorvaneAudioProcessor::getSidechainLabel (int inputIndex) const
{
    if (inputIndex < 0 || inputIndex >= kNumTriggerInputs)
        return {};
    return sidechainLabels[(size_t) inputIndex];
}

void QuorvaneAudioProcessor::setSidechainLabel (int inputIndex, const juce::String& label)
{
    if (inputIndex >= 0 && inputIndex < kNumTriggerInputs)
        sidechainLabels[(size_t) inputIndex] = label;
}

int QuorvaneAudioProcessor::computeLatencySamples() const noexcept
{
    // Audio thread: the engines' delays are plain members, so only this thread reads them; the
    // message thread sees the result through latencyToReport.
    return spectralActive.load (std::memory_order_relaxed)
             ? spectralEngine.getMainDelaySamples() + SpectralDucker::kLatencySamples
             : broadbandEngine.getLatencySamples();
}

void QuorvaneAudioProcessor::updateReportedLatency()
{
    const auto latency = latencyToReport.load (std::memory_order_acquire);
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void QuorvaneAudioProcessor::handleAsyncUpdate()
{
    updateReportedLatency();

    if (historyClearWanted.exchange (false, std::memory_order_acq_rel))
        editHistory.clear();

    const auto pendingLength = pendingEnvelopeLengthMs.exchange (0.0f, std::memory_order_acq_rel);
    if (pendingLength > 0.0f)
        getGainEnvelope().setLength (pendingLength);
}
} // namespace Quorvane

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Quorvane::QuorvaneAudioProcessor();
}
