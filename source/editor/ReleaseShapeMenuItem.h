#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Quorvane
{
// An item of the release shape menu: a small plot of the shape's release curve beside its name.
// Message thread only.
class ReleaseShapeMenuItem : public juce::PopupMenu::CustomComponent
{
public:
    static constexpr int numPlotPoints = 21;

    ReleaseShapeMenuItem (int shapeIndex, const juce::String& shapeName, bool isCurrent);

    // Gain recovery the plot shows for shape at release progress u (0 fully ducked, 1 full gain).
    // These are the curves the engine's release envelopes follow; "Hold+Release" draws its hold
    // as a flat start over the first 30 %, then the exponential rise over the rest. Any thread.
    static float plotCurve (int shapeIndex, float u) noexcept;

    void paint (juce::Graphics& g) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    int getShapeIndex() const noexcept { return shapeIndex; }
    const juce::String& getShapeName() const noexcept { return shapeName; }
    bool isCurrentShape() const noexcept { return isCurrent; }

private:
    const int shapeIndex;
    const juce::String shapeName;
    const bool isCurrent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReleaseShapeMenuItem)
};
} // namespace Quorvane
