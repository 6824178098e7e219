/*
 * Implements the in-window prompt. Each show function allocates a dialog, attaches its callback
 * and hands it to showOver, which lays the dialog over the parent, listens for the parent's
 * deletion and posts a focus request. Confirm and Cancel, Return and Escape, and clicks on the
 * veil all lead into confirm or dismiss. The dismissing flag makes the first of these final, and
 * dismiss posts the removal and delete so the dialog outlives the handler that closed it. resized
 * centres a fixed-size card and stacks its rows downward, clipping later rows when space runs out.
 */
#include "PromptDialog.h"

#include "Palette.h"

namespace Quorvane
{
namespace
{
    constexpr int kInset = 20;
    constexpr int kButtonWidth = 96;
    constexpr int kButtonHeight = 28;
    constexpr int kButtonGap = 12;

    // A Return or Escape pressed with a modifier is left to other handlers instead of being taken
    // as confirm or cancel.
    bool hasShiftControlOrAlt (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        return mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown();
    }
} // namespace

void PromptDialog::showConfirm (juce::Component* parent, const juce::String& title, const juce::String& message,
                                const juce::String& confirmText, std::function<void()> onConfirm)
{
    if (parent == nullptr)
        return;

    // Every confirmation asks about something that cannot be undone, so it is always destructive.
    auto* dialog = new PromptDialog (title, message, confirmText, true, false);
    dialog->onConfirm = std::move (onConfirm);
    dialog->showOver (*parent);
}

void PromptDialog::showTextPrompt (juce::Component* parent, const juce::String& title, const juce::String& message,
                                   const juce::String& initialText, const juce::String& confirmText,
                                   std::function<void (const juce::String&)> onConfirm)
{
    if (parent == nullptr)
        return;

    auto* dialog = new PromptDialog (title, message, confirmText, false, true);
    dialog->onTextConfirmed = std::move (onConfirm);
    // textField exists because hasTextField was passed as true. The text is set without
    // notification so no change callback fires before the dialog is shown.
    dialog->textField->setText (initialText, juce::dontSendNotification);
    dialog->showOver (*parent);
}

PromptDialog::PromptDialog (const juce::String& title, const juce::String& message, const juce::String& confirmText,
                            bool destructive, bool hasTextField)
{
    // Focus lets keyPressed see Return and Escape when no text field holds it. Intercepting clicks
    // for itself and its children lets the veil swallow clicks meant for controls underneath.
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);

    addAndMakeVisible (panel);

    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, Palette::accent);
    titleLabel.setJustificationType (juce::Justification::centred);
    panel.addAndMakeVisible (titleLabel);

    messageLabel.setText (message, juce::dontSendNotification);
    messageLabel.setFont (juce::Font (11.0f, juce::Font::plain));
    messageLabel.setColour (juce::Label::textColourId, Palette::textDim);
    messageLabel.setJustificationType (juce::Justification::centredTop);
    panel.addAndMakeVisible (messageLabel);

    if (hasTextField)
    {
        textField = std::make_unique<juce::TextEditor>();
        textField->setFont (juce::Font (11.0f, juce::Font::plain));
        textField->applyFontToAllText (juce::Font (11.0f, juce::Font::plain));
        textField->setJustification (juce::Justification::centredLeft);
        textField->setColour (juce::TextEditor::backgroundColourId, Palette::surface);
        textField->setColour (juce::TextEditor::textColourId, Palette::text);
        textField->setColour (juce::TextEditor::outlineColourId, Palette::outline);
        textField->setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent);
        textField->setColour (juce::TextEditor::highlightColourId, Palette::withAlpha (Palette::accent, 76));
        // With the initial text selected on focus, typing replaces it at once.
        textField->setSelectAllWhenFocused (true);
        // The editor takes Return and Escape itself, so they are routed to the same paths as the
        // two buttons.
        textField->onReturnKey = [this] { confirm(); };
        textField->onEscapeKey = [this] { dismiss(); };
        panel.addAndMakeVisible (*textField);
    }

    confirmButton.setButtonText (confirmText);
    confirmButton.setColour (juce::TextButton::buttonColourId,
                             Palette::withAlpha (destructive ? Palette::warning : Palette::accent, 217));
    confirmButton.setColour (juce::TextButton::textColourOffId, Palette::ink);
    confirmButton.onClick = [this] { confirm(); };
    panel.addAndMakeVisible (confirmButton);

    cancelButton.setButtonText ("Cancel");
    cancelButton.setColour (juce::TextButton::buttonColourId, Palette::outline);
    cancelButton.setColour (juce::TextButton::textColourOffId, Palette::text);
    cancelButton.onClick = [this] { dismiss(); };
    panel.addAndMakeVisible (cancelButton);

    // Only the height depends on the field. The field row adds 28 + 18 = 46 px and the message row
    // gives back 16, so the card is 30 px taller (176 against 146).
    panelWidth = kPanelWidth;
    panelHeight = hasTextField ? kPanelHeightWithField : kPanelHeightWithoutField;
}

PromptDialog::~PromptDialog()
{
    // watchedParent is cleared when the parent is deleted first, so the listener is only removed
    // from a parent that still exists.
    if (auto* parent = watchedParent.getComponent())
        parent->removeComponentListener (this);
}

