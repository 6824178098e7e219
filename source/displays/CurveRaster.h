#pragma once

#include <juce_graphics/juce_graphics.h>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #define QUORVANE_BLEND_SSE2 1
 #include <emmintrin.h>
#endif

#include <vector>

namespace Quorvane
{
// Draws a curve with one point per pixel column straight into pixels, without building a path:
// the area on one side of it and its 1.5 pixel stroke. The analyzer draws its spectra this way
// every 16 ms; turning them into paths and edge tables cost more than the pixels themselves.
//
// The curve runs through (j, ys[j]) for the first numPoints pixel columns and on in a straight
// line to (width, closingY), which is where an area's outline closes along the view's edge. An
// area pixel takes the exact share of its square that lies on the area's side of the curve; a
// stroke pixel takes its share of a 1.5 pixel band along the polyline (beveled joins, butt ends),
// rasterised from the same outline the path stroker builds. Colours blend as the
// software renderer blends them, so the result matches a filled and stroked juce::Path to within
// its anti-aliasing error. Message thread (any one thread per object).
class CurveRaster
{
public:
    static constexpr float kStrokeHalfWidth = 0.75f;

    // Takes a curve over a view of the given width and caches what each column's pixels need.
    // Allocates only when the width grows.
    void setCurve (const float* ys, int numPoints, int width, float closingY);

    int getWidth() const noexcept { return width; }
    int getNumPoints() const noexcept { return numPoints; }

    // 0..1: how much of pixel (x, y) lies below the curve (at larger y), or above it.
    float areaCoverage (int x, int y, bool below) const noexcept;
    // Rasterises the stroke along the polyline within area (in the view's pixels), for
    // strokeCoverage and blendStroke. Allocates only when the area grows.
    void rasteriseStroke (juce::Rectangle<int> area);
    // 0..1: how much of pixel (x, y) the stroke covers; 0 outside the area last rasterised.
    float strokeCoverage (int x, int y) const noexcept;

    // Blends colour (premultiplied) over those of the pixels x0..x1 - 1 of row y that lie wholly
    // in the area below or above the curve. row points at the pixel of column 0.
    void blendInside (juce::PixelARGB* row, int y, int x0, int x1, bool below, juce::PixelARGB colour) const noexcept;
    // Blends colour over the pixels within area (in the view's pixels, which are target's) that the
    // curve's edge passes, each at its coverage by the area below or above the curve: column by
    // column over each column's own edge rows, so that the rows another column's edge spans are
    // not visited. With blendInside over the same rows, each pixel of the area takes one blend.
    void blendEdge (juce::Image::BitmapData& target, juce::Rectangle<int> area, bool below, juce::PixelARGB colour) const noexcept;
    // The same with the colour of each pixel's row: rowColours[y].
    void blendEdge (juce::Image::BitmapData& target, juce::Rectangle<int> area, bool below, const juce::PixelARGB* rowColours) const noexcept;
    // Blends colour over the pixels within area (in the view's pixels, which are target's) that the
    // stroke touches, within the area last rasterised: column by column over each column's own
    // stroke rows, so that the rows another column's stroke spans are not visited.
    void blendStroke (juce::Image::BitmapData& target, juce::Rectangle<int> area, juce::PixelARGB colour) const noexcept;

    // Over columns x0..x1 - 1: the rows the area's edge passes (above them every pixel is above
    // the curve, below them below it).
    juce::Range<int> edgeRows (int x0, int x1) const noexcept;

    // Blends colour over count pixels, as PixelARGB::blend does.
    static void blendSpan (juce::PixelARGB* pixels, int count, juce::PixelARGB colour) noexcept;
    // Blends colour, as PixelARGB::blend does, over those of count pixels whose limit lets row y
    // take it whole: limits[i] <= y (a pixel wholly below its column's edge) when below, else
    // y < limits[i] (wholly above it). The rest are left as they are.
    static void blendWhole (juce::PixelARGB* pixels, const int* limits, int count, int y, bool below, juce::PixelARGB colour) noexcept;
    // Blends colour over one pixel at a coverage of 0..1, as an edge table's anti-aliasing level
    // does. Called for every partly covered pixel, so kept where the loops can inline it.
    static forcedinline void blendAt (juce::PixelARGB& pixel, juce::PixelARGB colour, float coverage) noexcept
    {
        const auto level = (int) (coverage * 255.0f + 0.5f);
        if (level >= 255)
            pixel.blend (colour);
        else if (level > 0)
            pixel.blend (colour, (juce::uint32) level);
    }

    // 0..1: the share of pixel row `row`, within one pixel column, that lies below an edge running
    // straight from y = a at the column's left border to y = b at its right border.
    static float coverageBelowEdge (float a, float b, int row) noexcept;

    // The colour a vertical linear gradient fill gives each of the rows 0..numRows - 1, as the
    // software renderer picks it from its lookup table (premultiplied).
    static void verticalGradientRows (const juce::ColourGradient& gradient, int numRows, std::vector<juce::PixelARGB>& rows);

private:
    float pointY (int index) const noexcept { return ys[(size_t) index]; }
    // The edge's y at the left border of pixel column x (x may be width).
    float edgeAt (int x) const noexcept;
    void accumulateLine (float x0, float y0, float x1, float y1) noexcept;
    void accumulateLine (float x0, float y0, float x1, float y1, float direction) noexcept;
    template <typename ColourOfRow>
    void blendEdgeWith (juce::Image::BitmapData& target, juce::Rectangle<int> area, bool below, ColourOfRow&& colourOfRow) const noexcept;

    std::vector<float> ys;
    int numPoints = 0;
    int width = 0;
    float closingY = 0.0f;

    // Per column: the edge's y at both borders and the rows the edge passes (outside them a pixel
    // is wholly on one side).
    std::vector<float> edgeLeft, edgeRight;
    std::vector<int> edgeTop, edgeBottom;
    // Per column: the rows the stroke may touch.
    std::vector<int> strokeTop, strokeBottom;

    // The stroke's coverage within strokeArea, and the signed areas it is summed from, kSubColumns
    // cells per pixel (plus two) in each row; both kept a column at a time (all of a pixel
    // column's rows, or a cell column's, one after another).
    static constexpr int kSubColumns = 4;
    juce::Rectangle<int> strokeArea;
    std::vector<float> strokeCover, accumulator, rowSums;
};
} // namespace Quorvane
