#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Quorvane
{
// What the plug-in window draws itself around its children: the glows behind the large displays
// and the title, the pump banner and the version line. Kept apart from the editor so that each
// piece can be drawn and measured on its own.
class EditorDecorations
{
public:
    // The editor's own version, shown in the corner; not the module version the host is given.
    static constexpr int versionMajor = 1;
    static constexpr int versionMinor = 2;
    static constexpr int versionPatch = 0;

    // The pump banner's lifetime in editor ticks, and the ticks over which it fades at the end.
    static constexpr int bannerTicks = 90;
    static constexpr int bannerFadeTicks = 30;

    // Any thread. "Quorvane v1.2.0".
    static juce::String versionText();
    static juce::String brandText() { return "veldrin technologies"; }

    // Any thread. The banner's opacity with countdown ticks left: 1 until the last 30 ticks, then
    // falling linearly to 0.
    static float bannerOpacity (int countdown) noexcept;

    struct VersionLineLayout
    {
        juce::Font font;
        juce::Rectangle<int> version; // right-aligned version text
        juce::Rectangle<int> brand;   // right-aligned brand, ending 8 × scale left of the version
    };

    // Any thread. Where the version line of a width × height window at scale goes: its right end
    // 12 × scale - 4 pixels left of the gain-reduction meter.
    static VersionLineLayout layoutVersionLine (int width, int height, float scale);

    // Message thread. The version and brand texts in the bottom strip, left of the meter.
    static void paintVersionLine (juce::Graphics& g, int width, int height, float scale);

    // Any thread. The pump banner's box, centred in a width × height window at scale; its outline
    // reaches scale pixels beyond it.
    static juce::Rectangle<float> bannerBox (int width, int height, float scale) noexcept;

    // Message thread. The centred pump banner; draws nothing for an empty text or no ticks left.
    static void paintBanner (juce::Graphics& g, const juce::String& text, int countdown,
                             int width, int height, float scale);

    // Message thread. The soft violet glow around a display's rounded rectangle (nothing for an
    // empty area).
    static void paintDisplayGlow (juce::Graphics& g, juce::Rectangle<int> area, int radius);

    // Message thread. The label's text as one outline, laid out as the label lays it out (one
    // line, squeezed as far as needed).
    static juce::Path labelTextPath (const juce::Label& label);

    // Message thread. The two cyan glows around the title text (nothing for an empty label).
    static void paintTitleGlow (juce::Graphics& g, const juce::Label& title, float scale);
};
} // namespace Quorvane
