#include "displays/OpaqueCopy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using Quorvane::copyOpaqueImage;

namespace
{
constexpr int targetWidth = 40;
constexpr int targetHeight = 30;

// An RGB image with four bytes a pixel, as X11 and Windows keep their window images.
class PaddedRgbPixels : public juce::ImagePixelData
{
public:
    PaddedRgbPixels (int w, int h) : juce::ImagePixelData (juce::Image::RGB, w, h), pixels ((size_t) (w * h * 4), 0) {}

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const auto offset = (size_t) (x * 4 + y * width * 4);
        bitmap.data = pixels.data() + offset;
        bitmap.size = pixels.size() - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = width * 4;
        bitmap.pixelStride = 4;
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    Ptr clone() override
    {
        auto* copy = new PaddedRgbPixels (width, height);
        copy->pixels = pixels;
        return *copy;
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

private:
    std::vector<juce::uint8> pixels;
};

// The image kinds: the software renderer's ARGB and RGB, and RGB with four bytes a pixel.
enum class Kind
{
    argb,
    rgb,
    paddedRgb
};

juce::Image makeImage (Kind kind, int width, int height)
{
    if (kind == Kind::paddedRgb)
        return juce::Image (new PaddedRgbPixels (width, height));
    return juce::Image (kind == Kind::argb ? juce::Image::ARGB : juce::Image::RGB, width, height, true);
}

// An opaque picture with a different colour in every pixel, so that a pixel taken from the wrong
// place shows.
juce::Image withPattern (juce::Image image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7 + 3), (juce::uint8) (y * 11 + 5), (juce::uint8) (x * y + 17)));
    return image;
}

juce::Image pattern (Kind kind, int width, int height)
{
    return withPattern (makeImage (kind, width, height));
}

// A target that is not one colour, with some alpha, so that a blend and a copy differ.
juce::Image withStartingPicture (juce::Image image)
{
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colours::red.withAlpha (0.4f), 0.0f, 0.0f, juce::Colours::blue, (float) targetWidth, (float) targetHeight, false));
    g.fillAll();
    return image;
}

juce::Image startingTarget (Kind kind)
{
    return withStartingPicture (makeImage (kind, targetWidth, targetHeight));
}

bool samePixels (const juce::Image& a, const juce::Image& b, std::string& where)
{
    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (first.getPixelColour (x, y) != second.getPixelColour (x, y))
            {
                where = "pixel (" + std::to_string (x) + ", " + std::to_string (y) + ")";
                return false;
            }
    return true;
}

using ContextSetup = std::function<void (juce::Graphics&)>;

struct CopyCase
{
    const char* name;
    Kind sourceKind, targetKind;
    ContextSetup setup;
    juce::Point<int> topLeft;
    juce::RectangleList<int> area;
};

std::ostream& operator<< (std::ostream& out, const CopyCase& c)
{
    return out << c.name;
}

class OpaqueCopy : public testing::TestWithParam<CopyCase>
{
};

// Wherever the context allows the copy, the target must end up as drawImageAt leaves it, clipped
// to the same area.
TEST_P (OpaqueCopy, LeavesThePixelsDrawImageAtLeaves)
{
    const auto& c = GetParam();
    const auto source = pattern (c.sourceKind, 24, 18);

    auto expected = startingTarget (c.targetKind);
    {
        juce::Graphics g (expected);
        c.setup (g);
        g.reduceClipRegion (c.area);
        g.drawImageAt (source, c.topLeft.x, c.topLeft.y);
    }

    auto copied = startingTarget (c.targetKind);
    {
        juce::Graphics g (copied);
        c.setup (g);
        ASSERT_TRUE (copyOpaqueImage (g, source, c.topLeft, c.area));
    }

    std::string where;
    EXPECT_TRUE (samePixels (expected, copied, where)) << where;
}

const auto noSetup = [] (juce::Graphics&) {};

