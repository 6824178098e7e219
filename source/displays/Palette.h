#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace Quorvane
{
// The named colours every control and display draws with (ARGB). A colour "at alpha f" keeps its
// red, green and blue and takes the alpha byte f × 255 rounded to the nearest integer, ties to
// even: use Palette::alphaByte / Palette::withAlpha so every display rounds the same way.
namespace Palette
{
    inline const juce::Colour background { 0xff05070c };
    inline const juce::Colour surface { 0xff1a1c20 };
    inline const juce::Colour accent { 0xff38c9e0 };
    inline const juce::Colour sidechain { 0xff7fb2ff };
    inline const juce::Colour text { 0xfff0f2f4 };
    inline const juce::Colour textDim { 0xff707580 };
    inline const juce::Colour warning { 0xffff6b6b };
    inline const juce::Colour outline { 0xff252830 };
    inline const juce::Colour ink { 0xff0a0a0c };
    inline const juce::Colour panel { 0xff12161d };
    inline const juce::Colour frame { 0xff0a0c11 };
    inline const juce::Colour deepBlue { 0xff0c2450 };
    inline const juce::Colour royalBlue { 0xff245bb0 };
    inline const juce::Colour skyBlue { 0xff4aa8e8 };
    inline const juce::Colour brightBlue { 0xff388ce6 };
    inline const juce::Colour iceBlue { 0xff8fd0ff };
    inline const juce::Colour azure { 0xff4d9dff };
    inline const juce::Colour pink { 0xffff80b0 };
    inline const juce::Colour accentGlow { 0x8c38c9e0 };
    inline const juce::Colour accentWash { 0x1a38c9e0 };
    inline const juce::Colour accentSoft { 0x5238c9e0 };
    inline const juce::Colour violetSoft { 0x52465aeb };
    inline const juce::Colour hairline { 0x0dffffff };
    inline const juce::Colour backgroundVeil { 0xe005070c };

    // Any thread. The alpha byte of a fraction of full alpha: clamped to 0..1, then f × 255 rounded
    // to the nearest integer with ties to even (0.7 gives 178).
    inline juce::uint8 alphaByte (double fraction) noexcept
    {
        const auto clamped = juce::jlimit (0.0, 1.0, std::isnan (fraction) ? 0.0 : fraction);
        const auto scaled = clamped * 255.0;
        auto rounded = std::floor (scaled);
        const auto rest = scaled - rounded;
        if (rest > 0.5 || (rest == 0.5 && std::fmod (rounded, 2.0) != 0.0))
            rounded += 1.0;
        return static_cast<juce::uint8> (rounded);
    }

    // Any thread. The colour with the given alpha byte.
    inline juce::Colour withAlpha (juce::Colour colour, int alpha) noexcept
    {
        return colour.withAlpha (static_cast<juce::uint8> (juce::jlimit (0, 255, alpha)));
    }

    // Any thread. The colour at a fraction of full alpha, rounded as alphaByte rounds.
    inline juce::Colour withAlphaFraction (juce::Colour colour, double fraction) noexcept
    {
        return colour.withAlpha (alphaByte (fraction));
    }
} // namespace Palette
} // namespace Quorvane
