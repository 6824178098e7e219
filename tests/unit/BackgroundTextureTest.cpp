#include <gtest/gtest.h>

#include "editor/BackgroundTexture.h"
#include "../support/Snapshots.h"

#include <cmath>

namespace Quorvane
{
namespace
{
    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
            return false;

        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
                return false;
        return true;
    }

    // Largest alpha among the pixels of image for which inside (x, y) holds.
    template <typename Predicate>
    int largestAlpha (const juce::Image& image, Predicate inside)
    {
        int largest = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (inside (x, y))
                    largest = std::max (largest, (int) image.getPixelAt (x, y).getAlpha());
        return largest;
    }
} // namespace

TEST (BackgroundTexture, GeneratorStartsFromItsFixedStateAndStaysBelowOne)
{
    juce::uint32 seed = BackgroundTexture::initialSeed;
    EXPECT_FLOAT_EQ (BackgroundTexture::nextRandom (seed), 0.86417572f);
    EXPECT_EQ (seed, 3711606452u);
    EXPECT_FLOAT_EQ (BackgroundTexture::nextRandom (seed), 0.32508436f);
    EXPECT_EQ (seed, 1396226691u);

    // The state just below 2^32 would round to 1.0 in single precision.
    juce::uint32 top = (0xffffffffu - 1013904223u) * 4276115653u; // 1664525 × 4276115653 ≡ 1 (mod 2^32)
    EXPECT_LT (BackgroundTexture::nextRandom (top), 1.0f);
    EXPECT_EQ (top, 0xffffffffu);
}

TEST (BackgroundTexture, BlobPathTakesOneDrawPerPointAndStaysWithinItsRadii)
{
    juce::uint32 seed = BackgroundTexture::initialSeed;
    juce::uint32 expectedSeed = seed;
    for (int i = 0; i < 12; ++i)
        BackgroundTexture::nextRandom (expectedSeed);

    const auto path = makeBlobPath (100.0f, 50.0f, 20.0f, seed, 12);
    EXPECT_EQ (seed, expectedSeed);

    int points = 0;
    bool closed = false;
    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::closePath)
        {
            closed = true;
            continue;
        }
        ++points;
        // x spans 0.78..1.12 of the radius, y the same squashed by 0.9.
        const auto dx = (it.x1 - 100.0f) / 20.0f;
        const auto dy = (it.y1 - 50.0f) / (20.0f * 0.9f);
        const auto r = std::sqrt (dx * dx + dy * dy);
        EXPECT_GE (r, 0.78f - 1.0e-4f);
        EXPECT_LE (r, 1.12f + 1.0e-4f);
    }
    EXPECT_EQ (points, 12);
    EXPECT_TRUE (closed);
}

TEST (BackgroundTexture, VignetteFactorClearsTheCentreAndKeepsTheEdges)
{
    EXPECT_FLOAT_EQ (BackgroundTexture::vignetteFactor (390, 370, 780, 740), 0.0f);
    EXPECT_FLOAT_EQ (BackgroundTexture::vignetteFactor (0, 0, 780, 740), 1.0f);
    EXPECT_FLOAT_EQ (BackgroundTexture::vignetteFactor (390, 0, 780, 740), 1.0f);
    // max (dx, dy) = 0.625 lies halfway through the fade.
    EXPECT_NEAR (BackgroundTexture::vignetteFactor (390 + 244, 370, 780, 740), 0.5f, 0.002f);
    EXPECT_FLOAT_EQ (BackgroundTexture::vignetteFactor (390 + 136, 370 + 129, 780, 740), 0.0f);
}

TEST (BackgroundTexture, VignetteChangesOnlyTheAlpha)
{
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    image.clear (image.getBounds(), juce::Colour (0xffc04020));
    BackgroundTexture::applyVignette (image);

    const auto corner = image.getPixelAt (0, 0);
    EXPECT_EQ (corner.getARGB(), 0xffc04020u);

    const auto centre = image.getPixelAt (50, 50);
    EXPECT_EQ (centre.getAlpha(), 0);

    // Halfway through the fade the pixel keeps its colour at about half the alpha.
    const auto half = image.getPixelAt (81, 50);
    const auto expectedAlpha = (int) std::lround (255.0f * BackgroundTexture::vignetteFactor (81, 50, 100, 100));
    EXPECT_NEAR (half.getAlpha(), expectedAlpha, 1);
    EXPECT_NEAR (half.getRed(), 0xc0, 2);
    EXPECT_NEAR (half.getGreen(), 0x40, 2);
    EXPECT_NEAR (half.getBlue(), 0x20, 2);
}

TEST (BackgroundTexture, SameSizeGivesTheSamePicture)
{
    const auto first = BackgroundTexture::render (780, 740);
    const auto second = BackgroundTexture::render (780, 740);
    ASSERT_TRUE (first.isValid());
    EXPECT_TRUE (samePixels (first, second));

    EXPECT_FALSE (BackgroundTexture::render (0, 740).isValid());
    EXPECT_FALSE (BackgroundTexture::render (780, 0).isValid());
}

TEST (BackgroundTexture, EverySizeHasAClearCentreAndBlobsTowardTheEdges)
{
    for (const auto& size : { juce::Point<int> (390, 370), juce::Point<int> (780, 740), juce::Point<int> (1170, 1110) })
    {
        SCOPED_TRACE (size.toString().toStdString());
        const auto w = size.x;
        const auto h = size.y;
        const auto image = BackgroundTexture::render (w, h);
        QuorvaneTestSupport::writeSnapshot (image, "background-" + juce::String (w) + "x" + juce::String (h));

        ASSERT_EQ (image.getWidth(), w);
        ASSERT_EQ (image.getHeight(), h);

        const auto centreAlpha = largestAlpha (image, [w, h] (int x, int y)
                                               { return BackgroundTexture::vignetteFactor (x, y, w, h) == 0.0f; });
        EXPECT_EQ (centreAlpha, 0);

        // Toward the edges the blobs show, drawn inside a half-opacity layer.
        const auto edgeAlpha = largestAlpha (image, [w, h] (int x, int y)
                                             { return x < 20 || y < 20 || x >= w - 20 || y >= h - 20; });
        EXPECT_GT (edgeAlpha, 40);
        EXPECT_LE (edgeAlpha, 128);
    }
}
} // namespace Quorvane
