#pragma once

#include "AccessibleArea.h"
#include "AnalyzerModel.h"
#include "FineDrag.h"
#include "GestureBurst.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Quorvane
{
// The analyzer's editor of the shown input's sidechain high-pass and low-pass filters, laid over
// the whole analyzer: corner buttons toggle the filters, their lines drag sideways, their labels
// open a text box, and two small boxes pick their slopes; a third box picks the analyzer's FFT
// size. It draws the filter lines, their labels and the corner buttons; the analyzer beneath it
// draws the cut areas and the spectra from getFilters(). Message thread only.
class AnalyzerFilterControls : public juce::Component,
                               public juce::SettableTooltipClient
{
public:
    static constexpr int kTogglePressLimitMs = 300;

    enum class DragTarget
    {
        none,
        highPass,
        lowPass
    };

    AnalyzerFilterControls();
    ~AnalyzerFilterControls() override;

    // Links the parameter tree the controls mirror and write; it must outlive them.
    void setParameterTree (juce::AudioProcessorValueTreeState* tree);
    // The input whose filters are shown; the caller clamps it to the valid inputs.
    void setSelectedInput (int inputIndex);
    // (Re)creates the slope boxes' parameter attachments for the selected input.
    void attachSlopeControls();

    // Reads the shown input's filter parameters; true when the drawn filters changed.
    bool mirrorParameters();
    const AnalyzerFilters& getFilters() const noexcept { return filters; }

    // Shows an FFT order (11..13) in the size box without calling onFFTOrderChanged.
    void showFFTOrder (int order);
    // Writes the size box's texts (resolution and window length) for a sample rate.
    void showSampleRate (float sampleRate);
    // Called with 11, 12 or 13 when the user picks an FFT size; skipped while empty.
    std::function<void (int)> onFFTOrderChanged;

    // Called when the user switches sidechain listening on or off; skipped while empty.
    std::function<void (bool)> onListenChanged;
    // Shows the listen switch on or off without calling onListenChanged.
    void setListening (bool shouldListen);
    juce::Button& getListenToggle() noexcept { return listenToggle; }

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

    // Opens the frequency text box on the high-pass (true) or low-pass filter.
    void showFrequencyEditor (bool highPass);
    // Applies the typed frequency, if it reads as a positive number, and closes the box.
    void commitFrequencyEditor();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    // What stands for the corner buttons and the filter lines for the keyboard and screen
    // readers (the lines' only while their filter is on).
    AccessibleArea& getHighPassButton() noexcept { return hpButtonAccess; }
    AccessibleArea& getLowPassButton() noexcept { return lpButtonAccess; }
    AccessibleArea& getHighPassHandle() noexcept { return hpHandleAccess; }
    AccessibleArea& getLowPassHandle() noexcept { return lpHandleAccess; }

    // The right-click menu of what lies at position (a corner button, a filter line); empty
    // elsewhere.
    juce::PopupMenu buildContextMenu (juce::Point<float> position);

private:
    // The listen switch beside the high-pass controls: a small headphone drawn in the palette,
    // lit while the output plays the sidechain.
    class ListenToggle : public juce::Button
    {
    public:
        ListenToggle();
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
        bool keyPressed (const juce::KeyPress& key) override;
    };

    // The shown input's filter parameters, looked up once per link or input change.
    struct FilterParameters
    {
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

    void setupFFTSizeComboBox();
    void populateFFTSizeItems();
    void setupSlopeBox (juce::ComboBox& box, const juce::String& tooltip);
    void lookUpParameters();

    void paintFilterLine (juce::Graphics& g, bool highPass);
    void paintCornerButton (juce::Graphics& g, bool highPass);

    float filterLineX (bool highPass) const noexcept;
    bool isInUpperHalf (juce::Point<float> position) const noexcept;
    void setFrequencyParameter (bool highPass, float frequency);
    // Whether position lies on a filter's line or the strip on its cut side, the filter being on.
    bool isOnLine (juce::Point<float> position, bool highPass) const noexcept;
    // The filter whose line a press at position would grab, by the rules of mouseDown.
    DragTarget lineAt (juce::Point<float> position) const noexcept;
    juce::RangedAudioParameter* frequencyParameter (bool highPass) const noexcept;
    void toggleFilter (bool highPass);
    // Moves a filter's frequency by a share of its parameter's travel, inside the open burst.
    void stepFrequency (bool highPass, double share);
    void setupAccessibleAreas();
    void placeAccessibleAreas();

    juce::AudioProcessorValueTreeState* parameters = nullptr;
    FilterParameters filterParameters;
    int selectedInput = 0;
    AnalyzerFilters filters;
    float sampleRateShown = 0.0f;

    juce::ComboBox fftSizeBox;
    juce::ComboBox hpSlopeBox, lpSlopeBox;
    ListenToggle listenToggle;
    std::unique_ptr<juce::ComboBoxParameterAttachment> hpSlopeAttachment, lpSlopeAttachment;
    std::unique_ptr<juce::TextEditor> frequencyEditor;
    std::unique_ptr<juce::MouseListener> slopeMenus;
    bool editingHighPass = true;

    juce::Path filterPath;
    juce::Rectangle<int> hpButtonArea, lpButtonArea, hpLabelArea, lpLabelArea;
    int topStripHeight = 40;

    bool hpButtonPressed = false;
    bool lpButtonPressed = false;
    juce::int64 pressTimeMs = 0;
    DragTarget dragTarget = DragTarget::none;
    juce::RangedAudioParameter* dragGestureParameter = nullptr;
    FineDrag fineDrag;
    juce::RangedAudioParameter* burstParameter = nullptr;
    GestureBurst burst;

    AccessibleArea hpButtonAccess { juce::AccessibilityRole::toggleButton, "High-pass filter" };
    AccessibleArea lpButtonAccess { juce::AccessibilityRole::toggleButton, "Low-pass filter" };
    AccessibleArea hpHandleAccess { juce::AccessibilityRole::slider, "High-pass frequency" };
    AccessibleArea lpHandleAccess { juce::AccessibilityRole::slider, "Low-pass frequency" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyzerFilterControls)
};

// Builds the response curve of one filter across a view of width × height, as the analyzer
// draws it: from the cut side toward the pass side, 101 points.
void buildFilterCurve (juce::Path& path, const AnalyzerFilters& filters, bool highPass, float width, float height,
                       bool startNewSubPath);
} // namespace Quorvane
