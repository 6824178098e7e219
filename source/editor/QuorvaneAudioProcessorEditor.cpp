#include "editor/QuorvaneAudioProcessorEditor.h"

#include "displays/KeptPicture.h"
#include "displays/OpaqueCopy.h"
#include "displays/Palette.h"
#include "displays/ParameterMenu.h"
#include "editor/AnalyzerLink.h"
#include "editor/EditorDecorations.h"
#include "state/ParameterIDs.h"
#include "processor/QuorvaneAudioProcessor.h"

#include <cmath>

namespace Quorvane
{
namespace
{
    const juce::String bandModeID = inputParamID (0, ParamIDs::bandMode);
    const juce::String enabledID = inputParamID (0, ParamIDs::enabled);
    const juce::String lookaheadID = inputParamID (0, ParamIDs::lookahead);

    constexpr int timerIntervalMs = 66;
    constexpr float glowRise = 0.35f;

    // Sets font only when it differs, so an unchanged layout does not repaint the label.
    void setFontIfChanged (juce::Label& label, const juce::Font& font)
    {
        if (label.getFont() != font)
            label.setFont (font);
    }
} // namespace

QuorvaneAudioProcessorEditor::QuorvaneAudioProcessorEditor (QuorvaneAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processor (owner),
      presetBox (owner.getPresetManager(), *this),
      parameterPanel (owner.apvts, owner)
{
    setLookAndFeel (&lookAndFeel);

    titleLabel.setText ("QUORVANE", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, Palette::accent);
    addAndMakeVisible (titleLabel);

    spectralButton.setClickingTogglesState (true);
    spectralButton.setColour (juce::TextButton::buttonColourId, Palette::withAlphaFraction (Palette::surface, 0.12));
    spectralButton.setColour (juce::TextButton::buttonOnColourId, Palette::accentWash);
    spectralButton.setColour (juce::TextButton::textColourOffId, Palette::withAlphaFraction (Palette::textDim, 0.7));
    spectralButton.setColour (juce::TextButton::textColourOnId, Palette::accent);
    spectralButton.setTooltip ("Spectral Mode: When ON, ducking is frequency-dependent - only frequencies present in the "
                               "sidechain are ducked. When OFF, full broadband ducking is applied. Adds ~46ms latency.");
    addAndMakeVisible (spectralButton);

    presetBox.revealInFileBrowser = [this] (const juce::File& folder)
    {
        if (revealInFileBrowser != nullptr)
            revealInFileBrowser (folder);
    };
    presetBox.loadAsOneStep = [this] (const std::function<void()>& load)
    {
        processor.getEditHistory().recordAsOneStep ("Preset", load);
        followProcessorShapes();
    };
    presetBox.setTitle ("Presets");
    presetBox.setMouseClickGrabsKeyboardFocus (false);
    presetBox.setHasFocusOutline (true);
    addAndMakeVisible (presetBox);
    setupHistoryButtons();

    setupHeaderKnob (lookaheadKnob, lookaheadLabel, "Lookahead");
    lookaheadKnob.setTooltip ("Lookahead: Pre-delay for the sidechain input. Higher values preserve transients better but "
                              "add latency (0-25ms). Click the center of the knob to toggle 1ms steps.");
    lookaheadKnob.addListener (this);
    lookaheadKnob.stepSize = 1.0;
    if (lookaheadKnob.stepMode != processor.getLookaheadDiscrete())
    {
        lookaheadKnob.stepMode = processor.getLookaheadDiscrete();
        lookaheadKnob.repaint();
    }
    lookaheadKnob.onStepModeChanged = [this] (bool on)
    {
        processor.setLookaheadDiscrete (on);
        if (on && lookaheadKnob.getValue() != std::round (lookaheadKnob.getValue()))
        {
            juce::Slider::ScopedDragNotification gesture (lookaheadKnob);
            lookaheadKnob.setValue (std::round (lookaheadKnob.getValue()), juce::sendNotificationSync);
        }
        updateLookaheadLabel();
    };

    setupHeaderKnob (outputSlider, outputLabel, "Output");
    outputSlider.setTooltip ("Output Gain: Compensate for volume changes from ducking (-12dB to +12dB).");
    outputSlider.addListener (this);

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    lookaheadAttachment = std::make_unique<SliderAttachment> (processor.apvts, lookaheadID, lookaheadKnob);
    outputAttachment = std::make_unique<SliderAttachment> (processor.apvts, ParamIDs::outputGain, outputSlider);
    lookaheadKnob.setParameter (processor.apvts.getParameter (lookaheadID));
    outputSlider.setParameter (processor.apvts.getParameter (ParamIDs::outputGain));

    spectralButton.onClick = [this]
    {
        // The button has flipped its own state already; the timer reconciles it with the parameter.
        if (auto* bandMode = processor.apvts.getParameter (bandModeID))
            setParameterAsGesture (*bandMode, bandMode->getValue() < 0.5f ? 1.0f : 0.0f);
        updateSpectralButton();
    };
    spectralButton.setTitle ("Spectral mode");
    spectralButton.onContextMenu = [this] { showParameterMenu (spectralButton, bandModeID); };

    linkAnalyzer (analyzer, processor);
    analyzer.getFilterControls().setTooltip ("Spectrum Analyzer: Output signal rises from bottom. Sidechain input descends from top. HP/LP "
                         "buttons in corners filter the sidechain input - click to toggle, drag the line to adjust frequency.");
    addAndMakeVisible (analyzer);

    const auto sampleRate = processor.getSampleRate();
    shapeCopy.setSampleRate (sampleRate > 0.0 ? sampleRate : 44100.0);
    shapeCopy.fromValueTree (processor.getSpectralShapers().toValueTree());
    publishShape (0);
    shapesReplacedSeen = processor.getShapesReplacedCount();

    shapeEditor.setShapeModels (&shapeCopy);
    shapeEditor.setParameterTree (&processor.apvts);
    shapeEditor.onShapesChanged = [this] (int inputIndex) { publishShape (inputIndex); };
    shapeEditor.onEditBegin = [this] { processor.getEditHistory().beginShapeEdit(); };
    shapeEditor.onEditEnd = [this] { processor.getEditHistory().endShapeEdit(); };
    shapeEditor.setActive (false);
    addAndMakeVisible (shapeEditor);

    envelopeDisplay.setSource (processor.getDisplayFeeds().getCurrentGainAndPeak());
    envelopeDisplay.setParameterTree (&processor.apvts);
    envelopeDisplay.setTooltip ("Envelope Display: Shows the ducking envelope. Cyan = current gain level (lower = more ducking).");
    addAndMakeVisible (envelopeDisplay);

    addAndMakeVisible (parameterPanel);
    sidechainNode.onToggle = [this] (bool on) { setParameterNormalised (enabledID, on ? 1.0f : 0.0f); };
    sidechainNode.onContextMenu = [this] { showParameterMenu (sidechainNode, enabledID); };

    parameterPanel.setInputIndex (0);
    analyzer.setSelectedInput (0);
    envelopeDisplay.setSelectedInput (0);
    shapeEditor.setSelectedInput (0);
    processor.getDisplayFeeds().setSidechainSource (0);
    addAndMakeVisible (sidechainNode);

    meter.valueSource = [&feeds = processor.getDisplayFeeds()] { return feeds.readMeter().reduction; };
    meter.setColours (Palette::withAlphaFraction (Palette::surface, 0.12), Palette::azure, Palette::pink);
    meter.setTooltip ("Gain Reduction: Current ducking depth. Cyan = light ducking, pink = heavy ducking.");
    addAndMakeVisible (meter);
    sidechainNode.setInputEnabled (parameterValue (enabledID, 1.0f) > 0.5f);

    startTimer (timerIntervalMs);
    tooltipWindow.setOpaque (false);
    // The backdrop covers every pixel, so whatever lies beneath the window need not be painted.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    addKeyListener (this);
    setupKeyboardOrder();

    // The glow behind the header moves with the ducking and repaints what lies over it some
    // fifteen times a second; the header's controls change far less often, so each keeps its
    // picture and is only composited again.
    for (auto* control : std::initializer_list<juce::Component*> { &titleLabel, &spectralButton, &lookaheadKnob, &outputSlider, &lookaheadLabel,
                                                                   &outputLabel, &presetBox, &undoButton, &redoButton, &compareButton, &copyButton })
        KeptPicture::keep (*control);

    constrainer.setFixedAspectRatio (static_cast<double> (EditorLayout::designWidth) / EditorLayout::designHeight);
    constrainer.setMinimumSize (EditorLayout::designWidth / 2, EditorLayout::designHeight / 2);
    constrainer.setMaximumSize (EditorLayout::designWidth * 3 / 2, EditorLayout::designHeight * 3 / 2);
    setConstrainer (&constrainer);
    setResizable (true, true);
    setSize (EditorLayout::designWidth, EditorLayout::designHeight);
}

QuorvaneAudioProcessorEditor::~QuorvaneAudioProcessorEditor()
{
    removeKeyListener (this);
    stopTimer();
    processor.getEditHistory().onChanged = nullptr;
    // Listening is a tool of the open window: no project reopens listening to its sidechain.
    processor.setSidechainListen (false);
    setLookAndFeel (nullptr);

    // The attachments go before the controls they are attached to (reverse declaration order).
}

//==============================================================================
void QuorvaneAudioProcessorEditor::setupHeaderKnob (ControlSlider& slider, juce::Label& label, const juce::String& caption)
{
    slider.setTitle (caption);
    slider.valueEditorArea = [&label] { return label.getBounds().expanded (label.getHeight() / 3, label.getHeight() / 4); };
    slider.takeClicksFrom (label);
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    addAndMakeVisible (slider);

    label.setText (caption, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (juce::Font (9.0f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, Palette::withAlphaFraction (Palette::text, 0.7));
    addAndMakeVisible (label);
}

void QuorvaneAudioProcessorEditor::updateLookaheadLabel()
{
    if (lookaheadDragging)
    {
        const auto decimals = lookaheadKnob.stepMode ? 0 : 1;
        lookaheadLabel.setText (juce::String (lookaheadKnob.getValue(), decimals) + " ms", juce::dontSendNotification);
    }
    else
    {
        lookaheadLabel.setText ("Lookahead", juce::dontSendNotification);
    }
}

juce::String QuorvaneAudioProcessorEditor::outputValueText() const
{
    const auto value = static_cast<float> (outputSlider.getValue());
    return juce::String (value >= 0.0f ? "+" : "") + juce::String (value, 1) + " dB";
}

void QuorvaneAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    if (slider == &lookaheadKnob)
    {
        lookaheadDragging = true;
        updateLookaheadLabel();
    }
    else if (slider == &outputSlider)
    {
        outputDragging = true;
        outputLabel.setText (outputValueText(), juce::dontSendNotification);
    }
}

void QuorvaneAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &lookaheadKnob && lookaheadDragging)
        updateLookaheadLabel();
    else if (slider == &outputSlider && outputDragging)
        outputLabel.setText (outputValueText(), juce::dontSendNotification);
}

void QuorvaneAudioProcessorEditor::sliderDragEnded (juce::Slider* slider)
{
    if (slider == &lookaheadKnob)
    {
        lookaheadDragging = false;
        updateLookaheadLabel();
    }
    else if (slider == &outputSlider)
    {
        outputDragging = false;
        outputLabel.setText ("Output", juce::dontSendNotification);
    }
}

void QuorvaneAudioProcessorEditor::updateSpectralButton()
{
    spectralButton.setToggleState (parameterValue (bandModeID, 1.0f) < 0.5f, juce::dontSendNotification);
}

float QuorvaneAudioProcessorEditor::parameterValue (const juce::String& id, float fallback) const
{
    if (auto* value = processor.apvts.getRawParameterValue (id))
        return value->load();
    return fallback;
}

void QuorvaneAudioProcessorEditor::setParameterNormalised (const juce::String& id, float normalised)
{
    if (auto* parameter = processor.apvts.getParameter (id))
        setParameterAsGesture (*parameter, normalised);
}

void QuorvaneAudioProcessorEditor::showParameterMenu (juce::Component& target, const juce::String& id)
{
    if (auto* parameter = processor.apvts.getParameter (id))
        ParameterMenu::show (target, parameter, ParameterMenu::standardEntries (*parameter, nullptr));
}

void QuorvaneAudioProcessorEditor::setupHistoryButtons()
{
    for (auto* button : { (juce::TextButton*) &undoButton, (juce::TextButton*) &redoButton, (juce::TextButton*) &compareButton,
                          (juce::TextButton*) &copyButton })
    {
        button->setColour (juce::TextButton::buttonColourId, Palette::withAlphaFraction (Palette::surface, 0.12));
        button->setColour (juce::TextButton::buttonOnColourId, Palette::accentWash);
        button->setColour (juce::TextButton::textColourOffId, Palette::withAlphaFraction (Palette::textDim, 0.7));
        button->setColour (juce::TextButton::textColourOnId, Palette::accent);
        addAndMakeVisible (*button);
    }

    undoButton.setTooltip ("Undo: takes back the last change made in this window (Ctrl+Z).");
    redoButton.setTooltip ("Redo: makes the last undone change again (Ctrl+Shift+Z or Ctrl+Y).");
    compareButton.setTooltip ("A/B: switches between two sets of settings to compare them. Each slot keeps what you set "
                              "while it is shown. The slot not shown is not saved with the project or in presets.");
    copyButton.setTooltip ("Copy: makes the other A/B slot the same as the settings shown.");
    compareButton.setTitle ("A/B compare");
    copyButton.setTitle ("Copy to the other slot");

    undoButton.onClick = [this] { undoEdit(); };
    redoButton.onClick = [this] { redoEdit(); };
    compareButton.onClick = [this]
    {
        processor.getEditHistory().flipCompare();
        followProcessorShapes();
    };
    copyButton.onClick = [this] { processor.getEditHistory().copyToOtherSlot(); };
    processor.getEditHistory().onChanged = [this] { updateHistoryButtons(); };
    updateHistoryButtons();
}

void QuorvaneAudioProcessorEditor::updateHistoryButtons()
{
    const auto& history = processor.getEditHistory();
    undoButton.setEnabled (history.canUndo());
    redoButton.setEnabled (history.canRedo());
    const auto b = history.isShowingB();
    compareButton.setButtonText (b ? "B" : "A");
    compareButton.setToggleState (b, juce::dontSendNotification);
    copyButton.setButtonText (b ? "B>A" : "A>B");
}

void QuorvaneAudioProcessorEditor::undoEdit()
{
    processor.getEditHistory().undo();
    followProcessorShapes();
}

void QuorvaneAudioProcessorEditor::redoEdit()
{
    processor.getEditHistory().redo();
    followProcessorShapes();
}

void QuorvaneAudioProcessorEditor::followProcessorShapes()
{
    const auto replaced = processor.getShapesReplacedCount();
    if (replaced == shapesReplacedSeen)
        return;

    shapesReplacedSeen = replaced;
    shapeCopy.fromValueTree (processor.getSpectralShapers().toValueTree());
    shapeEditor.setShapeModels (&shapeCopy);
}

void QuorvaneAudioProcessorEditor::setupKeyboardOrder()
{
    // Tab follows the reading order: the header left to right, the analyzer's controls, the
    // shape editor's points, the panel's knobs, the sidechain node. Containers are ordered so that
    // their controls come in their place.
    juce::Component* order[] { &spectralButton, &presetBox, &undoButton, &redoButton, &compareButton, &copyButton,
                               &lookaheadKnob, &outputSlider, &analyzer,
                               &shapeEditor, &envelopeDisplay, &parameterPanel, &sidechainNode };
    auto position = 1;
    for (auto* component : order)
        component->setExplicitFocusOrder (position++);

    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
}

void QuorvaneAudioProcessorEditor::publishShape (int inputIndex)
{
    if (inputIndex != 0)
        return;

    // The engine reads the published curve once per frame; the processor's own shapes are what
    // the session state and the presets store.
    processor.getPublishedShaperCurve().publish (shapeCopy.getShape (0));
    processor.getSpectralShapers().fromValueTree (shapeCopy.toValueTree());
}

//==============================================================================
void QuorvaneAudioProcessorEditor::timerCallback()
{
    presetBox.refreshModified();

    if (bannerCountdown > 0)
    {
        --bannerCountdown;
        repaintBanner();
    }

    if (processor.getLookaheadDiscrete() != lookaheadKnob.stepMode)
    {
        lookaheadKnob.stepMode = processor.getLookaheadDiscrete();
        lookaheadKnob.repaint();
    }

    const auto meterValues = processor.getDisplayFeeds().readMeter();
    const auto target = juce::jlimit (0.0f, 1.0f, 1.6f * meterValues.reduction);
    glow += (target - glow) * glowRise;
    repaintBackdrop();

    const auto enabled = parameterValue (enabledID, 1.0f) > 0.5f;
    sidechainNode.setConnected (processor.isSidechainConnected());
    sidechainNode.setInputEnabled (enabled);
    sidechainNode.setSignalActive (enabled && processor.isSidechainActive());
    sidechainNode.setLevel (enabled ? meterValues.rawReduction : 0.0f);

    updateSpectralButton();

    processor.keepSpectralModeMirror();
    const auto spectral = parameterValue (bandModeID, 1.0f) < 0.5f;

    shapeEditor.setActive (spectral);
    followProcessorShapes();
}

bool QuorvaneAudioProcessorEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Undo: Ctrl+Z (Cmd+Z on a Mac); redo: Ctrl+Shift+Z or Ctrl+Y.
    const auto mods = key.getModifiers();
    if (mods.isCommandDown() && ! mods.isAltDown())
    {
        const auto letter = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
        if (letter == 'z' || letter == 'y')
        {
            if (letter == 'y' || mods.isShiftDown())
                redoEdit();
            else
                undoEdit();
            return true;
        }
    }

