#pragma once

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
class QuorvaneAudioProcessor;

// One display point of the analyzer: a log-spaced frequency and the FFT bins it averages.
struct AnalyzerBand
{
    float centre = 0.0f;
    float lowEdge = 0.0f;
    float highEdge = 0.0f;
    int firstBin = 0;
    int lastBin = 0;
};

// The large display of the editor: the output spectrum rising from the bottom, the sidechain
// spectrum hanging from the top, the sidechain filters' responses and a gain-reduction readout.
// It is also the editor of the shown input's sidechain high-pass and low-pass filters: corner
// buttons toggle them, their lines drag sideways, their labels open a text box, and two small
// boxes pick their slopes. Everything runs on the message thread; the spectra are copied from the
// processor's published frames without locks on a 16 ms timer and smoothed here.
class SpectrumAnalyzer : public juce::Component,
                         public juce::SettableTooltipClient,
                         private juce::Timer
{
public:
    static constexpr int kMaxPoints = 512;
    static constexpr int kMaxLowBins = 128;
    static constexpr float kMinFrequency = FrequencyAxis::kMinFrequency;
    static constexpr float kMaxFrequency = FrequencyAxis::kMaxFrequency;
    static constexpr float kLowBinLimitHz = 300.0f;
    static constexpr int kTimerIntervalMs = 16;
    static constexpr int kStaleTicks = 50;
    static constexpr int kTogglePressLimitMs = 300;
    // The output spectrum's changes are repainted in this many column strips, each as high as the
    // line moved within it: fewer strips paint more rows, more strips cost more in clipping.
    static constexpr int kRepaintStrips = 4;

    enum class DragTarget
    {
        none,
        highPass,
        lowPass
    };

    SpectrumAnalyzer();
    ~SpectrumAnalyzer() override;

    //==============================================================================
    // Message thread. Links the processor's published analyzer data and holds an analyzer reader
    // registration on it until another link (or none) is set or the view goes. The feeds must
    // outlive the view.
    void setAnalyzerFeeds (DisplayFeeds* feeds);
    // Message thread. Links the parameter tree the view mirrors and writes; it must outlive the view.
    void setParameterTree (juce::AudioProcessorValueTreeState* tree);
    // Message thread. Everything the editor links at once: the published data, the parameter tree,
    // the slope attachments, the FFT order callback and the FFT size box's selection.
    void linkToProcessor (QuorvaneAudioProcessor& processor);

    // Message thread. Clamped to the valid inputs; a change clears the sidechain picture.
    void setSelectedInput (int inputIndex);
    int getSelectedInput() const noexcept { return selectedInput; }

    // Message thread. (Re)creates the slope boxes' parameter attachments for the selected input.
    void attachSlopeControls();

    // Called with 11, 12 or 13 when the user picks an FFT size; skipped while empty.
    std::function<void (int)> onFFTOrderChanged;

    //==============================================================================
    // Display frequency axis: 20 Hz..20 kHz logarithmically across width.
    static float frequencyToX (float frequency, float width) noexcept;
    static float xToFrequency (float x, float width) noexcept;
    // Level of a linear magnitude in dB, -90 dB for magnitudes not above 1.8e-5.
    static float magnitudeToDb (float magnitude) noexcept;
    // -90 dB..0 dB onto 0..1, clamped.
    static float levelToUnit (float db) noexcept;

    //==============================================================================
    // Message thread. Read-only views of the band table and the smoothed display data.
    int getNumPoints() const noexcept { return numPoints; }
    int getNumLowBins() const noexcept { return numLowBins; }
    const AnalyzerBand& getBand (int index) const noexcept;
    float getBandTableSampleRate() const noexcept { return bandSampleRate; }
    int getBandTableOrder() const noexcept { return bandOrder; }
    float getOutputPoint (int index) const noexcept;
    float getOutputLowBin (int index) const noexcept;
    float getSidechainPoint (int index) const noexcept;
    float getSidechainLowBin (int index) const noexcept;
    float getSidechainNormaliser() const noexcept { return sidechainNormaliser; }
    float getSmoothedReduction() const noexcept { return smoothedReduction; }
    // The readout's text, e.g. "6.0 dB".
    juce::String getReductionText() const;

    juce::ComboBox& getFFTSizeBox() noexcept { return fftSizeBox; }
    juce::ComboBox& getHighPassSlopeBox() noexcept { return hpSlopeBox; }
    juce::ComboBox& getLowPassSlopeBox() noexcept { return lpSlopeBox; }
    // The frequency text box, or null before its first use.
    juce::TextEditor* getFrequencyEditor() noexcept { return frequencyEditor.get(); }
    juce::Rectangle<int> getHighPassButtonArea() const noexcept { return hpButtonArea; }
    juce::Rectangle<int> getLowPassButtonArea() const noexcept { return lpButtonArea; }
    juce::Rectangle<int> getHighPassLabelArea() const noexcept { return hpLabelArea; }
    juce::Rectangle<int> getLowPassLabelArea() const noexcept { return lpLabelArea; }
    DragTarget getDragTarget() const noexcept { return dragTarget; }

    //==============================================================================
    // Message thread. Opens the frequency text box on the high-pass (true) or low-pass filter.
    void showFrequencyEditor (bool highPass);
    // Message thread. Applies the typed frequency, if it reads as a positive number, and closes the box.
    void commitFrequencyEditor();

    // Message thread. One step of the display: copy the front frame, smooth, mirror the parameters.
    void timerCallback() override;

    // Message thread. The part of the component, in its own coordinates, that paint covers with an
    // opaque colour: the window need not paint beneath it.
    juce::RectangleList<int> getOpaqueArea() const;

    // Message thread. The areas the last tick asked to be painted again, in the component's own
    // coordinates: everything whose picture that tick changed lies inside them.
    const juce::RectangleList<int>& getLastRepaintArea() const noexcept { return lastRepaintArea; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    // The shown input's parameters, looked up once per link or input change.
    struct InputParameters
    {
        std::atomic<float>* enabled = nullptr;
        std::atomic<float>* hpEnabled = nullptr;
        std::atomic<float>* hpFreq = nullptr;
        std::atomic<float>* hpSlope = nullptr;
        std::atomic<float>* lpEnabled = nullptr;
        std::atomic<float>* lpFreq = nullptr;
        std::atomic<float>* lpSlope = nullptr;
        juce::RangedAudioParameter* hpEnabledParameter = nullptr;
        juce::RangedAudioParameter* hpFreqParameter = nullptr;
        juce::RangedAudioParameter* lpEnabledParameter = nullptr;
        juce::RangedAudioParameter* lpFreqParameter = nullptr;
    };

    // The shown input's filter settings as last mirrored from the parameters.
    struct FilterMirror
    {
        bool hpOn = false;
        bool lpOn = false;
        float hpFreq = 100.0f;
        float lpFreq = 10000.0f;
        int hpSlope = 0;
        int lpSlope = 0;
        float makeupGain = 1.0f;

        bool operator== (const FilterMirror& other) const noexcept;
        bool operator!= (const FilterMirror& other) const noexcept { return ! (*this == other); }
    };

    // What the sidechain layer was last drawn from, besides the smoothed data.
    struct CurtainState
    {
        int bandMode = 0;
        bool enabled = false;
        float rawReduction = 0.0f;
    };

    void setupFFTSizeComboBox();
    void populateFFTSizeItems();
    void setupSlopeBox (juce::ComboBox& box, const juce::String& tooltip);
    void lookUpInputParameters();
    void rebuildBands (float sampleRate, int frameOrder);
    float bandValue (const float* magnitudes, int band) const noexcept;
    float binSpacing() const noexcept;

    // Each returns true when a drawn value changed.
    bool smoothOutput();
    bool decayOutput();
    bool smoothSidechain();
    bool fadeSidechain();
    bool smoothReduction();
    bool mirrorParameters();
    CurtainState readCurtainState() const noexcept;
    static bool showsCurtain (const CurtainState& curtain) noexcept;
    float curtainDepth (const CurtainState& curtain) const noexcept;
    // The rows from the top that the curtain of this state touches; 0 without a curtain.
    int curtainRows (const CurtainState& curtain) const noexcept;

    // Repaints what a tick changed: everything, or only the strips where the output line moved,
    // the curtain's rows and the readout.
    void repaintChanges (bool everything, bool outputChanged, bool sidechainChanged);
    void computeOutputLine (std::vector<float>& ys) const;
    void addOutputLineChanges (juce::RectangleList<int>& area) const;
    juce::Rectangle<int> readoutBox() const;

    float reductionDb() const noexcept;
    float filterResponse (float frequency) const noexcept;
    static float filterFactor (float frequency, float cornerFrequency, int slope, bool highPass) noexcept;
    float linearSidechainAt (float frequency) const noexcept;
    float catmullRomOutputAt (float frequency) const noexcept;
    // The output line's y in pixel column column, for the component's height.
    float outputLineY (int column, float height) const noexcept;
    // Fractional position of frequency in the low-bin array (when below 300 Hz) or in the point array.
    float interpolationPosition (float frequency, bool& useLowBins) const noexcept;

    void paintFilterCutArea (juce::Graphics& g, bool highPass);
    void paintSidechainLayer (juce::Graphics& g, bool dataValid);
    void paintOutputLayer (juce::Graphics& g);
    void paintReductionReadout (juce::Graphics& g);
    void paintFilterLine (juce::Graphics& g, bool highPass);
    void paintCornerButton (juce::Graphics& g, bool highPass);
    void buildFilterCurve (juce::Path& path, bool highPass, bool startNewSubPath) const;

    float filterLineX (bool highPass) const noexcept;
    bool isInUpperHalf (juce::Point<float> position) const noexcept;
    void setFrequencyParameter (bool highPass, float frequency);

    DisplayFeeds* feeds = nullptr;
    DisplayFeeds::AnalyzerReader analyzerReader;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    InputParameters inputParameters;
    int selectedInput = 0;

    // The copy of the published front frame the view smooths from.
    std::unique_ptr<AnalyzerFrame> frame;

    std::array<AnalyzerBand, kMaxPoints> bands {};
    float bandSampleRate = 0.0f;
    int bandOrder = -1;
    int numPoints = 256;
    int numLowBins = 32;

    std::array<float, kMaxPoints> outputPoints {};
    std::array<float, kMaxLowBins> outputLowBins {};
    std::array<float, kMaxPoints> sidechainPoints {};
    std::array<float, kMaxLowBins> sidechainLowBins {};
    std::array<float, kMaxPoints> sidechainBandScratch {};
    float sidechainNormaliser = 0.0f;
    float smoothedReduction = 0.0f;
    int lastFrameCounter = 0;
    int staleTickCount = 0;

    FilterMirror mirror;
    CurtainState lastCurtain;
    bool curtainTicked = false;

    // What the picture shows of the parts that move every tick, as last asked to be painted.
    std::vector<float> shownOutputLine, nextOutputLine;
    int shownCurtainRows = 0;
    float shownRawReduction = 0.0f;
    bool shownSidechainSpectrum = false;
    juce::String shownReadoutText;
    bool shownReadoutLoud = false;
    juce::RectangleList<int> lastRepaintArea;

    // Frequencies of the pixel columns, rebuilt when the width changes.
    std::vector<float> columnFrequencies;
    juce::Path layerFill, layerLine, filterPath;

    juce::ComboBox fftSizeBox;
    juce::ComboBox hpSlopeBox, lpSlopeBox;
    std::unique_ptr<juce::ComboBoxParameterAttachment> hpSlopeAttachment, lpSlopeAttachment;
    std::unique_ptr<juce::TextEditor> frequencyEditor;
    bool editingHighPass = true;

    juce::Rectangle<int> hpButtonArea, lpButtonArea, hpLabelArea, lpLabelArea;
    int topStripHeight = 40;

    bool hpButtonPressed = false;
    bool lpButtonPressed = false;
    juce::int64 pressTimeMs = 0;
    DragTarget dragTarget = DragTarget::none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzer)
};
} // namespace Quorvane
