#pragma once

#include "editor/ControlSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Quorvane
{
// The parameter panel's rotary knob: caption above the dial, value text below it. The caption can
// be an on/off switch (the knob is locked and dimmed while it is off) or a click target with a
// drop-down mark; the value can be a click target and can show replacement text with a note
// symbol. A click on a plain value text opens the value box; where the value click has a meaning
// of its own, an Alt-click on it does. Message thread only.
class QuorvaneKnob : public ControlSlider
{
public:
    // The side of the knob's box at the window's design size; the panel never makes it larger.
    static constexpr float designSide = 110.0f;
    // Text is never drawn smaller than this, however small the box.
    static constexpr float minimumFontHeight = 7.0f;

    // Where a box of this size puts its caption, dial and value. At the design side and above the
    // caption takes 20 pixels, the value 18, their text 11; a smaller box shrinks them with its
    // side (down to the minimum text height), so the dial keeps its share of the box.
    struct Layout
    {
        float fontHeight = 11.0f;
        juce::Rectangle<float> caption, value;
        juce::Rectangle<int> dial;
    };
    static Layout layoutFor (float width, float height) noexcept;

    explicit QuorvaneKnob (const juce::String& captionText);

    // Replaces the value text while not empty; an empty text brings back the slider's own.
    void setDisplayText (const juce::String& text);

    // Caption switch: off dims the dial and ignores presses on it.
    bool isInactive() const noexcept { return labelToggles && ! toggledOn; }

    const juce::String& getCaption() const noexcept { return caption; }
    const juce::String& getDisplayText() const noexcept { return displayText; }
    // Where the caption and the value were last painted: the click targets.
    juce::Rectangle<float> getLabelBounds() const noexcept { return labelBounds; }
    juce::Rectangle<float> getValueBounds() const noexcept { return valueBounds; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    bool isLocked() const override { return isInactive(); }
    juce::String currentValueText() override;
    std::optional<bool> switchState() const override;
    void toggleSwitch() override;

    // Set by the owner, which repaints the knob after changing a flag.
    std::function<void (bool)> onLabelToggled;
    std::function<void()> onLabelClicked;
    std::function<void()> onValueClicked;

    bool labelToggles = false;
    bool toggledOn = false;
    bool labelClickable = false;
    bool valueClickable = false;
    bool syncIndicator = false;

private:
    juce::Colour captionColour() const;
    // Whether a press at p lands on a caption or value that a click gives a meaning of its own.
    bool isClickTarget (juce::Point<float> p) const;

    juce::String caption;
    bool hovered = false;
    juce::String displayText;
    juce::Rectangle<float> labelBounds;
    juce::Rectangle<float> valueBounds;
    // The current press started on a plain value text: a click there opens the value box.
    bool pressedOnValue = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneKnob)
};
} // namespace Quorvane
