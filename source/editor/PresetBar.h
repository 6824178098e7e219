#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Quorvane
{
class PresetManager;

// The window's preset box: lists the factory and user presets with the management actions
// (PresetMenu), loads what is picked, asks for a name or a confirmation in a prompt over
// promptParent, and shows the current preset with a trailing " *" while the settings differ from
// it. It holds the manager's list and current-preset callbacks while it exists. Message thread only.
class PresetBar : public juce::ComboBox
{
public:
    PresetBar (PresetManager& manager, juce::Component& promptParent);
    ~PresetBar() override;

    // One step of the window's timer: shows a change of the modified flag.
    void refreshModified();

    // Opens the preset folder in the system's file browser; replaceable so that tests can watch
    // the "Reveal in Finder" action without starting a file browser.
    std::function<void (const juce::File&)> revealInFileBrowser = [] (const juce::File& folder) { folder.revealToUser(); };
    // Runs a preset load; the window makes it one step of its undo history. Unset, it just runs.
    std::function<void (const std::function<void()>&)> loadAsOneStep;

private:
    void refreshMenu();
    void updateDisplay();
    void handleSelection();
    void promptSaveAs();
    void promptDelete();

    PresetManager& presets;
    juce::Component& promptParent;
    bool shownModified = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace Quorvane
