#include <gtest/gtest.h>

#include "HostedPlugin.h"
#include "ScreenCapture.h"
#include "displays/AnalyzerFilterControls.h"
#include "editor/EditorLayout.h"
#include "editor/QuorvaneKnob.h"

#include <atomic>
#include <iostream>
#include <cmath>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>

extern char** environ;

using namespace QuorvaneHostTest;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

const juce::Colour frameColour { 0xff0a0c11 };  // the window's background
const juce::Colour accentColour { 0xff38c9e0 }; // title, output spectrum, knobs

const juce::Point<int> windowSizes[] = { { 390, 370 }, { 780, 740 }, { 1170, 1110 } };

juce::String sizeName (juce::Point<int> size) { return juce::String (size.x) + "x" + juce::String (size.y); }

// Checks a picture of the window: mostly the dark frame, with the cyan of the title, the knobs
// and the spectrum showing, and not one flat colour.
void expectLooksLikeTheWindow (const juce::Image& picture, const juce::String& what)
{
    SCOPED_TRACE (what.toStdString());
    ASSERT_TRUE (picture.isValid());
    EXPECT_GT (shareOfPixelsNear (picture, frameColour, 14), 0.15);
    EXPECT_GT (shareOfPixelsNear (picture, accentColour, 40), 0.0005);
    EXPECT_LT (shareOfPixelsNear (picture, picture.getPixelAt (picture.getWidth() / 2, picture.getHeight() / 2), 2), 0.9);
    EXPECT_LT (shareOfPixelsNear (picture, juce::Colours::black, 0), 0.05) << "parts of the window are not drawn";
}

// The hosted VST3 with its sidechain on, fed by an audio thread in real time: a pad-like main and
// a kick on the sidechain every half second, so the displays have something to show.
class HostedEditor : public testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadVst3 (sampleRate, blockSize);
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (enableStereoSidechain (*plugin));
        plugin->prepareToPlay (sampleRate, blockSize);
        pumpMessages();
    }

    void TearDown() override
    {
        stopAudio();
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    void startAudio()
    {
        running = true;
        audio = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (4, blockSize);
            juce::MidiBuffer midi;
            const auto blockMs = 1000.0 * blockSize / sampleRate;
            auto next = juce::Time::getMillisecondCounterHiRes();
            for (juce::int64 start = 0; running.load(); start += blockSize)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto n = start + i;
                    const auto t = (double) n / sampleRate;
                    const auto main = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * t);
                    const auto kickPhase = n % 24000;
                    const auto kick = kickPhase < 3000 ? 0.8f * (float) std::sin (juce::MathConstants<double>::twoPi * 60.0 * t) : 0.0f;
                    buffer.setSample (0, i, main);
                    buffer.setSample (1, i, main);
                    buffer.setSample (2, i, kick);
                    buffer.setSample (3, i, kick);
                }
                plugin->processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        if (! std::isfinite (buffer.getSample (ch, i)))
                            nonFinite = true;
                ++blocksProcessed;

                next += blockMs;
                const auto wait = next - juce::Time::getMillisecondCounterHiRes();
                if (wait > 0.0)
                    std::this_thread::sleep_for (std::chrono::microseconds ((int) (wait * 1000.0)));
            }
        });
    }

    void stopAudio()
    {
        running = false;
        if (audio.joinable())
            audio.join();
    }

    // Opens the editor in a real top-level window at the screen's top-left corner.
    std::unique_ptr<juce::AudioProcessorEditor> openWindow()
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        if (editor == nullptr)
            return editor;
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpMessages (400);
        return editor;
    }

    // JUCE 7.0.5's X embedding (the host side of a plug-in window) answers a resize of the
    // plug-in's window with an asynchronous call that still points at itself, so a window deleted
    // right after that call was posted is used after it is freed. A host takes the window off the
    // screen and lets those calls run before it deletes it.
    void closeEditorWindow (std::unique_ptr<juce::AudioProcessorEditor>& editor)
    {
        editor->setVisible (false);
        editor->removeFromDesktop();
        pumpMessages (300);
        editor.reset();
        pumpMessages (100);
    }

    // The hosted parameter with this name, as the host lists it, or null.
    juce::AudioProcessorParameter* parameterNamed (const juce::String& name) const
    {
        for (auto* param : plugin->getParameters())
            if (param->getName (100) == name)
                return param;
        return nullptr;
    }

    // Runs one xdotool command on the virtual display and lets the window answer it.
    static void xdotool (const juce::String& command, int settleMs = 300)
    {
        const auto line = "xdotool " + command;
        EXPECT_EQ (std::system (line.toRawUTF8()), 0) << line;
        pumpMessages (settleMs);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::thread audio;
    std::atomic<bool> running { false };
    std::atomic<int> blocksProcessed { 0 };
    std::atomic<bool> nonFinite { false };
};
} // namespace

