/*
 * Builds and shows the context menu of a control tied to a parameter. standardEntries makes the
 * plug-in's own entries. build puts them after whatever menu the host offers for the parameter,
 * and present opens the result without blocking; show chains those two. setParameterAsGesture
 * wraps a single value change in begin and end calls.
 */
#include "ParameterMenu.h"

namespace Quorvane
{
void setParameterAsGesture (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}

namespace ParameterMenu
{
    std::vector<Entry> standardEntries (juce::AudioProcessorParameter& parameter, std::function<void()> typeValue)
    {
        std::vector<Entry> entries;
        // The lambda holds the parameter by reference, so the parameter must outlive any menu that
        // carries this entry.
        entries.push_back ({ resetText, [&parameter] { setParameterAsGesture (parameter, parameter.getDefaultValue()); } });
        if (typeValue != nullptr)
            entries.push_back ({ typeText, std::move (typeValue) });
        return entries;
    }

    namespace
    {
        bool hasActiveItems (const juce::PopupMenu& menu)
        {
            // The true flag also walks sub-menus. A host menu holding only separators or disabled
            // items counts as empty and is dropped, so the plug-in entries are not pushed below
            // dead rows.
            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
                if (it.getItem().isEnabled && ! it.getItem().isSeparator)
                    return true;
            return false;
        }
    } // namespace

    juce::PopupMenu build (juce::Component& target, juce::AudioProcessorParameter* parameter, const std::vector<Entry>& entries)
    {
        juce::PopupMenu menu;

        // Any missing link (no parameter, no enclosing editor, no host context or no host menu)
        // leaves menu empty, and only the given entries are shown.
        if (parameter != nullptr)
            if (auto* window = target.findParentComponentOfClass<juce::AudioProcessorEditor>())
                if (auto* context = window->getHostContext())
                    if (auto hostMenu = context->getContextMenuForParameter (parameter))
                        if (auto items = hostMenu->getEquivalentPopupMenu(); hasActiveItems (items))
                            menu = std::move (items);

        // The separator appears only when there are items on both sides of it.
        if (menu.getNumItems() > 0 && ! entries.empty())
            menu.addSeparator();

        for (const auto& entry : entries)
            menu.addItem (entry.text, entry.action);

        return menu;
    }

    void show (juce::Component& target, juce::AudioProcessorParameter* parameter, const std::vector<Entry>& entries)
    {
        present (build (target, parameter, entries), target);
    }

    void present (juce::PopupMenu menu, juce::Component& target)
    {
        if (menu.getNumItems() == 0 || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return;

        // Host items are drawn in the plug-in's style too, because the whole menu takes the
        // target's look and feel.
        menu.setLookAndFeel (&target.getLookAndFeel());
        auto options = juce::PopupMenu::Options().withTargetComponent (&target).withMinimumWidth (140);
        if (juce::ModifierKeys::currentModifiers.isPopupMenu())
            options = options.withMousePosition();
        menu.showMenuAsync (options);
    }
} // namespace ParameterMenu
} // namespace Quorvane
