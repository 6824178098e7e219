/*
 * Checks QuorvaneLookAndFeel by painting its drawing methods into images and reading back pixel
 * alphas and hues, and by comparing its colour table against fixed ARGB values. Most tests call a
 * draw method directly through paintImage. The label, combo box and rotary slider tests instead
 * attach the look-and-feel to a real component, render it with renderControl and detach it again
 * at the end. Expected alphas are rounded products of palette colours and fractions, so a rounding
 * change of one unit fails the exact comparisons. Several tests also pass their images, under a
 * name such as laf-popup-menu, to writeOnFrame or renderControl.
 */
#include <gtest/gtest.h>

#include "../support/ControlPictures.h"
#include "displays/Palette.h"
#include "displays/QuorvaneLookAndFeel.h"

#include <cmath>

namespace Quorvane
{
namespace
{
    using QuorvaneTestSupport::countHue;
    using QuorvaneTestSupport::hasHue;
    using QuorvaneTestSupport::maxAlpha;
    using QuorvaneTestSupport::paintImage;
    using QuorvaneTestSupport::pixelNear;

    // The rotary arc runs from 1.25π (down-left) to 2.75π (down-right). That is a 1.5π sweep whose
    // midpoint, 2π, points straight up, which is where the value 0.5 puts the pointer.
    constexpr float startAngle = 1.25f * juce::MathConstants<float>::pi;
    constexpr float endAngle = 2.75f * juce::MathConstants<float>::pi;

    // A point at distance d from (cx, cy) in the direction of a rotary angle (0 is straight up,
    // clockwise), as the rotary slider measures its angles.
    juce::Point<int> pointAt (float cx, float cy, float angle, float d)
    {
        // Screen y grows downward, so the cosine is subtracted: angle 1.5π with d = 36 from (50,
        // 50) gives (14, 50), the left of the dial.
        return { juce::roundToInt (cx + d * std::sin (angle)), juce::roundToInt (cy - d * std::cos (angle)) };
    }

    // gtest builds a new fixture for each test, so each test gets its own look-and-feel and no
    // colour change carries over.
    class LookAndFeelTest : public ::testing::Test
    {
    protected:
        QuorvaneLookAndFeel lookAndFeel;
    };
} // namespace

TEST_F (LookAndFeelTest, ColourTableTakesPaletteColoursAtRoundedAlphas)
{
    struct Case
    {
        int id;
        juce::uint32 argb;
    };
    // Each expected value is a whole ARGB word, so the colour and its rounded alpha byte must both
    // match exactly.
    const Case cases[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff0a0a0c },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000 },
        { juce::ComboBox::arrowColourId, 0x00000000 },
        { juce::PopupMenu::backgroundColourId, 0xff1a1a1a },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x3338c9e0 },
        { juce::TextEditor::backgroundColourId, 0x1f1a1c20 },
        { juce::TextEditor::outlineColourId, 0x141a1c20 },
        { juce::TooltipWindow::outlineColourId, 0x4c38c9e0 },
        { juce::ToggleButton::tickDisabledColourId, 0xff707580 },
    };

    // The id is printed in hex on failure because JUCE colour ids are hex constants.
    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.findColour (c.id).getARGB(), c.argb) << "colour id 0x" << std::hex << c.id;
}

TEST_F (LookAndFeelTest, ButtonBackgroundBrightensWhenHighlightedAndCapsWhenPressed)
{
    juce::TextButton button ("SPECTRAL");
    button.setSize (80, 28);
    // Highlighting raises the 200 fill to 230, and pressing takes it to the full 255 whether or
    // not the button is also highlighted.
    const auto fill = juce::Colour (0xc8ffffff); // alpha 200

    struct Case
    {
        bool highlighted, down;
        int alpha;
    };
    for (const auto& c : { Case { false, false, 200 }, Case { true, false, 230 }, Case { false, true, 255 },
                           Case { true, true, 255 } })
    {
        const auto image = paintImage (80, 28, [&] (juce::Graphics& g)
                                       { lookAndFeel.drawButtonBackground (g, button, fill, c.highlighted, c.down); });
        // The centre pixel of the 80 by 28 button lies inside the fill, away from its edges.
        EXPECT_EQ (image.getPixelAt (40, 14).getAlpha(), c.alpha) << "highlighted " << c.highlighted << " down " << c.down;
    }
}

