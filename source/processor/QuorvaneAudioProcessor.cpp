#include "processor/QuorvaneAudioProcessor.h"

namespace Quorvane
{
namespace
{
    const juce::Identifier displayFFTOrderProperty { "displayFFTOrder" };
    const juce::Identifier lookaheadDiscreteProperty { "lookaheadDiscrete" };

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

QuorvaneAudioProcessor::QuorvaneAudioProcessor()
    : juce::AudioProcessor (makeBusesProperties()),
      apvts (*this, nullptr, "Parameters", createParameterLayout()),
      presetManager (*this)
{
    sidechainLabels.fill ("SC");
    spectralEngine.attachSharedCurve (&shaperCurve);
}

QuorvaneAudioProcessor::~QuorvaneAudioProcessor()
{
    cancelPendingUpdate();
}

const juce::String QuorvaneAudioProcessor::getName() const { return "Quorvane"; }

// Temporary until the ducking engines are wired in: the main signal passes unchanged.
void QuorvaneAudioProcessor::prepareToPlay (double, int)
{
    updateReportedLatency();
}

void QuorvaneAudioProcessor::releaseResources() {}

// Temporary until the ducking engines are wired in: the main signal passes unchanged.
void QuorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

double QuorvaneAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool QuorvaneAudioProcessor::acceptsMidi() const { return false; }
bool QuorvaneAudioProcessor::producesMidi() const { return false; }
bool QuorvaneAudioProcessor::isMidiEffect() const { return false; }

// Temporary: the framework's generic editor until the product's own window exists.
juce::AudioProcessorEditor* QuorvaneAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool QuorvaneAudioProcessor::hasEditor() const { return true; }

int QuorvaneAudioProcessor::getNumPrograms() { return 1; }
int QuorvaneAudioProcessor::getCurrentProgram() { return 0; }
void QuorvaneAudioProcessor::setCurrentProgram (int) {}

// VST3 hosts and validators treat an unnamed program in the published program list as an error.
const juce::String QuorvaneAudioProcessor::getProgramName (int) { return "Default"; }

void QuorvaneAudioProcessor::changeProgramName (int, const juce::String&) {}

// Temporary until the session state is implemented.
void QuorvaneAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void QuorvaneAudioProcessor::setStateInformation (const void*, int) {}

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
    return 0;
}

void QuorvaneAudioProcessor::updateReportedLatency()
{
    const auto latency = computeLatencySamples();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void QuorvaneAudioProcessor::handleAsyncUpdate()
{
    updateReportedLatency();
}
} // namespace Quorvane

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Quorvane::QuorvaneAudioProcessor();
}
