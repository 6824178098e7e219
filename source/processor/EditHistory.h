#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <vector>

namespace Quorvane
{
// The undo history of the plug-in window's edits and its A/B compare, one per instance, in memory
// only. A step is a change gesture of a parameter (one drag, wheel burst, typed value, reset, switch
// click: the window edits parameters only inside gestures, and hosts automate without them), a
// spectral shape edit, a run of changes made as one (a preset load) or an A/B action. Undoing and
// redoing set the parameters inside gestures of their own, so the host hears of them as of any
// edit. Host automation is not recorded; a restored state clears the history. Message thread only.
class EditHistory : private juce::AudioProcessorParameter::Listener
{
public:
    // At least this many steps are kept.
    static constexpr int minimumSteps = 100;

    // shapes reads the spectral shapes as a tree; setShapes replaces and publishes them.
    EditHistory (juce::AudioProcessor& processorToWatch, std::function<juce::ValueTree()> shapes,
                 std::function<void (const juce::ValueTree&)> setShapes);
    ~EditHistory() override;

    bool undo();
    bool redo();
    bool canUndo() const { return undoManager.canUndo(); }
    bool canRedo() const { return undoManager.canRedo(); }
    // Forgets every step and the A/B slot (a restored state, a new session).
    void clear();

    // Runs change (which sets any number of parameters and shapes without gestures) as one step.
    void recordAsOneStep (const juce::String& name, const std::function<void()>& change);

    // A spectral shape edit: begin before its first change, end after its last (one step when
    // the shapes differ).
    void beginShapeEdit();
    void endShapeEdit();

    // A/B compare: two slots of settings (every parameter but the ones excluded at construction),
    // the shown one and the other. Both hold the same settings until the first flip or copy.
    // flip stores the current settings in the shown slot and brings the other in; copy makes the
    // other slot equal to the current settings. Both are steps of the history.
    bool isShowingB() const noexcept { return showingB; }
    void flipCompare();
    void copyToOtherSlot();
    // Parameters the A/B slots leave alone (the input switches).
    std::function<bool (const juce::AudioProcessorParameter&)> excludedFromCompare;

    // Called after every change of the history or the A/B state, for buttons to follow.
    std::function<void()> onChanged;

private:
    struct Settings
    {
        std::vector<float> values; // normalised, in the processor's parameter order
        juce::ValueTree shapes;    // invalid: the shapes are not part of it
    };

    class SettingsStep;
    class FlipStep;
    class CopyStep;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    Settings capture (bool withShapes) const;
    std::vector<float> compareValues() const;
    // Sets what differs between target and other to target: each parameter inside a gesture of
    // its own, the shapes as a whole. What the step did not touch stays as it is now.
    void apply (const Settings& target, const Settings& other);
    // Sets each parameter that differs from values and that leaveAlone (its index) does not
    // keep, inside a gesture of its own.
    void setParameters (const std::vector<float>& values, const std::function<bool (int)>& leaveAlone);
    void flipSlots();
    void perform (juce::UndoableAction* step, const juce::String& name);
    void changed();

    juce::AudioProcessor& processor;
    std::function<juce::ValueTree()> readShapes;
    std::function<void (const juce::ValueTree&)> writeShapes;
    juce::UndoManager undoManager { 10 * minimumSteps, minimumSteps };
    std::vector<float> valueAtGestureStart; // NaN where no gesture is open
    juce::ValueTree shapesAtEditStart;
    bool applying = false;

    bool showingB = false;
    std::optional<std::vector<float>> otherSlot; // empty: equal to the current settings

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditHistory)
};
} // namespace Quorvane