TEST_F (HostedEditor, OpensAtItsDesignSizeAndShowsTheWindowAtEverySize)
{
    if (screenBounds().isEmpty())
        GTEST_SKIP() << "no X display";

    startAudio();
    auto editor = openWindow();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 780);
    EXPECT_EQ (editor->getHeight(), 740);
    pumpMessages (1500);

    for (const auto size : windowSizes)
    {
        SCOPED_TRACE (sizeName (size).toStdString());
        editor->setSize (size.x, size.y);
        pumpMessages (1200);
        EXPECT_EQ (editor->getWidth(), size.x);
        EXPECT_EQ (editor->getHeight(), size.y);

        const auto area = editor->getScreenBounds();
        if (! screenBounds().contains (area))
        {
            ADD_FAILURE() << "the screen (" << screenBounds().toString() << ") is too small for " << area.toString()
                          << "; run under xvfb-run -s \"-screen 0 1600x1200x24\"";
            continue;
        }

        const auto picture = captureScreen (area);
        keepScreenshot (picture, "host-vst3-editor-" + sizeName (size));
        expectLooksLikeTheWindow (picture, "VST3 window " + sizeName (size));
    }

    closeEditorWindow (editor);
    stopAudio();
    EXPECT_GT (blocksProcessed.load(), 100);
    EXPECT_FALSE (nonFinite.load());
}

