#pragma once

#include <juce_graphics/juce_graphics.h>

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

    // Over columns x0..x1 - 1: the first row the line passes in any of them (above it no pixel is
    // covered) and the row from which on all of them are covered.
    juce::Range<int> edgeRows (int x0, int x1) const noexcept;

    // 0..1: the share of pixel (x, y) below the line; 0 outside the view's columns.
    float coverage (int x, int y) const noexcept;

    // Blends colour (premultiplied) over those of the pixels x0..x1 - 1 of row y that lie wholly
    // below the line. pixels points at the pixel of column x0.
    void blendInside (juce::PixelARGB* pixels, int y, int x0, int x1, juce::PixelARGB colour) const noexcept;
    // Blends rowColours[y] over the pixels within area that the line passes, each at its share
    // below the line: column by column over each column's own rows, so that the rows another
    // column's line spans are not visited. Pixel (x, y) of the area is target's pixel at
    // (x, y) + origin. With blendInside over the same rows, each pixel of the area takes one blend.
    void blendEdge (juce::Image::BitmapData& target, juce::Point<int> origin, juce::Rectangle<int> area,
                    const juce::PixelARGB* rowColours) const noexcept;

private:
    // 0..1: the share of pixel (x, y) below the line, for a row the column's line passes.
    float edgeCoverage (int x, int y) const noexcept;

    int width = 0;
    // Per column: its pieces of the line (the line's y at both ends and the piece's width), from
    // pieceStart[x] to pieceStart[x + 1], and the rows they pass.
    std::vector<int> pieceStart, top, bottom;
    std::vector<float> pieceLeft, pieceRight, pieceWidth;
};
} // namespace Quorvane
