/*
 * Checks EditorLayout::compute against bounds worked out by hand for five window sizes, and
 * against rules that must hold at any size. A parameterised fixture runs each LayoutCase through
 * two tests: one compares every child rectangle and the chosen scale exactly, the other checks
 * that each child lies inside the window and that the stacked blocks keep their top-to-bottom
 * order. Separate tests place the undo, redo, compare and copy buttons at the right end of the
 * preset row, and make sure tiny sizes give no negative widths or heights.
 */
#include <gtest/gtest.h>

#include "editor/EditorLayout.h"

namespace Quorvane
{
namespace
{
    using R = juce::Rectangle<int>;

    // One window size, the scale compute must pick for it, and the twelve rectangles it must
    // produce.
    struct LayoutCase
    {
        int width, height;
        float scale;
        R title, spectralButton, presetBox, lookaheadLabel, lookaheadKnob, outputLabel, outputSlider,
            analyzer, envelope, panel, sidechainNode, meter;
    };

    // Lets gtest name a failing parameter by its window size instead of printing the struct's raw
    // bytes.
    void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.width << " x " << c.height; }

    // Expected bounds worked out by hand from the layout rules (24 px margins, 64 px header, 28 px
    // strip, 165 px panel block, 70 % of the rest for the analyzer), each length scaled and then
    // truncated. The design size is the reference table; half and one and a half times follow it.
    const LayoutCase layoutCases[] = {
        { 780, 740, 1.0f,
          R (24, 6, 100, 52), R (136, 18, 75, 28), R (221, 18, 271, 28), R (616, 44, 70, 14), R (632, 6, 38, 38),
          R (686, 44, 70, 14), R (702, 6, 38, 38), R (24, 74, 732, 325), R (24, 409, 732, 130), R (24, 559, 732, 141),
          R (24, 719, 14, 14), R (728, 718, 28, 16) },
        { 390, 370, 0.5f,
          R (12, 3, 50, 26), R (68, 9, 37, 14), R (110, 9, 136, 14), R (308, 22, 35, 7), R (316, 3, 19, 19),
          R (343, 22, 35, 7), R (351, 3, 19, 19), R (12, 37, 366, 163), R (12, 205, 366, 65), R (12, 280, 366, 70),
          R (12, 359, 7, 7), R (364, 359, 14, 8) },
        { 1170, 1110, 1.5f,
          R (36, 9, 150, 78), R (204, 27, 112, 42), R (331, 27, 407, 42), R (924, 66, 105, 21), R (948, 9, 57, 57),
          R (1029, 66, 105, 21), R (1053, 9, 57, 57), R (36, 111, 1098, 488), R (36, 614, 1098, 195),
          R (36, 839, 1098, 211), R (36, 1078, 21, 21), R (1092, 1077, 42, 24) },
        // Sizes a host may force past the constrainer: the scale stays at its limit and the layout
        // still spans the window.
        { 300, 280, 0.5f,
          R (12, 3, 50, 26), R (68, 9, 37, 14), R (110, 9, 46, 14), R (218, 22, 35, 7), R (226, 3, 19, 19),
          R (253, 22, 35, 7), R (261, 3, 19, 19), R (12, 37, 276, 100), R (12, 142, 276, 38), R (12, 190, 276, 70),
          R (12, 269, 7, 7), R (274, 269, 14, 8) },
        { 1400, 1330, 1.5f,
          R (36, 9, 150, 78), R (204, 27, 112, 42), R (331, 27, 637, 42), R (1154, 66, 105, 21), R (1178, 9, 57, 57),
          R (1259, 66, 105, 21), R (1283, 9, 57, 57), R (36, 111, 1328, 642), R (36, 768, 1328, 261),
          R (36, 1059, 1328, 211), R (36, 1298, 21, 21), R (1322, 1297, 42, 24) },
    };

    // Empty fixture that exists only so TEST_P can read a LayoutCase through GetParam.
    class EditorLayoutTable : public testing::TestWithParam<LayoutCase>
    {
    };
} // namespace

TEST_P (EditorLayoutTable, EveryChildHasItsBounds)
{
    const auto& c = GetParam();
    const auto layout = EditorLayout::compute (c.width, c.height);

    // The scale is clamped: 300 × 280 still expects 0.5 and 1400 × 1330 still expects 1.5, while
    // widths such as the analyzer's (276 and 1328) follow the window.
    EXPECT_FLOAT_EQ (layout.scale, c.scale);
    EXPECT_EQ (layout.title, c.title);
    EXPECT_EQ (layout.spectralButton, c.spectralButton);
    EXPECT_EQ (layout.presetBox, c.presetBox);
    EXPECT_EQ (layout.lookaheadLabel, c.lookaheadLabel);
    EXPECT_EQ (layout.lookaheadKnob, c.lookaheadKnob);
    EXPECT_EQ (layout.outputLabel, c.outputLabel);
    EXPECT_EQ (layout.outputSlider, c.outputSlider);
    EXPECT_EQ (layout.analyzer, c.analyzer);
    EXPECT_EQ (layout.envelope, c.envelope);
    EXPECT_EQ (layout.panel, c.panel);
    EXPECT_EQ (layout.sidechainNode, c.sidechainNode);
    EXPECT_EQ (layout.meter, c.meter);
}

