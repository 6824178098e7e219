/*
 * Turns a right-click or Shift+F10 into a context-menu request and Space or Enter into a click. A
 * right-click sets menuPress in mouseDown, which keeps the drag and release from the base button
 * so that press never clicks it; mouseUp clears the flag.
 */
#include "SwitchButton.h"

namespace Quorvane
{
SwitchButton::SwitchButton (const juce::String& buttonText)
    : juce::TextButton (buttonText)
{
    // Without focus the key handling below would receive no keys.
    setWantsKeyboardFocus (true);
}

void SwitchButton::mouseDown (const juce::MouseEvent& e)
{
    menuPress = e.mods.isPopupMenu();
    if (! menuPress)
    {
        juce::TextButton::mouseDown (e);
        return;
    }

    if (onContextMenu)
        onContextMenu();
}

void SwitchButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! menuPress)
        juce::TextButton::mouseDrag (e);
}

void SwitchButton::mouseUp (const juce::MouseEvent& e)
{
    if (! menuPress)
        juce::TextButton::mouseUp (e);
    menuPress = false;
}

bool SwitchButton::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0))
    {
        if (onContextMenu)
            onContextMenu();
        // Consumed even when no callback is set.
        return true;
    }

    if (isEnabled() && (key == juce::KeyPress::spaceKey || key == juce::KeyPress::returnKey))
    {
        triggerClick();
        return true;
    }

    return juce::TextButton::keyPressed (key);
}

void SwitchButton::focusGained (FocusChangeType cause)
{
    // The focus outline shows unless focus came from a mouse click.
    setHasFocusOutline (cause != focusChangedByMouseClick);
    juce::TextButton::focusGained (cause);
}
} // namespace Quorvane
