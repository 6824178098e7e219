#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuorvaneTestSupport
{
// Stands in for the screen of a window that is not on one. Such a window drops repaint requests,
// but it tells its cached image first, and its children's requests pass through it too: this
// image records the areas asked for, which a window on screen would then paint. Message thread.
struct RepaintRecorder : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::Component& c) : owner (c) {}
    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override { return invalidate (owner.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::Component& owner;
    juce::RectangleList<int> areas;
};
} // namespace QuorvaneTestSupport
