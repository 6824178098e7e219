#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Quorvane
{
// The small round button that stands for a trigger input's sidechain: it shows whether a sidechain
// bus is connected, whether the input is enabled, whether signal arrives and how hard the input is
// ducking; a click toggles the input on and off.
//
// Message thread only.
class SidechainNode : public juce::Component
{
public:
    SidechainNode();

    // Called with the new enabled state after a click on a connected node.
    std::function<void (bool)> onToggle;
    // Called on a right-click (or Shift+F10); skipped while empty.
    std::function<void()> onContextMenu;

    // What a click does: on a connected node, flips the enabled state and calls onToggle.
    void toggle();

    // Message thread. Each stores its flag and repaints only when it changes.
    void setConnected (bool isConnected);
    void setInputEnabled (bool isEnabled);
    void setSignalActive (bool isActive);
    // Message thread. Current ducking amount 0..1; moves of 0.01 or less are ignored.
    void setLevel (float newLevel);

    bool isConnected() const noexcept { return connected; }
    bool isInputEnabled() const noexcept { return enabled; }
    bool isSignalActive() const noexcept { return active; }
    bool isHovered() const noexcept { return hovered; }
    float getLevel() const noexcept { return level; }

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void paint (juce::Graphics& g) override;

protected:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    bool connected = false;
    bool enabled = true;
    bool active = false;
    bool hovered = false;
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidechainNode)
};
} // namespace Quorvane
