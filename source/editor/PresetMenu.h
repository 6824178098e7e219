#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Quorvane
{
class PresetManager;

// The item list and the shown text of the editor's preset box: factory presets, user presets and
// the four management actions, each under its section heading, with item IDs that tell the
// selection handler what was chosen.
class PresetMenu
{
public:
    enum ItemID
    {
        firstFactoryID = 1,  // factory preset i has ID 1 + i
        firstUserID = 1000,  // user preset i has ID 1000 + i
        noPresetsID = 9000,  // disabled placeholder while there are no user presets
        saveID = 9001,
        saveAsID = 9002,
        deleteID = 9003,
        revealID = 9004
    };

    // Message thread. Rebuilds the box's items from the manager's lists (no notification).
    static void fill (juce::ComboBox& box, const PresetManager& manager);

    // Any thread. The current preset's name, "Default" when none is current, with " *" while the
    // settings differ from it.
    static juce::String displayText (const juce::String& currentName, bool modified);

    // Message thread. Shows the manager's current preset (selecting the matching item, if any) and
    // enables "Save" while a preset is current and "Delete" while a user preset is current. Returns
    // the modified flag it showed (the audio thread may change the manager's flag at any time).
    static bool showCurrent (juce::ComboBox& box, const PresetManager& manager);
};
} // namespace Quorvane
