#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Quorvane
{
// Where every child of the plug-in window goes for a window size. The arithmetic works in whole
// pixels from a scale of width / 780 (limited to 0.5..1.5), so the design size 780 × 740 gives the
// reference layout and any other size scales it. Kept apart from the editor so the bounds can be
// checked for any size without building a window.
struct EditorLayout
{
    static constexpr int designWidth = 780;
    static constexpr int designHeight = 740;
    static constexpr float minScale = 0.5f;
    static constexpr float maxScale = 1.5f;

    float scale = 1.0f;

    juce::Rectangle<int> title;
    juce::Rectangle<int> spectralButton;
    juce::Rectangle<int> presetBox;
    // At the right end of the preset box's row, in the room the box gives up: undo, redo, the A/B
    // switch and the A/B copy.
    juce::Rectangle<int> undoButton, redoButton, compareButton, copyButton;
    juce::Rectangle<int> lookaheadLabel;
    juce::Rectangle<int> lookaheadKnob;
    juce::Rectangle<int> outputLabel;
    juce::Rectangle<int> outputSlider;
    juce::Rectangle<int> analyzer; // the shape editor lies exactly over it
    juce::Rectangle<int> envelope;
    juce::Rectangle<int> panel;
    juce::Rectangle<int> sidechainNode;
    juce::Rectangle<int> meter;

    // Any thread. The layout of a window of width × height pixels.
    static EditorLayout compute (int width, int height) noexcept;

    // Any thread. The scale a window of that width is drawn at: width / 780 limited to 0.5..1.5.
    static float scaleForWidth (int width) noexcept;
};
} // namespace Quorvane
