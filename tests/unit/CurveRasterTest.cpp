#include "displays/CurveRaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using Quorvane::CurveRaster;

namespace
{
// A spectrum-like polyline: flat runs, single-column spikes up and down, a plateau between two
// steep sides, and points above and below the view.
const std::vector<float> spikyCurve { 40.0f, 40.3f, 41.0f, 30.0f, 5.0f, 45.0f, 44.0f, 44.5f, 10.2f, 12.7f, 46.0f,
                                      45.0f, 20.0f, 21.0f, 22.5f, 47.0f, 46.0f, 46.0f, 25.5f, 25.5f, -3.0f, 52.0f, 30.0f, 30.25f };
constexpr int curveHeight = 50;

// The stroke juce::Graphics draws for the same polyline, as the analyzer stroked it with a path.
juce::Image strokedByJuce (const std::vector<float>& ys, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    juce::Path path;
    path.startNewSubPath (0.0f, ys[0]);
    for (size_t j = 1; j < ys.size(); ++j)
        path.lineTo ((float) j, ys[j]);
    g.setColour (juce::Colours::white);
    g.strokePath (path, juce::PathStrokeType (1.5f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt));
    return image;
}

struct EdgeCase
{
    const char* name;
    float left, right;
};

class AreaCoverage : public testing::TestWithParam<EdgeCase>
{
};
} // namespace

// Within one column the pixels below an edge add up to the area under it: the column's height
// minus the edge's mean height, clamped to the view. A wrong share at the rows the edge crosses,
// or a pixel counted on the wrong side, shows as a different sum.
TEST_P (AreaCoverage, ColumnSumsEqualTheAreaBelowTheEdge)
{
    const auto edge = GetParam();
    constexpr int width = 3, height = 40;
    // Three columns all over the same edge: the curve's points lie on it and its closing point too.
    const float ys[] = { edge.left, edge.right, edge.left + 2.0f * (edge.right - edge.left) };
    CurveRaster raster;
    raster.setCurve (ys, 3, width, edge.left + 3.0f * (edge.right - edge.left));

    for (int x = 0; x < width; ++x)
    {
        const auto a = ys[0] + (float) x * (edge.right - edge.left);
        const auto b = a + (edge.right - edge.left);
        // The exact area below the straight edge within [0, height], by fine numerical integration.
        auto expected = 0.0;
        constexpr int steps = 20000;
        for (int i = 0; i < steps; ++i)
        {
            const auto t = ((double) i + 0.5) / steps;
            expected += std::clamp ((double) height - std::clamp ((double) a + t * (double) (b - a), 0.0, (double) height), 0.0, (double) height) / steps;
        }

        auto below = 0.0, above = 0.0;
        for (int y = 0; y < height; ++y)
        {
            const auto share = raster.areaCoverage (x, y, true);
            ASSERT_GE (share, 0.0f);
            ASSERT_LE (share, 1.0f);
            EXPECT_FLOAT_EQ (share + raster.areaCoverage (x, y, false), 1.0f);
            below += share;
            above += raster.areaCoverage (x, y, false);
        }
        EXPECT_NEAR (below, expected, 2.0e-3) << "column " << x;
        EXPECT_NEAR (above, height - expected, 2.0e-3) << "column " << x;
    }
}

INSTANTIATE_TEST_SUITE_P (CurveRaster, AreaCoverage,
                          testing::Values (EdgeCase { "flatInsideARow", 10.3f, 10.3f },
                                           EdgeCase { "flatOnARowBorder", 12.0f, 12.0f },
                                           EdgeCase { "gentleSlope", 10.2f, 10.9f },
                                           EdgeCase { "acrossTwoRows", 10.7f, 11.6f },
                                           EdgeCase { "steepDown", 5.25f, 17.5f },
                                           EdgeCase { "steepUp", 30.0f, 22.75f },
                                           EdgeCase { "aboveTheView", -8.0f, -3.0f },
                                           EdgeCase { "intoTheBottom", 36.0f, 39.5f }),
                          [] (const testing::TestParamInfo<EdgeCase>& caseInfo) { return std::string (caseInfo.param.name); });

// The stroke covers what the path stroker's beveled, butt-ended outline covers when the software
// renderer fills it: every pixel within a few levels of juce::Graphics::strokePath, including the
// filled-in gaps between steep sides, the cut-off spike tips and the bevels.
TEST (CurveRasterStroke, MatchesTheRenderersStrokeOfTheSamePolyline)
{
    const auto width = (int) spikyCurve.size();
    const auto reference = strokedByJuce (spikyCurve, width, curveHeight);

    CurveRaster raster;
    raster.setCurve (spikyCurve.data(), width, width, (float) curveHeight);
    raster.rasteriseStroke ({ 0, 0, width, curveHeight });

    auto covered = 0;
    for (int y = 0; y < curveHeight; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto expected = reference.getPixelAt (x, y).getAlpha();
            const auto actual = juce::roundToInt (raster.strokeCoverage (x, y) * 255.0f);
            covered += expected > 0 ? 1 : 0;
            EXPECT_NEAR (actual, expected, 16) << "pixel " << x << ", " << y;
        }
    EXPECT_GT (covered, 300);
}

