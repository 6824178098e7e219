/*
 * Lays the sidechain-filter controls of one selected input over the spectrum analyzer. It draws
 * each enabled high- and low-pass response curve with its frequency label, plus two corner on/off
 * buttons, and holds the slope boxes, the FFT-size box and the listen toggle. setParameterTree and
 * setSelectedInput look up the input's parameters; only setSelectedInput also attaches the slope
 * boxes. mirrorParameters copies the live values into `filters`, which painting and hit-testing
 * read. Mouse drags, the wheel, label clicks, a typed value and the AccessibleArea children over
 * the buttons and lines all end in setFrequencyParameter or toggleFilter. Drags, wheel steps and
 * typed values are each reported to the host as change gestures.
 */
#include "AnalyzerFilterControls.h"

#include "KeptPicture.h"
#include "Palette.h"
#include "ParameterMenu.h"
#include "engine/DisplayFeeds.h"
#include "engine/TriggerInputs.h"
#include "state/ParameterIDs.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace
{
constexpr int kMinOrder = DisplayFeeds::kMinOrder;
constexpr int kMaxOrder = DisplayFeeds::kMaxOrder;
// In pixels: the half-width of the band around a line that moves it.
constexpr float kFilterGrabDistance = 30.0f;
// In pixels: how far the extra grab strip reaches onto a line's cut side.
constexpr float kFilterCutSideReach = 80.0f;

// The icon sits 7 px inside the button, so a 24 px button gets a 10 × 10 icon, and it shrinks to a
// point in small buttons. High-pass runs flat along the top right and falls to the bottom left;
// low-pass is its mirror.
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
    // Below 1 kHz the value is truncated, not rounded: 999.9 shows as "999".
    return juce::String ((int) frequency);
}
} // namespace

