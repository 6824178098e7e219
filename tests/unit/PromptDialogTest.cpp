/*
 * Tests the modal prompt shown over an editor, in two kinds: a text prompt that asks for a name
 * and a confirmation with a warning-coloured button. Each test shows a dialog on a white Host
 * through PromptDialog's static show calls and finds it as the Host's child. It drives the dialog
 * with keys, clicks and dismiss(), then runs the message loop so a dismissed dialog can delete
 * itself. Callbacks record into the fixture's entered list or confirmations count, and a
 * SafePointer reports whether the dialog is gone.
 */
#include "displays/Palette.h"
#include "displays/PromptDialog.h"

#include "DisplayTestRig.h"
#include "../support/Snapshots.h"

#include <gtest/gtest.h>

#include <memory>

namespace Quorvane
{
namespace
{
using DisplayTestRig::colourDistance;

// Stands in for the editor: an opaque white window content the veil darkens.
class Host : public juce::Component
{
public:
    Host() { setSize (780, 740); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
};

void pumpMessages()
{
    // Runs 30 ms of the message loop. The dialog is still present after dismiss until this runs,
    // as the dismiss test shows.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

PromptDialog* findDialog (juce::Component& parent)
{
    // Only direct children are searched, which is where the show calls place the dialog.
    for (auto* child : parent.getChildren())
        if (auto* dialog = dynamic_cast<PromptDialog*> (child))
            return dialog;
    return nullptr;
}

// Depth-first search for the first component of the given type. For buttons a non-empty text
// narrows the match to the button with that label; empty text takes the first button found.
template <typename ComponentType>
ComponentType* findChild (juce::Component& root, const juce::String& text = {})
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<ComponentType*> (child))
        {
            if constexpr (std::is_base_of_v<juce::Button, ComponentType>)
            {
                if (text.isEmpty() || typed->getButtonText() == text)
                    return typed;
            }
            else
            {
                return typed;
            }
        }

        if (auto* found = findChild<ComponentType> (*child, text))
            return found;
    }
    return nullptr;
}

juce::Rectangle<int> boundsInDialog (juce::Component& child, PromptDialog& dialog)
{
    // Maps a nested child's bounds through its parent into the dialog's coordinates, so the layout
    // can be compared against rectangles in dialog space.
    return dialog.getLocalArea (child.getParentComponent(), child.getBounds());
}

void typeInto (juce::TextEditor& field, const juce::String& text)
{
    // Each character goes in as a key press with key code 0, so the field's own key handling
    // inserts it as typing would.
    for (auto character : text)
        field.keyPressed (juce::KeyPress (0, juce::ModifierKeys(), character));
}

void pressReturn (juce::TextEditor& field)
{
    // The field's keyPressed is called directly, so whether Return confirms depends on how the
    // dialog handles its field.
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
}

class PromptDialogTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The host is destroyed first, so any dialog still open must free itself once the loop
        // runs rather than relying on the fixture.
        host.reset();
        pumpMessages(); // lets every dismissed or orphaned dialog delete itself
    }

    PromptDialog& showTextPrompt (const juce::String& initialText = {})
    {
        // The callback appends each confirmed text to entered, so more than one entry means the
        // callback ran more than once.
        PromptDialog::showTextPrompt (host.get(), "Save Preset", "Name this preset:", initialText, "Save",
                                      [this] (const juce::String& text) { entered.add (text); });
        auto* dialog = findDialog (*host);
        EXPECT_NE (dialog, nullptr);
        return *dialog;
    }

    PromptDialog& showConfirm()
    {
        PromptDialog::showConfirm (host.get(), "Delete Preset", "Delete \"Kick\"?\nThis cannot be undone.", "Delete",
                                   [this] { ++confirmations; });
        auto* dialog = findDialog (*host);
        EXPECT_NE (dialog, nullptr);
        return *dialog;
    }

    // A new host is created for each test at the 780 x 740 design size.
    std::unique_ptr<Host> host = std::make_unique<Host>();
    juce::StringArray entered;
    int confirmations = 0;
};

