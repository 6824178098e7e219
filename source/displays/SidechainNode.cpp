/*
 * Draws a small round indicator for a sidechain input and lets the user switch that input on and
 * off. The mouse, the Space and Return keys and screen-reader press and toggle actions all lead to
 * toggle(). toggle() does nothing while the node is disconnected; otherwise it flips the enabled
 * flag, calls onToggle, repaints and notifies accessibility. A right-click, Shift+F10 or the
 * showMenu action go to onContextMenu instead. The setters and the mouse hover update the flags
 * that paint() reads to choose one of three looks: hidden, outlined or filled.
 */
#include "SidechainNode.h"

#include "Palette.h"

#include <cmath>

namespace Quorvane
{
namespace
{
    // Both helpers take a centre and a radius and turn them into the bounding box that the ellipse
    // calls expect.
    void fillCircle (juce::Graphics& g, juce::Point<float> centre, float radius)
    {
        g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    }

    void outlineCircle (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness)
    {
        g.drawEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, thickness);
    }
} // namespace

SidechainNode::SidechainNode()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Sidechain input");
    setWantsKeyboardFocus (true);
}

void SidechainNode::setConnected (bool isConnected)
{
    if (connected != isConnected)
    {
        connected = isConnected;
        repaint();
    }
}

void SidechainNode::setInputEnabled (bool isEnabled)
{
    if (enabled != isEnabled)
    {
        enabled = isEnabled;
        repaint();
    }
}

void SidechainNode::setSignalActive (bool isActive)
{
    if (active != isActive)
    {
        active = isActive;
        repaint();
    }
}

void SidechainNode::setLevel (float newLevel)
{
    // The comparison is against the last stored level, so slow drift still repaints once it adds
    // up; for example, calls of 0.505 and then 0.515 after 0.50 repaint only on the second call.
    if (std::abs (newLevel - level) > 0.01f)
    {
        level = newLevel;
        repaint();
    }
}

void SidechainNode::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void SidechainNode::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void SidechainNode::mouseDown (const juce::MouseEvent& event)
{
    // The popup check comes first and always returns, so a right-click never toggles, even when no
    // menu callback is set.
    if (event.mods.isPopupMenu())
    {
        if (onContextMenu)
            onContextMenu();
        return;
    }

    toggle();
}

void SidechainNode::toggle()
{
    // A disconnected node ignores the request completely: no flip, no callback, no repaint and no
    // accessibility event.
    if (! connected)
        return;

    // The flag is flipped directly rather than through setInputEnabled, so the repaint and the
    // value-changed event below always follow.
    enabled = ! enabled;

    if (onToggle)
        onToggle (enabled);

    repaint();
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

bool SidechainNode::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::spaceKey || key == juce::KeyPress::returnKey)
    {
        toggle();
        return true;
    }
    // Shift+F10 is consumed only when a menu callback exists; otherwise it returns false so the
    // key can reach other components.
    if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0) && onContextMenu)
    {
        onContextMenu();
        return true;
    }
    return false;
}

void SidechainNode::focusGained (FocusChangeType cause)
{
    // The outline shows for keyboard or programmatic focus but not after a mouse click.
    setHasFocusOutline (cause != focusChangedByMouseClick);
}

std::unique_ptr<juce::AccessibilityHandler> SidechainNode::createAccessibilityHandler()
{
    class NodeHandler : public juce::AccessibilityHandler
    {
    public:
        explicit NodeHandler (SidechainNode& owner)
            : juce::AccessibilityHandler (owner, juce::AccessibilityRole::toggleButton,
                                          juce::AccessibilityActions()
                                              .addAction (juce::AccessibilityActionType::press, [&owner] { owner.toggle(); })
                                              .addAction (juce::AccessibilityActionType::toggle, [&owner] { owner.toggle(); })
                                              .addAction (juce::AccessibilityActionType::showMenu, [&owner] { if (owner.onContextMenu) owner.onContextMenu(); })),
              node (owner)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            // The node always reports itself as checkable, and its checked state mirrors the
            // enabled flag even while disconnected.
            auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
            if (node.isInputEnabled())
                state = state.withChecked();
            return state;
        }

        juce::String getHelp() const override
        {
            if (! node.isConnected())
                return "No sidechain is connected.";
            return node.isSignalActive() ? "Sidechain signal arrives." : "No sidechain signal.";
        }

    private:
        SidechainNode& node;
    };

    return std::make_unique<NodeHandler> (*this);
}

void SidechainNode::paint (juce::Graphics& g)
{
    // The circle fits the shorter side; for a 20×30 component the radius is 10 and the centre is
    // (10, 15).
    const auto radius = (float) juce::jmin (getWidth(), getHeight()) / 2.0f;
    const juce::Point<float> centre { (float) getWidth() / 2.0f, (float) getHeight() / 2.0f };

    if (! connected)
    {
        if (hovered)
        {
            g.setColour (Palette::withAlpha (Palette::textDim, 38));
            outlineCircle (g, centre, radius, 1.0f);
        }
        return;
    }

    // Connected but disabled shows only an accent outline, which is stronger when hovered (alpha
    // 102 instead of 64).
    if (! enabled)
    {
        g.setColour (Palette::withAlpha (Palette::accent, hovered ? 102 : 64));
        outlineCircle (g, centre, radius, 1.5f);
        return;
    }

    auto brightness = 0.5f;

    // The glow alpha is min(0.35, 0.2·level + 0.15), and the core brightness is 0.3·level + 0.7.
    // At level 0.5 that gives a glow alpha of 0.25 and a brightness of 0.85; at level 1 both reach
    // their caps, 0.35 and 1.0.
    if (active && level > 0.02f)
    {
        g.setColour (Palette::withAlphaFraction (Palette::accent, juce::jmin (0.35, 0.2 * (double) level + 0.15)));
        fillCircle (g, centre, radius + 3.0f);
        brightness = 0.3f * level + 0.7f;
    }
    else if (active)
    {
        g.setColour (Palette::withAlpha (Palette::accent, 26));
        fillCircle (g, centre, radius + 2.0f);
        brightness = 0.8f;
    }

    // Hover adds 0.15, capped at 1; an idle 0.5 becomes 0.65.
    if (hovered)
        brightness = juce::jmin (1.0f, brightness + 0.15f);

    g.setColour (Palette::withAlphaFraction (Palette::accent, (double) brightness));
    fillCircle (g, centre, radius);
}
} // namespace Quorvane
