#pragma once

#include <juce_graphics/juce_graphics.h>

#include <limits>
#include <vector>

namespace Quorvane
{
// The area below a polyline that runs left to right over a view, closed along the view's bottom
// edge, drawn straight into pixels: each pixel takes the exact share of its square that lies below
// the line, the coverage an edge table gives the same polygon to within its anti-aliasing error.
// The line runs through the points (xs[i], ys[i]), whose xs rise from 0, and on to
// (width, closingY). Unlike CurveRaster's curve, the points need not lie on pixel borders.
//
// Message thread (any one thread per object).
class BelowCurveArea
{
public:
    // Allocates only when the width or the number of points grows. A y that is not a finite
    // number is taken as closingY.
    void setCurve (const float* xs, const float* ys, int numPoints, int width, float closingY);

    // 0..1: how much of pixel (x, y) lies below the line.
    float coverage (int x, int y) const noexcept;
    // The rows of column x that the line passes: above them no pixel is covered, from their end
    // on every pixel is. A column beyond the line's end is covered nowhere.
    juce::Range<int> edgeRows (int x) const noexcept
    {
        if (x < 0 || x >= width)
            return { std::numeric_limits<int>::max(), std::numeric_limits<int>::max() };
        return { top[(size_t) x], bottom[(size_t) x] };
    }
    // The same over columns x0..x1 - 1: the first row any of them passes and the row from which on
    // all of them are covered.
    juce::Range<int> edgeRows (int x0, int x1) const noexcept;

    // Blends colour (premultiplied) over the pixels x0..x1 - 1 of row y, each at its share below
    // the line. pixels points at the pixel of column x0.
    void blendRow (juce::PixelARGB* pixels, int y, int x0, int x1, juce::PixelARGB colour) const noexcept;

private:
    // The share of pixel (x, y) below the line, for a row the column's line passes.
    float edgeCoverage (int x, int y) const noexcept;

    int width = 0;
    // Per column: its pieces of the line (the line's y at both ends and the piece's width), from
    // pieceStart[x] to pieceStart[x + 1], and the rows they pass.
    std::vector<int> pieceStart, top, bottom;
    std::vector<float> pieceLeft, pieceRight, pieceWidth, pieceScale;
};
} // namespace Quorvane
