#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Quorvane
{
// A component's picture kept as setBufferedToImage keeps it (drawn again only where the
// component asked for a repaint), but drawn over what lies beneath by blending its pixels straight
// into the context's where the context allows it (an ARGB image in memory, moved by whole pixels,
// clipped to rectangles, at the component's full opacity and one pixel per unit): the pixels
// Graphics::drawImage gives, without an edge table for every piece of the clip. Elsewhere it is
// drawn as setBufferedToImage draws it. The window's glow repaints the header's controls some
// fifteen times a second, and the analyzer's curtain the boxes along its top on nearly every tick.
// Message thread.
class KeptPicture : public juce::CachedComponentImage
{
public:
    explicit KeptPicture (juce::Component& component) noexcept : owner (component) {}

    // Gives component a kept picture of this kind (it owns it).
    static void keep (juce::Component& component) { component.setCachedComponentImage (new KeptPicture (component)); }

    // Blends count premultiplied pixels of from over to, each as PixelARGB::blend does.
    static void blendPixels (const juce::PixelARGB* from, juce::PixelARGB* to, int count) noexcept;

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

private:
    juce::Component& owner;
    juce::Image image;
    juce::RectangleList<int> validArea;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeptPicture)
};
} // namespace Quorvane
