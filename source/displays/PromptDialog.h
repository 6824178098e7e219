#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Quorvane
{
// The in-window modal prompt: a dark veil over its parent with a centred card holding a title, a
// message, optionally a one-line text field, and a confirm and a cancel button. It blocks nothing:
// it is a child of the parent, reports the choice through its callback and deletes itself on a
// later message-loop turn once dismissed. Only the two show functions create one.
//
// Message thread only.
class PromptDialog : public juce::Component,
                     private juce::ComponentListener
{
public:
    // Message thread. A destructive-style confirmation over the whole parent; onConfirm runs when
    // the user confirms. A null parent shows nothing and drops the callback.
    static void showConfirm (juce::Component* parent, const juce::String& title, const juce::String& message,
                             const juce::String& confirmText, std::function<void()> onConfirm);

    // Message thread. A name prompt over the whole parent, its field filled with initialText;
    // onConfirm receives the entered text, trimmed, and is never called with an empty text. A null
    // parent shows nothing and drops the callback.
    static void showTextPrompt (juce::Component* parent, const juce::String& title, const juce::String& message,
                                const juce::String& initialText, const juce::String& confirmText,
                                std::function<void (const juce::String&)> onConfirm);

    ~PromptDialog() override;

    // Message thread. Closes the prompt without confirming. Only the first call counts; the dialog
    // is removed and deleted by a posted call, so it stays valid until the message loop runs.
    void dismiss();

    // Message thread. True once dismiss has run.
    bool isDismissing() const noexcept { return dismissing; }

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    static constexpr int kPanelWidth = 340;
    static constexpr int kPanelHeightWithField = 176;
    static constexpr int kPanelHeightWithoutField = 146;

private:
    PromptDialog (const juce::String& title, const juce::String& message, const juce::String& confirmText,
                  bool destructive, bool hasTextField);

    // Adds the dialog over the whole parent, in front and taking the keyboard focus.
    void showOver (juce::Component& parent);
    void confirm();

    // A dialog left on screen when its parent goes would never be deleted; it dismisses itself.
    void componentBeingDeleted (juce::Component& component) override;

    juce::Component panel;
    juce::Label titleLabel;
    juce::Label messageLabel;
    std::unique_ptr<juce::TextEditor> textField;
    juce::TextButton confirmButton;
    juce::TextButton cancelButton;

    std::function<void()> onConfirm;
    std::function<void (const juce::String&)> onTextConfirmed;

    bool dismissing = false;
    int panelWidth = kPanelWidth;
    int panelHeight = kPanelHeightWithoutField;
    juce::Component::SafePointer<juce::Component> watchedParent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromptDialog)
};
} // namespace Quorvane
