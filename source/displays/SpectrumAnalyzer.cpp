#include "SpectrumAnalyzer.h"

#include "DisplayAccessibility.h"
#include "OpaqueCopy.h"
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

// Asks the processor for the memory line at address before it is used; nothing where the
// compiler offers no way to.
template <bool forWriting>
forcedinline void prefetchLine (const void* address) noexcept
{
   #if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch (address, forWriting ? 1 : 0);
   #else
    juce::ignoreUnused (address);
   #endif
}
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
    markSceneDirty();
}

void SpectrumAnalyzer::setParameterTree (juce::AudioProcessorValueTreeState* tree)
{
    parameters = tree;
    inputEnabled = parameters != nullptr ? parameters->getRawParameterValue (inputParamID (selectedInput, ParamIDs::enabled)) : nullptr;
    filterControls.setParameterTree (tree);
    filterControls.attachSlopeControls();
    markSceneDirty();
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
    markSceneDirty();
    repaint();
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
    sceneChanges.clear();

    const auto dataValid = feeds != nullptr && model.hasBands();
    const auto rows = curtainRows (lastCurtain);
    const auto sidechainSpectrum = ! showsCurtain (lastCurtain) && dataValid && lastCurtain.enabled && model.getSidechainNormaliser() > AnalyzerModel::kFloor;
    const auto readoutText = model.getReductionText();
    const auto readoutLoud = model.reductionDb() > 0.5f;

    // Broadband ducking swaps the sidechain spectrum for the curtain and back a few times a
    // second, and a sidechain falling silent takes its spectrum away.
    const auto sidechainComesOrGoes = sidechainSpectrum != shownSidechainSpectrum;

    const auto columns = dataValid ? std::min (getWidth(), (int) columnFrequencies.size()) : 0;
    if ((size_t) columns != shownOutputLine.size())
        everything = true;

    if (everything)
    {
        computeOutputLine (shownOutputLine);
        computeSidechainLine (shownSidechainLine);
        lastRepaintArea.add (getLocalBounds());
        sceneChanges.add (getLocalBounds());
    }
    else
    {
        if (outputChanged && columns > 0)
        {
            computeOutputLine (nextOutputLine);
            addLineChanges (shownOutputLine, nextOutputLine, (float) getHeight(), lastRepaintArea, sceneChanges);
            std::swap (shownOutputLine, nextOutputLine);
        }

        // The sidechain's area is one colour above its line: like the output's, it changes only
        // where the line moved. When the spectrum comes or goes, it changes from the top down to
        // where its line is or was, as if that line moved to above the view (even where it lay
        // along the top, its stroke comes or goes); the curtain taking or leaving its place is
        // the curtain's own change below.
        if (sidechainComesOrGoes)
        {
            if (sidechainSpectrum)
                computeSidechainLine (shownSidechainLine);
            nextSidechainLine.resize (shownSidechainLine.size());
            for (size_t j = 0; j < shownSidechainLine.size(); ++j)
                nextSidechainLine[j] = std::min (shownSidechainLine[j], 0.0f) - 4.0f;
            addLineChanges (shownSidechainLine, nextSidechainLine, 0.0f, lastRepaintArea, sceneChanges);
        }
        else if (sidechainSpectrum && sidechainChanged)
        {
            computeSidechainLine (nextSidechainLine);
            if (nextSidechainLine.size() == shownSidechainLine.size())
                addLineChanges (shownSidechainLine, nextSidechainLine, 0.0f, lastRepaintArea, sceneChanges);
            else
            {
                lastRepaintArea.add (getLocalBounds());
                sceneChanges.add (getLocalBounds());
            }
            std::swap (shownSidechainLine, nextSidechainLine);
        }

        // The curtain's gradient stretches over its whole depth: a new depth changes every row of it.
        if (lastCurtain.rawReduction != shownRawReduction && (rows > 0 || shownCurtainRows > 0))
        {
            lastRepaintArea.add ({ 0, 0, getWidth(), std::max (rows, shownCurtainRows) });
            sceneChanges.add ({ 0, 0, getWidth(), std::max (rows, shownCurtainRows) });
        }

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

    // Nothing drawn moved: an idle analyzer costs no painting. A view that is not on screen is
    // never painted, so what it misses is kept as one area.
    for (const auto& area : lastRepaintArea)
        repaint (area);
    // The narrow strips reach a little past the repainted ones at their ends, where nothing moved.
    sceneChanges.clipTo (lastRepaintArea);
    sceneDirty.add (sceneChanges);
    if (sceneDirty.getNumRectangles() > 1024)
        markSceneDirty();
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

void SpectrumAnalyzer::computeSidechainLine (std::vector<float>& ys) const
{
    const auto dataValid = feeds != nullptr && model.hasBands();
    const auto columns = dataValid ? std::min (getWidth(), (int) columnFrequencies.size()) : 0;
    const auto height = (float) getHeight();
    const auto scale = model.getSidechainNormaliser() * 3.0f * makeupGain;

    ys.resize ((size_t) columns);
    for (int j = 0; j < columns; ++j)
    {
        const auto f = columnFrequencies[(size_t) j];
        const auto v = model.linearSidechainAt (f) * scale * filterControls.getFilters().response (f);
        ys[(size_t) j] = levelToUnit (magnitudeToDb (v)) * height;
    }
}

void SpectrumAnalyzer::addLineChanges (const std::vector<float>& before, const std::vector<float>& after, float closingY,
                                       juce::RectangleList<int>& area, juce::RectangleList<int>& pixels) const
{
    // Between columns j and j + 1 the fill's edge and the 1.5 pixel line cover pixel columns j - 1
    // to j + 1 between the two points' heights, give or take a pixel of line and of anti-aliasing.
    // On the fill's side the colour depends on the row alone, so pixels on that side of both the
    // old and the new line keep their colour. The fill's last edge runs to the corner at closingY.
    const auto columns = (int) std::min (before.size(), after.size());
    const auto width = getWidth();
    const auto stripWidth = std::max (1, (width + kRepaintStrips - 1) / kRepaintStrips);

    std::array<juce::Range<int>, kRepaintStrips> strips {};
    // The picture itself is drawn again in much narrower strips: outside them no pixel changed.
    const auto groups = (width + kSceneStripWidth - 1) / kSceneStripWidth;
    sceneStrips.assign ((size_t) std::max (0, groups), {});

    for (int j = 0; j < columns; ++j)
    {
        const auto next = std::min (j + 1, columns - 1);
        if (before[(size_t) j] == after[(size_t) j] && before[(size_t) next] == after[(size_t) next])
            continue;

        const auto was = std::minmax (before[(size_t) j], before[(size_t) next]);
        const auto now = std::minmax (after[(size_t) j], after[(size_t) next]);

        auto top = std::min (was.first, now.first);
        auto bottom = std::max (was.second, now.second);
        if (j == columns - 1)
        {
            top = std::min (top, closingY);
            bottom = std::max (bottom, closingY);
        }
        const juce::Range<int> rows ((int) std::floor (top) - 2, (int) std::ceil (bottom) + 3);

        const auto firstStrip = std::clamp ((j - 1) / stripWidth, 0, kRepaintStrips - 1);
        const auto lastStrip = std::clamp ((j + 2) / stripWidth, 0, kRepaintStrips - 1);
        for (auto s = firstStrip; s <= lastStrip; ++s)
            strips[(size_t) s] = strips[(size_t) s].isEmpty() ? rows : strips[(size_t) s].getUnionWith (rows);

        const auto firstGroup = std::clamp ((j - 1) / kSceneStripWidth, 0, groups - 1);
        const auto lastGroup = std::clamp ((j + 2) / kSceneStripWidth, 0, groups - 1);
        for (auto s = firstGroup; s <= lastGroup; ++s)
            sceneStrips[(size_t) s] = sceneStrips[(size_t) s].isEmpty() ? rows : sceneStrips[(size_t) s].getUnionWith (rows);
    }

    for (int s = 0; s < groups; ++s)
        if (! sceneStrips[(size_t) s].isEmpty())
            pixels.add (juce::Rectangle<int> (s * kSceneStripWidth, sceneStrips[(size_t) s].getStart(), kSceneStripWidth, sceneStrips[(size_t) s].getLength())
                            .getIntersection (getLocalBounds()));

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
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    updateStaticLayer();

    // Only what a tick changed is drawn again; the rest of the picture is kept from before.
    const auto clip = g.getClipBounds();
    auto toRender = sceneDirty;
    toRender.clipTo (clip);
    if (! toRender.isEmpty())
    {
        renderScene (toRender);
        sceneDirty.subtract (clip);
    }

    drawScene (g);
    paintReductionReadout (g);
    // The filter lines, their labels and the corner buttons follow, drawn by the filter controls.
}

void SpectrumAnalyzer::markSceneDirty()
{
    sceneDirty = getLocalBounds();
}

void SpectrumAnalyzer::updateStaticLayer()
{
    const auto& filters = filterControls.getFilters();
    const auto bounds = getLocalBounds();
    if (staticLayer.isValid() && staticLayer.getBounds() == bounds && filters == staticFilters)
        return;

    // The parts that change only with the size or the filters: the background, the grid and the
    // areas the sidechain filters cut away.
    staticLayer = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
    {
        juce::Graphics g (staticLayer);
        const auto width = (float) getWidth();
        const auto height = (float) getHeight();

        fillRoundedBackground (g, bounds, kCornerSize, Palette::background);

        g.setColour (Palette::withAlpha (Palette::accent, 13));
        for (int i = 1; i <= 6; ++i)
            g.fillRect (0.0f, (float) (int) ((float) i * height / 7.0f), width, 1.0f);

        if (filters.hpOn)
            paintFilterCutArea (g, true);
        if (filters.lpOn)
            paintFilterCutArea (g, false);
    }
    staticFilters = filters;

    if (sceneOpaque.getBounds() != bounds)
    {
        sceneOpaque = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), false);
        // The rounded corners show the window through their edge: they come from the picture
        // with alpha.
        sceneCorners = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
        if (hasCornerSquares (bounds, kCornerSize))
        {
            // The border's arcs, each drawn once per size within its own square (over nothing, so
            // that drawing the square's picture blends each pixel once, as the path does).
            const auto squares = cornerSquares (bounds, kCornerSize);
            for (size_t i = 0; i < squares.size(); ++i)
            {
                borderCorners[i] = juce::Image (juce::Image::ARGB, squares[i].getWidth(), squares[i].getHeight(), true);
                juce::Graphics g (borderCorners[i]);
                g.setOrigin (-squares[i].getPosition());
                paintBorder (g);
            }
        }
        CurveRaster::verticalGradientRows (juce::ColourGradient (Palette::withAlpha (Palette::accent, 107), 0.0f, 0.0f,
                                                                 Palette::withAlpha (Palette::accent, 5), 0.0f, (float) getHeight(), false),
                                           getHeight(), outputFillRows);
    }
    markSceneDirty();
}

