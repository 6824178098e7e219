#pragma once

#include "editor/EditorLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Quorvane
{
// Everything the window paints beneath its children, for one glow level: the frame colour, the
// background texture at an opacity that rises with the glow, the top shade, the displays' and the
// title's glows and the version line. The analyzer repaints its area some sixty times a second
// and the envelope display thirty; each of those repaints starts with this picture, so it costs
// one opaque copy (or one mix straight into the window's pixels) instead of the blends of every
// layer. Every layer is drawn over the one before,
// so each pixel is an affine function of the texture's opacity: the backdrop for any glow is mixed
// from the two composed once per size at no glow and at full glow. Message thread only.
class EditorBackdrop
{
public:
    // A smaller move of the glow is below one level of the texture's alpha.
    static constexpr float glowRepaintStep = 0.008f;

    // Renders the texture and the glows for a window of this layout and size, with the title as
    // laid out; an empty size keeps what there is.
    void resize (const EditorLayout& layout, int width, int height, const juce::Label& title);

    // The backdrop at glow (0..1), composed again when the size changed or the glow moved by
    // more than a repaint step since it was composed. Only the pixels within area are sure to be
    // up to date: the rest may still show an earlier glow.
    const juce::Image& imageFor (float glow, const juce::RectangleList<int>& area);

    // The same pixels mixed straight into target, an ARGB image's pixels, within area (in the
    // window's pixels): the window's pixel (x, y) is target's at origin + (x, y). Saves the copy
    // where the window is drawn into an image in memory.
    void mixInto (juce::Image::BitmapData& target, juce::Point<int> origin, const juce::RectangleList<int>& area, float glow);

    // The backdrop composed at glowLevel, from scratch.
    juce::Image compose (float glowLevel) const;

    const juce::Image& getTexture() const noexcept { return backgroundImage; }

private:
    // Composes the two backdrops for this size when there are none yet, and takes glow as the
    // level mixed when it moved by more than a repaint step since.
    void settle (float glow);
    // Mixes the backdrop at the settled level within area into target, at origin.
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
    float backdropGlow = -1.0f;
    // The part of the backdrop mixed for backdropGlow; the window paints only part of it at a time.
    juce::RectangleList<int> mixedArea;
};
} // namespace Quorvane
