#pragma once

#include "editor/EditorLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace Quorvane
{
// Everything the window paints beneath its children, for one glow level: the frame colour, the
// background texture at an opacity that rises with the glow, the top shade, the displays' and the
// title's glows and the version line. The analyzer repaints its area some sixty times a second
// and the envelope display thirty; each of those repaints starts with this picture, so it costs
// one opaque copy (or one mix straight into the window's pixels) instead of the blends of every
// layer. Every layer is drawn over the one before,
// so each pixel is an affine function of the texture's opacity: the backdrop for any glow is mixed
// from the two composed once per size at no glow and at full glow.
//
// The glow moves with the ducking, but most of the backdrop hardly changes with it: the texture
// fades out toward the centre, and where it shows, the two compositions differ by a few levels.
// So the backdrop is kept in tiles, each mixed at a glow of its own, and a move of the glow
// reaches only the tiles where it shows: where some pixel would change by more than one level.
// Every pixel on screen is thus within one level of the backdrop mixed at the current glow.
// Message thread only.
class EditorBackdrop
{
public:
    // The side of a tile, in the window's pixels.
    static constexpr int tileSize = 32;

    // Renders the texture and the glows for a window of this layout and size, with the title as
    // laid out; an empty size keeps what there is. The backdrop is composed when first painted,
    // every tile at the glow last moved to.
    void resize (const EditorLayout& layout, int width, int height, const juce::Label& title);

    // Moves the glow (0..1) and returns the tiles (in the window's pixels) that now show it and
    // must be painted again; empty while nothing has been painted at this size.
    juce::RectangleList<int> moveGlow (float glow);

    // The backdrop, each tile at its glow. Only the pixels within area are sure to be up to date:
    // the rest may still show an earlier glow.
    const juce::Image& imageFor (const juce::RectangleList<int>& area);

    // The same pixels mixed straight into target, an ARGB image's pixels, within area (in the
    // window's pixels): the window's pixel (x, y) is target's at origin + (x, y). Saves the copy
    // where the window is drawn into an image in memory.
    void mixInto (juce::Image::BitmapData& target, juce::Point<int> origin, const juce::RectangleList<int>& area);

    // The backdrop composed at glowLevel, from scratch.
    juce::Image compose (float glowLevel) const;

    const juce::Image& getTexture() const noexcept { return backgroundImage; }

private:
    static int weightFor (float glow) noexcept;
    // Composes the two backdrops for this size when there are none yet, with every tile at the
    // glow last moved to.
    void settle();
    // The largest difference of any colour channel between the two backdrops within each tile.
    void measureReach();
    juce::Rectangle<int> tileBounds (int column, int row) const noexcept;
    // Mixes each tile's part of area into target, at origin.
    void mix (juce::Image::BitmapData& target, juce::Point<int> origin, const juce::RectangleList<int>& area) const;

    int width = 0;
    int height = 0;
    float scale = 1.0f;
    juce::Rectangle<int> analyzerArea, envelopeArea;

    juce::Image backgroundImage;
    // The glows depend only on the window size and the title, so they are blurred once per size
    // (display glows, then the title's).
    juce::Image displayGlowImage;
    juce::Image titleGlowImage;

    juce::Image backdrop, backdropDim, backdropBright;
    // The glow as a mixing weight out of 256: the one last moved to, and each tile's.
    int glowWeight = 0;
    int tilesAcross = 0, tilesDown = 0;
    std::vector<int> tileWeights;
    std::vector<juce::uint8> tileReach;
    // The part of the backdrop picture mixed at its tiles' weights; the window paints only part
    // of it at a time.
    juce::RectangleList<int> mixedArea;
};
} // namespace Quorvane