int SpectrumAnalyzer::cornerBlock() noexcept
{
    return cornerSquareSide (kCornerSize);
}

void SpectrumAnalyzer::renderScene (const juce::RectangleList<int>& area)
{
    constexpr int kPrefetchRows = 8;
    const auto width = getWidth();
    const auto height = getHeight();
    const auto dataValid = feeds != nullptr && model.hasBands();

    // Once ticking, the state the last tick read and not a newer one: the tick asked for repaints
    // only where that state changed the picture. Before the first tick the published state is all
    // there is.
    const auto curtain = curtainTicked ? lastCurtain : readCurtainState();
    const auto withCurtain = showsCurtain (curtain);
    const auto withSidechain = ! withCurtain && dataValid && curtain.enabled && model.getSidechainNormaliser() > AnalyzerModel::kFloor;
    const auto withOutput = dataValid && ! shownOutputLine.empty();

    // Broadband ducking shows how deep the input ducks as a curtain from the top instead of the
    // sidechain's spectrum.
    auto curtainDepthPx = 0.0f;
    auto curtainFullRows = 0;
    auto curtainEdgeRow = -1;
    if (withCurtain)
    {
        curtainDepthPx = curtainDepth (curtain);
        curtainFullRows = (int) std::floor (curtainDepthPx);
        curtainEdgeRow = (int) curtainDepthPx;
        CurveRaster::verticalGradientRows (juce::ColourGradient (Palette::withAlpha (Palette::sidechain, 38), 0.0f, 0.0f,
                                                                 Palette::withAlpha (Palette::sidechain, 0), 0.0f, curtainDepthPx, false),
                                           std::min (height, curtainFullRows + 1), curtainFillRows);
    }
    const auto curtainPartial = (int) ((curtainDepthPx - (float) curtainFullRows) * 256.0f);
    const auto curtainLine = Palette::withAlpha (Palette::sidechain, 128).getPixelARGB();

    if (withSidechain)
    {
        // Before the first tick there is no line yet from which the ticks compare.
        if (! curtainTicked)
            computeSidechainLine (shownSidechainLine);
        sidechainRaster.setCurve (shownSidechainLine.data(), (int) shownSidechainLine.size(), width, 0.0f);
    }
    const auto sidechainFill = Palette::withAlpha (Palette::sidechain, 64).getPixelARGB();
    const auto sidechainStroke = Palette::withAlpha (Palette::sidechain, 230).getPixelARGB();

    if (withOutput)
        outputRaster.setCurve (shownOutputLine.data(), (int) shownOutputLine.size(), width, (float) height);
    const auto outputStroke = Palette::accent.getPixelARGB();

    const juce::Image::BitmapData base (staticLayer, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData opaque (sceneOpaque, juce::Image::BitmapData::readWrite);
    juce::Image::BitmapData corners (sceneCorners, juce::Image::BitmapData::readWrite);
    // Without corner squares of their own, every pixel goes to the corner picture.
    const auto small = ! hasCornerSquares (getLocalBounds(), kCornerSize);
    const auto corner = cornerBlock();
    const auto cornerLeftEnd = small ? width : corner;
    const auto cornerRightStart = small ? width : width - corner;

    // The strokes are rasterised once over all of the area: a pixel's coverage does not depend on
    // the area it is rasterised in, and the narrow strips would each rasterise again the segments
    // reaching into them.
    const auto reach = area.getBounds().getIntersection (getLocalBounds());
    if (withSidechain)
        sidechainRaster.rasteriseStroke (reach);
    if (withOutput)
        outputRaster.rasteriseStroke (reach);

    for (auto r : area)
    {
        r = r.getIntersection (getLocalBounds());
        const auto x0 = r.getX();
        const auto x1 = r.getRight();
        // Rows of the area clear of a curve's edge are wholly on one side of it.
        const auto sidechainEdge = withSidechain ? sidechainRaster.edgeRows (x0, x1) : juce::Range<int>();
        const auto outputEdge = withOutput ? outputRaster.edgeRows (x0, x1) : juce::Range<int>();

        // The layers one after another over the whole area (a narrow strip, which stays in the
        // cache), so that each stroke is drawn within its own rows of each column.
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            // The strips are narrow: each row of one lies in other memory pages than the row
            // before, where no hardware prefetcher follows, so the rows ahead are asked for here.
            if (y + kPrefetchRows < r.getBottom())
            {
                const auto ahead = y + kPrefetchRows;
                prefetchLine<false> (base.getPixelPointer (x0, ahead));
                prefetchLine<false> (base.getPixelPointer (x1 - 1, ahead));
                prefetchLine<true> (opaque.getPixelPointer (x0, ahead));
                prefetchLine<true> (opaque.getPixelPointer (x1 - 1, ahead));
            }
            auto* row = reinterpret_cast<juce::PixelARGB*> (opaque.getLinePointer (y));
            std::copy_n (reinterpret_cast<const juce::PixelARGB*> (base.getLinePointer (y)) + x0, r.getWidth(), row + x0);

            if (withCurtain)
            {
                if (y < curtainFullRows)
                    CurveRaster::blendSpan (row + x0, x1 - x0, curtainFillRows[(size_t) y]);
                else if (y == curtainFullRows && curtainPartial > 0 && y < height)
                    for (int x = x0; x < x1; ++x)
                        row[x].blend (curtainFillRows[(size_t) y], (juce::uint32) curtainPartial);
                if (y == curtainEdgeRow)
                    CurveRaster::blendSpan (row + x0, x1 - x0, curtainLine);
            }
            else if (withSidechain)
            {
                if (y < sidechainEdge.getStart())
                    CurveRaster::blendSpan (row + x0, x1 - x0, sidechainFill);
                else if (y < sidechainEdge.getEnd())
                    sidechainRaster.blendInside (row, y, x0, x1, false, sidechainFill);
            }
        }
        if (withSidechain)
        {
            sidechainRaster.blendEdge (opaque, r, false, sidechainFill);
            sidechainRaster.blendStroke (opaque, r, sidechainStroke);
        }

        if (withOutput)
        {
            for (int y = std::max (r.getY(), outputEdge.getStart()); y < r.getBottom(); ++y)
            {
                auto* row = reinterpret_cast<juce::PixelARGB*> (opaque.getLinePointer (y));
                if (y >= outputEdge.getEnd())
                    CurveRaster::blendSpan (row + x0, x1 - x0, outputFillRows[(size_t) y]);
                else
                    outputRaster.blendInside (row, y, x0, x1, true, outputFillRows[(size_t) y]);
            }
            outputRaster.blendEdge (opaque, r, true, outputFillRows.data());
            outputRaster.blendStroke (opaque, r, outputStroke);
        }

        // The rounded corners show the window through their edge: in the rows of the corners the
        // pixels left of cornerLeftEnd and from cornerRightStart on go to the corner picture.
        const auto middleStart = std::clamp (cornerLeftEnd, x0, x1);
        const auto middleEnd = std::clamp (cornerRightStart, middleStart, x1);
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            if (! (small || y < corner || y >= height - corner))
                continue;
            const auto* opaqueLine = reinterpret_cast<const juce::PixelARGB*> (opaque.getLinePointer (y));
            auto* cornerLine = reinterpret_cast<juce::PixelARGB*> (corners.getLinePointer (y));
            std::copy (opaqueLine + x0, opaqueLine + middleStart, cornerLine + x0);
            std::copy (opaqueLine + middleEnd, opaqueLine + x1, cornerLine + middleEnd);
        }
    }
}

