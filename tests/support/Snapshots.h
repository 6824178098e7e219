#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuorvaneTestSupport
{
// The folder the GUI tests write their PNG snapshots into: <build folder>/snapshots, made on first
// use. The pictures are for looking at; the tests assert on pixels and bounds themselves.
inline juce::File snapshotFolder()
{
#ifdef QUORVANE_SNAPSHOT_DIR
    const juce::File folder { QUORVANE_SNAPSHOT_DIR };
#else
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quorvane-snapshots");
#endif
    folder.createDirectory();
    return folder;
}

// Writes image as <name>.png into the snapshot folder and returns the file.
inline juce::File writeSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto file = snapshotFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::PNGImageFormat png;
    if (juce::FileOutputStream out { file }; out.openedOk())
        png.writeImageToStream (image, out);
    return file;
}

// Renders component offscreen at its current size (no window, no X server needed) and writes the
// picture as <name>.png. Returns the rendered image for pixel probes.
inline juce::Image snapshot (juce::Component& component, const juce::String& name, float scale = 1.0f)
{
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    writeSnapshot (image, name);
    return image;
}
} // namespace QuorvaneTestSupport
