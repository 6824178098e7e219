/*
 * Styles a centred text box in the palette and routes Enter and focus loss to commit and Escape to
 * cancel. Commit reads the text, hides the box, asks onCommit and then calls onClosed, while
 * cancel only hides the box and calls onClosed.
 */
#include "InlineValueEditor.h"

#include "Palette.h"

namespace Quorvane
{
InlineValueEditor::InlineValueEditor()
{
    setJustification (juce::Justification::centred);
    setColour (juce::TextEditor::backgroundColourId, Palette::surface);
    setColour (juce::TextEditor::textColourId, Palette::text);
    setColour (juce::TextEditor::highlightColourId, Palette::accentWash);
    setColour (juce::TextEditor::highlightedTextColourId, Palette::accent);
    setColour (juce::TextEditor::outlineColourId, Palette::accent);
    setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent);
    setColour (juce::CaretComponent::caretColourId, Palette::accent);
    setSelectAllWhenFocused (true);
    setIndents (2, 0);
    setPopupMenuEnabled (false);
    setTitle ("Value");

    onReturnKey = [this] { commit (true); };
    onFocusLost = [this] { commit (false); };
    onEscapeKey = [this] { cancel(); };
}

void InlineValueEditor::open (juce::Rectangle<int> area, const juce::String& text)
{
    // Cleared on each open, so an edit cancelled after a refused one does not report a refusal.
    refused = false;
    // Font height is three quarters of the box's: a 16-pixel box gives 12, while a 24-pixel box
    // would give 18 and is held to 14.
    const auto fontHeight = juce::jlimit (7.0f, 14.0f, (float) area.getHeight() * 0.75f);
    applyFontToAllText (juce::Font (fontHeight), true);
    setBounds (area);
    setText (text, false);
    setVisible (true);
    toFront (false);
    if (isShowing())
        grabKeyboardFocus();
    selectAll();
}

void InlineValueEditor::cancel()
{
    if (isVisible())
        close (true);
}

void InlineValueEditor::commit (bool byKey)
{
    // The focus loss that hiding causes calls back in, finds the box hidden and stops here, so the
    // text is applied once.
    if (! isVisible())
        return;

    const auto text = getText();
    // Hidden first: hiding takes the keyboard focus away, which calls back here.
    setVisible (false);
    // With no onCommit set, any text counts as accepted.
    refused = onCommit != nullptr && ! onCommit (text);
    if (onClosed)
        onClosed (byKey);
}

void InlineValueEditor::close (bool byKey)
{
    setVisible (false);
    if (onClosed)
        onClosed (byKey);
}
} // namespace Quorvane
