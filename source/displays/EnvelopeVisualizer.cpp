#include "EnvelopeVisualizer.h"

#include "CurveRaster.h"
#include "DisplayAccessibility.h"
#include "OpaqueCopy.h"
#include "OpaqueInterior.h"
#include "Palette.h"
#include "engine/TriggerInputs.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace
{
    constexpr float cornerSize = 6.0f;

    // Blends an area's colour over the pixels x0..x1 - 1 of row y (pixels points at x0's) that lie
    // wholly below its line, edge being the rows its line passes over those columns.
    void blendInside (const BelowCurveArea& fill, juce::Range<int> edge, const std::vector<juce::PixelARGB>& rowColours,
                      juce::PixelARGB* pixels, int y, int x0, int x1) noexcept
    {
        // Rows above an area's edge in every column are clear of it, rows below it covered.
        const auto colour = rowColours[(size_t) y];
        if (y >= edge.getEnd())
            CurveRaster::blendSpan (pixels, x1 - x0, colour);
        else if (y >= edge.getStart())
            fill.blendInside (pixels, y, x0, x1, colour);
    }
} // namespace

EnvelopeVisualizer::EnvelopeVisualizer()
{
    gainHistory.fill (1.0f);
    sidechainHistory.fill (0.0f);
    startTimer (kTimerIntervalMs);
}

EnvelopeVisualizer::~EnvelopeVisualizer()
{
    stopTimer();
}

void EnvelopeVisualizer::setSelectedInput (int inputIndex)
{
    selectedInput = juce::jlimit (0, kNumTriggerInputs - 1, inputIndex);
}

float EnvelopeVisualizer::gainToY (float gain, float height) noexcept
{
    return (1.0f - gain) * 0.85f * height + 0.1f * height;
}

void EnvelopeVisualizer::timerCallback()
{
    if (source == nullptr)
        return;

    // The audio thread writes the two values once per block; a torn pair only skews one sample.
    const auto currentGain = source[0].load (std::memory_order_relaxed);
    const auto sidechainPeak = source[1].load (std::memory_order_relaxed);

    smoothedGain = 0.5f * smoothedGain + 0.5f * currentGain;
    smoothedSidechain = 0.5f * smoothedSidechain + 0.5f * sidechainPeak;

    // A flat history that takes one more of its own value scrolls into the same picture: with the
    // host stopped, nothing is painted again.
    const auto allEqualTo = [] (const auto& history, float value)
    {
        return std::all_of (history.begin(), history.end(), [value] (float x) { return x == value; });
    };
    const auto unchanged = allEqualTo (gainHistory, smoothedGain) && allEqualTo (sidechainHistory, smoothedSidechain);

    std::rotate (gainHistory.begin(), gainHistory.begin() + 1, gainHistory.end());
    std::rotate (sidechainHistory.begin(), sidechainHistory.begin() + 1, sidechainHistory.end());
    gainHistory.back() = smoothedGain;
    sidechainHistory.back() = smoothedSidechain;

    if (! unchanged)
        repaint();
}

juce::RectangleList<int> EnvelopeVisualizer::getOpaqueArea() const
{
    return roundedRectangleInterior (getLocalBounds(), cornerSize);
}

void EnvelopeVisualizer::resized()
{
    updateStaticLayer();
}

void EnvelopeVisualizer::updateStaticLayer()
{
    const auto bounds = getLocalBounds();
    if (bounds.isEmpty() || (staticLayer.isValid() && staticLayer.getBounds() == bounds))
        return;

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    staticLayer = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
    {
        juce::Graphics g (staticLayer);
        fillRoundedBackground (g, bounds, cornerSize, Palette::background);
        g.setColour (Palette::hairline);
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f), cornerSize, 1.0f);

        if (getWidth() - 4 > 4)
        {
            g.setColour (Palette::withAlpha (Palette::textDim, 15));
            g.fillRect (4, (int) (height * 0.5f), getWidth() - 8, 1);
        }
    }

    CurveRaster::verticalGradientRows (juce::ColourGradient (Palette::withAlpha (Palette::textDim, 64), 0.0f, height,
                                                             Palette::withAlpha (Palette::textDim, 20), 0.0f, 0.6f * height, false),
                                       getHeight(), sidechainFillRows);
    CurveRaster::verticalGradientRows (juce::ColourGradient (Palette::withAlpha (Palette::accent, 15), 0.0f, 0.1f * height,
                                                             Palette::withAlpha (Palette::accent, 3), 0.0f, height, false),
                                       getHeight(), washFillRows);
    for (int i = 0; i < kHistorySize; ++i)
        pointX[(size_t) i] = (float) i / (float) kHistorySize * width;
}

