#pragma once

// The whole plug-in window over a prepared processor, for tests that drive its controls, and what
// they count and find with.
#include "PresetTestSupport.h"

#include "../support/SyntheticMouse.h"
#include "../support/TempoPlayHead.h"
#include "editor/QuorvaneAudioProcessorEditor.h"
#include "editor/QuorvaneKnob.h"

#include <map>
#include <typeinfo>

namespace Quorvane
{
namespace
{
    //==============================================================================
    // Counts the begin and end gestures each parameter sends the host.
    struct GestureCounter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begun[index]; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ended[index]; }

        // Every parameter's gestures, begun and ended, as "index:begun/ended" pairs.
        std::string summary() const
        {
            std::string text;
            for (const auto& [index, count] : begun)
                text += std::to_string (index) + ":" + std::to_string (count) + "/" + std::to_string (ended.count (index) ? ended.at (index) : 0) + " ";
            for (const auto& [index, count] : ended)
                if (! begun.count (index))
                    text += std::to_string (index) + ":0/" + std::to_string (count) + " ";
            return text;
        }

        void clear()
        {
            begun.clear();
            ended.clear();
        }

        std::map<int, int> begun, ended;
    };

    template <typename ComponentType>
    ComponentType* findTitled (juce::Component& parent, const juce::String& title)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<ComponentType*> (child); found != nullptr && found->getTitle() == title)
                return found;
            if (auto* nested = findTitled<ComponentType> (*child, title))
                return nested;
        }
        return nullptr;
    }

    void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // A component's accessibility handler, as a screen reader gets it: components hand theirs out
    // only while they are in a window on screen.
    [[maybe_unused]] juce::AccessibilityHandler* handlerOf (juce::Component& component)
    {
        auto* handler = component.getAccessibilityHandler();
        EXPECT_NE (handler, nullptr) << component.getTitle() << " " << typeid (component).name();
        return handler;
    }

    // Presses Enter in a text box: its return handler runs as a message, as in a window.
    [[maybe_unused]] void pressEnter (juce::TextEditor& box)
    {
        box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pump (30);
    }

    // The whole window over a prepared processor whose blocks report a tempo, painted once so the
    // knobs know where their captions and values are.
    class WindowControls : public PresetTests::PresetFixture
    {
    protected:
        WindowControls()
        {
            processor.setBusesLayout (QuorvaneAudioProcessor::stereoSidechainLayout());
            processor.setRateAndBufferSizeDetails (48000.0, 256); // as a host does before preparing
            processor.prepareToPlay (48000.0, 256);
            processor.setPlayHead (&playHead);
            juce::AudioBuffer<float> buffer (4, 256);
            buffer.clear();
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);

            editor.reset (processor.createEditorIfNeeded());
            editor->createComponentSnapshot (editor->getLocalBounds());
            processor.addListener (&gestures);
        }

        ~WindowControls() override
        {
            juce::PopupMenu::dismissAllActiveMenus();
            pump (10);
            processor.removeListener (&gestures);
            if (editor != nullptr)
                processor.editorBeingDeleted (editor.get());
            editor.reset();
            pump (10);
            processor.setPlayHead (nullptr);
        }

        juce::RangedAudioParameter& param (const juce::String& id) { return *processor.apvts.getParameter (id); }
        juce::RangedAudioParameter& inputParam (const char* suffix) { return param (inputParamID (0, suffix)); }
        float value (juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); }
        int index (juce::RangedAudioParameter& p) { return p.getParameterIndex(); }

        template <typename ControlType = ControlSlider>
        ControlType& control (const juce::String& title)
        {
            auto* found = findTitled<ControlType> (*editor, title);
            EXPECT_NE (found, nullptr) << title.toStdString();
            return *found;
        }

        QuorvaneKnob& knob (const juce::String& title) { return control<QuorvaneKnob> (title); }

        // The parameter had exactly one gesture, begun and ended, and no other parameter had any.
        void expectOneGestureOn (juce::RangedAudioParameter& p, const std::string& what)
        {
            EXPECT_EQ (gestures.summary(), std::to_string (index (p)) + ":1/1 ") << what;
            gestures.clear();
        }

        QuorvaneTestSupport::TempoPlayHead playHead;
        GestureCounter gestures;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    // The window on the screen, where screen readers reach it: components hand out their
    // accessibility handlers only in a window. These tests run with the virtual display.
    class OnScreenControls : public WindowControls
    {
    protected:
        void SetUp() override
        {
            if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
                GTEST_SKIP() << "no display";
            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (0);
            editor->setVisible (true);
            // The window has the keyboard focus, as one does after the user clicked into it. Without
            // a window manager the server hands it over a moment later; a focus change arriving after
            // a test took the focus inside the window would take it away again.
            takeWindowFocus();
        }

        void takeWindowFocus()
        {
            editor->toFront (true);
            for (int waited = 0; waited < 3000 && ! editor->getPeer()->isFocused(); waited += 20)
                pump (20);
            pump (100);
        }

        // A click as the window's peer delivers it: through the mouse source, to the component
        // under the point and to its mouse listeners. The point is in the window's coordinates.
        void clickInWindow (juce::Point<float> point, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
        {
            auto* peer = editor->getPeer();
            ASSERT_NE (peer, nullptr);
            const auto time = juce::Time::currentTimeMillis();
            const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
            peer->handleMouseEvent (mouse, point, {}, 0.0f, 0.0f, time);
            peer->handleMouseEvent (mouse, point, buttons, 0.0f, 0.0f, time + 1);
            peer->handleMouseEvent (mouse, point, {}, 0.0f, 0.0f, time + 2);
            pump (20);
        }
    };
} // namespace
} // namespace Quorvane
