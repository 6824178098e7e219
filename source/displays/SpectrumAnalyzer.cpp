#include "SpectrumAnalyzer.h"

#include "OpaqueInterior.h"
#include "Palette.h"
#include "engine/TriggerInputs.h"
#include "state/ParameterIDs.h"
#include "processor/QuorvaneAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace
{
constexpr int kMinOrder = DisplayFeeds::kMinOrder;
constexpr int kMaxOrder = DisplayFeeds::kMaxOrder;
constexpr float kSilentMagnitude = 1.8e-5f;
constexpr float kFloor = 1.0e-4f;
constexpr float kFilterGrabDistance = 30.0f;
constexpr float kFilterCutSideReach = 80.0f;
constexpr float kCornerSize = 6.0f;

const juce::Identifier displayFFTOrderProperty { "displayFFTOrder" };


// A published magnitude as the display takes it: a non-finite value (from NaN or infinite audio)
// reads as silence, so that it cannot stay in the smoothed picture for good.
float finiteOrZero (float magnitude) noexcept
{
    return std::isfinite (magnitude) ? magnitude : 0.0f;
}

int clampOrder (int order) noexcept
{
    return std::clamp (order, kMinOrder, kMaxOrder);
}

// One smoothing step toward target: faster when rising, values below the floor snap to zero.
float approach (float value, float target, float riseCoefficient, float fallCoefficient) noexcept
{
    value += (target - value) * (target > value ? riseCoefficient : fallCoefficient);
    return value < kFloor ? 0.0f : value;
}

juce::Path cornerButtonIcon (juce::Rectangle<float> button, bool highPass)
{
    const auto left = button.getX() + 7.0f;
    const auto top = button.getY() + 7.0f;
    const auto right = left + std::max (button.getWidth() - 14.0f, 0.0f);
    const auto bottom = top + std::max (button.getHeight() - 14.0f, 0.0f);
    const auto middle = (left + right) * 0.5f;

    juce::Path icon;
    if (highPass)
    {
        icon.startNewSubPath (right, top);
        icon.lineTo (middle, top);
        icon.lineTo (left, bottom);
    }
    else
    {
        icon.startNewSubPath (left, top);
        icon.lineTo (middle, top);
        icon.lineTo (right, bottom);
    }
    return icon;
}

// "2.5k" at and above 1 kHz, else whole hertz ("100").
juce::String frequencyText (float frequency, int decimals)
{
    if (frequency >= 1000.0f)
        return juce::String (frequency / 1000.0f, decimals) + "k";
    return juce::String ((int) frequency);
}
} // namespace

bool SpectrumAnalyzer::FilterMirror::operator== (const FilterMirror& other) const noexcept
{
    return hpOn == other.hpOn && lpOn == other.lpOn && hpFreq == other.hpFreq && lpFreq == other.lpFreq
           && hpSlope == other.hpSlope && lpSlope == other.lpSlope && makeupGain == other.makeupGain;
}

SpectrumAnalyzer::SpectrumAnalyzer()
    : frame (std::make_unique<AnalyzerFrame>())
{
    setupFFTSizeComboBox();
    setupSlopeBox (hpSlopeBox, "HP Filter Slope (dB/oct)");
    setupSlopeBox (lpSlopeBox, "LP Filter Slope (dB/oct)");
    addAndMakeVisible (fftSizeBox);
    addAndMakeVisible (hpSlopeBox);
    addAndMakeVisible (lpSlopeBox);
    startTimer (kTimerIntervalMs);
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    stopTimer();
    frequencyEditor.reset();
    hpSlopeAttachment.reset();
    lpSlopeAttachment.reset();
}

//==============================================================================
void SpectrumAnalyzer::setAnalyzerFeeds (DisplayFeeds* newFeeds)
{
    analyzerReader.reset();
    feeds = newFeeds;
    if (feeds != nullptr)
        analyzerReader = feeds->registerAnalyzerReader();
}

void SpectrumAnalyzer::setParameterTree (juce::AudioProcessorValueTreeState* tree)
{
    parameters = tree;
    lookUpInputParameters();
}

void SpectrumAnalyzer::linkToProcessor (QuorvaneAudioProcessor& processor)
{
    setAnalyzerFeeds (&processor.getDisplayFeeds());
    setParameterTree (&processor.apvts);
    attachSlopeControls();
    onFFTOrderChanged = [&processor] (int order) { processor.setDisplayFFTOrder (order); };
    fftSizeBox.setSelectedId (clampOrder (processor.getDisplayFFTOrder()), juce::dontSendNotification);
}

void SpectrumAnalyzer::setSelectedInput (int inputIndex)
{
    const auto clamped = std::clamp (inputIndex, 0, kNumTriggerInputs - 1);
    if (clamped == selectedInput)
        return;

    selectedInput = clamped;
    sidechainPoints.fill (0.0f);
    sidechainLowBins.fill (0.0f);
    sidechainNormaliser = 0.0f;
    lookUpInputParameters();
    attachSlopeControls();
}

void SpectrumAnalyzer::lookUpInputParameters()
{
    inputParameters = {};
    if (parameters == nullptr)
        return;

    const auto raw = [this] (const char* suffix) { return parameters->getRawParameterValue (inputParamID (selectedInput, suffix)); };
    const auto parameter = [this] (const char* suffix) { return parameters->getParameter (inputParamID (selectedInput, suffix)); };

    inputParameters.enabled = raw (ParamIDs::enabled);
    inputParameters.hpEnabled = raw (ParamIDs::hpEnabled);
    inputParameters.hpFreq = raw (ParamIDs::hpFreq);
    inputParameters.hpSlope = raw (ParamIDs::hpSlope);
    inputParameters.lpEnabled = raw (ParamIDs::lpEnabled);
    inputParameters.lpFreq = raw (ParamIDs::lpFreq);
    inputParameters.lpSlope = raw (ParamIDs::lpSlope);
    inputParameters.hpEnabledParameter = parameter (ParamIDs::hpEnabled);
    inputParameters.hpFreqParameter = parameter (ParamIDs::hpFreq);
    inputParameters.lpEnabledParameter = parameter (ParamIDs::lpEnabled);
    inputParameters.lpFreqParameter = parameter (ParamIDs::lpFreq);
}