TEST_F (LookAndFeelTest, ToggleButtonFillFollowsStateAndHighlight)
{
    juce::ToggleButton button ("HP");
    button.setSize (40, 18);

    struct Case
    {
        bool on, highlighted;
        juce::Colour hue;
        int alpha;
    };
    // Off and highlighted: 31 / 255 + 0.05 of full alpha is 43.75, which rounds to 44.
    const Case cases[] = {
        { false, false, Palette::surface, 31 },
        { false, true, Palette::surface, 44 },
        { true, false, Palette::accent, 64 },
        { true, true, Palette::accent, 77 },
    };

    // A strip four buttons high collects each case at y = 18 × i, so one picture shows all four
    // states.
    juce::Image strip (juce::Image::ARGB, 40, 18 * 4, true);
    for (int i = 0; i < 4; ++i)
    {
        const auto& c = cases[i];
        // The on/off state is set on the button itself, because only highlight and down are passed
        // to drawToggleButton.
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto image = paintImage (40, 18, [&] (juce::Graphics& g)
                                       { lookAndFeel.drawToggleButton (g, button, c.highlighted, false); });
        // Pixel (3, 9) lies on the fill at mid-height, to the left of the caption.
        const auto fillPixel = image.getPixelAt (3, 9);
        EXPECT_EQ (fillPixel.getAlpha(), c.alpha) << "case " << i;
        EXPECT_TRUE (hasHue (fillPixel, c.hue, 8)) << "case " << i << " " << fillPixel.toDisplayString (true);

        // The caption over the fill: opaque accent when on, dim grey at alpha 178 when off.
        const auto caption = c.on ? Palette::accent : Palette::withAlpha (Palette::textDim, 178);
        // The brightest pixel in the caption area should equal the caption colour composited over
        // the fill pixel, to within one unit of rounding.
        EXPECT_NEAR (maxAlpha (image, { 12, 4, 16, 10 }), fillPixel.overlaidWith (caption).getAlpha(), 1) << "case " << i;

        juce::Graphics g (strip);
        g.drawImageAt (image, 0, 18 * i);
    }
    QuorvaneTestSupport::writeOnFrame (strip, "laf-toggle-buttons", 4);
}

TEST_F (LookAndFeelTest, PopupMenuItemSizesAreFixedByTheirText)
{
    int width = 0, height = 0;
    lookAndFeel.getIdealPopupMenuItemSize ("Linear", false, 17, width, height);
    // The width is the ceiling of the 12-point text width plus 41 pixels of fixed padding, so only
    // the text decides it.
    EXPECT_EQ (width, (int) std::ceil (juce::Font (12.0f).getStringWidthFloat ("Linear")) + 41);
    EXPECT_EQ (height, 22);

    lookAndFeel.getIdealPopupMenuItemSize ("Linear", false, 40, width, height);
    EXPECT_EQ (height, 22) << "the standard item height is ignored";

    // For a separator the text is ignored and the size is a fixed 50 by 9.
    lookAndFeel.getIdealPopupMenuItemSize ("ignored", true, 17, width, height);
    EXPECT_EQ (width, 50);
    EXPECT_EQ (height, 9);
}

TEST_F (LookAndFeelTest, PopupMenuItemsDrawHighlightTickSeparatorAndSubMenuMark)
{
    const juce::Rectangle<int> item { 0, 0, 140, 22 };

    // After the area come the separator, active, highlighted, ticked and has-sub-menu flags, so
    // this item sets every flag except separator.
    const auto highlighted = paintImage (140, 22, [&] (juce::Graphics& g)
    { lookAndFeel.drawPopupMenuItem (g, item, false, true, true, true, true, "Linear", "Ctrl+L", nullptr, nullptr); });
    // Pixel (6, 11) is inside the highlight but left of the tick dot at x = 17.
    EXPECT_EQ (highlighted.getPixelAt (6, 11).getAlpha(), 56);
    EXPECT_TRUE (hasHue (highlighted.getPixelAt (6, 11), Palette::accent, 8));
    EXPECT_EQ (highlighted.getPixelAt (17, 11).getARGB(), Palette::accent.getARGB()) << "the tick dot";
    EXPECT_EQ (highlighted.getPixelAt (3, 11).getAlpha(), 0) << "the highlight keeps 4 pixels to the side";
    EXPECT_GT (maxAlpha (highlighted, { 26, 4, 40, 14 }), 200) << "the item text";
    EXPECT_GT (highlighted.getPixelAt (128, 11).getAlpha(), 150) << "the sub-menu arrow";
    // The shortcut text is not drawn: right of the text there is only the highlight.
    EXPECT_EQ (maxAlpha (highlighted, { 80, 3, 40, 16 }), 56);

    const auto plain = paintImage (140, 22, [&] (juce::Graphics& g)
    { lookAndFeel.drawPopupMenuItem (g, item, false, false, false, false, false, "Linear", {}, nullptr, nullptr); });
    // With every flag off, the first 26 columns stay empty; this is where the highlight edge and
    // the tick would otherwise be.
    EXPECT_EQ (maxAlpha (plain, { 0, 0, 26, 22 }), 0) << "no highlight and no tick";
    EXPECT_LE (maxAlpha (plain), 102) << "inactive text is dim";
    // The maximum alpha must lie between 90 and 102, and 102 is 40 percent of 255.
    EXPECT_GE (maxAlpha (plain), 90);

    const auto separator = paintImage (50, 9, [&] (juce::Graphics& g)
    { lookAndFeel.drawPopupMenuItem (g, { 0, 0, 50, 9 }, true, true, false, false, false, {}, {}, nullptr, nullptr); });
    // The separator is a single row at y = 4, the middle of the 9 rows. It runs from x = 9 to x =
    // 40, leaving 9 pixels free at each end.
    EXPECT_EQ (separator.getPixelAt (9, 4).getAlpha(), 38);
    EXPECT_EQ (separator.getPixelAt (40, 4).getAlpha(), 38);
    EXPECT_EQ (separator.getPixelAt (41, 4).getAlpha(), 0);
    EXPECT_EQ (separator.getPixelAt (8, 4).getAlpha(), 0);
    EXPECT_EQ (maxAlpha (separator, { 0, 0, 50, 4 }), 0);
    EXPECT_EQ (maxAlpha (separator, { 0, 5, 50, 4 }), 0);
}

