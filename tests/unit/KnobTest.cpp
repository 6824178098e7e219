#include <gtest/gtest.h>

#include "../support/ControlPictures.h"
#include "../support/SyntheticMouse.h"
#include "displays/Palette.h"
#include "displays/QuorvaneLookAndFeel.h"
#include "editor/DiscreteStepKnob.h"
#include "editor/QuorvaneKnob.h"
#include "editor/ReleaseShapeMenuItem.h"

#include <cmath>
#include <vector>

namespace Quorvane
{
namespace
{
    using QuorvaneTestSupport::countHue;
    using QuorvaneTestSupport::hasHue;
    using QuorvaneTestSupport::maxAlpha;
    using QuorvaneTestSupport::pixelNear;
    using QuorvaneTestSupport::renderControl;
    using QuorvaneTestSupport::SyntheticMouse;

    constexpr float pi = juce::MathConstants<float>::pi;

    juce::Point<int> pointAt (float cx, float cy, float angle, float d)
    {
        return { juce::roundToInt (cx + d * std::sin (angle)), juce::roundToInt (cy - d * std::cos (angle)) };
    }

    // A 110 × 110 panel knob: caption 0..20, dial (2, 24, 106, 64) centred at (55, 56), value 92..110.
    class PanelKnobTest : public ::testing::Test
    {
    protected:
        PanelKnobTest()
        {
            for (auto* knob : { &amount, &release, &mute })
            {
                knob->setLookAndFeel (&lookAndFeel);
                knob->setRange (0.0, 100.0, 0.1);
                knob->setValue (0.0, juce::dontSendNotification);
                knob->setSize (110, 110);
            }
            release.labelClickable = true;
            release.valueClickable = true;
            mute.labelToggles = true;
        }

        ~PanelKnobTest() override
        {
            for (auto* knob : { &amount, &release, &mute })
                knob->setLookAndFeel (nullptr);
        }

        // Hit areas come from the last paint, as on screen.
        juce::Image paint (QuorvaneKnob& knob, const juce::String& name) { return renderControl (knob, name, 2); }

        static constexpr juce::Point<float> caption { 55.0f, 10.0f };
        static constexpr juce::Point<float> dial { 55.0f, 56.0f };
        static constexpr juce::Point<float> value { 55.0f, 101.0f };
        const juce::Point<int> pointerAtZero = pointAt (55.0f, 56.0f, 1.25f * pi, 0.7f * 0.36f * 64.0f);

