/*
 * Draws the shaper points of the selected trigger input over the analyzer and edits that input's
 * SpectralShape in place. Mouse, wheel and keyboard edits all follow the same path: change the
 * model, then call notifyShapesChanged (which informs the owner and repositions the accessible
 * point areas), then repaint. beginEdit/endEdit bracket each gesture, and the editOpen flag keeps
 * every begin paired with exactly one end. editBurst groups wheel and key steps into one edit and
 * is closed before each press and removal. A press chooses between a Q drag, a point drag, a
 * right-click removal and adding a new point. The press sets selectedPoint, the drag flags and the
 * drag baselines, and mouseDrag reads them.
 */
#include "SpectralShapeEditor.h"

#include "Palette.h"
#include "engine/SpectralShapers.h"
#include "engine/TriggerInputs.h"

#include <cmath>

namespace Quorvane
{
namespace
{
    // Mouse tolerances: around a point's centre, around its Q bar when the point is hovered, and
    // around a Q bar on its own.
    constexpr float kPointQBarTolerance = 8.0f;
    // With no point under the pointer, a Q bar is matched with this wider tolerance.
    constexpr float kFreeQBarTolerance = 12.0f;
    // Each pixel the pointer moves away from the point lowers Q by 0.02, so 50 px outward lowers Q
    // by 1.0.
    constexpr float kQDragPerPixel = 0.02f;
    // The wheel delta is multiplied by this to give the change in Q (or slope).
    constexpr float kQPerWheelStep = 0.5f;
    // The curve is sampled at 201 evenly spaced x positions, from 0 to width inclusive.
    constexpr int kCurveSegments = 200;

    // updateCursorAndTooltip chooses among these tips according to the hover state and which
    // quarter of the width the pointer is in.
    const char* const qBarTip = "Drag horizontally to adjust Q/bandwidth. Pull outward for wider, push inward for narrower.";
    const char* const pointTip = "Drag to move. Right-click or double-click to delete. Scroll wheel adjusts Q.";
    const char* const lowShelfTip = "Click to add LOW SHELF (boosts ducking below this frequency). Drag to adjust. Scroll wheel adjusts slope.";
    const char* const highShelfTip = "Click to add HIGH SHELF (boosts ducking above this frequency). Drag to adjust. Scroll wheel adjusts slope.";
    const char* const bellTip = "Click to add BELL EQ (boosts ducking at this frequency). Drag to adjust. Scroll wheel adjusts Q. Right-click to delete.";

    void fillCircle (juce::Graphics& g, juce::Point<float> centre, float diameter)
    {
        g.fillEllipse (centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter);
    }

