/*
 * Defines the editor's dark style by overriding the look and feel's drawing hooks. The constructor
 * sets colour ids that framework painters read, for slider text boxes, labels, popup menu text,
 * toggles, text editors and tooltips. It also makes the combo box's built-in label and arrow
 * transparent. The overrides then draw buttons, toggles, popup menus, combo boxes, labels, rotary
 * knobs and the focus ring; several take their colours straight from Palette rather than from
 * those ids. Two helpers keep outlines on whole pixels and brighten a colour by scaling its alpha.
 */
#include "QuorvaneLookAndFeel.h"

#include "Palette.h"

#include <cmath>

namespace Quorvane
{
namespace
{
    // The half-pixel inset rectangle a one-pixel outline is stroked along, so it lands on whole pixels.
    juce::Rectangle<float> outlineArea (float width, float height) noexcept
    {
        // Sizes below one pixel clamp to zero rather than going negative.
        return { 0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f) };
    }

    // The colour's alpha scaled by factor, rounded as every palette alpha is and capped at 255.
    juce::Colour withScaledAlpha (juce::Colour colour, double factor) noexcept
    {
        // For example, a pressed button whose colour has alpha 217 asks for 217 × 1.3 ≈ 282, which
        // the cap brings to 255.
        return colour.withAlpha (Palette::alphaByte (colour.getAlpha() * factor / 255.0));
    }

    // Alpha zero, used to hide framework parts that this style draws itself or leaves out.
    const juce::Colour transparent { 0x00000000 };
} // namespace

QuorvaneLookAndFeel::QuorvaneLookAndFeel()
{
    using Palette::withAlpha;

    setColour (juce::ResizableWindow::backgroundColourId, Palette::ink);

    setColour (juce::Slider::rotarySliderFillColourId, Palette::accent);
    setColour (juce::Slider::rotarySliderOutlineColourId, Palette::surface);
    setColour (juce::Slider::thumbColourId, Palette::accent);
    setColour (juce::Slider::textBoxTextColourId, Palette::text);
    // A transparent fill and outline leave only the value text over whatever lies behind the
    // slider's text box.
    setColour (juce::Slider::textBoxBackgroundColourId, transparent);
    setColour (juce::Slider::textBoxOutlineColourId, transparent);

    setColour (juce::Label::textColourId, Palette::text);
    setColour (juce::Label::backgroundColourId, transparent);

    // The combo box draws its own text in drawComboBox; its built-in label and arrow stay invisible.
    for (const auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::textColourId,
                           juce::ComboBox::outlineColourId, juce::ComboBox::arrowColourId,
                           juce::ComboBox::buttonColourId })
        setColour (id, transparent);

    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff1a1a1a));
    setColour (juce::PopupMenu::textColourId, Palette::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, withAlpha (Palette::accent, 51));
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::text);
    setColour (juce::PopupMenu::headerTextColourId, Palette::text);

    setColour (juce::ToggleButton::textColourId, Palette::text);
    setColour (juce::ToggleButton::tickColourId, Palette::accent);
    setColour (juce::ToggleButton::tickDisabledColourId, Palette::textDim);

    setColour (juce::TextEditor::backgroundColourId, withAlpha (Palette::surface, 31));
    setColour (juce::TextEditor::textColourId, Palette::text);
    setColour (juce::TextEditor::outlineColourId, withAlpha (Palette::surface, 20));

    setColour (juce::TooltipWindow::backgroundColourId, Palette::surface);
    setColour (juce::TooltipWindow::textColourId, Palette::text);
    setColour (juce::TooltipWindow::outlineColourId, withAlpha (Palette::accent, 76));
}

//==============================================================================
void QuorvaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                const juce::Colour& backgroundColour,
                                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();

    auto fill = backgroundColour;
    // Pressed takes precedence over hover. Both brighten the colour the button supplies by raising
    // its alpha, by 30% and 15%.
    if (shouldDrawButtonAsDown)
        fill = withScaledAlpha (fill, 1.3);
    else if (shouldDrawButtonAsHighlighted)
        fill = withScaledAlpha (fill, 1.15);

    g.setColour (fill);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);

    // A toggled-on button gets the soft accent border; otherwise it gets a faint white one.
    g.setColour (button.getToggleState() ? Palette::accentSoft : Palette::withAlpha (juce::Colours::white, 20));
    g.drawRoundedRectangle (outlineArea (w, h), 5.0f, 1.0f);
}