// A straight run has its exact coverage: a horizontal line at 10.3 covers the band 9.55..11.05,
// and the butt end at the last point leaves the last column empty.
TEST (CurveRasterStroke, AHorizontalLineCoversItsBandExactly)
{
    const std::vector<float> ys (12, 10.3f);
    CurveRaster raster;
    raster.setCurve (ys.data(), 12, 12, 30.0f);
    raster.rasteriseStroke ({ 0, 0, 12, 30 });

    for (int x = 0; x < 11; ++x)
    {
        EXPECT_NEAR (raster.strokeCoverage (x, 8), 0.0f, 1.0e-4f);
        EXPECT_NEAR (raster.strokeCoverage (x, 9), 0.45f, 1.0e-4f);
        EXPECT_NEAR (raster.strokeCoverage (x, 10), 1.0f, 1.0e-4f);
        EXPECT_NEAR (raster.strokeCoverage (x, 11), 0.05f, 1.0e-4f);
        EXPECT_NEAR (raster.strokeCoverage (x, 12), 0.0f, 1.0e-4f);
    }
    EXPECT_NEAR (raster.strokeCoverage (11, 10), 0.0f, 1.0e-4f);
}

// The analyzer draws only the parts of its picture that changed: every pixel must come out the
// same whatever area it is rasterised in, or the seams of those parts would show.
TEST (CurveRasterStroke, ASubAreaGivesTheSamePixelsAsTheWhole)
{
    const auto width = (int) spikyCurve.size();
    CurveRaster whole;
    whole.setCurve (spikyCurve.data(), width, width, (float) curveHeight);
    whole.rasteriseStroke ({ 0, 0, width, curveHeight });

    CurveRaster part;
    part.setCurve (spikyCurve.data(), width, width, (float) curveHeight);
    for (const auto area : { juce::Rectangle<int> (3, 4, 5, 20), { 9, 20, 1, 1 }, { 0, 40, 24, 10 }, { 17, 0, 7, 50 }, { 8, 10, 8, 30 } })
    {
        part.rasteriseStroke (area);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ASSERT_NEAR (part.strokeCoverage (x, y), whole.strokeCoverage (x, y), 1.0e-4f)
                    << "pixel " << x << ", " << y << " in " << area.toString();
    }
}

// An area is blended in two passes, the rows' wholly covered pixels and then each column's edge
// pixels; together they must blend every pixel of an area exactly once, at its coverage, as
// blending each pixel at areaCoverage does, in any part of the view. A pixel left out, blended
// twice or taken at another row's colour shows as a different value.
TEST (CurveRaster, InsideAndEdgeBlendsGiveEachPixelItsCoverage)
{
    const auto width = (int) spikyCurve.size();
    CurveRaster raster;
    raster.setCurve (spikyCurve.data(), width, width, (float) curveHeight);

    std::vector<juce::PixelARGB> rowColours;
    for (int y = 0; y < curveHeight; ++y)
        rowColours.emplace_back ((juce::uint8) (20 + 3 * y), (juce::uint8) (10 + y), (juce::uint8) 5, (juce::uint8) (18 + 2 * y));
    const auto base = juce::Colour (0xff203040);

    for (const auto below : { true, false })
        for (const auto area : { juce::Rectangle<int> (0, 0, width, curveHeight), { 3, 4, 5, 20 }, { 9, 20, 1, 1 }, { 17, 0, 7, 50 } })
        {
            juce::Image image (juce::Image::ARGB, width, curveHeight, false);
            image.clear (image.getBounds(), base);
            {
                juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
                for (int y = area.getY(); y < area.getBottom(); ++y)
                    raster.blendInside (reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y)), y, area.getX(), area.getRight(), below,
                                        rowColours[(size_t) y]);
                raster.blendEdge (data, area, below, rowColours.data());
            }

            const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < curveHeight; ++y)
                for (int x = 0; x < width; ++x)
                {
                    auto expected = base.getPixelARGB();
                    if (area.contains (x, y))
                        CurveRaster::blendAt (expected, rowColours[(size_t) y], raster.areaCoverage (x, y, below));
                    ASSERT_EQ (reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getNativeARGB(), expected.getNativeARGB())
                        << "pixel " << x << ", " << y << (below ? " below" : " above") << " in " << area.toString();
                }
        }
}

