// The plug-in window's cost on the message thread, with the processor fed the demo pair (kick
// and hi-hat on the sidechain against pad and bass) at 48 kHz in blocks of 512.
#include <benchmark/benchmark.h>

#include "DemoSignals.h"
#include "../../tests/support/ComponentSearch.h"
#include "../../tests/support/RepaintRecorder.h"
#include "FixedTempoPlayHead.h"
#include "displays/EnvelopeVisualizer.h"
#include "displays/MeterComponent.h"
#include "displays/QuorvaneLookAndFeel.h"
#include "displays/SpectrumAnalyzer.h"
#include "editor/AnalyzerLink.h"
#include "editor/QuorvaneAudioProcessorEditor.h"
#include "processor/QuorvaneAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <ctime>
#include <thread>

// After JUCE: Xlib's macros would break JUCE's headers.
#include <X11/Xlib.h>

namespace juce
{
// The Linux message loop's own step (juce_events): with false it waits in poll() for the next
// message, timer or X event, as a host's event loop does.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// A processor with its sidechain bus on, prepared at 48 kHz, and the demo pair.
struct DuckingSetup
{
    DuckingSetup()
        : pair (Quorvane::DemoSignals::generate (10.0, sampleRate)),
          playHead (Quorvane::DemoSignals::kTempoBpm, sampleRate)
    {
        processor.setBusesLayout (Quorvane::QuorvaneAudioProcessor::stereoSidechainLayout());
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    ~DuckingSetup()
    {
        processor.releaseResources();
        processor.setPlayHead (nullptr);
    }

    // Processes the block starting at position (wrapping around the pair); returns the next one.
    int processBlockAt (int position)
    {
        const auto length = pair.main.getNumSamples();
        if (position + blockSize > length)
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
        {
            buffer.copyFrom (ch, 0, pair.main, ch, position, blockSize);
            buffer.copyFrom (ch + 2, 0, pair.sidechain, ch, position, blockSize);
        }
        playHead.setPosition (position);
        processor.processBlock (buffer, midi);
        return position + blockSize;
    }

    Quorvane::QuorvaneAudioProcessor processor;
    Quorvane::DemoSignals::Pair pair;
    Quorvane::FixedTempoPlayHead playHead;
    juce::AudioBuffer<float> buffer { 4, blockSize };
    juce::MidiBuffer midi;
};

// Processes blocks of the pair until samplesPerTick more samples have passed since the last tick,
// carrying the rest over, as a display's timer sees the audio between its ticks.
void playUntilNextTick (DuckingSetup& setup, int& position, int& untilTick, int samplesPerTick)
{
    while (untilTick < samplesPerTick)
    {
        position = setup.processBlockAt (position);
        untilTick += blockSize;
    }
    untilTick -= samplesPerTick;
}

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
}

// One complete repaint of the window and every child into an offscreen image, after two seconds
// of ducking audio have filled the displays; at the design size and at one and a half times it.
void editorFullRepaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto scale = (double) state.range (0) / 100.0;
    DuckingSetup setup;

    std::unique_ptr<juce::AudioProcessorEditor> editor (setup.processor.createEditorIfNeeded());
    const auto width = juce::roundToInt (780 * scale);
    const auto height = juce::roundToInt (740 * scale);
    editor->setSize (width, height);

    // Two seconds of audio in real-time steps, so the displays' timers smooth real data.
    for (int position = 0, block = 0; block < (int) (2.0 * sampleRate / blockSize); ++block)
    {
        position = setup.processBlockAt (position);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    // The first paint builds what the window keeps from one paint to the next (backdrops,
    // shadows, the displays' still layers), once per size; it is no part of a repaint. Left in
    // the timed loop, it is shared among however many iterations the library settles on, and one
    // slow first paint made a pass of a few iterations report 94 ms.
    juce::Image image (juce::Image::RGB, width, height, true);
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (width / 2, height / 2));
    }

    state.counters["width"] = width;
    state.counters["height"] = height;
    setup.processor.editorBeingDeleted (editor.get());
    editor.reset();
}