TEST_F (LookAndFeelTest, PopupMenuPicture)
{
    // A whole menu as the release and preset menus use it: a section header, items, a tick, a
    // highlight, a separator and a sub-menu.
    const auto image = paintImage (170, 140, [&] (juce::Graphics& g)
    {
        // The background is drawn first so the later fills blend over it. The rows stack as a menu
        // lays them out: a 22-pixel header at y = 4, then 22-pixel items, with a 9-pixel separator
        // at y = 70.
        lookAndFeel.drawPopupMenuBackground (g, 170, 140);
        lookAndFeel.drawPopupMenuSectionHeader (g, { 0, 4, 170, 22 }, "Factory");
        lookAndFeel.drawPopupMenuItem (g, { 0, 26, 170, 22 }, false, true, false, true, false, "Init", {}, nullptr, nullptr);
        lookAndFeel.drawPopupMenuItem (g, { 0, 48, 170, 22 }, false, true, true, false, false, "Kick Pump", {}, nullptr, nullptr);
        lookAndFeel.drawPopupMenuItem (g, { 0, 70, 170, 9 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        lookAndFeel.drawPopupMenuItem (g, { 0, 79, 170, 22 }, false, true, false, false, true, "More", {}, nullptr, nullptr);
        lookAndFeel.drawPopupMenuItem (g, { 0, 101, 170, 22 }, false, false, false, false, false, "Delete", {}, nullptr, nullptr);
    });
    QuorvaneTestSupport::writeOnFrame (image, "laf-popup-menu", 3);

    // (85, 60) lies in the highlighted Kick Pump row (y 48 to 70), so it should show the accent at
    // alpha 56 over the surface.
    EXPECT_TRUE (pixelNear (image, 85, 60, Palette::surface.overlaidWith (Palette::withAlpha (Palette::accent, 56))))
        << "highlight over the panel";
    EXPECT_TRUE (pixelNear (image, 11, 16, Palette::surface.overlaidWith (Palette::withAlpha (Palette::accent, 178)), 3))
        << "section marker";
    // Row 25 is the last row of the header rectangle, which is where the divider sits.
    EXPECT_TRUE (pixelNear (image, 40, 25, Palette::surface.overlaidWith (Palette::withAlpha (Palette::accent, 41)), 3))
        << "section divider";
    // Column 0 is the edge of the background, so the outline there adds green above the plain
    // surface.
    EXPECT_GT (image.getPixelAt (0, 70).getGreen(), Palette::surface.getGreen() + 20) << "accent outline";
}

TEST_F (LookAndFeelTest, LabelTextAlphaFallsToFortyPercentWhenDisabled)
{
    juce::Label label ({}, "MM");
    label.setLookAndFeel (&lookAndFeel);
    label.setFont (juce::Font (30.0f, juce::Font::bold));
    label.setJustificationType (juce::Justification::centred);
    label.setSize (80, 40);

    // The enabled text peaks at alpha 242; when disabled it drops to 102, which is 40 percent of
    // 255.
    EXPECT_EQ (maxAlpha (QuorvaneTestSupport::renderControl (label, "laf-label-enabled")), 242);
    label.setEnabled (false);
    EXPECT_EQ (maxAlpha (QuorvaneTestSupport::renderControl (label, "laf-label-disabled")), 102);
    // Detaching leaves the label holding no pointer to the fixture's look-and-feel.
    label.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, ComboBoxShowsItsTextCentredWithoutArrowOrOutline)
{
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.addItem ("Init", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setSize (200, 28);

    const auto image = QuorvaneTestSupport::renderControl (box, "laf-combo-box", 2);

    // left starts past the right edge and right starts before the left edge. If no pixel counts as
    // text, right stays below left and the assertion below stops the test.
    int left = 200, right = -1;
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 200; ++x)
            if (image.getPixelAt (x, y).getRed() > 40) // brighter than the dark veil: text
                left = juce::jmin (left, x), right = juce::jmax (right, x);

    ASSERT_GE (right, left) << "the text is drawn";
    // The midpoint of the first and last bright columns must fall within 2 pixels of the box's
    // centre column, 100.
    EXPECT_NEAR ((left + right) / 2.0, 100.0, 2.0) << "centred";
    EXPECT_LT (right - left, 40) << "only the short text: no arrow at the right end";
    // (100, 2) near the top edge and (190, 14), where an arrow would sit, both read as the plain
    // veil.
    EXPECT_TRUE (pixelNear (image, 100, 2, Palette::backgroundVeil)) << "filled with the veil, no outline";
    EXPECT_TRUE (pixelNear (image, 190, 14, Palette::backgroundVeil)) << "no arrow";
    EXPECT_GT (countHue (image, image.getBounds(), Palette::textDim, 200), 10);
    box.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, RotarySliderShowsValueArcOnlyAbovePositionZeroAndAlwaysThePointer)
{
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lookAndFeel);
    // The true flag makes the slider stop at both ends instead of wrapping round.
    slider.setRotaryParameters (startAngle, endAngle, true);
    slider.setRange (0.0, 1.0);
    slider.setSize (100, 100);

    const float r = 36.0f; // 0.36 of the 100-pixel side
    // left at 1.5π is (14, 50) and top at 2π is (50, 14); both points lie on the track radius.
    const auto left = pointAt (50.0f, 50.0f, 1.5f * juce::MathConstants<float>::pi, r);
    const auto top = pointAt (50.0f, 50.0f, 2.0f * juce::MathConstants<float>::pi, r);

    slider.setValue (0.0, juce::dontSendNotification);
    const auto atZero = QuorvaneTestSupport::renderControl (slider, "laf-rotary-zero", 2);
    // The pointer is sampled at 0.7 of the radius along the start angle, which is about (32, 68).
    const auto pointerAtZero = pointAt (50.0f, 50.0f, startAngle, 0.7f * r);
    EXPECT_TRUE (hasHue (atZero.getPixelAt (pointerAtZero.x, pointerAtZero.y), Palette::accent, 4));
    // The pointer at alpha 230 (not hovered) over its glow at 63.
    EXPECT_NEAR (atZero.getPixelAt (pointerAtZero.x, pointerAtZero.y).getAlpha(),
                 Palette::withAlpha (Palette::accent, 63).overlaidWith (Palette::withAlpha (Palette::accent, 230)).getAlpha(), 1);
    for (const auto p : { left, top })
    {
        EXPECT_TRUE (hasHue (atZero.getPixelAt (p.x, p.y), juce::Colours::white, 12)) << "only the white track";
        // At value zero no value arc is drawn, so the track points show only faint white.
        EXPECT_LE (atZero.getPixelAt (p.x, p.y).getAlpha(), 26);
    }

    slider.setValue (0.5, juce::dontSendNotification);
    const auto atHalf = QuorvaneTestSupport::renderControl (slider, "laf-rotary-half", 2);
    // At 0.5 the arc spans 1.25π to 2π, which covers the left point at 1.5π.
    EXPECT_TRUE (hasHue (atHalf.getPixelAt (left.x, left.y), Palette::accent, 8)) << "value arc on the left";
    EXPECT_GE (atHalf.getPixelAt (left.x, left.y).getAlpha(), 230);
    EXPECT_TRUE (hasHue (atHalf.getPixelAt (50, 50 - 25), Palette::accent, 4)) << "pointer straight up";
    // 2.25π, about (75, 25), lies past the value at 2π, so only the track shows there.
    const auto pastValue = pointAt (50.0f, 50.0f, 2.25f * juce::MathConstants<float>::pi, r);
    EXPECT_LE (atHalf.getPixelAt (pastValue.x, pastValue.y).getAlpha(), 26) << "no value arc past the value";
    EXPECT_EQ (atHalf.getPixelAt (50, 50).getAlpha(), 0) << "the centre stays empty";
    slider.setLookAndFeel (nullptr);
}
} // namespace Quorvane
