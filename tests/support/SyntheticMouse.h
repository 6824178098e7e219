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

    // Modifier keys held for the events that follow (Shift for fine drags, Alt, the right button).
    void hold (juce::ModifierKeys keys) { held = keys; }

    void enter (juce::Point<float> p) { component.mouseEnter (event (p, p, 0, false, {})); }
    void exit (juce::Point<float> p) { component.mouseExit (event (p, p, 0, false, {})); }

    void down (juce::Point<float> p)
    {
        downPosition = p;
        dragged = false;
        component.mouseDown (event (p, p, 1, false, buttons()));
    }

    void drag (juce::Point<float> p)
    {
        dragged = dragged || p.getDistanceFrom (downPosition) > 0.0f;
        component.mouseDrag (event (p, downPosition, 1, dragged, buttons()));
    }

    void up (juce::Point<float> p)
    {
        component.mouseUp (event (p, downPosition, 1, dragged, held.withoutMouseButtons()));
    }

    // Two clicks at one point, in the order a window delivers them: the double-click comes after
    // the second release.
    void doubleClick (juce::Point<float> p)
    {
        click (p);
        downPosition = p;
        component.mouseDown (event (p, p, 2, false, buttons()));
        component.mouseUp (event (p, p, 2, false, held.withoutMouseButtons()));
        component.mouseDoubleClick (event (p, p, 2, false, held.withoutMouseButtons()));
    }

    // One wheel notch (a Linux notch is 50/256 of a step), or several in a row.
    void wheel (juce::Point<float> p, float deltaY = 50.0f / 256.0f, int notches = 1)
    {
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        for (int i = 0; i < notches; ++i)
        {
            ++wheelTime;
            component.mouseWheelMove (eventAt (p, p, 0, false, held.withoutMouseButtons(), juce::Time (wheelTime)), details);
        }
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
    juce::ModifierKeys buttons() const
    {
        return held.isAnyMouseButtonDown() ? held : held.withFlags (juce::ModifierKeys::leftButtonModifier);
    }

    juce::MouseEvent event (juce::Point<float> p, juce::Point<float> pressedAt, int clicks, bool wasDragged,
                            juce::ModifierKeys mods)
    {
        return eventAt (p, pressedAt, clicks, wasDragged, mods, juce::Time::getCurrentTime());
    }

    juce::MouseEvent eventAt (juce::Point<float> p, juce::Point<float> pressedAt, int clicks, bool wasDragged,
                              juce::ModifierKeys mods, juce::Time now)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &component, &component, now, pressedAt, now, clicks,
                 wasDragged };
    }

    juce::Component& component;
    juce::Point<float> downPosition;
    bool dragged = false;
    juce::ModifierKeys held;
    juce::int64 wheelTime = 1;
};
} // namespace QuorvaneTestSupport
