#include "PresetTestSupport.h"

#include "editor/PresetMenu.h"

namespace Quorvane::PresetTests
{
namespace
{
    struct Item
    {
        int id;
        juce::String text;
        bool enabled;
        bool operator== (const Item& other) const { return id == other.id && text == other.text && enabled == other.enabled; }
    };

    void PrintTo (const Item& item, std::ostream* os) { *os << item.id << " \"" << item.text << "\"" << (item.enabled ? "" : " (disabled)"); }

    std::vector<Item> itemsOf (const juce::ComboBox& box)
    {
        std::vector<Item> items;
        for (int i = 0; i < box.getNumItems(); ++i)
        {
            const auto id = box.getItemId (i);
            items.push_back ({ id, box.getItemText (i), box.isItemEnabled (id) });
        }
        return items;
    }

    // Section headings are not items of the box; they show only in its popup menu.
    juce::StringArray headingsOf (juce::ComboBox& box)
    {
        juce::StringArray headings;
        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
            if (it.getItem().isSectionHeader)
                headings.add (it.getItem().text);
        return headings;
    }

    const juce::StringArray factoryNames { "4-On-The-Floor Linear Sidechain", "De-Clicked Proactive Ducker 3ms",
                                           "Spectral Drum Ducker", "Sub Ducker", "Transient Clarity" };

    std::vector<Item> factoryItems()
    {
        std::vector<Item> items;
        for (int i = 0; i < factoryNames.size(); ++i)
            items.push_back ({ PresetMenu::firstFactoryID + i, factoryNames[i], true });
        return items;
    }

    void append (std::vector<Item>& items, std::initializer_list<Item> more) { items.insert (items.end(), more); }

    class PresetMenuTest : public PresetFixture
    {
    protected:
        void showMenu()
        {
            PresetMenu::fill (box, manager);
            shownModified = PresetMenu::showCurrent (box, manager);
        }

        juce::ComboBox box;
        bool shownModified = false;
    };
} // namespace

TEST_F (PresetMenuTest, WithoutUserPresetsTheUserSectionSaysSoAndSaveAndDeleteAreDisabled)
{
    showMenu();

    auto expected = factoryItems();
    append (expected, { { 9000, "No presets saved", false }, { 9001, "Save", false }, { 9002, "Save As...", true },
                        { 9003, "Delete", false }, { 9004, "Reveal in Finder", true } });
    EXPECT_EQ (itemsOf (box), expected);
    EXPECT_EQ (headingsOf (box), juce::StringArray ({ "Factory", "User", "Manage" }));
    EXPECT_EQ (box.getText(), "Default");
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_FALSE (shownModified);
}

TEST_F (PresetMenuTest, ASavedPresetIsListedUnderUserAndShownAsCurrent)
{
    ASSERT_TRUE (manager.savePreset ("Mine"));
    ASSERT_TRUE (manager.savePreset ("Another 10"));
    ASSERT_TRUE (manager.savePreset ("Another 2"));
    showMenu();

    auto expected = factoryItems();
    append (expected, { { 1000, "Another 2", true }, { 1001, "Another 10", true }, { 1002, "Mine", true },
                        { 9001, "Save", true }, { 9002, "Save As...", true }, { 9003, "Delete", true },
                        { 9004, "Reveal in Finder", true } });
    EXPECT_EQ (itemsOf (box), expected);
    EXPECT_EQ (box.getText(), "Another 2");
    EXPECT_EQ (box.getSelectedId(), 1000);
}

TEST_F (PresetMenuTest, AMovedKnobMarksTheFactoryPresetModifiedAndOnlySaveStaysEnabled)
{
    ASSERT_TRUE (manager.loadFactoryPreset ("Sub Ducker"));
    showMenu();
    EXPECT_EQ (box.getText(), "Sub Ducker");
    EXPECT_EQ (box.getSelectedId(), 4);
    EXPECT_TRUE (box.isItemEnabled (PresetMenu::saveID));
    EXPECT_FALSE (box.isItemEnabled (PresetMenu::deleteID));

    setParameter (processor, inputParamID (0, ParamIDs::holdTime), 12.0f);
    shownModified = PresetMenu::showCurrent (box, manager);
    EXPECT_EQ (box.getText(), "Sub Ducker *");
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_TRUE (shownModified);
}

TEST (PresetMenu, DisplayTextMarksOnlyANamedPreset)
{
    EXPECT_EQ (PresetMenu::displayText ({}, false), "Default");
    EXPECT_EQ (PresetMenu::displayText ({}, true), "Default");
    EXPECT_EQ (PresetMenu::displayText ("Kick", false), "Kick");
    EXPECT_EQ (PresetMenu::displayText ("Kick", true), "Kick *");
}
} // namespace Quorvane::PresetTests
