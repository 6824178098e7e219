#pragma once

#include "editor/SwitchButton.h"

namespace Quorvane
{
// The header's undo and redo buttons: the look of the other header buttons with a curved arrow,
// turning left for undo and right for redo, dimmed while there is nothing to take back or redo.
// Message thread only.
class HistoryButton : public SwitchButton
{
public:
    explicit HistoryButton (bool isRedo);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    bool redo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryButton)
};
} // namespace Quorvane
