#pragma once

#include "AnalyzerFilterControls.h"
#include "AnalyzerModel.h"
#include "CurveRaster.h"
#include "FrequencyAxis.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "engine/AnalyzerFrame.h"
#include "engine/DisplayFeeds.h"

namespace Quorvane
{
// The large display of the editor: the output spectrum rising from the bottom, the sidechain
// spectrum hanging from the top, the sidechain filters' responses and a gain-reduction readout.
// The filter controls lie over it as a child (AnalyzerFilterControls); what it shows is smoothed
// by an AnalyzerModel. Everything runs on the message thread; the spectra are copied from the
// published frames without locks on a 16 ms timer.
class SpectrumAnalyzer : public juce::Component,
                         private juce::Timer
{
public:
    static constexpr int kMaxPoints = AnalyzerModel::kMaxPoints;
    static constexpr int kMaxLowBins = AnalyzerModel::kMaxLowBins;
    static constexpr float kMinFrequency = FrequencyAxis::kMinFrequency;
    static constexpr float kMaxFrequency = FrequencyAxis::kMaxFrequency;
    static constexpr int kTimerIntervalMs = 16;
    static constexpr int kStaleTicks = 50;
    // The output spectrum's changes are repainted in this many column strips, each as high as the
    // line moved within it: fewer strips paint more rows, more strips cost more in clipping.
    static constexpr int kRepaintStrips = 4;
    // Within those, the picture is drawn again in strips this many columns wide. Each strip
    // rasterises the strokes of the segments reaching into it again: narrower strips draw fewer
    // pixels but more strokes (8 columns took 4 % more instructions a tick than 16, 4 took 16 %).
    static constexpr int kSceneStripWidth = 16;

    using DragTarget = AnalyzerFilterControls::DragTarget;

    SpectrumAnalyzer();
    ~SpectrumAnalyzer() override;

    //==============================================================================
    // Message thread. Links the published analyzer data and holds an analyzer reader registration
    // on it until another link (or none) is set or the view goes. The feeds must outlive the view.
    void setAnalyzerFeeds (DisplayFeeds* feeds);
    // Message thread. Links the parameter tree the view and its filter controls mirror and write,
    // and (re)attaches the slope boxes; it must outlive the view.
    void setParameterTree (juce::AudioProcessorValueTreeState* tree);

    // Message thread. Clamped to the valid inputs; a change clears the sidechain picture.
    void setSelectedInput (int inputIndex);
    int getSelectedInput() const noexcept { return selectedInput; }

    // Called with 11, 12 or 13 when the user picks an FFT size; skipped while empty.
    std::function<void (int)> onFFTOrderChanged;

    AnalyzerFilterControls& getFilterControls() noexcept { return filterControls; }

    //==============================================================================
    // Display frequency axis: 20 Hz..20 kHz logarithmically across width.
    static float frequencyToX (float frequency, float width) noexcept { return FrequencyAxis::frequencyToX (frequency, width); }
    static float xToFrequency (float x, float width) noexcept { return FrequencyAxis::xToFrequency (x, width); }
    static float magnitudeToDb (float magnitude) noexcept { return AnalyzerModel::magnitudeToDb (magnitude); }
    static float levelToUnit (float db) noexcept { return AnalyzerModel::levelToUnit (db); }

    //==============================================================================
    // Message thread. Read-only views of the band table and the smoothed display data.
    int getNumPoints() const noexcept { return model.getNumPoints(); }
    int getNumLowBins() const noexcept { return model.getNumLowBins(); }
    const AnalyzerBand& getBand (int index) const noexcept { return model.getBand (index); }
    float getBandTableSampleRate() const noexcept { return model.getBandTableSampleRate(); }
    int getBandTableOrder() const noexcept { return model.getBandTableOrder(); }
    float getOutputPoint (int index) const noexcept { return model.getOutputPoint (index); }
    float getOutputLowBin (int index) const noexcept { return model.getOutputLowBin (index); }
    float getSidechainPoint (int index) const noexcept { return model.getSidechainPoint (index); }
    float getSidechainLowBin (int index) const noexcept { return model.getSidechainLowBin (index); }
    float getSidechainNormaliser() const noexcept { return model.getSidechainNormaliser(); }
    float getSmoothedReduction() const noexcept { return model.getSmoothedReduction(); }
    // The readout's text, e.g. "6.0 dB".
    juce::String getReductionText() const { return model.getReductionText(); }
    juce::ComboBox& getFFTSizeBox() noexcept { return filterControls.getFFTSizeBox(); }

    // Message thread. One step of the display: copy the front frame, smooth, mirror the parameters.
    void timerCallback() override;

    // Message thread. The part of the component, in its own coordinates, that paint covers with an
    // opaque colour: the window need not paint beneath it.
    juce::RectangleList<int> getOpaqueArea() const;

    // Message thread. The areas the last tick asked to be painted again, in the component's own
    // coordinates: everything whose picture that tick changed lies inside them.
    const juce::RectangleList<int>& getLastRepaintArea() const noexcept { return lastRepaintArea; }

    void paint (juce::Graphics& g) override;
    // The frame, over the filter controls.
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

protected:
    // A display: screen readers get its title and what it shows.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    // What the sidechain layer was last drawn from, besides the smoothed data.
    struct CurtainState
    {
        int bandMode = 0;
        bool enabled = false;
        float rawReduction = 0.0f;
    };

    // Mirrors the filters and the makeup gain; true when the whole view must be drawn again.
    bool mirrorFiltersAndMakeup (bool& sidechainChanged);
    CurtainState readCurtainState() const noexcept;
    static bool showsCurtain (const CurtainState& curtain) noexcept;
    float curtainDepth (const CurtainState& curtain) const noexcept;
    // The rows from the top that the curtain of this state touches; 0 without a curtain.
    int curtainRows (const CurtainState& curtain) const noexcept;

    // Repaints what a tick changed: everything, or only the strips where the output line moved,
    // the curtain's rows and the readout.
    void repaintChanges (bool everything, bool outputChanged, bool sidechainChanged);
    void computeOutputLine (std::vector<float>& ys) const;
    void computeSidechainLine (std::vector<float>& ys) const;
    // For a line with one y per column moving from before to after, with its area closing at
    // closingY: adds the strips to repaint to area, and the narrower ones whose pixels changed to
    // pixels.
    void addLineChanges (const std::vector<float>& before, const std::vector<float>& after, float closingY,
                         juce::RectangleList<int>& area, juce::RectangleList<int>& pixels) const;
    juce::Rectangle<int> readoutBox() const;

    // The output line's y in pixel column column, for the component's height.
    float outputLineY (int column, float height) const noexcept;

    void paintFilterCutArea (juce::Graphics& g, bool highPass);
    // The picture is kept in two images (the opaque body and the four rounded corners) and drawn
    // again only where a tick asked for it: the size and filter dependent parts come from a layer
    // painted once, the spectra, the curtain and their lines are drawn into pixels by CurveRaster.
    void markSceneDirty();
    void updateStaticLayer();
    void renderScene (const juce::RectangleList<int>& area);
    void drawScene (juce::Graphics& g) const;
    // The hairline border around the whole view, as a rounded rectangle's path.
    void paintBorder (juce::Graphics& g) const;
    static int cornerBlock() noexcept;
    void paintReductionReadout (juce::Graphics& g);

    DisplayFeeds* feeds = nullptr;
    DisplayFeeds::AnalyzerReader analyzerReader;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    std::atomic<float>* inputEnabled = nullptr;
    int selectedInput = 0;

    // The copy of the published front frame the view smooths from.
    std::unique_ptr<AnalyzerFrame> frame;
    AnalyzerModel model;
    int lastFrameCounter = 0;
    int staleTickCount = 0;

    // The sidechain makeup gain of the shown input, as last mirrored: it scales the sidechain layer.
    float makeupGain = 1.0f;
    CurtainState lastCurtain;
    bool curtainTicked = false;

    // What the picture shows of the parts that move every tick, as last asked to be painted.
    std::vector<float> shownOutputLine, nextOutputLine, shownSidechainLine, nextSidechainLine;
    int shownCurtainRows = 0;
    float shownRawReduction = 0.0f;
    bool shownSidechainSpectrum = false;
    juce::String shownReadoutText;
    bool shownReadoutLoud = false;
    juce::RectangleList<int> lastRepaintArea;

    // Frequencies of the pixel columns, rebuilt when the width changes.
    std::vector<float> columnFrequencies;
    juce::Path filterPath;

    juce::Image staticLayer, sceneOpaque, sceneCorners;
    // The border's arcs within the four corner squares (null when there are none).
    std::array<juce::Image, 4> borderCorners;
    AnalyzerFilters staticFilters;
    // The parts of the scene images older than what the ticks since asked for.
    juce::RectangleList<int> sceneDirty;
    // What the last tick changed in the picture (within lastRepaintArea).
    juce::RectangleList<int> sceneChanges;
    mutable std::vector<juce::Range<int>> sceneStrips;
    CurveRaster outputRaster, sidechainRaster;
    std::vector<juce::PixelARGB> outputFillRows, curtainFillRows;

    AnalyzerFilterControls filterControls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzer)
};
} // namespace Quorvane
