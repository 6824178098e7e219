#pragma once

#include "processor/QuorvaneAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <memory>

// Shared by the display tests: pixel reading, synthesized mouse events, a repaint counter that works
// without a window, and a processor fed with a kick-triggered sidechain.
namespace DisplayTestRig
{
inline juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

// One tick of a display's timer, run by hand (the tests stop the real timers).
inline void tick (juce::Timer& timer)
{
    timer.timerCallback();
}

// Largest channel difference between two colours (alpha included).
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
}

// The colour that src at its alpha gives when blended over an opaque dst.
inline juce::Colour over (juce::Colour dst, juce::Colour src)
{
    return dst.overlaidWith (src);
}

// A mouse event at position (component coordinates) as the framework would deliver it.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                 int clicks = 1, juce::Point<float> downPosition = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now,
                             dragged ? downPosition : position, now, clicks, dragged);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys noButtons {};

// Counts the repaints a component asks for. A component that is not on screen drops its repaint
// requests, but it always tells its cached image first, so a counting image stands in for the
// screen. The component owns the image; the counter removes it again when it goes.
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& componentToWatch) : component (componentToWatch)
    {
        component.setVisible (true);
        image = new CountingImage (component, repaints);
        component.setCachedComponentImage (image);
        reset();
    }

    ~RepaintCounter()
    {
        if (component.getCachedComponentImage() == image)
            component.setCachedComponentImage (nullptr);
    }

    int count() const noexcept { return *repaints; }
    void reset() noexcept { *repaints = 0; }

private:
    struct CountingImage : juce::CachedComponentImage
    {
        CountingImage (juce::Component& c, std::shared_ptr<int> counter) : owner (c), repaints (std::move (counter)) {}
        void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
        bool invalidateAll() override { return ++*repaints > 0; }
        bool invalidate (const juce::Rectangle<int>&) override { return ++*repaints > 0; }
        void releaseResources() override {}

        juce::Component& owner;
        std::shared_ptr<int> repaints;
    };

    juce::Component& component;
    std::shared_ptr<int> repaints = std::make_shared<int> (0);
    CountingImage* image = nullptr;
};

// A processor with a stereo sidechain, fed with a steady main signal (60 Hz and 440 Hz) and a kick
// drum on the sidechain: a 60 Hz burst with a fast decay, one every beat at 120 bpm. Each call of run processes whole
// 512-sample blocks and hands the caller every tick of a 33 ms display timer on the way.
class KickDrivenProcessor
{
public:
    static constexpr double kSampleRate = 48000.0;
    static constexpr int kBlockSize = 512;
    static constexpr int kBeatSamples = 24000;
    static constexpr int kSamplesPerTick = 1584; // 33 ms at 48 kHz

    KickDrivenProcessor()
    {
        processor.setBusesLayout (Quorvane::QuorvaneAudioProcessor::stereoSidechainLayout());
    }

    void set (const char* id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    void prepare() { processor.prepareToPlay (kSampleRate, kBlockSize); }

    static float kick (juce::int64 sample)
    {
        const auto inBeat = (double) (sample % kBeatSamples) / kSampleRate;
        if (inBeat > 0.25)
            return 0.0f;
        return (float) (0.9 * std::exp (-inBeat * 18.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * inBeat));
    }

    static float mainTone (juce::int64 sample)
    {
        const auto t = (double) sample / kSampleRate;
        const auto twoPi = 2.0 * juce::MathConstants<double>::pi;
        return (float) (0.25 * std::sin (twoPi * 60.0 * t) + 0.25 * std::sin (twoPi * 440.0 * t));
    }

    // Processes numSamples (rounded up to whole blocks); onTick runs every kSamplesPerTick samples.
    void run (int numSamples, const std::function<void()>& onTick = {})
    {
        juce::AudioBuffer<float> buffer (4, kBlockSize);
        juce::MidiBuffer midi;

        for (int done = 0; done < numSamples; done += kBlockSize)
        {
            for (int i = 0; i < kBlockSize; ++i)
            {
                const auto n = position + i;
                buffer.setSample (0, i, mainTone (n));
                buffer.setSample (1, i, mainTone (n));
                buffer.setSample (2, i, kick (n));
                buffer.setSample (3, i, kick (n));
            }

            processor.processBlock (buffer, midi);
            lastOutput.makeCopyOf (buffer);
            position += kBlockSize;
            sinceTick += kBlockSize;

            while (sinceTick >= kSamplesPerTick)
            {
                sinceTick -= kSamplesPerTick;
                if (onTick)
                    onTick();
            }
        }
    }

    Quorvane::QuorvaneAudioProcessor processor;
    juce::AudioBuffer<float> lastOutput;
    juce::int64 position = 0;

private:
    int sinceTick = 0;
};
} // namespace DisplayTestRig