void SpectrumAnalyzer::attachSlopeControls()
{
    hpSlopeAttachment.reset();
    lpSlopeAttachment.reset();
    if (parameters == nullptr)
        return;

    if (auto* hp = parameters->getParameter (inputParamID (selectedInput, ParamIDs::hpSlope)))
        hpSlopeAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*hp, hpSlopeBox);
    if (auto* lp = parameters->getParameter (inputParamID (selectedInput, ParamIDs::lpSlope)))
        lpSlopeAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*lp, lpSlopeBox);
}

void SpectrumAnalyzer::setupFFTSizeComboBox()
{
    populateFFTSizeItems();
    fftSizeBox.setSelectedId (kMaxOrder, juce::dontSendNotification);
    fftSizeBox.setTooltip ("Analyzer resolution (FFT size). Each choice shows its frequency resolution and its window "
                           "length: finer detail costs time smearing, so smaller windows read transients more sharply.");
    fftSizeBox.setJustificationType (juce::Justification::centred);
    fftSizeBox.onChange = [this] {
        const auto id = fftSizeBox.getSelectedId();
        if (id >= kMinOrder && id <= kMaxOrder && onFFTOrderChanged)
            onFFTOrderChanged (id);
    };
}

void SpectrumAnalyzer::populateFFTSizeItems()
{
    const auto remembered = fftSizeBox.getSelectedId();
    fftSizeBox.clear (juce::dontSendNotification);

    const auto sampleRate = bandSampleRate > 0.0f ? (double) bandSampleRate : 44100.0;
    for (int order = kMinOrder; order <= kMaxOrder; ++order)
    {
        const auto size = 1 << order;
        fftSizeBox.addItem (juce::String (size) + " / " + juce::String (sampleRate / size, 1) + " Hz" + " / "
                                + juce::String (juce::roundToInt (size * 1000.0 / sampleRate)) + " ms",
                            order);
    }

    if (remembered >= kMinOrder && remembered <= kMaxOrder)
        fftSizeBox.setSelectedId (remembered, juce::dontSendNotification);
}

void SpectrumAnalyzer::setupSlopeBox (juce::ComboBox& box, const juce::String& tooltip)
{
    box.addItem ("12", 1);
    box.addItem ("24", 2);
    box.addItem ("48", 3);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setTooltip (tooltip);
    box.setJustificationType (juce::Justification::centred);
}

//==============================================================================
float SpectrumAnalyzer::frequencyToX (float frequency, float width) noexcept
{
    return FrequencyAxis::frequencyToX (frequency, width);
}

float SpectrumAnalyzer::xToFrequency (float x, float width) noexcept
{
    return FrequencyAxis::xToFrequency (x, width);
}

float SpectrumAnalyzer::magnitudeToDb (float magnitude) noexcept
{
    return magnitude > kSilentMagnitude ? 20.0f * std::log10 (magnitude) : -90.0f;
}

float SpectrumAnalyzer::levelToUnit (float db) noexcept
{
    return std::clamp ((db + 90.0f) / 90.0f, 0.0f, 1.0f);
}

//==============================================================================
const AnalyzerBand& SpectrumAnalyzer::getBand (int index) const noexcept
{
    return bands[(size_t) std::clamp (index, 0, kMaxPoints - 1)];
}

float SpectrumAnalyzer::getOutputPoint (int index) const noexcept
{
    return outputPoints[(size_t) std::clamp (index, 0, kMaxPoints - 1)];
}

float SpectrumAnalyzer::getOutputLowBin (int index) const noexcept
{
    return outputLowBins[(size_t) std::clamp (index, 0, kMaxLowBins - 1)];
}

float SpectrumAnalyzer::getSidechainPoint (int index) const noexcept
{
    return sidechainPoints[(size_t) std::clamp (index, 0, kMaxPoints - 1)];
}

float SpectrumAnalyzer::getSidechainLowBin (int index) const noexcept
{
    return sidechainLowBins[(size_t) std::clamp (index, 0, kMaxLowBins - 1)];
}

float SpectrumAnalyzer::reductionDb() const noexcept
{
    return smoothedReduction > 0.001f ? -20.0f * std::log10 (1.0f - smoothedReduction + 0.0001f) : 0.0f;
}

juce::String SpectrumAnalyzer::getReductionText() const
{
    return juce::String (reductionDb(), 1) + " dB";
}

//==============================================================================
void SpectrumAnalyzer::rebuildBands (float sampleRate, int frameOrder)
{
    const auto order = clampOrder (frameOrder);
    const auto size = 1 << order;
    const auto spacing = sampleRate / (float) size;

    numLowBins = std::clamp ((int) std::ceil (kLowBinLimitHz / spacing) + 1, 2, kMaxLowBins);

    const auto newNumPoints = order == 11 ? 256 : (order == 12 ? 384 : 512);
    if (newNumPoints != numPoints)
    {
        outputPoints.fill (0.0f);
        sidechainPoints.fill (0.0f);
        numPoints = newNumPoints;
    }

    const auto last = (float) (numPoints - 1);
    const auto topEdge = std::min (sampleRate * 0.5f, kMaxFrequency);
    const auto halfSize = size / 2;

    for (int i = 0; i < numPoints; ++i)
    {
        auto& band = bands[(size_t) i];
        const auto at = [last] (float position) { return std::pow (10.0f, FrequencyAxis::logMinFrequency() + position / last * FrequencyAxis::logFrequencySpan()); };

        band.centre = at ((float) i);
        band.lowEdge = i == 0 ? kMinFrequency : std::max (at ((float) i - 0.5f), kMinFrequency);
        band.highEdge = std::min (i == numPoints - 1 ? kMaxFrequency : at ((float) i + 0.5f), topEdge);
        band.firstBin = std::clamp ((int) std::floor (band.lowEdge / spacing), 1, halfSize);
        band.lastBin = std::max (std::min ((int) std::ceil (band.highEdge / spacing), halfSize), band.firstBin);
    }

    const auto previousSampleRate = bandSampleRate;
    bandSampleRate = sampleRate;
    bandOrder = order;

    if (std::abs (sampleRate - previousSampleRate) > 0.1f)
        populateFFTSizeItems();
}