// The analyzer alone at its design size, ticked every 16 ms of ducking audio and painted after
// each tick into one offscreen picture as a window would paint it: the whole view (repaint 0) or
// only the areas the tick asked for (repaint 1). Deterministic, for instruction counts under
// callgrind (--toggle-collect='juce::Component::paintEntireComponent*').
void analyzerTickPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto onlyAskedAreas = state.range (0) != 0;
    DuckingSetup setup;
    Quorvane::QuorvaneLookAndFeel lookAndFeel;
    Quorvane::SpectrumAnalyzer view;
    view.setLookAndFeel (&lookAndFeel);
    Quorvane::linkAnalyzer (view, setup.processor);
    view.setBounds (0, 0, 732, 325);

    constexpr int samplesPerTick = (int) (0.016 * sampleRate);
    int position = 0, untilTick = 0;
    const auto advanceOneTick = [&]
    {
        playUntilNextTick (setup, position, untilTick, samplesPerTick);
        view.timerCallback();
    };

    for (int tick = 0; tick < 125; ++tick)
        advanceOneTick();

    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
    }

    auto paintedPixels = 0.0;
    auto cpu = 0.0;
    for (auto _ : state)
    {
        playUntilNextTick (setup, position, untilTick, samplesPerTick);

        const auto start = threadCpuSeconds();
        view.timerCallback();
        const auto& asked = view.getLastRepaintArea();
        if (! asked.isEmpty())
        {
            juce::Graphics g (image);
            if (onlyAskedAreas)
                g.reduceClipRegion (asked);
            view.paintEntireComponent (g, false);

            for (const auto& area : onlyAskedAreas ? asked : juce::RectangleList<int> (view.getLocalBounds()))
                paintedPixels += (double) area.getWidth() * (double) area.getHeight();
        }
        cpu += threadCpuSeconds() - start;
    }

    state.counters["painted_share_percent"] = 100.0 * paintedPixels / ((double) state.iterations() * 732.0 * 325.0);
    // The tick and the paint alone, every 16 ms.
    state.counters["core_percent"] = 100.0 * cpu / ((double) state.iterations() * 0.016);
    view.setLookAndFeel (nullptr);
}

// One part of the window at a time, at the design size while the demo pair ducks: its timer ticks
// at its own interval and the window paints what the tick asked for, as a window on screen would
// (into an offscreen picture, so without the screen's own copy). display 0 is the envelope display
// (every 33 ms), 1 the gain-reduction meter (every 33 ms), 2 the window's own tick (every 66 ms:
// the background's glow, the sidechain node, the header). core_percent is the message thread's
// share of a core for that part in real time.
void displayTickPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    DuckingSetup setup;
    std::unique_ptr<juce::AudioProcessorEditor> editor (setup.processor.createEditorIfNeeded());
    editor->setSize (780, 740);
    editor->setVisible (true);
    auto* recorder = new QuorvaneTestSupport::RepaintRecorder (*editor);
    editor->setCachedComponentImage (recorder);

    juce::Timer* timer = nullptr;
    int intervalMs = 33;
    switch (state.range (0))
    {
        case 0: timer = QuorvaneTestSupport::findChild<Quorvane::EnvelopeVisualizer> (*editor); break;
        case 1: timer = QuorvaneTestSupport::findChild<Quorvane::MeterComponent> (*editor); break;
        // The window's timer is a private base of it; a C-style cast is the one that may reach it.
        default: timer = (juce::Timer*) dynamic_cast<Quorvane::QuorvaneAudioProcessorEditor*> (editor.get()); intervalMs = 66; break;
    }
    if (timer == nullptr)
    {
        state.SkipWithError ("the window has no such part");
        return;
    }

    const auto samplesPerTick = (int) (intervalMs * sampleRate / 1000.0);
    int position = 0, untilTick = 0;
    const auto advanceOneTick = [&]
    {
        playUntilNextTick (setup, position, untilTick, samplesPerTick);
        timer->timerCallback();
    };

    for (int tick = 0; tick < 60; ++tick)
        advanceOneTick();

    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    auto cpu = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        recorder->areas.clear();
        playUntilNextTick (setup, position, untilTick, samplesPerTick);
        state.ResumeTiming();

        const auto start = threadCpuSeconds();
        timer->timerCallback();
        if (! recorder->areas.isEmpty())
        {
            juce::Graphics g (image);
            g.reduceClipRegion (recorder->areas);
            editor->paintEntireComponent (g, false);
        }
        cpu += threadCpuSeconds() - start;
    }

    state.counters["core_percent"] = 100.0 * cpu / ((double) state.iterations() * intervalMs / 1000.0);
    editor->setCachedComponentImage (nullptr);
    setup.processor.editorBeingDeleted (editor.get());
    editor.reset();
}

