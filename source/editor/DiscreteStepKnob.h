#pragma once

#include "editor/ControlSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Quorvane
{
// The lookahead knob: a click in the centre of the dial switches a step mode in which every value
// the user produces snaps to whole steps; a dot in the centre shows the mode. Message thread only.
class DiscreteStepKnob : public ControlSlider
{
public:
    DiscreteStepKnob() = default;

    // The step mode is the knob's switch (Space, screen readers' toggle), as a centre click.
    std::optional<bool> switchState() const override { return stepMode; }
    void toggleSwitch() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    double snapValue (double attemptedValue, DragMode dragMode) override;

    // Called after a centre click switched the step mode, with the new mode. Setting stepMode
    // directly does not call it.
    std::function<void (bool)> onStepModeChanged;

    bool stepMode = false;
    double stepSize = 1.0;

protected:
    double smallestStep() const override { return stepMode && stepSize > 0.0 ? stepSize : getInterval(); }

private:
    // A press further than this from where it started is a drag, not a click.
    static constexpr int clickSlop = 3;

    bool pressedInCentre = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiscreteStepKnob)
};
} // namespace Quorvane
