/*
 * Draws a rotary knob with its caption above the dial and its value text below, and routes presses
 * on those texts to their own actions before the slider's drag. paint works out the boxes with
 * layoutFor and stores the caption and value rectangles; mouseDown, mouseDoubleClick and the value
 * box's placement read them as click targets, so hit-testing follows the last paint. A press on a
 * plain value only sets pressedOnValue, and mouseUp opens the value box when that press ended
 * without a drag. While the caption switch is off, the dial is dimmed and isLocked reports true.
 */
#include "QuorvaneKnob.h"

#include "displays/Palette.h"

namespace Quorvane
{
namespace
{
    // Opacity of the dial layer, and factor on the value text's alpha, while the caption switch is
    // off; the caption itself is not dimmed.
    constexpr float inactiveOpacity = 0.35f;
    // The note symbol painted beside the value when syncIndicator is set.
    constexpr juce::juce_wchar eighthNote = 0x266a;
} // namespace

QuorvaneKnob::QuorvaneKnob (const juce::String& captionText)
    : caption (captionText)
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // The first letter goes upper case and the rest lower, so a caption "ATTACK" gives the title
    // "Attack".
    setTitle (captionText.substring (0, 1).toUpperCase() + captionText.substring (1).toLowerCase());
    // The value box opens where the value is written (as last painted), in the parent's coordinates.
    valueEditorArea = [this]
    {
        // Before the first paint valueBounds is still empty, so the layout is worked out from the
        // current size instead.
        const auto value = valueBounds.isEmpty() ? layoutFor ((float) getWidth(), (float) getHeight()).value : valueBounds;
        // 75 % of the value row, but at least 60 pixels and never wider than the row: a 100-pixel
        // row gives 75, a 70-pixel row 60, a 50-pixel row 50.
        const auto width = juce::jmin (value.getWidth(), juce::jmax (60.0f, value.getWidth() * 0.75f));
        return value.withSizeKeepingCentre (width, value.getHeight()).getSmallestIntegerContainer() + getPosition();
    };
    // No built-in text box, because paint writes the value text itself under the dial.
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The sweep is 1.5 pi (270 degrees), and dragging stops at its ends instead of wrapping round.
    setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
}

void QuorvaneKnob::setDisplayText (const juce::String& text)
{
    // Skips the repaint when the text is unchanged, so callers may set it on every update.
    if (text == displayText)
        return;

    displayText = text;
    repaint();
}

juce::Colour QuorvaneKnob::captionColour() const
{
    // A caption switch is accent while on; while off it uses the text colour, brighter under the
    // mouse.
    if (labelToggles)
        return toggledOn ? Palette::accent : Palette::withAlphaFraction (Palette::text, hovered ? 0.95 : 0.85);

    if (labelClickable)
        return hovered ? Palette::accent : Palette::withAlphaFraction (Palette::text, 0.7);

    return Palette::withAlphaFraction (Palette::text, hovered ? 0.95 : 0.7);
}

