#include <gtest/gtest.h>

#include "displays/Palette.h"
#include "editor/EditorDecorations.h"
#include "editor/EditorLayout.h"
#include "../support/Snapshots.h"

namespace Quorvane
{
namespace
{
    juce::Image blankCanvas (int w, int h, juce::Colour colour)
    {
        juce::Image image (juce::Image::RGB, w, h, false);
        image.clear (image.getBounds(), colour);
        return image;
    }

    // The leftmost and rightmost columns of rows [top, bottom) that differ from the background.
    juce::Range<int> litColumns (const juce::Image& image, int top, int bottom, juce::Colour background)
    {
        int left = image.getWidth(), right = -1;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != background)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                }
        return right < 0 ? juce::Range<int>() : juce::Range<int> (left, right + 1);
    }
} // namespace

TEST (EditorDecorations, BannerIsFullStrengthUntilItsLastThirtyTicks)
{
    const std::pair<int, float> cases[] = { { 90, 1.0f }, { 60, 1.0f }, { 30, 1.0f }, { 29, 29.0f / 30.0f },
                                            { 15, 0.5f }, { 1, 1.0f / 30.0f }, { 0, 0.0f }, { -3, 0.0f } };
    for (const auto& [countdown, opacity] : cases)
        EXPECT_FLOAT_EQ (EditorDecorations::bannerOpacity (countdown), opacity) << countdown;
}

TEST (EditorDecorations, BannerBoxFadesWithItsCountdown)
{
    const auto white = juce::Colours::white;
    // A point inside the 320 × 60 box at the design size, clear of the centred text.
    const juce::Point<int> probe (390 - 150, 370 - 22);

    auto greyAt = [&] (const juce::String& text, int countdown)
    {
        auto image = blankCanvas (780, 740, white);
        juce::Graphics g (image);
        EditorDecorations::paintBanner (g, text, countdown, 780, 740, 1.0f);
        if (countdown == 90 && text.isNotEmpty())
            QuorvaneTestSupport::writeSnapshot (image, "banner-full");
        return (int) image.getPixelAt (probe.x, probe.y).getRed();
    };

    // Black at 0.85 over white leaves 15 %; at half strength 57.5 %.
    EXPECT_NEAR (greyAt ("PUMP MODE ACTIVATED", 90), 38, 2);
    EXPECT_NEAR (greyAt ("PUMP MODE ACTIVATED", 15), 147, 2);
    EXPECT_EQ (greyAt ("PUMP MODE ACTIVATED", 0), 255);
    EXPECT_EQ (greyAt ({}, 90), 255);

    // Outside the box nothing is drawn.
    auto image = blankCanvas (780, 740, white);
    {
        juce::Graphics g (image);
        EditorDecorations::paintBanner (g, "PUMP MODE DEACTIVATED", 90, 780, 740, 1.0f);
    }
    EXPECT_EQ (image.getPixelAt (390 - 165, 370), white);
    EXPECT_EQ (image.getPixelAt (390, 370 - 35), white);
    EXPECT_NE (image.getPixelAt (390 - 155, 370), white);
}

// The window repaints only the banner's box, widened by its outline, while the banner counts down:
// nothing it draws may fall outside that area at any size.
TEST (EditorDecorations, BannerDrawsOnlyInsideItsBoxAndOutline)
{
    for (const auto scale : { 0.5f, 1.0f, 1.5f })
    {
        const auto w = juce::roundToInt (780 * scale), h = juce::roundToInt (740 * scale);
        juce::Image image (juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g (image);
            EditorDecorations::paintBanner (g, "PUMP MODE DEACTIVATED", 90, w, h, scale);
        }
        const auto box = EditorDecorations::bannerBox (w, h, scale);
        EXPECT_NEAR (box.getCentreX(), w / 2.0f, 0.01f);
        EXPECT_NEAR (box.getWidth(), 320.0f * scale, 0.01f);
        EXPECT_NEAR (box.getHeight(), 60.0f * scale, 0.01f);

        const auto repainted = box.expanded (2.0f * scale + 1.0f).getSmallestIntegerContainer();
        int outside = 0, inside = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    ++(repainted.contains (x, y) ? inside : outside);
        EXPECT_EQ (outside, 0) << "scale " << scale;
        EXPECT_GT (inside, 0) << "scale " << scale;
    }
}

TEST (EditorDecorations, VersionLineEndsLeftOfTheMeter)
{
    EXPECT_EQ (EditorDecorations::versionText(), "Quorvane v1.2.0");

    for (const auto scale : { 0.5f, 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        const auto w = (int) (780 * scale);
        const auto h = (int) (740 * scale);
        const auto layout = EditorDecorations::layoutVersionLine (w, h, scale);
        const auto meter = EditorLayout::compute (w, h).meter;

        EXPECT_EQ (layout.version.getY(), (int) ((float) h - 16.0f * scale));
        EXPECT_EQ (layout.version.getHeight(), 14);
        // The version's box ends 12 × scale - 4 pixels left of the meter (8 at the design size;
        // whole pixels, so within one), and the brand ends 8 × scale pixels left of the version.
        EXPECT_NEAR (layout.version.getRight(), (float) meter.getX() - 12.0f * scale + 4.0f, 1.0f);
        EXPECT_LT (layout.version.getRight(), meter.getX());
        EXPECT_NEAR (layout.version.getX() - layout.brand.getRight(), 8.0f * scale, 1.0f);
        EXPECT_EQ (layout.brand.getX(), 0);
        EXPECT_EQ (layout.brand.getY(), layout.version.getY());
    }

    const auto background = juce::Colours::black;
    auto image = blankCanvas (780, 740, background);
    {
        juce::Graphics g (image);
        EditorDecorations::paintVersionLine (g, 780, 740, 1.0f);
    }
    QuorvaneTestSupport::writeSnapshot (image.getClippedImage ({ 500, 700, 280, 40 }), "version-line");

    // The meter starts at x 728 at the design size; the text ends some 8 pixels before it.
    const auto layout = EditorDecorations::layoutVersionLine (780, 740, 1.0f);
    EXPECT_NEAR (layout.version.getRight(), 728 - 8, 1);
    const auto lit = litColumns (image, 700, 740, background);
    EXPECT_LE (lit.getEnd(), 728 - 8);
    EXPECT_GE (lit.getEnd(), 728 - 12);
    // The brand is drawn too: something is lit well left of the version text.
    EXPECT_LT (lit.getStart(), layout.version.getX() - 40);
    // Nothing is drawn above the line.
    EXPECT_TRUE (litColumns (image, 0, layout.version.getY() - 1, background).isEmpty());
}

TEST (EditorDecorations, DisplayGlowSurroundsTheAreaAndNothingForAnEmptyOne)
{
    const auto background = juce::Colours::black;
    auto image = blankCanvas (200, 200, background);
    {
        juce::Graphics g (image);
        EditorDecorations::paintDisplayGlow (g, { 60, 60, 80, 80 }, 22);
        EditorDecorations::paintDisplayGlow (g, { 10, 10, 0, 30 }, 22);
    }

    // Violet just outside the area, fading with the distance; nothing near the empty area.
    const auto near = image.getPixelAt (55, 100);
    const auto far = image.getPixelAt (42, 100);
    EXPECT_GT (near.getBlue(), far.getBlue());
    EXPECT_GT (near.getBlue(), near.getGreen());
    EXPECT_EQ (image.getPixelAt (5, 20), background);
}
} // namespace Quorvane
