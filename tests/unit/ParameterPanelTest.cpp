#include <gtest/gtest.h>

#include "../support/ControlPictures.h"
#include "../support/SyntheticMouse.h"
#include "../support/TempoPlayHead.h"
#include "displays/Palette.h"
#include "displays/QuorvaneLookAndFeel.h"
#include "editor/ParameterPanel.h"
#include "editor/ReleaseShapeMenuItem.h"
#include "state/ParameterIDs.h"
#include "processor/QuorvaneAudioProcessor.h"

#include <cmath>

namespace Quorvane
{
namespace
{
    using QuorvaneTestSupport::SyntheticMouse;

    // The panel at the editor's design size, over a real processor whose blocks report a host tempo
    // or not, as the test chooses.
    class ParameterPanelTest : public ::testing::Test
    {
    protected:
        ParameterPanelTest()
        {
            processor.setBusesLayout (QuorvaneAudioProcessor::stereoSidechainLayout());
            processor.prepareToPlay (48000.0, 256);
            panel = std::make_unique<ParameterPanel> (processor.apvts, processor);
            panel->setLookAndFeel (&lookAndFeel);
            panel->setSize (732, 141);
        }

        ~ParameterPanelTest() override
        {
            panel->setLookAndFeel (nullptr);
            panel.reset();
            processor.setPlayHead (nullptr);
        }

        // One block, with or without a tempo from the host.
        void processBlockWithTempo (bool hostReportsTempo)
        {
            processor.setPlayHead (hostReportsTempo ? &playHead : nullptr);
            juce::AudioBuffer<float> buffer (4, 256);
            buffer.clear();
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        }

        juce::RangedAudioParameter& param (const char* suffix) { return *processor.apvts.getParameter (inputParamID (0, suffix)); }
        float stored (const char* suffix) { return processor.apvts.getRawParameterValue (inputParamID (0, suffix))->load(); }

        // Paints the panel (so the knobs know their click areas) and writes the picture.
        juce::Image paint (const juce::String& name)
        {
            return QuorvaneTestSupport::snapshot (*panel, name);
        }

        // Clicks a knob at a point in the panel's coordinates.
        static void clickKnob (QuorvaneKnob& knob, juce::Point<float> inKnob) { SyntheticMouse (knob).click (inKnob); }

        static constexpr juce::Point<float> captionPoint { 55.0f, 10.0f };
        static constexpr juce::Point<float> valuePoint { 55.0f, 101.0f };
        static constexpr juce::Point<float> dialPoint { 55.0f, 56.0f };