//==============================================================================
QuorvaneKnob::Layout QuorvaneKnob::layoutFor (float w, float h) noexcept
{
    Layout layout;
    // t is the smaller side as a share of designSide, capped at 1, so boxes at or above the design
    // size keep the design measures. For 55 x 80: t = 0.5, font max(7, 5.5) = 7, caption max(7,
    // 10) = 10, gap 1, value row 9 at y 71, dial from y 12 with height 60 − 1 − 2 = 57.
    const auto t = juce::jlimit (0.0f, 1.0f, juce::jmin (w, h) / designSide);
    layout.fontHeight = juce::jmax (minimumFontHeight, 11.0f * t);

    const auto shrunk = [t, &layout] (float designLength)
    {
        // Scaled lengths never drop below the font height, so text still fits its row.
        return t < 1.0f ? juce::jmax (layout.fontHeight, designLength * t) : designLength;
    };

    // Each row is clamped to the height still left, taken in order: caption, gap, value.
    layout.caption = { 0.0f, 0.0f, w, juce::jmin (h, shrunk (20.0f)) };
    auto rest = h - layout.caption.getHeight();

    const auto gap = juce::jmin (rest, 2.0f * t);
    rest -= gap;

    const auto vh = juce::jmin (rest, shrunk (18.0f));
    // The value row sits at the bottom of the box; what lies between it and the caption and gap is
    // dial space.
    layout.value = { 0.0f, h - vh, w, vh };

    const auto dialSpace = rest - vh;
    const auto dialY = juce::roundToInt (layout.caption.getHeight() + gap + 2.0f * t);
    // Two pixels of margin at each side.
    const auto dialW = juce::roundToInt (juce::jmax (0.0f, w - 4.0f));
    // The dial starts 2t under the gap and ends 4t above the value row (24..88 over a value at 92
    // at design size); jmax keeps the height at 0 when the box is too short for a dial.
    const auto dialH = juce::roundToInt (juce::jmax (0.0f, dialSpace - juce::jmin (dialSpace, 2.0f * t) - 4.0f * t));
    layout.dial = { 2, dialY, dialW, dialH };
    return layout;
}

void QuorvaneKnob::paint (juce::Graphics& g)
{
    const auto inactive = isInactive();
    const auto opacity = inactive ? inactiveOpacity : 1.0f;

    const auto layout = layoutFor ((float) getWidth(), (float) getHeight());
    // Text and marks keep their proportions to the caption's font.
    const auto em = layout.fontHeight / 11.0f;
    // Stored for the mouse handlers and the value box's placement, which all use the rectangles
    // from the last paint.
    labelBounds = layout.caption;
    valueBounds = layout.value;

    const auto colourOfCaption = captionColour();
    g.setColour (colourOfCaption);
    // A switched-on caption is bold.
    g.setFont (juce::Font (layout.fontHeight, labelToggles && toggledOn ? juce::Font::bold : juce::Font::plain));
    g.drawText (caption, labelBounds, juce::Justification::centred, true);

    if (labelClickable)
    {
        // A small drop-down arrow right of the caption; the text width is estimated, not measured.
        const auto textWidth = (float) caption.length() * 6.5f * em;
        const auto tx = labelBounds.getCentreX() + textWidth / 2.0f + 3.0f * em;
        const auto ty = labelBounds.getCentreY() - 2.0f * em;
        juce::Path mark;
        // A downward triangle 4 em wide and 4 em tall, centred on the caption's centre line.
        mark.addTriangle (tx, ty, tx + 4.0f * em, ty, tx + 2.0f * em, ty + 4.0f * em);
        // 178 of 255, roughly 70 % opacity.
        g.setColour (colourOfCaption.withAlpha ((juce::uint8) 178));
        g.fillPath (mark);
    }

    const auto rotary = getRotaryParameters();
    const auto drawDial = [&]
    {
        const auto& dial = layout.dial;
        getLookAndFeel().drawRotarySlider (g, dial.getX(), dial.getY(), dial.getWidth(), dial.getHeight(),
                                           (float) valueToProportionOfLength (getValue()),
                                           rotary.startAngleRadians, rotary.endAngleRadians, *this);
    };

    // Only the dial goes through a transparency layer; the value text is dimmed through its
    // colour's alpha instead.
    if (inactive)
    {
        g.beginTransparencyLayer (inactiveOpacity);
        drawDial();
        g.endTransparencyLayer();
    }
    else
    {
        drawDial();
    }

    // The same text currentValueText returns.
    const auto valueText = displayText.isNotEmpty() ? displayText : getTextFromValue (getValue());
    // Accent marks a clickable value under the mouse; both colours carry the inactive opacity.
    g.setColour (valueClickable && hovered ? Palette::withAlphaFraction (Palette::accent, opacity)
                                           : Palette::withAlphaFraction (Palette::text, 0.95 * opacity));
    g.setFont (juce::Font (layout.fontHeight));
    g.drawText (valueText, valueBounds, juce::Justification::centred, true);

    if (syncIndicator)
    {
        g.setColour (Palette::withAlphaFraction (Palette::accent, 0.8));
        g.setFont (juce::Font (juce::jmax (minimumFontHeight, 10.0f * em)));
        // The note is drawn in a 12 em square whose left edge is 20 em right of the value's
        // centre, centred on its centre line.
        const auto side = (int) (12.0f * em);
        g.drawText (juce::String::charToString (eighthNote),
                    (int) (valueBounds.getCentreX() + 20.0f * em), (int) (valueBounds.getCentreY() - 6.0f * em), side, side,
                    juce::Justification::centred, true);
    }
}

