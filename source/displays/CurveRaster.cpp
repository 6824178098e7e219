#include "CurveRaster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Quorvane
{
namespace
{
    // Integral of clamp (s, 0, 1) from 0 to s.
    float rampIntegral (float s) noexcept
    {
        if (s <= 0.0f)
            return 0.0f;
        if (s < 1.0f)
            return 0.5f * s * s;
        return s - 0.5f;
    }

    float clamp01 (float v) noexcept { return std::clamp (v, 0.0f, 1.0f); }

   #if QUORVANE_BLEND_SSE2
    // Four pixels blended with one colour, each channel as PixelARGB::blend works it out: the
    // colour's channel plus the pixel's times keep / 256 (keep = 256 - the colour's alpha),
    // rounded down, at most 255.
    struct FourPixelBlend
    {
        explicit FourPixelBlend (juce::PixelARGB colour) noexcept
            : source (_mm_set1_epi32 ((int) colour.getNativeARGB())),
              keep (_mm_set1_epi16 ((short) (256 - (int) colour.getAlpha())))
        {
        }

        __m128i operator() (__m128i pixel) const noexcept
        {
            const auto zero = _mm_setzero_si128();
            const auto low = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (pixel, zero), keep), 8);
            const auto high = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (pixel, zero), keep), 8);
            return _mm_adds_epu8 (_mm_packus_epi16 (low, high), source);
        }

        __m128i source, keep;
    };
   #endif

    // A y far outside any view; a NaN or infinite point becomes the closing edge.
    float saneY (float y, float fallback) noexcept
    {
        if (! std::isfinite (y))
            return fallback;
        return std::clamp (y, -1.0e5f, 1.0e5f);
    }
} // namespace

void CurveRaster::setCurve (const float* newYs, int newNumPoints, int newWidth, float newClosingY)
{
    width = std::max (0, newWidth);
    numPoints = std::clamp (newNumPoints, 0, width);
    closingY = saneY (newClosingY, 0.0f);

    const auto columns = (size_t) width;
    ys.resize ((size_t) numPoints);
    for (int j = 0; j < numPoints; ++j)
        ys[(size_t) j] = saneY (newYs[j], closingY);

    edgeLeft.resize (columns);
    edgeRight.resize (columns);
    edgeTop.resize (columns);
    edgeBottom.resize (columns);
    strokeTop.resize (columns);
    strokeBottom.resize (columns);
    for (int x = 0; x < width; ++x)
    {
        const auto a = edgeAt (x);
        const auto b = edgeAt (x + 1);
        edgeLeft[(size_t) x] = a;
        edgeRight[(size_t) x] = b;
        edgeTop[(size_t) x] = (int) std::floor (std::min (a, b));
        edgeBottom[(size_t) x] = (int) std::ceil (std::max (a, b));

        // The pieces of the stroke that reach into column x belong to the points x - 1 to x + 2,
        // and lie within a half width of them; a pixel beyond a further half pixel is untouched.
        const auto first = std::max (0, x - 1);
        const auto last = std::min (numPoints - 1, x + 2);
        if (last - first < 1)
        {
            strokeTop[(size_t) x] = 0;
            strokeBottom[(size_t) x] = 0;
            continue;
        }
        auto low = pointY (first), high = pointY (first);
        for (int k = first + 1; k <= last; ++k)
        {
            low = std::min (low, pointY (k));
            high = std::max (high, pointY (k));
        }
        const auto reach = kStrokeHalfWidth + 1.0f;
        strokeTop[(size_t) x] = (int) std::floor (low - reach);
        strokeBottom[(size_t) x] = (int) std::ceil (high + reach) + 1;
    }
}

juce::Range<int> CurveRaster::edgeRows (int x0, int x1) const noexcept
{
    x0 = std::max (x0, 0);
    x1 = std::min (x1, width);
    if (x0 >= x1)
        return {};
    auto top = edgeTop[(size_t) x0], bottom = edgeBottom[(size_t) x0];
    for (int x = x0 + 1; x < x1; ++x)
    {
        top = std::min (top, edgeTop[(size_t) x]);
        bottom = std::max (bottom, edgeBottom[(size_t) x]);
    }
    return { top, bottom };
}

float CurveRaster::edgeAt (int x) const noexcept
{
    if (numPoints == 0)
        return closingY;
    if (x < numPoints)
        return pointY (x);

    const auto lastX = numPoints - 1;
    const auto lastY = pointY (lastX);
    if (width <= lastX)
        return lastY;
    const auto t = (float) (x - lastX) / (float) (width - lastX);
    return lastY + (closingY - lastY) * t;
}

