#include "SpectrumAnalyzer.h"

#include "DisplayAccessibility.h"
#include "OpaqueInterior.h"
#include "Palette.h"
#include "engine/TriggerInputs.h"
#include "state/ParameterIDs.h"
#include "state/StateFormat.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace
{
constexpr float kCornerSize = 6.0f;
} // namespace

SpectrumAnalyzer::SpectrumAnalyzer()
    : frame (std::make_unique<AnalyzerFrame>())
{
    filterControls.onFFTOrderChanged = [this] (int order) {
        if (onFFTOrderChanged)
            onFFTOrderChanged (order);
    };
    addAndMakeVisible (filterControls);
    startTimer (kTimerIntervalMs);
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    stopTimer();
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
    inputEnabled = parameters != nullptr ? parameters->getRawParameterValue (inputParamID (selectedInput, ParamIDs::enabled)) : nullptr;
    filterControls.setParameterTree (tree);
    filterControls.attachSlopeControls();
}

void SpectrumAnalyzer::setSelectedInput (int inputIndex)
{
    const auto clamped = std::clamp (inputIndex, 0, kNumTriggerInputs - 1);
    if (clamped == selectedInput)
        return;

    selectedInput = clamped;
    model.clearSidechain();
    inputEnabled = parameters != nullptr ? parameters->getRawParameterValue (inputParamID (selectedInput, ParamIDs::enabled)) : nullptr;
    filterControls.setSelectedInput (selectedInput);
}

//==============================================================================
void SpectrumAnalyzer::timerCallback()
{
    if (feeds == nullptr)
        return;

    if (parameters != nullptr)
        filterControls.showFFTOrder (StateFormat::readDisplayFFTOrder (parameters->state));

    // The counter is read before the frame: a frame published in between is then taken again on
    // the next tick instead of being skipped.
    const auto counter = feeds->getFrameCounter();
    feeds->copyFrontFrame (*frame);

    auto everything = false;
    auto outputChanged = false;
    auto sidechainChanged = false;

    if (model.needsBandsFor (frame->sampleRate, frame->fftOrder))
    {
        model.rebuildBands (frame->sampleRate, frame->fftOrder);
        filterControls.showSampleRate (model.getBandTableSampleRate());
        everything = true;
    }

    if (model.hasBands())
    {
        auto sidechainSmoothed = false;

        if (counter == lastFrameCounter)
        {
            // Held just past the limit: an editor left open without audio never overflows it.
            staleTickCount = std::min (staleTickCount + 1, kStaleTicks + 1);
            if (staleTickCount > kStaleTicks)
                outputChanged |= model.decayOutput();
        }
        else
        {
            lastFrameCounter = counter;
            staleTickCount = 0;
            outputChanged |= model.smoothOutput (*frame);

            if (frame->sidechainSource >= 0 && frame->sidechainSource == selectedInput)
            {
                sidechainChanged |= model.smoothSidechain (*frame);
                sidechainSmoothed = true;
            }
        }

        if (! sidechainSmoothed
            && (staleTickCount > kStaleTicks || (frame->sidechainSource >= 0 && frame->sidechainSource != selectedInput)))
            sidechainChanged |= model.fadeSidechain();

        // The readout shows the smoothed reduction; repaintChanges compares its text.
        model.smoothReduction (feeds->getReduction());
        everything |= mirrorFiltersAndMakeup (sidechainChanged);
    }

    const auto curtain = readCurtainState();
    if (curtain.bandMode != lastCurtain.bandMode || curtain.enabled != lastCurtain.enabled || ! curtainTicked)
        everything = true;
    lastCurtain = curtain;
    curtainTicked = true;

    repaintChanges (everything, outputChanged, sidechainChanged);
}

bool SpectrumAnalyzer::mirrorFiltersAndMakeup (bool& sidechainChanged)
{
    // The makeup gain scales the sidechain spectrum alone; the filters shape the whole view.
    const auto filtersChanged = filterControls.mirrorParameters();
    const auto nextMakeupGain = feeds != nullptr ? feeds->getMakeupGain (selectedInput) : 1.0f;
    sidechainChanged |= nextMakeupGain != makeupGain;
    makeupGain = nextMakeupGain;
    return filtersChanged;
}