        QuorvaneLookAndFeel lookAndFeel;
        QuorvaneKnob amount { "AMOUNT" };
        QuorvaneKnob release { "RELEASE" };
        QuorvaneKnob mute { "MUTE" };
    };
} // namespace

TEST_F (PanelKnobTest, PaintRecordsCaptionAndValueAreas)
{
    paint (amount, "knob-amount");
    EXPECT_EQ (amount.getLabelBounds(), juce::Rectangle<float> (0, 0, 110, 20));
    EXPECT_EQ (amount.getValueBounds(), juce::Rectangle<float> (0, 92, 110, 18));

    // At the design side and above, the box keeps the fixed lengths: text 11, dial 64 high.
    for (const auto side : { 110.0f, 165.0f })
    {
        const auto layout = QuorvaneKnob::layoutFor (side, side);
        EXPECT_EQ (layout.fontHeight, 11.0f);
        EXPECT_EQ (layout.caption.getHeight(), 20.0f);
        EXPECT_EQ (layout.value.getHeight(), 18.0f);
        EXPECT_EQ (layout.dial, juce::Rectangle<int> (2, 24, (int) side - 4, (int) side - 46)) << side;
    }
}

// A knob box smaller than at the design size (the panel at half the window's size gives 42 × 42)
// shrinks its text with the box, never below 7 pixels, and still draws its dial, at least 40 % of
// the box side across, between the caption and the value.
TEST_F (PanelKnobTest, SmallBoxShrinksTheTextAndKeepsTheDial)
{
    for (const auto side : { 42, 60, 84 })
    {
        SCOPED_TRACE (side);
        const auto layout = QuorvaneKnob::layoutFor ((float) side, (float) side);
        EXPECT_GE (layout.fontHeight, QuorvaneKnob::minimumFontHeight);
        EXPECT_LT (layout.fontHeight, 11.0f);
        EXPECT_GE (layout.caption.getHeight(), layout.fontHeight);
        EXPECT_GE (layout.value.getHeight(), layout.fontHeight);
        EXPECT_LE (layout.caption.getBottom(), (float) layout.dial.getY());
        EXPECT_LE ((float) layout.dial.getBottom(), layout.value.getY());

        amount.setValue (100.0, juce::dontSendNotification); // the value arc runs the whole track
        amount.setSize (side, side);
        const auto image = paint (amount, "knob-amount-" + juce::String (side));
        EXPECT_EQ (amount.getLabelBounds(), layout.caption);
        EXPECT_EQ (amount.getValueBounds(), layout.value);

        // The accent ink is the dial (the texts are drawn in the text colour).
        juce::Rectangle<int> ink;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (const auto p = image.getPixelAt (x, y); p.getAlpha() > 60 && hasHue (p, Palette::accent, 10))
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
        EXPECT_GE ((float) ink.getWidth(), 0.4f * (float) side);
        EXPECT_GE ((float) ink.getY(), layout.caption.getBottom() - 1.0f);
        EXPECT_LE ((float) ink.getBottom(), layout.value.getY() + 1.0f);

        // Both texts are drawn, in their own rows.
        const auto captionRows = layout.caption.getSmallestIntegerContainer();
        const auto valueRows = layout.value.getSmallestIntegerContainer();
        EXPECT_GT (countHue (image, captionRows, Palette::text, 100), 5);
        EXPECT_GT (countHue (image, valueRows, Palette::text, 100), 5);
    }
}

TEST_F (PanelKnobTest, SwitchedOffKnobIsDrawnAtThirtyFivePercentWithDimCaption)
{
    const auto off = paint (mute, "knob-mute-off");
    mute.toggledOn = true;
    const auto on = paint (mute, "knob-mute-on");

    const auto pointerOn = on.getPixelAt (pointerAtZero.x, pointerAtZero.y);
    const auto pointerOff = off.getPixelAt (pointerAtZero.x, pointerAtZero.y);
    // The pointer at alpha 230 over its glow at 63, and the whole dial at 35 % of that when off.
    const auto pointerAlpha = Palette::withAlpha (Palette::accent, 63).overlaidWith (Palette::withAlpha (Palette::accent, 230)).getAlpha();
    EXPECT_NEAR (pointerOn.getAlpha(), pointerAlpha, 1); // the renderer's blend rounds its own way
    EXPECT_TRUE (hasHue (pointerOff, Palette::accent, 10));
    EXPECT_NEAR (pointerOff.getAlpha(), 0.35 * pointerAlpha, 1.5);

    // Caption: text at 0.85 while off; opaque accent and bold (more ink) while on.
    const juce::Rectangle<int> captionArea { 0, 0, 110, 20 };
    EXPECT_EQ (maxAlpha (off, captionArea), 217);
    EXPECT_GT (countHue (off, captionArea, Palette::text, 100), 0);
    EXPECT_EQ (maxAlpha (on, captionArea), 255);
    EXPECT_EQ (countHue (on, captionArea, Palette::text, 100), 0);
    EXPECT_GT (countHue (on, captionArea, Palette::accent, 100), countHue (off, captionArea, Palette::text, 100));

    // Value text: text at 0.95, times 0.35 while inactive.
    const juce::Rectangle<int> valueArea { 0, 92, 110, 18 };
    EXPECT_EQ (maxAlpha (on, valueArea), 242);
    EXPECT_EQ (maxAlpha (off, valueArea), 85);
}

TEST_F (PanelKnobTest, ClickableCaptionHasDropDownMarkAndSyncShowsNoteAfterDivision)
{
    const auto plain = paint (amount, "knob-amount-plain");
    const auto clickable = paint (release, "knob-release-time");

    // The mark: (tx, ty) .. (tx + 4, ty) .. (tx + 2, ty + 4), tx = 55 + 7 × 6.5 / 2 + 3, ty = 8.
    const juce::Rectangle<int> markArea { 81, 8, 4, 3 };
    EXPECT_EQ (maxAlpha (plain, markArea), 0);
    EXPECT_GT (maxAlpha (clickable, markArea), 100);
    EXPECT_LE (maxAlpha (clickable, markArea), 178);

    release.setDisplayText ("1/8");
    release.syncIndicator = true;
    const auto synced = paint (release, "knob-release-synced");
    const juce::Rectangle<int> noteArea { 75, 95, 12, 12 };
    EXPECT_EQ (maxAlpha (clickable, noteArea), 0);
    EXPECT_GT (countHue (synced, noteArea, Palette::accent, 100), 3) << "the eighth-note symbol";
    EXPECT_LE (maxAlpha (synced, noteArea), 204);

    release.setDisplayText ({});
    EXPECT_EQ (release.getDisplayText(), juce::String());
}

TEST_F (PanelKnobTest, CaptionSwitchTogglesAndLocksTheDial)
{
    std::vector<bool> reported;
    mute.onLabelToggled = [&] (bool on) { reported.push_back (on); };
    SyntheticMouse mouse (mute);

    mouse.click (caption);
    EXPECT_TRUE (reported.empty()) << "no paint yet, so no caption area to hit";

    paint (mute, "knob-mute-before-click");
    mouse.dragBetween (dial, dial - juce::Point<float> (0, 40));
    EXPECT_EQ (mute.getValue(), 0.0) << "a switched-off knob does not drag";

    mouse.click (caption);
    EXPECT_TRUE (mute.toggledOn);
    mouse.dragBetween (dial, dial - juce::Point<float> (0, 40));
    const auto dragged = mute.getValue();
    EXPECT_GT (dragged, 5.0) << "switched on, it drags";

    mouse.click (caption);
    EXPECT_FALSE (mute.toggledOn);
    EXPECT_EQ (reported, (std::vector<bool> { true, false }));

    // A press on the locked dial must not revive the last drag either.
    mouse.dragBetween (dial, dial - juce::Point<float> (0, 60));
    EXPECT_EQ (mute.getValue(), dragged);
}

TEST_F (PanelKnobTest, ValueAndCaptionClicksCallTheirCallbacksAndNeverDrag)
{
    int valueClicks = 0, captionClicks = 0;
    release.onValueClicked = [&] { ++valueClicks; };
    release.onLabelClicked = [&] { ++captionClicks; };
    release.setDisplayText ("1/8");
    paint (release, "knob-release-clicks");
    SyntheticMouse mouse (release);

    // A real drag first: a later consumed press must not continue it.
    mouse.dragBetween (dial, dial - juce::Point<float> (0, 30));
    const auto afterDrag = release.getValue();
    ASSERT_GT (afterDrag, 0.0);

    mouse.dragBetween (value, value - juce::Point<float> (0, 50));
    EXPECT_EQ (valueClicks, 1);
    EXPECT_EQ (release.getValue(), afterDrag) << "a value click never starts a drag";

    mouse.dragBetween (caption, caption + juce::Point<float> (0, 40));
    EXPECT_EQ (captionClicks, 1);
    EXPECT_EQ (release.getValue(), afterDrag);

    // Without callbacks the clicks fall through to an ordinary drag.
    release.onValueClicked = nullptr;
    mouse.dragBetween (value, value - juce::Point<float> (0, 30));
    EXPECT_GT (release.getValue(), afterDrag);
}

TEST_F (PanelKnobTest, PlainCaptionPressStartsAnOrdinaryDrag)
{
    paint (amount, "knob-amount-drag");
    SyntheticMouse mouse (amount);
    mouse.dragBetween (caption, caption - juce::Point<float> (0, 50));
    EXPECT_GT (amount.getValue(), 10.0);
}

TEST_F (PanelKnobTest, HoverColoursClickableValueInAccent)
{
    release.setDisplayText ("250 ms");
    const auto idle = paint (release, "knob-release-idle");
    SyntheticMouse (release).enter (dial);
    const auto hovered = paint (release, "knob-release-hover");

    const juce::Rectangle<int> valueArea { 0, 92, 110, 18 };
    EXPECT_EQ (countHue (idle, valueArea, Palette::accent, 200), 0);
    EXPECT_GT (countHue (hovered, valueArea, Palette::accent, 200), 5);

    SyntheticMouse (release).exit (dial);
    EXPECT_EQ (countHue (paint (release, "knob-release-left"), valueArea, Palette::accent, 200), 0);
}

//==============================================================================
namespace
{
    // The lookahead knob at its header size: 38 × 38, centre circle radius 38 × 0.36 × 0.7 = 9.58.
    class StepKnobTest : public ::testing::Test
    {
    protected:
        StepKnobTest()
        {
            knob.setLookAndFeel (&lookAndFeel);
            knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
            knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
            knob.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
            knob.setRange (0.0, 25.0, 0.1);
            knob.setSize (38, 38);
            knob.onStepModeChanged = [this] (bool on) { reported.push_back (on); };
        }

