#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Quorvane
{
// The parameter panel's rotary knob: caption above the dial, value text below it. The caption can
// be an on/off switch (the knob is locked and dimmed while it is off) or a click target with a
// drop-down mark; the value can be a click target and can show replacement text with a note
// symbol. Message thread only.
class QuorvaneKnob : public juce::Slider
{
public:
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
    void paint (juce::Graphics& g) override;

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

    juce::String caption;
    bool hovered = false;
    juce::String displayText;
    juce::Rectangle<float> labelBounds;
    juce::Rectangle<float> valueBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneKnob)
};
} // namespace Quorvane