TEST_P (EditorLayoutTable, ChildrenStayInsideTheWindowAndDoNotOverlap)
{
    const auto& c = GetParam();
    const auto layout = EditorLayout::compute (c.width, c.height);
    const R window (0, 0, c.width, c.height);

    const R children[] = { layout.title, layout.spectralButton, layout.presetBox, layout.lookaheadLabel,
                           layout.lookaheadKnob, layout.outputLabel, layout.outputSlider, layout.analyzer,
                           layout.envelope, layout.panel, layout.sidechainNode, layout.meter };

    // contains needs the whole child inside the window; touching its right or bottom edge still
    // passes.
    for (const auto& child : children)
        EXPECT_TRUE (window.contains (child)) << child.toString();

    // The stacked blocks keep their order from top to bottom.
    EXPECT_LE (layout.title.getBottom(), layout.analyzer.getY());
    // LE lets neighbouring blocks share an edge; at the design size the analyzer ends at 399 and
    // the envelope starts at 409.
    EXPECT_LE (layout.analyzer.getBottom(), layout.envelope.getY());
    EXPECT_LE (layout.envelope.getBottom(), layout.panel.getY());
    EXPECT_LE (layout.panel.getBottom(), layout.meter.getY());
    // These are the only two pairs in the header row that are checked for overlap.
    EXPECT_FALSE (layout.presetBox.intersects (layout.lookaheadLabel));
    EXPECT_FALSE (layout.spectralButton.intersects (layout.presetBox));
}

// ValuesIn runs both TEST_P tests once for each of the five entries in layoutCases.
INSTANTIATE_TEST_SUITE_P (Sizes, EditorLayoutTable, testing::ValuesIn (layoutCases));

// The undo, redo, A/B and copy buttons sit in the room the preset box gave up, so together they
// end where the box used to (606 at the design size) and every other child keeps its place.
TEST (EditorLayout, HistoryButtonsTakeTheRightEndOfThePresetRow)
{
    // Expected rectangles for the four buttons, plus the x at which the copy button must end.
    struct Case
    {
        int width, height;
        R undo, redo, compare, copy;
        int rowEnd;
    };
    const Case cases[] {
        { 780, 740, R (498, 18, 22, 28), R (524, 18, 22, 28), R (550, 18, 22, 28), R (576, 18, 30, 28), 606 },
        { 390, 370, R (249, 9, 11, 14), R (262, 9, 11, 14), R (275, 9, 11, 14), R (288, 9, 15, 14), 303 },
        { 1170, 1110, R (747, 27, 33, 42), R (786, 27, 33, 42), R (825, 27, 33, 42), R (864, 27, 45, 42), 909 },
        { 300, 280, R (159, 9, 11, 14), R (172, 9, 11, 14), R (185, 9, 11, 14), R (198, 9, 15, 14), 213 },
    };

    // At the design size the buttons step by 26 (22 wide plus a 4 px gap) from 498, and copy is 30
    // wide, so 576 + 30 = 606.
    for (const auto& c : cases)
    {
        const auto layout = EditorLayout::compute (c.width, c.height);
        SCOPED_TRACE (c.width);
        EXPECT_EQ (layout.undoButton, c.undo);
        EXPECT_EQ (layout.redoButton, c.redo);
        EXPECT_EQ (layout.compareButton, c.compare);
        EXPECT_EQ (layout.copyButton, c.copy);
        EXPECT_EQ (layout.copyButton.getRight(), c.rowEnd);
        // Strictly less: at the design size the preset box ends at 221 + 271 = 492, leaving a gap
        // before undo at 498.
        EXPECT_LT (layout.presetBox.getRight(), layout.undoButton.getX());
        EXPECT_FALSE (layout.copyButton.intersects (layout.lookaheadLabel));
    }
}

TEST (EditorLayout, DegenerateSizesGiveNoNegativeBounds)
{
    // Sizes from nothing up to narrow or flat strips, where fixed margins and headers exceed the
    // room available.
    for (const auto& size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (780, 10),
                              juce::Point<int> (10, 740), juce::Point<int> (40, 30) })
    {
        const auto layout = EditorLayout::compute (size.x, size.y);
        // Only the main blocks are checked here; labels, knobs, the slider and the sidechain node
        // are not.
        for (const auto& child : { layout.title, layout.spectralButton, layout.presetBox, layout.analyzer,
                                   layout.envelope, layout.panel, layout.meter })
        {
            EXPECT_GE (child.getWidth(), 0) << size.toString() << " " << child.toString();
            EXPECT_GE (child.getHeight(), 0) << size.toString() << " " << child.toString();
        }
    }
}
} // namespace Quorvane
