// Pictures of the plug-in window in a fixed state, for comparing the window's picture before and
// after a change to how it is drawn:
//
//   quorvane-window-pictures render FOLDER      writes the pictures
//   quorvane-window-pictures compare OLD NEW    compares two folders of them
//
// render plays the first five seconds of the demo pair through the processor in blocks of 512 at
// 48 kHz with the window open and ticks each display's timer by hand at its own interval as the
// audio passes (the same ticks on every run, unlike a real-time run), then paints the whole window
// into an RGB image (as on a window without alpha) and an ARGB one (as the Linux window draws),
// at 390 x 370, 780 x 740 and 1170 x 1110, with the default settings (broadband) and in spectral
// mode: twelve PNG files.
//
// compare reports, for every picture in both folders, the share of pixels whose largest channel
// difference exceeds 8/255 and the largest difference; it exits with 1 when a share exceeds
// 0.5 % or a picture is missing or unreadable, else 0.
#include "ComponentSearch.h"
#include "DemoSignals.h"
#include "FixedTempoPlayHead.h"
#include "displays/EnvelopeVisualizer.h"
#include "displays/MeterComponent.h"
#include "displays/SpectrumAnalyzer.h"
#include "editor/QuorvaneAudioProcessorEditor.h"
#include "processor/QuorvaneAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double seconds = 5.0;
constexpr int tolerance = 8;
constexpr double allowedShare = 0.005;

// One picture set: the window at the size given, broadband or spectral, painted into both formats.
void render (const juce::File& folder, const Quorvane::DemoSignals::Pair& pair, int width, int height, bool spectral)
{
    Quorvane::QuorvaneAudioProcessor processor;
    Quorvane::FixedTempoPlayHead playHead (Quorvane::DemoSignals::kTempoBpm, sampleRate);
    processor.setBusesLayout (Quorvane::QuorvaneAudioProcessor::stereoSidechainLayout());
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    // Spectral mode is input 0's band mode "Spectral", the first of its choices.
    if (spectral)
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withId != nullptr && withId->paramID == "input0_bandMode")
                withId->setValueNotifyingHost (0.0f);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->setSize (width, height);

    // The displays' timers are private bases; a C-style cast is the one that reaches them.
    struct Ticker
    {
        juce::Timer* timer;
        double intervalMs, dueMs;
    };
    std::vector<Ticker> tickers;
    const auto add = [&tickers] (juce::Timer* timer, double intervalMs)
    {
        if (timer != nullptr)
            tickers.push_back ({ timer, intervalMs, intervalMs });
    };
    add ((juce::Timer*) QuorvaneTestSupport::findChild<Quorvane::SpectrumAnalyzer> (*editor), Quorvane::SpectrumAnalyzer::kTimerIntervalMs);
    add ((juce::Timer*) QuorvaneTestSupport::findChild<Quorvane::EnvelopeVisualizer> (*editor), Quorvane::EnvelopeVisualizer::kTimerIntervalMs);
    add ((juce::Timer*) QuorvaneTestSupport::findChild<Quorvane::MeterComponent> (*editor), Quorvane::MeterComponent::kTimerIntervalMs);
    // The window's own interval is private to it.
    add ((juce::Timer*) dynamic_cast<Quorvane::QuorvaneAudioProcessorEditor*> (editor.get()), 66.0);

    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::MidiBuffer midi;
    const auto length = std::min (pair.main.getNumSamples(), (int) (seconds * sampleRate));
    for (int position = 0; position + blockSize <= length; position += blockSize)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            buffer.copyFrom (channel, 0, pair.main, channel, position, blockSize);
            buffer.copyFrom (channel + 2, 0, pair.sidechain, channel, position, blockSize);
        }
        playHead.setPosition (position);
        processor.processBlock (buffer, midi);

        const auto nowMs = 1000.0 * (position + blockSize) / sampleRate;
        for (auto& ticker : tickers)
            for (; ticker.dueMs <= nowMs; ticker.dueMs += ticker.intervalMs)
                ticker.timer->timerCallback();
    }

    const auto name = juce::String (spectral ? "spectral-" : "broadband-") + juce::String (width) + "x" + juce::String (height);
    for (const auto format : { juce::Image::RGB, juce::Image::ARGB })
    {
        juce::Image image (format, width, height, true);
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
        const auto file = folder.getChildFile (name + (format == juce::Image::ARGB ? "-argb" : "-rgb") + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
            throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
    }

    processor.editorBeingDeleted (editor.get());
    editor.reset();
    processor.releaseResources();
    processor.setPlayHead (nullptr);
}

int renderAll (const juce::File& folder)
{
    if (! folder.createDirectory())
    {
        std::cerr << "error: cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }
    const auto pair = Quorvane::DemoSignals::generate (seconds, sampleRate);
    for (const auto spectral : { false, true })
        for (const auto& [width, height] : { std::pair (390, 370), std::pair (780, 740), std::pair (1170, 1110) })
            render (folder, pair, width, height, spectral);
    std::cout << "wrote 12 pictures to " << folder.getFullPathName() << std::endl;
    return 0;
}

int compareAll (const juce::File& before, const juce::File& after)
{
    auto failed = false;
    auto compared = 0;
    auto pictures = before.findChildFiles (juce::File::findFiles, false, "*.png");
    pictures.sort();
    for (const auto& picture : pictures)
    {
        const auto name = picture.getFileName();
        const auto a = juce::ImageFileFormat::loadFrom (picture);
        const auto b = juce::ImageFileFormat::loadFrom (after.getChildFile (name));
        if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        {
            std::cout << name << ": missing, unreadable or of another size" << std::endl;
            failed = true;
            continue;
        }

        juce::int64 over = 0;
        auto largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                const auto difference = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                                    std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
                over += difference > tolerance ? 1 : 0;
                largest = std::max (largest, difference);
            }
        const auto share = (double) over / ((double) a.getWidth() * a.getHeight());
        const auto passed = share <= allowedShare;
        failed = failed || ! passed;
        ++compared;
        std::cout << name << ": " << over << " of " << a.getWidth() * a.getHeight() << " pixels over " << tolerance << "/255 ("
                  << juce::String (100.0 * share, 4) << " %), largest difference " << largest << (passed ? "" : "  OVER 0.5 %")
                  << std::endl;
    }
    if (compared == 0)
    {
        std::cout << "no pictures to compare in " << before.getFullPathName() << std::endl;
        return 1;
    }
    return failed ? 1 : 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto here = juce::File::getCurrentWorkingDirectory();
    const juce::String command = argc > 1 ? argv[1] : "";
    try
    {
        if (command == "render" && argc == 3)
            return renderAll (here.getChildFile (argv[2]));
        if (command == "compare" && argc == 4)
            return compareAll (here.getChildFile (argv[2]), here.getChildFile (argv[3]));
    }
    catch (const std::exception& e)
    {
        std::cerr << "error: " << e.what() << std::endl;
        return 1;
    }
    std::cerr << "usage: quorvane-window-pictures render FOLDER\n"
                 "       quorvane-window-pictures compare OLD_FOLDER NEW_FOLDER" << std::endl;
    return 2;
}
