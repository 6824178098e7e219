#pragma once

namespace Quorvane
{
// One trigger input's engine settings, filled by the settings pass and handed to both engines.
// The defaults are what the engines hold before the first settings pass.
struct InputSettings
{
    bool enabled = false;
    float duckAmount = 1.0f; // 0..1
    float attackMs = 0.0f;
    float releaseMs = 100.0f; // after tempo sync
    float holdMs = 0.0f;
    int releaseShape = 1;
    bool muteEnabled = false;
    float muteLengthMs = 5.0f;
    float lookaheadMs = 0.0f;
};
} // namespace Quorvane