    // Ctrl, Alt and Command shortcuts belong to the host and the window, not the pump buffer.
    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    // Tab on the window itself (after a click on its background) enters its controls: the window
    // is the container of the Tab order, so the framework would look for its siblings instead.
    if (key.getKeyCode() == juce::KeyPress::tabKey && juce::Component::getCurrentlyFocusedComponent() == this)
    {
        const auto controls = createKeyboardFocusTraverser()->getAllComponents (this);
        if (! controls.empty())
            (key.getModifiers().isShiftDown() ? controls.back() : controls.front())->grabKeyboardFocus();
        return true;
    }

    auto letter = key.getTextCharacter();
    if (letter >= 'a' && letter <= 'z')
        letter = letter - 'a' + 'A';
    if (letter < 'A' || letter > 'Z')
        return false;

    typedKeys += juce::String::charToString (letter);
    if (typedKeys.length() > 4)
        typedKeys = typedKeys.getLastCharacters (4);

    if (typedKeys.endsWith ("PUMP"))
    {
        const auto wasOn = parameterValue (ParamIDs::pumpEnabled, 0.0f) > 0.5f;
        setParameterNormalised (ParamIDs::pumpEnabled, wasOn ? 0.0f : 1.0f);
        bannerText = wasOn ? "PUMP MODE DEACTIVATED" : "PUMP MODE ACTIVATED";
        bannerCountdown = EditorDecorations::bannerTicks;
        repaintBanner();
        typedKeys.clear();
    }