float CurveRaster::coverageBelowEdge (float a, float b, int row) noexcept
{
    // The pixel's share below the edge is the mean over the column of clamp (row + 1 - edge, 0, 1).
    const auto bottom = (float) row + 1.0f;
    if (std::abs (b - a) < 1.0e-4f)
        return clamp01 (bottom - 0.5f * (a + b));
    return clamp01 ((rampIntegral (bottom - a) - rampIntegral (bottom - b)) / (b - a));
}

float CurveRaster::areaCoverage (int x, int y, bool below) const noexcept
{
    if (x < 0 || x >= width)
        return 0.0f;

    float share;
    if (y < edgeTop[(size_t) x])
        share = 0.0f;
    else if (y >= edgeBottom[(size_t) x])
        share = 1.0f;
    else
        share = coverageBelowEdge (edgeLeft[(size_t) x], edgeRight[(size_t) x], y);
    return below ? share : 1.0f - share;
}

void CurveRaster::rasteriseStroke (juce::Rectangle<int> area)
{
    strokeArea = area.getIntersection ({ 0, area.getY(), width, area.getHeight() });
    const auto rows = std::max (0, strokeArea.getHeight());
    const auto cellColumns = kSubColumns * strokeArea.getWidth() + 2;
    // Column by column, each cell column's rows one after another: a steep edge, which is most of
    // a spectrum's, adds to the same cells of row after row, and the sums below run down the rows
    // four at a time. The cells stay all zero between calls: only the cells in the stroke's reach
    // are written, and those are read and cleared again below.
    if (strokeCover.size() < (size_t) (strokeArea.getWidth() * rows))
        strokeCover.resize ((size_t) (strokeArea.getWidth() * rows));
    if (accumulator.size() < (size_t) (cellColumns * rows))
        accumulator.resize ((size_t) (cellColumns * rows));
    if (strokeArea.isEmpty() || numPoints < 2)
        return;

    // The outline the path stroker makes (an edge along each side of every segment, the butt ends,
    // a bevel at every joint), filled with the non-zero rule. An edge adds only to the rows it
    // crosses, and a closed outline adds nothing to the right of itself: the outline of the
    // segments near the area, closed by butt ends at both of its ends, gives inside the area the
    // winding numbers of the whole stroke.
    const auto ox = (float) strokeArea.getX();
    const auto oy = (float) strokeArea.getY();
    const auto firstSegment = std::max (0, strokeArea.getX() - 1);
    const auto lastSegment = std::min (numPoints - 2, strokeArea.getRight());
    const auto top = (float) strokeArea.getY() - 2.0f;
    const auto bottom = (float) strokeArea.getBottom() + 2.0f;

    // The sides of segment k: left start, left end, right end, right start.
    struct Sides
    {
        float lsx, lsy, lex, ley, rex, rey, rsx, rsy;
    };
    const auto sidesOf = [this] (int k)
    {
        const auto x1 = (float) k, y1 = pointY (k), x2 = x1 + 1.0f, y2 = pointY (k + 1);
        const auto length = std::sqrt (1.0f + (y2 - y1) * (y2 - y1));
        const auto offset = kStrokeHalfWidth / length;
        const auto dx = offset;
        const auto dy = (y2 - y1) * offset;
        return Sides { x1 + dy, y1 - dx, x2 + dy, y2 - dx, x2 - dy, y2 + dx, x1 - dy, y1 + dx };
    };

    const auto addEdge = [&] (float xa, float ya, float xb, float yb)
    {
        if (std::max (ya, yb) < top || std::min (ya, yb) > bottom)
            return;
        accumulateLine ((xa - ox) * (float) kSubColumns, ya - oy, (xb - ox) * (float) kSubColumns, yb - oy);
    };

    Sides before {};
    for (int k = firstSegment; k <= lastSegment; ++k)
    {
        const auto s = sidesOf (k);
        if (k == firstSegment)
        {
            addEdge (s.rsx, s.rsy, s.lsx, s.lsy);
        }
        else
        {
            addEdge (before.lex, before.ley, s.lsx, s.lsy);
            addEdge (s.rsx, s.rsy, before.rex, before.rey);
        }
        addEdge (s.lsx, s.lsy, s.lex, s.ley);
        addEdge (s.rex, s.rey, s.rsx, s.rsy);
        if (k == lastSegment)
            addEdge (s.lex, s.ley, s.rex, s.rey);
        before = s;
    }

    // Non-zero winding, as the edge table applies it: the running sum along each row is the
    // winding averaged over the row's height, clamped to full coverage in each sub-column before
    // the sub-columns of a pixel are averaged. The sums run column by column, each over its own
    // stroke rows only: outside them every piece that reaches the column has ended, so a row's sum
    // is zero there (an edge may have left its last share in the first cell, which is cleared).
    const auto columns = strokeArea.getWidth();
    const auto share = 1.0f / (float) kSubColumns;
    const auto cellsOf = [this, rows] (int cellColumn) { return accumulator.data() + (size_t) cellColumn * (size_t) rows; };
    rowSums.assign ((size_t) rows, 0.0f);
    auto* sums = rowSums.data();
    auto previousTop = 0, previousBottom = 0;
    for (int c = 0; c < columns; ++c)
    {
        const auto x = c + strokeArea.getX();
        const auto bandTop = std::clamp (strokeTop[(size_t) x] - strokeArea.getY(), 0, rows);
        const auto bandBottom = std::max (bandTop, std::clamp (strokeBottom[(size_t) x] - strokeArea.getY(), 0, rows));

        auto* first = cellsOf (c * kSubColumns);
        for (int y = previousTop; y < previousBottom; ++y)
        {
            if (y >= bandTop && y < bandBottom)
            {
                y = bandBottom - 1;
                continue;
            }
            sums[y] = 0.0f;
            first[y] = 0.0f;
        }

        // The same sums in the same order for every row, four rows at a time.
        float* cells[kSubColumns];
        for (int i = 0; i < kSubColumns; ++i)
            cells[i] = cellsOf (c * kSubColumns + i);
        auto* cover = strokeCover.data() + (size_t) c * (size_t) rows;
        auto y = bandTop;
       #if QUORVANE_BLEND_SSE2
        const auto one = _mm_set1_ps (1.0f);
        const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto zero = _mm_setzero_ps();
        for (; y + 4 <= bandBottom; y += 4)
        {
            auto sum = _mm_loadu_ps (sums + y);
            auto covered = zero;
            for (auto* cell : cells)
            {
                sum = _mm_add_ps (sum, _mm_loadu_ps (cell + y));
                _mm_storeu_ps (cell + y, zero);
                covered = _mm_add_ps (covered, _mm_min_ps (_mm_and_ps (sum, magnitude), one));
            }
            _mm_storeu_ps (sums + y, sum);
            _mm_storeu_ps (cover + y, _mm_mul_ps (covered, _mm_set1_ps (share)));
        }
       #endif
        for (; y < bandBottom; ++y)
        {
            auto sum = sums[y];
            auto covered = 0.0f;
            for (auto* cell : cells)
            {
                sum += cell[y];
                cell[y] = 0.0f;
                covered += std::min (1.0f, std::abs (sum));
            }
            sums[y] = sum;
            cover[y] = covered * share;
        }
        previousTop = bandTop;
        previousBottom = bandBottom;
    }
    for (int y = previousTop; y < previousBottom; ++y)
    {
        cellsOf (kSubColumns * columns)[y] = 0.0f;
        cellsOf (kSubColumns * columns + 1)[y] = 0.0f;
    }
}

