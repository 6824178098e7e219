#include "engine/SpectralMuteGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Quorvane::SpectralMuteGate;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kFade = 24; // (int) (48000 × 0.5 / 1000)

// Drives the gate with a sidechain that jumps to `level` at step 0 and an output signal chosen by
// the caller; records the factor of every step.
struct GateRun
{
    SpectralMuteGate gate;
    std::vector<float> factors;
    float previous = 0.0f;

    GateRun (float muteLengthMs, float lookaheadMs = 0.0f)
    {
        gate.prepare (kRate);
        gate.configure (true, lookaheadMs, muteLengthMs, kRate);
    }

    template <typename OutputAt>
    void run (int steps, float level, OutputAt outputAt)
    {
        for (int n = 0; n < steps; ++n)
        {
            const float m = outputAt (n);
            factors.push_back (gate.process (level, m, previous, kFade));
            previous = m;
        }
    }

    int firstMuted() const
    {
        for (size_t n = 0; n < factors.size(); ++n)
            if (factors[n] < 1.0f)
                return (int) n;

        return -1;
    }
};
} // namespace

TEST (SpectralMuteGate, WindowOpensAtTheFirstZeroCrossingAfterTheAlignmentWait)
{
    struct Case
    {
        int crossingAt;   // step at which the output changes sign (-1: never)
        int expectedOpen; // step whose factor is first below 1
    };

    // The wait ends at step 2047; the window opens in the step with the crossing and mutes from
    // the next one. Without a crossing inside the 64-step search (one long before it does not
    // count) the window opens in the search's last step, 2047 + 63.
    const Case cases[] = { { 2047, 2048 }, { 2050, 2051 }, { 2100, 2101 }, { 100, 2111 }, { -1, 2111 } };

    for (const auto& c : cases)
    {
        GateRun run (5.0f);
        run.run (4000, 0.5f, [&] (int n) { return (c.crossingAt >= 0 && n >= c.crossingAt) ? -0.3f : 0.3f; });
        EXPECT_EQ (run.firstMuted(), c.expectedOpen) << "crossing at " << c.crossingAt;
    }

    // A near-zero output opens the window just as a crossing does.
    GateRun quietOutput (5.0f);
    quietOutput.run (4000, 0.5f, [] (int n) { return n < 2060 ? 0.3f : 0.0005f; });
    EXPECT_EQ (quietOutput.firstMuted(), 2061);
}

TEST (SpectralMuteGate, WindowFadesOutHoldsSilenceAndFadesBackIn)
{
    // 5 ms + 1 ms lookahead at 48 kHz = 288 samples.
    GateRun run (5.0f, 1.0f);
    ASSERT_EQ (run.gate.getWindowSamples(), 288);
    run.run (3000, 0.5f, [] (int n) { return n >= 2047 ? -0.3f : 0.3f; });

    const int start = 2047; // the step that opens the window (counter = N)
    const int n = 288;

    for (int step = 0; step < n; ++step)
    {
        const int c = n - step;
        float expected = 0.0f;

        if (c > n - kFade)
            expected = 1.0f - (float) (n - c) / (float) kFade;
        else if (c <= kFade)
            expected = 1.0f - (float) c / (float) kFade;

        if (c - 1 < 1)
            expected = 1.0f;

        ASSERT_FLOAT_EQ (run.factors[(size_t) (start + step)], expected) << "window step " << step;
    }

    EXPECT_FALSE (run.gate.isActive());
    EXPECT_EQ (run.factors[(size_t) (start + n)], 1.0f);
}

TEST (SpectralMuteGate, NewTriggerNeedsTheSidechainToFallQuietFirst)
{
    GateRun run (1.0f);
    run.run (3000, 0.5f, [] (int) { return 0.0f; });
    ASSERT_GE (run.firstMuted(), 2048);

    // The sidechain dips to 0.002 (below the 0.01 trigger level, above the 0.001 quiet level) and
    // comes back: no second window.
    run.factors.clear();
    run.run (20000, 0.002f, [] (int) { return 0.0f; });
    run.run (3000, 0.5f, [] (int) { return 0.0f; });
    EXPECT_EQ (run.firstMuted(), -1);

    // Silence long enough for the peak to fall below 0.001 re-enables the trigger.
    run.factors.clear();
    run.run (5000, 0.0f, [] (int) { return 0.0f; });
    run.run (3000, 0.5f, [] (int) { return 0.0f; });
    EXPECT_EQ (run.firstMuted(), 5000 + 2048);
}

TEST (SpectralMuteGate, SwitchingOffEndsTheWindowAtOnce)
{
    GateRun run (20.0f);
    run.run (2100, 0.5f, [] (int) { return 0.0f; });
    ASSERT_TRUE (run.gate.isActive());
    ASSERT_LT (run.gate.getGain(), 1.0f);

    run.gate.configure (false, 0.0f, 20.0f, kRate);
    EXPECT_FALSE (run.gate.isActive());
    EXPECT_EQ (run.gate.getGain(), 1.0f);

    // Back on, the peak follower starts from silence, so a sidechain that is still loud counts as
    // a new rise through 0.01.
    run.gate.configure (true, 0.0f, 20.0f, kRate);
    run.factors.clear();
    run.run (5000, 0.5f, [] (int) { return 0.0f; });
    EXPECT_EQ (run.firstMuted(), 2048);
}

TEST (SpectralMuteGate, DamagedLengthsGiveAnEmptyOrCappedWindow)
{
    SpectralMuteGate gate;
    gate.prepare (kRate);

    const float nan = std::nanf ("");
    gate.configure (true, nan, 5.0f, kRate);
    EXPECT_EQ (gate.getWindowSamples(), 0);
    gate.configure (true, 0.0f, -40.0f, kRate);
    EXPECT_EQ (gate.getWindowSamples(), 0);
    gate.configure (true, 0.0f, 1.0e12f, kRate);
    EXPECT_EQ (gate.getWindowSamples(), SpectralMuteGate::kMaxWindowSamples);

    // A window of 0 samples ends in the step that opens it.
    gate.configure (true, 0.0f, 0.0f, kRate);
    float previous = 0.0f;

    for (int n = 0; n < 3000; ++n)
    {
        ASSERT_EQ (gate.process (0.5f, 0.0f, previous, kFade), 1.0f);
        ASSERT_FALSE (gate.isActive());
    }

    // NaN on the sidechain is ignored by the peak follower.
    for (int n = 0; n < 3000; ++n)
        ASSERT_EQ (gate.process (nan, 0.0f, previous, kFade), 1.0f);
}