TEST_F (PromptDialogTest, LayoutOfBothKindsAtTheDesignSize)
{
    struct Expected
    {
        const char* what;
        juce::Rectangle<int> bounds;
    };

    auto& confirm = showConfirm();
    // The dialog covers the whole parent as its veil; the card is the dialog's first child.
    EXPECT_EQ (confirm.getBounds(), host->getLocalBounds());

    // At 780 x 740 the 340 x 146 card is centred: x = (780 - 340) / 2 = 220 and y = (740 - 146) /
    // 2 = 297.
    const Expected confirmLayout[] = {
        { "panel", { 220, 297, 340, 146 } },        { "title", { 240, 317, 300, 24 } },
        { "message", { 240, 349, 300, 32 } },       { "Cancel", { 288, 395, 96, 28 } },
        { "Delete", { 396, 395, 96, 28 } },
    };

    const auto boundsOf = [] (PromptDialog& dialog, const juce::String& what) -> juce::Rectangle<int>
    {
        // Relies on child order: child 0 of the dialog is the card, and the card's children 0 and
        // 1 are the title and the message.
        auto* panel = dialog.getChildComponent (0);
        if (what == "panel")
            return panel->getBounds();
        if (what == "title")
            return boundsInDialog (*panel->getChildComponent (0), dialog);
        if (what == "message")
            return boundsInDialog (*panel->getChildComponent (1), dialog);
        if (what == "field")
            return boundsInDialog (*findChild<juce::TextEditor> (dialog), dialog);
        return boundsInDialog (*findChild<juce::TextButton> (dialog, what), dialog);
    };

    for (const auto& e : confirmLayout)
        EXPECT_EQ (boundsOf (confirm, e.what), e.bounds) << e.what;

    confirm.dismiss();
    pumpMessages();
    ASSERT_EQ (findDialog (*host), nullptr);

    // The text prompt's card is 176 high, 30 more than the confirmation, to fit the field, and its
    // message is 16 high. Its top is (740 - 176) / 2 = 282.
    auto& prompt = showTextPrompt();
    const Expected promptLayout[] = {
        { "panel", { 220, 282, 340, 176 } }, { "title", { 240, 302, 300, 24 } }, { "message", { 240, 334, 300, 16 } },
        { "field", { 240, 364, 300, 28 } },  { "Cancel", { 288, 410, 96, 28 } }, { "Save", { 396, 410, 96, 28 } },
    };

    for (const auto& e : promptLayout)
        EXPECT_EQ (boundsOf (prompt, e.what), e.bounds) << e.what;

    // A parent smaller than the card still centres it, with the card's own size.
    host->setSize (200, 100);
    // The dialog does not follow the parent's resize by itself; it keeps the 780 x 740 it was
    // shown at.
    EXPECT_EQ (prompt.getBounds(), juce::Rectangle<int> (0, 0, 780, 740)) << "the dialog keeps the size it was shown at";
    prompt.setBounds (host->getLocalBounds());
    // Once set to 200 x 100, the card keeps 340 x 176 and centres past the edges: (200 - 340) / 2
    // = -70 and (100 - 176) / 2 = -38.
    EXPECT_EQ (boundsOf (prompt, "panel"), juce::Rectangle<int> (-70, -38, 340, 176));
}

TEST_F (PromptDialogTest, SnapshotsShowVeilCardAndButtonColours)
{
    struct Case
    {
        bool text;
        const char* name;
    };

    for (const auto c : { Case { false, "prompt-confirm" }, Case { true, "prompt-text" } })
    {
        auto& dialog = c.text ? showTextPrompt ("Kick Duck") : showConfirm();
        // The snapshot is taken of the host, so the veil is seen over the host's white fill.
        const auto image = QuorvaneTestSupport::snapshot (*host, c.name);
        const auto panel = dialog.getChildComponent (0)->getBounds();

        // The veil: black at alpha 153 over white.
        EXPECT_LE (colourDistance (image.getPixelAt (5, 5), juce::Colour (102, 102, 102)), 1) << c.name;
        // A pixel 8 px left of the card at its centre height must be veil too, so the veil reaches
        // right up to the card. Alpha 153 is 0.6, which leaves 255 x 0.4 = 102 in each channel; a
        // distance of 1 allows for rounding.
        EXPECT_LE (colourDistance (image.getPixelAt (panel.getX() - 8, panel.getCentreY()), juce::Colour (102, 102, 102)), 1);

        // The card's empty area is ink; its edge is the accent outline over ink.
        EXPECT_EQ (image.getPixelAt (panel.getX() + 10, panel.getBottom() - 6), Palette::ink) << c.name;
        const auto edge = image.getPixelAt (panel.getX() + 40, panel.getY());
        // Blue exceeding red by more than 60 identifies the cyan accent without fixing its exact
        // value over the ink.
        EXPECT_GT (edge.getBlue(), edge.getRed() + 60) << "accent outline on the card's top edge";

        // The confirm button is warning-red for a confirmation and accent-cyan for a name prompt.
        auto* confirmButton = findChild<juce::TextButton> (dialog, c.text ? "Save" : "Delete");
        const auto buttonArea = boundsInDialog (*confirmButton, dialog);
        // Sampled 6 px in from the button's corner so the reading comes from its fill, not its
        // edge.
        const auto fill = image.getPixelAt (buttonArea.getX() + 6, buttonArea.getY() + 6);
        if (c.text)
        {
            EXPECT_GT (fill.getBlue(), fill.getRed() + 60) << fill.toDisplayString (true);
        }
        else
        {
            EXPECT_GT (fill.getRed(), fill.getBlue() + 40) << fill.toDisplayString (true);
        }

        auto* field = findChild<juce::TextEditor> (dialog);
        // Only the text prompt has a field, and it must hold the initial text it was shown with.
        EXPECT_EQ (field != nullptr, c.text);
        if (field != nullptr)
        {
            EXPECT_EQ (field->getText(), "Kick Duck");
        }

        // Each round dismisses and pumps, so the next round's findDialog finds the new dialog and
        // not this one.
        dialog.dismiss();
        pumpMessages();
    }
}

