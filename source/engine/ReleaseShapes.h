#pragma once

namespace Quorvane
{
// Release curves: map release progress p in [0, 1) to curve progress. Every curve gives 0 at
// p = 0 and reaches 1 at p = 1. Shape indices: 0 Linear, 1 Exponential, 2 Logarithmic,
// 3 S-Curve, 4 Hold+Release, 5 Punch; any other index is linear.

// Curve of the broadband gain envelope. Any thread.
float shapeBroadband (int shape, float p) noexcept;

// Curve of the spectral per-bin envelopes (shape 4 is the same curve as shape 1). Any thread.
float shapeSpectral (int shape, float p) noexcept;

inline constexpr int kNumReleaseSyncDivisions = 12;

// Length of a release-sync division in quarter notes (1/32T .. 1/4D); indices outside the
// table use the 1/8 division, matching the label the editor shows for them. Any thread.
float releaseDivisionBeats (int divisionIndex) noexcept;

// Release time in ms: with sync on and a tempo reported by the host, the division's length at
// that tempo (not limited to the parameter range; 250 ms when the tempo is not positive),
// otherwise the plain release time. Any thread.
float releaseTimeMs (float plainReleaseMs, bool syncEnabled, int divisionIndex,
                     bool hostTempoValid, float hostTempoBpm) noexcept;
} // namespace Quorvane