void CurveRaster::accumulateLine (float x0, float y0, float x1, float y1) noexcept
{
    if (y0 > y1)
        accumulateLine (x1, y1, x0, y0, -1.0f);
    else
        accumulateLine (x0, y0, x1, y1, 1.0f);
}

void CurveRaster::accumulateLine (float x0, float y0, float x1, float y1, float direction) noexcept
{
    // Adds the signed area a straight edge encloses to its right within each cell (as font
    // rasterisers do), in the coordinates of strokeArea with x in cells; a running sum along a row
    // then gives the winding averaged over each cell. Anything left of the area piles up in its
    // first cell, anything right of it in the spare cells past its end.
    // y0 <= y1 here; direction is the edge's winding.
    if (y0 == y1)
        return;

    const auto rows = strokeArea.getHeight();
    const auto columns = (float) (kSubColumns * strokeArea.getWidth());
    const auto stride = (size_t) rows;
    if (y1 <= 0.0f || y0 >= (float) rows)
        return;

    // An edge that crosses a side of the area is split there, so that the part outside becomes
    // exactly an edge along that side: every pixel inside then gets the same sum whatever area
    // it is drawn in.
    for (const auto side : { 0.0f, columns })
    {
        if ((x0 < side && x1 > side) || (x0 > side && x1 < side))
        {
            const auto yCross = y0 + (y1 - y0) * (side - x0) / (x1 - x0);
            if (yCross > y0 && yCross < y1)
            {
                accumulateLine (x0, y0, side, yCross, direction);
                accumulateLine (side, yCross, x1, y1, direction);
                return;
            }
        }
    }

    const auto dxdy = (x1 - x0) / (y1 - y0);
    auto x = x0;
    if (y0 < 0.0f)
    {
        x -= y0 * dxdy;
        y0 = 0.0f;
    }
    const auto lastRow = std::min (rows, (int) std::ceil (y1));

    for (int y = (int) y0; y < lastRow; ++y)
    {
        // The cell column i of this row is line[i * stride].
        auto* line = accumulator.data() + (size_t) y;
        const auto dy = std::min ((float) (y + 1), y1) - std::max ((float) y, y0);
        const auto xNext = x + dxdy * dy;
        const auto d = dy * direction;
        const auto xa = std::clamp (std::min (x, xNext), 0.0f, columns);
        const auto xb = std::clamp (std::max (x, xNext), 0.0f, columns);
        x = xNext;

        // Both are at least 0, where a cast rounds down (and costs no library call).
        const auto ia = (int) xa;
        const auto xaFloor = (float) ia;
        const auto ib = (int) xb + ((float) (int) xb < xb ? 1 : 0);
        const auto xbCeil = (float) ib;

        if (ib <= ia + 1)
        {
            const auto middle = 0.5f * (xa + xb) - xaFloor;
            line[(size_t) ia * stride] += d - d * middle;
            line[(size_t) (ia + 1) * stride] += d * middle;
            continue;
        }

        const auto s = 1.0f / (xb - xa);
        const auto fa = xa - xaFloor;
        const auto a0 = 0.5f * s * (1.0f - fa) * (1.0f - fa);
        const auto fb = xb - xbCeil + 1.0f;
        const auto am = 0.5f * s * fb * fb;
        line[(size_t) ia * stride] += d * a0;
        if (ib == ia + 2)
        {
            line[(size_t) (ia + 1) * stride] += d * (1.0f - a0 - am);
        }
        else
        {
            const auto a1 = s * (1.5f - fa);
            line[(size_t) (ia + 1) * stride] += d * (a1 - a0);
            for (int i = ia + 2; i < ib - 1; ++i)
                line[(size_t) i * stride] += d * s;
            const auto a2 = a1 + (float) (ib - ia - 3) * s;
            line[(size_t) (ib - 1) * stride] += d * (1.0f - a2 - am);
        }
        line[(size_t) ib * stride] += d * am;
    }
}