        ~StepKnobTest() override { knob.setLookAndFeel (nullptr); }

        static constexpr juce::Point<float> centre { 19.0f, 19.0f };
        QuorvaneLookAndFeel lookAndFeel;
        DiscreteStepKnob knob;
        std::vector<bool> reported;
    };
} // namespace

TEST_F (StepKnobTest, CentreClickTogglesStepModeWithinThreePixels)
{
    struct Case
    {
        const char* what;
        juce::Point<float> press, release;
        bool toggles;
    };
    const Case cases[] = {
        { "centre click", centre, centre, true },
        { "click near the circle's edge", { 28.5f, 19.0f }, { 28.5f, 19.0f }, true },
        { "3-pixel wobble", centre, centre + juce::Point<float> (0.0f, 3.0f), true },
        { "4-pixel drag", centre, centre + juce::Point<float> (0.0f, 4.0f), false },
        { "20-pixel drag", centre, centre - juce::Point<float> (0.0f, 20.0f), false },
        { "click outside the centre circle", { 29.0f, 19.0f }, { 29.0f, 19.0f }, false },
        { "click on the rim", { 19.0f, 4.0f }, { 19.0f, 4.0f }, false },
    };

    SyntheticMouse mouse (knob);
    for (const auto& c : cases)
    {
        knob.stepMode = false;
        reported.clear();
        mouse.dragBetween (c.press, c.release, 4);
        EXPECT_EQ (knob.stepMode, c.toggles) << c.what;
        EXPECT_EQ (reported, c.toggles ? std::vector<bool> { true } : std::vector<bool> {}) << c.what;
    }

    // A second centre click turns it off again; setting the flag directly reports nothing.
    knob.stepMode = false;
    reported.clear();
    mouse.click (centre);
    mouse.click (centre);
    EXPECT_EQ (reported, (std::vector<bool> { true, false }));
    knob.stepMode = true;
    EXPECT_EQ (reported.size(), 2u);
}

TEST_F (StepKnobTest, StepModeSnapsDragsToWholeMilliseconds)
{
    std::vector<double> values;
    knob.onValueChange = [&] { values.push_back (knob.getValue()); };
    SyntheticMouse mouse (knob);

    const auto dragThroughRange = [&]
    {
        values.clear();
        knob.setValue (0.0, juce::dontSendNotification);
        mouse.down ({ 30.0f, 30.0f }); // off centre: a drag, never a toggle
        for (int pixel = 1; pixel <= 300; ++pixel)
            mouse.drag ({ 30.0f, 30.0f - (float) pixel * 0.9f });
        mouse.up ({ 30.0f, 30.0f - 270.0f });
    };

    knob.stepMode = true;
    dragThroughRange();
    ASSERT_GT (values.size(), 20u);
    EXPECT_EQ (values.back(), 25.0);
    for (const auto v : values)
        EXPECT_EQ (v, std::round (v)) << "whole milliseconds only in step mode";

    knob.stepMode = false;
    dragThroughRange();
    const auto tenths = std::count_if (values.begin(), values.end(), [] (double v) { return v != std::round (v); });
    EXPECT_GT (tenths, 10) << "tenths again without step mode";
    EXPECT_TRUE (reported.empty());

    knob.stepMode = true;
    knob.stepSize = 0.0;
    EXPECT_EQ (knob.snapValue (12.34, juce::Slider::absoluteDrag), 12.34) << "a step of 0 disables snapping";
    knob.stepSize = 5.0;
    EXPECT_EQ (knob.snapValue (12.6, juce::Slider::absoluteDrag), 15.0);
}

TEST_F (StepKnobTest, StepModeShowsACentreDot)
{
    const auto free = renderControl (knob, "step-knob-free", 4);
    knob.stepMode = true;
    const auto stepped = renderControl (knob, "step-knob-stepped", 4);

    EXPECT_EQ (free.getPixelAt (19, 19).getAlpha(), 0);
    EXPECT_TRUE (pixelNear (stepped, 19, 19, Palette::withAlpha (Palette::accent, 217), 5));
    EXPECT_EQ (stepped.getPixelAt (19, 19).getAlpha(), 217);
    EXPECT_EQ (stepped.getPixelAt (19, 22).getAlpha(), 0) << "diameter max(2.5, 0.09 × 38) = 3.42";
}

//==============================================================================
namespace
{
    // The release curves as the shape menu describes them, in double precision.
    double expectedCurve (int shape, double u)
    {
        const auto rise = [] (double k, double x) { return (1.0 - std::exp (-k * x)) / (1.0 - std::exp (-k)); };
        switch (shape)
        {
            case 1: return rise (5.0, u);
            case 2: return std::log (10.0 * u + 1.0) / std::log (11.0);
            case 3: return (3.0 - 2.0 * u) * u * u;
            case 4: return u < 0.3 ? 0.0 : rise (5.0, (u - 0.3) / 0.7);
            case 5: return std::pow (rise (12.0, u), 0.7);
            default: return u;
        }
    }

