#include <gtest/gtest.h>

#include "engine/MuteGate.h"

#include <vector>

namespace Quorvane
{
namespace
{
    // 48 kHz: 24 fade samples, 2400 refractory samples; 5 ms of mute is a 240-sample window.
    class MuteGateTest : public testing::Test
    {
    protected:
        MuteGate gate;
        float previousMain = 0.0f;

        void SetUp() override
        {
            gate.prepare (48000.0);
            gate.configure (true, 0.0f, 5.0f);
        }

        float step (float detector, float main)
        {
            const auto t = gate.process (detector, main, previousMain);
            previousMain = main;
            return t;
        }

        // Steps with a constant main signal away from zero, so only the countdown can open a window.
        std::vector<float> steps (float detector, int n, float main = 0.5f)
        {
            std::vector<float> out ((size_t) n);

            for (auto& t : out)
                t = step (detector, main);

            return out;
        }

        // Arms the gate with a trigger and returns once the window has opened (main held at 0.5).
        // A trigger of 0.02 lets the peak fall back below -40 dB within about 7 ms.
        void openWindow()
        {
            step (0.02f, 0.5f);
            ASSERT_TRUE (gate.isArmed());
            steps (0.0f, MuteGate::zeroCrossingSearch - 1);
            ASSERT_TRUE (gate.isActive());
        }
    };
} // namespace

TEST_F (MuteGateTest, TimingFollowsTheSampleRate)
{
    EXPECT_EQ (gate.getFadeSamples(), 24);
    EXPECT_EQ (gate.getRefractorySamples(), 2400);
    EXPECT_EQ (gate.getWindowSamples(), 240);

    gate.prepare (44100.0);
    gate.configure (true, 3.0f, 5.0f);
    EXPECT_EQ (gate.getFadeSamples(), 22);
    EXPECT_EQ (gate.getRefractorySamples(), 2205);
    EXPECT_EQ (gate.getWindowSamples(), 352); // 8 ms = 352.8, truncated

    gate.configure (true, 25.0f, 1.0e9f);
    EXPECT_EQ (gate.getWindowSamples(), MuteGate::maxWindowSamples);
}

TEST_F (MuteGateTest, WindowOpensAtTheFirstZeroCrossingAfterTheTrigger)
{
    struct Case
    {
        int crossingAt; // steps after the trigger step
        float mainAfter;
    };

    // Crossing downwards, landing near zero, or never (the window opens on the 64th armed step).
    const Case cases[] = { { 0, -0.5f }, { 10, -0.5f }, { 63, -0.5f }, { 20, 0.0005f }, { 200, -0.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("crossing at " + std::to_string (c.crossingAt));
        SetUp();
        previousMain = 0.5f;
        steps (0.0f, 10);
        const auto expectedOpen = std::min (c.crossingAt, MuteGate::zeroCrossingSearch - 1);

        for (int i = 0; i <= expectedOpen; ++i)
        {
            step (i == 0 ? 0.02f : 0.0f, i >= c.crossingAt ? c.mainAfter : 0.5f);
            ASSERT_EQ (gate.isActive(), i == expectedOpen) << i;
            ASSERT_EQ (gate.isArmed(), i < expectedOpen) << i;
        }
    }

    // An upward crossing counts as well.
    SetUp();
    previousMain = -0.5f;
    step (0.02f, -0.5f);
    EXPECT_TRUE (gate.isArmed());
    step (0.0f, 0.5f);
    EXPECT_TRUE (gate.isActive());
}

TEST_F (MuteGateTest, ExactlyMinusFortyDecibelsArmsTheGate)
{
    step (0.01f, 0.5f);
    EXPECT_TRUE (gate.isArmed());

    SetUp();
    gate.reset();
    step (0.0099f, 0.5f);
    EXPECT_FALSE (gate.isArmed());
}

TEST_F (MuteGateTest, WindowFadesOutStaysSilentAndFadesBackIn)
{
    step (0.5f, 0.5f);
    const auto window = steps (0.0f, 300, -0.5f); // crosses in the step after the trigger
    const int n = 240, f = 24;

    for (int j = 0; j < n; ++j)
    {
        const auto c = n - j;
        float expected;

        if (c > n - f)
            expected = 1.0f - (float) (n - c) / (float) f;
        else if (c <= f)
            expected = 1.0f - (float) c / (float) f;
        else
            expected = 0.0f;

        if (c == 1)
            expected = 1.0f; // the last step ends the window

        ASSERT_FLOAT_EQ (window[(size_t) j], expected) << j;
    }

    for (int j = n; j < 300; ++j)
        ASSERT_EQ (window[(size_t) j], 1.0f) << j;

    EXPECT_FALSE (gate.isActive());
    EXPECT_EQ (gate.getRefractoryCountdown(), 2400 - (300 - n));
}

TEST_F (MuteGateTest, NoNewWindowWithinFiftyMillisecondsOfTheLastOne)
{
    openWindow();
    steps (0.0f, 239);
    ASSERT_FALSE (gate.isActive());
    ASSERT_EQ (gate.getRefractoryCountdown(), 2400);

    // 1000 samples on, the peak has fallen well below -40 dB: a new rise is a fresh trigger.
    steps (0.0f, 1000);
    step (0.02f, 0.5f);
    EXPECT_FALSE (gate.isArmed());
    EXPECT_FALSE (gate.isActive());

    // Let the peak fall again and wait out the rest of the refractory time.
    steps (0.0f, 1399);
    ASSERT_EQ (gate.getRefractoryCountdown(), 0);
    step (0.5f, 0.5f);
    EXPECT_TRUE (gate.isArmed());
}

TEST_F (MuteGateTest, TurningMuteOffEndsTheWindowAndForgetsAnyTrigger)
{
    openWindow();
    steps (0.0f, 50);
    ASSERT_EQ (gate.getGain(), 0.0f);

    gate.configure (false, 0.0f, 5.0f);
    EXPECT_FALSE (gate.isActive());
    EXPECT_EQ (step (0.0f, 0.5f), 1.0f);

    // Armed but still waiting for a zero crossing when mute goes off: turning it back on must
    // not let a later crossing open a window with no trigger behind it.
    SetUp();
    step (0.5f, 0.5f);
    ASSERT_TRUE (gate.isArmed());
    gate.configure (false, 0.0f, 5.0f);
    EXPECT_FALSE (gate.isArmed());
    gate.configure (true, 0.0f, 5.0f);

    for (auto t : steps (0.0f, 100, -0.5f))
        ASSERT_EQ (t, 1.0f);

    EXPECT_FALSE (gate.isActive());
}

TEST_F (MuteGateTest, ResetForgetsAPendingTrigger)
{
    step (0.5f, 0.5f);
    ASSERT_TRUE (gate.isArmed());
    gate.reset();
    EXPECT_FALSE (gate.isArmed());

    for (auto t : steps (0.0f, 100, -0.5f))
        ASSERT_EQ (t, 1.0f);

    EXPECT_FALSE (gate.isActive());
}

TEST_F (MuteGateTest, DisabledGateIsOpenAndIgnoresTriggers)
{
    gate.configure (false, 0.0f, 5.0f);

    for (auto t : steps (0.5f, 500, -0.5f))
        ASSERT_EQ (t, 1.0f);

    EXPECT_FALSE (gate.isArmed());
    EXPECT_FALSE (gate.isActive());
}

TEST_F (MuteGateTest, EmptyWindowEndsInItsFirstStep)
{
    for (float length : { 0.0f, -3.0f })
    {
        SetUp();
        previousMain = 0.5f;
        gate.configure (true, 0.0f, length);
        EXPECT_EQ (gate.getWindowSamples(), 0);
        step (0.5f, 0.5f);
        EXPECT_EQ (step (0.0f, -0.5f), 1.0f);
        EXPECT_FALSE (gate.isActive());
        EXPECT_EQ (gate.getRefractoryCountdown(), 2400);
    }
}
} // namespace Quorvane