INSTANTIATE_TEST_SUITE_P (
    Contexts, OpaqueCopy,
    testing::Values (
        CopyCase { "whole", Kind::argb, Kind::argb, noSetup, { 0, 0 }, juce::RectangleList<int> ({ 0, 0, 24, 18 }) },
        CopyCase { "area-past-the-picture", Kind::argb, Kind::argb, noSetup, { 5, 4 }, juce::RectangleList<int> ({ -10, -10, 80, 80 }) },
        CopyCase { "picture-past-the-target", Kind::argb, Kind::argb, noSetup, { 30, 20 }, juce::RectangleList<int> ({ 0, 0, 60, 60 }) },
        CopyCase { "left-of-the-target", Kind::argb, Kind::argb, noSetup, { -7, -3 }, juce::RectangleList<int> ({ -10, -10, 80, 80 }) },
        CopyCase { "rgb-into-argb", Kind::rgb, Kind::argb, noSetup, { 3, 2 }, juce::RectangleList<int> ({ 0, 0, 40, 30 }) },
        CopyCase { "rgb-into-rgb", Kind::rgb, Kind::rgb, noSetup, { 3, 2 }, juce::RectangleList<int> ({ 0, 0, 40, 30 }) },
        CopyCase { "argb-into-rgb", Kind::argb, Kind::rgb, noSetup, { 3, 2 }, juce::RectangleList<int> ({ 0, 0, 40, 30 }) },
        CopyCase { "rgb-into-padded-rgb", Kind::rgb, Kind::paddedRgb, noSetup, { 3, 2 }, juce::RectangleList<int> ({ 0, 0, 40, 30 }) },
        CopyCase { "argb-into-padded-rgb", Kind::argb, Kind::paddedRgb, noSetup, { 3, 2 }, juce::RectangleList<int> ({ 0, 0, 40, 30 }) },
        CopyCase { "padded-rgb-into-argb", Kind::paddedRgb, Kind::argb, noSetup, { 3, 2 }, juce::RectangleList<int> ({ 0, 0, 40, 30 }) },
        CopyCase { "padded-rgb-into-padded-rgb", Kind::paddedRgb, Kind::paddedRgb, noSetup, { 3, 2 }, juce::RectangleList<int> ({ 0, 0, 40, 30 }) },
        CopyCase { "clipped-to-rectangles",
                   Kind::argb,
                   Kind::argb,
                   [] (juce::Graphics& g)
                   {
                       juce::RectangleList<int> clip ({ 2, 1, 9, 25 });
                       clip.add ({ 14, 6, 20, 4 });
                       clip.add ({ 20, 12, 3, 3 });
                       g.reduceClipRegion (clip);
                   },
                   { 1, 1 },
                   juce::RectangleList<int> ({ 0, 0, 40, 30 }) },
        CopyCase { "excluded-rectangle",
                   Kind::argb,
                   Kind::argb,
                   [] (juce::Graphics& g) { g.excludeClipRegion ({ 6, 5, 8, 7 }); },
                   { 1, 1 },
                   juce::RectangleList<int> ({ 0, 0, 40, 30 }) },
        CopyCase { "moved-origin",
                   Kind::argb,
                   Kind::argb,
                   [] (juce::Graphics& g)
                   {
                       g.reduceClipRegion (4, 3, 30, 20);
                       g.setOrigin (6, 5);
                   },
                   { -2, 1 },
                   juce::RectangleList<int> ({ -1, -1, 20, 12 }) },
        CopyCase { "area-of-pieces",
                   Kind::argb,
                   Kind::argb,
                   noSetup,
                   { 2, 2 },
                   []
                   {
                       juce::RectangleList<int> area ({ 2, 2, 5, 18 });
                       area.add ({ 10, 4, 14, 3 });
                       area.add ({ 12, 15, 6, 6 });
                       return area;
                   }() },
        CopyCase { "empty-clip", Kind::argb, Kind::argb, [] (juce::Graphics& g) { g.reduceClipRegion (50, 50, 4, 4); }, { 0, 0 }, juce::RectangleList<int> ({ 0, 0, 40, 30 }) },
        CopyCase { "empty-area", Kind::argb, Kind::argb, noSetup, { 0, 0 }, juce::RectangleList<int>() }),
    [] (const testing::TestParamInfo<CopyCase>& testInfo) { return juce::String (testInfo.param.name).replace ("-", "_").toStdString(); });