TEST_F (PromptDialogTest, NullParentShowsNothingAndDropsTheCallback)
{
    // The token's use count shows whether the dialog code still holds a copy of either callback.
    auto token = std::make_shared<int> (0);
    PromptDialog::showConfirm (nullptr, "t", "m", "OK", [token] { ++*token; });
    PromptDialog::showTextPrompt (nullptr, "t", "m", "x", "OK", [token] (const juce::String&) { ++*token; });
    pumpMessages();
    // A count of 1 means both lambdas capturing the token were destroyed, not merely left unrun.
    EXPECT_EQ (token.use_count(), 1) << "both callbacks were dropped";
    EXPECT_EQ (*token, 0);
}

TEST_F (PromptDialogTest, TypedNameIsTrimmedAndConfirmedOnceOnADoubleReturn)
{
    auto& dialog = showTextPrompt();
    juce::Component::SafePointer<PromptDialog> safe { &dialog };
    auto& field = *findChild<juce::TextEditor> (dialog);

    // The field keeps the surrounding spaces; they are trimmed only when the name is confirmed.
    typeInto (field, "  My Preset  ");
    EXPECT_EQ (field.getText(), "  My Preset  ");

    // Two quick returns: both are queued before either runs.
    pressReturn (field);
    pressReturn (field);
    pumpMessages();

    // Exactly one entry: the second Return must not call back after the first one confirmed.
    EXPECT_EQ (entered, juce::StringArray ({ "My Preset" }));
    EXPECT_EQ (safe.getComponent(), nullptr) << "the dialog deleted itself";
    EXPECT_EQ (host->getNumChildComponents(), 0);
}

TEST_F (PromptDialogTest, BlankNamesKeepThePromptOpen)
{
    // Empty text, spaces only, and a tab with a space are all blank once trimmed.
    for (const auto* blank : { "", "   ", "\t " })
    {
        auto& dialog = showTextPrompt();
        juce::Component::SafePointer<PromptDialog> safe { &dialog };
        auto& field = *findChild<juce::TextEditor> (dialog);
        field.setText (blank);

        // Return in the field, Return on the dialog and a click on Save are three routes to
        // confirm; none of them may close a blank prompt.
        pressReturn (field);
        dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        findChild<juce::TextButton> (dialog, "Save")->triggerClick();
        pumpMessages();

        EXPECT_TRUE (entered.isEmpty()) << "'" << blank << "'";
        ASSERT_NE (safe.getComponent(), nullptr) << "'" << blank << "'";
        EXPECT_FALSE (dialog.isDismissing());

        // Once a name is there, the same prompt confirms it.
        field.setText ("Bass");
        pressReturn (field);
        pumpMessages();
        EXPECT_EQ (entered, juce::StringArray ({ "Bass" }));
        EXPECT_EQ (safe.getComponent(), nullptr);
        entered.clear();
    }
}

TEST_F (PromptDialogTest, KeysOnTheDialog)
{
    // For each key: whether the dialog consumes it, whether it then closes, and how many
    // confirmations follow. Only bare Escape and bare Return are handled, and only Return
    // confirms; any modifier leaves the key unhandled.
    const struct
    {
        juce::KeyPress key;
        bool consumed;
        bool closes;
        int confirmations;
    } cases[] = {
        { juce::KeyPress (juce::KeyPress::escapeKey), true, true, 0 },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false, false, 0 },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false, false, 0 },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), false, false, 0 },
        { juce::KeyPress (juce::KeyPress::returnKey), true, true, 1 },
        { juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0), false, false, 0 },
        { juce::KeyPress ('a', juce::ModifierKeys(), 'a'), false, false, 0 },
        { juce::KeyPress (juce::KeyPress::spaceKey), false, false, 0 },
    };

    for (const auto& c : cases)
    {
        confirmations = 0;
        auto& dialog = showConfirm();
        juce::Component::SafePointer<PromptDialog> safe { &dialog };

        // keyPressed's result tells whether the key is passed on to the components behind, as
        // Shift+Escape is.
        EXPECT_EQ (dialog.keyPressed (c.key), c.consumed) << c.key.getTextDescription();
        pumpMessages();

        EXPECT_EQ (safe.getComponent() == nullptr, c.closes) << c.key.getTextDescription();
        EXPECT_EQ (confirmations, c.confirmations) << c.key.getTextDescription();

        // A dialog still open is dismissed and pumped, so the next round finds only its own
        // dialog.
        if (safe != nullptr)
        {
            safe->dismiss();
            pumpMessages();
        }
    }
}