// The listen switch, clicked with the real mouse of the virtual display in the hosted window:
// the output becomes the sidechain as the detector hears it (high-pass at 1 kHz: the 5 kHz of a
// 50 Hz plus 5 kHz sidechain, not the 50 Hz, never louder than the sidechain), and closing the
// window ends it.
TEST_F (HostedEditor, ListenPlaysTheFilteredSidechainUntilTheWindowCloses)
{
    if (screenBounds().isEmpty())
        GTEST_SKIP() << "no X display";
    ASSERT_EQ (std::system ("command -v xdotool > /dev/null"), 0) << "xdotool drives the mouse here";

    for (auto* param : plugin->getParameters())
    {
        if (param->getName (100) == "Input 1 HP Enabled")
            param->setValueNotifyingHost (1.0f);
        if (param->getName (100) == "Input 1 HP Freq")
            param->setValueNotifyingHost (param->getValueForText ("1000"));
        if (param->getName (100) == "Input 1 Duck Amount")
            param->setValueNotifyingHost (0.5f);
    }

    juce::int64 position = 0;
    const auto render = [&] (int numSamples) {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (4, blockSize);
        juce::MidiBuffer midi;
        for (int done = 0; done < numSamples; done += blockSize, position += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = (double) (position + i) / sampleRate;
                const auto side = 0.6f * (float) std::sin (juce::MathConstants<double>::twoPi * 50.0 * t)
                                  + 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 5000.0 * t);
                buffer.setSample (0, i, 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * t));
                buffer.setSample (1, i, buffer.getSample (0, i));
                buffer.setSample (2, i, side);
                buffer.setSample (3, i, side);
            }
            plugin->processBlock (buffer, midi);
            for (int i = 0; i < blockSize; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        return out;
    };
    // The amplitude of one frequency in the second half of x.
    const auto amplitudeAt = [&] (const std::vector<float>& x, double frequency) {
        double c = 0.0, s = 0.0;
        const auto first = x.size() / 2;
        const auto start = position - (juce::int64) x.size();
        for (auto n = first; n < x.size(); ++n)
        {
            const auto phase = juce::MathConstants<double>::twoPi * frequency * (double) (start + (juce::int64) n) / sampleRate;
            c += x[n] * std::cos (phase);
            s += x[n] * std::sin (phase);
        }
        return 2.0 * std::sqrt (c * c + s * s) / (double) (x.size() - first);
    };

    auto editor = openWindow();
    ASSERT_NE (editor, nullptr);

    // Where the switch is: the analyzer's place in the window at its design size, and the switch's
    // place in the analyzer's filter controls.
    const auto analyzer = Quorvane::EditorLayout::compute (780, 740).analyzer;
    Quorvane::AnalyzerFilterControls controls;
    controls.setSize (analyzer.getWidth(), analyzer.getHeight());
    const auto target = analyzer.getPosition() + controls.getListenToggle().getBounds().getCentre();
    const auto click = "xdotool mousemove " + juce::String (target.x) + " " + juce::String (target.y) + " click 1";

    const auto before = render (24000);
    EXPECT_LT (amplitudeAt (before, 5000.0), 0.001) << "not listening yet";
    EXPECT_NEAR (amplitudeAt (before, 220.0), 0.1, 0.01) << "the main, ducked by half";

    ASSERT_EQ (std::system (click.toRawUTF8()), 0);
    pumpMessages (300);

    const auto heard = render (48000);
    EXPECT_NEAR (amplitudeAt (heard, 5000.0), 0.3, 0.02);
    EXPECT_LT (amplitudeAt (heard, 50.0), 0.01);
    EXPECT_LT (amplitudeAt (heard, 220.0), 0.001) << "the main signal is not heard";
    for (size_t n = heard.size() / 2; n < heard.size(); ++n)
        ASSERT_LE (std::abs (heard[n]), 0.9f) << n;

    closeEditorWindow (editor);
    const auto after = render (24000);
    EXPECT_LT (amplitudeAt (after, 5000.0), 0.001) << "the closed window ended listening";
    EXPECT_NEAR (amplitudeAt (after, 220.0), 0.1, 0.01) << "the ducked main is back";
}

// Counts the begin and end gestures a parameter sends the host.
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
    std::atomic<int> begun { 0 }, ended { 0 };
};

