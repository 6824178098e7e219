/*
 * Tests the spectral shape editor: its pure mappings (frequency and gain to pixels, Q bar width,
 * readout text), the mouse handling that adds, moves, reshapes and deletes points of shape 0, the
 * pictures it paints, and the path from an edit through a processor's published curve to audio and
 * saved state. The base fixture wires an editor to its own SpectralShapers and records the input
 * index of every onShapesChanged call, so tests check both the model and the number of changes.
 * The paint fixture reuses it and adds a per-column stroke finder. The processor fixture instead
 * forwards every change into a running processor.
 */
#include "displays/Palette.h"
#include "displays/SpectralShapeEditor.h"
#include "engine/SpectralShapers.h"

#include "DisplayTestRig.h"
#include "../support/Snapshots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Quorvane
{
namespace
{
using DisplayTestRig::colourDistance;
using DisplayTestRig::leftButton;
using DisplayTestRig::mouseAt;
using DisplayTestRig::noButtons;
using DisplayTestRig::rightButton;

// Every mapping call uses this size. With a height of 325 the 0 dB line sits at y = 162.5, and the
// +12 dB row is the bottom edge.
constexpr float kWidth = 732.0f;
constexpr float kHeight = 325.0f;

// Builds the editor at full size on a fresh model set and switches it on, so each test starts
// active with empty shapes.
class ShapeEditorTest : public testing::Test
{
protected:
    ShapeEditorTest()
    {
        // The sample rate is set before the editor is given the models.
        models.setSampleRate (48000.0);
        editor.setSize ((int) kWidth, (int) kHeight);
        editor.setShapeModels (&models);
        // Each entry is the input index the editor reports. The tests in this fixture only ever
        // see 0.
        editor.onShapesChanged = [this] (int input) { changes.push_back (input); };
        editor.setActive (true);
    }

    // The shape the editor edits here, which is also the one every change reports.
    SpectralShape& shape() { return models.getShape (0); }

    // Uses the editor's own static mappings, so a press at this point lands exactly on the point's
    // dot.
    juce::Point<float> centreOf (int index)
    {
        const auto p = shape().getPoint (index);
        return { SpectralShapeEditor::frequencyToX (p.frequency, kWidth), SpectralShapeEditor::gainToY (p.gainDb, kHeight) };
    }

    void press (juce::Point<float> at, juce::ModifierKeys mods = leftButton) { editor.mouseDown (mouseAt (editor, at, mods)); }
    // Sends one mouseDrag event to `to` with the left button held. `from` is passed on to mouseAt,
    // and no intermediate events are sent.
    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        editor.mouseDrag (mouseAt (editor, to, leftButton, 1, from, true));
    }
    // Release and move events carry no buttons, as a real mouse-up or hover would.
    void release (juce::Point<float> at) { editor.mouseUp (mouseAt (editor, at, noButtons)); }
    void move (juce::Point<float> at) { editor.mouseMove (mouseAt (editor, at, noButtons)); }
    // A press and a release at the same spot with no drag in between.
    void click (juce::Point<float> at, juce::ModifierKeys mods = leftButton)
    {
        press (at, mods);
        release (at);
    }

    SpectralShapers models;
    SpectralShapeEditor editor;
    std::vector<int> changes;
};

// The frequency axis is logarithmic from 20 Hz to 20 kHz, and gain runs linearly from 0 dB at
// mid-height to 12 dB at the bottom. Values outside either range are clamped.
TEST_F (ShapeEditorTest, MappingsAndQBarWidths)
{
    // The three in-range Q values lie on one line in log q: 150 px at 0.1, 85 at 1 and 20 at 10. Q
    // values outside 0.1..10 keep the end widths.
    const struct
    {
        float q;
        float width;
    } bars[] = { { 0.1f, 150.0f }, { 1.0f, 85.0f }, { 10.0f, 20.0f }, { 0.05f, 150.0f }, { 20.0f, 20.0f } };
    // Widths are compared to within a thousandth of a pixel.
    for (const auto& b : bars)
        EXPECT_NEAR (SpectralShapeEditor::qBarWidth (b.q), b.width, 1.0e-3f) << "q " << b.q;

    // 20 Hz is the left edge. Lower frequencies such as 5 Hz clamp to it.
    EXPECT_FLOAT_EQ (SpectralShapeEditor::frequencyToX (20.0f, kWidth), 0.0f);
    EXPECT_NEAR (SpectralShapeEditor::frequencyToX (20000.0f, kWidth), kWidth, 1.0e-3f);
    // 632.456 Hz is the geometric mean of 20 and 20000, so it maps to the middle of the width.
    EXPECT_NEAR (SpectralShapeEditor::frequencyToX (632.456f, kWidth), kWidth / 2.0f, 0.01f);
    EXPECT_FLOAT_EQ (SpectralShapeEditor::frequencyToX (5.0f, kWidth), 0.0f);
    // An eighth of the width gives 20 × 1000^(1/8) ≈ 47.43 Hz.
    EXPECT_NEAR (SpectralShapeEditor::xToFrequency (kWidth / 8.0f, kWidth), 47.43f, 0.01f);

    // Negative gain clamps to the middle line, as the -3 dB case shows.
    EXPECT_FLOAT_EQ (SpectralShapeEditor::gainToY (0.0f, kHeight), kHeight / 2.0f);
    EXPECT_FLOAT_EQ (SpectralShapeEditor::gainToY (12.0f, kHeight), kHeight);
    EXPECT_FLOAT_EQ (SpectralShapeEditor::gainToY (-3.0f, kHeight), kHeight / 2.0f);
    // y = 243.75 is 81.25 px below the middle line: 81.25 / 162.5 × 12 = 6 dB.
    EXPECT_FLOAT_EQ (SpectralShapeEditor::yToGain (kHeight * 0.75f, kHeight), 6.0f);
    // The upper half reads as 0 dB, and rows below the bottom read as 12 dB.
    EXPECT_FLOAT_EQ (SpectralShapeEditor::yToGain (10.0f, kHeight), 0.0f);
    EXPECT_FLOAT_EQ (SpectralShapeEditor::yToGain (kHeight + 40.0f, kHeight), 12.0f);

    // The fourth field does not appear in the text. Below 1 kHz the frequency is written as a
    // whole number (440.7 gives 440), and above it in thousands with one decimal.
    EXPECT_EQ (SpectralShapeEditor::readoutText ({ 2500.0f, 6.0f, 1.0f, 0 }), "2.5k / 6.0dB / Q1.0");
    EXPECT_EQ (SpectralShapeEditor::readoutText ({ 440.7f, 12.0f, 0.35f, 1 }), "440 / 12.0dB / Q0.3");
    EXPECT_EQ (SpectralShapeEditor::readoutText ({ 1000.0f, 0.0f, 10.0f, 2 }), "1.0k / 0.0dB / Q10.0");
}

// The editor takes clicks only while active, and then only in rows 162 and below. Its children
// never take clicks.
TEST_F (ShapeEditorTest, HitTestOnlyInTheLowerHalfWhileActive)
{
    const struct
    {
        bool active;
        int y;
        bool hit;
    } cases[] = { { true, 0, false }, { true, 161, false }, { true, 162, true }, { true, 324, true },
                  { false, 162, false }, { false, 300, false } };

    for (const auto& c : cases)
    {
        editor.setActive (c.active);
        EXPECT_EQ (editor.hitTest (100, c.y), c.hit) << c.active << " y " << c.y;
        // childClicks starts true, so the later check shows the editor itself reports false.
        bool clicks = false, childClicks = true;
        editor.getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_EQ (clicks, c.active);
        EXPECT_FALSE (childClicks);
    }
}

// Probes at 1/8, 1/2 and 7/8 of the width fall well inside the first, middle and last third. Each
// third gives its own filter type.
TEST_F (ShapeEditorTest, AClickAddsAPointWhoseTypeFollowsTheThirdOfTheWidth)
{
    const struct
    {
        float x;
        int type;
        float frequency;
        const char* tip;
    } cases[] = {
        { kWidth / 8.0f, SpectralShape::kLowShelf, 47.43f, "Click to add LOW SHELF" },
        { kWidth / 2.0f, SpectralShape::kBell, 632.46f, "Click to add BELL EQ" },
        { kWidth * 7.0f / 8.0f, SpectralShape::kHighShelf, 8434.3f, "Click to add HIGH SHELF" },
    };

    for (const auto& c : cases)
    {
        // Loads an empty tree, so each case adds the first point (index 0) to an empty shape.
        shape().fromValueTree ({});
        changes.clear();
        // A y of three quarters of the height gives the new point 6 dB, as yToGain shows.
        const juce::Point<float> at { c.x, kHeight * 0.75f };

        // Hovering over empty space gives the tooltip for the type a click would add, and hovers
        // no point.
        move (at);
        EXPECT_TRUE (editor.getTooltip().startsWith (c.tip)) << editor.getTooltip();
        EXPECT_EQ (editor.getHoveredPoint(), -1);

        // The point is added on the press itself, with Q 1. It is selected at once, and exactly
        // one change is reported.
        press (at);
        ASSERT_EQ (shape().getNumPoints(), 1);
        const auto point = shape().getPoint (0);
        EXPECT_EQ (point.filterType, c.type);
        EXPECT_NEAR (point.frequency, c.frequency, c.frequency * 1.0e-4f);
        EXPECT_FLOAT_EQ (point.gainDb, 6.0f);
        EXPECT_FLOAT_EQ (point.q, 1.0f);
        EXPECT_EQ (editor.getSelectedPoint(), 0);
        EXPECT_EQ (changes, std::vector<int> { 0 });

        // Selection lasts only while the button is down.
        release (at);
        EXPECT_EQ (editor.getSelectedPoint(), -1) << "the selection ends with the drag";
    }
}

// Each case changes one condition from a normal add: the y position, the button, the active state
// or the model.
TEST_F (ShapeEditorTest, ClicksThatAddNothing)
{
    const struct
    {
        const char* what;
        bool active;
        bool withModel;
        float y;
        juce::ModifierKeys mods;
    } cases[] = {
        { "on the middle line", true, true, kHeight / 2.0f, leftButton },
        { "in the upper half", true, true, 40.0f, leftButton },
        { "with the right button", true, true, 250.0f, rightButton },
        { "while inactive", false, true, 250.0f, leftButton },
        { "without a model", true, false, 250.0f, leftButton },
    };

    for (const auto& c : cases)
    {
        changes.clear();
        editor.setActive (c.active);
        // With nullptr the editor has no model to edit, but shape() still reads the fixture's
        // models, so the count check still sees them.
        editor.setShapeModels (c.withModel ? &models : nullptr);
        click ({ 300.0f, c.y }, c.mods);
        EXPECT_EQ (shape().getNumPoints(), 0) << c.what;
        EXPECT_TRUE (changes.empty()) << c.what;
    }

    // Just below the middle line a point goes in at almost 0 dB.
    editor.setActive (true);
    editor.setShapeModels (&models);
    // y = 163.5 is 1 px below 162.5, so the gain is 1 × 12 / 162.5 ≈ 0.074 dB.
    click ({ 300.0f, kHeight / 2.0f + 1.0f });
    ASSERT_EQ (shape().getNumPoints(), 1);
    EXPECT_NEAR (shape().getPoint (0).gainDb, 12.0f / 162.5f, 1.0e-4f);
}

// Six clicks spread 120 px apart along a row in the lower half fill the shape to its limit.
TEST_F (ShapeEditorTest, ASeventhPointIsNeverAdded)
{
    for (int i = 0; i < 6; ++i)
        click ({ 60.0f + 120.0f * (float) i, 280.0f });
    ASSERT_EQ (shape().getNumPoints(), 6);
    // The whole shape is serialised, so the check would catch any change to any point, not just
    // the count.
    const auto before = shape().toValueTree().toXmlString();
    changes.clear();

    // This press falls on empty space, which would normally add a point. At six points it adds
    // none, selects nothing and reports no change.
    press ({ 120.0f, 200.0f });
    EXPECT_EQ (shape().getNumPoints(), 6);
    EXPECT_EQ (shape().toValueTree().toXmlString(), before);
    EXPECT_TRUE (changes.empty());
    EXPECT_EQ (editor.getSelectedPoint(), -1);
}

// The shape keeps its points ordered by frequency. When a drag moves a point past its neighbour,
// the indices swap, and the editor's selection moves with the dragged point.
TEST_F (ShapeEditorTest, DraggingPastANeighbourKeepsMovingTheDraggedPoint)
{
    shape().addPoint (200.0f, 6.0f, 1.0f, SpectralShape::kBell);
    shape().addPoint (1000.0f, 3.0f, 2.0f, SpectralShape::kBell);
    const auto start = centreOf (0);

    press (start);
    EXPECT_EQ (editor.getSelectedPoint(), 0);

    const auto x2000 = SpectralShapeEditor::frequencyToX (2000.0f, kWidth);
    // The drag ends at three quarters of the height, so the gain stays 6 dB, and Q is not touched
    // by a move.
    drag (start, { x2000, kHeight * 0.75f });
    EXPECT_EQ (editor.getSelectedPoint(), 1) << "the selection follows the point past its neighbour";
    EXPECT_NEAR (shape().getPoint (1).frequency, 2000.0f, 0.5f);
    EXPECT_FLOAT_EQ (shape().getPoint (1).gainDb, 6.0f);
    EXPECT_FLOAT_EQ (shape().getPoint (1).q, 1.0f);
    EXPECT_FLOAT_EQ (shape().getPoint (0).frequency, 1000.0f) << "the neighbour stays";

    // Each drag is measured from the original press position. Ending on the bottom row sets 12 dB.
    drag (start, { SpectralShapeEditor::frequencyToX (3000.0f, kWidth), kHeight });
    EXPECT_EQ (editor.getSelectedPoint(), 1);
    EXPECT_NEAR (shape().getPoint (1).frequency, 3000.0f, 0.5f);
    EXPECT_FLOAT_EQ (shape().getPoint (1).gainDb, 12.0f);
    EXPECT_FLOAT_EQ (shape().getPoint (0).frequency, 1000.0f);

    // Beyond the edges the frequency stops at 20 Hz and 20 kHz.
    drag (start, { -50.0f, kHeight * 0.75f });
    // Back below 1000 Hz, the dragged point returns to index 0.
    EXPECT_FLOAT_EQ (shape().getPoint (0).frequency, 20.0f);
    EXPECT_EQ (editor.getSelectedPoint(), 0);
    // One change for each of the three drags.
    EXPECT_EQ (changes.size(), 3u);

    release ({ -50.0f, kHeight * 0.75f });
    // Once the button is up, the selection has ended, so a later drag moves nothing.
    drag (start, { 400.0f, 300.0f });
    EXPECT_EQ (changes.size(), 3u) << "no drag after the mouse went up";
}

// A drag on the bar changes only Q, by 0.02 for each pixel of change in horizontal distance from
// the point's centre. Moving away lowers Q and moving inward raises it. For example, 30 px further
// out gives 1 - 0.6 = 0.4.
TEST_F (ShapeEditorTest, QBarDragWidensOutwardAndNarrowsInward)
{
    shape().addPoint (1000.0f, 6.0f, 1.0f, SpectralShape::kBell);
    const auto centre = centreOf (0);

    const struct
    {
        const char* what;
        float pressOffset; // from the point's centre, on its Q bar
        float dragOffset;
        float q;
    } cases[] = {
        { "30 px further out from the bar alone", 30.0f, 60.0f, 0.4f },
        { "30 px further out on the left", -30.0f, -60.0f, 0.4f },
        { "13 px out, next to the dot", 13.0f, 43.0f, 0.4f },
        { "20 px inward", 40.0f, 20.0f, 1.4f },
        { "far out stops at 0.1", 20.0f, 300.0f, 0.1f },
        { "past the centre counts by distance", 30.0f, -30.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        // Resets the point to Q 1 before each case, so the expected values do not add up across
        // cases.
        shape().updatePoint (0, 1000.0f, 6.0f, 1.0f);
        const juce::Point<float> at { centre.x + c.pressOffset, centre.y };
        // The move comes before the press, so the press starts on the Q bar as hovered.
        move (at);
        EXPECT_EQ (editor.getHoveredPoint(), 0) << c.what;
        EXPECT_TRUE (editor.isHoverOnQBar()) << c.what;
        EXPECT_TRUE (editor.getTooltip().startsWith ("Drag horizontally to adjust Q")) << c.what;
        EXPECT_EQ (editor.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor)) << c.what;

        press (at);
        // The drag also moves 7 px down, and the frequency and gain checks show that vertical
        // motion is ignored on the bar.
        drag (at, { centre.x + c.dragOffset, centre.y + 7.0f });
        EXPECT_NEAR (shape().getPoint (0).q, c.q, 1.0e-4f) << c.what;
        EXPECT_FLOAT_EQ (shape().getPoint (0).frequency, 1000.0f) << c.what;
        EXPECT_FLOAT_EQ (shape().getPoint (0).gainDb, 6.0f) << c.what;
        release (at);
    }

    // A narrow bar: q 10 makes it 20 px long, so 25 px out is off the bar (but not out of reach of
    // the point's own Q-bar test, which still sees the 8 px tolerance ring).
    shape().updatePoint (0, 1000.0f, 6.0f, 10.0f);
    // The horizontal reach is half the bar plus the tolerance: 10 + 8 = 18 px, so 17 px is on the
    // bar and 19 px is not.
    EXPECT_TRUE (editor.onQBar (centre.x + 17.0f, centre.y, shape().getPoint (0), 8.0f));
    EXPECT_FALSE (editor.onQBar (centre.x + 19.0f, centre.y, shape().getPoint (0), 8.0f));
    // Close to the centre, a press on the centre row counts as the dot. Ten pixels below it, the
    // same x still counts as the bar.
    EXPECT_FALSE (editor.onQBar (centre.x + 5.0f, centre.y, shape().getPoint (0), 8.0f)) << "the dot is not the bar";
    EXPECT_TRUE (editor.onQBar (centre.x + 5.0f, centre.y + 10.0f, shape().getPoint (0), 8.0f));
    EXPECT_FALSE (editor.onQBar (centre.x + 5.0f, centre.y + 15.0f, shape().getPoint (0), 8.0f));
}

// Hovering the dot gives a grab cursor and a tooltip that lists the move, delete and Q actions.
TEST_F (ShapeEditorTest, HoverCursorAndTooltipOnAPoint)
{
    shape().addPoint (1000.0f, 6.0f, 1.0f, SpectralShape::kBell);
    const auto centre = centreOf (0);

    // 3 px right and 4 px up is 5 px from the centre: on the dot, not on the bar.
    move ({ centre.x + 3.0f, centre.y - 4.0f });
    EXPECT_EQ (editor.getHoveredPoint(), 0);
    EXPECT_FALSE (editor.isHoverOnQBar());
    EXPECT_EQ (editor.getTooltip(), "Drag to move. Right-click or double-click to delete. Scroll wheel adjusts Q.");
    EXPECT_EQ (editor.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));

    // Leaving the component clears the hover.
    editor.mouseExit (mouseAt (editor, { 0.0f, 0.0f }, noButtons));
    EXPECT_EQ (editor.getHoveredPoint(), -1);

    // 40 px below the point is out of reach, so the cursor goes back to normal.
    move ({ centre.x, centre.y + 40.0f });
    EXPECT_EQ (editor.getHoveredPoint(), -1);
    EXPECT_EQ (editor.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // Deactivating clears the hover on the next move.
    move ({ centre.x, centre.y });
    // The hover from the move just before is still set here. It is only cleared by the next move
    // while inactive.
    editor.setActive (false);
    move ({ centre.x, centre.y });
    EXPECT_EQ (editor.getHoveredPoint(), -1);
}

// Distance decides first. Among points at the same distance, the lowest index wins.
TEST_F (ShapeEditorTest, NearestPointPrefersTheCloserAndThenTheFirst)
{
    shape().addPoint (1000.0f, 6.0f, 1.0f, SpectralShape::kBell);
    shape().addPoint (1000.5f, 6.0f, 1.0f, SpectralShape::kBell); // the same pixel
    shape().addPoint (1100.0f, 6.0f, 1.0f, SpectralShape::kBell);
    const auto a = centreOf (0);
    const auto c = centreOf (2);

    // Points 0 and 1 map to the same pixel, so they tie and index 0 is returned.
    EXPECT_EQ (editor.nearestPoint (a.x, a.y, 15.0f), 0) << "a tie goes to the first";
    EXPECT_EQ (editor.nearestPoint (c.x + 1.0f, c.y, 15.0f), 2);
    // Exactly 15 px away is outside. Only distances strictly less than the radius count.
    EXPECT_EQ (editor.nearestPoint (a.x, a.y + 15.0f, 15.0f), -1) << "the radius itself is outside";
    EXPECT_EQ (editor.nearestPoint (a.x, a.y + 14.9f, 15.0f), 0);
}

// Right-click and double-click delete the point under the mouse. The wheel adjusts the Q of a
// nearby point.
TEST_F (ShapeEditorTest, RightClickDoubleClickAndWheel)
{
    shape().addPoint (300.0f, 6.0f, 1.0f, SpectralShape::kBell);
    shape().addPoint (3000.0f, 9.0f, 1.0f, SpectralShape::kHighShelf);

    // Nothing is near this spot, so nothing is deleted or reported.
    click ({ 400.0f, 200.0f }, rightButton);
    EXPECT_EQ (shape().getNumPoints(), 2) << "right-click on empty space does nothing";
    EXPECT_TRUE (changes.empty());

    // Wheel within 20 px: q + 0.5 per unit of wheel, limited to 0.1..10.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    const auto high = centreOf (1);
    // 18 px from the high shelf is within the 20 px reach: 1 + 0.5 × 0.5 = 1.25.
    editor.mouseWheelMove (mouseAt (editor, { high.x + 18.0f, high.y }, noButtons), wheel);
    EXPECT_FLOAT_EQ (shape().getPoint (1).q, 1.25f);
    // A large delta in either direction only reaches the end of the Q range.
    wheel.deltaY = 100.0f;
    editor.mouseWheelMove (mouseAt (editor, high, noButtons), wheel);
    EXPECT_FLOAT_EQ (shape().getPoint (1).q, 10.0f);
    wheel.deltaY = -100.0f;
    editor.mouseWheelMove (mouseAt (editor, high, noButtons), wheel);
    EXPECT_FLOAT_EQ (shape().getPoint (1).q, 0.1f);
    // 21 px away is out of reach. The count stays at the three wheel changes.
    editor.mouseWheelMove (mouseAt (editor, { high.x + 21.0f, high.y }, noButtons), wheel);
    EXPECT_EQ (changes.size(), 3u) << "out of reach of the wheel";

    // Deleting the 3000 Hz point leaves the 300 Hz point at index 0, and no point is selected
    // afterwards.
    click (centreOf (1), rightButton);
    ASSERT_EQ (shape().getNumPoints(), 1);
    EXPECT_FLOAT_EQ (shape().getPoint (0).frequency, 300.0f);
    EXPECT_EQ (editor.getSelectedPoint(), -1);

    const auto low = centreOf (0);
    // A double-click about 7 px from the dot still counts as on the point.
    editor.mouseDoubleClick (mouseAt (editor, { low.x + 5.0f, low.y + 5.0f }, leftButton, 2));
    EXPECT_EQ (shape().getNumPoints(), 0);
    // Five changes, all for input 0: three from the wheel and two from deletes.
    EXPECT_EQ (changes, (std::vector<int> { 0, 0, 0, 0, 0 }));
}

//==============================================================================
// Pictures: the two guide lines, a curve per point drawn from the point's own contribution, and the
// emphasised point's bar, halo, dot and readout.
class ShapeEditorPaintTest : public ShapeEditorTest
{
protected:
    // The row of the strongest stroke in a column, between rows from and to.
    static int strokeRow (const juce::Image& image, int x, int from, int to)
    {
        // Keeps the first row with the highest alpha (the comparison is strict). Returns -1 only
        // when the range is empty.
        int best = -1;
        int bestScore = -1;
        for (int y = from; y < to; ++y)
        {
            const auto score = (int) image.getPixelAt (x, y).getAlpha();
            if (score > bestScore)
            {
                bestScore = score;
                best = y;
            }
        }
        return best;
    }
};

// Inactive, the editor paints nothing, even with a point in the shape. Without a model it paints
// only the two guide lines.
TEST_F (ShapeEditorPaintTest, InactiveDrawsNothingAndWithoutAModelOnlyTheLines)
{
    shape().addPoint (1000.0f, 6.0f, 1.0f, SpectralShape::kBell);
    editor.setActive (false);
    const auto inactive = QuorvaneTestSupport::snapshot (editor, "shape-editor-inactive");
    // Samples every seventh pixel in each direction rather than the whole image.
    for (int y = 0; y < inactive.getHeight(); y += 7)
        for (int x = 0; x < inactive.getWidth(); x += 7)
            ASSERT_EQ (inactive.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    editor.setActive (true);
    editor.setShapeModels (nullptr);
    const auto image = QuorvaneTestSupport::snapshot (editor, "shape-editor-no-model");
    // The middle line at row 162 uses text colour at alpha 51. The line at row 243, the +6 dB row,
    // uses alpha 20.
    EXPECT_LE (colourDistance (image.getPixelAt (300, 162), Palette::withAlpha (Palette::text, 51)), 3);
    EXPECT_LE (colourDistance (image.getPixelAt (300, 243), Palette::withAlpha (Palette::text, 20)), 3);
    // Row 200, between the two lines, stays empty.
    EXPECT_EQ (image.getPixelAt (300, 200).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (366, 280).getAlpha(), 0) << "no point drawn";
}

// Each point's curve is drawn from that point's contribution alone. The test probes frequencies
// where only one point's curve stands out.
TEST_F (ShapeEditorPaintTest, CurvesFollowEachPointsContribution)
{
    const SpectralShape::Point points[] = {
        { 80.0f, 9.0f, 0.7f, SpectralShape::kLowShelf },
        { 1000.0f, 6.0f, 1.0f, SpectralShape::kBell },
        { 8000.0f, 12.0f, 2.0f, SpectralShape::kHighShelf },
    };
    for (const auto& p : points)
        shape().addPoint (p.frequency, p.gainDb, p.q, p.filterType);

    const auto image = QuorvaneTestSupport::snapshot (editor, "shape-editor-three-points");

    // Where one point's curve stands alone (the others contribute nothing there), the stroke lies
    // at gain-to-y of that point's contribution.
    const struct
    {
        int point;
        float frequency;
    } probes[] = { { 0, 30.0f }, { 0, 100.0f }, { 1, 700.0f }, { 1, 1400.0f }, { 2, 6500.0f }, { 2, 15000.0f } };

    for (const auto& probe : probes)
    {
        // Rounds to a whole pixel column, then converts back to frequency, so the expected dB is
        // for that column's exact frequency rather than the probe's.
        const auto x = (int) std::round (SpectralShapeEditor::frequencyToX (probe.frequency, kWidth));
        const auto frequencyAtX = SpectralShapeEditor::xToFrequency ((float) x, kWidth);
        const auto db = SpectralShape::pointContributionDb (points[probe.point], frequencyAtX);
        const auto expectedY = SpectralShapeEditor::gainToY (db, kHeight);
        // Skip the rows of dots and bars: only the curves are compared.
        const auto row = strokeRow (image, x, 164, 325);
        // Anti-aliasing can put the brightest row up to about a pixel from the exact y, so 1.5 px
        // is allowed.
        EXPECT_NEAR ((float) row, expectedY, 1.5f) << probe.frequency << " Hz: " << db << " dB";
    }

    // Not emphasised: the dot is sidechain at alpha 204 (radius 5) inside its outline, below the
    // curve's stroke.
    const auto bell = centreOf (1);
    // 3 px below the centre lies inside the radius-5 dot.
    const auto dot = image.getPixelAt ((int) bell.x, (int) bell.y + 3);
    // The colour is compared with alpha forced opaque. The alpha is checked separately against
    // 204.
    EXPECT_LE (colourDistance (dot.withAlpha ((juce::uint8) 255), Palette::sidechain), 8) << dot.toDisplayString (true);
    EXPECT_NEAR (dot.getAlpha(), 204, 3);

    // No bar and no readout while nothing is hovered: below the bell's curve and beside the dot
    // nothing is drawn.
    EXPECT_EQ (image.getPixelAt ((int) bell.x + 30, (int) bell.y + 2).getAlpha(), 0) << "no Q bar";
    EXPECT_EQ (image.getPixelAt ((int) bell.x - 40, (int) bell.y - 20).getAlpha(), 0) << "no readout";
}

// Hovering a point adds its Q bar with handles, a halo, a larger dot and a readout box above the
// point.
TEST_F (ShapeEditorPaintTest, HoveredPointShowsBarHaloAndReadout)
{
    shape().addPoint (2500.0f, 6.0f, 1.0f, SpectralShape::kBell);
    const auto centre = centreOf (0);
    // 2 px right and 2 px down is on the dot, so the point is hovered but the bar is not.
    move ({ centre.x + 2.0f, centre.y + 2.0f });
    ASSERT_EQ (editor.getHoveredPoint(), 0);

    const auto image = QuorvaneTestSupport::snapshot (editor, "shape-editor-hovered");
    const auto cy = (int) centre.y;

    // The bar spans 85 px about the point, with a handle circle at each end.
    const auto barLeft = centre.x - 42.5f;
    // At Q 1 the bar is 85 px long, so each handle sits 42.5 px from the centre.
    const auto barRight = centre.x + 42.5f;
    EXPECT_GT (image.getPixelAt ((int) barLeft, cy).getAlpha(), 150) << "left handle";
    EXPECT_GT (image.getPixelAt ((int) barRight, cy).getAlpha(), 150) << "right handle";
    // 6 px past the right handle is only faintly drawn, at most alpha 80.
    EXPECT_LT (image.getPixelAt ((int) barRight + 6, cy).getAlpha(), 80) << "past the right handle";

    // Hovered (not selected): the dot has radius 6 in sidechain at 204 over the halo.
    const auto inDot = image.getPixelAt ((int) centre.x, cy + 2);
    EXPECT_GT (inDot.getBlue(), inDot.getRed());

    // Readout box 100 × 16 at (px − 50, py − 25): surface at alpha 217 with the text in it.
    const juce::Rectangle<int> box { (int) std::round (centre.x - 50.0f), (int) std::round (centre.y - 25.0f), 100, 16 };
    // Sampled 3 px inside the left edge, on the middle row, where text is unlikely.
    const auto boxFill = image.getPixelAt (box.getX() + 3, box.getCentreY());
    EXPECT_LE (colourDistance (boxFill.withAlpha ((juce::uint8) 255), Palette::surface), 12) << boxFill.toDisplayString (true);
    // Counts bright pixels inside the box, skipping two rows at the top and bottom. Forty or more
    // show that text was drawn.
    int textPixels = 0;
    for (int x = box.getX(); x < box.getRight(); ++x)
        for (int y = box.getY() + 2; y < box.getBottom() - 2; ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                ++textPixels;
    EXPECT_GT (textPixels, 40) << "the readout text is drawn";

    // Hovering the Q bar brightens it: alpha 128 instead of 64.
    const auto barProbe = juce::Point<int> ((int) (centre.x + 25.0f), cy);
    // The bar pixel is read from the first snapshot, taken before the hover moves onto the bar.
    const auto plainBar = image.getPixelAt (barProbe.x, barProbe.y);
    // 25 px from the centre is inside the 42.5 px half-bar.
    move ({ centre.x + 25.0f, centre.y });
    ASSERT_TRUE (editor.isHoverOnQBar());
    const auto brightBar = QuorvaneTestSupport::snapshot (editor, "shape-editor-qbar-hovered").getPixelAt (barProbe.x, barProbe.y);
    // Requires at least 30 more alpha, which is less than the 64 to 128 step described above.
    EXPECT_GT (brightBar.getAlpha(), plainBar.getAlpha() + 30);
}

TEST_F (ShapeEditorPaintTest, ReadoutGoesBelowThePointNearTheTop)
{
    // 50 px high: a point at 0 dB sits at y = 25, so the box would start above y = 5.
    editor.setSize ((int) kWidth, 50);
    shape().addPoint (1000.0f, 0.0f, 1.0f, SpectralShape::kBell);
    // Moving to the point's own pixel at y 25 hovers it. On a 50 px height, 0 dB is at mid-height.
    const auto px = SpectralShapeEditor::frequencyToX (1000.0f, kWidth);
    move ({ px, 25.0f });
    ASSERT_EQ (editor.getHoveredPoint(), 0);

    const auto image = QuorvaneTestSupport::snapshot (editor, "shape-editor-readout-below");
    // Box rows 37..52 (clipped at 50), left edge at px − 50.
    const auto fill = image.getPixelAt ((int) px - 46, 44);
    EXPECT_LE (colourDistance (fill.withAlpha ((juce::uint8) 255), Palette::surface), 12) << fill.toDisplayString (true);
    // Row 5 is where the box would start if placed above the point. It stays empty.
    EXPECT_EQ (image.getPixelAt ((int) px - 46, 5).getAlpha(), 0) << "nothing above the point";
}

//==============================================================================
// The editor working on the editor's copy of the shapes, publishing every change to a processor the
// way the plug-in window does, while the processor renders a kick-ducked mix in spectral mode.
class ShapeEditorProcessorTest : public testing::Test
{
protected:
    // Both the processor and the editor's copy start from the processor's shapes. Every edit in
    // the copy is then published back to the processor.
    ShapeEditorProcessorTest()
    {
        // Half depth: at full depth the kick's bins are silenced whatever the shape says.
        rig.set ("input0_duckAmount", 50.0f);
        rig.set ("input0_bandMode", 0.0f); // "Spectral"
        rig.prepare();

        // The copy uses the processor's sample rate, so its curve values match the processor's for
        // the same shape.
        copy.setSampleRate (DisplayTestRig::KickDrivenProcessor::kSampleRate);
        copy.fromValueTree (rig.processor.getSpectralShapers().toValueTree());

        editor.setSize ((int) kWidth, (int) kHeight);
        editor.setShapeModels (&copy);
        // Replaces the recorder of the base tests. Here a change takes effect in the processor.
        editor.onShapesChanged = [this] (int input) { publish (rig.processor, input); };
        editor.setActive (true);
    }

    // Publishes shape 0's curve to the processor first. Then it replaces the processor's shapers
    // with the copy's tree, so the saved state holds the edit too.
    void publish (QuorvaneAudioProcessor& processor, int input)
    {
        // Only input 0 is forwarded. Changes to other inputs are ignored here.
        if (input != 0)
            return;
        processor.getPublishedShaperCurve().publish (copy.getShape (0));
        processor.getSpectralShapers().fromValueTree (copy.toValueTree());
    }

    DisplayTestRig::KickDrivenProcessor rig;
    SpectralShapers copy;
    SpectralShapeEditor editor;
};

// Sum of squares of both output channels of the last block.
double energy (const juce::AudioBuffer<float>& buffer)
{
    double sum = 0.0;
    // Assumes the buffer has at least two channels, and sums in double precision.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
    return sum;
}

// Checks that one edit changes the processor's curve at once, changes the sound within a bounded
// delay, lowers the energy, and survives a save and restore into a fresh processor.
TEST_F (ShapeEditorProcessorTest, AnEditReachesTheSpectralEngineAtItsNextFrameAndSurvivesTheState)
{
    using Rig = DisplayTestRig::KickDrivenProcessor;

    // A twin processor that never gets the edit shows what the output would have been.
    Rig twin;
    // The twin uses the same settings and runs the same number of samples, so any difference in
    // output comes from the edit alone.
    twin.set ("input0_duckAmount", 50.0f);
    twin.set ("input0_bandMode", 0.0f);
    twin.prepare();

    // Run up to 1024 samples into the second kick.
    const auto upToKick = Rig::kBeatSamples + 1024;
    rig.run (upToKick);
    twin.run (upToKick);
    // The engine must already be in spectral mode, or the shape would have nothing to act on.
    ASSERT_TRUE (rig.processor.isSpectralActive());

    // Draw a deep low shelf at 100 Hz: the kick's 60 Hz lies well inside it. The main signal holds
    // 60 Hz too, so bins the kick fills are turned down by the shape.
    const juce::Point<float> at { SpectralShapeEditor::frequencyToX (100.0f, kWidth), kHeight };
    editor.mouseDown (mouseAt (editor, at));
    editor.mouseUp (mouseAt (editor, at, noButtons));
    ASSERT_EQ (copy.getShape (0).getNumPoints(), 1);
    EXPECT_EQ (copy.getShape (0).getPoint (0).filterType, SpectralShape::kLowShelf);
    EXPECT_FLOAT_EQ (copy.getShape (0).getPoint (0).gainDb, 12.0f);

    // Each bin is the sample rate divided by 2048 wide, so this is the bin nearest 60 Hz.
    const auto bin60 = (int) std::round (60.0 / (Rig::kSampleRate / 2048.0));
    EXPECT_LT (rig.processor.getPublishedShaperCurve().getValue (bin60), 0.35f);
    // The published value equals the copy's own curve value exactly, before any audio has run
    // since the edit.
    EXPECT_EQ (rig.processor.getPublishedShaperCurve().getValue (bin60), copy.getShape (0).getCurveValue (bin60));
    EXPECT_EQ (rig.processor.getSpectralShapers().toValueTree().toXmlString(), copy.toValueTree().toXmlString());

    // Block by block: the outputs agree until the next frame with the new curve reaches the
    // output, at most one hop plus the engine's latency later.
    int firstDifferentBlock = -1;
    // Stops at the first block with any different sample, or after 12 blocks.
    for (int block = 0; block < 12 && firstDifferentBlock < 0; ++block)
    {
        rig.run (Rig::kBlockSize);
        twin.run (Rig::kBlockSize);
        // The break only leaves the sample loop. The guard in this loop's condition then stops the
        // channel loop.
        for (int ch = 0; ch < 2 && firstDifferentBlock < 0; ++ch)
            for (int i = 0; i < Rig::kBlockSize; ++i)
                if (rig.lastOutput.getSample (ch, i) != twin.lastOutput.getSample (ch, i))
                {
                    firstDifferentBlock = block;
                    break;
                }
    }
    ASSERT_GE (firstDifferentBlock, 0) << "the edit changed the sound";
    // The first different block must end within 2048 + 2 × 512 samples of the edit.
    EXPECT_LE ((firstDifferentBlock + 1) * Rig::kBlockSize, 2048 + 2 * 512);

    // Over the rest of the kick the shaped output is clearly quieter.
    double shaped = 0.0, unshaped = 0.0;
    for (int block = 0; block < 8; ++block)
    {
        rig.run (Rig::kBlockSize);
        twin.run (Rig::kBlockSize);
        shaped += energy (rig.lastOutput);
        unshaped += energy (twin.lastOutput);
    }
    // The shaped output must lose more than 15 % of the unshaped energy.
    EXPECT_LT (shaped, 0.85 * unshaped);

    // Saved and restored into a fresh processor, the shape comes back and sounds the same.
    juce::MemoryBlock state;
    rig.processor.getStateInformation (state);

    Rig restored;
    // State is restored before prepare, as the plug-in host would do it.
    restored.processor.setStateInformation (state.getData(), (int) state.getSize());
    restored.prepare();
    EXPECT_EQ (restored.processor.getSpectralShapers().toValueTree().toXmlString(), copy.toValueTree().toXmlString());
    // Every bin of the restored processor's published curve must equal the copy's curve.
    for (int bin = 0; bin < SpectralShape::kNumBins; ++bin)
        ASSERT_EQ (restored.processor.getPublishedShaperCurve().getValue (bin), copy.getShape (0).getCurveValue (bin)) << bin;

    // The reference gets the shape straight from the copy's tree and publishes its curve by hand.
    // It runs from the start, like the restored processor.
    Rig reference;
    reference.set ("input0_duckAmount", 50.0f);
    reference.set ("input0_bandMode", 0.0f);
    reference.prepare();
    reference.processor.getSpectralShapers().fromValueTree (copy.toValueTree());
    reference.processor.publishShaperCurve();

    // Runs one beat plus 8192 samples, requiring sample-exact equality in both channels.
    for (int block = 0; block < (Rig::kBeatSamples + 8192) / Rig::kBlockSize; ++block)
    {
        restored.run (Rig::kBlockSize);
        reference.run (Rig::kBlockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < Rig::kBlockSize; ++i)
                ASSERT_EQ (restored.lastOutput.getSample (ch, i), reference.lastOutput.getSample (ch, i)) << "block " << block;
    }
}
} // namespace
} // namespace Quorvane
