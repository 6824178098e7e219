#include "ReleaseShapes.h"

#include <cmath>

namespace Quorvane
{
namespace
{
    // (1 - e^(-kp)) / (1 - e^(-k)), in single precision like the rest of the envelope math.
    float normalisedExpRise (float k, float p) noexcept
    {
        return (1.0f - std::exp (-k * p)) / (1.0f - std::exp (-k));
    }

    float sCurve (float p) noexcept
    {
        return (3.0f - 2.0f * p) * (p * p);
    }

    constexpr float divisionBeats[kNumReleaseSyncDivisions] = {
        1.0f / 12.0f, 0.125f, 1.0f / 6.0f, 0.1875f, 0.25f,  1.0f / 3.0f,
        0.375f,       0.5f,   2.0f / 3.0f, 0.75f,   1.0f,   1.5f,
    };

    constexpr int fallbackDivision = 7; // "1/8"
} // namespace

float shapeBroadband (int shape, float p) noexcept
{
    switch (shape)
    {
        case 1: return normalisedExpRise (4.0f, p);
        case 2: return std::log (9.0f * p + 1.0f) / std::log (10.0f);
        case 3: return sCurve (p);
        case 4: return p < 0.3f ? 0.0f : (p - 0.3f) / 0.7f;
        case 5: return std::pow (normalisedExpRise (10.0f, p), 0.7f);
        default: return p;
    }
}

float shapeSpectral (int shape, float p) noexcept
{
    switch (shape)
    {
        case 1:
        case 4: return normalisedExpRise (5.0f, p);
        case 2: return std::log (10.0f * p + 1.0f) / std::log (11.0f);
        case 3: return sCurve (p);
        case 5: return std::pow (normalisedExpRise (12.0f, p), 0.7f);
        default: return p;
    }
}

float releaseDivisionBeats (int divisionIndex) noexcept
{
    if (divisionIndex < 0 || divisionIndex >= kNumReleaseSyncDivisions)
        divisionIndex = fallbackDivision;

    return divisionBeats[divisionIndex];
}

float releaseTimeMs (float plainReleaseMs, bool syncEnabled, int divisionIndex,
                     bool hostTempoValid, float hostTempoBpm) noexcept
{
    if (! (syncEnabled && hostTempoValid))
        return plainReleaseMs;

    // A NaN tempo is as unusable as a zero one.
    if (! (hostTempoBpm > 0.0f))
        return 250.0f;

    return (60000.0f / hostTempoBpm) * releaseDivisionBeats (divisionIndex);
}
} // namespace Quorvane