float CurveRaster::strokeCoverage (int x, int y) const noexcept
{
    if (! strokeArea.contains (x, y) || y < strokeTop[(size_t) x] || y >= strokeBottom[(size_t) x])
        return 0.0f;
    return strokeCover[(size_t) ((x - strokeArea.getX()) * strokeArea.getHeight() + y - strokeArea.getY())];
}

void CurveRaster::blendInside (juce::PixelARGB* row, int y, int x0, int x1, bool below, juce::PixelARGB colour) const noexcept
{
    x0 = std::max (x0, 0);
    x1 = std::min (x1, width);
    if (x0 < x1)
        blendWhole (row + x0, (below ? edgeBottom : edgeTop).data() + x0, x1 - x0, y, below, colour);
}

template <typename ColourOfRow>
void CurveRaster::blendEdgeWith (juce::Image::BitmapData& target, juce::Rectangle<int> area, bool below, ColourOfRow&& colourOfRow) const noexcept
{
    area = area.getIntersection ({ 0, area.getY(), width, area.getHeight() });
    for (int x = area.getX(); x < area.getRight(); ++x)
    {
        const auto y0 = std::max (area.getY(), edgeTop[(size_t) x]);
        const auto y1 = std::min (area.getBottom(), edgeBottom[(size_t) x]);
        const auto left = edgeLeft[(size_t) x];
        const auto right = edgeRight[(size_t) x];
        for (int y = y0; y < y1; ++y)
        {
            const auto share = coverageBelowEdge (left, right, y);
            blendAt (*reinterpret_cast<juce::PixelARGB*> (target.getPixelPointer (x, y)), colourOfRow (y), below ? share : 1.0f - share);
        }
    }
}