void SpectrumAnalyzer::repaintChanges (bool everything, bool outputChanged, bool sidechainChanged)
{
    lastRepaintArea.clear();

    const auto dataValid = feeds != nullptr && model.hasBands();
    const auto rows = curtainRows (lastCurtain);
    const auto sidechainSpectrum = ! showsCurtain (lastCurtain) && dataValid && lastCurtain.enabled && model.getSidechainNormaliser() > AnalyzerModel::kFloor;
    const auto readoutText = model.getReductionText();
    const auto readoutLoud = model.reductionDb() > 0.5f;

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
            // The filter controls lie over the whole view; their children are what an area cuts.
            for (auto* child : filterControls.getChildren())
            {
                const auto bounds = child->getBounds() + filterControls.getPosition();
                if (child->isVisible() && lastRepaintArea.intersectsRectangle (bounds))
                    lastRepaintArea.add (bounds);
            }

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
    const auto dataValid = feeds != nullptr && model.hasBands();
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

SpectrumAnalyzer::CurtainState SpectrumAnalyzer::readCurtainState() const noexcept
{
    if (parameters == nullptr || feeds == nullptr || inputEnabled == nullptr
        || ! juce::isPositiveAndBelow (selectedInput, kNumTriggerInputs))
        return {};

    return { feeds->getBandMode (selectedInput), inputEnabled->load() > 0.5f, feeds->getRawReduction (selectedInput) };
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

float SpectrumAnalyzer::outputLineY (int column, float height) const noexcept
{
    return (1.0f - levelToUnit (magnitudeToDb (model.catmullRomOutputAt (columnFrequencies[(size_t) column])))) * height;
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
    const auto dataValid = feeds != nullptr && model.hasBands();
    const auto& filters = filterControls.getFilters();

    fillRoundedBackground (g, getLocalBounds(), kCornerSize, Palette::background);

    g.setColour (Palette::withAlpha (Palette::accent, 13));
    for (int i = 1; i <= 6; ++i)
        g.fillRect (0.0f, (float) (int) ((float) i * height / 7.0f), width, 1.0f);

    if (filters.hpOn)
        paintFilterCutArea (g, true);
    if (filters.lpOn)
        paintFilterCutArea (g, false);

    paintSidechainLayer (g, dataValid);

    if (dataValid)
        paintOutputLayer (g);

    paintReductionReadout (g);
    // The filter lines, their labels and the corner buttons follow, drawn by the filter controls.
}

void SpectrumAnalyzer::paintOverChildren (juce::Graphics& g)
{
    g.setColour (Palette::hairline);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) getWidth() - 1.0f, (float) getHeight() - 1.0f, kCornerSize, 1.0f);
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
        buildFilterCurve (filterPath, filterControls.getFilters(), true, width, height, false);
        filterPath.lineTo (width, 0.0f);
    }
    else
    {
        filterPath.startNewSubPath (width, 0.0f);
        filterPath.lineTo (width, height);
        buildFilterCurve (filterPath, filterControls.getFilters(), false, width, height, false);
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

    if (! dataValid || ! curtain.enabled || model.getSidechainNormaliser() <= AnalyzerModel::kFloor)
        return;

    const auto scale = model.getSidechainNormaliser() * 3.0f * makeupGain;
    const auto columns = std::min ((int) width, (int) columnFrequencies.size());

    layerFill.clear();
    layerLine.clear();
    layerFill.startNewSubPath (0.0f, 0.0f);

    for (int j = 0; j < columns; ++j)
    {
        const auto f = columnFrequencies[(size_t) j];
        const auto v = model.linearSidechainAt (f) * scale * filterControls.getFilters().response (f);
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
    g.setColour (model.reductionDb() > 0.5f ? Palette::withAlpha (Palette::accent, 230) : Palette::withAlpha (Palette::text, 178));
    g.drawText (model.getReductionText(), box, juce::Justification::centred, false);
}

//==============================================================================
void SpectrumAnalyzer::resized()
{
    const auto width = getWidth();
    filterControls.setBounds (getLocalBounds());

    columnFrequencies.resize ((size_t) std::max (width, 0));
    for (int j = 0; j < width; ++j)
        columnFrequencies[(size_t) j] = xToFrequency ((float) j, (float) width);

    // A new size repaints the whole view; the next tick compares against the picture at this size.
    computeOutputLine (shownOutputLine);
    shownCurtainRows = curtainRows (lastCurtain);
}

std::unique_ptr<juce::AccessibilityHandler> SpectrumAnalyzer::createAccessibilityHandler()
{
    return createDisplayHandler (*this, juce::AccessibilityRole::group, "Spectrum analyzer", "Shows the output spectrum rising from the bottom, the sidechain spectrum descending from the top, and the sidechain filters.");
}
} // namespace Quorvane