// Draws the toggle as a rounded tab with its text centred and no tick box; the pressed state looks
// the same as the resting state.
void QuorvaneLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                            bool shouldDrawButtonAsHighlighted, bool /*shouldDrawButtonAsDown*/)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const auto on = button.getToggleState();

    auto fill = on ? Palette::withAlpha (Palette::accent, 64) : Palette::withAlpha (Palette::surface, 31);
    // Hover adds 0.05 to the alpha fraction. An on fill of 64/255 ≈ 0.25 becomes about 0.30, near
    // 77.
    if (shouldDrawButtonAsHighlighted)
        fill = Palette::withAlphaFraction (fill, fill.getAlpha() / 255.0 + 0.05);

    g.setColour (fill);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    // The on state gets a stronger 1.5 px accent outline; off gets a faint 0.5 px line.
    if (on)
    {
        g.setColour (Palette::withAlpha (Palette::accent, 102));
        g.drawRoundedRectangle (outlineArea (w, h), 4.0f, 1.5f);
    }
    else
    {
        g.setColour (Palette::withAlpha (Palette::surface, 20));
        g.drawRoundedRectangle (outlineArea (w, h), 4.0f, 0.5f);
    }

    g.setColour (on ? Palette::accent : Palette::withAlpha (Palette::textDim, 178));
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
void QuorvaneLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;

    // The area is filled before the rounded surface is drawn, so the corners outside it show ink.
    g.fillAll (Palette::ink);
    g.setColour (Palette::surface);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    g.setColour (Palette::withAlpha (Palette::accent, 102));
    g.drawRoundedRectangle (outlineArea (w, h), 3.0f, 1.0f);
}

void QuorvaneLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                             bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                             bool hasSubMenu, const juce::String& text,
                                             const juce::String& /*shortcutKeyText*/, const juce::Drawable* /*icon*/,
                                             const juce::Colour* textColour)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    const auto midY = (float) y + (float) h / 2.0f;

    // A separator is a 1 px line inset 9 px on each side, at the middle of the row. In the 9 px
    // separator row it lands at y + 4.
    if (isSeparator)
    {
        g.setColour (Palette::withAlpha (Palette::textDim, 38));
        g.fillRect (x + 9, y + h / 2, juce::jmax (w - 18, 0), 1);
        return;
    }

    // Disabled rows never highlight, so hovering a greyed host entry shows no accent.
    if (isHighlighted && isActive)
    {
        g.setColour (Palette::withAlpha (Palette::accent, 56));
        g.fillRoundedRectangle ((float) (x + 4), (float) (y + 1), (float) juce::jmax (w - 8, 0),
                                (float) juce::jmax (h - 2, 0), 3.0f);
    }

    if (isTicked)
    {
        g.setColour (Palette::accent);
        g.fillEllipse ((float) (x + 15), midY - 2.5f, 5.0f, 5.0f);
    }

    // A colour set on the item itself overrides the active and inactive defaults.
    if (textColour != nullptr)
        g.setColour (*textColour);
    else
        g.setColour (isActive ? Palette::withAlpha (Palette::text, 242) : Palette::withAlpha (Palette::textDim, 102));

    g.setFont (juce::Font (12.0f));
    // The text starts at x + 26, clear of the tick dot at x + 15, and keeps a 9 px right margin;
    // getIdealPopupMenuItemSize sizes rows to match.
    g.drawText (text, x + 26, y, juce::jmax (w - 35, 0), h, juce::Justification::centredLeft, true);

    if (hasSubMenu)
    {
        // The sub-menu arrow points right, with its tip 9 px from the row's right edge.
        const auto right = (float) (x + w);
        juce::Path arrow;
        arrow.addTriangle (right - 13.0f, midY - 3.0f, right - 13.0f, midY + 3.0f, right - 9.0f, midY);
        g.setColour (Palette::withAlpha (Palette::textDim, 178));
        g.fillPath (arrow);
    }
}

void QuorvaneLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                      const juce::String& sectionName)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    // The centre sits one pixel low to match the text, which is drawn from y + 1.
    const auto c = (float) y + (float) h / 2.0f + 1.0f;

    juce::Path marker;
    marker.addTriangle ((float) x + 9.0f, c - 2.5f, (float) x + 9.0f, c + 2.5f, (float) x + 14.0f, c);
    g.setColour (Palette::withAlpha (Palette::accent, 178));
    g.fillPath (marker);

    g.setColour (Palette::accent);
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.drawText (sectionName.toUpperCase(), x + 26, y + 1, juce::jmax (w - 35, 0), h,
                juce::Justification::centredLeft, true);

    g.setColour (Palette::withAlpha (Palette::accent, 41));
    // An accent underline on the header's bottom pixel row separates it from its items.
    g.fillRect (x + 9, y + h - 1, juce::jmax (w - 18, 0), 1);
}

void QuorvaneLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                     int /*standardMenuItemHeight*/, int& idealWidth,
                                                     int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }

    // The width is the string at the same 12 px font drawPopupMenuItem uses, plus 41: 26 before
    // the text, 9 after and 6 to spare. The w − 35 text area therefore always fits the string; a
    // 100 px string asks for 141.
    idealWidth = (int) std::ceil (juce::Font (12.0f).getStringWidthFloat (text)) + 41;
    idealHeight = 22;
}