void CurveRaster::blendEdge (juce::Image::BitmapData& target, juce::Rectangle<int> area, bool below, juce::PixelARGB colour) const noexcept
{
    blendEdgeWith (target, area, below, [colour] (int) { return colour; });
}

void CurveRaster::blendEdge (juce::Image::BitmapData& target, juce::Rectangle<int> area, bool below, const juce::PixelARGB* rowColours) const noexcept
{
    blendEdgeWith (target, area, below, [rowColours] (int y) { return rowColours[y]; });
}

void CurveRaster::blendSpan (juce::PixelARGB* pixels, int count, juce::PixelARGB colour) noexcept
{
    auto i = 0;
   #if QUORVANE_BLEND_SSE2
    const FourPixelBlend blend (colour);
    for (; i + 4 <= count; i += 4)
    {
        auto* at = reinterpret_cast<__m128i*> (pixels + i);
        _mm_storeu_si128 (at, blend (_mm_loadu_si128 (at)));
    }
   #endif
    for (; i < count; ++i)
        pixels[i].blend (colour);
}

void CurveRaster::blendWhole (juce::PixelARGB* pixels, const int* limits, int count, int y, bool below, juce::PixelARGB colour) noexcept
{
    auto i = 0;
   #if QUORVANE_BLEND_SSE2
    const FourPixelBlend blend (colour);
    const auto row = _mm_set1_epi32 (y);
    const auto all = _mm_set1_epi32 (-1);
    for (; i + 4 <= count; i += 4)
    {
        // y < limit is (limit > y); limit <= y is its opposite.
        const auto above = _mm_cmpgt_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (limits + i)), row);
        const auto take = below ? _mm_xor_si128 (above, all) : above;
        if (_mm_movemask_epi8 (take) == 0)
            continue;
        auto* at = reinterpret_cast<__m128i*> (pixels + i);
        const auto pixel = _mm_loadu_si128 (at);
        _mm_storeu_si128 (at, _mm_or_si128 (_mm_and_si128 (take, blend (pixel)), _mm_andnot_si128 (take, pixel)));
    }
   #endif
    for (; i < count; ++i)
        if (below ? limits[i] <= y : y < limits[i])
            pixels[i].blend (colour);
}

void CurveRaster::blendStroke (juce::Image::BitmapData& target, juce::Rectangle<int> area, juce::PixelARGB colour) const noexcept
{
    area = area.getIntersection (strokeArea).getIntersection ({ 0, area.getY(), width, area.getHeight() });
    const auto rows = strokeArea.getHeight();
    for (int x = area.getX(); x < area.getRight(); ++x)
    {
        const auto y0 = std::max (area.getY(), strokeTop[(size_t) x]);
        const auto y1 = std::min (area.getBottom(), strokeBottom[(size_t) x]);
        const auto* cover = strokeCover.data() + (size_t) ((x - strokeArea.getX()) * rows);
        for (int y = y0; y < y1; ++y)
            blendAt (*reinterpret_cast<juce::PixelARGB*> (target.getPixelPointer (x, y)), colour, cover[y - strokeArea.getY()]);
    }
}

void CurveRaster::verticalGradientRows (const juce::ColourGradient& gradient, int numRows, std::vector<juce::PixelARGB>& rows)
{
    rows.resize ((size_t) std::max (0, numRows));
    if (numRows <= 0)
        return;

    // The renderer's own table and its fixed-point step through it (RenderingHelpers' Linear).
    juce::HeapBlock<juce::PixelARGB> table;
    const auto entries = gradient.createLookupTable (juce::AffineTransform(), table);
    const auto last = entries - 1;
    const auto span = (double) (gradient.point2.y - gradient.point1.y);
    if (last <= 0 || std::abs (span) < 1.0e-6)
    {
        std::fill (rows.begin(), rows.end(), table[0]);
        return;
    }

    // The renderer samples a gradient at pixel centres by moving it half a pixel up and left.
    constexpr int scaleBits = 12;
    const auto firstY = gradient.point1.y - 0.5f;
    const auto lastY = gradient.point2.y - 0.5f;
    const auto scale = juce::roundToInt ((double) ((juce::int64) last << scaleBits) / (double) (lastY - firstY));
    const auto start = juce::roundToInt (firstY * (float) scale);
    for (int y = 0; y < numRows; ++y)
        rows[(size_t) y] = table[juce::jlimit (0, last, (y * scale - start) >> scaleBits)];
}
} // namespace Quorvane
