#pragma once

namespace Quorvane
{
// One block's gain reduction as the meter shows it. Written whole into the back slot by the audio
// thread before the front index flips to it.
struct MeterSnapshot
{
    float rawReduction = 0.0f; // largest 1 - gain of the block, before clamping
    float reduction = 0.0f;    // largest 1 - gain of the block, clamped to 0..1
};
} // namespace Quorvane