    void outlineCircle (juce::Graphics& g, juce::Point<float> centre, float diameter, float thickness)
    {
        g.drawEllipse (centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter, thickness);
    }
} // namespace

SpectralShapeEditor::SpectralShapeEditor()
{
    setOpaque (false);
    // Clicks pass through until setActive(true) turns interception on.
    setInterceptsMouseClicks (false, false);
    setTitle ("Spectral shape");
    // The six accessible areas are configured once here; placePointAreas later shows or hides
    // them.
    setupPointAreas();
}

// The selection, drag and hover indices refer to the old shape, so they are all reset.
void SpectralShapeEditor::setShapeModels (SpectralShapers* newModels)
{
    models = newModels;
    selectedPoint = -1;
    draggingPoint = draggingQ = false;
    hoveredPoint = -1;
    hoverOnQBar = false;
    repaint();
    placePointAreas();
}

void SpectralShapeEditor::setActive (bool shouldBeActive)
{
    // The window sets the flag on every tick of its timer; the editor lies over the whole analyzer,
    // so a repaint for an unchanged flag would paint the analyzer once more each time.
    const auto changed = active != shouldBeActive;
    active = shouldBeActive;
    // This is applied on every call, even when the flag has not changed.
    setInterceptsMouseClicks (active, false);
    if (changed)
        repaint();
    // The shape may have been replaced (a preset, a restored state) since the last tick.
    placePointAreas();
}

void SpectralShapeEditor::setSelectedInput (int inputIndex)
{
    // An out-of-range index clamps to the nearest valid input.
    selectedInput = juce::jlimit (0, kNumTriggerInputs - 1, inputIndex);
    repaint();
    placePointAreas();
}

SpectralShape* SpectralShapeEditor::shape() const noexcept
{
    if (models == nullptr || selectedInput < 0 || selectedInput >= kNumTriggerInputs)
        return nullptr;

    return &models->getShape (selectedInput);
}

//==============================================================================
float SpectralShapeEditor::frequencyToX (float frequency, float width) noexcept
{
    return FrequencyAxis::frequencyToX (frequency, width);
}

float SpectralShapeEditor::xToFrequency (float x, float width) noexcept
{
    return FrequencyAxis::xToFrequency (x, width);
}

float SpectralShapeEditor::gainToY (float gainDb, float height) noexcept
{
    // The gain is clamped to 0..12 dB and mapped to gain/24 + 0.5 of the height: 0 dB lands on the
    // middle line, 6 dB at three quarters and 12 dB on the bottom edge.
    return (juce::jlimit (0.0f, kMaxGainDb, gainDb) / 24.0f + 0.5f) * height;
}

float SpectralShapeEditor::yToGain (float y, float height) noexcept
{
    // This is the inverse of gainToY. Any y at or above the middle reads as 0 dB; y = 0.75·height
    // gives 0.25/0.5 × 12 = 6 dB.
    const auto middle = height / 2.0f;

    if (y <= middle)
        return 0.0f;

    return juce::jlimit (0.0f, kMaxGainDb, (y - middle) / (height - middle) * kMaxGainDb);
}

float SpectralShapeEditor::qBarWidth (float q) noexcept
{
    // n is log10(q/0.1)/2, clamped to 0..1, so the bar shrinks as Q rises; q = 1 gives n = 0.5 and
    // 150 − 65 = 85 px.
    const auto n = juce::jlimit (0.0f, 1.0f, std::log10 (q / kMinQ) / std::log10 (100.0f));
    return 150.0f - n * 130.0f;
}

juce::String SpectralShapeEditor::readoutText (const SpectralShape::Point& point)
{
    // Frequencies of 1000 Hz and above get one decimal and a "k"; lower ones are truncated to
    // whole Hz, so 2500 gives "2.5k" and 440.7 gives "440".
    const auto frequency = point.frequency >= 1000.0f ? juce::String (point.frequency / 1000.0f, 1) + "k"
                                                      : juce::String ((int) point.frequency);

    return frequency + " / " + juce::String (point.gainDb, 1) + "dB / Q" + juce::String (point.q, 1);
}

juce::Point<float> SpectralShapeEditor::pointCentre (const SpectralShape::Point& point) const noexcept
{
    return { frequencyToX (point.frequency, (float) getWidth()), gainToY (point.gainDb, (float) getHeight()) };
}

int SpectralShapeEditor::nearestPoint (float x, float y, float radius) const
{
    const auto* model = shape();
    if (model == nullptr)
        return -1;

    auto nearest = -1;
    // The search starts at radius and uses a strict comparison, so a point exactly at radius is
    // missed and an equal-distance later point never replaces an earlier one.
    auto nearestDistance = radius;

    for (int i = 0; i < model->getNumPoints(); ++i)
    {
        const auto distance = pointCentre (model->getPoint (i)).getDistanceFrom ({ x, y });

        if (distance < nearestDistance)
        {
            nearest = i;
            nearestDistance = distance;
        }
    }

    return nearest;
}

bool SpectralShapeEditor::onQBar (float x, float y, const SpectralShape::Point& point, float tolerance) const
{
    const auto centre = pointCentre (point);
    const auto halfBar = qBarWidth (point.q) / 2.0f;
    const auto dx = std::abs (x - centre.x);
    const auto dy = std::abs (y - centre.y);

    // The bar's hit band extends half the bar plus the tolerance each side and tolerance + 6 px
    // vertically. With tolerance 8 and q = 1, that is x within ±50.5 px and dy ≤ 14, minus the dot
    // zone where |dx| < 12 and dy < 8.
    const auto withinBar = x >= centre.x - halfBar - tolerance && x <= centre.x + halfBar + tolerance
                           && dy <= tolerance + 6.0f;
    const auto onDot = dx < 12.0f && dy < tolerance;

    return withinBar && ! onDot;
}

int SpectralShapeEditor::firstQBarHit (float x, float y, float tolerance) const
{
    // List order decides the match, not distance, so overlapping bars resolve to the lower index.
    if (const auto* model = shape())
        for (int i = 0; i < model->getNumPoints(); ++i)
            if (onQBar (x, y, model->getPoint (i), tolerance))
                return i;

    return -1;
}

int SpectralShapeEditor::findPointAt (float frequency) const
{
    if (const auto* model = shape())
        for (int i = 0; i < model->getNumPoints(); ++i)
            if (std::abs (model->getPoint (i).frequency - frequency) <= 0.1f)
                return i;

    return -1;
}

void SpectralShapeEditor::startQDrag (int index, float mouseX)
{
    selectedPoint = index;
    draggingQ = true;
    draggingPoint = false;
    // The baselines let mouseDrag compute Q from the total pull since the press, not step by step.
    qAtDragStart = shape()->getPoint (index).q;
    mouseXAtDragStart = mouseX;
}

void SpectralShapeEditor::clearHover()
{
    hoveredPoint = -1;
    hoverOnQBar = false;
}

void SpectralShapeEditor::notifyShapesChanged()
{
    if (onShapesChanged)
        onShapesChanged (selectedInput);
    // The areas are repositioned after every change so screen readers and the focus follow the
    // points.
    placePointAreas();
}

void SpectralShapeEditor::beginEdit()
{
    // std::exchange makes a second beginEdit while an edit is open a no-op, and endEdit a no-op
    // when none is open.
    if (std::exchange (editOpen, true))
        return;
    if (onEditBegin)
        onEditBegin();
}

void SpectralShapeEditor::endEdit()
{
    if (! std::exchange (editOpen, false))
        return;
    if (onEditEnd)
        onEditEnd();
}

void SpectralShapeEditor::setupPointAreas()
{
    // Area i always means point i of whatever shape is shown. Every lambda therefore re-reads
    // shape() and checks the point count at call time, because points can disappear.
    for (int i = 0; i < (int) pointAreas.size(); ++i)
    {
        auto& area = pointAreas[(size_t) i];
        AccessibleArea::RangedValue depth;
        depth.minimum = 0.0;
        depth.maximum = kMaxGainDb;
        depth.interval = 0.0;
        depth.stepShare = 0.5 / kMaxGainDb; // half a decibel, a twentieth of that with Shift
        // A missing point reads as 0 dB.
        depth.get = [this, i] { auto* model = shape(); return model != nullptr && i < model->getNumPoints() ? (double) model->getPoint (i).gainDb : 0.0; };
        depth.set = [this, i] (double gainDb)
        {
            auto* model = shape();
            if (model == nullptr || i >= model->getNumPoints())
                return;
            const auto point = model->getPoint (i);
            // editBurst was built with beginEdit and endEdit, so repeated key steps share one edit
            // instead of opening one each.
            editBurst.touch();
            model->updatePoint (i, point.frequency, (float) gainDb, point.q);
            notifyShapesChanged();
            repaint();
        };
        area.ranged = depth;
        area.onHorizontalStep = [this, i] (int units) { movePointFrequency (i, units); };
        area.onDelete = [this, i]
        {
            if (auto* model = shape(); model != nullptr && i < model->getNumPoints())
                removePoint (i);
        };
        area.valueText = [this, i]
        {
            auto* model = shape();
            if (model == nullptr || i >= model->getNumPoints())
                return juce::String();
            const auto point = model->getPoint (i);
            const auto frequency = point.frequency >= 1000.0f ? juce::String (point.frequency / 1000.0f, 2) + " kHz"
                                                              : juce::String (juce::roundToInt (point.frequency)) + " Hz";
            return frequency + ", " + juce::String (point.gainDb, 1) + " dB, Q " + juce::String (point.q, 1);
        };
        // The keyboard focus order follows the point order, starting at 1.
        area.setExplicitFocusOrder (i + 1);
        // The areas are added hidden; only placePointAreas shows them.
        addChildComponent (area);
    }
}

void SpectralShapeEditor::placePointAreas()
{
    auto* model = shape();
    // An inactive editor or a missing shape gives a count of 0, which hides every area.
    const auto count = active && model != nullptr ? model->getNumPoints() : 0;
    static const char* const typeNames[] { "bell", "low shelf", "high shelf" };

    for (int i = 0; i < (int) pointAreas.size(); ++i)
    {
        auto& area = pointAreas[(size_t) i];
        if (i >= count)
        {
            area.setVisible (false);
            continue;
        }

        const auto point = model->getPoint (i);
        const auto centre = pointCentre (point).roundToInt();
        // Each area is a 30×30 square (twice kPointRadius) centred on its point, rounded to whole
        // pixels.
        area.setBounds (juce::Rectangle<int> (kPointRadius * 2, kPointRadius * 2).withCentre (centre));
        // The type is clamped so that it always indexes typeNames, in the order bell, low shelf,
        // high shelf.
        const auto type = juce::jlimit (0, 2, point.filterType);
        const auto title = "Point " + juce::String (i + 1) + " (" + typeNames[type] + ")";
        // The title is set only when it differs, since this runs on every timer tick through
        // setActive.
        if (area.getTitle() != title)
            area.setTitle (title);
        area.setVisible (true);
    }
}

void SpectralShapeEditor::movePointFrequency (int index, int units)
{
    auto* model = shape();
    if (model == nullptr || index >= model->getNumPoints())
        return;

    // A width of at least 1 keeps the axis mapping defined before layout.
    const auto width = juce::jmax (1.0f, (float) getWidth());
    const auto point = model->getPoint (index);
    // One unit is a thousandth of the width in screen space, so on the log axis each step scales
    // the frequency by the same ratio wherever the point sits.
    const auto x = frequencyToX (point.frequency, width) + width * (float) units / 1000.0f;
    const auto frequency = juce::jlimit (kMinFrequency, kMaxFrequency, xToFrequency (x, width));
    editBurst.touch();
    model->updatePoint (index, frequency, point.gainDb, point.q);

    // The model re-sorts by frequency: the focus follows the moved point.
    const auto moved = findPointAt (frequency);
    notifyShapesChanged();
    repaint();
    // The focus moves only if the moved point's own area had it, and only when re-sorting changed
    // the index.
    if (moved >= 0 && moved != index && pointAreas[(size_t) index].hasKeyboardFocus (false))
        pointAreas[(size_t) moved].grabKeyboardFocus();
}

//==============================================================================
bool SpectralShapeEditor::hitTest (int, int y)
{
    // Only the lower half is hit; the int conversion truncates, so a height of 101 accepts y ≥ 50.
    return active && y >= (int) (getHeight() * 0.5);
}

void SpectralShapeEditor::mouseMove (const juce::MouseEvent& event)
{
    // While inactive, the hover state is only cleared, and a repaint happens only if a point was
    // hovered.
    if (! active)
    {
        if (hoveredPoint >= 0)
        {
            clearHover();
            repaint();
        }
        return;
    }

    const auto x = event.position.x;
    const auto y = event.position.y;
    auto newHover = nearestPoint (x, y, (float) kPointRadius);
    auto newOnQBar = false;

    // Near a dot, the bar test uses the tighter tolerance; away from every dot, any point's bar
    // may match with the wider one.
    if (newHover >= 0)
    {
        newOnQBar = onQBar (x, y, shape()->getPoint (newHover), kPointQBarTolerance);
    }
    else
    {
        newHover = firstQBarHit (x, y, kFreeQBarTolerance);
        newOnQBar = newHover >= 0;
    }

    // A repaint happens only when the hover target or the bar state changed.
    if (newHover != hoveredPoint || newOnQBar != hoverOnQBar)
    {
        hoveredPoint = newHover;
        hoverOnQBar = newOnQBar;
        repaint();
    }

    updateCursorAndTooltip (x);
}

void SpectralShapeEditor::updateCursorAndTooltip (float x)
{
    const auto width = (float) getWidth();

    if (hoveredPoint >= 0 && hoverOnQBar)
    {
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
        setTooltip (qBarTip);
    }
    else if (hoveredPoint >= 0)
    {
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        setTooltip (pointTip);
    }
    else
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);

