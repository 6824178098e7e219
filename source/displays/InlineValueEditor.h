#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Quorvane
{
// The small text box a control opens over its value for typing one: drawn in the palette, it
// shows the current value selected, applies the text on Enter or when it loses the focus, and
// closes without a change on Escape. It stays a child of its parent once created and is shown
// and hidden. Message thread only.
class InlineValueEditor : public juce::TextEditor
{
public:
    InlineValueEditor();

    // Shows the box over area (the parent's coordinates) with text selected, and takes the focus.
    void open (juce::Rectangle<int> area, const juce::String& text);
    // Hides the box without applying its text.
    void cancel();

    // Called with the typed text on Enter or focus loss; returns false when the text was refused
    // (the control keeps its value). Skipped while empty.
    std::function<bool (const juce::String&)> onCommit;
    // Called after the box closed, whether or not a value was applied: byKey is true for Enter
    // and Escape, false when the focus went elsewhere. Skipped while empty.
    std::function<void (bool byKey)> onClosed;

    // Whether the last text applied was refused.
    bool lastTextWasRefused() const noexcept { return refused; }

private:
    void commit (bool byKey);
    void close (bool byKey);

    bool refused = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineValueEditor)
};
} // namespace Quorvane
