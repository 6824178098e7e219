#include "editor/EditorLayout.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
    // A scaled length in whole pixels, truncated toward zero.
    int scaled (float length, float scale) noexcept { return static_cast<int> (length * scale); }
} // namespace

float EditorLayout::scaleForWidth (int width) noexcept
{
    return juce::jlimit (minScale, maxScale, static_cast<float> (width) / static_cast<float> (designWidth));
}

EditorLayout EditorLayout::compute (int width, int height) noexcept
{
    using R = juce::Rectangle<int>;

    EditorLayout layout;
    const auto s = scaleForWidth (width);
    layout.scale = s;

    const auto m = scaled (24.0f, s);
    const auto hdr = std::min (height, scaled (64.0f, s));
    const auto bodyH = height - hdr;
    const auto cw = std::max (0, width - 2 * m);

    // Header row: title, spectral button and preset box from the left, the two knobs on the right.
    const auto f = scaled (6.0f, s);
    const auto g = std::max (0, hdr - 2 * f);

    const auto titleW = std::min (cw, scaled (100.0f, s));
    layout.title = R (m, f, titleW, g);

    auto rest = cw - titleW;
    auto x = m + titleW;
    const auto blockW = std::min (rest, scaled (140.0f, s));
    const auto blockX = x + rest - blockW;
    rest -= blockW;

    const auto t = scaled (12.0f, s);
    x += std::min (rest, t);
    rest -= std::min (rest, t);

    const auto specW = std::min (rest, scaled (75.0f, s));
    layout.spectralButton = R (x, f + t, std::max (0, specW), std::max (0, g - 2 * t));

    const auto u = scaled (10.0f, s);
    const auto boxH = scaled (28.0f, s);
    layout.presetBox = R (x + specW + u, f + (g - boxH) / 2, std::max (0, rest - 2 * u - specW), boxH);

    // The history and A/B buttons take the right end of the preset box's room, each length
    // scaled and taken from what is left.
    {
        auto& box = layout.presetBox;
        const auto historyW = std::min (box.getWidth(), scaled (114.0f, s));
        box.setWidth (box.getWidth() - historyW);
        auto hx = box.getRight();
        auto room = historyW;
        const auto take = [&] (float designLength)
        {
            const auto length = std::min (room, scaled (designLength, s));
            const auto taken = R (hx, box.getY(), length, box.getHeight());
            hx += length;
            room -= length;
            return taken;
        };
        take (6.0f);
        layout.undoButton = take (22.0f);
        take (4.0f);
        layout.redoButton = take (22.0f);
        take (4.0f);
        layout.compareButton = take (22.0f);
        take (4.0f);
        layout.copyButton = R (hx, box.getY(), room, box.getHeight());
    }

    const auto half = blockW / 2;
    const auto k = scaled (38.0f, s);
    const auto labH = std::min (g, scaled (14.0f, s));
    layout.lookaheadLabel = R (blockX, f + g - labH, half, labH);
    layout.lookaheadKnob = R (blockX + (half - k) / 2, f + (g - labH - k) / 2, k, k);
    layout.outputLabel = R (blockX + half, f + g - labH, blockW - half, labH);
    layout.outputSlider = R (blockX + half + (blockW - half - k) / 2, f + (g - labH - k) / 2, k, k);

    // Bottom strip: the sidechain node on the left, the meter on the right.
    const auto stripH = std::min (bodyH, scaled (28.0f, s));
    auto rem = bodyH - stripH;
    const auto p = scaled (4.0f, s);
    const auto stripY = hdr + rem + p;
    const auto stripInner = std::max (0, stripH - 2 * p);

    const auto meterW = std::min (cw, scaled (28.0f, s));
    const auto q = scaled (2.0f, s);
    layout.meter = R (m + cw - meterW, stripY + q, meterW, std::max (0, stripInner - 2 * q));

    auto room = cw - meterW;
    room -= std::min (room, scaled (8.0f, s));
    const auto n = scaled (14.0f, s);
    layout.sidechainNode = R (m + (std::min (room, n) - n) / 2, stripY + (stripInner - n) / 2, n, n);

    // Parameter panel above the strip.
    const auto panelH = std::min (rem, scaled (165.0f, s));
    const auto r = scaled (12.0f, s);
    layout.panel = R (m, hdr + rem - panelH + r, cw, std::max (0, panelH - 2 * r));
    rem -= panelH;

    // The analyzer takes 70 % of what is left, the envelope display the rest.
    auto mid = std::max (0, rem);
    const auto top = std::min (mid, scaled (10.0f, s));
    const auto y0 = hdr + top;
    mid -= top;
    mid -= std::min (mid, scaled (8.0f, s));
    const auto aH = std::min (mid, static_cast<int> (0.7f * static_cast<float> (mid)));
    mid -= aH;
    layout.analyzer = R (m, y0, cw, aH);

    const auto e = std::min (mid, scaled (10.0f, s));
    layout.envelope = R (m, y0 + aH + e, cw, mid - e);

    return layout;
}
} // namespace Quorvane