        QuorvaneAudioProcessor processor;
        QuorvaneTestSupport::TempoPlayHead playHead;
        QuorvaneLookAndFeel lookAndFeel;
        std::unique_ptr<ParameterPanel> panel;
    };
} // namespace

TEST_F (ParameterPanelTest, FiveKnobsSitInTheirColumnsAtTheDesignSize)
{
    struct Case
    {
        QuorvaneKnob& knob;
        const char* caption;
        int x;
    };
    const Case cases[] = {
        { panel->getAmountKnob(), "AMOUNT", 33 },
        { panel->getAttackKnob(), "ATTACK", 171 },
        { panel->getHoldKnob(), "HOLD", 309 },
        { panel->getReleaseKnob(), "RELEASE", 447 },
        { panel->getMuteKnob(), "MUTE", 587 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.knob.getBounds(), juce::Rectangle<int> (c.x, 15, 110, 110)) << c.caption;
        EXPECT_EQ (c.knob.getCaption(), c.caption);
        EXPECT_TRUE (c.knob.isVisible());
        EXPECT_EQ (c.knob.getParentComponent(), panel.get());
    }

    // Smaller panels shrink the knobs to the column or the height; nothing goes negative.
    panel->setSize (366, 58);
    // Columns of 55 with gaps of 10, the fifth 58 wide; knobs 30 × 30 at y = (38 - 30) / 2 + 10.
    EXPECT_EQ (panel->getAmountKnob().getBounds(), juce::Rectangle<int> (36, 14, 30, 30));
    EXPECT_EQ (panel->getMuteKnob().getBounds(), juce::Rectangle<int> (298, 14, 30, 30));
    panel->setSize (0, 0);
    EXPECT_EQ (panel->getMuteKnob().getWidth(), 0);
}

TEST_F (ParameterPanelTest, PaintsRoundedPanelWithHairlineAndItsKnobs)
{
    const auto image = paint ("parameter-panel");
    EXPECT_EQ (image.getPixelAt (20, 70).getARGB(), Palette::panel.getARGB());
    EXPECT_TRUE (QuorvaneTestSupport::pixelNear (image, 0, 70, Palette::panel.overlaidWith (Palette::hairline)));
    EXPECT_NE (image.getPixelAt (0, 70).getARGB(), Palette::panel.getARGB()) << "the hairline shows";
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    // On each dial (centre 55, 56 in the knob, radius 23) the arc just past the start angle: the
    // release value (35 ms) lights it, attack at 0 ms shows only the dark track there.
    const auto angle = 1.45f * juce::MathConstants<float>::pi;
    const auto arcX = juce::roundToInt (55.0f + 23.04f * std::sin (angle));
    const auto arcY = juce::roundToInt (15.0f + 56.0f - 23.04f * std::cos (angle));
    EXPECT_TRUE (QuorvaneTestSupport::hasHue (image.getPixelAt (447 + arcX, arcY), Palette::accent, 30));
    EXPECT_LT (image.getPixelAt (171 + arcX, arcY).getGreen(), 60);
}

TEST_F (ParameterPanelTest, KnobsFollowTheirParametersWithSuffixes)
{
    struct Case
    {
        QuorvaneKnob& knob;
        const char* text;
    };
    const Case defaults[] = {
        { panel->getAmountKnob(), "100.0%" },
        { panel->getAttackKnob(), "0.0 ms" },
        { panel->getReleaseKnob(), "35 ms" },
        { panel->getHoldKnob(), "0.0 ms" },
        { panel->getMuteKnob(), "5.0 ms" },
    };
    for (const auto& c : defaults)
        EXPECT_EQ (c.knob.getTextFromValue (c.knob.getValue()), c.text) << c.knob.getCaption();

    param (ParamIDs::holdTime).setValueNotifyingHost (0.5f);
    EXPECT_DOUBLE_EQ (panel->getHoldKnob().getValue(), 25.0);
    panel->getAttackKnob().setValue (2.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (stored (ParamIDs::attackTime), 2.5f);
    EXPECT_EQ (panel->getReleaseKnob().getTooltip().substring (0, 8), "Release:");
}

TEST_F (ParameterPanelTest, ReleaseValueClickSwitchesTempoSyncWhileTheHostReportsATempo)
{
    auto& release = panel->getReleaseKnob();
    param (ParamIDs::releaseTime).setValueNotifyingHost (param (ParamIDs::releaseTime).convertTo0to1 (120.0f));
    processBlockWithTempo (true);
    ASSERT_TRUE (processor.isHostTempoValid());
    paint ("parameter-panel-before-sync");

    clickKnob (release, valuePoint);
    EXPECT_EQ (stored (ParamIDs::releaseSyncEnabled), 1.0f);
    EXPECT_EQ (release.getDisplayText(), "1/8");
    EXPECT_TRUE (release.syncIndicator);
    EXPECT_EQ (release.getMinimum(), 0.0);
    EXPECT_EQ (release.getMaximum(), 11.0);
    EXPECT_EQ (release.getValue(), 7.0);
    paint ("parameter-panel-synced");

    // Turning the knob walks the divisions and leaves the release time alone.
    SyntheticMouse (release).dragBetween (dialPoint, dialPoint + juce::Point<float> (0.0f, 80.0f));
    const auto division = (int) stored (ParamIDs::releaseSyncDivision);
    EXPECT_LT (division, 7);
    EXPECT_EQ (division, (int) release.getValue());
    EXPECT_EQ (release.getDisplayText(), releaseDivisionName (division));
    EXPECT_FLOAT_EQ (stored (ParamIDs::releaseTime), 120.0f);

    // Another tick changes nothing while synced.
    panel->timerCallback();
    EXPECT_EQ ((int) release.getValue(), division);

    clickKnob (release, valuePoint);
    EXPECT_EQ (stored (ParamIDs::releaseSyncEnabled), 0.0f);
    EXPECT_TRUE (release.getDisplayText().isEmpty());
    EXPECT_FALSE (release.syncIndicator);
    EXPECT_EQ (release.getMinimum(), 10.0);
    EXPECT_EQ (release.getMaximum(), 2000.0);
    EXPECT_FLOAT_EQ ((float) release.getValue(), 120.0f) << "back to the previous release time";
    EXPECT_EQ (release.getTextFromValue (release.getValue()), "120 ms");
    EXPECT_FALSE (release.onValueChange);

    // The time knob writes the time again, not the division.
    release.setValue (300.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (stored (ParamIDs::releaseTime), 300.0f);
    EXPECT_EQ ((int) stored (ParamIDs::releaseSyncDivision), division);
}

TEST_F (ParameterPanelTest, WithoutHostTempoReleaseStaysInMilliseconds)
{
    auto& release = panel->getReleaseKnob();
    processBlockWithTempo (false);
    paint ("parameter-panel-no-tempo");

    clickKnob (release, valuePoint);
    EXPECT_EQ (stored (ParamIDs::releaseSyncEnabled), 0.0f) << "a sync click without tempo does nothing";

    param (ParamIDs::releaseSyncEnabled).setValueNotifyingHost (1.0f);
    panel->timerCallback();
    EXPECT_TRUE (release.getDisplayText().isEmpty()) << "stored sync is shown as milliseconds";
    EXPECT_EQ (release.getMaximum(), 2000.0);

    // The host starts reporting a tempo: synced within one tick; it stops: milliseconds again.
    processBlockWithTempo (true);
    panel->timerCallback();
    EXPECT_EQ (release.getDisplayText(), "1/8");
    EXPECT_EQ (release.getMaximum(), 11.0);

    processBlockWithTempo (false);
    panel->timerCallback();
    EXPECT_TRUE (release.getDisplayText().isEmpty());
    EXPECT_EQ (release.getMaximum(), 2000.0);
    EXPECT_FLOAT_EQ ((float) release.getValue(), 35.0f);
}

TEST_F (ParameterPanelTest, ReleaseShapeMenuListsTheSixShapesAndWritesTheChoice)
{
    param (ParamIDs::releaseShape).setValueNotifyingHost (2.0f / 5.0f);
    const auto menu = panel->createReleaseShapeMenu();

    const auto names = releaseShapeNames();
    int count = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        auto* shapeItem = dynamic_cast<ReleaseShapeMenuItem*> (item.customComponent.get());
        ASSERT_NE (shapeItem, nullptr);
        EXPECT_EQ (item.itemID, count + 1);
        EXPECT_TRUE (item.isEnabled);
        EXPECT_EQ (shapeItem->getShapeIndex(), count);
        EXPECT_EQ (shapeItem->getShapeName(), names[count]);
        EXPECT_EQ (shapeItem->isCurrentShape(), count == 2) << names[count];
        ++count;
    }
    EXPECT_EQ (count, 6);

    panel->applyReleaseShapeChoice (6);
    EXPECT_EQ (param (ParamIDs::releaseShape).getValue(), 1.0f) << "Punch";
    panel->applyReleaseShapeChoice (1);
    EXPECT_EQ (param (ParamIDs::releaseShape).getValue(), 0.0f) << "Linear";
    panel->applyReleaseShapeChoice (4);
    EXPECT_EQ (stored (ParamIDs::releaseShape), 3.0f) << "S-Curve";
    panel->applyReleaseShapeChoice (0);
    EXPECT_EQ (stored (ParamIDs::releaseShape), 3.0f) << "a dismissed menu writes nothing";
}

TEST_F (ParameterPanelTest, MuteCaptionSwitchesTheMuteWindowAndLocksTheKnob)
{
    auto& mute = panel->getMuteKnob();
    paint ("parameter-panel-mute-off");
    ASSERT_TRUE (mute.isInactive());

    clickKnob (mute, captionPoint);
    EXPECT_EQ (stored (ParamIDs::muteEnabled), 1.0f);
    EXPECT_FALSE (mute.isInactive());
    paint ("parameter-panel-mute-on");

    SyntheticMouse (mute).dragBetween (dialPoint, dialPoint - juce::Point<float> (0.0f, 50.0f));
    EXPECT_GT (stored (ParamIDs::muteLength), 5.0f) << "draggable while on";

    clickKnob (mute, captionPoint);
    EXPECT_EQ (stored (ParamIDs::muteEnabled), 0.0f);
    EXPECT_TRUE (mute.isInactive());
}

TEST_F (ParameterPanelTest, MuteCaptionFollowsPresetsStateRestoresAndAutomation)
{
    auto& mute = panel->getMuteKnob();
    int callbackCalls = 0;
    mute.onLabelToggled = [&] (bool) { ++callbackCalls; };

    ASSERT_TRUE (processor.getPresetManager().loadFactoryPreset ("Transient Clarity")); // mute on
    panel->timerCallback();
    EXPECT_TRUE (mute.toggledOn);
    EXPECT_FALSE (mute.isInactive());
    paint ("parameter-panel-preset-mute-on");

    ASSERT_TRUE (processor.getPresetManager().loadFactoryPreset ("Sub Ducker")); // mute off
    panel->timerCallback();
    EXPECT_FALSE (mute.toggledOn);
    EXPECT_TRUE (mute.isInactive());

    param (ParamIDs::muteEnabled).setValueNotifyingHost (1.0f); // host automation
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    panel->timerCallback();
    EXPECT_TRUE (mute.toggledOn);

    param (ParamIDs::muteEnabled).setValueNotifyingHost (0.0f);
    panel->timerCallback();
    EXPECT_FALSE (mute.toggledOn);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    panel->timerCallback();
    EXPECT_TRUE (mute.toggledOn);

    EXPECT_EQ (callbackCalls, 0) << "mirroring never writes the parameter back";
}

TEST_F (ParameterPanelTest, RebindingKeepsKnobsOnTheirParameters)
{
    panel->setInputIndex (0); // the index it has: no change
    param (ParamIDs::duckAmount).setValueNotifyingHost (0.25f);
    EXPECT_DOUBLE_EQ (panel->getAmountKnob().getValue(), 25.0);

    panel->bindInput();
    EXPECT_DOUBLE_EQ (panel->getAmountKnob().getValue(), 25.0);
    panel->getAmountKnob().setValue (75.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (stored (ParamIDs::duckAmount), 75.0f);
}
} // namespace Quorvane
