#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuorvaneTestSupport
{
// Feeds a component a press, drags and a release as synthesized MouseEvents, in the component's
// own coordinates, without a window: the component's handlers run exactly as for a real mouse.
class SyntheticMouse
{
public:
    explicit SyntheticMouse (juce::Component& target) : component (target) {}

    void enter (juce::Point<float> p) { component.mouseEnter (event (p, p, 0, false, {})); }
    void exit (juce::Point<float> p) { component.mouseExit (event (p, p, 0, false, {})); }

    void down (juce::Point<float> p)
    {
        downPosition = p;
        dragged = false;
        component.mouseDown (event (p, p, 1, false, juce::ModifierKeys::leftButtonModifier));
    }

    void drag (juce::Point<float> p)
    {
        dragged = dragged || p.getDistanceFrom (downPosition) > 0.0f;
        component.mouseDrag (event (p, downPosition, 1, dragged, juce::ModifierKeys::leftButtonModifier));
    }

    void up (juce::Point<float> p)
    {
        component.mouseUp (event (p, downPosition, 1, dragged, {}));
    }

    // A press and release at one point.
    void click (juce::Point<float> p)
    {
        down (p);
        up (p);
    }

    // A press at from, a drag in whole-pixel steps to to, and a release there.
    void dragBetween (juce::Point<float> from, juce::Point<float> to, int steps = 8)
    {
        down (from);
        for (int i = 1; i <= steps; ++i)
            drag (from + (to - from) * ((float) i / (float) steps));
        up (to);
    }

private:
    juce::MouseEvent event (juce::Point<float> p, juce::Point<float> pressedAt, int clicks, bool wasDragged,
                            juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &component, &component, now, pressedAt, now, clicks,
                 wasDragged };
    }

    juce::Component& component;
    juce::Point<float> downPosition;
    bool dragged = false;
};
} // namespace QuorvaneTestSupport
