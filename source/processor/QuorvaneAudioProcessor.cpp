#include "processor/QuorvaneAudioProcessor.h"

#include "editor/QuorvaneAudioProcessorEditor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/PeakMagnitude.h"
#include "engine/ReleaseShapes.h"
#include "engine/UntrustedXml.h"

namespace Quorvane
{
namespace
{
    const juce::Identifier displayFFTOrderProperty { "displayFFTOrder" };
    const juce::Identifier lookaheadDiscreteProperty { "lookaheadDiscrete" };
    const juce::Identifier sidechainLabelsType { "SidechainLabels" };

    juce::Identifier labelProperty (int inputIndex) { return "label" + juce::String (inputIndex); }

    const juce::Identifier paramType { "PARAM" };
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };

    // The XML of a state block, unwrapped as the framework's reader unwraps it: accepted only when
    // it is longer than the header, starts with the magic number and declares a length above 0; the
    // text is the declared length or the bytes after the header, whichever is shorter.
    std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
    {
        constexpr int headerSize = 8;
        constexpr juce::uint32 magic = 0x21324356;
        if (sizeInBytes <= headerSize || juce::ByteOrder::littleEndianInt (data) != magic)
            return nullptr;

        const auto declared = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (declared <= 0)
            return nullptr;

        return UntrustedXml::parse (static_cast<const char*> (data) + headerSize,
                                    (size_t) juce::jmin (sizeInBytes - headerSize, declared));
    }

    // The PARAM child a restore puts in place for one parameter: its id, and the value the block
    // gives it, or the default when the block has none or one that does not read as a finite
    // number (the framework would store NaN in the parameter). Writing the default out keeps the
    // saved state the same whatever value the parameter held before the restore.
    juce::ValueTree restoredParameter (const juce::RangedAudioParameter& parameter, const juce::XmlElement* stored)
    {
        juce::ValueTree child (paramType);
        child.setProperty (idProperty, parameter.paramID, nullptr);

        if (stored != nullptr && stored->hasAttribute (valueProperty.toString())
            && std::isfinite ((float) stored->getDoubleAttribute (valueProperty.toString())))
            child.setProperty (valueProperty, stored->getStringAttribute (valueProperty.toString()), nullptr);
        else
            child.setProperty (valueProperty, parameter.convertFrom0to1 (parameter.getDefaultValue()), nullptr);

        return child;
    }

    // What a state block's document restores, rebuilt from the parts this format defines, so that
    // whatever a damaged block holds, save -> restore -> save gives the same bytes from the first
    // restore on:
    // - one PARAM per parameter, in the order the parameter tree creates them (ascending ID), with
    //   only "id" and "value"; PARAM elements for unknown IDs and repeated ones are dropped;
    // - the first "SpectralShapers", "GainEnvelope" and "SidechainLabels" child each, handed back
    //   separately; any further one is dropped (left in the tree, it would be read by the next
    //   restore in place of the one saved after it);
    // - the root's attributes and its other children, kept as they are: a later version may have
    //   written them, they are written once by the next save and replaced by the next restore.
    //   A child of another type whose "id" names a parameter is dropped: the parameter tree would
    //   take it as that parameter's element.
    struct RestoredState
    {
        juce::ValueTree parameters, shapers, envelope, labels;
    };