// The real mouse and keyboard of the virtual display on the hosted window, as a user meets the
// controls: a drag on AMOUNT, the same drag with Shift a tenth as far, three wheel notches, a
// value typed into the box a click on the value opens, refused text, a right-click menu; each
// change one gesture the host counts.
TEST_F (HostedEditor, ControlsTakeShiftDragsWheelsTypedValuesAndTheMenu)
{
    if (screenBounds().isEmpty())
        GTEST_SKIP() << "no X display";
    ASSERT_EQ (std::system ("command -v xdotool > /dev/null"), 0) << "xdotool drives the mouse here";

    auto* amount = parameterNamed ("Input 1 Duck Amount");
    ASSERT_NE (amount, nullptr);
    GestureCount gestures;
    amount->addListener (&gestures);

    auto editor = openWindow();
    ASSERT_NE (editor, nullptr);

    // Where AMOUNT is: the panel's place in the window at the design size, the first knob's box
    // in the panel (x 33, y 15, 110 x 110) and the value text in the knob.
    const auto panel = Quorvane::EditorLayout::compute (780, 740).panel;
    const auto knob = juce::Rectangle<int> (33, 15, 110, 110) + panel.getPosition();
    const auto dial = knob.getCentre();
    const auto valueText = knob.getPosition() + Quorvane::QuorvaneKnob::layoutFor (110.0f, 110.0f).value.getCentre().toInt();
    const auto run = [] (const juce::String& command, int settleMs = 300) { xdotool (command, settleMs); };
    const auto at = [] (juce::Point<int> p) { return "mousemove " + juce::String (p.x) + " " + juce::String (p.y); };
    const auto percent = [amount] { return 100.0f * amount->getValue(); };

    run (at (dial) + " mousedown 1 mousemove " + juce::String (dial.x) + " " + juce::String (dial.y + 20)
         + " mousemove " + juce::String (dial.x) + " " + juce::String (dial.y + 50) + " mouseup 1");
    const auto plain = 100.0f - percent();
    EXPECT_NEAR (plain, 20.0f, 1.5f) << "50 px is a fifth of the travel";
    EXPECT_EQ (gestures.begun.load(), 1);
    EXPECT_EQ (gestures.ended.load(), 1);

    const auto beforeFine = percent();
    run ("keydown shift " + at (dial) + " mousedown 1 mousemove " + juce::String (dial.x) + " " + juce::String (dial.y + 20)
         + " mousemove " + juce::String (dial.x) + " " + juce::String (dial.y + 50) + " mouseup 1 keyup shift");
    EXPECT_NEAR (beforeFine - percent(), plain / 10.0f, 0.5f) << "Shift: a tenth as far";
    EXPECT_EQ (gestures.begun.load(), 2);
    EXPECT_EQ (gestures.ended.load(), 2);

    const auto beforeWheel = percent();
    run (at (dial) + " click 4 click 4 click 4", 900);
    EXPECT_GT (percent(), beforeWheel + 3.0f) << "three notches up";
    EXPECT_EQ (gestures.begun.load(), 3) << "one gesture for the burst";
    EXPECT_EQ (gestures.ended.load(), 3);

    run (at (valueText) + " click 1");
    run ("type 50");
    run ("key Return");
    EXPECT_NEAR (percent(), 50.0f, 0.01f);
    EXPECT_EQ (gestures.begun.load(), 4);
    EXPECT_EQ (gestures.ended.load(), 4);
    keepScreenshot (captureScreen (editor->getScreenBounds()), "host-vst3-typed-value");

    run (at (valueText) + " click 1");
    keepScreenshot (captureScreen (editor->getScreenBounds()), "host-vst3-value-box");
    run ("type loud");
    run ("key Return");
    EXPECT_NEAR (percent(), 50.0f, 0.01f) << "refused text keeps the value";
    EXPECT_EQ (gestures.begun.load(), 4);

    // The right-click menu: the plug-in's entries (this host offers none of its own). Its window
    // lies over the panel; "Reset to default" is its first entry.
    const auto beforeMenu = captureScreen (editor->getScreenBounds());
    run (at (dial) + " click 3", 500);
    const auto withMenu = captureScreen (editor->getScreenBounds());
    keepScreenshot (withMenu, "host-vst3-parameter-menu");
    EXPECT_NEAR (percent(), 50.0f, 0.01f) << "a right-click changes nothing";
    // Where the picture changed: the menu, at the pointer.
    juce::Rectangle<int> menu;
    for (int y = 0; y < withMenu.getHeight(); ++y)
        for (int x = 0; x < withMenu.getWidth(); ++x)
            if (beforeMenu.getPixelAt (x, y) != withMenu.getPixelAt (x, y))
                menu = menu.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : menu.getUnion ({ x, y, 1, 1 });
    EXPECT_GE (menu.getWidth(), 120) << menu.toString();
    EXPECT_GE (menu.getHeight(), 36) << menu.toString();
    EXPECT_LT (menu.getCentre().getDistanceFrom (dial), 120) << "the menu opens at the pointer";
    run (at (menu.getPosition() + juce::Point<int> (40, 12)) + " click 1", 500);
    EXPECT_NEAR (percent(), 100.0f, 0.01f) << "Reset to default";
    EXPECT_EQ (gestures.begun.load(), 5);
    EXPECT_EQ (gestures.ended.load(), 5);

    amount->removeListener (&gestures);
    closeEditorWindow (editor);
}