    juce::Image paintItem (ReleaseShapeMenuItem& item, const juce::String& name)
    {
        item.setSize (140, 28);
        return renderControl (item, name, 3);
    }
} // namespace

TEST (ReleaseShapeMenuItem, PlotsTheReleaseCurveOfItsShape)
{
    for (int shape = -1; shape <= 6; ++shape)
        for (int i = 0; i < ReleaseShapeMenuItem::numPlotPoints; ++i)
        {
            const auto u = (float) i / 20.0f;
            EXPECT_NEAR (ReleaseShapeMenuItem::plotCurve (shape, u), expectedCurve (shape, u), 2e-6)
                << "shape " << shape << " u " << u;
        }
}

TEST (ReleaseShapeMenuItem, DrawsCurveFromBottomLeftToTopRightBesideItsName)
{
    // Plot box (4, 4, 28, 20): a point at progress u and value t lies at (4 + 28u, 24 - 20t).
    const char* names[] = { "Linear", "Exponential", "Logarithmic", "S-Curve", "Hold+Release", "Punch" };
    juce::Image menu (juce::Image::ARGB, 140, 6 * 28, true);

    for (int shape = 0; shape < 6; ++shape)
    {
        ReleaseShapeMenuItem item (shape, names[shape], shape == 5);
        const auto image = paintItem (item, juce::String ("release-item-") + juce::String (shape));
        juce::Graphics (menu).drawImageAt (image, 0, 28 * shape);

        for (const auto u : { 0.0, 0.25, 0.5, 0.75, 1.0 })
        {
            const auto x = juce::roundToInt (4.0 + 28.0 * u);
            const auto y = juce::roundToInt (24.0 - 20.0 * expectedCurve (shape, u));
            // The stroke at alpha 178 over the plot box tints the hue a little.
            EXPECT_GT (countHue (image, { x - 1, y - 1, 3, 3 }, Palette::accent, 120, 16), 0)
                << names[shape] << " at u " << u;
        }
        EXPECT_GT (countHue (image, { 40, 6, 60, 16 }, shape == 5 ? Palette::accent : Palette::text, 150), 5)
            << "the name, in accent when current";
    }
    QuorvaneTestSupport::writeOnFrame (menu, "release-shape-menu", 3);

    // "Hold+Release" keeps to the bottom edge for its first 30 %; "Punch" leaves it at once.
    ReleaseShapeMenuItem hold (4, "Hold+Release", false), punch (5, "Punch", false);
    const auto holdImage = paintItem (hold, "release-item-hold");
    const auto punchImage = paintItem (punch, "release-item-punch");
    EXPECT_EQ (countHue (holdImage, { 5, 4, 6, 17 }, Palette::accent, 60), 0) << "nothing above the bottom edge";
    EXPECT_GT (countHue (holdImage, { 5, 23, 7, 2 }, Palette::accent, 60), 5);
    EXPECT_EQ (countHue (punchImage, { 8, 19, 24, 6 }, Palette::accent, 60), 0) << "already high at 15 %";
}

TEST (ReleaseShapeMenuItem, CurrentItemIsTintedAndIdealSizeIsFixed)
{
    ReleaseShapeMenuItem current (2, "Logarithmic", true), other (3, "S-Curve", false);
    const auto currentImage = paintItem (current, "release-item-current");
    const auto otherImage = paintItem (other, "release-item-other");

    EXPECT_TRUE (pixelNear (currentImage, 130, 2, Palette::withAlpha (Palette::accent, 38), 4));
    EXPECT_EQ (currentImage.getPixelAt (130, 2).getAlpha(), 38);
    EXPECT_EQ (otherImage.getPixelAt (130, 2).getAlpha(), 0);
    EXPECT_EQ (otherImage.getPixelAt (10, 10).getAlpha(), 38) << "the plot box";
    EXPECT_TRUE (pixelNear (otherImage, 10, 10, Palette::withAlpha (Palette::outline, 38), 4));

    int w = 0, h = 0;
    other.getIdealSize (w, h);
    EXPECT_EQ (w, 140);
    EXPECT_EQ (h, 28);
}
} // namespace Quorvane
