#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace Quorvane
{
// One change the host records as one automation and undo step: begin, set, end.
void setParameterAsGesture (juce::AudioProcessorParameter& parameter, float normalisedValue);

// The right-click menu of a control tied to a parameter: the host's own menu for that parameter
// (automation, MIDI learn and the like, where the host offers one to the plug-in window that
// holds the control), then the plug-in's entries. Message thread only.
namespace ParameterMenu
{
    struct Entry
    {
        juce::String text;
        std::function<void()> action;
    };

    inline const juce::String resetText { "Reset to default" };
    inline const juce::String typeText { juce::CharPointer_UTF8 ("Type a value\xe2\x80\xa6") };

    // The plug-in's usual entries: "Reset to default" (one gesture) and, when typeValue is set,
    // "Type a value…".
    std::vector<Entry> standardEntries (juce::AudioProcessorParameter& parameter, std::function<void()> typeValue);

    // The host's entries for the parameter when the window holding target has a host context that
    // offers any, a separator, then the entries given.
    juce::PopupMenu build (juce::Component& target, juce::AudioProcessorParameter* parameter, const std::vector<Entry>& entries);

    // Builds the menu and shows it beside target, drawn by target's look and feel.
    void show (juce::Component& target, juce::AudioProcessorParameter* parameter, const std::vector<Entry>& entries);

    // Shows a built menu drawn by target's look and feel: at the pointer while a right button is
    // down (a right-click), else beside target (the keyboard's Shift+F10); nothing when the menu
    // is empty or there is no screen to show it on.
    void present (juce::PopupMenu menu, juce::Component& target);
} // namespace ParameterMenu
} // namespace Quorvane