    return true;
}

//==============================================================================
void QuorvaneAudioProcessorEditor::resized()
{
    const auto layout = EditorLayout::compute (getWidth(), getHeight());
    scale = layout.scale;
    const auto s = scale;

    titleLabel.setBounds (layout.title);
    setFontIfChanged (titleLabel, juce::Font (16.0f * s, juce::Font::bold));
    spectralButton.setBounds (layout.spectralButton);
    presetBox.setBounds (layout.presetBox);
    undoButton.setBounds (layout.undoButton);
    redoButton.setBounds (layout.redoButton);
    compareButton.setBounds (layout.compareButton);
    copyButton.setBounds (layout.copyButton);

    lookaheadLabel.setBounds (layout.lookaheadLabel);
    setFontIfChanged (lookaheadLabel, juce::Font (9.0f * s, juce::Font::plain));
    lookaheadKnob.setBounds (layout.lookaheadKnob);
    outputLabel.setBounds (layout.outputLabel);
    setFontIfChanged (outputLabel, juce::Font (9.0f * s, juce::Font::plain));
    outputSlider.setBounds (layout.outputSlider);

    meter.setBounds (layout.meter);
    sidechainNode.setBounds (layout.sidechainNode);
    parameterPanel.setBounds (layout.panel);

    analyzer.setBounds (layout.analyzer);
    shapeEditor.setBounds (layout.analyzer);
    envelopeDisplay.setBounds (layout.envelope);

    backdrop.resize (layout, getWidth(), getHeight(), titleLabel);
}

