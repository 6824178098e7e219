#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "displays/QuorvaneLookAndFeel.h"
#include "displays/SpectrumAnalyzer.h"
#include "editor/AnalyzerLink.h"
#include "processor/QuorvaneAudioProcessor.h"

#include <cmath>
#include <vector>

namespace AnalyzerTestSupport
{
inline constexpr double sampleRate = 44100.0;
inline constexpr int blockSize = 512;
inline constexpr int analyzerWidth = 732; // the analyzer's size in the editor at design scale
inline constexpr int analyzerHeight = 325;
inline constexpr double twoPi = 6.283185307179586;

// A kick every half second on the sidechain (a sine falling from 150 Hz to 50 Hz, 250 ms long)
// and a pad on the main input (three sawtooth-like notes with 24 partials each and a faint noise
// floor), rendered sample by sample so that any block size sees the same audio.
class TestSignals
{
public:
    float kick (juce::int64 n)
    {
        const auto beat = (juce::int64) (0.5 * sampleRate);
        const auto t = (double) (n % beat) / sampleRate;
        if (n % beat == 0)
            kickPhase = 0.0;
        if (t > 0.25)
            return 0.0f;
        kickPhase += twoPi * (50.0 + 100.0 * std::exp (-t / 0.03)) / sampleRate;
        return (float) (0.9 * std::exp (-t / 0.08) * std::sin (kickPhase));
    }

    float pad (juce::int64 n, int channel)
    {
        static constexpr double notes[] = { 220.0, 277.18, 329.63 };
        const auto t = (double) n / sampleRate;
        auto sum = 0.0;
        for (auto note : notes)
            for (int h = 1; h <= 24; ++h)
                if (note * h < 18000.0)
                    sum += std::sin (twoPi * note * h * (1.0 + 0.001 * channel) * t) / h;
        return (float) (0.05 * sum + 0.003 * (noise.nextFloat() * 2.0f - 1.0f));
    }

private:
    double kickPhase = 0.0;
    juce::Random noise { 1234 };
};

// Mouse events as the framework would deliver them to view, with explicit times and click counts.
inline juce::MouseEvent mouseEvent (juce::Component& view, juce::Point<float> position, juce::Time time,
                                    int clicks = 1, bool rightButton = false, juce::Time downTime = {})
{
    const auto mods = juce::ModifierKeys (rightButton ? juce::ModifierKeys::rightButtonModifier
                                                      : juce::ModifierKeys::leftButtonModifier);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view, time,
                             position, downTime == juce::Time() ? time : downTime, clicks, false);
}

// Records the parameter changes the processor passes on to the host.
class HostNotifications : public juce::AudioProcessorListener
{
public:
    struct Change
    {
        int index;
        float value;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back ({ index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    bool sawChangeOf (const juce::RangedAudioParameter& parameter) const
    {
        for (const auto& change : changes)
            if (change.index == parameter.getParameterIndex())
                return true;
        return false;
    }

    std::vector<Change> changes;
};

// A processor that really processes the test signals, and an analyzer linked to it as the editor
// links it, driven at its 16 ms pace.
class LiveAnalyzer : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (processor.setBusesLayout (Quorvane::QuorvaneAudioProcessor::stereoSidechainLayout()));
        processor.prepareToPlay (sampleRate, blockSize);
        view.setLookAndFeel (&lookAndFeel);
        Quorvane::linkAnalyzer (view, processor);
        view.setBounds (0, 0, analyzerWidth, analyzerHeight);
    }

    void TearDown() override
    {
        view.setLookAndFeel (nullptr);
        processor.releaseResources();
    }

    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    float value (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    // Processes seconds of audio block by block, ticking the view every 16 ms of audio when asked.
    void run (double seconds, bool tick = true, bool withKick = true)
    {
        const auto total = (juce::int64) (seconds * sampleRate);
        const auto samplesPerTick = (juce::int64) (0.016 * sampleRate);
        juce::AudioBuffer<float> buffer (4, blockSize);
        juce::MidiBuffer midi;

        for (juce::int64 done = 0; done < total; done += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto n = samplePosition + i;
                const auto k = withKick ? signals.kick (n) : 0.0f;
                buffer.setSample (0, i, signals.pad (n, 0));
                buffer.setSample (1, i, signals.pad (n, 1));
                buffer.setSample (2, i, k);
                buffer.setSample (3, i, k);
            }
            processor.processBlock (buffer, midi);
            samplePosition += blockSize;

            untilTick += blockSize;
            while (tick && untilTick >= samplesPerTick)
            {
                untilTick -= samplesPerTick;
                ticked->timerCallback();
            }
        }
    }

    Quorvane::QuorvaneAudioProcessor processor;
    Quorvane::QuorvaneLookAndFeel lookAndFeel; // as the editor installs it on the window
    Quorvane::SpectrumAnalyzer view;
    Quorvane::SpectrumAnalyzer* ticked = &view; // the view the 16 ms ticks go to
    TestSignals signals;
    juce::int64 samplePosition = 0;
    juce::int64 untilTick = 0;
};

// Colour distance in the largest channel difference, alpha included.
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha()) });
}

// A pixel of the cyan accent family (output spectrum, filter lines): blue and green well above red.
inline bool isAccentLike (juce::Colour c)
{
    return c.getGreen() > c.getRed() + 40 && c.getBlue() > c.getRed() + 40 && std::abs ((int) c.getGreen() - (int) c.getBlue()) < 60;
}

// A pixel of the sidechain blue family: blue clearly above green, green above red.
inline bool isSidechainLike (juce::Colour c)
{
    return c.getBlue() > c.getGreen() + 6 && c.getGreen() > c.getRed() + 6 && c.getBlue() > 30;
}
} // namespace AnalyzerTestSupport
