/*
 * Binds five knobs to one trigger input's parameters, whose IDs are inputParamID (inputIndex,
 * suffix). bindInput drops and recreates the slider attachments whenever the input changes. A 33
 * ms timer keeps the release knob's mode and the mute caption in step with parameters changed
 * elsewhere. The release knob has two modes, and releaseAttachment is the flag between them.
 * Non-null means time mode, with the attachment driving "_releaseTime". Null means sync mode,
 * where the knob's own callbacks and gestures write "_releaseSyncDivision".
 */
#include "ParameterPanel.h"

#include "ReleaseShapeMenuItem.h"
#include "displays/OpaqueInterior.h"
#include "displays/Palette.h"
#include "displays/ParameterMenu.h"
#include "state/ParameterIDs.h"
#include "processor/QuorvaneAudioProcessor.h"

namespace Quorvane
{
namespace
{
    // About 30 polls per second.
    constexpr int timerIntervalMs = 33;
    constexpr float cornerSize = 6.0f;
    constexpr int numReleaseShapes = 6;
    // Used when the division parameter is missing, and as the synced knob's double-click value.
    constexpr int defaultDivision = 7; // "1/8"

    const char* const amountTooltip =
        "Amount: How much to duck the main signal when this sidechain triggers (0-100%). Higher values create deeper dips.";
    const char* const attackTooltip =
        "Attack: How quickly ducking reaches full depth (0-10ms). 0ms = instant/sample-accurate for punchy transients.";
    const char* const releaseTooltip =
        "Release: How long it takes for the signal to return to normal after the sidechain stops (10-2000ms). "
        "Click 'RELEASE' to choose curve shape. Click the value to toggle tempo sync.";
    const char* const holdTooltip =
        "Hold: Keeps the signal ducked at full depth for this duration before release begins (0-50ms). "
        "Useful for sustained hits.";
    const char* const muteTooltip =
        "Mute: Inserts a window of pure silence at the start of the attack (1-50ms), snapped to the nearest zero "
        "crossing and short-faded at each end so it never clicks. The window automatically extends by the "
        "Lookahead amount, so with lookahead engaged the silence begins before the transient - useful for "
        "maximizing transient clarity. Click 'MUTE' label to toggle on/off.";
} // namespace

ParameterPanel::ParameterPanel (juce::AudioProcessorValueTreeState& state, QuorvaneAudioProcessor& owner)
    : apvts (state),
      processor (owner)
{
    amountKnob.setTextValueSuffix ("%");
    amountKnob.setTooltip (amountTooltip);
    addAndMakeVisible (amountKnob);

    attackKnob.setTextValueSuffix (" ms");
    attackKnob.setTooltip (attackTooltip);
    addAndMakeVisible (attackKnob);

    releaseKnob.setTextValueSuffix (" ms");
    releaseKnob.setTooltip (releaseTooltip);
    releaseKnob.labelClickable = true;
    // The caption click opens the curve menu, while the value click flips sync.
    releaseKnob.onLabelClicked = [this] { showReleaseShapePopup(); };
    releaseKnob.valueClickable = true;
    releaseKnob.onValueClicked = [this] { toggleReleaseSync(); };
    releaseKnob.repaint();
    addAndMakeVisible (releaseKnob);

    holdKnob.setTextValueSuffix (" ms");
    holdKnob.setTooltip (holdTooltip);
    addAndMakeVisible (holdKnob);

    muteKnob.setTextValueSuffix (" ms");
    muteKnob.setTooltip (muteTooltip);
    muteKnob.labelToggles = true;
    // The caption switch writes the separate "_muteEnabled" parameter as one gesture, 1 for on and
    // 0 for off; the knob itself stays attached to "_muteLength".
    muteKnob.onLabelToggled = [this] (bool on)
    {
        if (auto* muteEnabled = parameter (ParamIDs::muteEnabled))
            setParameterAsGesture (*muteEnabled, on ? 1.0f : 0.0f);
    };
    muteKnob.repaint();
    // The switch is part of what the knob offers screen readers.
    muteKnob.invalidateAccessibilityHandler();
    addAndMakeVisible (muteKnob);

    // Attaches before the timer starts, so the first tick already sees the bound knobs.
    bindInput();
    startTimer (timerIntervalMs);
}

ParameterPanel::~ParameterPanel()
{
    // Stops the timer first so no tick touches the attachments while they are being released, then
    // releases them while the knobs still exist.
    stopTimer();
    amountAttachment.reset();
    attackAttachment.reset();
    releaseAttachment.reset();
    holdAttachment.reset();
    muteLengthAttachment.reset();
}

juce::RangedAudioParameter* ParameterPanel::parameter (const char* suffix) const
{
    // Null when the ID is not in the state, for example for a missing input index.
    return apvts.getParameter (inputParamID (inputIndex, suffix));
}

std::unique_ptr<ParameterPanel::SliderAttachment> ParameterPanel::attach (const char* suffix, QuorvaneKnob& knob)
{
    const auto id = inputParamID (inputIndex, suffix);
    // With no such parameter the knob is left unattached instead of getting an attachment.
    if (apvts.getParameter (id) == nullptr)
        return {};

    return std::make_unique<SliderAttachment> (apvts, id, knob);
}

void ParameterPanel::setInputIndex (int index)
{
    // Choosing the current input again rebinds nothing.
    if (index == inputIndex)
        return;

    inputIndex = index;
    bindInput();
    repaint();
}

void ParameterPanel::bindInput()
{
    // Drops every old attachment first, so each knob is bound to only one input's parameter at a
    // time.
    amountAttachment.reset();
    attackAttachment.reset();
    releaseAttachment.reset();
    holdAttachment.reset();
    muteLengthAttachment.reset();

    amountAttachment = attach (ParamIDs::duckAmount, amountKnob);
    attackAttachment = attach (ParamIDs::attackTime, attackKnob);
    releaseAttachment = attach (ParamIDs::releaseTime, releaseKnob);
    // If the new input is synced, updateReleaseSyncDisplay below finds this fresh attachment and
    // switches the knob to division mode.
    releaseKnob.setParameter (parameter (ParamIDs::releaseTime));
    holdAttachment = attach (ParamIDs::holdTime, holdKnob);
    muteLengthAttachment = attach (ParamIDs::muteLength, muteKnob);
    amountKnob.setParameter (parameter (ParamIDs::duckAmount));
    attackKnob.setParameter (parameter (ParamIDs::attackTime));
    holdKnob.setParameter (parameter (ParamIDs::holdTime));
    muteKnob.setParameter (parameter (ParamIDs::muteLength));

    showMuteEnabled();
    muteKnob.repaint();
    updateReleaseSyncDisplay();
}

void ParameterPanel::showMuteEnabled()
{
    // Null when the ID is unknown; the caption then keeps its last state.
    const auto* muteEnabled = apvts.getRawParameterValue (inputParamID (inputIndex, ParamIDs::muteEnabled));
    if (muteEnabled == nullptr)
        return;

    // The switch counts as on above 0.5.
    const auto on = muteEnabled->load() > 0.5f;
    // Repaints only on a change, since the timer calls this every 33 ms.
    if (on == muteKnob.toggledOn)
        return;

    muteKnob.toggledOn = on;
    muteKnob.repaint();
}

//==============================================================================
void ParameterPanel::updateReleaseSyncDisplay()
{
    const auto* syncEnabled = apvts.getRawParameterValue (inputParamID (inputIndex, ParamIDs::releaseSyncEnabled));
    // No host tempo means time mode, even while the sync parameter is on.
    const auto synced = processor.isHostTempoValid() && syncEnabled != nullptr && syncEnabled->load() > 0.5f;

    if (synced)
    {
        const auto* storedDivision = apvts.getRawParameterValue (inputParamID (inputIndex, ParamIDs::releaseSyncDivision));
        // The raw value is the plain division index, truncated to an int.
        const auto division = storedDivision != nullptr ? (int) storedDivision->load() : defaultDivision;

        releaseKnob.setDisplayText (releaseDivisionName (division));
        if (! releaseKnob.syncIndicator)
        {
            releaseKnob.syncIndicator = true;
            releaseKnob.repaint();
        }

        // A non-null attachment means the knob is still in time mode, so this block runs once per
        // switch into sync, not on every tick.
        if (releaseAttachment != nullptr)
        {
            // From time to sync: the knob walks the twelve divisions; "_releaseTime" keeps its value.
            releaseAttachment.reset();
            // One whole step per division; the knob's old time range and value are replaced.
            releaseKnob.setRange (0.0, (double) (kNumReleaseDivisions - 1), 1.0);
            releaseKnob.setValue ((double) division, juce::dontSendNotification);
            releaseKnob.setDoubleClickReturnValue (true, (double) defaultDivision);
            releaseKnob.onValueChange = [this]
            {
                const auto chosen = (int) releaseKnob.getValue();
                if (auto* divisionParameter = parameter (ParamIDs::releaseSyncDivision))
                    divisionParameter->setValueNotifyingHost ((float) chosen / (float) (kNumReleaseDivisions - 1));
                releaseKnob.setDisplayText (releaseDivisionName (chosen));
            };
            // Without an attachment the knob's own gestures are the division's.
            releaseKnob.onDragStart = [this] { if (auto* d = parameter (ParamIDs::releaseSyncDivision)) d->beginChangeGesture(); };
            releaseKnob.onDragEnd = [this] { if (auto* d = parameter (ParamIDs::releaseSyncDivision)) d->endChangeGesture(); };
            releaseKnob.setParameter (parameter (ParamIDs::releaseSyncDivision));
            // Typed text is matched to a division name, trimmed and case-insensitive; unknown text
            // gives nullopt.
            releaseKnob.parseText = [] (const juce::String& text) -> std::optional<double>
            {
                for (int d = 0; d < kNumReleaseDivisions; ++d)
                    if (text.trim().equalsIgnoreCase (releaseDivisionName (d)))
                        return (double) d;
                return std::nullopt;
            };
        }
        // Sync mode skips the time-mode restore below.
        return;
    }

    releaseKnob.setDisplayText ({});
    if (releaseKnob.syncIndicator)
    {
        releaseKnob.syncIndicator = false;
        releaseKnob.repaint();
    }
    // Cleared on every time-mode pass, so the division writer never fires while the attachment
    // drives the knob.
    releaseKnob.onValueChange = nullptr;

    // A null attachment here means the knob is leaving sync mode.
    if (releaseAttachment == nullptr)
    {
        releaseKnob.endBurst();
        // The division's gesture callbacks are removed before the time attachment takes the knob
        // back.
        releaseKnob.onDragStart = nullptr;
        releaseKnob.onDragEnd = nullptr;
        releaseKnob.parseText = nullptr;
        releaseAttachment = attach (ParamIDs::releaseTime, releaseKnob); // restores the time range and value
        releaseKnob.setParameter (parameter (ParamIDs::releaseTime));
    }
}

void ParameterPanel::toggleReleaseSync()
{
    // Without a host tempo the value click does nothing, matching the display, which cannot show
    // sync then.
    if (! processor.isHostTempoValid())
        return;

    auto* syncEnabled = parameter (ParamIDs::releaseSyncEnabled);
    if (syncEnabled == nullptr)
        return;

    // The normalised value; above 0.5 counts as on.
    const auto on = syncEnabled->getValue() > 0.5f;
    setParameterAsGesture (*syncEnabled, on ? 0.0f : 1.0f);
    // Updates at once instead of waiting up to 33 ms for the next tick.
    updateReleaseSyncDisplay();
}

//==============================================================================
juce::PopupMenu ParameterPanel::createReleaseShapeMenu() const
{
    const auto* storedShape = apvts.getRawParameterValue (inputParamID (inputIndex, ParamIDs::releaseShape));
    // Shape 0 is ticked if the parameter is missing.
    const auto current = storedShape != nullptr ? (int) storedShape->load() : 0;
    const auto names = releaseShapeNames();

    juce::PopupMenu menu;
    for (int shape = 0; shape < numReleaseShapes; ++shape)
    {
        // The item's name and tick are what screen readers announce; the custom component draws.
        juce::PopupMenu::Item item (names[shape]);
        // IDs start at 1 because a popup result of 0 means the menu was dismissed.
        item.itemID = shape + 1;
        item.isTicked = shape == current;
        // The item takes ownership of the component through its reference-counted pointer.
        item.customComponent = new ReleaseShapeMenuItem (shape, names[shape], shape == current);
        menu.addItem (std::move (item));
    }
    return menu;
}

void ParameterPanel::applyReleaseShapeChoice (int result)
{
    // 0 is a dismissed menu.
    if (result < 1)
        return;

    if (auto* shape = parameter (ParamIDs::releaseShape))
        setParameterAsGesture (*shape, (float) (result - 1) / (float) (numReleaseShapes - 1));
}

void ParameterPanel::showReleaseShapePopup()
{
    const auto options = juce::PopupMenu::Options().withTargetComponent (&releaseKnob).withMinimumWidth (140);
    // The pointer turns null if the panel is deleted while the menu is open.
    const juce::Component::SafePointer<ParameterPanel> safeThis (this);

    // The menu may outlive the panel (the editor closes while it is open).
    createReleaseShapeMenu().showMenuAsync (options, [safeThis] (int result)
    {
        if (safeThis != nullptr)
            safeThis->applyReleaseShapeChoice (result);
    });
}

//==============================================================================
void ParameterPanel::timerCallback()
{
    // Each tick brings both parameter-driven displays up to date.
    updateReleaseSyncDisplay();
    showMuteEnabled();
}

juce::RectangleList<int> ParameterPanel::getOpaqueArea() const
{
    // Inside the rounded corners, the area the background fill covers.
    return roundedRectangleInterior (getLocalBounds(), cornerSize);
}

void ParameterPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // The background is drawn first, then the 1-pixel border over it.
    fillRoundedBackground (g, getLocalBounds(), cornerSize, Palette::panel);
    g.setColour (Palette::hairline);
    // Inset by half a pixel so the 1-pixel line falls on whole pixels; jmax stops a negative size
    // in a window narrower than a pixel.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), cornerSize, 1.0f);
}

