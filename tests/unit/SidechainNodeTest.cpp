/*
 * Tests how SidechainNode handles clicks, when it repaints and what it paints in each state.
 * NodeState and apply() put a node into one configuration through its setters, then optionally
 * hover it with mouseEnter. The paint test snapshots a 40 × 20 node for each case and checks three
 * things: the alpha at the centre, the alpha at a halo point, and the alpha summed across the
 * outline on row 10.
 */
#include "displays/Palette.h"
#include "displays/SidechainNode.h"

#include "DisplayTestRig.h"
#include "../support/Snapshots.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quorvane
{
namespace
{
using DisplayTestRig::colourDistance;

// One configuration of a node; level goes straight to setLevel.
struct NodeState
{
    bool connected;
    bool enabled;
    bool active;
    bool hovered;
    float level;
};

// The node stays unhovered unless hovered is set, since no mouseExit is ever sent; hover is
// entered last, after every setter.
void apply (SidechainNode& node, const NodeState& state)
{
    node.setConnected (state.connected);
    node.setInputEnabled (state.enabled);
    node.setSignalActive (state.active);
    node.setLevel (state.level);
    if (state.hovered)
        node.mouseEnter (DisplayTestRig::mouseAt (node, { 7.0f, 7.0f }, DisplayTestRig::noButtons));
}

// An unconnected node ignores a click: no callback and it stays enabled, as it starts. Once
// connected, two clicks report false and then true, so the node ends enabled again.
TEST (SidechainNode, ClicksToggleOnlyAConnectedNode)
{
    SidechainNode node;
    node.setSize (14, 14);
    std::vector<bool> calls;
    node.onToggle = [&calls] (bool on) { calls.push_back (on); };

    node.mouseDown (DisplayTestRig::mouseAt (node, { 7.0f, 7.0f }));
    EXPECT_TRUE (calls.empty());
    EXPECT_TRUE (node.isInputEnabled());

    node.setConnected (true);
    node.mouseDown (DisplayTestRig::mouseAt (node, { 7.0f, 7.0f }));
    node.mouseDown (DisplayTestRig::mouseAt (node, { 7.0f, 7.0f }));
    EXPECT_EQ (calls, (std::vector<bool> { false, true }));
    EXPECT_TRUE (node.isInputEnabled());

    // Without a callback a click still flips the state.
    node.onToggle = nullptr;
    // With onToggle cleared, this click still flips enabled from true to false.
    node.mouseDown (DisplayTestRig::mouseAt (node, { 7.0f, 7.0f }));
    EXPECT_FALSE (node.isInputEnabled());
    EXPECT_EQ (node.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

// The counter is reset before each step, so each count belongs to that step alone; a repeated
// value must not repaint.
TEST (SidechainNode, SettersRepaintOnlyOnAChange)
{
    SidechainNode node;
    node.setSize (14, 14);
    DisplayTestRig::RepaintCounter repaints (node);

    const struct
    {
        const char* what;
        std::function<void (SidechainNode&)> change;
        // Repaints expected from this step alone. After 0.5 the levels 0.505 and 0.51 expect none,
        // but 0.52 expects one.
        int repaints;
    } steps[] = {
        { "level 0.5", [] (SidechainNode& n) { n.setLevel (0.5f); }, 1 },
        { "level 0.505", [] (SidechainNode& n) { n.setLevel (0.505f); }, 0 },
        { "level 0.51", [] (SidechainNode& n) { n.setLevel (0.51f); }, 0 },
        { "level 0.52", [] (SidechainNode& n) { n.setLevel (0.52f); }, 1 },
        { "connected", [] (SidechainNode& n) { n.setConnected (true); }, 1 },
        { "connected again", [] (SidechainNode& n) { n.setConnected (true); }, 0 },
        { "enabled (as it starts)", [] (SidechainNode& n) { n.setInputEnabled (true); }, 0 },
        { "disabled", [] (SidechainNode& n) { n.setInputEnabled (false); }, 1 },
        { "signal", [] (SidechainNode& n) { n.setSignalActive (true); }, 1 },
        { "signal again", [] (SidechainNode& n) { n.setSignalActive (true); }, 0 },
    };

    for (const auto& step : steps)
    {
        repaints.reset();
        step.change (node);
        EXPECT_EQ (repaints.count(), step.repaints) << step.what;
    }
    // The level is stored even for the steps that did not repaint.
    EXPECT_FLOAT_EQ (node.getLevel(), 0.52f);
}

TEST (SidechainNode, PaintedStates)
{
    // 40 × 20: r = 10 about (20, 10); the halo (r + 3 or r + 2) shows left and right of the disc.
    // Alphas: 0.5 → 128, 0.65 → 166, 0.8 → 204, 0.85 → 217 (halo 0.25 → 64), 1 → 255 (halo 0.35 → 89).
    const struct
    {
        const char* name;
        NodeState state;
        int discAlpha;  // at the centre, 0 for none
        int haloAlpha;  // at (30, 10), between r and r + 2, for the filled states
        int ringAlpha;  // of the outline crossing (10, 10), 0 for none, -1 for not checked
        // Stroke width of the outline; ringAlpha × ringWidth is the expected summed alpha across
        // it.
        float ringWidth;
    } cases[] = {
        { "node-unconnected", { false, true, false, false, 0.0f }, 0, 0, 0, 0.0f },
        { "node-unconnected-hovered", { false, true, false, true, 0.0f }, 0, 0, 38, 1.0f },
        { "node-disabled", { true, false, true, false, 0.8f }, 0, 0, 64, 1.5f },
        { "node-disabled-hovered", { true, false, false, true, 0.0f }, 0, 0, 102, 1.5f },
        { "node-idle", { true, true, false, false, 0.0f }, 128, 0, -1, 0.0f },
        { "node-idle-hovered", { true, true, false, true, 0.0f }, 166, 0, -1, 0.0f },
        { "node-signal", { true, true, true, false, 0.0f }, 204, 26, -1, 0.0f },
        { "node-ducking-half", { true, true, true, false, 0.5f }, 217, 64, -1, 0.0f },
        { "node-ducking-half-hovered", { true, true, true, true, 0.5f }, 255, 64, -1, 0.0f },
        { "node-ducking-full", { true, true, true, false, 1.0f }, 255, 89, -1, 0.0f },
    };

    for (const auto& c : cases)
    {
        SidechainNode node;
        node.setSize (40, 20);
        apply (node, c.state);
        const auto image = QuorvaneTestSupport::snapshot (node, c.name);

        // The disc lies over the halo: their alphas combine.
        const auto disc = image.getPixelAt (20, 10);
        // The disc composites over the halo. For node-signal, 204 + 26 × (255 − 204) / 255 = 204 +
        // 5 = 209 in integer arithmetic.
        const auto combined = c.discAlpha + c.haloAlpha * (255 - c.discAlpha) / 255;
        EXPECT_NEAR (disc.getAlpha(), combined, 1) << c.name;
        if (c.discAlpha > 0)
        {
            // Only the colour is compared, at full opacity, so the disc's alpha does not affect
            // the distance.
            EXPECT_LE (colourDistance (disc.withAlpha ((juce::uint8) 255), Palette::accent), 2) << c.name;
        }

        // Filled states mark ringAlpha as −1, so this branch and the outline branch below never
        // both run.
        if (c.ringAlpha < 0)
        {
            const auto halo = image.getPixelAt (30, 10);
            EXPECT_NEAR (halo.getAlpha(), c.haloAlpha, 1) << c.name;
        }

        if (c.ringAlpha >= 0)
        {
            // Across the outline where it crosses y = 10 the alpha adds up to width × the colour's alpha.
            float coverage = 0.0f;
            // The columns from 6 to 14 straddle x = 10, where the circle of r = 10 about x = 20
            // crosses row 10.
            for (int x = 6; x <= 14; ++x)
                coverage += (float) image.getPixelAt (x, 10).getAlpha();
            // For node-disabled the expected sum is 64 × 1.5 = 96, with a tolerance of 0.12 × 96 +
            // 0.5 ≈ 12.
            EXPECT_NEAR (coverage, (float) c.ringAlpha * c.ringWidth, 0.12f * (float) c.ringAlpha * c.ringWidth + 0.5f) << c.name;
            // Outline states leave the centre fully transparent.
            EXPECT_EQ (disc.getAlpha(), 0) << c.name << ": an outline only";
        }
    }
}
} // namespace
} // namespace Quorvane