// Broken numbers from a spectrum draw nothing strange and never crash: non-finite points lie on
// the closing edge, huge ones are clamped.
TEST (CurveRaster, NonFinitePointsGiveFiniteCoverage)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const std::vector<float> ys { 10.0f, nan, inf, -inf, 1.0e30f, -1.0e30f, 12.0f, 12.0f };
    CurveRaster raster;
    raster.setCurve (ys.data(), (int) ys.size(), 8, 20.0f);
    raster.rasteriseStroke ({ 0, 0, 8, 20 });
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const auto area = raster.areaCoverage (x, y, true);
            const auto stroke = raster.strokeCoverage (x, y);
            EXPECT_TRUE (area >= 0.0f && area <= 1.0f) << x << ", " << y;
            EXPECT_TRUE (stroke >= 0.0f && stroke <= 1.0f) << x << ", " << y;
        }
    // The NaN point lies on the closing edge at the bottom: no area below it in its column.
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ (raster.areaCoverage (1, y, true), 0.0f);
}

// The rows of a vertical gradient are the colours the renderer fills them with.
TEST (CurveRaster, GradientRowsAreTheRenderersColours)
{
    for (const auto height : { 1, 37, 120, 325, 1000 })
    {
        const juce::ColourGradient gradient (juce::Colour (0x6b38c9e0), 0.0f, 0.0f, juce::Colour (0x0538c9e0), 0.0f, (float) height, false);
        juce::Image image (juce::Image::ARGB, 2, height, true);
        {
            juce::Graphics g (image);
            g.setGradientFill (gradient);
            g.fillRect (0, 0, 2, height);
        }

        std::vector<juce::PixelARGB> rows;
        CurveRaster::verticalGradientRows (gradient, height, rows);
        ASSERT_EQ ((int) rows.size(), height);
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < height; ++y)
            EXPECT_EQ (reinterpret_cast<const juce::PixelARGB*> (data.getLinePointer (y))->getNativeARGB(), rows[(size_t) y].getNativeARGB())
                << "row " << y << " of " << height;
    }
}

// The whole-pixel blends work four pixels at a time where the processor allows it; every pixel
// must come out as PixelARGB::blend leaves it (or untouched where its limit does not let the row
// take it), for any colour, at every count that leaves a tail of single pixels.
TEST (CurveRaster, WholePixelBlendsGiveThePixelFormatsOwnBlend)
{
    juce::Random random (27);
    const auto pixelOf = [] (int a, int r, int g, int b)
    { return juce::PixelARGB ((juce::uint8) a, (juce::uint8) r, (juce::uint8) g, (juce::uint8) b); };
    const auto premultiplied = [&] (int alpha)
    { return pixelOf (alpha, random.nextInt (alpha + 1), random.nextInt (alpha + 1), random.nextInt (alpha + 1)); };

    // Transparent, opaque, half and faint colours, and one whose channels exceed its alpha (the
    // blend then clips at 255).
    const juce::PixelARGB colours[] = { pixelOf (0, 0, 0, 0), premultiplied (255), premultiplied (128), premultiplied (13),
                                        pixelOf (40, 250, 200, 30) };
    constexpr int y = 20;
    for (const auto& colour : colours)
        for (int count = 0; count <= 13; ++count)
            for (const auto below : { true, false })
            {
                std::vector<juce::PixelARGB> pixels, expected;
                std::vector<int> limits;
                for (int i = 0; i < count; ++i)
                {
                    pixels.push_back (premultiplied (random.nextInt (256)));
                    limits.push_back (y - 2 + random.nextInt (5));
                    auto pixel = pixels.back();
                    if (below ? limits.back() <= y : y < limits.back())
                        pixel.blend (colour);
                    expected.push_back (pixel);
                }
                auto spanned = pixels;
                CurveRaster::blendWhole (pixels.data(), limits.data(), count, y, below, colour);
                CurveRaster::blendSpan (spanned.data(), count, colour);
                for (int i = 0; i < count; ++i)
                {
                    const auto context = "colour " + juce::String::toHexString ((int) colour.getNativeARGB()).toStdString()
                                         + ", count " + std::to_string (count) + ", pixel " + std::to_string (i);
                    EXPECT_EQ (pixels[(size_t) i].getNativeARGB(), expected[(size_t) i].getNativeARGB()) << context;
                    auto blended = spanned[(size_t) i];
                    auto reference = expected[(size_t) i];
                    if (! (below ? limits[(size_t) i] <= y : y < limits[(size_t) i]))
                    {
                        reference = pixels[(size_t) i];
                        reference.blend (colour);
                    }
                    EXPECT_EQ (blended.getNativeARGB(), reference.getNativeARGB()) << "span, " << context;
                }
            }
}