        // These quarter boundaries match the filter-type choice in mouseDown, so the tooltip names
        // the type a click would add.
        if (x < width / 4.0f)
            setTooltip (lowShelfTip);
        else if (x > width * 3.0f / 4.0f)
            setTooltip (highShelfTip);
        else
            setTooltip (bellTip);
    }
}

void SpectralShapeEditor::mouseExit (const juce::MouseEvent&)
{
    if (hoveredPoint >= 0)
    {
        clearHover();
        repaint();
    }
}

void SpectralShapeEditor::mouseDown (const juce::MouseEvent& event)
{
    auto* model = shape();
    const auto x = event.position.x;
    const auto y = event.position.y;
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    // The strict comparison also drops a press exactly on the middle line, which hitTest can let
    // through.
    if (! active || model == nullptr || ! (y > height / 2.0f))
        return;

    fineDrag.start (event.position);
    // Closing the burst first keeps an earlier wheel or key burst from merging with this press's
    // edit.
    editBurst.close();
    const auto index = nearestPoint (x, y, (float) kPointRadius);

    // A press that misses every dot but hits a bar starts a Q drag; a press that hits nothing
    // falls through to adding a point.
    if (index < 0)
    {
        if (const auto barIndex = firstQBarHit (x, y, kFreeQBarTolerance); barIndex >= 0)
        {
            beginEdit();
            startQDrag (barIndex, x);
            repaint();
            return;
        }
    }
    else if (event.mods.isRightButtonDown())
    {
        removePoint (index);
        return;
    }
    else
    {
        beginEdit();
        // On a dot's own bar (outside the dot zone) the press starts a Q drag; elsewhere it starts
        // a point drag.
        if (onQBar (x, y, model->getPoint (index), kPointQBarTolerance))
        {
            startQDrag (index, x);
        }
        else
        {
            selectedPoint = index;
            draggingPoint = true;
            draggingQ = false;
        }

        repaint();
        return;
    }

    // Adding needs the left button and a free slot; a right-click on empty space does nothing.
    if (! event.mods.isLeftButtonDown() || model->getNumPoints() >= SpectralShape::kMaxPoints)
        return;

    const auto filterType = x < width / 4.0f          ? SpectralShape::kLowShelf
                            : x > width * 3.0f / 4.0f ? SpectralShape::kHighShelf
                                                      : SpectralShape::kBell;
    const auto frequency = juce::jlimit (kMinFrequency, kMaxFrequency, xToFrequency (x, width));
    beginEdit();
    // A new point starts at Q 1 with the gain under the pointer. If addPoint fails, the edit
    // opened above stays open until mouseUp ends it.
    const auto added = model->addPoint (frequency, yToGain (y, height), 1.0f, filterType);

    if (added < 0)
        return;

    selectedPoint = added;
    notifyShapesChanged();
    draggingPoint = true;
    draggingQ = false;
    repaint();
}

