#include <gtest/gtest.h>

#include "displays/KeptPicture.h"

#include <vector>

using Quorvane::KeptPicture;

namespace
{
// Anti-aliased text and a translucent rounded box over nothing: pixels of every alpha.
class Badge : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.setColour (colour.withAlpha (0.4f));
        g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (1.5f), 5.0f);
        g.setColour (colour);
        g.setFont (13.0f);
        g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
    }

    juce::Colour colour { 0xff44ccee };
    juce::String text { "24 dB" };
};

// A backdrop of every colour under the badge, in the given format.
juce::Image backdrop (juce::Image::PixelFormat format)
{
    juce::Image image (format, 120, 60, true);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) (x * 2), (juce::uint8) (y * 4), (juce::uint8) (x + y), (juce::uint8) 255));
    return image;
}

// The badge inside a parent, painted into image within clip as a window's repaint paints it.
void paintThrough (juce::Component& parent, juce::Image& image, const juce::RectangleList<int>& clip)
{
    juce::Graphics g (image);
    g.reduceClipRegion (clip);
    parent.paintEntireComponent (g, false);
}

int largestDifference (const juce::Image& a, const juce::Image& b)
{
    auto largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = std::max ({ largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
        }
    return largest;
}
} // namespace

// The four-pixel blend against the pixel format's own, for every tail length and for colours of
// every alpha, transparent and opaque among them.
TEST (KeptPicture, BlendsEachPixelAsThePixelFormatDoes)
{
    juce::Random random (27);
    for (int count = 0; count <= 13; ++count)
        for (int round = 0; round < 40; ++round)
        {
            std::vector<juce::PixelARGB> from, to, expected;
            for (int i = 0; i < count; ++i)
            {
                const auto alpha = round == 0 ? 0 : round == 1 ? 255 : random.nextInt (256);
                from.push_back (juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                              (juce::uint8) random.nextInt (256), (juce::uint8) alpha)
                                    .getPixelARGB());
                to.push_back (juce::Colour ((juce::uint32) random.nextInt()).getPixelARGB());
                auto pixel = to.back();
                pixel.blend (from.back());
                expected.push_back (pixel);
            }
            KeptPicture::blendPixels (from.data(), to.data(), count);
            for (int i = 0; i < count; ++i)
                EXPECT_EQ (to[(size_t) i].getNativeARGB(), expected[(size_t) i].getNativeARGB()) << "count " << count << ", pixel " << i;
        }
}

// Drawn through a clip of several rectangles, into an image with alpha (blended straight into its
// pixels) and into one without (drawn as an image), opaque and half transparent: the same pixels
// as JUCE's own kept picture gives. After a repaint the new picture shows.
TEST (KeptPicture, DrawsWhatSetBufferedToImageDraws)
{
    juce::RectangleList<int> clip;
    clip.add ({ 0, 0, 120, 3 });
    clip.add ({ 7, 10, 31, 17 });
    clip.add ({ 50, 5, 60, 50 });

    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
        for (const auto alpha : { 1.0f, 0.5f })
        {
            SCOPED_TRACE (juce::String (format == juce::Image::ARGB ? "ARGB" : "RGB") + " alpha " + juce::String (alpha));
            juce::Component keptParent, bufferedParent;
            Badge kept, buffered;
            for (auto [parent, badge] : { std::pair (&keptParent, &kept), std::pair (&bufferedParent, &buffered) })
            {
                parent->setBounds (0, 0, 120, 60);
                badge->setBounds (10, 8, 90, 40);
                badge->setAlpha (alpha);
                parent->addAndMakeVisible (*badge);
            }
            KeptPicture::keep (kept);
            buffered.setBufferedToImage (true);

            for (const auto& text : { "24 dB", "3.5 dB" })
            {
                kept.text = buffered.text = text;
                kept.repaint();
                buffered.repaint();
                auto keptImage = backdrop (format);
                auto bufferedImage = backdrop (format);
                paintThrough (keptParent, keptImage, clip);
                paintThrough (bufferedParent, bufferedImage, clip);
                EXPECT_EQ (largestDifference (keptImage, bufferedImage), 0) << text;
            }

            // Drawn twice without a repaint between, the picture is kept, not drawn over itself.
            auto once = backdrop (format);
            paintThrough (keptParent, once, clip);
            auto again = backdrop (format);
            paintThrough (keptParent, again, clip);
            EXPECT_EQ (largestDifference (once, again), 0);
            EXPECT_GT (largestDifference (once, backdrop (format)), 40);
        }
}