    RestoredState readStateDocument (const juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& apvts,
                                     const juce::Array<juce::AudioProcessorParameter*>& allParameters)
    {
        RestoredState restored { juce::ValueTree (apvts.state.getType()), {}, {}, {} };

        for (int i = 0; i < xml.getNumAttributes(); ++i)
            restored.parameters.setProperty (xml.getAttributeName (i), xml.getAttributeValue (i), nullptr);

        std::vector<const juce::RangedAudioParameter*> parameters;
        for (const auto* parameter : allParameters)
            if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
                parameters.push_back (ranged);

        std::sort (parameters.begin(), parameters.end(), [] (const auto* a, const auto* b) {
            return a->paramID.compare (b->paramID) < 0;
        });

        const auto namesAParameter = [&parameters] (const juce::XmlElement& child) {
            const auto id = child.getStringAttribute (idProperty.toString());
            return std::any_of (parameters.begin(), parameters.end(), [&id] (const auto* p) { return p->paramID == id; });
        };

        std::map<juce::String, const juce::XmlElement*> storedParameters;
        juce::Array<const juce::XmlElement*> otherChildren;

        for (const auto* child : xml.getChildIterator())
        {
            const auto takeFirst = [child] (juce::ValueTree& slot) {
                if (! slot.isValid())
                    slot = juce::ValueTree::fromXml (*child);
            };

            if (child->isTextElement())
                continue;
            if (child->hasTagName (paramType.toString()))
                storedParameters.emplace (child->getStringAttribute (idProperty.toString()), child);
            else if (child->hasTagName (SpectralShapers::kTreeType))
                takeFirst (restored.shapers);
            else if (child->hasTagName (GainEnvelope::kTreeType))
                takeFirst (restored.envelope);
            else if (child->hasTagName (sidechainLabelsType.toString()))
                takeFirst (restored.labels);
            else if (! namesAParameter (*child))
                otherChildren.add (child);
        }

        for (const auto* parameter : parameters)
        {
            const auto stored = storedParameters.find (parameter->paramID);
            restored.parameters.appendChild (restoredParameter (*parameter, stored != storedParameters.end() ? stored->second : nullptr),
                                             nullptr);
        }

        for (const auto* child : otherChildren)
            restored.parameters.appendChild (juce::ValueTree::fromXml (*child), nullptr);

        return restored;
    }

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
      presetManager (*this)
{
    sidechainLabels.fill ("SC");
}

QuorvaneAudioProcessor::~QuorvaneAudioProcessor()
{
    cancelPendingUpdate();
}

QuorvaneAudioProcessor::ParameterPointers::ParameterPointers (juce::AudioProcessorValueTreeState& state)
{
    const auto global = [&state] (const char* id) {
        auto* value = state.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };
    const auto input = [&global] (const char* suffix) { return global (inputParamID (0, suffix).toRawUTF8()); };

    outputGain = global (ParamIDs::outputGain);
    pumpEnabled = global (ParamIDs::pumpEnabled);
    envelopeMode = global (ParamIDs::envelopeMode);
    envelopeLengthMs = global (ParamIDs::envelopeLengthMs);
    enabled = input (ParamIDs::enabled);
    duckAmount = input (ParamIDs::duckAmount);
    attackTime = input (ParamIDs::attackTime);
    releaseTime = input (ParamIDs::releaseTime);
    releaseShape = input (ParamIDs::releaseShape);
    holdTime = input (ParamIDs::holdTime);
    muteEnabled = input (ParamIDs::muteEnabled);
    muteLength = input (ParamIDs::muteLength);
    bandMode = input (ParamIDs::bandMode);
    bandLowFreq = input (ParamIDs::bandLowFreq);
    bandHighFreq = input (ParamIDs::bandHighFreq);
    releaseSyncEnabled = input (ParamIDs::releaseSyncEnabled);
    releaseSyncDivision = input (ParamIDs::releaseSyncDivision);
    lookahead = input (ParamIDs::lookahead);
    hpEnabled = input (ParamIDs::hpEnabled);
    hpFreq = input (ParamIDs::hpFreq);
    hpSlope = input (ParamIDs::hpSlope);
    lpEnabled = input (ParamIDs::lpEnabled);
    lpFreq = input (ParamIDs::lpFreq);
    lpSlope = input (ParamIDs::lpSlope);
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
}

const juce::String QuorvaneAudioProcessor::getName() const { return "Quorvane"; }

void QuorvaneAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    preparing.store (true, std::memory_order_release);

    currentSampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const auto maxBlock = juce::jmax (1, maximumExpectedSamplesPerBlock);

    displayFeeds.setRequestedOrder (getDisplayFFTOrder());
    displayFeeds.prepare (currentSampleRate);

    broadbandEngine.prepare (currentSampleRate, maxBlock);
    spectralEngine.attachSharedCurve (&shaperCurve);
    spectralEngine.prepare (currentSampleRate, maxBlock);
    // The engine reads the published curve, which holds the bins of the rate the shape had when it
    // was published: a state restored before the first prepare was published at the default rate.
    publishShaperCurve();

    applyEngineSettings (true);
    readInputSettingsDirectly();

    latencyToReport.store (computeLatencySamples(), std::memory_order_release);
    updateReportedLatency();

    preparing.store (false, std::memory_order_release);
}

