#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Quorvane
{
// A text button that stands for a parameter switch: Space and Enter press it like a click, and a
// right-click asks for the parameter's menu instead of pressing it. Message thread only.
class SwitchButton : public juce::TextButton
{
public:
    explicit SwitchButton (const juce::String& buttonText);

    // Called on a right-click (or Shift+F10); skipped while empty.
    std::function<void()> onContextMenu;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;

private:
    bool menuPress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchButton)
};
} // namespace Quorvane