float SpectrumAnalyzer::bandValue (const float* magnitudes, int index) const noexcept
{
    const auto& band = bands[(size_t) index];
    if (band.firstBin >= band.lastBin)
        return finiteOrZero (magnitudes[band.firstBin]);

    auto sum = 0.0f;
    for (int bin = band.firstBin; bin <= band.lastBin; ++bin)
        sum += magnitudes[bin] * magnitudes[bin];
    return finiteOrZero (std::sqrt (sum / (float) (band.lastBin - band.firstBin + 1)));
}

float SpectrumAnalyzer::binSpacing() const noexcept
{
    return bandSampleRate / (float) (1 << clampOrder (bandOrder));
}

//==============================================================================
void SpectrumAnalyzer::timerCallback()
{
    if (feeds == nullptr)
        return;

    if (parameters != nullptr)
    {
        const auto order = clampOrder ((int) parameters->state.getProperty (displayFFTOrderProperty, kMaxOrder));
        if (fftSizeBox.getSelectedId() != order)
            fftSizeBox.setSelectedId (order, juce::dontSendNotification);
    }

    // The counter is read before the frame: a frame published in between is then taken again on
    // the next tick instead of being skipped.
    const auto counter = feeds->getFrameCounter();
    feeds->copyFrontFrame (*frame);

    auto everything = false;
    auto outputChanged = false;
    auto sidechainChanged = false;

    if (frame->sampleRate > 0.0f
        && (std::abs (frame->sampleRate - bandSampleRate) > 0.1f || clampOrder (frame->fftOrder) != bandOrder))
    {
        rebuildBands (frame->sampleRate, frame->fftOrder);
        everything = true;
    }

    if (bandSampleRate > 0.0f)
    {
        auto sidechainSmoothed = false;

        if (counter == lastFrameCounter)
        {
            // Held just past the limit: an editor left open without audio never overflows it.
            staleTickCount = std::min (staleTickCount + 1, kStaleTicks + 1);
            if (staleTickCount > kStaleTicks)
                outputChanged |= decayOutput();
        }
        else
        {
            lastFrameCounter = counter;
            staleTickCount = 0;
            outputChanged |= smoothOutput();

            if (frame->sidechainSource >= 0 && frame->sidechainSource == selectedInput)
            {
                sidechainChanged |= smoothSidechain();
                sidechainSmoothed = true;
            }
        }

        if (! sidechainSmoothed
            && (staleTickCount > kStaleTicks || (frame->sidechainSource >= 0 && frame->sidechainSource != selectedInput)))
            sidechainChanged |= fadeSidechain();

        // The readout shows the smoothed reduction; repaintChanges compares its text.
        smoothReduction();
        // The makeup gain scales the sidechain spectrum alone; the filters shape the whole view.
        const auto previousMirror = mirror;
        mirrorParameters();
        auto filtersOnly = mirror;
        filtersOnly.makeupGain = previousMirror.makeupGain;
        everything |= filtersOnly != previousMirror;
        sidechainChanged |= mirror.makeupGain != previousMirror.makeupGain;
    }

    const auto curtain = readCurtainState();
    if (curtain.bandMode != lastCurtain.bandMode || curtain.enabled != lastCurtain.enabled || ! curtainTicked)
        everything = true;
    lastCurtain = curtain;
    curtainTicked = true;

    repaintChanges (everything, outputChanged, sidechainChanged);
}

void SpectrumAnalyzer::repaintChanges (bool everything, bool outputChanged, bool sidechainChanged)
{
    lastRepaintArea.clear();

    const auto dataValid = feeds != nullptr && bandSampleRate > 0.0f;
    const auto rows = curtainRows (lastCurtain);
    const auto sidechainSpectrum = ! showsCurtain (lastCurtain) && dataValid && lastCurtain.enabled && sidechainNormaliser > kFloor;
    const auto readoutText = getReductionText();
    const auto readoutLoud = reductionDb() > 0.5f;

    // The sidechain spectrum spans the whole view, so any change of it repaints everything.
    everything |= sidechainSpectrum != shownSidechainSpectrum || (sidechainSpectrum && sidechainChanged);

    const auto columns = dataValid ? std::min (getWidth(), (int) columnFrequencies.size()) : 0;
    if ((size_t) columns != shownOutputLine.size())
        everything = true;

    if (everything)
    {
        computeOutputLine (shownOutputLine);
        lastRepaintArea.add (getLocalBounds());
    }
    else
    {
        if (outputChanged && columns > 0)
        {
            computeOutputLine (nextOutputLine);
            addOutputLineChanges (lastRepaintArea);
            std::swap (shownOutputLine, nextOutputLine);
        }

        // The curtain's gradient stretches over its whole depth: a new depth changes every row of it.
        if (lastCurtain.rawReduction != shownRawReduction && (rows > 0 || shownCurtainRows > 0))
            lastRepaintArea.add ({ 0, 0, getWidth(), std::max (rows, shownCurtainRows) });

        if (readoutText != shownReadoutText || readoutLoud != shownReadoutLoud)
            lastRepaintArea.add (readoutBox().expanded (5, 3));

        // The renderer rasterises a shape within the bounds of the clip and pulls edges beyond its
        // left and right limits onto them, which shifts the anti-aliasing at those limits by a level.
        // A child cut by an area is repainted whole, and the top and bottom rows of the view keep
        // the bounds of every area the view's own: inside them each pixel is exactly what a
        // complete paint gives.
        if (! lastRepaintArea.isEmpty())
        {
            for (auto* child : getChildren())
                if (child->isVisible() && lastRepaintArea.intersectsRectangle (child->getBounds()))
                    lastRepaintArea.add (child->getBounds());

            lastRepaintArea.add ({ 0, 0, getWidth(), 1 });
            lastRepaintArea.add ({ 0, getHeight() - 1, getWidth(), 1 });
        }
    }

    shownCurtainRows = rows;
    shownRawReduction = lastCurtain.rawReduction;
    shownSidechainSpectrum = sidechainSpectrum;
    shownReadoutText = readoutText;
    shownReadoutLoud = readoutLoud;

    // Nothing drawn moved: an idle analyzer costs no painting.
    for (const auto& area : lastRepaintArea)
        repaint (area);
}