struct RefusedCase
{
    const char* name;
    juce::Image::PixelFormat sourceFormat, targetFormat;
    ContextSetup setup;
};

std::ostream& operator<< (std::ostream& out, const RefusedCase& c)
{
    return out << c.name;
}

class OpaqueCopyRefused : public testing::TestWithParam<RefusedCase>
{
};

// Where the copy would not give drawImageAt's pixels, it leaves the target alone and says so.
TEST_P (OpaqueCopyRefused, DrawsNothingAndReturnsFalse)
{
    const auto& c = GetParam();
    const auto before = withStartingPicture (juce::Image (c.targetFormat, targetWidth, targetHeight, true));
    auto target = before.createCopy();
    {
        juce::Graphics g (target);
        c.setup (g);
        EXPECT_FALSE (copyOpaqueImage (g, withPattern (juce::Image (c.sourceFormat, 24, 18, true)), { 2, 2 }, juce::RectangleList<int> ({ 0, 0, 40, 30 })));
    }

    std::string where;
    EXPECT_TRUE (samePixels (before, target, where)) << where;
}

// There drawOpaqueImage draws the picture as drawImageAt does.
TEST_P (OpaqueCopyRefused, DrawOpaqueImageDrawsItAsDrawImageAt)
{
    const auto& c = GetParam();
    const auto source = withPattern (juce::Image (c.sourceFormat, 24, 18, true));
    const juce::RectangleList<int> area ({ 0, 0, targetWidth, targetHeight });

    auto expected = withStartingPicture (juce::Image (c.targetFormat, targetWidth, targetHeight, true));
    {
        juce::Graphics g (expected);
        c.setup (g);
        g.reduceClipRegion (area);
        g.drawImageAt (source, 2, 2);
    }

    auto drawn = withStartingPicture (juce::Image (c.targetFormat, targetWidth, targetHeight, true));
    {
        juce::Graphics g (drawn);
        c.setup (g);
        Quorvane::drawOpaqueImage (g, source, { 2, 2 }, area);
    }

    std::string where;
    EXPECT_TRUE (samePixels (expected, drawn, where)) << where;
}

INSTANTIATE_TEST_SUITE_P (
    Contexts, OpaqueCopyRefused,
    testing::Values (
        RefusedCase { "scaled", juce::Image::ARGB, juce::Image::ARGB, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.5f)); } },
        RefusedCase { "rotated", juce::Image::ARGB, juce::Image::ARGB, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::rotation (0.3f)); } },
        RefusedCase { "half-pixel-offset", juce::Image::ARGB, juce::Image::ARGB, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::translation (0.5f, 0.0f)); } },
        RefusedCase { "path-clip",
                      juce::Image::ARGB,
                      juce::Image::ARGB,
                      [] (juce::Graphics& g)
                      {
                          juce::Path round;
                          round.addEllipse (2.0f, 2.0f, 30.0f, 20.0f);
                          g.reduceClipRegion (round);
                      } },
        RefusedCase { "opacity", juce::Image::ARGB, juce::Image::ARGB, [] (juce::Graphics& g) { g.setOpacity (0.5f); } },
        RefusedCase { "single-channel-source", juce::Image::SingleChannel, juce::Image::ARGB, noSetup },
        RefusedCase { "single-channel-target", juce::Image::ARGB, juce::Image::SingleChannel, noSetup }),
    [] (const testing::TestParamInfo<RefusedCase>& testInfo) { return juce::String (testInfo.param.name).replace ("-", "_").toStdString(); });
} // namespace