void SpectralShapeEditor::mouseDrag (const juce::MouseEvent& event)
{
    auto* model = shape();

    // Drags do nothing unless a press set a selected point and a drag mode.
    if (! active || model == nullptr || selectedPoint < 0 || ! (draggingPoint || draggingQ))
        return;

    // Shift moves the point (or its Q) a tenth as far as the pointer.
    const auto position = fineDrag.follow (event);
    const auto x = position.x;
    const auto width = (float) getWidth();
    const auto point = model->getPoint (selectedPoint);

    if (draggingQ)
    {
        const auto pointX = frequencyToX (point.frequency, width);
        // pulled is the change in horizontal distance from the point since the press. Starting 20
        // px away and now at 70 px gives 50, so Q drops by 1.0, clamped to 0.1..10; moving inward
        // raises Q.
        const auto pulled = std::abs (x - pointX) - std::abs (mouseXAtDragStart - pointX);
        const auto q = juce::jlimit (kMinQ, kMaxQ, qAtDragStart - pulled * kQDragPerPixel);
        model->updatePoint (selectedPoint, point.frequency, point.gainDb, q);
    }
    else
    {
        const auto frequency = juce::jlimit (kMinFrequency, kMaxFrequency, xToFrequency (x, width));
        // A point drag sets both the frequency and the gain from the pointer.
        model->updatePoint (selectedPoint, frequency, yToGain (position.y, (float) getHeight()), point.q);

        // The model re-sorts by frequency; the selection follows the dragged point.
        if (const auto moved = findPointAt (frequency); moved >= 0)
            selectedPoint = moved;
    }

    notifyShapesChanged();
    repaint();
}