void ParameterPanel::resized()
{
    // Five columns with four gaps of 10 between 24-pixel margins; each column takes what the
    // previous ones left, so the fifth absorbs the rounding remainder.
    const auto c0 = juce::jmax (0, getWidth() - 48);
    // Example: width 732 gives c0 = 684 and d = (684 - 40) / 5 = 128.
    const auto d = (c0 - 40) / 5;
    const auto h = juce::jmax (0, getHeight() - 20);
    // The knob side fits the height less 8, the column less 4, and the design side.
    const auto k = juce::jmin (h - 8, d - 4, (int) QuorvaneKnob::designSide);
    // Centred in the height below a 10-pixel top inset.
    const auto y = (h - k) / 2 + 10;

    // Left to right, hold comes before release.
    QuorvaneKnob* const columns[] = { &amountKnob, &attackKnob, &holdKnob, &releaseKnob, &muteKnob };
    auto left = c0;
    auto x = 24;
    // For width 732 the columns start at x = 24, 162, 300, 438 and 576, and the last one is 684 -
    // 4 × 138 = 132 wide.
    for (int i = 0; i < 5; ++i)
    {
        const auto isLast = i == 4;
        const auto width = isLast ? left : juce::jmin (left, d);
        // In a narrow panel the gap shrinks to whatever is left.
        const auto gap = isLast ? 0 : juce::jmin (left - width, 10);
        // Each knob is centred in its column.
        columns[i]->setBounds (x + (width - k) / 2, y, k, k);
        x += width + gap;
        left -= width + gap;
    }
}
} // namespace Quorvane