void SpectrumAnalyzer::computeOutputLine (std::vector<float>& ys) const
{
    const auto dataValid = feeds != nullptr && bandSampleRate > 0.0f;
    const auto columns = dataValid ? std::min (getWidth(), (int) columnFrequencies.size()) : 0;
    const auto height = (float) getHeight();

    ys.resize ((size_t) columns);
    for (int j = 0; j < columns; ++j)
        ys[(size_t) j] = outputLineY (j, height);
}

void SpectrumAnalyzer::addOutputLineChanges (juce::RectangleList<int>& area) const
{
    // Between columns j and j + 1 the fill's edge and the 1.5 pixel line cover pixel columns j - 1
    // to j + 1 between the two points' heights, give or take a pixel of line and of anti-aliasing.
    // Below the line the fill's gradient depends on the row alone, so pixels under both the old and
    // the new line keep their colour. The fill's last edge runs down to the bottom right corner.
    const auto columns = (int) shownOutputLine.size();
    const auto width = getWidth();
    const auto height = getHeight();
    const auto stripWidth = std::max (1, (width + kRepaintStrips - 1) / kRepaintStrips);

    std::array<juce::Range<int>, kRepaintStrips> strips {};

    for (int j = 0; j < columns; ++j)
    {
        const auto next = std::min (j + 1, columns - 1);
        if (shownOutputLine[(size_t) j] == nextOutputLine[(size_t) j] && shownOutputLine[(size_t) next] == nextOutputLine[(size_t) next])
            continue;

        const auto before = std::minmax (shownOutputLine[(size_t) j], shownOutputLine[(size_t) next]);
        const auto after = std::minmax (nextOutputLine[(size_t) j], nextOutputLine[(size_t) next]);

        const auto top = std::min (before.first, after.first);
        const auto bottom = j == columns - 1 ? (float) height : std::max (before.second, after.second);
        const juce::Range<int> rows ((int) std::floor (top) - 2, (int) std::ceil (bottom) + 3);

        const auto firstStrip = std::clamp ((j - 1) / stripWidth, 0, kRepaintStrips - 1);
        const auto lastStrip = std::clamp ((j + 2) / stripWidth, 0, kRepaintStrips - 1);
        for (auto s = firstStrip; s <= lastStrip; ++s)
            strips[(size_t) s] = strips[(size_t) s].isEmpty() ? rows : strips[(size_t) s].getUnionWith (rows);
    }

    for (int s = 0; s < kRepaintStrips; ++s)
        if (! strips[(size_t) s].isEmpty())
            area.add (juce::Rectangle<int> (s * stripWidth, strips[(size_t) s].getStart(), stripWidth, strips[(size_t) s].getLength())
                          .getIntersection (getLocalBounds()));
}

bool SpectrumAnalyzer::smoothOutput()
{
    auto changed = false;
    const auto* spectrum = frame->outputSpectrum.data();

    for (int i = 0; i < numPoints; ++i)
    {
        auto& value = outputPoints[(size_t) i];
        const auto previous = value;
        value = approach (value, bandValue (spectrum, i), 0.5f, 0.3f);
        changed |= value != previous;
    }

    for (int j = 0; j < numLowBins; ++j)
    {
        auto& value = outputLowBins[(size_t) j];
        const auto previous = value;
        value = approach (value, finiteOrZero (spectrum[j]), 0.5f, 0.3f);
        changed |= value != previous;
    }

    return changed;
}

bool SpectrumAnalyzer::decayOutput()
{
    auto changed = false;
    const auto decay = [&changed] (float& value) {
        const auto previous = value;
        value = approach (value, 0.0f, 0.4f, 0.4f);
        changed |= value != previous;
    };

    std::for_each (outputPoints.begin(), outputPoints.begin() + numPoints, decay);
    std::for_each (outputLowBins.begin(), outputLowBins.begin() + numLowBins, decay);
    return changed;
}