//==============================================================================
void QuorvaneKnob::mouseEnter (const juce::MouseEvent& e)
{
    hovered = true;
    juce::Slider::mouseEnter (e);
    // Repaints because hover changes the caption and value colours.
    repaint();
}

void QuorvaneKnob::mouseExit (const juce::MouseEvent& e)
{
    hovered = false;
    juce::Slider::mouseExit (e); // hides the value pop-up if one is shown
    repaint();
}

void QuorvaneKnob::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // Cleared on each press, so a flag left by an earlier press cannot open the box.
    pressedOnValue = false;

    // A popup-menu press goes to the base class wherever it lands, before any caption or value
    // action.
    if (e.mods.isPopupMenu())
    {
        ControlSlider::mouseDown (e);
        return;
    }

    // Alt on the value opens the box whether or not the value is clickable; a plain press on a
    // non-clickable value is only remembered and falls through.
    if (valueBounds.contains (p) && (e.mods.isAltDown() || ! valueClickable))
    {
        if (e.mods.isAltDown())
        {
            showValueEditor();
            return;
        }
        // A press here may still start a drag; only a click opens the box.
        pressedOnValue = true;
    }

    // A caption action returns without passing the press on, so it never starts a drag.
    if (labelBounds.contains (p))
    {
        if (labelToggles)
        {
            toggleSwitch();
            return;
        }

        if (labelClickable && onLabelClicked)
        {
            onLabelClicked();
            return;
        }
    }

    // A clickable value with a callback takes the press; without a callback the press drags the
    // knob like anywhere else.
    if (valueBounds.contains (p) && valueClickable && onValueClicked)
    {
        onValueClicked();
        return;
    }

    // Reached by presses on the dial, on plain captions and on plain value text, where the drag
    // still starts.
    ControlSlider::mouseDown (e);
}

void QuorvaneKnob::mouseUp (const juce::MouseEvent& e)
{
    // The base handles the release first; the box opens only afterwards, for a press that began on
    // plain value text and never turned into a drag.
    ControlSlider::mouseUp (e);

    const auto clicked = pressedOnValue && ! e.mouseWasDraggedSinceMouseDown();
    pressedOnValue = false;
    if (clicked)
        showValueEditor();
}

void QuorvaneKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double-click on a caption or value that has a click of its own is two of those clicks.
    if (isClickTarget (e.position))
        return;

    ControlSlider::mouseDoubleClick (e);
}

bool QuorvaneKnob::isClickTarget (juce::Point<float> p) const
{
    // The value counts in every mode, since even a plain value's click opens the box.
    if (labelBounds.contains (p) && (labelToggles || (labelClickable && onLabelClicked)))
        return true;

    return valueBounds.contains (p);
}

juce::String QuorvaneKnob::currentValueText()
{
    return displayText.isNotEmpty() ? displayText : getTextFromValue (getValue());
}

std::optional<bool> QuorvaneKnob::switchState() const
{
    // nullopt means the caption is not a switch.
    if (! labelToggles)
        return std::nullopt;
    return toggledOn;
}

void QuorvaneKnob::toggleSwitch()
{
    // Does nothing unless the caption is a switch.
    if (! labelToggles)
        return;

    toggledOn = ! toggledOn;
    // The callback receives the new state; the repaint then shows it in the caption and dial.
    if (onLabelToggled)
        onLabelToggled (toggledOn);
    repaint();
}
} // namespace Quorvane