void SpectralShapeEditor::mouseUp (const juce::MouseEvent&)
{
    // Release always ends the drag, clears the selection and closes any open edit.
    draggingPoint = draggingQ = false;
    selectedPoint = -1;
    repaint();
    endEdit();
}

void SpectralShapeEditor::mouseDoubleClick (const juce::MouseEvent& event)
{
    auto* model = shape();

    if (! active || model == nullptr)
        return;

    const auto index = nearestPoint (event.position.x, event.position.y, (float) kPointRadius);

    // A double-click deletes the nearest point within kPointRadius.
    if (index >= 0)
        removePoint (index);
}

void SpectralShapeEditor::removePoint (int index)
{
    // A removal is an edit of its own.
    editBurst.close();
    beginEdit();
    // Every caller has already checked that shape() is non-null.
    shape()->removePoint (index);
    notifyShapesChanged();
    selectedPoint = -1;
    draggingPoint = draggingQ = false;
    clearHover();
    repaint();
    endEdit();
}

void SpectralShapeEditor::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    auto* model = shape();

    if (! active || model == nullptr)
        return;

    const auto index = nearestPoint (event.position.x, event.position.y, (float) kWheelRadius);

    if (index < 0)
        return;

    // On shelves q is the slope. Shift steps a tenth as far (and where the system turns the
    // wheel sideways with Shift, the sideways turn counts).
    const auto amount = wheel.deltaY != 0.0f ? wheel.deltaY : -wheel.deltaX;
    const auto step = kQPerWheelStep * (event.mods.isShiftDown() ? FineDrag::fineFactor : 1.0f);
    const auto point = model->getPoint (index);
    editBurst.touch();
    // The new value is clamped to kMinQ..kMaxQ; this holds for shelves too, where q is the slope.
    model->updatePoint (index, point.frequency, point.gainDb, juce::jlimit (kMinQ, kMaxQ, point.q + amount * step));
    notifyShapesChanged();
    repaint();
}