bool SpectrumAnalyzer::smoothSidechain()
{
    const auto* spectrum = frame->sidechainSpectrum.data();
    auto loudest = 0.0f;

    for (int k = 0; k < numPoints; ++k)
    {
        sidechainBandScratch[(size_t) k] = bandValue (spectrum, k);
        loudest = std::max (loudest, sidechainBandScratch[(size_t) k]);
    }
    for (int j = 0; j < numLowBins; ++j)
        loudest = std::max (loudest, finiteOrZero (spectrum[j]));

    const auto previousNormaliser = sidechainNormaliser;

    // A frame clearly louder than the current scale re-scales the picture; a quieter one only
    // shrinks the scale, so a fading sidechain keeps its last shape while it fades.
    if ((loudest > sidechainNormaliser * 0.9f && loudest > 0.01f) || loudest > 0.05f)
    {
        const auto carry = sidechainNormaliser / std::max (0.001f, loudest);

        for (int k = 0; k < numPoints; ++k)
            sidechainPoints[(size_t) k] = std::max (sidechainBandScratch[(size_t) k] / loudest, carry * sidechainPoints[(size_t) k]);
        for (int j = 0; j < numLowBins; ++j)
            sidechainLowBins[(size_t) j] = std::max (finiteOrZero (spectrum[j]) / loudest, carry * sidechainLowBins[(size_t) j]);

        sidechainNormaliser = approach (sidechainNormaliser, loudest, 0.5f, 0.35f);
        return true;
    }

    sidechainNormaliser *= 0.65f;
    return sidechainNormaliser != previousNormaliser;
}

bool SpectrumAnalyzer::fadeSidechain()
{
    const auto previous = sidechainNormaliser;
    sidechainNormaliser = approach (sidechainNormaliser, 0.0f, 0.4f, 0.4f);

    if (sidechainNormaliser < 0.001f)
    {
        sidechainPoints.fill (0.0f);
        sidechainLowBins.fill (0.0f);
    }

    return sidechainNormaliser != previous;
}

bool SpectrumAnalyzer::smoothReduction()
{
    const auto previous = smoothedReduction;
    smoothedReduction = approach (smoothedReduction, feeds->getReduction(), 0.2f, 0.15f);
    return smoothedReduction != previous;
}

bool SpectrumAnalyzer::mirrorParameters()
{
    auto next = mirror;

    if (parameters != nullptr && inputParameters.hpEnabled != nullptr)
    {
        next.hpOn = inputParameters.hpEnabled->load() > 0.5f;
        next.lpOn = inputParameters.lpEnabled->load() > 0.5f;
        next.hpFreq = inputParameters.hpFreq->load();
        next.lpFreq = inputParameters.lpFreq->load();
        next.hpSlope = (int) inputParameters.hpSlope->load();
        next.lpSlope = (int) inputParameters.lpSlope->load();
    }

    next.makeupGain = feeds != nullptr ? feeds->getMakeupGain (selectedInput) : 1.0f;

    const auto changed = next != mirror;
    mirror = next;
    return changed;
}

SpectrumAnalyzer::CurtainState SpectrumAnalyzer::readCurtainState() const noexcept
{
    if (parameters == nullptr || feeds == nullptr || inputParameters.enabled == nullptr
        || ! juce::isPositiveAndBelow (selectedInput, kNumTriggerInputs))
        return {};

    return { feeds->getBandMode (selectedInput), inputParameters.enabled->load() > 0.5f, feeds->getRawReduction (selectedInput) };
}

bool SpectrumAnalyzer::showsCurtain (const CurtainState& curtain) noexcept
{
    return curtain.bandMode == 1 && curtain.enabled && curtain.rawReduction > 0.001f;
}

float SpectrumAnalyzer::curtainDepth (const CurtainState& curtain) const noexcept
{
    return std::min (1.0f, curtain.rawReduction) * (float) getHeight();
}

int SpectrumAnalyzer::curtainRows (const CurtainState& curtain) const noexcept
{
    // The gradient reaches into row (int) depth, and the edge line fills that row.
    return showsCurtain (curtain) ? (int) curtainDepth (curtain) + 2 : 0;
}

//==============================================================================
float SpectrumAnalyzer::filterFactor (float frequency, float cornerFrequency, int slope, bool highPass) noexcept
{
    // Double precision: at 48 dB/oct three decades away r² reaches 1e48, beyond float.
    const auto power = slope <= 0 ? 2.0 : (slope == 1 ? 4.0 : 8.0);
    const auto r = std::pow ((double) frequency / std::max ((double) cornerFrequency, 1.0e-3), power);
    const auto r2 = r * r;
    return (float) (highPass ? std::sqrt (r2 / (1.0 + r2)) : std::sqrt (1.0 / (1.0 + r2)));
}

float SpectrumAnalyzer::filterResponse (float frequency) const noexcept
{
    auto response = 1.0f;
    if (mirror.hpOn)
        response *= filterFactor (frequency, mirror.hpFreq, mirror.hpSlope, true);
    if (mirror.lpOn)
        response *= filterFactor (frequency, mirror.lpFreq, mirror.lpSlope, false);
    return response;
}

float SpectrumAnalyzer::interpolationPosition (float frequency, bool& useLowBins) const noexcept
{
    useLowBins = frequency < kLowBinLimitHz && bandSampleRate > 0.0f;
    if (useLowBins)
        return frequency / binSpacing();
    return (std::log10 (std::max (frequency, kMinFrequency)) - FrequencyAxis::logMinFrequency()) / FrequencyAxis::logFrequencySpan() * (float) (numPoints - 1);
}

float SpectrumAnalyzer::linearSidechainAt (float frequency) const noexcept
{
    bool useLowBins = false;
    const auto x = interpolationPosition (frequency, useLowBins);
    const auto* values = useLowBins ? sidechainLowBins.data() : sidechainPoints.data();
    const auto count = useLowBins ? numLowBins : numPoints;

    const auto i = std::clamp ((int) x, 0, count - 1);
    const auto t = x - (float) i;
    return (1.0f - t) * values[i] + t * values[std::min (i + 1, count - 1)];
}

