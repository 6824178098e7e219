/*
 * Drives a preset combo box filled by PresetMenu and acts on whatever item is picked. The picked
 * ID is mapped to a factory preset, a user preset or one of the save, save-as, delete and reveal
 * actions. The box registers for the manager's list and current-preset callbacks in its
 * constructor and clears them in its destructor. The save and delete prompts answer through
 * SafePointer callbacks, so a bar closed while a prompt is open is not touched.
 */
#include "editor/PresetBar.h"

#include "displays/PromptDialog.h"
#include "editor/PresetMenu.h"
#include "presets/PresetManager.h"

namespace Quorvane
{
PresetBar::PresetBar (PresetManager& manager, juce::Component& parentForPrompts)
    : presets (manager),
      promptParent (parentForPrompts)
{
    setTooltip ("Presets: pick a saved configuration, or use the actions at the bottom of this list to save, "
                "rename or delete one. Factory presets cannot be overwritten - saving one keeps your version "
                "under a new name. A trailing * means the current settings no longer match the loaded preset. "
                "Presets do not change which sidechain inputs are enabled.");
    // Every pick, of a preset or an action, goes through handleSelection.
    onChange = [this] { handleSelection(); };

    // A list change refills the box, and a change of current preset only redraws its text.
    presets.onPresetListChanged = [this] { refreshMenu(); };
    presets.onCurrentPresetChanged = [this] { updateDisplay(); };
    refreshMenu();
}

PresetBar::~PresetBar()
{
    presets.onPresetListChanged = nullptr;
    presets.onCurrentPresetChanged = nullptr;
}

void PresetBar::refreshModified()
{
    // Called from the window's timer; redraws only when the modified flag has changed since it was
    // last shown.
    if (presets.isModified() != shownModified)
        updateDisplay();
}

void PresetBar::refreshMenu()
{
    PresetMenu::fill (*this, presets);
    updateDisplay();
}

void PresetBar::updateDisplay()
{
    // showCurrent reports whether it drew the " *" mark, which refreshModified compares against.
    shownModified = PresetMenu::showCurrent (*this, presets);
}

void PresetBar::handleSelection()
{
    const auto id = getSelectedId();
    const auto& factory = presets.getFactoryPresetNames();
    const auto& user = presets.getUserPresetNames();

    const auto load = [this] (const std::function<void()>& loadPreset)
    {
        // The hook lets the window wrap the load as one undo step.
        if (loadAsOneStep != nullptr)
            loadAsOneStep (loadPreset);
        else
            loadPreset();
    };

    // The ID must be in the factory range and within the current list; for example, firstFactoryID
    // + 2 loads factory[2], and an ID past the list's end does nothing.
    if (id >= PresetMenu::firstFactoryID && id < PresetMenu::firstUserID && id - PresetMenu::firstFactoryID < factory.size())
    {
        load ([&] { presets.loadFactoryPreset (factory[id - PresetMenu::firstFactoryID]); });
    }
    else if (id >= PresetMenu::firstUserID && id < PresetMenu::noPresetsID && id - PresetMenu::firstUserID < user.size())
    {
        load ([&] { presets.loadUserPreset (user[id - PresetMenu::firstUserID]); });
    }
    else if (id == PresetMenu::saveID)
    {
        // Save overwrites a named user preset in place; a factory preset or unnamed settings go to
        // Save As instead.
        if (presets.getCurrentPresetName().isNotEmpty() && ! presets.isCurrentFactory())
            presets.savePreset (presets.getCurrentPresetName());
        else
            promptSaveAs();
    }
    else if (id == PresetMenu::saveAsID)
    {
        promptSaveAs();
    }
    else if (id == PresetMenu::deleteID)
    {
        promptDelete();
    }
    else if (id == PresetMenu::revealID)
    {
        const auto folder = PresetManager::getPresetDirectory();
        // The folder is created if missing, unless the manager returned a default File.
        if (folder != juce::File() && ! folder.isDirectory())
            folder.createDirectory();
        if (revealInFileBrowser != nullptr)
            revealInFileBrowser (folder);
    }

    // Runs after every pick, so the box shows the current preset again instead of the action item.
    updateDisplay();
}

void PresetBar::promptSaveAs()
{
    juce::Component::SafePointer<PresetBar> safeThis (this);
    // The prompt starts with the current name filled in.
    PromptDialog::showTextPrompt (&promptParent, "Save Preset", "Name this preset:", presets.getCurrentPresetName(),
                                  "Save", [safeThis] (const juce::String& name)
                                  {
                                      if (safeThis == nullptr)
                                          return;
                                      safeThis->presets.savePreset (name);
                                      safeThis->updateDisplay();
                                  });
}

void PresetBar::promptDelete()
{
    // There is nothing to delete for unnamed settings or a factory preset.
    if (presets.getCurrentPresetName().isEmpty() || presets.isCurrentFactory())
        return;

    // The name is captured by value, so the confirmed preset is deleted even if the current preset
    // changes while the dialog is open.
    const auto name = presets.getCurrentPresetName();
    juce::Component::SafePointer<PresetBar> safeThis (this);
    PromptDialog::showConfirm (&promptParent, "Delete Preset", "Delete \"" + name + "\"?\nThis cannot be undone.", "Delete",
                               [safeThis, name]
                               {
                                   if (safeThis == nullptr)
                                       return;
                                   safeThis->presets.deletePreset (name);
                                   safeThis->updateDisplay();
                               });
}
} // namespace Quorvane
