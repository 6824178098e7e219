#pragma once

#include "displays/FineDrag.h"
#include "displays/GestureBurst.h"
#include "displays/InlineValueEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace Quorvane
{
// The window's rotary controls as a mix engineer expects them: Shift-drag and Shift-wheel at a
// tenth of the speed, a double-click to the default, a value typed into a small box, the host's
// parameter menu with "Reset to default" and "Type a value…" on a right-click, the keyboard
// (arrows, Shift for finer steps, Page Up/Down, Home/End, Enter to type, Shift+F10 for the menu)
// and a screen-reader handler. Every change reaches the host as one begin/end gesture: a drag,
// a wheel or key burst, a double-click, a typed value, a menu action. Message thread only.
class ControlSlider : public juce::Slider
{
public:
    ControlSlider();
    ~ControlSlider() override;

    // Share of the travel one arrow key or wheel notch moves (a tenth of it with Shift).
    static constexpr double keyStepShare = 0.01;
    static constexpr double wheelShare = 0.15;

    // The parameter the slider edits, for the host's menu; null while there is none.
    void setParameter (juce::AudioProcessorParameter* parameterToShow) noexcept { parameter = parameterToShow; }

    // Where the value box opens, in the parent's coordinates: below the slider unless set.
    std::function<juce::Rectangle<int>()> valueEditorArea;
    // Reads a typed text as a value; unset, a number with or without the unit of the value text.
    std::function<std::optional<double> (const juce::String&)> parseText;

    // A caption beside the slider (a label) takes clicks for it: a click opens the value box, a
    // right-click the menu. The caption must outlive the slider's use of it.
    void takeClicksFrom (juce::Component& caption);

    // Opens the value box (not while locked).
    void showValueEditor();
    // The value box, or null before its first use.
    InlineValueEditor* getValueEditor() noexcept { return valueEditor.get(); }
    // Applies a typed text as one gesture; false (and no change) when it does not read.
    bool applyTypedText (const juce::String& text);

    // The right-click menu beside the slider.
    void showContextMenu();
    juce::PopupMenu buildContextMenu();

    // Resets to the double-click value as one gesture.
    void resetToDefault();
    // Steps the value by steps keyboard steps (a tenth of a step each when fine), in one burst.
    void stepBy (int steps, bool fine);

    // A control that takes no change of its own at the moment (a knob whose switch is off).
    virtual bool isLocked() const { return false; }
    // The text the control shows for its value; screen readers read it too.
    virtual juce::String currentValueText();
    // A switch the control carries (a caption switch, a step mode): its state, and a flip.
    virtual std::optional<bool> switchState() const { return std::nullopt; }
    virtual void toggleSwitch() {}

    // Closes an open wheel or key burst now (the host sees its end gesture).
    void endBurst() { burst.close(); }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;

protected:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // The smallest change the slider makes: its interval, or a whole step where values snap.
    virtual double smallestStep() const { return getInterval(); }

    // Moves the value by a share of the travel, at least one smallest step, snapped, inside the
    // open burst; false when it would not move.
    bool moveByShare (double share);
    void setValueInBurst (double newValue);

private:
    juce::AudioProcessorParameter* parameter = nullptr;
    FineDrag fineDrag;
    // A press waits for the pointer to move before it becomes a drag (and a gesture): a click or
    // the presses of a double-click change nothing and tell the host nothing.
    std::optional<juce::MouseEvent> pendingPress;
    std::optional<juce::Slider::ScopedDragNotification> burstGesture;
    GestureBurst burst;
    std::unique_ptr<InlineValueEditor> valueEditor;
    std::unique_ptr<juce::MouseListener> captionClicks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlSlider)
};
} // namespace Quorvane