float SpectrumAnalyzer::catmullRomOutputAt (float frequency) const noexcept
{
    bool useLowBins = false;
    const auto x = interpolationPosition (frequency, useLowBins);
    const auto* values = useLowBins ? outputLowBins.data() : outputPoints.data();
    const auto count = useLowBins ? numLowBins : numPoints;

    const auto i = (int) std::floor (x);
    const auto t = x - std::floor (x);
    const auto i1 = std::clamp (i, 0, count - 1);
    const auto i2 = std::clamp (i + 1, 0, count - 1);

    const auto point = [values] (int index) {
        const auto v = values[index] * 2.0f;
        return v < kSilentMagnitude ? 0.0f : v;
    };

    const auto p0 = point (std::max (i1 - 1, 0));
    const auto p1 = point (i1);
    const auto p2 = point (i2);
    const auto p3 = point (std::min (i2 + 1, count - 1));

    const auto value = 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t * t
                               + (3.0f * p1 - p0 - 3.0f * p2 + p3) * t * t * t);
    return std::max (value, 0.0f);
}

float SpectrumAnalyzer::outputLineY (int column, float height) const noexcept
{
    return (1.0f - levelToUnit (magnitudeToDb (catmullRomOutputAt (columnFrequencies[(size_t) column])))) * height;
}

//==============================================================================
juce::RectangleList<int> SpectrumAnalyzer::getOpaqueArea() const
{
    return roundedRectangleInterior (getLocalBounds(), kCornerSize);
}

void SpectrumAnalyzer::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto dataValid = feeds != nullptr && bandSampleRate > 0.0f;

    g.setColour (Palette::background);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), kCornerSize);

    g.setColour (Palette::withAlpha (Palette::accent, 13));
    for (int i = 1; i <= 6; ++i)
        g.fillRect (0.0f, (float) (int) ((float) i * height / 7.0f), width, 1.0f);

    if (mirror.hpOn)
        paintFilterCutArea (g, true);
    if (mirror.lpOn)
        paintFilterCutArea (g, false);

    paintSidechainLayer (g, dataValid);

    if (dataValid)
        paintOutputLayer (g);

    paintReductionReadout (g);

    if (mirror.hpOn)
        paintFilterLine (g, true);
    if (mirror.lpOn)
        paintFilterLine (g, false);

    paintCornerButton (g, true);
    paintCornerButton (g, false);

    g.setColour (Palette::hairline);
    g.drawRoundedRectangle (0.5f, 0.5f, width - 1.0f, height - 1.0f, kCornerSize, 1.0f);
}

void SpectrumAnalyzer::buildFilterCurve (juce::Path& path, bool highPass, bool startNewSubPath) const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto corner = highPass ? mirror.hpFreq : mirror.lpFreq;
    const auto slope = highPass ? mirror.hpSlope : mirror.lpSlope;

    for (int n = 0; n <= 100; ++n)
    {
        const auto s = highPass ? n : 100 - n;
        const auto x = width * (float) s / 100.0f;
        const auto magnitude = filterFactor (xToFrequency (x, width), corner, slope, highPass);
        const auto y = (1.0f - levelToUnit (20.0f * std::log10 (std::max (magnitude, 1.0e-5f)))) * height;

        if (n == 0 && startNewSubPath)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
}

void SpectrumAnalyzer::paintFilterCutArea (juce::Graphics& g, bool highPass)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    filterPath.clear();
    if (highPass)
    {
        filterPath.startNewSubPath (0.0f, 0.0f);
        filterPath.lineTo (0.0f, height);
        buildFilterCurve (filterPath, true, false);
        filterPath.lineTo (width, 0.0f);
    }
    else
    {
        filterPath.startNewSubPath (width, 0.0f);
        filterPath.lineTo (width, height);
        buildFilterCurve (filterPath, false, false);
        filterPath.lineTo (0.0f, 0.0f);
    }
    filterPath.closeSubPath();

    g.setColour (Palette::withAlpha (juce::Colours::black, 89));
    g.fillPath (filterPath);
}

void SpectrumAnalyzer::paintSidechainLayer (juce::Graphics& g, bool dataValid)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    // Once ticking, the state the last tick read and not a newer one: the tick repainted only where
    // that state changed the picture. Before the first tick the published state is all there is.
    const auto curtain = curtainTicked ? lastCurtain : readCurtainState();

    // Broadband ducking shows how deep the input ducks as a curtain from the top instead of the
    // sidechain's spectrum.
    if (showsCurtain (curtain))
    {
        const auto depth = curtainDepth (curtain);
        g.setGradientFill (juce::ColourGradient (Palette::withAlpha (Palette::sidechain, 38), 0.0f, 0.0f,
                                                 Palette::withAlpha (Palette::sidechain, 0), 0.0f, depth, false));
        g.fillRect (0.0f, 0.0f, width, depth);
        g.setColour (Palette::withAlpha (Palette::sidechain, 128));
        g.fillRect (0.0f, (float) (int) depth, width, 1.0f);
        return;
    }

    if (! dataValid || ! curtain.enabled || sidechainNormaliser <= kFloor)
        return;

    const auto scale = sidechainNormaliser * 3.0f * mirror.makeupGain;
    const auto columns = std::min ((int) width, (int) columnFrequencies.size());

    layerFill.clear();
    layerLine.clear();
    layerFill.startNewSubPath (0.0f, 0.0f);

    for (int j = 0; j < columns; ++j)
    {
        const auto f = columnFrequencies[(size_t) j];
        const auto v = linearSidechainAt (f) * scale * filterResponse (f);
        const auto y = levelToUnit (magnitudeToDb (v)) * height;
        layerFill.lineTo ((float) j, y);
        if (j == 0)
            layerLine.startNewSubPath ((float) j, y);
        else
            layerLine.lineTo ((float) j, y);
    }

    layerFill.lineTo (width, 0.0f);
    layerFill.closeSubPath();

    g.setColour (Palette::withAlpha (Palette::sidechain, 64));
    g.fillPath (layerFill);
    g.setColour (Palette::withAlpha (Palette::sidechain, 230));
    g.strokePath (layerLine, juce::PathStrokeType (1.5f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt));
}

