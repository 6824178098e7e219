#include <gtest/gtest.h>

#include "engine/ReleaseShapes.h"

#include <cmath>
#include <limits>

namespace Quorvane
{
namespace
{
    struct ShapePoint
    {
        int shape;
        float p;
        float broadband;
        float spectral;
    };

    // Reference values worked out in double precision; at p = 0.5 the exponential curves
    // (1 - e^-kp) / (1 - e^-k) reduce to 1 / (1 + e^(-k/2)).
    constexpr ShapePoint shapePoints[] = {
        { 0, 0.37f, 0.37f, 0.37f },
        { 1, 0.5f, 0.88079708f, 0.92414182f },       // 1/(1+e^-2), 1/(1+e^-2.5)
        { 2, 1.0f / 9.0f, 0.30103f, 0.31161261f },   // log10(2), ln(19/9)/ln(11)
        { 2, 0.1f, 0.27875360f, 0.28906483f },       // log10(1.9), ln(2)/ln(11)
        { 3, 0.5f, 0.5f, 0.5f },
        { 3, 0.25f, 0.15625f, 0.15625f },
        { 4, 0.2f, 0.0f, 0.63640865f },              // flat start vs. shape 1's e^-5 curve
        { 4, 0.3f, 0.0f, 0.78213986f },
        { 4, 0.65f, 0.5f, 0.96774642f },
        { 5, 0.5f, 0.99531029f, 0.99826852f },       // (1/(1+e^-5))^0.7, (1/(1+e^-6))^0.7
        { 6, 0.42f, 0.42f, 0.42f },                  // unknown shapes are linear
        { -1, 0.42f, 0.42f, 0.42f },
    };
} // namespace

TEST (ReleaseShapes, CurvesMatchTheirClosedFormsAtChosenProgress)
{
    for (const auto& c : shapePoints)
    {
        SCOPED_TRACE ("shape " + std::to_string (c.shape) + " p " + std::to_string (c.p));
        EXPECT_NEAR (shapeBroadband (c.shape, c.p), c.broadband, 2e-6f);
        EXPECT_NEAR (shapeSpectral (c.shape, c.p), c.spectral, 2e-6f);
    }

    EXPECT_EQ (shapeBroadband (0, 0.123f), 0.123f);
    EXPECT_EQ (shapeSpectral (0, 0.123f), 0.123f);
}

TEST (ReleaseShapes, EveryCurveRisesMonotonicallyFromZeroToOne)
{
    for (int shape = -1; shape <= 6; ++shape)
    {
        SCOPED_TRACE ("shape " + std::to_string (shape));
        EXPECT_EQ (shapeBroadband (shape, 0.0f), 0.0f);
        EXPECT_EQ (shapeSpectral (shape, 0.0f), 0.0f);
        EXPECT_NEAR (shapeBroadband (shape, 1.0f), 1.0f, 1e-6f);
        EXPECT_NEAR (shapeSpectral (shape, 1.0f), 1.0f, 1e-6f);

        float lastBroadband = 0.0f, lastSpectral = 0.0f;

        for (int i = 1; i <= 1000; ++i)
        {
            const auto p = (float) i / 1000.0f;
            const auto b = shapeBroadband (shape, p);
            const auto s = shapeSpectral (shape, p);
            ASSERT_GE (b, lastBroadband) << "p " << p;
            ASSERT_GE (s, lastSpectral) << "p " << p;
            lastBroadband = b;
            lastSpectral = s;
        }
    }
}

TEST (ReleaseShapes, HoldReleaseStaysFlatForThirtyPercentOnBroadbandOnly)
{
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ (shapeBroadband (4, (float) i / 1000.0f), 0.0f);

    EXPECT_GT (shapeBroadband (4, 0.31f), 0.0f);

    for (int i = 0; i <= 100; ++i)
        EXPECT_EQ (shapeSpectral (4, (float) i / 100.0f), shapeSpectral (1, (float) i / 100.0f));
}

TEST (ReleaseShapes, DivisionTableInQuarterNotes)
{
    const float beats[] = { 1.0f / 12.0f, 0.125f, 1.0f / 6.0f, 0.1875f, 0.25f, 1.0f / 3.0f,
                            0.375f, 0.5f, 2.0f / 3.0f, 0.75f, 1.0f, 1.5f };

    for (int i = 0; i < kNumReleaseSyncDivisions; ++i)
        EXPECT_EQ (releaseDivisionBeats (i), beats[i]) << i;

    for (int outside : { -1, 12, 1000 })
        EXPECT_EQ (releaseDivisionBeats (outside), 0.5f) << outside;
}

TEST (ReleaseShapes, ReleaseTimeFollowsTempoOnlyWhenSyncedAndReported)
{
    struct Case
    {
        bool sync;
        int division;
        bool tempoValid;
        float tempo;
        float plainMs;
        float expectedMs;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { true, 7, true, 120.0f, 100.0f, 250.0f },      // 1/8 at 120 BPM
        { true, 0, true, 120.0f, 100.0f, 41.666668f },  // 1/32T
        { true, 11, true, 90.0f, 100.0f, 1000.0f },     // 1/4D
        { true, 11, true, 30.0f, 100.0f, 3000.0f },     // beyond the 2000 ms parameter range
        { true, 10, true, 60.0f, 100.0f, 1000.0f },
        { true, 7, false, 120.0f, 333.0f, 333.0f },     // no tempo from the host
        { true, 7, true, 0.0f, 333.0f, 250.0f },
        { true, 7, true, -40.0f, 333.0f, 250.0f },
        { true, 7, true, nan, 333.0f, 250.0f },
        { false, 7, true, 120.0f, 333.0f, 333.0f },     // sync off
        { true, 12, true, 120.0f, 100.0f, 250.0f },     // unknown division acts as 1/8
        { true, -3, true, 120.0f, 100.0f, 250.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("division " + std::to_string (c.division) + " tempo " + std::to_string (c.tempo));
        EXPECT_FLOAT_EQ (releaseTimeMs (c.plainMs, c.sync, c.division, c.tempoValid, c.tempo), c.expectedMs);
    }

    EXPECT_EQ (releaseTimeMs (100.0f, true, 0, true, 120.0f), 41.666668f);
}
} // namespace Quorvane
