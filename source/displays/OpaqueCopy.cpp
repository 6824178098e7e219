/*
 * Reaches into a software renderer's protected current state to find the image it writes to, and
 * copies opaque picture rows straight into it when the transform, fill and clip allow.
 * drawOpaqueImage and drawRoundedPicture fall back to ordinary image drawing wherever
 * copyOpaqueImage declines. Coordinates go from the context's to the image's by adding the
 * transform's offset.
 */
#include "OpaqueCopy.h"

#include "OpaqueInterior.h"

#include <cstring>

namespace Quorvane
{
namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using RectangleRegion = juce::RenderingHelpers::ClipRegions<SavedState>::RectangleListRegion;

// The renderer keeps its current state (clip, translation, fill and target image) in a protected
// stack; naming the member through a derived class gives a pointer to it that any renderer takes.
struct RendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static SavedState& of (juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        // Dereferencing the stack gives its current state, the one the next drawing call uses.
        return *(renderer.*(&RendererState::stack));
    }
};

// Each pixel as an opaque pixel's blend leaves it: its colour, at full alpha where the target has
// alpha. Images of one format may differ in their pixel stride (an RGB window image may keep four
// bytes a pixel), so both strides are stepped as they are.
template <typename Target, typename Source>
void convertRow (juce::uint8* to, int toStride, const juce::uint8* from, int fromStride, int width) noexcept
{
    for (int x = 0; x < width; ++x)
        reinterpret_cast<Target*> (to + x * toStride)->set (*reinterpret_cast<const Source*> (from + x * fromStride));
}

void copyRows (const juce::Image::BitmapData& source, juce::Image::BitmapData& target, juce::Rectangle<int> sourceArea,
               juce::Point<int> targetPosition)
{
    const auto width = sourceArea.getWidth();
    const auto sourceHasAlpha = source.pixelFormat == juce::Image::ARGB;
    const auto targetHasAlpha = target.pixelFormat == juce::Image::ARGB;
    const auto sameLayout = source.pixelFormat == target.pixelFormat && source.pixelStride == target.pixelStride;
    for (int row = 0; row < sourceArea.getHeight(); ++row)
    {
        const auto* from = source.getPixelPointer (sourceArea.getX(), sourceArea.getY() + row);
        auto* to = target.getPixelPointer (targetPosition.x, targetPosition.y + row);

       #if JUCE_DEBUG
        // Debug builds check that every ARGB source pixel is opaque, since copying a translucent
        // pixel gives a different result from blending it.
        if (sourceHasAlpha)
            for (int x = 0; x < width; ++x)
                jassert (reinterpret_cast<const juce::PixelARGB*> (from + x * source.pixelStride)->getAlpha() == 0xff);
       #endif

        if (sameLayout)
            std::memcpy (to, from, (size_t) (width * source.pixelStride));
        else if (targetHasAlpha && sourceHasAlpha)
            convertRow<juce::PixelARGB, juce::PixelARGB> (to, target.pixelStride, from, source.pixelStride, width);
        else if (targetHasAlpha)
            convertRow<juce::PixelARGB, juce::PixelRGB> (to, target.pixelStride, from, source.pixelStride, width);
        else if (sourceHasAlpha)
            convertRow<juce::PixelRGB, juce::PixelARGB> (to, target.pixelStride, from, source.pixelStride, width);
        else
            convertRow<juce::PixelRGB, juce::PixelRGB> (to, target.pixelStride, from, source.pixelStride, width);
    }
}
} // namespace

std::optional<ContextPixels> contextPixels (juce::Graphics& g)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    // Any other kind of context gets nothing.
    if (renderer == nullptr)
        return {};

    auto& state = RendererState::of (*renderer);
    const auto targetFormat = state.image.getFormat();
    // A scale or rotation, a fill colour below full alpha, or a target in another format rules out
    // writing the pixels directly.
    if (! state.transform.isOnlyTranslated || state.fillType.colour.getAlpha() != 0xff
        || (targetFormat != juce::Image::ARGB && targetFormat != juce::Image::RGB))
        return {};

    // origin is the translation: context point (x, y) lies at image pixel (x + origin.x, y +
    // origin.y).
    ContextPixels pixels { state.image, state.transform.offset, {} };
    // An empty clip draws nothing.
    if (state.clip == nullptr)
        return pixels;

    const auto* clip = dynamic_cast<const RectangleRegion*> (state.clip.get());
    // A clip that is not a list of rectangles cannot be copied into row by row.
    if (clip == nullptr)
        return {};
    pixels.clip = clip->clip;
    // Clipped to the image, so every rectangle addresses pixels that exist.
    pixels.clip.clipTo (state.image.getBounds());
    return pixels;
}

bool copyOpaqueImage (juce::Graphics& g, const juce::Image& source, juce::Point<int> topLeft,
                      const juce::RectangleList<int>& area)
{
    const auto sourceFormat = source.getFormat();
    // Only valid RGB and ARGB sources can be copied; anything else goes back to the caller.
    if (! source.isValid() || (sourceFormat != juce::Image::RGB && sourceFormat != juce::Image::ARGB))
        return false;
    auto target = contextPixels (g);
    if (! target)
        return false;

    // Everything below is in the target image's pixels.
    const auto sourcePosition = topLeft + target->origin;
    auto limit = target->clip;
    limit.clipTo (source.getBounds() + sourcePosition);
    // Nothing visible to copy still counts as drawn, so the caller does not draw it again.
    if (limit.isEmpty())
        return true;

    const juce::Image::BitmapData sourceData (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData targetData (target->image, juce::Image::BitmapData::readWrite);
    for (auto part : area)
    {
        juce::RectangleList<int> pieces (part + target->origin);
        pieces.clipTo (limit);
        for (const auto& piece : pieces)
            copyRows (sourceData, targetData, piece - sourcePosition, piece.getPosition());
    }
    return true;
}

void drawOpaqueImage (juce::Graphics& g, const juce::Image& source, juce::Point<int> topLeft,
                      const juce::RectangleList<int>& area)
{
    if (copyOpaqueImage (g, source, topLeft, area))
        return;

    for (const auto& part : area)
    {
        // Each part is moved into the picture's coordinates and cut to its bounds; parts outside
        // the clip are skipped before any image view is made.
        const auto piece = (part - topLeft).getIntersection (source.getBounds());
        if (! piece.isEmpty() && g.clipRegionIntersects (piece + topLeft))
            g.drawImageAt (source.getClippedImage (piece), piece.getX() + topLeft.x, piece.getY() + topLeft.y);
    }
}

void drawRoundedPicture (juce::Graphics& g, juce::Rectangle<int> bounds, float cornerSize, const juce::Image& body,
                         const juce::Image& corners)
{
    const auto topLeft = bounds.getPosition();
    // Too small for separate corner squares, so the whole picture is blended from corners.
    if (! hasCornerSquares (bounds, cornerSize))
    {
        g.drawImageAt (corners, topLeft.x, topLeft.y);
        return;
    }

    // The opaque interior is copied from body, and only the corner squares, where the arcs need
    // blending, come from corners.
    drawOpaqueImage (g, body, topLeft, roundedRectangleInterior (bounds, cornerSize));
    for (const auto& square : cornerSquares (bounds, cornerSize))
        if (g.clipRegionIntersects (square))
            g.drawImageAt (corners.getClippedImage (square - topLeft), square.getX(), square.getY());
}
} // namespace Quorvane
