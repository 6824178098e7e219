/*
 * Keeps the owner's picture at the context's physical scale, with a list of the areas still valid
 * in it. Invalidate calls only shrink that list. Paint has the owner redraw whatever is stale into
 * the image, then blends the image straight into the target's pixels where it can, or draws it
 * scaled back to the component's size.
 */
#include "KeptPicture.h"

#include "OpaqueCopy.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define QUORVANE_KEPT_PICTURE_SSE2 1
#endif

namespace Quorvane
{
void KeptPicture::blendPixels (const juce::PixelARGB* from, juce::PixelARGB* to, int count) noexcept
{
    auto i = 0;
   #if QUORVANE_KEPT_PICTURE_SSE2
    // Each channel: the source's plus the destination's times (256 - the source's alpha) / 256,
    // rounded down, at most 255.
    const auto zero = _mm_setzero_si128();
    // Using 256 rather than 255 keeps the division a shift: source alpha 255 keeps 1/256 of the
    // destination and alpha 0 keeps all of it, and 255 × 256 still fits an unsigned 16-bit lane.
    const auto full = _mm_set1_epi32 (256);
    for (; i + 4 <= count; i += 4)
    {
        const auto source = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (from + i));
        auto* at = reinterpret_cast<__m128i*> (to + i);
        const auto pixel = _mm_loadu_si128 (at);
        const auto keep32 = _mm_sub_epi32 (full, _mm_srli_epi32 (source, 24));
        // Each pixel's factor (1 to 256) is narrowed to 16 bits and repeated over that pixel's
        // four channel lanes, with two pixels in each half.
        const auto keep16 = _mm_packs_epi32 (keep32, keep32);
        const auto pairs = _mm_unpacklo_epi16 (keep16, keep16);
        const auto keepLow = _mm_unpacklo_epi32 (pairs, pairs);
        const auto keepHigh = _mm_unpackhi_epi32 (pairs, pairs);
        const auto low = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (pixel, zero), keepLow), 8);
        const auto high = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (pixel, zero), keepHigh), 8);
        // Scaled destination plus source, saturating at 255: destination 200 under a source of
        // alpha 128 and channel 60 gives 200 × 128 / 256 + 60 = 160.
        _mm_storeu_si128 (at, _mm_adds_epu8 (_mm_packus_epi16 (low, high), source));
    }
   #endif
    // Handles pixels past the last multiple of four, or every pixel in builds without SSE2.
    for (; i < count; ++i)
        to[i].blend (from[i]);
}

void KeptPicture::paint (juce::Graphics& g)
{
    // As setBufferedToImage's picture: drawn again where it is no longer valid.
    scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto componentBounds = owner.getLocalBounds();
    const auto imageBounds = componentBounds * scale;

    if (image.isNull() || image.getBounds() != imageBounds)
    {
        image = juce::Image (owner.isOpaque() ? juce::Image::RGB : juce::Image::ARGB, juce::jmax (1, imageBounds.getWidth()),
                             juce::jmax (1, imageBounds.getHeight()), ! owner.isOpaque());
        validArea.clear();
    }

    if (! validArea.containsRectangle (componentBounds))
    {
        juce::Graphics imageGraphics (image);
        auto& context = imageGraphics.getInternalContext();
        context.addTransform (juce::AffineTransform::scale (scale));
        for (const auto& valid : validArea)
            context.excludeClipRectangle (valid);

        if (! owner.isOpaque())
        {
            context.setFill (juce::Colours::transparentBlack);
            // A translucent owner's stale areas are cleared to transparent first, so new drawing
            // is not blended over the old pixels.
            context.fillRect (componentBounds, true);
            context.setFill (juce::Colours::black);
        }
        owner.paintEntireComponent (imageGraphics, true);
    }
    validArea = componentBounds;

    // The fill carries the owner's alpha, and contextPixels refuses any fill below full alpha, so
    // a faded component takes the scaled path.
    g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
    if (image.getFormat() == juce::Image::ARGB && image.getBounds() == componentBounds)
    {
        if (auto target = contextPixels (g); target && target->image.getFormat() == juce::Image::ARGB)
        {
            const auto placed = image.getBounds() + target->origin;
            const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData pixels (target->image, juce::Image::BitmapData::readWrite);
            for (auto r : target->clip)
            {
                r = r.getIntersection (placed);
                // Clip rectangles are in target pixels; subtracting the context's origin finds the
                // image pixel under each.
                for (int y = r.getY(); y < r.getBottom(); ++y)
                    blendPixels (reinterpret_cast<const juce::PixelARGB*> (source.getPixelPointer (r.getX() - target->origin.x, y - target->origin.y)),
                                 reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (r.getX(), y)), r.getWidth());
            }
            return;
        }
    }
    // Scales the image back to the component's size: a 200-pixel-wide image for a 100-wide
    // component is drawn at 0.5.
    g.drawImageTransformed (image, juce::AffineTransform::scale ((float) componentBounds.getWidth() / (float) imageBounds.getWidth(),
                                                                 (float) componentBounds.getHeight() / (float) imageBounds.getHeight()),
                            false);
}

bool KeptPicture::invalidateAll()
{
    validArea.clear();
    return true;
}

bool KeptPicture::invalidate (const juce::Rectangle<int>& area)
{
    validArea.subtract (area);
    return true;
}

void KeptPicture::releaseResources()
{
    image = {};
}
} // namespace Quorvane
