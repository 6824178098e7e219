#include <gtest/gtest.h>

#include "editor/EditorBackdrop.h"
#include "editor/EditorLayout.h"

#include <random>

namespace Quorvane
{
namespace
{
    struct Backdrop
    {
        explicit Backdrop (juce::Point<int> windowSize) : size (windowSize)
        {
            const auto layout = EditorLayout::compute (size.x, size.y);
            title.setText ("QUORVANE", juce::dontSendNotification);
            title.setFont (juce::Font (16.0f * layout.scale, juce::Font::bold));
            title.setBounds (layout.title);
            backdrop.resize (layout, size.x, size.y, title);
        }

        // Mixes the backdrop into image within area, as a window's repaint does.
        void paintInto (juce::Image& image, const juce::RectangleList<int>& area)
        {
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
            backdrop.mixInto (pixels, {}, area);
        }

        juce::Image paintWhole()
        {
            juce::Image image (juce::Image::ARGB, size.x, size.y, false);
            paintInto (image, juce::Rectangle<int> (size.x, size.y));
            return image;
        }

        juce::Point<int> size;
        juce::Label title;
        EditorBackdrop backdrop;
    };

    // The backdrop for a glow: the two compositions at no glow and at full glow, mixed at the
    // glow's weight out of 256 with rounding.
    juce::Image mixedWhole (const juce::Image& dim, const juce::Image& bright, float glow)
    {
        const auto weight = (unsigned) juce::jlimit (0, 256, juce::roundToInt (glow * 256.0f));
        juce::Image mixed (juce::Image::ARGB, dim.getWidth(), dim.getHeight(), false);
        const juce::Image::BitmapData from (dim, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (bright, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData out (mixed, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < dim.getHeight(); ++y)
            for (int i = 0; i < dim.getWidth() * from.pixelStride; ++i)
                out.getLinePointer (y)[i] = (juce::uint8) (((unsigned) from.getLinePointer (y)[i] * (256u - weight)
                                                            + (unsigned) to.getLinePointer (y)[i] * weight + 128u) >> 8);
        return mixed;
    }

    int largestDifference (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
        auto largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int i = 0; i < a.getWidth() * first.pixelStride; ++i)
                largest = std::max (largest, std::abs ((int) first.getLinePointer (y)[i] - (int) second.getLinePointer (y)[i]));
        return largest;
    }
} // namespace

// The glow moves in steps of every size while the window shows only what each move asked to
// repaint. At every step the screen must stay within one level of the backdrop mixed whole at
// the new glow: a tile left out while some pixel of it moved further would show a stale glow.
TEST (EditorBackdrop, WhatAGlowMoveRepaintsKeepsTheScreenWithinALevel)
{
    for (const auto& size : { juce::Point<int> (390, 370), juce::Point<int> (780, 740) })
    {
        SCOPED_TRACE (size.toString().toStdString());
        Backdrop shown (size);
        shown.backdrop.moveGlow (0.0f);
        auto screen = shown.paintWhole();
        const auto dim = shown.backdrop.compose (0.0f);
        const auto bright = shown.backdrop.compose (1.0f);
        ASSERT_EQ (largestDifference (screen, dim), 0);

        std::mt19937 random (7);
        std::uniform_real_distribution<float> smallStep (-0.02f, 0.02f);
        auto glow = 0.0f;
        auto partialMoves = 0;
        for (int step = 0; step < 40; ++step)
        {
            // Mostly the small moves of a smoothed glow, now and then a jump.
            glow = step % 10 == 9 ? (glow > 0.5f ? 0.05f : 0.95f) : juce::jlimit (0.0f, 1.0f, glow + smallStep (random));
            const auto moved = shown.backdrop.moveGlow (glow);
            shown.paintInto (screen, moved);
            ASSERT_LE (largestDifference (screen, mixedWhole (dim, bright, glow)), 1) << "step " << step << " glow " << glow;

            auto area = 0.0;
            for (const auto& r : moved)
                area += (double) r.getWidth() * (double) r.getHeight();
            if (area < 0.5 * (double) size.x * (double) size.y)
                ++partialMoves;
        }
        // Where the texture is faint or absent the glow shows little or nothing: the small moves
        // leave much of the backdrop as it is. (A jump moves most tiles, and then the whole
        // backdrop is mixed again.)
        EXPECT_GT (partialMoves, 20);
    }
}

// Painted anywhere, at any time, the backdrop is the same picture: the window paints pieces of it
// between glow moves, and a piece painted later must match the tiles around it.
TEST (EditorBackdrop, APictureOrThePixelsGiveTheSameBackdrop)
{
    Backdrop backdrop ({ 780, 740 });
    backdrop.backdrop.moveGlow (0.3f);
    const auto first = backdrop.paintWhole();
    backdrop.backdrop.moveGlow (0.34f);
    backdrop.backdrop.moveGlow (0.62f);

    // The picture route, its top mixed before a move and the rest after it, against the pixel route
    // in one go.
    backdrop.backdrop.imageFor (juce::RectangleList<int> (juce::Rectangle<int> (0, 0, 780, 301)));
    const auto moved = backdrop.backdrop.moveGlow (0.7f);
    ASSERT_FALSE (moved.isEmpty());
    const auto picture = backdrop.backdrop.imageFor (juce::RectangleList<int> (juce::Rectangle<int> (780, 740))).createCopy();
    EXPECT_EQ (largestDifference (picture, backdrop.paintWhole()), 0);
    EXPECT_GT (largestDifference (picture, first), 1);
}
} // namespace Quorvane