// Ten seconds of the demo pair processed in real time on an audio thread while the message thread
// runs its loop; reports the message thread's CPU time as a share of one core. With the window
// closed (window_percent 0) the processor's own timer is all that runs; with it open on screen at
// its design size (100) or one and a half times it (150), so that every repaint really paints, the
// displays' timers and repaints add their share. With audio 0 the host sends no blocks at all, as
// when its transport and its audio device are stopped.
// Runs the message loop as a host does, asleep until something is due. (runDispatchLoopUntil
// wakes every millisecond to look at the clock, which costs the message thread some 3.5 % of a
// core on its own and is no part of the window's cost.)
void runEventLoopFor (double seconds)
{
    struct Deadline final : juce::Timer
    {
        bool reached = false;
        void timerCallback() override { reached = true; stopTimer(); }
    } deadline;

    deadline.startTimer (juce::roundToInt (seconds * 1000.0));
    while (! deadline.reached)
        juce::dispatchNextMessageOnSystemQueue (false);
}

void messageThreadShare (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto windowOpen = state.range (0) != 0;
    const auto windowScale = (double) state.range (0) / 100.0;
    const auto audioRuns = state.range (1) != 0;
    constexpr double seconds = 10.0;

    // The share of each pass; the machine's other work shows as a pass or two far off the rest,
    // so the rows report the median.
    std::vector<double> shares, cpuSeconds;
    for (auto _ : state)
    {
        DuckingSetup setup;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        if (windowOpen)
        {
            editor.reset (setup.processor.createEditorIfNeeded());
            editor->setSize (juce::roundToInt (780 * windowScale), juce::roundToInt (740 * windowScale));
            editor->addToDesktop (juce::ComponentPeer::windowIsResizable);
            editor->setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        }

        std::atomic<bool> running { true };
        std::thread audio ([&]
        {
            const auto blockMs = 1000.0 * blockSize / sampleRate;
            auto next = juce::Time::getMillisecondCounterHiRes();
            for (int position = 0; audioRuns && running.load();)
            {
                position = setup.processBlockAt (position);
                next += blockMs;
                const auto wait = next - juce::Time::getMillisecondCounterHiRes();
                if (wait > 0.0)
                    std::this_thread::sleep_for (std::chrono::microseconds ((int) (wait * 1000.0)));
            }
        });

        const auto cpuStart = threadCpuSeconds();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        runEventLoopFor (seconds);
        const auto cpu = threadCpuSeconds() - cpuStart;
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;

        running = false;
        audio.join();
        if (editor != nullptr)
            setup.processor.editorBeingDeleted (editor.get());
        editor.reset();

        state.SetIterationTime (wall);
        shares.push_back (100.0 * cpu / wall);
        cpuSeconds.push_back (cpu);
    }

    const auto median = [] (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["message_thread_core_percent"] = median (shares);
    state.counters["lowest_percent"] = *std::min_element (shares.begin(), shares.end());
    state.counters["highest_percent"] = *std::max_element (shares.begin(), shares.end());
    state.counters["message_thread_cpu_s"] = median (cpuSeconds);
}
} // namespace

BENCHMARK (editorFullRepaint)->ArgName ("scale_percent")->Arg (100)->Arg (150)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMillisecond);
BENCHMARK (analyzerTickPaint)->ArgName ("repaint")->Arg (0)->Arg (1)->Iterations (600)->Unit (benchmark::kMillisecond);
BENCHMARK (displayTickPaint)->ArgName ("display")->Arg (0)->Arg (1)->Arg (2)->Iterations (300)->Unit (benchmark::kMillisecond);
BENCHMARK (messageThreadShare)->ArgNames ({ "window_percent", "audio" })->Args ({ 0, 1 })->Args ({ 100, 1 })->Args ({ 150, 1 })->Args ({ 100, 0 })->Iterations (3)->UseManualTime()->Unit (benchmark::kSecond);

// A host program owns the X error handling (JUCE installs its handlers only inside a JUCE
// application), and Xlib's default handler would end the program on the first harmless error.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

int main (int argc, char** argv)
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
