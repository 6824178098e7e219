#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

#include "displays/EnvelopeVisualizer.h"
#include "displays/MeterComponent.h"
#include "displays/QuorvaneLookAndFeel.h"
#include "displays/SidechainNode.h"
#include "displays/SpectralShapeEditor.h"
#include "displays/SpectrumAnalyzer.h"
#include "editor/ControlSlider.h"
#include "editor/DiscreteStepKnob.h"
#include "editor/EditorBackdrop.h"
#include "editor/EditorLayout.h"
#include "editor/HistoryButton.h"
#include "editor/ParameterPanel.h"
#include "editor/PresetBar.h"
#include "editor/SwitchButton.h"
#include "engine/SpectralShapers.h"

namespace Quorvane
{
class QuorvaneAudioProcessor;

// The plug-in window: lays out and wires the displays, the parameter panel, the preset bar and the
// header controls, paints the pulsing backdrop, and keeps the displays in step with the
// processor on a 66 ms timer. It changes the processor only through parameters, the two display
// setters, the preset manager and the published spectral shape. Message thread only.
class QuorvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     private juce::Timer,
                                     private juce::KeyListener,
                                     private juce::Slider::Listener
{
public:
    explicit QuorvaneAudioProcessorEditor (QuorvaneAudioProcessor& owner);
    ~QuorvaneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    // The pump banner, drawn over the displays: beneath them the centre of the window is hidden.
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // The key listener's callbacks below take an extra argument; the component's own stay as they are.
    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;

    // Opens the preset folder in the system's file browser; replaceable so that tests can watch
    // the "Reveal in Finder" action without starting a file browser.
    std::function<void (const juce::File&)> revealInFileBrowser = [] (const juce::File& folder) { folder.revealToUser(); };

private:
    friend class EditorInspector; // tests reach the children and the tick through it

    void timerCallback() override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::KeyListener::keyStateChanged;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

    void setupHeaderKnob (ControlSlider& slider, juce::Label& label, const juce::String& caption);
    void setupKeyboardOrder();
    void setupHistoryButtons();
    void updateHistoryButtons();
    void undoEdit();
    void redoEdit();
    // Reloads the shape editor's copy when the processor's shapes were replaced outside it.
    void followProcessorShapes();
    void showParameterMenu (juce::Component& target, const juce::String& id);
    void updateLookaheadLabel();
    void updateSpectralButton();
    void publishShape (int inputIndex);
    juce::RectangleList<int> opaqueChildArea() const;
    void repaintBackdrop();
    void repaintBanner();

    float parameterValue (const juce::String& id, float fallback) const;
    void setParameterNormalised (const juce::String& id, float normalised);
    juce::String outputValueText() const;

    QuorvaneAudioProcessor& processor;

    QuorvaneLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow { this, 500 };
    juce::String typedKeys;
    juce::String bannerText;
    int bannerCountdown = 0;
    juce::Label titleLabel;
    SwitchButton spectralButton { "SPECTRAL" };
    DiscreteStepKnob lookaheadKnob;
    ControlSlider outputSlider;
    juce::Label lookaheadLabel;
    juce::Label outputLabel;
    float scale = 1.0f;
    juce::ComponentBoundsConstrainer constrainer;
    EditorBackdrop backdrop;
    float glow = 0.0f;
    PresetBar presetBox;
    HistoryButton undoButton { HistoryButton::Glyph::undo, "Undo" };
    HistoryButton redoButton { HistoryButton::Glyph::redo, "Redo" };
    HistoryButton compareButton { HistoryButton::Glyph::text, "A" };
    HistoryButton copyButton { HistoryButton::Glyph::text, "A>B" };
    SpectrumAnalyzer analyzer;
    SpectralShapeEditor shapeEditor;
    EnvelopeVisualizer envelopeDisplay;
    ParameterPanel parameterPanel;
    SidechainNode sidechainNode;
    MeterComponent meter;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> lookaheadAttachment, outputAttachment;
    bool lookaheadDragging = false;
    bool outputDragging = false;
    SpectralShapers shapeCopy;
    int shapesReplacedSeen = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneAudioProcessorEditor)
};
} // namespace Quorvane