void EnvelopeVisualizer::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    updateStaticLayer();
    if (source == nullptr)
    {
        drawRoundedPicture (g, getLocalBounds(), cornerSize, staticLayer, staticLayer);
        return;
    }

    // The two areas are drawn straight into pixels, the line and the dot as paths over them. The
    // wash below the line is drawn before the line here and after it in the plain order of layers;
    // both are the accent colour, and one colour blended twice at two opacities gives the same
    // pixel in either order.
    updateAreas();
    if (auto target = contextPixels (g); target && target->image.getFormat() == juce::Image::ARGB)
    {
        // Straight into the pixels the context draws to, within its clip.
        juce::Image::BitmapData pixels (target->image, juce::Image::BitmapData::readWrite);
        auto lineShows = false;
        const auto line = gainLineBounds();
        for (const auto& r : target->clip)
        {
            const auto piece = (r - target->origin).getIntersection (getLocalBounds());
            renderRectangle (pixels, target->origin, piece, true);
            lineShows = lineShows || piece.intersects (line);
        }
        // The window repaints the display's rounded corners with the backdrop behind them, often
        // where the line never reaches: stroking it there would rasterise it over the whole
        // display for nothing.
        if (! lineShows)
            return;
    }
    else
    {
        // Anywhere else, into a picture of its own that is then drawn as an image is.
        if (scene.getBounds() != getLocalBounds())
            scene = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Image::BitmapData pixels (scene, juce::Image::BitmapData::readWrite);
        renderRectangle (pixels, {}, g.getClipBounds().getIntersection (getLocalBounds()), false);
        drawRoundedPicture (g, getLocalBounds(), cornerSize, scene, scene);
    }
    paintGainLine (g);
}

void EnvelopeVisualizer::updateAreas()
{
    const auto height = (float) getHeight();
    for (int i = 0; i < kHistorySize; ++i)
        pointY[(size_t) i] = height - height * sidechainHistory[(size_t) i] * 0.6f;
    sidechainArea.setCurve (pointX.data(), pointY.data(), kHistorySize, getWidth(), height);
    for (int i = 0; i < kHistorySize; ++i)
        pointY[(size_t) i] = gainToY (gainHistory[(size_t) i], height);
    washArea.setCurve (pointX.data(), pointY.data(), kHistorySize, getWidth(), height);
}

void EnvelopeVisualizer::renderRectangle (juce::Image::BitmapData& target, juce::Point<int> origin, juce::Rectangle<int> area,
                                          bool overWhatIsThere) const noexcept
{
    if (area.isEmpty())
        return;

    const auto x0 = area.getX();
    const auto x1 = area.getRight();
    const auto count = area.getWidth();
    const auto sidechainEdge = sidechainArea.edgeRows (x0, x1);
    const auto washEdge = washArea.edgeRows (x0, x1);
    const auto corner = cornerSquareSide (cornerSize);
    const auto small = ! hasCornerSquares (getLocalBounds(), cornerSize);
    const juce::Image::BitmapData base (staticLayer, juce::Image::BitmapData::readOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        auto* pixels = reinterpret_cast<juce::PixelARGB*> (target.getPixelPointer (x0 + origin.x, y + origin.y));
        const auto* background = reinterpret_cast<const juce::PixelARGB*> (base.getPixelPointer (x0, y));

        // The background is opaque but in its rounded corners, where it blends over the window
        // behind as its picture would.
        if (overWhatIsThere && (small || y < corner || y >= getHeight() - corner))
        {
            for (int i = 0; i < count; ++i)
            {
                const auto x = x0 + i;
                if (small || x < corner || x >= getWidth() - corner)
                    pixels[i].blend (background[i]);
                else
                    pixels[i] = background[i];
            }
        }
        else
        {
            std::copy_n (background, count, pixels);
        }

        blendInside (sidechainArea, sidechainEdge, sidechainFillRows, pixels, y, x0, x1);
    }

    // Each area over the background, the sidechain's first and the wash over it: the pixels wholly
    // below a line row by row, those it passes column by column.
    sidechainArea.blendEdge (target, origin, area, sidechainFillRows.data());
    for (int y = std::max (area.getY(), washEdge.getStart()); y < area.getBottom(); ++y)
        blendInside (washArea, washEdge, washFillRows,
                     reinterpret_cast<juce::PixelARGB*> (target.getPixelPointer (x0 + origin.x, y + origin.y)), y, x0, x1);
    washArea.blendEdge (target, origin, area, washFillRows.data());
}

juce::Rectangle<int> EnvelopeVisualizer::gainLineBounds() const
{
    // The line's points, its glow's half width, a pixel of anti-aliasing and the dot. A point that
    // is not a number makes it all of the display.
    const auto height = (float) getHeight();
    auto top = gainToY (smoothedGain, height), bottom = top;
    if (! std::isfinite (top))
        return getLocalBounds();
    for (const auto gain : gainHistory)
    {
        const auto y = gainToY (gain, height);
        if (! std::isfinite (y))
            return getLocalBounds();
        top = std::min (top, y);
        bottom = std::max (bottom, y);
    }
    const auto reach = 4.0f;
    const auto y0 = (int) std::floor (std::max (top - reach, -1.0f));
    const auto y1 = (int) std::ceil (std::min (bottom + reach, height + 1.0f));
    return { 0, y0, getWidth(), y1 - y0 };
}

void EnvelopeVisualizer::paintGainLine (juce::Graphics& g) const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    juce::Path gainLine;
    gainLine.startNewSubPath (pointX[0], gainToY (gainHistory[0], height));
    for (int i = 1; i < kHistorySize; ++i)
        gainLine.lineTo (pointX[(size_t) i], gainToY (gainHistory[(size_t) i], height));

    g.setColour (Palette::withAlpha (Palette::accent, 38));
    g.strokePath (gainLine, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (Palette::accent);
    g.strokePath (gainLine, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.fillEllipse (width - 5.0f, gainToY (smoothedGain, height) - 2.5f, 5.0f, 5.0f);
}

std::unique_ptr<juce::AccessibilityHandler> EnvelopeVisualizer::createAccessibilityHandler()
{
    return createDisplayHandler (*this, juce::AccessibilityRole::image, "Envelope display", "Shows the ducking envelope over the last seconds.");
}
} // namespace Quorvane
