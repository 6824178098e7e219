#pragma once

#include "editor/SwitchButton.h"

namespace Quorvane
{
// The header's small undo, redo, A/B and copy buttons: the look of the other header buttons with a
// curved arrow (turning left for undo, right for redo) or a short text sized to the button,
// dimmed while disabled. Message thread only.
class HistoryButton : public SwitchButton
{
public:
    enum class Glyph
    {
        undo,
        redo,
        text
    };

    HistoryButton (Glyph glyphToDraw, const juce::String& name);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    Glyph glyph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryButton)
};
} // namespace Quorvane
