#include <gtest/gtest.h>

#include "HostedPlugin.h"
#include "ScreenCapture.h"

#include <atomic>
#include <iostream>
#include <cmath>
#include <thread>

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
// The Standalone application, started as its own process: its window opens with the editor and
// takes a close request without crashing.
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

    // Output is not captured: a full pipe would stall the application.
    juce::ChildProcess process;
    ASSERT_TRUE (process.start ({ "/usr/bin/env", "HOME=" + home.getFullPathName(), "XDG_CONFIG_HOME=" + home.getFullPathName(),
                                  standalone.getFullPathName() }, 0));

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
    ASSERT_NE (window, 0u) << "the Standalone showed no window";
    pumpMessages (1500);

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

    const auto picture = captureScreen (area.getIntersection (screenBounds()));
    keepScreenshot (picture, "standalone-window-780x740");
    const auto editorArea = picture.getBounds().withTrimmedTop (extraHeight - extraWidth / 2).reduced (extraWidth / 2, 0)
                                .withTrimmedBottom (extraWidth / 2);
    expectLooksLikeTheWindow (picture.getClippedImage (editorArea), "Standalone window 780x740");

    // The close request reaches the application; a sanitizer build that is busy repainting may
    // take long to quit, so it is stopped after a while, but it must never crash on the way.
    EXPECT_TRUE (closeWindow (window));
    if (! process.waitForProcessToFinish (30000))
    {
        std::cout << "[ NOTE     ] the Standalone had not quit 30 s after its close request; stopped" << std::endl;
        process.kill();
    }
    else
    {
        EXPECT_EQ (process.getExitCode(), 0u);
    }
    home.deleteRecursively();
}
#endif