void SpectrumAnalyzer::paintOutputLayer (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto columns = std::min ((int) width, (int) columnFrequencies.size());

    layerFill.clear();
    layerLine.clear();
    layerFill.startNewSubPath (0.0f, height);

    for (int j = 0; j < columns; ++j)
    {
        const auto y = outputLineY (j, height);
        layerFill.lineTo ((float) j, y);
        if (j == 0)
            layerLine.startNewSubPath ((float) j, y);
        else
            layerLine.lineTo ((float) j, y);
    }

    layerFill.lineTo (width, height);
    layerFill.closeSubPath();

    g.setGradientFill (juce::ColourGradient (Palette::withAlpha (Palette::accent, 107), 0.0f, 0.0f,
                                             Palette::withAlpha (Palette::accent, 5), 0.0f, height, false));
    g.fillPath (layerFill);
    g.setColour (Palette::accent);
    g.strokePath (layerLine, juce::PathStrokeType (1.5f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt));
}

juce::Rectangle<int> SpectrumAnalyzer::readoutBox() const
{
    return getLocalBounds().reduced (8).removeFromBottom (20).removeFromRight (60);
}

void SpectrumAnalyzer::paintReductionReadout (juce::Graphics& g)
{
    const auto box = readoutBox();

    g.setColour (Palette::withAlpha (Palette::surface, 102));
    g.fillRoundedRectangle (box.toFloat().expanded (4.0f, 2.0f), 4.0f);

    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.setColour (reductionDb() > 0.5f ? Palette::withAlpha (Palette::accent, 230) : Palette::withAlpha (Palette::text, 178));
    g.drawText (getReductionText(), box, juce::Justification::centred, false);
}

float SpectrumAnalyzer::filterLineX (bool highPass) const noexcept
{
    return frequencyToX (highPass ? mirror.hpFreq : mirror.lpFreq, (float) getWidth());
}

void SpectrumAnalyzer::paintFilterLine (juce::Graphics& g, bool highPass)
{
    filterPath.clear();
    buildFilterCurve (filterPath, highPass, true);

    g.setColour (Palette::withAlpha (Palette::accentGlow, 63));
    g.strokePath (filterPath, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved));
    g.setColour (Palette::withAlpha (Palette::accent, 230));
    g.strokePath (filterPath, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved));

    const auto corner = highPass ? mirror.hpFreq : mirror.lpFreq;
    const auto x = filterLineX (highPass);
    const juce::Rectangle<int> label { juce::roundToInt (highPass ? x + 8.0f : x - 38.0f), 8, 30, 14 };
    (highPass ? hpLabelArea : lpLabelArea) = label;

    g.setColour (Palette::withAlpha (Palette::surface, 178));
    g.fillRoundedRectangle ((float) label.getX() - 2.0f, 7.0f, 34.0f, 16.0f, 4.0f);
    g.setFont (juce::Font (10.0f));
    g.setColour (Palette::withAlpha (Palette::accent, 230));
    g.drawText (frequencyText (corner, 1), label, juce::Justification::centred, false);
}

void SpectrumAnalyzer::paintCornerButton (juce::Graphics& g, bool highPass)
{
    const auto area = (highPass ? hpButtonArea : lpButtonArea).toFloat();
    const auto on = highPass ? mirror.hpOn : mirror.lpOn;

    g.setColour (Palette::backgroundVeil);
    g.fillRoundedRectangle (area, 4.0f);

    g.setColour (on ? Palette::withAlpha (Palette::accent, 230) : Palette::withAlpha (Palette::textDim, 102));
    g.strokePath (cornerButtonIcon (area, highPass),
                  juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}

//==============================================================================
void SpectrumAnalyzer::resized()
{
    const auto width = getWidth();

    hpButtonArea = { 4, 4, 24, 24 };
    hpSlopeBox.setBounds (30, 7, 32, 18);
    lpButtonArea = { width - 28, 4, 24, 24 };
    lpSlopeBox.setBounds (width - 62, 7, 32, 18);
    fftSizeBox.setBounds ((width - 132) / 2, 7, 132, 18);
    topStripHeight = 38;

    columnFrequencies.resize ((size_t) std::max (width, 0));
    for (int j = 0; j < width; ++j)
        columnFrequencies[(size_t) j] = xToFrequency ((float) j, (float) width);

    // A new size repaints the whole view; the next tick compares against the picture at this size.
    computeOutputLine (shownOutputLine);
    shownCurtainRows = curtainRows (lastCurtain);
}

bool SpectrumAnalyzer::isInUpperHalf (juce::Point<float> position) const noexcept
{
    return position.y < (float) getHeight() / 2.0f;
}

void SpectrumAnalyzer::mouseMove (const juce::MouseEvent& e)
{
    const auto position = e.position;

    if (hpButtonArea.toFloat().contains (position))
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        setTooltip ("High-Pass Filter: Click to toggle.");
    }
    else if (lpButtonArea.toFloat().contains (position))
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        setTooltip ("Low-Pass Filter: Click to toggle.");
    }
    else if (isInUpperHalf (position) && mirror.hpOn && std::abs (position.x - filterLineX (true)) <= kFilterGrabDistance)
    {
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
        setTooltip ("HP Filter: Drag to adjust frequency. Double-click to type value.");
    }
    else if (isInUpperHalf (position) && mirror.lpOn && std::abs (position.x - filterLineX (false)) <= kFilterGrabDistance)
    {
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
        setTooltip ("LP Filter: Drag to adjust frequency. Double-click to type value.");
    }
    else
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);
        setTooltip ("Spectrum Analyzer");
    }
}