//==============================================================================
void SpectralShapeEditor::paint (juce::Graphics& g)
{
    // An inactive editor draws nothing at all, leaving the analyzer bare.
    if (! active || getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto width = getWidth();
    const auto height = (float) getHeight();

    // The stronger line marks 0 dB (the middle) and the fainter one 6 dB (three quarters down).
    g.setColour (Palette::withAlpha (Palette::text, 51));
    g.drawHorizontalLine ((int) (height / 2.0f), 0.0f, (float) width);
    g.setColour (Palette::withAlpha (Palette::text, 20));
    g.drawHorizontalLine ((int) (height * 3.0f / 4.0f), 0.0f, (float) width);

    const auto* model = shape();
    if (model == nullptr)
        return;

    const auto numPoints = model->getNumPoints();

    // All curves are drawn before any handles, so every handle sits on top of every curve.
    for (int i = 0; i < numPoints; ++i)
        paintPointCurve (g, model->getPoint (i), i == selectedPoint || i == hoveredPoint);

    for (int i = 0; i < numPoints; ++i)
        paintPointHandles (g, model->getPoint (i), i);
}

void SpectralShapeEditor::paintPointCurve (juce::Graphics& g, const SpectralShape::Point& point, bool emphasised) const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    // Each point is drawn on its own, as the contribution the engine adds for it.
    juce::Path curve;

    for (int j = 0; j <= kCurveSegments; ++j)
    {
        const auto x = width * (float) j / (float) kCurveSegments;
        // Negative contributions are clipped to 0 dB, matching the display's 0..12 dB range.
        const auto valueDb = juce::jmax (SpectralShape::pointContributionDb (point, xToFrequency (x, width)), 0.0f);
        const auto y = gainToY (valueDb, height);

        if (j == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }

    // The fill closes the curve back along the middle line, shading between the curve and 0 dB.
    auto area = curve;
    area.lineTo (width, height / 2.0f);
    area.lineTo (0.0f, height / 2.0f);
    area.closeSubPath();

    g.setColour (Palette::withAlpha (Palette::sidechain, emphasised ? 57 : 38));
    g.fillPath (area);

    g.setColour (Palette::withAlpha (Palette::sidechain, emphasised ? 230 : 153));
    g.strokePath (curve, juce::PathStrokeType (emphasised ? 2.0f : 1.5f));
}

void SpectralShapeEditor::paintPointHandles (juce::Graphics& g, const SpectralShape::Point& point, int index) const
{
    const auto centre = pointCentre (point);
    const auto selected = index == selectedPoint;
    const auto hovered = index == hoveredPoint;
    const auto emphasised = selected || hovered;
    const auto barHovered = hovered && hoverOnQBar;

    // A selected or hovered point gets its Q bar, two end knobs and a 20 px halo.
    if (emphasised)
    {
        const auto barWidth = qBarWidth (point.q);
        g.setColour (Palette::withAlpha (Palette::accent, barHovered ? 128 : 64));
        g.fillRoundedRectangle (centre.x - barWidth / 2.0f, centre.y - 3.0f, barWidth, 6.0f, 3.0f);

        for (const auto end : { centre.x - barWidth / 2.0f, centre.x + barWidth / 2.0f })
        {
            g.setColour (Palette::withAlpha (Palette::text, 204));
            fillCircle (g, { end, centre.y }, 8.0f);
            g.setColour (Palette::withAlpha (Palette::accent, barHovered ? 255 : 178));
            outlineCircle (g, { end, centre.y }, 8.0f, 1.0f);
        }

        g.setColour (Palette::withAlpha (Palette::accent, 76));
        fillCircle (g, centre, 20.0f);
    }

    // The dot radius is 7 when selected, 6 when hovered and 5 otherwise.
    const auto radius = selected ? 7.0f : hovered ? 6.0f : 5.0f;
    g.setColour (selected ? Palette::sidechain : Palette::withAlpha (Palette::sidechain, 204));
    fillCircle (g, centre, 2.0f * radius);
    g.setColour (Palette::withAlpha (Palette::text, 230));
    outlineCircle (g, centre, 2.0f * radius, 1.5f);

    if (! emphasised)
        return;

    // The 100×16 readout sits 25 px above the point, or 12 px below it when above would put its
    // top within 5 px of the top edge.
    const auto boxY = centre.y - 25.0f < 5.0f ? centre.y + 12.0f : centre.y - 25.0f;
    const juce::Rectangle<float> box { centre.x - 50.0f, boxY, 100.0f, 16.0f };

    g.setColour (Palette::withAlpha (Palette::surface, 217));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (Palette::withAlpha (Palette::text, 102));
    g.drawRoundedRectangle (box, 3.0f, 0.5f);

    g.setColour (Palette::text);
    g.setFont (juce::Font (9.0f, juce::Font::plain));
    g.drawText (readoutText (point), box.toNearestInt(), juce::Justification::centred, false);
}
} // namespace Quorvane