// Undo and A/B as a user meets them in the hosted window: drag AMOUNT down, Ctrl+Z brings it back
// to 100 %, Ctrl+Shift+Z takes it down again; A/B flips between two release settings, and the host
// sees each flip as a change of the release.
TEST_F (HostedEditor, CtrlZUndoesADragAndABFlipsBetweenTwoReleases)
{
    if (screenBounds().isEmpty())
        GTEST_SKIP() << "no X display";
    ASSERT_EQ (std::system ("command -v xdotool > /dev/null"), 0) << "xdotool drives the mouse here";

    auto* amount = parameterNamed ("Input 1 Duck Amount");
    auto* release = parameterNamed ("Input 1 Release");
    ASSERT_NE (amount, nullptr);
    ASSERT_NE (release, nullptr);
    GestureCount releaseGestures;
    release->addListener (&releaseGestures);

    auto editor = openWindow();
    ASSERT_NE (editor, nullptr);
    const auto run = [] (const juce::String& command, int settleMs = 300) { xdotool (command, settleMs); };
    const auto layout = Quorvane::EditorLayout::compute (780, 740);
    const auto knobCentre = [&layout] (int column)
    {
        const int x[] { 33, 171, 309, 447, 587 };
        return layout.panel.getPosition() + juce::Point<int> (x[column] + 55, 15 + 55);
    };
    const auto drag = [&run] (juce::Point<int> from, int dy)
    {
        run ("mousemove " + juce::String (from.x) + " " + juce::String (from.y) + " mousedown 1 mousemove "
             + juce::String (from.x) + " " + juce::String (from.y + dy / 2) + " mousemove " + juce::String (from.x) + " "
             + juce::String (from.y + dy) + " mouseup 1");
    };
    const auto click = [&run] (juce::Rectangle<int> area)
    {
        run ("mousemove " + juce::String (area.getCentreX()) + " " + juce::String (area.getCentreY()) + " click 1");
    };

    drag (knobCentre (0), 60);
    const auto dragged = amount->getValue();
    EXPECT_LT (dragged, 0.9f);
    run ("key ctrl+z");
    EXPECT_EQ (amount->getValue(), 1.0f) << "AMOUNT is back at 100 %";
    run ("key ctrl+shift+z");
    EXPECT_EQ (amount->getValue(), dragged) << "and down again";
    keepScreenshot (captureScreen (editor->getScreenBounds()), "host-vst3-undo-redo");

    // A keeps the release it has; B gets a longer one.
    const auto releaseA = release->getValue();
    click (layout.compareButton);
    drag (knobCentre (3), -40);
    const auto releaseB = release->getValue();
    EXPECT_GT (releaseB, releaseA);
    keepScreenshot (captureScreen (editor->getScreenBounds()), "host-vst3-compare-b");
    const auto gesturesBefore = releaseGestures.ended.load();

    click (layout.compareButton);
    EXPECT_EQ (release->getValue(), releaseA) << "A";
    click (layout.compareButton);
    EXPECT_EQ (release->getValue(), releaseB) << "B";
    EXPECT_EQ (releaseGestures.ended.load() - gesturesBefore, 2) << "the host saw each flip";

    release->removeListener (&releaseGestures);
    closeEditorWindow (editor);
}

// Tab from the window's background moves the focus through the controls; the focused one wears
// a ring in the accent colour, and the arrow keys step it.
TEST_F (HostedEditor, TabShowsTheFocusRingAndArrowsStepTheFocusedControl)
{
    if (screenBounds().isEmpty())
        GTEST_SKIP() << "no X display";
    ASSERT_EQ (std::system ("command -v xdotool > /dev/null"), 0) << "xdotool drives the mouse here";

    auto* output = parameterNamed ("Output Gain");
    ASSERT_NE (output, nullptr);

    auto editor = openWindow();
    ASSERT_NE (editor, nullptr);
    const auto run = [] (const juce::String& command) { xdotool (command); };

    // A click on the title (no control) gives the window the keyboard; six Tabs reach Output
    // (spectral switch, presets, A/B, copy, lookahead, output: undo and redo are off while there
    // is nothing to undo).
    run ("mousemove 40 30 click 1");
    const auto before = captureScreen (editor->getScreenBounds());
    for (int i = 0; i < 6; ++i)
        run ("key Tab");
    const auto focused = captureScreen (editor->getScreenBounds());
    keepScreenshot (focused, "host-vst3-focus-ring");

    const auto layout = Quorvane::EditorLayout::compute (780, 740);
    const auto ring = layout.outputSlider.expanded (3);
    auto accentOnRing = 0;
    for (int x = ring.getX(); x < ring.getRight(); ++x)
        for (const auto y : { ring.getY() + 1, ring.getBottom() - 2 })
            if (focused.getPixelAt (x, y).getBrightness() > before.getPixelAt (x, y).getBrightness() + 0.15f)
                ++accentOnRing;
    EXPECT_GT (accentOnRing, ring.getWidth()) << "a bright ring around the output knob";

    const auto value = output->getValue();
    run ("key Up");
    EXPECT_GT (output->getValue(), value) << "Up steps the focused knob";
    run ("key Home");
    EXPECT_EQ (output->getValue(), 0.0f);

    closeEditorWindow (editor);
}