juce::RectangleList<int> QuorvaneAudioProcessorEditor::opaqueChildArea() const
{
    juce::RectangleList<int> area;
    const auto addArea = [&area] (const auto& child)
    {
        if (child.isVisible())
        {
            auto opaque = child.getOpaqueArea();
            opaque.offsetAll (child.getPosition());
            area.add (opaque);
        }
    };
    addArea (analyzer);
    addArea (envelopeDisplay);
    addArea (parameterPanel);
    return area;
}

void QuorvaneAudioProcessorEditor::repaintBackdrop()
{
    // The glow changes only what the backdrop shows, and of that only the tiles where it moves
    // some pixel by more than a level; the displays' opaque insides, and everything above them,
    // look the same, so the analyzer, the envelope display and the panel's knobs are not painted
    // again for it.
    auto region = backdrop.moveGlow (glow);
    if (region.isEmpty())
        return;
    region.subtract (opaqueChildArea());
    for (const auto& area : region)
        repaint (area);
}

void QuorvaneAudioProcessorEditor::repaintBanner()
{
    const auto outline = 2.0f * scale + 1.0f;
    repaint (EditorDecorations::bannerBox (getWidth(), getHeight(), scale).expanded (outline).getSmallestIntegerContainer());
}

void QuorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // Children cover these parts completely; the analyzer alone repaints its area sixty times a
    // second.
    juce::RectangleList<int> painted (g.getClipBounds());
    painted.subtract (opaqueChildArea());

    // Each tile of the backdrop shows the glow it was last repainted for, so every region painted
    // between two of its glow repaints shows the same brightness. Where the window is drawn into
    // an ARGB image in memory, the backdrop is mixed straight into that image's pixels.
    if (auto target = contextPixels (g); target && target->image.getFormat() == juce::Image::ARGB)
    {
        auto area = target->clip;
        area.offsetAll (-target->origin);
        area.clipTo (painted);
        juce::Image::BitmapData pixels (target->image, juce::Image::BitmapData::readWrite);
        backdrop.mixInto (pixels, target->origin, area);
        return;
    }
    drawOpaqueImage (g, backdrop.imageFor (painted), {}, painted);
}

void QuorvaneAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    EditorDecorations::paintBanner (g, bannerText, bannerCountdown, getWidth(), getHeight(), scale);
}

} // namespace Quorvane
