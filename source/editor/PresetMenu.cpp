#include "editor/PresetMenu.h"

#include "presets/PresetManager.h"

namespace Quorvane
{
void PresetMenu::fill (juce::ComboBox& box, const PresetManager& manager)
{
    box.clear (juce::dontSendNotification);

    const auto& factory = manager.getFactoryPresetNames();
    if (! factory.isEmpty())
    {
        box.addSectionHeading ("Factory");
        for (int i = 0; i < factory.size(); ++i)
            if (factory[i].isNotEmpty())
                box.addItem (factory[i], firstFactoryID + i);
    }

    const auto& user = manager.getUserPresetNames();
    box.addSectionHeading ("User");
    for (int i = 0; i < user.size(); ++i)
        if (user[i].isNotEmpty())
            box.addItem (user[i], firstUserID + i);

    if (user.isEmpty())
    {
        box.addItem ("No presets saved", noPresetsID);
        box.setItemEnabled (noPresetsID, false);
    }

    box.addSectionHeading ("Manage");
    box.addItem ("Save", saveID);
    box.addItem ("Save As...", saveAsID);
    box.addItem ("Delete", deleteID);
    box.addItem ("Reveal in Finder", revealID);
}

juce::String PresetMenu::displayText (const juce::String& currentName, bool modified)
{
    if (currentName.isEmpty())
        return "Default";

    return modified ? currentName + " *" : currentName;
}

bool PresetMenu::showCurrent (juce::ComboBox& box, const PresetManager& manager)
{
    const auto modified = manager.isModified();
    box.setText (displayText (manager.getCurrentPresetName(), modified), juce::dontSendNotification);

    const auto hasCurrent = manager.getCurrentPresetName().isNotEmpty();
    box.setItemEnabled (saveID, hasCurrent);
    box.setItemEnabled (deleteID, hasCurrent && ! manager.isCurrentFactory());
    return modified;
}
} // namespace Quorvane