TEST_F (HostedEditor, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    if (screenBounds().isEmpty())
        GTEST_SKIP() << "no X display";

    startAudio();
    for (int round = 0; round < 6; ++round)
    {
        auto editor = openWindow();
        ASSERT_NE (editor, nullptr) << "round " << round;
        editor->setSize (round % 2 == 0 ? 390 : 1170, round % 2 == 0 ? 370 : 1110);
        pumpMessages (150);
        closeEditorWindow (editor);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }

    const auto blocksBefore = blocksProcessed.load();
    pumpMessages (200);
    EXPECT_GT (blocksProcessed.load(), blocksBefore) << "audio keeps running after the window closed";
    stopAudio();
    EXPECT_FALSE (nonFinite.load());
}

#ifdef QUORVANE_STANDALONE_PATH
namespace
{
// Tells a quit from a hang: the sanitizer build quits within a second of the close request, also
// while a build keeps both cores busy.
constexpr int standaloneQuitBoundMs = 30000;

// The application under test as a child process. juce::ChildProcess reports a child that a signal
// ended (a crash, a sanitizer's abort) as having exited with code 0, so this one keeps the wait
// status and can tell the two apart.
class ApplicationProcess
{
public:
    ApplicationProcess() = default;
    ApplicationProcess (const ApplicationProcess&) = delete;
    ApplicationProcess& operator= (const ApplicationProcess&) = delete;
    ~ApplicationProcess() { kill(); }

    // Starts arguments[0] (a full path) with the test's own environment.
    bool start (const juce::StringArray& arguments)
    {
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.toRawUTF8()));
        argv.push_back (nullptr);
        return posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
    }

    bool isRunning() { return ! reaped (WNOHANG); }

    // True once the process has ended, false when it is still running after timeoutMs.
    bool waitForExit (int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (! reaped (WNOHANG))
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;
            juce::Thread::sleep (5);
        }
        return true;
    }

    void kill()
    {
        if (isRunning())
        {
            ::kill (pid, SIGKILL);
            reaped (0);
        }
    }

    bool exitedWithCodeZero() const { return ended && WIFEXITED (status) && WEXITSTATUS (status) == 0; }

    juce::String howItEnded() const
    {
        if (! ended)
            return "still running";
        if (WIFSIGNALED (status))
            return "ended by signal " + juce::String (WTERMSIG (status)) + " (" + juce::String (strsignal (WTERMSIG (status))) + ")";
        return "exit code " + juce::String (WEXITSTATUS (status));
    }

private:
    bool reaped (int options)
    {
        if (ended || pid <= 0)
            return true;
        if (waitpid (pid, &status, options) != pid)
            return false;
        ended = true;
        return true;
    }

    pid_t pid = 0;
    int status = 0;
    bool ended = false;
};
} // namespace