TEST_F (PromptDialogTest, EscapeInTheFieldClosesWithoutTheCallback)
{
    auto& dialog = showTextPrompt ("Lead");
    juce::Component::SafePointer<PromptDialog> safe { &dialog };
    // Escape sent to the text field rather than to the dialog must still close it, without
    // reporting the name.
    findChild<juce::TextEditor> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages();
    EXPECT_EQ (safe.getComponent(), nullptr);
    EXPECT_TRUE (entered.isEmpty());
}

TEST_F (PromptDialogTest, ButtonsAndClicks)
{
    enum class Action
    {
        confirmButton,
        cancelButton,
        veilClick,
        panelClick
    };

    const struct
    {
        Action action;
        bool closes;
        int confirmations;
    } cases[] = {
        { Action::confirmButton, true, 1 },
        { Action::cancelButton, true, 0 },
        { Action::veilClick, true, 0 },
        { Action::panelClick, false, 0 },
    };

    for (const auto& c : cases)
    {
        confirmations = 0;
        auto& dialog = showConfirm();
        juce::Component::SafePointer<PromptDialog> safe { &dialog };
        auto* panel = dialog.getChildComponent (0);

        switch (c.action)
        {
            case Action::confirmButton:
                findChild<juce::TextButton> (dialog, "Delete")->triggerClick();
                break;
            case Action::cancelButton:
                findChild<juce::TextButton> (dialog, "Cancel")->triggerClick();
                break;
            case Action::veilClick:
                // A press on the veil at (30, 30), outside the card, cancels without confirming.
                dialog.mouseDown (DisplayTestRig::mouseAt (dialog, { 30.0f, 30.0f }));
                break;
            case Action::panelClick:
            {
                // The press goes to whatever lies under the mouse: the card, not the veil.
                const juce::Point<int> inside { panel->getX() + 6, panel->getY() + 6 };
                auto* target = dialog.getComponentAt (inside);
                ASSERT_EQ (target, panel);
                // The card gets the press as its real target. The dialog's mouseDown is also
                // called with the point inside the card, so the press must not dismiss the dialog
                // whichever of the two handles it.
                target->mouseDown (DisplayTestRig::mouseAt (*target, { 6.0f, 6.0f }));
                dialog.mouseDown (DisplayTestRig::mouseAt (dialog, inside.toFloat()));
                break;
            }
        }

        pumpMessages();
        // The action is cast to int so the failing case is named in the message.
        EXPECT_EQ (safe.getComponent() == nullptr, c.closes) << (int) c.action;
        EXPECT_EQ (confirmations, c.confirmations) << (int) c.action;

        if (safe != nullptr)
        {
            safe->dismiss();
            pumpMessages();
        }
    }
}

TEST_F (PromptDialogTest, DismissRunsOnceAndTheCallbackNeverAfterIt)
{
    auto& dialog = showConfirm();
    juce::Component::SafePointer<PromptDialog> safe { &dialog };

    // A second dismiss must do nothing more than the first.
    dialog.dismiss();
    dialog.dismiss();
    EXPECT_TRUE (dialog.isDismissing());
    EXPECT_NE (safe.getComponent(), nullptr) << "still there until the message loop runs";
    // After dismiss, Return is still consumed (true) but confirms nothing; the Delete click below
    // is ignored too, so confirmations stays 0.
    EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    findChild<juce::TextButton> (dialog, "Delete")->triggerClick();

    pumpMessages();
    EXPECT_EQ (safe.getComponent(), nullptr);
    EXPECT_EQ (confirmations, 0);
}

TEST_F (PromptDialogTest, AParentClosedUnderAnOpenPromptTakesTheDialogWithIt)
{
    // The window closing while a prompt is up: the dialog is not the parent's to delete, so it
    // must go by itself (the leak detector fails the run otherwise).
    showTextPrompt ("Pad");
    juce::Component::SafePointer<PromptDialog> safe { findDialog (*host) };
    host.reset();
    pumpMessages();
    // After the loop runs, the dialog has deleted itself and the callback never reported a name.
    EXPECT_EQ (safe.getComponent(), nullptr);
    EXPECT_TRUE (entered.isEmpty());
}
} // namespace
} // namespace Quorvane
