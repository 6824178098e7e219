#include "displays/BelowCurveArea.h"
#include "displays/CurveRaster.h"

#include <gtest/gtest.h>

#include <vector>

using Quorvane::BelowCurveArea;
using Quorvane::CurveRaster;

// An area is blended in two passes, the rows' pixels wholly below the line and then each column's
// pixels the line passes; together they must blend every pixel of an area exactly once, at its
// share below the line, with its row's colour, wherever the area lies in the view and the view in
// the target. A pixel left out, blended twice or given another row's colour shows as a different
// value. The line's points fall between pixel borders, as the envelope display's do, and include a
// drop of most of the view within one point and points above and below it.
TEST (BelowCurveArea, InsideAndEdgeBlendsGiveEachPixelItsShare)
{
    constexpr int width = 40, height = 30;
    std::vector<float> xs, ys;
    const float heights[] = { 6.2f, 6.4f, 7.0f, 25.5f, 26.0f, 24.0f, 9.3f, 9.3f, -4.0f, 12.0f, 33.0f, 18.7f, 18.2f, 17.9f, 17.9f, 5.5f, 21.0f };
    for (size_t i = 0; i < std::size (heights); ++i)
    {
        xs.push_back ((float) i * 2.3f);
        ys.push_back (heights[i]);
    }
    BelowCurveArea area;
    area.setCurve (xs.data(), ys.data(), (int) xs.size(), width, (float) height);

    std::vector<juce::PixelARGB> rowColours;
    for (int y = 0; y < height; ++y)
        rowColours.emplace_back ((juce::uint8) (40 + 7 * y), (juce::uint8) (30 + 5 * y), (juce::uint8) 10, (juce::uint8) (35 + 6 * y));
    const auto base = juce::Colour (0xff203040);
    const juce::Point<int> origin (3, 2);

    for (const auto part : { juce::Rectangle<int> (0, 0, width, height), { 5, 4, 9, 20 }, { 9, 20, 1, 1 }, { 30, 0, 10, 30 } })
    {
        juce::Image image (juce::Image::ARGB, width + origin.x + 2, height + origin.y + 2, false);
        image.clear (image.getBounds(), base);
        {
            juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
            for (int y = part.getY(); y < part.getBottom(); ++y)
                area.blendInside (reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (part.getX() + origin.x, y + origin.y)), y,
                                  part.getX(), part.getRight(), rowColours[(size_t) y]);
            area.blendEdge (data, origin, part, rowColours.data());
        }

        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                auto expected = base.getPixelARGB();
                const auto inView = juce::Point<int> (x, y) - origin;
                if (part.contains (inView))
                    CurveRaster::blendAt (expected, rowColours[(size_t) inView.y], area.coverage (inView.x, inView.y));
                ASSERT_EQ (reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getNativeARGB(), expected.getNativeARGB())
                    << "pixel " << inView.x << ", " << inView.y << " in " << part.toString();
            }
    }
}