//==============================================================================
void QuorvaneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool /*isButtonDown*/,
                                        int /*buttonX*/, int /*buttonY*/, int /*buttonW*/, int /*buttonH*/,
                                        juce::ComboBox& box)
{
    // The box's own label and arrow are transparent, so this text is the only one visible and the
    // arrow-area arguments go unused.
    g.setColour (Palette::backgroundVeil);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f);

    // A disabled box drops its text to 40% alpha.
    g.setColour (box.isEnabled() ? Palette::textDim : Palette::withAlpha (Palette::textDim, 102));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (box.getText(), 0, 0, width, height, juce::Justification::centred, true);
}

//==============================================================================
void QuorvaneLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While the label is being edited its editor shows the text, so only the background is painted
    // beneath it.
    if (label.isBeingEdited())
        return;

    const auto alphaFactor = label.isEnabled() ? 0.95f : 0.4f;
    const auto font = label.getFont();
    const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alphaFactor));
    g.setFont (font);
    // The line count is how many font heights fit, at least one. A 30 px area with an 11 px font
    // allows 2 lines.
    g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

//==============================================================================
void QuorvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPosProportional, float rotaryStartAngle,
                                            float rotaryEndAngle, juce::Slider& slider)
{
    // Geometry scales with the smaller side. An 80 × 100 slider gives s = 80 and r = 28.8, a 3.6
    // px track, an 8.4 px glow and a 4 px value line.
    const auto s = (float) juce::jmin (width, height);
    const auto cx = (float) x + (float) width / 2.0f;
    const auto cy = (float) y + (float) height / 2.0f;
    const auto r = 0.36f * s;
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    // Both checks include child components, so the mouse over the slider's text box also lights
    // the knob.
    const auto hovered = slider.isMouseOver (true);
    const auto pressed = slider.isMouseButtonDown (true);
    const auto strokeOf = [] (float lineWidth)
    {
        return juce::PathStrokeType (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    };
    const auto strong = Palette::withAlpha (Palette::accent, hovered ? 255 : 230);

    juce::Path track;
    track.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (Palette::withAlpha (juce::Colours::white, 26));
    g.strokePath (track, strokeOf (0.045f * s));

    // At zero the value arc would have no length, so it is skipped and the pointer alone marks the
    // start.
    if (sliderPosProportional > 0.0f)
    {
        juce::Path valueArc;
        valueArc.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, angle, true);
        // The wide half-alpha glow is stroked first, and the narrow strong line goes over it.
        g.setColour (withScaledAlpha (Palette::accentGlow, 0.5));
        g.strokePath (valueArc, strokeOf (0.105f * s));
        g.setColour (strong);
        g.strokePath (valueArc, strokeOf (0.05f * s));
    }

    juce::Path pointer;
    // The pointer is built straight up, along negative y, from 0.42 r to 0.98 r. It is then
    // rotated by angle and moved to the centre, matching the arc's convention of zero at twelve
    // o'clock.
    pointer.startNewSubPath (0.0f, -0.42f * r);
    pointer.lineTo (0.0f, -0.98f * r);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
    g.setColour (withScaledAlpha (Palette::accentGlow, 0.45));
    g.strokePath (pointer, strokeOf (0.095f * s));
    g.setColour (strong);
    g.strokePath (pointer, strokeOf (0.045f * s));

    // The hover ring sits 1 px outside the arc's radius and grows brighter while the mouse button
    // is down.
    if (hovered)
    {
        g.setColour (Palette::withAlpha (Palette::accent, pressed ? 38 : 20));
        g.drawEllipse (cx - (r + 1.0f), cy - (r + 1.0f), 2.0f * (r + 1.0f), 2.0f * (r + 1.0f), 2.0f);
    }
}

std::unique_ptr<juce::FocusOutline> QuorvaneLookAndFeel::createFocusOutlineForComponent (juce::Component&)
{
    struct Ring : juce::FocusOutline::OutlineWindowProperties
    {
        juce::Rectangle<int> getOutlineBounds (juce::Component& focused) override
        {
            // The bounds are in screen coordinates because the ring is drawn in its own window,
            // with 3 px of room on every side.
            return focused.getScreenBounds().expanded (3);
        }

        void drawOutline (juce::Graphics& g, int width, int height) override
        {
            g.setColour (Palette::accent);
            // Reduced by 1 px so the 1.5 px stroke stays inside the outline window.
            g.drawRoundedRectangle (juce::Rectangle<float> ((float) width, (float) height).reduced (1.0f), 4.0f, 1.5f);
        }
    };

    // Every control gets the same ring; the focused component is not consulted here.
    return std::make_unique<juce::FocusOutline> (std::make_unique<Ring>());
}
} // namespace Quorvane