void QuorvaneAudioProcessor::readInputSettingsDirectly() noexcept
{
    // Hosts may process before any tempo arrives, so the plain release time is used here; the
    // first block's settings pass takes release sync into account.
    auto& s = currentSettings;
    s.enabled = params.enabled->load() > 0.5f;
    s.duckAmount = params.duckAmount->load() / 100.0f;
    s.attackMs = params.attackTime->load();
    s.releaseMs = params.releaseTime->load();
    s.releaseShape = (int) params.releaseShape->load();
    s.holdMs = params.holdTime->load();
    s.muteEnabled = params.muteEnabled->load() > 0.5f;
    s.muteLengthMs = params.muteLength->load();
    s.lookaheadMs = params.lookahead->load();

    lastBandMode = (int) params.bandMode->load();
    lastBandLowHz = params.bandLowFreq->load();
    lastBandHighHz = params.bandHighFreq->load();

    broadbandEngine.setInputSettings (0, s);
    spectralEngine.setInputSettings (0, s, lastBandMode, lastBandLowHz, lastBandHighHz);
    broadbandEngine.applyLookahead();
    spectralEngine.applyLookahead();
}

void QuorvaneAudioProcessor::releaseResources()
{
    displayFeeds.releaseResources();
}

void QuorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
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

    readHostTempo();

    applyEngineSettings (forceSettingsReload.exchange (false, std::memory_order_acq_rel));

    if (resetBroadbandRequested.exchange (false, std::memory_order_acq_rel))
        broadbandEngine.reset();
    if (resetSpectralRequested.exchange (false, std::memory_order_acq_rel))
        spectralEngine.reset();

    const auto* sidechain = findSidechainChannel (buffer);
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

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
    if (auto* playHead = getPlayHead())
    {
        if (const auto position = playHead->getPosition())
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
    constexpr float tolerance = 0.001f;
    constexpr float frequencyTolerance = 0.1f;
    const auto moved = [] (float a, float b, float limit) { return std::abs (a - b) > limit; };

    const auto outputGainDb = params.outputGain->load();
    if (force || moved (outputGainDb, lastOutputGainDb, tolerance))
    {
        lastOutputGainDb = outputGainDb;
        const auto linear = std::pow (10.0f, juce::jlimit (-12.0f, 12.0f, outputGainDb) / 20.0f);
        broadbandEngine.setOutputGain (linear);
        spectralEngine.setOutputGain (linear);
    }

    const auto inputEnabled = params.enabled->load() > 0.5f;
    const auto bandMode = (int) params.bandMode->load();
    const auto envelopeModeOn = params.envelopeMode->load() > 0.5f;
    const auto wantSpectral = inputEnabled && bandMode == 0 && ! envelopeModeOn;

    auto switchedToSpectral = false;
    if (wantSpectral != spectralActive.load (std::memory_order_relaxed))
    {
        spectralActive.store (wantSpectral, std::memory_order_release);
        if (wantSpectral)
        {
            resetSpectralRequested.store (true, std::memory_order_release);
            spectralJustActivated = true;
            switchedToSpectral = true;
        }
        else
        {
            resetBroadbandRequested.store (true, std::memory_order_release);
        }
        requestAsyncUpdate();
    }

    const auto forceSpectralHandover = spectralJustActivated && wantSpectral;

    broadbandEngine.setPumpEnabled (params.pumpEnabled->load() > 0.5f);

    const auto envelopeLength = params.envelopeLengthMs->load();
    if (moved (envelopeLength, lastEnvelopeLengthMs, tolerance))
    {
        lastEnvelopeLengthMs = envelopeLength;
        pendingEnvelopeLengthMs.store (envelopeLength, std::memory_order_release);
        requestAsyncUpdate();
    }

    auto changed = force;
    auto& s = currentSettings;
    const auto updateFloat = [&changed, &moved] (float& field, float value) {
        if (moved (value, field, tolerance))
        {
            field = value;
            changed = true;
        }
    };
    const auto updateExact = [&changed] (auto& field, auto value) {
        if (field != value)
        {
            field = value;
            changed = true;
        }
    };

    updateExact (s.enabled, inputEnabled);
    updateFloat (s.duckAmount, params.duckAmount->load() / 100.0f);
    updateFloat (s.attackMs, params.attackTime->load());
    updateFloat (s.releaseMs,
                 releaseTimeMs (params.releaseTime->load(),
                                params.releaseSyncEnabled->load() > 0.5f,
                                (int) params.releaseSyncDivision->load(),
                                hostTempoValid.load (std::memory_order_relaxed),
                                hostTempoBpm));
    updateExact (s.releaseShape, (int) params.releaseShape->load());
    updateFloat (s.holdMs, params.holdTime->load());
    updateExact (s.muteEnabled, params.muteEnabled->load() > 0.5f);
    updateFloat (s.muteLengthMs, params.muteLength->load());
    updateFloat (s.lookaheadMs, params.lookahead->load());

    const auto hpOn = params.hpEnabled->load() > 0.5f;
    const auto hpHz = params.hpFreq->load();
    const auto hpSlope = (int) params.hpSlope->load();
    const auto lpOn = params.lpEnabled->load() > 0.5f;
    const auto lpHz = params.lpFreq->load();
    const auto lpSlope = (int) params.lpSlope->load();
    broadbandEngine.setSidechainFilters (0, hpOn, hpHz, hpSlope, lpOn, lpHz, lpSlope);
    spectralEngine.setSidechainFilters (0, hpOn, hpHz, hpSlope, lpOn, lpHz, lpSlope);

    auto bandChanged = changed || switchedToSpectral || forceSpectralHandover;
    const auto bandLow = params.bandLowFreq->load();
    const auto bandHigh = params.bandHighFreq->load();
    if (bandMode != lastBandMode || moved (bandLow, lastBandLowHz, frequencyTolerance)
        || moved (bandHigh, lastBandHighHz, frequencyTolerance))
    {
        lastBandMode = bandMode;
        lastBandLowHz = bandLow;
        lastBandHighHz = bandHigh;
        bandChanged = true;
    }

    if (envelopeModeOn || ! wantSpectral)
        broadbandEngine.setInputSettings (0, s);

    if (bandChanged || changed)
        spectralEngine.setInputSettings (0, s, lastBandMode, lastBandLowHz, lastBandHighHz);

    if (forceSpectralHandover)
        spectralJustActivated = false;

    broadbandEngine.applyLookahead();
    spectralEngine.applyLookahead();

    publishLatency();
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

// Temporary: the framework's generic editor until the product's own window exists.
juce::AudioProcessorEditor* QuorvaneAudioProcessor::createEditor()
{
    return new QuorvaneAudioProcessorEditor (*this);
}

bool QuorvaneAudioProcessor::hasEditor() const { return true; }

int QuorvaneAudioProcessor::getNumPrograms() { return 1; }
int QuorvaneAudioProcessor::getCurrentProgram() { return 0; }
void QuorvaneAudioProcessor::setCurrentProgram (int) {}

// VST3 hosts and validators treat an unnamed program in the published program list as an error.
const juce::String QuorvaneAudioProcessor::getProgramName (int) { return "Default"; }

void QuorvaneAudioProcessor::changeProgramName (int, const juce::String&) {}

void QuorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();

    state.appendChild (getSpectralShapers().toValueTree(), nullptr);
    state.appendChild (getGainEnvelope().toValueTree(), nullptr);

    juce::ValueTree labels (sidechainLabelsType);
    for (int input = 0; input < kNumTriggerInputs; ++input)
        labels.setProperty (labelProperty (input), sidechainLabels[(size_t) input], nullptr);
    state.appendChild (labels, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void QuorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // A damaged or hostile project must not crash or hang the host: the text is read by the
    // hardened parser, never by the framework's.
    const auto xml = parseStateBlock (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType().toString()))
        return;

    auto [state, shapers, envelope, labels] = readStateDocument (*xml, apvts, getParameters());

    if (shapers.isValid())
        getSpectralShapers().fromValueTree (shapers);

    if (envelope.isValid())
        getGainEnvelope().fromValueTree (envelope);

    if (labels.isValid())
        for (int input = 0; input < kNumTriggerInputs; ++input)
            sidechainLabels[(size_t) input] = labels.getProperty (labelProperty (input), juce::String (input + 1)).toString();

    apvts.replaceState (state);

    // The audio thread reads the drawn shape only through the published curve, so a restored
    // shape must be published here, or the project would sound different until the window opens.
    publishShaperCurve();
    requestSettingsReload();

    setDisplayFFTOrder (apvts.state.getProperty (displayFFTOrderProperty, maxAnalyzerOrder));
    setLookaheadDiscrete (apvts.state.getProperty (lookaheadDiscreteProperty, false));
}

void QuorvaneAudioProcessor::publishShaperCurve()
{
    shaperCurve.publish (getSpectralShapers().getShape (0));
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
    apvts.state.setProperty (displayFFTOrderProperty, clamped, nullptr);
}

void QuorvaneAudioProcessor::setLookaheadDiscrete (bool shouldBeDiscrete)
{
    lookaheadDiscrete.store (shouldBeDiscrete, std::memory_order_release);
    apvts.state.setProperty (lookaheadDiscreteProperty, shouldBeDiscrete, nullptr);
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

    const auto pendingLength = pendingEnvelopeLengthMs.exchange (0.0f, std::memory_order_acq_rel);
    if (pendingLength > 0.0f)
        getGainEnvelope().setLength (pendingLength);
}
} // namespace Quorvane

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Quorvane::QuorvaneAudioProcessor();
}