void SpectrumAnalyzer::mouseDown (const juce::MouseEvent& e)
{
    if (parameters == nullptr)
        return;

    commitFrequencyEditor();

    const auto position = e.position;
    const auto inHighPassButton = hpButtonArea.toFloat().contains (position);
    const auto inLowPassButton = lpButtonArea.toFloat().contains (position);

    if (inHighPassButton || inLowPassButton)
    {
        // The toggle happens on release, and only for a short press.
        if (! e.mods.isRightButtonDown())
        {
            hpButtonPressed = inHighPassButton;
            lpButtonPressed = ! inHighPassButton;
            pressTimeMs = e.eventTime.toMilliseconds();
        }
        return;
    }

    if (mirror.hpOn && hpLabelArea.contains (position.toInt()))
    {
        showFrequencyEditor (true);
        return;
    }
    if (mirror.lpOn && lpLabelArea.contains (position.toInt()))
    {
        showFrequencyEditor (false);
        return;
    }

    if (! isInUpperHalf (position))
        return;

    const auto grabOrType = [this, &e] (bool highPass) {
        if (e.getNumberOfClicks() < 2)
            dragTarget = highPass ? DragTarget::highPass : DragTarget::lowPass;
        else
            showFrequencyEditor (highPass);
    };

    // Each line can also be grabbed from a strip on its cut side.
    const auto hpX = filterLineX (true);
    if (mirror.hpOn && (std::abs (position.x - hpX) < kFilterGrabDistance || (position.x >= hpX - kFilterCutSideReach && position.x <= hpX)))
    {
        grabOrType (true);
        return;
    }

    const auto lpX = filterLineX (false);
    if (mirror.lpOn && (std::abs (position.x - lpX) < kFilterGrabDistance || (position.x >= lpX && position.x <= lpX + kFilterCutSideReach)))
    {
        grabOrType (false);
        return;
    }

    if (position.y >= (float) topStripHeight)
        return;

    // In the top strip each half grabs its own filter, or the other one when its own is off.
    const auto leftHalf = position.x < (float) getWidth() / 2.0f;
    const auto first = leftHalf ? mirror.hpOn : mirror.lpOn;
    const auto second = leftHalf ? mirror.lpOn : mirror.hpOn;

    if (first)
        dragTarget = leftHalf ? DragTarget::highPass : DragTarget::lowPass;
    else if (second)
        dragTarget = leftHalf ? DragTarget::lowPass : DragTarget::highPass;
}

void SpectrumAnalyzer::mouseDrag (const juce::MouseEvent& e)
{
    if (parameters == nullptr || dragTarget == DragTarget::none)
        return;

    const auto highPass = dragTarget == DragTarget::highPass;
    const auto frequency = xToFrequency (e.position.x, (float) getWidth());
    setFrequencyParameter (highPass, std::clamp (frequency, kMinFrequency, highPass ? 2000.0f : kMaxFrequency));
}

void SpectrumAnalyzer::mouseUp (const juce::MouseEvent& e)
{
    dragTarget = DragTarget::none;

    if ((hpButtonPressed || lpButtonPressed) && e.eventTime.toMilliseconds() - pressTimeMs < kTogglePressLimitMs)
    {
        auto* parameter = hpButtonPressed ? inputParameters.hpEnabledParameter : inputParameters.lpEnabledParameter;
        const auto wasOn = hpButtonPressed ? mirror.hpOn : mirror.lpOn;
        if (parameter != nullptr)
            parameter->setValueNotifyingHost (wasOn ? 0.0f : 1.0f);
    }

    hpButtonPressed = false;
    lpButtonPressed = false;
    pressTimeMs = 0;
}

void SpectrumAnalyzer::setFrequencyParameter (bool highPass, float frequency)
{
    if (auto* parameter = highPass ? inputParameters.hpFreqParameter : inputParameters.lpFreqParameter)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (frequency));
}

//==============================================================================
void SpectrumAnalyzer::showFrequencyEditor (bool highPass)
{
    editingHighPass = highPass;

    if (frequencyEditor == nullptr)
    {
        frequencyEditor = std::make_unique<juce::TextEditor>();
        frequencyEditor->setJustification (juce::Justification::centred);
        frequencyEditor->applyFontToAllText (juce::Font (9.0f));
        frequencyEditor->setColour (juce::TextEditor::backgroundColourId, Palette::surface);
        frequencyEditor->setColour (juce::TextEditor::textColourId, Palette::text);
        frequencyEditor->setColour (juce::TextEditor::outlineColourId, Palette::accent);
        frequencyEditor->setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent);
        frequencyEditor->setSelectAllWhenFocused (true);
        frequencyEditor->onReturnKey = [this] { commitFrequencyEditor(); };
        frequencyEditor->onFocusLost = [this] { commitFrequencyEditor(); };
        addAndMakeVisible (*frequencyEditor);
    }

    const auto label = highPass ? hpLabelArea : lpLabelArea;
    frequencyEditor->setBounds (label.getX() - 10, label.getY() - 4, label.getWidth() + 20, label.getHeight() + 8);
    frequencyEditor->setText (frequencyText (highPass ? mirror.hpFreq : mirror.lpFreq, 2), false);
    frequencyEditor->setVisible (true);
    if (frequencyEditor->isShowing())
        frequencyEditor->grabKeyboardFocus();
}

void SpectrumAnalyzer::commitFrequencyEditor()
{
    if (frequencyEditor == nullptr || ! frequencyEditor->isVisible())
        return;

    const auto text = frequencyEditor->getText().trim().toLowerCase();

    // Hidden first: hiding takes the keyboard focus away, which calls back here.
    frequencyEditor->setVisible (false);

    // "2.5k" is kilohertz; otherwise the leading number counts, so "1.5kHz" reads as 1.5 Hz.
    const auto value = text.endsWith ("k") ? text.dropLastCharacters (1).getDoubleValue() * 1000.0 : text.getDoubleValue();

    if (value > 0.0 && parameters != nullptr)
        setFrequencyParameter (editingHighPass, (float) juce::jlimit (20.0, editingHighPass ? 2000.0 : 20000.0, value));
}
} // namespace Quorvane