void SpectrumAnalyzer::drawScene (juce::Graphics& g) const
{
    drawRoundedPicture (g, getLocalBounds(), kCornerSize, sceneOpaque, sceneCorners);
}

void SpectrumAnalyzer::paintOverChildren (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto corner = cornerBlock();
    if (! hasCornerSquares (getLocalBounds(), kCornerSize))
    {
        paintBorder (g);
        return;
    }

    // The one pixel line along the straight sides covers its pixels fully; only the corners' arcs
    // need the path, drawn once per size into the pictures of their squares (drawn at full
    // opacity: an image takes the opacity of the current colour).
    g.setOpacity (1.0f);
    const auto squares = cornerSquares (getLocalBounds(), kCornerSize);
    for (size_t i = 0; i < squares.size(); ++i)
        if (g.clipRegionIntersects (squares[i]))
            g.drawImageAt (borderCorners[i], squares[i].getX(), squares[i].getY());
    g.setColour (Palette::hairline);
    g.fillRect (corner, 0, width - 2 * corner, 1);
    g.fillRect (corner, height - 1, width - 2 * corner, 1);
    g.fillRect (0, corner, 1, height - 2 * corner);
    g.fillRect (width - 1, corner, 1, height - 2 * corner);
}

void SpectrumAnalyzer::paintBorder (juce::Graphics& g) const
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

juce::Rectangle<int> SpectrumAnalyzer::readoutBox() const
{
    return getLocalBounds().reduced (8).removeFromBottom (20).removeFromRight (60);
}

void SpectrumAnalyzer::paintReductionReadout (juce::Graphics& g)
{
    const auto box = readoutBox();
    if (! g.clipRegionIntersects (box.expanded (5, 3)))
        return;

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
    computeSidechainLine (shownSidechainLine);
    shownCurtainRows = curtainRows (lastCurtain);
    markSceneDirty();
}

std::unique_ptr<juce::AccessibilityHandler> SpectrumAnalyzer::createAccessibilityHandler()
{
    return createDisplayHandler (*this, juce::AccessibilityRole::group, "Spectrum analyzer", "Shows the output spectrum rising from the bottom, the sidechain spectrum descending from the top, and the sidechain filters.");
}
} // namespace Quorvane
