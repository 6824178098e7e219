#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#include "QuorvaneKnob.h"

namespace Quorvane
{
class QuorvaneAudioProcessor;

// The row of five knobs that edits one trigger input's ducking envelope: amount, attack, hold,
// release and mute length. The release caption opens the release shape menu and its value text
// switches between milliseconds and a tempo-synced note division; the mute caption switches the
// mute window. Message thread only.
class ParameterPanel : public juce::Component,
                       private juce::Timer
{
public:
    ParameterPanel (juce::AudioProcessorValueTreeState& apvts, QuorvaneAudioProcessor& processor);
    ~ParameterPanel() override;

    // Binds the knobs to another trigger input's parameters.
    void setInputIndex (int index);
    int getInputIndex() const noexcept { return inputIndex; }

    // (Re)creates the five knob attachments for the current input.
    void bindInput();

    // Opens the release curve menu below the release knob.
    void showReleaseShapePopup();
    // The release curve menu: one item per shape, result ID shape + 1.
    juce::PopupMenu createReleaseShapeMenu() const;
    // Handles the menu's result: below 1 (dismissed) changes nothing, r selects shape r - 1.
    void applyReleaseShapeChoice (int result);

    // Shows the release knob as a time or, while synced to a host tempo, as a note division.
    void updateReleaseSyncDisplay();
    // Flips the input's release sync; does nothing while the host reports no tempo.
    void toggleReleaseSync();

    // Message thread. The part of the component, in its own coordinates, that paint covers with an
    // opaque colour: the window need not paint beneath it.
    juce::RectangleList<int> getOpaqueArea() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    QuorvaneKnob& getAmountKnob() noexcept { return amountKnob; }
    QuorvaneKnob& getAttackKnob() noexcept { return attackKnob; }
    QuorvaneKnob& getReleaseKnob() noexcept { return releaseKnob; }
    QuorvaneKnob& getHoldKnob() noexcept { return holdKnob; }
    QuorvaneKnob& getMuteKnob() noexcept { return muteKnob; }

    // Every 33 ms: the release sync display and the mute switch follow their parameters.
    void timerCallback() override;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    juce::RangedAudioParameter* parameter (const char* suffix) const;
    std::unique_ptr<SliderAttachment> attach (const char* suffix, QuorvaneKnob& knob);
    // The caption switch shows "_muteEnabled" as it stands now, whoever changed it (a click, a
    // preset, a state restore, host automation), without calling the caption's callback.
    void showMuteEnabled();

    juce::AudioProcessorValueTreeState& apvts;
    QuorvaneAudioProcessor& processor;
    int inputIndex = 0;

    QuorvaneKnob amountKnob { "AMOUNT" };
    QuorvaneKnob attackKnob { "ATTACK" };
    QuorvaneKnob releaseKnob { "RELEASE" };
    QuorvaneKnob holdKnob { "HOLD" };
    QuorvaneKnob muteKnob { "MUTE" };

    std::unique_ptr<SliderAttachment> amountAttachment;
    std::unique_ptr<SliderAttachment> attackAttachment;
    std::unique_ptr<SliderAttachment> releaseAttachment;
    std::unique_ptr<SliderAttachment> holdAttachment;
    std::unique_ptr<SliderAttachment> muteLengthAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterPanel)
};
} // namespace Quorvane
