#include "BelowCurveArea.h"

#include "CurveRaster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Quorvane
{
namespace
{
    // floor for values well within the range of int, without a library call.
    int floorToInt (float v) noexcept
    {
        const auto i = (int) v;
        return (float) i > v ? i - 1 : i;
    }
} // namespace

void BelowCurveArea::setCurve (const float* xs, const float* ys, int numPoints, int newWidth, float closingY)
{
    width = std::max (0, newWidth);
    numPoints = std::max (0, numPoints);
    const auto columns = (size_t) width;
    // Every column holds one piece per line segment that starts within it, plus one.
    const auto capacity = columns + (size_t) numPoints + 2;
    if (pieceLeft.size() < capacity)
    {
        pieceLeft.resize (capacity);
        pieceRight.resize (capacity);
        pieceWidth.resize (capacity);
    }
    if (pieceStart.size() < columns + 1)
    {
        pieceStart.resize (columns + 1);
        top.resize (columns);
        bottom.resize (columns);
    }

    // The line's points, the closing one included.
    if (! std::isfinite (closingY))
        closingY = 0.0f;
    const auto pointX = [&] (int i) { return i < numPoints ? xs[i] : (float) width; };
    const auto pointY = [&] (int i) { return i < numPoints && std::isfinite (ys[i]) ? ys[i] : closingY; };
    const auto lastPoint = numPoints; // the closing point

    int segment = 0; // the segment from point segment to segment + 1
    size_t piece = 0;
    for (int x = 0; x < width; ++x)
    {
        pieceStart[(size_t) x] = (int) piece;
        const auto left = (float) x;
        const auto right = (float) (x + 1);
        auto low = std::numeric_limits<float>::max();
        auto high = std::numeric_limits<float>::lowest();

        while (segment < lastPoint && pointX (segment + 1) <= left)
            ++segment;
        for (int k = segment; k < lastPoint && pointX (k) < right; ++k)
        {
            const auto ax = pointX (k), ay = pointY (k), bx = pointX (k + 1), by = pointY (k + 1);
            const auto from = std::max (ax, left);
            const auto to = std::min (bx, right);
            if (! (to > from) || piece >= capacity)
                continue;
            const auto slope = (by - ay) / (bx - ax);
            const auto a = ay + slope * (from - ax);
            const auto b = ay + slope * (to - ax);
            pieceLeft[piece] = a;
            pieceRight[piece] = b;
            pieceWidth[piece] = to - from;
            ++piece;
            low = std::min ({ low, a, b });
            high = std::max ({ high, a, b });
        }

        if (low > high)
        {
            // No piece (a line starting right of the column's left border cannot happen, as the
            // points start at 0): the column is clear.
            top[(size_t) x] = std::numeric_limits<int>::max();
            bottom[(size_t) x] = std::numeric_limits<int>::max();
            continue;
        }
        // A row below floor (high) may still be crossed by a line lying exactly on its top.
        top[(size_t) x] = floorToInt (std::clamp (low, -1.0e5f, 1.0e5f));
        bottom[(size_t) x] = floorToInt (std::clamp (high, -1.0e5f, 1.0e5f)) + 1;
    }
    if (width > 0)
        pieceStart[columns] = (int) piece;
}

float BelowCurveArea::edgeCoverage (int x, int y) const noexcept
{
    // Each piece's share, weighted by the piece's width within the column.
    auto share = 0.0f;
    for (int p = pieceStart[(size_t) x]; p < pieceStart[(size_t) x + 1]; ++p)
        share += pieceWidth[(size_t) p] * CurveRaster::coverageBelowEdge (pieceLeft[(size_t) p], pieceRight[(size_t) p], y);
    return std::clamp (share, 0.0f, 1.0f);
}

float BelowCurveArea::coverage (int x, int y) const noexcept
{
    if (x < 0 || x >= width || y < top[(size_t) x])
        return 0.0f;
    return y >= bottom[(size_t) x] ? 1.0f : edgeCoverage (x, y);
}

juce::Range<int> BelowCurveArea::edgeRows (int x0, int x1) const noexcept
{
    x0 = std::max (x0, 0);
    x1 = std::min (x1, width);
    if (x0 >= x1)
        return { std::numeric_limits<int>::max(), std::numeric_limits<int>::max() };
    auto first = top[(size_t) x0], end = bottom[(size_t) x0];
    for (int x = x0 + 1; x < x1; ++x)
    {
        first = std::min (first, top[(size_t) x]);
        end = std::max (end, bottom[(size_t) x]);
    }
    return { first, end };
}

void BelowCurveArea::blendInside (juce::PixelARGB* pixels, int y, int x0, int x1, juce::PixelARGB colour) const noexcept
{
    const auto first = std::max (x0, 0);
    x1 = std::min (x1, width);
    if (first < x1)
        CurveRaster::blendWhole (pixels + (first - x0), bottom.data() + first, x1 - first, y, true, colour);
}

void BelowCurveArea::blendEdge (juce::Image::BitmapData& target, juce::Point<int> origin, juce::Rectangle<int> area,
                                const juce::PixelARGB* rowColours) const noexcept
{
    area = area.getIntersection ({ 0, area.getY(), width, area.getHeight() });
    for (int x = area.getX(); x < area.getRight(); ++x)
    {
        const auto y0 = std::max (area.getY(), top[(size_t) x]);
        const auto y1 = std::min (area.getBottom(), bottom[(size_t) x]);
        for (int y = y0; y < y1; ++y)
            CurveRaster::blendAt (*reinterpret_cast<juce::PixelARGB*> (target.getPixelPointer (x + origin.x, y + origin.y)),
                                  rowColours[y], edgeCoverage (x, y));
    }
}

} // namespace Quorvane
