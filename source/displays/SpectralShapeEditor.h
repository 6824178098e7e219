#pragma once

#include "AccessibleArea.h"
#include "FineDrag.h"
#include "FrequencyAxis.h"
#include "GestureBurst.h"

#include "engine/SpectralShape.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace Quorvane
{
class SpectralShapers;

// Draws and edits the spectral shaper of a trigger input over the analyzer: up to six bell and shelf
// points that add 0 to 12 dB of extra ducking depth in parts of the spectrum. It edits a shape
// model in place through the model's own operations and tells its owner after every change. It
// catches the mouse only in its lower half and only while active, so the analyzer underneath keeps
// its controls in the upper half.
//
// Message thread only.
class SpectralShapeEditor : public juce::Component,
                            public juce::SettableTooltipClient
{
public:
    static constexpr int kPointRadius = 15;
    static constexpr int kWheelRadius = 20;
    static constexpr float kMinFrequency = FrequencyAxis::kMinFrequency;
    static constexpr float kMaxFrequency = FrequencyAxis::kMaxFrequency;
    static constexpr float kMaxGainDb = 12.0f;
    static constexpr float kMinQ = 0.1f;
    static constexpr float kMaxQ = 10.0f;

    SpectralShapeEditor();

    // Called with the input index after every change to the shape, so the owner can publish it.
    std::function<void (int)> onShapesChanged;
    // Around each edit (a drag from press to release, an added or removed point, a burst of wheel
    // notches or keys): begin before its first change, end after its last.
    std::function<void()> onEditBegin, onEditEnd;

    // Message thread. The per-input shapes this editor changes; null detaches. Not owned.
    void setShapeModels (SpectralShapers* models);
    // Message thread. Kept for the owner; nothing here reads it. Not owned.
    void setParameterTree (juce::AudioProcessorValueTreeState* tree) noexcept { parameters = tree; }

    // Message thread. Takes mouse clicks (in the lower half) and draws only while active.
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }

    // Message thread. Clamped to the valid inputs.
    void setSelectedInput (int inputIndex);
    int getSelectedInput() const noexcept { return selectedInput; }

    // Message thread. The point being dragged (-1 for none), the point under the mouse (-1 for
    // none) and whether the mouse is on that point's Q bar.
    int getSelectedPoint() const noexcept { return selectedPoint; }
    int getHoveredPoint() const noexcept { return hoveredPoint; }
    bool isHoverOnQBar() const noexcept { return hoverOnQBar; }

    // The display frequency axis: 20 Hz at x = 0 to 20 kHz at x = width, logarithmic.
    static float frequencyToX (float frequency, float width) noexcept;
    static float xToFrequency (float x, float width) noexcept;
    // 0 dB on the middle line, 12 dB on the bottom edge; the upper half reads as 0 dB.
    static float gainToY (float gainDb, float height) noexcept;
    static float yToGain (float y, float height) noexcept;
    // The Q bar's length in pixels: 150 at q 0.1, 85 at q 1, 20 at q 10.
    static float qBarWidth (float q) noexcept;
    // "2.5k / 6.0dB / Q1.0": the text of a point's readout.
    static juce::String readoutText (const SpectralShape::Point& point);

    // Message thread. The point whose centre lies nearest (x, y) and closer than radius, or -1;
    // the first in the list wins a tie.
    int nearestPoint (float x, float y, float radius) const;
    // Message thread. Whether (x, y) lies on the point's Q bar, within the tolerance, but not on the
    // dot itself.
    bool onQBar (float x, float y, const SpectralShape::Point& point, float tolerance) const;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool hitTest (int x, int y) override;

    // What stands for point i of the shown shape for the keyboard and screen readers: Up and Down
    // change its depth, Left and Right its frequency (Shift finer), Delete removes it. Shown
    // only while the editor is active and the point exists.
    AccessibleArea& getPointArea (int index) noexcept { return pointAreas[(size_t) index]; }
    void paint (juce::Graphics& g) override;
    void resized() override { placePointAreas(); }

private:
    // The shown input's shape, or null without models.
    SpectralShape* shape() const noexcept;
    juce::Point<float> pointCentre (const SpectralShape::Point& point) const noexcept;
    // The first point with a Q bar under (x, y), or -1.
    int firstQBarHit (float x, float y, float tolerance) const;
    // The first point whose frequency is within 0.1 Hz of frequency, or -1.
    int findPointAt (float frequency) const;
    void startQDrag (int index, float mouseX);
    // Removes a point of the shown shape, tells the owner and ends any selection and hover.
    void removePoint (int index);
    void clearHover();
    void notifyShapesChanged();
    void setupPointAreas();
    void beginEdit();
    void endEdit();
    // Keeps the point areas on the points (bounds, visibility, titles); cheap when nothing moved.
    void placePointAreas();
    // Moves point i sideways by units thousandths of the frequency axis.
    void movePointFrequency (int index, int units);
    void updateCursorAndTooltip (float x);

    void paintPointCurve (juce::Graphics& g, const SpectralShape::Point& point, bool emphasised) const;
    void paintPointHandles (juce::Graphics& g, const SpectralShape::Point& point, int index) const;

    SpectralShapers* models = nullptr;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    int selectedInput = 0;
    bool active = false;

    int selectedPoint = -1;
    bool draggingPoint = false;
    bool draggingQ = false;
    float qAtDragStart = 1.0f;
    float mouseXAtDragStart = 0.0f;

    int hoveredPoint = -1;
    bool hoverOnQBar = false;
    FineDrag fineDrag;
    bool editOpen = false;
    GestureBurst editBurst { [this] { beginEdit(); }, [this] { endEdit(); } };
    std::array<AccessibleArea, SpectralShape::kMaxPoints> pointAreas { {
        { juce::AccessibilityRole::slider, "Point 1" }, { juce::AccessibilityRole::slider, "Point 2" },
        { juce::AccessibilityRole::slider, "Point 3" }, { juce::AccessibilityRole::slider, "Point 4" },
        { juce::AccessibilityRole::slider, "Point 5" }, { juce::AccessibilityRole::slider, "Point 6" } } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectralShapeEditor)
};
} // namespace Quorvane