// Traces 101 points across the width, each starting at the cut side: high-pass left to right,
// low-pass right to left. Each point's gain is turned into dB and into a height through the
// analyzer's level scale. The gain is floored at 1e-5 (−100 dB) so the log never sees zero.
// Passing false for startNewSubPath continues a path already in progress.
void buildFilterCurve (juce::Path& path, const AnalyzerFilters& filters, bool highPass, float width, float height,
                       bool startNewSubPath)
{
    const auto corner = highPass ? filters.hpFreq : filters.lpFreq;
    const auto slope = highPass ? filters.hpSlope : filters.lpSlope;

    for (int n = 0; n <= 100; ++n)
    {
        const auto s = highPass ? n : 100 - n;
        const auto x = width * (float) s / 100.0f;
        const auto magnitude = AnalyzerFilters::factor (FrequencyAxis::xToFrequency (x, width), corner, slope, highPass);
        const auto y = (1.0f - AnalyzerModel::levelToUnit (20.0f * std::log10 (std::max (magnitude, 1.0e-5f)))) * height;

        if (n == 0 && startNewSubPath)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
}

//==============================================================================
AnalyzerFilterControls::ListenToggle::ListenToggle()
    : juce::Button ("Listen")
{
    setClickingTogglesState (true);
    setTooltip ("Listen: hear the sidechain as the detector hears it, after its filters. Turns off when the window closes.");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

bool AnalyzerFilterControls::ListenToggle::keyPressed (const juce::KeyPress& key)
{
    // Space clicks only when enabled; other keys keep the Button behaviour.
    if (isEnabled() && key == juce::KeyPress::spaceKey)
    {
        triggerClick();
        return true;
    }
    return juce::Button::keyPressed (key);
}

void AnalyzerFilterControls::ListenToggle::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto area = getLocalBounds().toFloat();
    const auto on = getToggleState();

    g.setColour (on ? Palette::accentWash : Palette::backgroundVeil);
    g.fillRoundedRectangle (area, 4.0f);
    // The border is solid when on, and brighter when hovered or pressed while off.
    g.setColour (on ? Palette::withAlpha (Palette::accent, 230)
                    : Palette::withAlpha (Palette::textDim, highlighted || down ? 200 : 102));
    g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);

    // A headphone: the band over the head and the two ear cups.
    const auto icon = area.withSizeKeepingCentre (12.0f, 10.0f);
    juce::Path band;
    band.addCentredArc (icon.getCentreX(), icon.getBottom() - 3.0f, 5.0f, 6.0f, 0.0f,
                        -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
    g.strokePath (band, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillRoundedRectangle (icon.getX(), icon.getBottom() - 4.5f, 3.0f, 4.5f, 1.0f);
    g.fillRoundedRectangle (icon.getRight() - 3.0f, icon.getBottom() - 4.5f, 3.0f, 4.5f, 1.0f);
}

//==============================================================================
AnalyzerFilterControls::AnalyzerFilterControls()
    : burst ([this] { if (burstParameter != nullptr) burstParameter->beginChangeGesture(); },
             [this] { if (burstParameter != nullptr) burstParameter->endChangeGesture(); })
{
    setupFFTSizeComboBox();
    setupSlopeBox (hpSlopeBox, "HP Filter Slope (dB/oct)");
    setupSlopeBox (lpSlopeBox, "LP Filter Slope (dB/oct)");
    addAndMakeVisible (fftSizeBox);
    addAndMakeVisible (hpSlopeBox);
    addAndMakeVisible (lpSlopeBox);
    listenToggle.onClick = [this] {
        if (onListenChanged)
            onListenChanged (listenToggle.getToggleState());
    };
    addAndMakeVisible (listenToggle);
    // The view repaints the strips the spectra moved in, and a box they cut is painted whole: the
    // boxes keep their pictures instead of laying out their text again each time.
    for (auto* box : std::initializer_list<juce::Component*> { &fftSizeBox, &hpSlopeBox, &lpSlopeBox, &listenToggle })
        KeptPicture::keep (*box);
    setupAccessibleAreas();
    setOpaque (false);
}

void AnalyzerFilterControls::setListening (bool shouldListen)
{
    listenToggle.setToggleState (shouldListen, juce::dontSendNotification);
}

// The burst is closed first, while the parameters it points at are still reachable. The listener
// is removed before slopeMenus can be destroyed, and the editor and attachments are released here
// rather than in member order.
AnalyzerFilterControls::~AnalyzerFilterControls()
{
    burst.close();
    hpSlopeBox.removeMouseListener (slopeMenus.get());
    lpSlopeBox.removeMouseListener (slopeMenus.get());
    frequencyEditor.reset();
    hpSlopeAttachment.reset();
    lpSlopeAttachment.reset();
}

void AnalyzerFilterControls::setParameterTree (juce::AudioProcessorValueTreeState* tree)
{
    parameters = tree;
    lookUpParameters();
}

// Only here are the slope boxes attached, so a new tree takes effect in them once an input is
// selected.
void AnalyzerFilterControls::setSelectedInput (int inputIndex)
{
    selectedInput = inputIndex;
    lookUpParameters();
    attachSlopeControls();
}

void AnalyzerFilterControls::lookUpParameters()
{
    // Closed before the lookup, since the burst's parameter belongs to the input being replaced;
    // the cleared struct leaves every pointer null when there is no tree.
    burst.close();
    filterParameters = {};
    if (parameters == nullptr)
        return;

    const auto raw = [this] (const char* suffix) { return parameters->getRawParameterValue (inputParamID (selectedInput, suffix)); };
    const auto parameter = [this] (const char* suffix) { return parameters->getParameter (inputParamID (selectedInput, suffix)); };

    // Atomic values feed painting and hit-testing; the parameter objects below are what gets
    // written and gestured.
    filterParameters.hpEnabled = raw (ParamIDs::hpEnabled);
    filterParameters.hpFreq = raw (ParamIDs::hpFreq);
    filterParameters.hpSlope = raw (ParamIDs::hpSlope);
    filterParameters.lpEnabled = raw (ParamIDs::lpEnabled);
    filterParameters.lpFreq = raw (ParamIDs::lpFreq);
    filterParameters.lpSlope = raw (ParamIDs::lpSlope);
    filterParameters.hpEnabledParameter = parameter (ParamIDs::hpEnabled);
    filterParameters.hpFreqParameter = parameter (ParamIDs::hpFreq);
    filterParameters.lpEnabledParameter = parameter (ParamIDs::lpEnabled);
    filterParameters.lpFreqParameter = parameter (ParamIDs::lpFreq);
}

void AnalyzerFilterControls::attachSlopeControls()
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

// Only hpEnabled is checked for null, as every pointer is filled in the same lookup. The bools
// read on above 0.5. The accessible areas move only when something changed, and the return value
// tells the caller the same.
bool AnalyzerFilterControls::mirrorParameters()
{
    if (parameters == nullptr || filterParameters.hpEnabled == nullptr)
        return false;

    auto next = filters;
    next.hpOn = filterParameters.hpEnabled->load() > 0.5f;
    next.lpOn = filterParameters.lpEnabled->load() > 0.5f;
    next.hpFreq = filterParameters.hpFreq->load();
    next.lpFreq = filterParameters.lpFreq->load();
    next.hpSlope = (int) filterParameters.hpSlope->load();
    next.lpSlope = (int) filterParameters.lpSlope->load();

    const auto changed = next != filters;
    filters = next;
    if (changed)
        placeAccessibleAreas();
    return changed;
}

//==============================================================================
void AnalyzerFilterControls::setupFFTSizeComboBox()
{
    populateFFTSizeItems();
    // Item IDs are the FFT orders themselves, so the selected ID is the order; the largest is
    // chosen until showFFTOrder says otherwise.
    fftSizeBox.setSelectedId (kMaxOrder, juce::dontSendNotification);
    fftSizeBox.setTooltip ("Analyzer resolution (FFT size). Each choice shows its frequency resolution and its window "
                           "length: finer detail costs time smearing, so smaller windows read transients more sharply.");
    fftSizeBox.setJustificationType (juce::Justification::centred);
    fftSizeBox.onChange = [this] {
        const auto id = fftSizeBox.getSelectedId();
        // An ID of 0, meaning nothing selected, or any ID outside the orders is ignored.
        if (id >= kMinOrder && id <= kMaxOrder && onFFTOrderChanged)
            onFFTOrderChanged (id);
    };
}

void AnalyzerFilterControls::showFFTOrder (int order)
{
    const auto clamped = AnalyzerModel::clampOrder (order);
    // Set without notification, so a shown order never loops back through onFFTOrderChanged.
    if (fftSizeBox.getSelectedId() != clamped)
        fftSizeBox.setSelectedId (clamped, juce::dontSendNotification);
}

void AnalyzerFilterControls::showSampleRate (float sampleRate)
{
    // A change of 0.1 Hz or less does not rebuild the list.
    if (std::abs (sampleRate - sampleRateShown) <= 0.1f)
        return;

    sampleRateShown = sampleRate;
    populateFFTSizeItems();
}

// Each item reads size, bin width and window length. At 48 kHz order 12 gives "4096 / 11.7 Hz /
// 4096·1000/48000 → 85 ms". The selection is read before clear and restored after it, since
// clearing drops it.
void AnalyzerFilterControls::populateFFTSizeItems()
{
    const auto remembered = fftSizeBox.getSelectedId();
    fftSizeBox.clear (juce::dontSendNotification);

    // Until a rate arrives the texts assume 44.1 kHz.
    const auto sampleRate = sampleRateShown > 0.0f ? (double) sampleRateShown : 44100.0;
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

void AnalyzerFilterControls::setupSlopeBox (juce::ComboBox& box, const juce::String& tooltip)
{
    box.addItem ("12", 1);
    box.addItem ("24", 2);
    box.addItem ("48", 3);
    // Item 1 stands until a parameter attachment takes over the box.
    box.setSelectedId (1, juce::dontSendNotification);
    box.setTooltip (tooltip);
    box.setJustificationType (juce::Justification::centred);
}

//==============================================================================
void AnalyzerFilterControls::paint (juce::Graphics& g)
{
    // Curves and labels appear only for enabled filters; both corner buttons are always drawn.
    if (filters.hpOn)
        paintFilterLine (g, true);
    if (filters.lpOn)
        paintFilterLine (g, false);

    paintCornerButton (g, true);
    paintCornerButton (g, false);
}

float AnalyzerFilterControls::filterLineX (bool highPass) const noexcept
{
    return FrequencyAxis::frequencyToX (highPass ? filters.hpFreq : filters.lpFreq, (float) getWidth());
}

void AnalyzerFilterControls::paintFilterLine (juce::Graphics& g, bool highPass)
{
    filterPath.clear();
    buildFilterCurve (filterPath, filters, highPass, (float) getWidth(), (float) getHeight(), true);

    g.setColour (Palette::withAlpha (Palette::accentGlow, 63));
    g.strokePath (filterPath, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved));
    g.setColour (Palette::withAlpha (Palette::accent, 230));
    g.strokePath (filterPath, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved));

    const auto corner = highPass ? filters.hpFreq : filters.lpFreq;
    const auto x = filterLineX (highPass);
    // The label sits 8 px right of a high-pass line and 8 px left of a low-pass one. Its area is
    // stored for mouse hits and the editor, so it is only as current as the last paint.
    const juce::Rectangle<int> label { juce::roundToInt (highPass ? x + 8.0f : x - 38.0f), 8, 30, 14 };
    (highPass ? hpLabelArea : lpLabelArea) = label;

    g.setColour (Palette::withAlpha (Palette::surface, 178));
    g.fillRoundedRectangle ((float) label.getX() - 2.0f, 7.0f, 34.0f, 16.0f, 4.0f);
    g.setFont (juce::Font (10.0f));
    g.setColour (Palette::withAlpha (Palette::accent, 230));
    g.drawText (frequencyText (corner, 1), label, juce::Justification::centred, false);
}

void AnalyzerFilterControls::paintCornerButton (juce::Graphics& g, bool highPass)
{
    const auto area = (highPass ? hpButtonArea : lpButtonArea).toFloat();
    const auto on = highPass ? filters.hpOn : filters.lpOn;
    // The view repaints small parts of itself many times a second; a button outside them is left
    // as it is instead of being rasterised for nothing.
    if (! g.clipRegionIntersects (area.getSmallestIntegerContainer().expanded (2)))
        return;

    g.setColour (Palette::backgroundVeil);
    g.fillRoundedRectangle (area, 4.0f);

    g.setColour (on ? Palette::withAlpha (Palette::accent, 230) : Palette::withAlpha (Palette::textDim, 102));
    g.strokePath (cornerButtonIcon (area, highPass),
                  juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}

void AnalyzerFilterControls::resized()
{
    // Fixed pixel layout: high-pass controls from the left edge, low-pass from the right, and the
    // FFT box centred. With a width of 600 the box starts at 234.
    const auto width = getWidth();

    hpButtonArea = { 4, 4, 24, 24 };
    hpSlopeBox.setBounds (30, 7, 32, 18);
    listenToggle.setBounds (66, 7, 22, 18);
    lpButtonArea = { width - 28, 4, 24, 24 };
    lpSlopeBox.setBounds (width - 62, 7, 32, 18);
    fftSizeBox.setBounds ((width - 132) / 2, 7, 132, 18);
    topStripHeight = 38;
    // The handles depend on the width and height just set.
    placeAccessibleAreas();
}

//==============================================================================
bool AnalyzerFilterControls::isInUpperHalf (juce::Point<float> position) const noexcept
{
    return position.y < (float) getHeight() / 2.0f;
}

void AnalyzerFilterControls::mouseMove (const juce::MouseEvent& e)
{
    const auto position = e.position;

    // Hover order matches mouseDown's priority: corner buttons before lines, and high-pass before
    // low-pass. Only the ±30 px band counts here, not the cut-side strip.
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
    else if (isInUpperHalf (position) && filters.hpOn && std::abs (position.x - filterLineX (true)) <= kFilterGrabDistance)
    {
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
        setTooltip ("HP Filter: Drag to adjust frequency. Double-click to type value.");
    }
    else if (isInUpperHalf (position) && filters.lpOn && std::abs (position.x - filterLineX (false)) <= kFilterGrabDistance)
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

void AnalyzerFilterControls::mouseDown (const juce::MouseEvent& e)
{
    if (parameters == nullptr)
        return;

    // Any open editor is committed and any wheel or key burst closed before the click acts, so the
    // earlier edit reaches the host first.
    commitFrequencyEditor();
    burst.close();

    const auto position = e.position;

    if (e.mods.isPopupMenu())
    {
        ParameterMenu::present (buildContextMenu (position), *this);
        return;
    }

    const auto inHighPassButton = hpButtonArea.toFloat().contains (position);
    const auto inLowPassButton = lpButtonArea.toFloat().contains (position);

    if (inHighPassButton || inLowPassButton)
    {
        // The toggle happens on release, and only for a short press.
        if (! e.mods.isRightButtonDown())
        {
            // The two flags are exclusive: when the press is not in the high-pass button, it was
            // in the low-pass one.
            hpButtonPressed = inHighPassButton;
            lpButtonPressed = ! inHighPassButton;
            pressTimeMs = e.eventTime.toMilliseconds();
        }
        return;
    }

    // Clicking a visible frequency label opens the editor at once.
    if (filters.hpOn && hpLabelArea.contains (position.toInt()))
    {
        showFrequencyEditor (true);
        return;
    }
    if (filters.lpOn && lpLabelArea.contains (position.toInt()))
    {
        showFrequencyEditor (false);
        return;
    }

    const auto line = lineAt (position);
    if (line == DragTarget::none)
        return;

    const auto highPass = line == DragTarget::highPass;
    // A double-click opens the editor only on the line's own region, not in the top-strip fallback
    // of lineAt.
    if (e.getNumberOfClicks() >= 2 && isOnLine (position, highPass))
    {
        showFrequencyEditor (highPass);
        return;
    }

    dragTarget = line;
    // One drag is one change for the host.
    dragGestureParameter = frequencyParameter (highPass);
    if (dragGestureParameter != nullptr)
        dragGestureParameter->beginChangeGesture();
    fineDrag.start (position);
}

// With a high-pass line at x = 200 the grab area is 120 ≤ x < 230: the ±30 band joined with the 80
// px strip on its left. A low-pass line at 500 gives 470 < x ≤ 580.
bool AnalyzerFilterControls::isOnLine (juce::Point<float> position, bool highPass) const noexcept
{
    if (! (highPass ? filters.hpOn : filters.lpOn))
        return false;

    // Each line can also be grabbed from a strip on its cut side.
    const auto x = filterLineX (highPass);
    const auto cutSide = highPass ? (position.x >= x - kFilterCutSideReach && position.x <= x)
                                  : (position.x >= x && position.x <= x + kFilterCutSideReach);
    return std::abs (position.x - x) < kFilterGrabDistance || cutSide;
}

AnalyzerFilterControls::DragTarget AnalyzerFilterControls::lineAt (juce::Point<float> position) const noexcept
{
    // Only the upper half takes grabs, and high-pass wins where the two overlap.
    if (! isInUpperHalf (position))
        return DragTarget::none;

    if (isOnLine (position, true))
        return DragTarget::highPass;
    if (isOnLine (position, false))
        return DragTarget::lowPass;

    if (position.y >= (float) topStripHeight)
        return DragTarget::none;

    // In the top strip each half grabs its own filter, or the other one when its own is off.
    const auto leftHalf = position.x < (float) getWidth() / 2.0f;
    const auto first = leftHalf ? filters.hpOn : filters.lpOn;
    const auto second = leftHalf ? filters.lpOn : filters.hpOn;

    if (first)
        return leftHalf ? DragTarget::highPass : DragTarget::lowPass;
    if (second)
        return leftHalf ? DragTarget::lowPass : DragTarget::highPass;
    return DragTarget::none;
}

void AnalyzerFilterControls::mouseDrag (const juce::MouseEvent& e)
{
    if (parameters == nullptr || dragTarget == DragTarget::none)
        return;

    // Shift moves the line a tenth as far as the pointer.
    const auto x = fineDrag.follow (e).x;
    const auto highPass = dragTarget == DragTarget::highPass;
    const auto frequency = FrequencyAxis::xToFrequency (x, (float) getWidth());
    // High-pass is held at 2 kHz at most; low-pass can reach the axis's top.
    setFrequencyParameter (highPass, std::clamp (frequency, FrequencyAxis::kMinFrequency, highPass ? 2000.0f : FrequencyAxis::kMaxFrequency));
}

void AnalyzerFilterControls::mouseUp (const juce::MouseEvent& e)
{
    dragTarget = DragTarget::none;
    // The exchange clears the pointer so the gesture is ended only once.
    if (auto* parameter = std::exchange (dragGestureParameter, nullptr))
        parameter->endChangeGesture();

    // Only a press released within the time limit toggles; a long hold on a corner button does
    // nothing.
    if ((hpButtonPressed || lpButtonPressed) && e.eventTime.toMilliseconds() - pressTimeMs < kTogglePressLimitMs)
        toggleFilter (hpButtonPressed);

    hpButtonPressed = false;
    lpButtonPressed = false;
    pressTimeMs = 0;
}

void AnalyzerFilterControls::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // No step happens while a button is held, as during a drag.
    const auto line = parameters != nullptr && ! e.mods.isAnyMouseButtonDown() ? lineAt (e.position) : DragTarget::none;
    // Whichever axis moved more wins, with horizontal motion turned around, and a reversed wheel
    // flips the sign.
    const auto amount = (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY)
                        * (wheel.isReversed ? -1.0f : 1.0f);
    // Away from a line the wheel goes to the default Component handling.
    if (line == DragTarget::none || amount == 0.0f)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    // As the knobs: a notch moves 15 % of its amount across the parameter's travel, Shift a tenth.
    stepFrequency (line == DragTarget::highPass, amount * 0.15 * (e.mods.isShiftDown() ? (double) FineDrag::fineFactor : 1.0));
}

void AnalyzerFilterControls::toggleFilter (bool highPass)
{
    // The new state comes from the mirrored `filters`, so it inverts what was last mirrored.
    auto* parameter = highPass ? filterParameters.hpEnabledParameter : filterParameters.lpEnabledParameter;
    const auto wasOn = highPass ? filters.hpOn : filters.lpOn;
    if (parameter != nullptr)
        setParameterAsGesture (*parameter, wasOn ? 0.0f : 1.0f);
}

juce::RangedAudioParameter* AnalyzerFilterControls::frequencyParameter (bool highPass) const noexcept
{
    return highPass ? filterParameters.hpFreqParameter : filterParameters.lpFreqParameter;
}

// Works on the parameter's 0–1 scale: the current Hz is normalised, the share added and clamped to
// 0–1, converted back and clamped to the Hz range. A share of 0.0375, a notch of 0.25 on the
// wheel, moves 3.75 % of the travel.
void AnalyzerFilterControls::stepFrequency (bool highPass, double share)
{
    auto* parameter = frequencyParameter (highPass);
    if (parameter == nullptr)
        return;

    const auto current = highPass ? filterParameters.hpFreq->load() : filterParameters.lpFreq->load();
    const auto normalised = juce::jlimit (0.0, 1.0, (double) parameter->convertTo0to1 (current) + share);
    const auto frequency = std::clamp (parameter->convertFrom0to1 ((float) normalised), FrequencyAxis::kMinFrequency,
                                       highPass ? 2000.0f : FrequencyAxis::kMaxFrequency);

    // The burst is closed before burstParameter changes, so its closing callback still reads the
    // parameter the burst began on.
    if (burstParameter != parameter)
    {
        burst.close();
        burstParameter = parameter;
    }
    burst.touch();
    setFrequencyParameter (highPass, frequency);
}

// No gesture is opened here; each caller wraps this call in one.
void AnalyzerFilterControls::setFrequencyParameter (bool highPass, float frequency)
{
    if (auto* parameter = frequencyParameter (highPass))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (frequency));
}

juce::PopupMenu AnalyzerFilterControls::buildContextMenu (juce::Point<float> position)
{
    const auto inHighPassButton = hpButtonArea.toFloat().contains (position);
    if (inHighPassButton || lpButtonArea.toFloat().contains (position))
    {
        // A corner button's menu is for its on/off parameter.
        auto* enabled = inHighPassButton ? filterParameters.hpEnabledParameter : filterParameters.lpEnabledParameter;
        if (enabled == nullptr)
            return {};
        return ParameterMenu::build (*this, enabled, ParameterMenu::standardEntries (*enabled, nullptr));
    }

    const auto line = lineAt (position);
    if (line == DragTarget::none)
        return {};

    const auto highPass = line == DragTarget::highPass;
    auto* frequency = frequencyParameter (highPass);
    if (frequency == nullptr)
        return {};

    // The menu entry may run after this component is gone; the SafePointer is null then, and the
    // entry does nothing.
    juce::Component::SafePointer<AnalyzerFilterControls> safe (this);
    return ParameterMenu::build (*this, frequency, ParameterMenu::standardEntries (*frequency, [safe, highPass]
    {
        if (safe != nullptr)
            safe->showFrequencyEditor (highPass);
    }));
}

//==============================================================================
void AnalyzerFilterControls::setupAccessibleAreas()
{
    for (auto highPass : { true, false })
    {
        auto& button = highPass ? hpButtonAccess : lpButtonAccess;
        // All four children are added hidden; placeAccessibleAreas decides when they show.
        button.onToggle = [this, highPass] { toggleFilter (highPass); };
        button.isOn = [this, highPass] { return highPass ? filters.hpOn : filters.lpOn; };
        button.valueText = [this, highPass] { return (highPass ? filters.hpOn : filters.lpOn) ? juce::String ("On") : juce::String ("Off"); };
        button.onShowMenu = [this, highPass]
        {
            const auto area = (highPass ? hpButtonArea : lpButtonArea).toFloat();
            // The menu is built at the button's centre so that buildContextMenu's hit test finds
            // that button.
            ParameterMenu::present (buildContextMenu (area.getCentre()), highPass ? hpButtonAccess : lpButtonAccess);
        };
        addChildComponent (button);

        auto& handle = highPass ? hpHandleAccess : lpHandleAccess;
        AccessibleArea::RangedValue frequency;
        frequency.minimum = FrequencyAxis::kMinFrequency;
        frequency.maximum = highPass ? 2000.0 : FrequencyAxis::kMaxFrequency;
        frequency.get = [this, highPass] { return (double) (highPass ? filters.hpFreq : filters.lpFreq); };
        frequency.set = [this, highPass] (double hz) { setFrequencyParameter (highPass, (float) hz); };
        // This path serves screen-reader sets and Home/End; the arrow keys go through `step` and
        // stepFrequency instead.
        frequency.beginBurst = [this, highPass]
        {
            auto* parameter = frequencyParameter (highPass);
            if (burstParameter != parameter)
            {
                burst.close();
                burstParameter = parameter;
            }
            burst.touch();
        };
        // Arrows step a hundredth of the parameter's (logarithmic) travel.
        frequency.step = [this, highPass] (double share) { stepFrequency (highPass, share); };
        handle.ranged = frequency;
        handle.valueText = [this, highPass] { return juce::String (juce::roundToInt (highPass ? filters.hpFreq : filters.lpFreq)) + " Hz"; };
        handle.onPress = [this, highPass] { showFrequencyEditor (highPass); };
        handle.onShowMenu = [this, highPass]
        {
            // The point is on the line, just below the top strip, which isOnLine accepts whenever
            // the filter is on.
            ParameterMenu::present (buildContextMenu ({ filterLineX (highPass), (float) topStripHeight + 2.0f }),
                                    highPass ? hpHandleAccess : lpHandleAccess);
        };
        addChildComponent (handle);
    }

    // Tab order inside the analyzer: left corner to right corner, then the two lines.
    juce::Component* order[] { &hpButtonAccess, &hpSlopeBox, &listenToggle, &fftSizeBox, &lpSlopeBox,
                               &lpButtonAccess, &hpHandleAccess, &lpHandleAccess };
    auto position = 1;
    for (auto* component : order)
        component->setExplicitFocusOrder (position++);

    // The slope boxes take a right-click for their parameters' menus; a combo box has none.
    struct SlopeMenus : juce::MouseListener
    {
        explicit SlopeMenus (AnalyzerFilterControls& owner) : controls (owner) {}
        void mouseDown (const juce::MouseEvent& e) override
        {
            if (! e.mods.isPopupMenu() || controls.parameters == nullptr)
                return;
            // The listener also hears the box's children, so a click on one is traced back to its
            // combo box.
            auto* box = dynamic_cast<juce::ComboBox*> (e.eventComponent);
            if (box == nullptr)
                box = e.eventComponent->findParentComponentOfClass<juce::ComboBox>();
            if (box != &controls.hpSlopeBox && box != &controls.lpSlopeBox)
                return;
            const auto suffix = box == &controls.hpSlopeBox ? ParamIDs::hpSlope : ParamIDs::lpSlope;
            // The parameter is looked up again for the input selected now.
            if (auto* slope = controls.parameters->getParameter (inputParamID (controls.selectedInput, suffix)))
                ParameterMenu::show (*box, slope, ParameterMenu::standardEntries (*slope, nullptr));
        }
        AnalyzerFilterControls& controls;
    };
    slopeMenus = std::make_unique<SlopeMenus> (*this);
    hpSlopeBox.addMouseListener (slopeMenus.get(), true);
    lpSlopeBox.addMouseListener (slopeMenus.get(), true);

    // A click on these does not take the keyboard focus, so their ring shows only where Tab went.
    for (juce::Component* control : { (juce::Component*) &hpSlopeBox, (juce::Component*) &lpSlopeBox,
                                       (juce::Component*) &fftSizeBox, (juce::Component*) &listenToggle })
    {
        control->setMouseClickGrabsKeyboardFocus (false);
        control->setHasFocusOutline (true);
    }

    hpSlopeBox.setTitle ("High-pass slope");
    lpSlopeBox.setTitle ("Low-pass slope");
    fftSizeBox.setTitle ("Analyzer resolution");
    listenToggle.setTitle ("Listen to the sidechain");
}

void AnalyzerFilterControls::placeAccessibleAreas()
{
    hpButtonAccess.setBounds (hpButtonArea);
    lpButtonAccess.setBounds (lpButtonArea);
    // The buttons show only when there is a parameter tree to act on.
    hpButtonAccess.setVisible (parameters != nullptr);
    lpButtonAccess.setVisible (parameters != nullptr);

    const auto halfHeight = getHeight() / 2;
    for (auto highPass : { true, false })
    {
        auto& handle = highPass ? hpHandleAccess : lpHandleAccess;
        const auto on = parameters != nullptr && (highPass ? filters.hpOn : filters.lpOn);
        const auto x = juce::roundToInt (filterLineX (highPass));
        // Each handle is 12 px wide, centred on its line, running from the top strip to half
        // height. A height of 300 gives 112 px, and 0 when the view is too short. It shows only
        // while its filter is on.
        handle.setBounds (x - 6, topStripHeight, 12, juce::jmax (0, halfHeight - topStripHeight));
        handle.setVisible (on);
    }
}

//==============================================================================
void AnalyzerFilterControls::showFrequencyEditor (bool highPass)
{
    editingHighPass = highPass;

    // The editor is made once and reused for both filters; editingHighPass tells the commit which
    // filter it is for.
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
        // Escape only hides the editor; the focus loss that follows finds it hidden, so the commit
        // sees nothing to do.
        frequencyEditor->onEscapeKey = [this] { frequencyEditor->setVisible (false); };
        frequencyEditor->setTitle ("Filter frequency");
        addAndMakeVisible (*frequencyEditor);
    }

    const auto label = highPass ? hpLabelArea : lpLabelArea;
    frequencyEditor->setBounds (label.getX() - 10, label.getY() - 4, label.getWidth() + 20, label.getHeight() + 8);
    frequencyEditor->setText (frequencyText (highPass ? filters.hpFreq : filters.lpFreq, 2), false);
    frequencyEditor->setVisible (true);
    // The focus is taken only when the editor is actually on screen.
    if (frequencyEditor->isShowing())
        frequencyEditor->grabKeyboardFocus();
}

void AnalyzerFilterControls::commitFrequencyEditor()
{
    if (frequencyEditor == nullptr || ! frequencyEditor->isVisible())
        return;

    const auto text = frequencyEditor->getText().trim().toLowerCase();

    // Hidden first: hiding takes the keyboard focus away, which calls back here.
    frequencyEditor->setVisible (false);

    // "2.5k" is kilohertz; otherwise the leading number counts, so "1.5kHz" reads as 1.5 Hz.
    const auto value = text.endsWith ("k") ? text.dropLastCharacters (1).getDoubleValue() * 1000.0 : text.getDoubleValue();

    // Text with no number, or zero, is ignored. Typed values are clamped to 20–2000 Hz for
    // high-pass and 20–20000 Hz for low-pass, so "2.5k" sets a high-pass to 2000. Each accepted
    // entry is one gesture of its own.
    if (value > 0.0 && parameters != nullptr)
        if (auto* parameter = frequencyParameter (editingHighPass))
        {
            parameter->beginChangeGesture();
            setFrequencyParameter (editingHighPass, (float) juce::jlimit (20.0, editingHighPass ? 2000.0 : 20000.0, value));
            parameter->endChangeGesture();
        }
}
} // namespace Quorvane