void PromptDialog::showOver (juce::Component& parent)
{
    // The dialog covers the whole parent so that the veil catches every click outside the card.
    setBounds (0, 0, parent.getWidth(), parent.getHeight());
    setVisible (true);
    parent.addAndMakeVisible (this);
    toFront (true);

    watchedParent = &parent;
    parent.addComponentListener (this);

    // The field (or the dialog) can only take the focus once the parent is on screen; a window that
    // is not showing yet keeps its focus where it is.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<PromptDialog> (this)]
                                     {
                                         // The dialog may have been dismissed and deleted before
                                         // this posted call runs.
                                         if (safeThis == nullptr)
                                             return;

                                         juce::Component* target = safeThis.getComponent();
                                         // A text prompt focuses its field. A confirmation focuses
                                         // the dialog itself, so keyPressed receives Return and
                                         // Escape.
                                         if (safeThis->textField != nullptr)
                                             target = safeThis->textField.get();

                                         if (target->isShowing())
                                             target->grabKeyboardFocus();
                                     });
}

void PromptDialog::dismiss()
{
    // Later calls, such as Escape after a Cancel click, return here, so only one deletion is ever
    // posted.
    if (dismissing)
        return;

    dismissing = true;

    // Deleting now would destroy the button or editor whose callback is still running, so removal
    // waits for the message loop.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<PromptDialog> (this)]
                                     {
                                         if (auto* dialog = safeThis.getComponent())
                                         {
                                             if (auto* parent = dialog->getParentComponent())
                                                 parent->removeChildComponent (dialog);

                                             delete dialog;
                                         }
                                     });
}

void PromptDialog::confirm()
{
    // Once dismissed, no callback runs again; a Return pressed before the posted delete is
    // ignored.
    if (dismissing)
        return;

    if (textField != nullptr)
    {
        const auto text = textField->getText().trim();

        // A blank or whitespace-only entry keeps the dialog open and returns the caret to the
        // field. For example, "   " trims to empty and nothing is reported.
        if (text.isEmpty())
        {
            if (textField->isShowing())
                textField->grabKeyboardFocus();
            return;
        }

        if (onTextConfirmed)
            onTextConfirmed (text);
    }
    else if (onConfirm)
    {
        onConfirm();
    }

    // The flag is set only here, after the callback, so a callback that itself calls dismiss
    // simply makes this call return early.
    dismiss();
}

void PromptDialog::componentBeingDeleted (juce::Component& component)
{
    // Clearing watchedParent keeps the destructor away from the dying parent, and dismiss then
    // deletes the orphaned dialog on a later turn.
    component.removeComponentListener (this);
    watchedParent = nullptr;
    dismiss();
}

void PromptDialog::mouseDown (const juce::MouseEvent& event)
{
    // Presses inside the card belong to its children; the veil around it cancels.
    if (! panel.getBounds().contains (event.getEventRelativeTo (this).getPosition()))
        dismiss();
}

bool PromptDialog::keyPressed (const juce::KeyPress& key)
{
    // Modified keys return false so they travel on to other key handlers.
    if (hasShiftControlOrAlt (key))
        return false;

    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        dismiss();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        confirm();
        return true;
    }

    return false;
}

void PromptDialog::paint (juce::Graphics& g)
{
    // The veil dims the whole parent. The card is painted here because panel is a plain component
    // that draws nothing itself.
    g.fillAll (Palette::withAlpha (juce::Colours::black, 153));

    const auto card = panel.getBounds().toFloat();
    g.setColour (Palette::ink);
    g.fillRoundedRectangle (card, 8.0f);
    g.setColour (Palette::withAlpha (Palette::accent, 153));
    g.drawRoundedRectangle (card, 8.0f, 1.5f);

    g.setColour (Palette::withAlpha (Palette::accent, 26));
    // A faint halo two pixels outside the card's border.
    g.drawRoundedRectangle (card.expanded (2.0f), 10.0f, 2.0f);
}

void PromptDialog::resized()
{
    // The card keeps its fixed size and is centred. In a parent smaller than the card it sits at
    // negative offsets and is clipped.
    panel.setBounds (getWidth() / 2 - panelWidth / 2, getHeight() / 2 - panelHeight / 2, panelWidth, panelHeight);

    const auto contentWidth = juce::jmax (panelWidth - 2 * kInset, 0);
    auto remaining = juce::jmax (panelHeight - 2 * kInset, 0);
    auto y = kInset;

    // Takes up to height from what remains at y, then up to gap below it.
    const auto place = [&] (juce::Component& component, int height, int gap)
    {
        // Both the height and the gap are clamped to what is left, so a short card squeezes the
        // last rows to zero height instead of pushing them past the bottom inset.
        const auto taken = juce::jmin (remaining, height);
        component.setBounds (kInset, y, contentWidth, taken);
        y += taken;
        remaining -= taken;

        const auto gapTaken = juce::jmin (remaining, gap);
        y += gapTaken;
        remaining -= gapTaken;
    };

    // Without a field, the 340 × 146 card leaves 300 × 106 inside the insets. The title takes 24 +
    // 8 and the message 32 + 14, leaving exactly 28 at y = 98, and the buttons end at the 126 px
    // inset line. With a field the rows take 24 + 8, 16 + 14 and 28 + 18, leaving 28 at y = 128.
    place (titleLabel, 24, 8);
    place (messageLabel, textField != nullptr ? 16 : 32, 14);

    if (textField != nullptr)
        place (*textField, 28, 18);

    // When fewer than 28 px remain, the buttons rise by half the shortfall, so the overflow is
    // shared between the row above and the bottom inset.
    const auto shortfall = juce::jmax (0, kButtonHeight - remaining);
    const auto buttonY = y - shortfall / 2;
    // The button pair is centred in the content width: (300 − 204) / 2 = 48, so Cancel starts at
    // 68 and confirm at 176, ending 68 px from the right edge.
    const auto cancelX = kInset + (contentWidth - (2 * kButtonWidth + kButtonGap)) / 2;
    cancelButton.setBounds (cancelX, buttonY, kButtonWidth, kButtonHeight);
    confirmButton.setBounds (cancelX + kButtonWidth + kButtonGap, buttonY, kButtonWidth, kButtonHeight);
}
} // namespace Quorvane