// The Standalone application, started as its own process: its window opens with the editor, and
// closing the window quits the application cleanly.
TEST (StandaloneWindow, OpensWithTheEditorAndTakesACloseRequest)
{
    if (screenBounds().isEmpty())
        GTEST_SKIP() << "no X display";

    const juce::File standalone (QUORVANE_STANDALONE_PATH);
    ASSERT_TRUE (standalone.existsAsFile()) << standalone.getFullPathName();

    // Its settings file goes below a scratch home folder, not the user's.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("quorvane-standalone-home", {}, false);
    ASSERT_TRUE (home.createDirectory().wasOk());

    const auto windowsBefore = listTopLevelWindows();

    // Its output goes to the test's own: sanitizer reports show up in the test log.
    ApplicationProcess process;
    ASSERT_TRUE (process.start ({ "/usr/bin/env", "HOME=" + home.getFullPathName(), "XDG_CONFIG_HOME=" + home.getFullPathName(),
                                  standalone.getFullPathName() }));

    // Its main window is the new top-level window that holds at least the smallest editor.
    auto findWindow = [&]() -> juce::uint64
    {
        for (auto window : listTopLevelWindows())
            if (! windowsBefore.contains (window) && windowBounds (window).getWidth() >= 300)
                return window;
        return 0;
    };

    juce::uint64 window = 0;
    for (int waited = 0; waited < 90000 && window == 0 && process.isRunning(); waited += 200)
    {
        pumpMessages (200);
        window = findWindow();
    }
    if (window == 0)
        process.kill();
    ASSERT_NE (window, 0u) << "the Standalone showed no window (" << process.howItEnded() << ")";

    // The window holds the editor, at its design size, inside the application's own title bar,
    // border and audio notice. (Without a window manager the application does not follow a resize
    // made by another X client, so the three sizes are checked through the VST3 window above.)
    const auto area = windowBounds (window);
    const auto extraWidth = area.getWidth() - 780;
    const auto extraHeight = area.getHeight() - 740;
    EXPECT_GE (extraWidth, 0);
    EXPECT_LE (extraWidth, 20);
    EXPECT_GE (extraHeight, 0);
    EXPECT_LE (extraHeight, 100);

    // The sanitizer build on a busy machine may need seconds for its first full paint, so the
    // picture is taken once no part of the editor is left undrawn (black), or after a while.
    const auto editorArea = juce::Rectangle<int> (area.getWidth(), area.getHeight())
                                .withTrimmedTop (extraHeight - extraWidth / 2)
                                .reduced (extraWidth / 2, 0)
                                .withTrimmedBottom (extraWidth / 2);
    juce::Image picture;
    for (int waited = 0; waited < 30000; waited += 250)
    {
        pumpMessages (250);
        picture = captureScreen (area.getIntersection (screenBounds()));
        if (picture.isValid() && shareOfPixelsNear (picture.getClippedImage (editorArea), juce::Colours::black, 0) < 0.01)
            break;
    }
    // Once more, so that the displays have run through a few refreshes.
    pumpMessages (1000);
    picture = captureScreen (area.getIntersection (screenBounds()));
    keepScreenshot (picture, "standalone-window-780x740");
    expectLooksLikeTheWindow (picture.getClippedImage (editorArea), "Standalone window 780x740");

    // The close request reaches the application, which saves its settings and quits with exit code 0.
    if (! closeWindow (window))
    {
        ADD_FAILURE() << "the window does not take a close request (WM_DELETE_WINDOW is not among its WM_PROTOCOLS)";
        process.kill();
    }
    else
    {
        const auto requested = juce::Time::getMillisecondCounterHiRes();
        if (process.waitForExit (standaloneQuitBoundMs))
        {
            const auto quitMs = juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - requested);
            std::cout << "[ INFO     ] the Standalone quit " << quitMs << " ms after its close request" << std::endl;
            EXPECT_TRUE (process.exitedWithCodeZero()) << process.howItEnded();
            EXPECT_TRUE (home.getChildFile (".config/Quorvane.settings").existsAsFile()) << "no settings saved on the way out";
        }
        else
        {
            ADD_FAILURE() << "the Standalone had not quit " << standaloneQuitBoundMs / 1000 << " s after its close request";
            process.kill();
        }
    }
    home.deleteRecursively();
}
#endif
