#pragma once

#include <juce_core/juce_core.h>

#include "engine/TriggerInputs.h"

namespace Quorvane
{
namespace ParamIDs
{
    // Global parameter IDs. These strings are stored in host projects and preset files: never rename.
    inline constexpr const char* outputGain = "outputGain";
    inline constexpr const char* spectralMode = "spectralMode";
    inline constexpr const char* pumpEnabled = "pumpEnabled";
    inline constexpr const char* absoluteZero = "absoluteZero";
    inline constexpr const char* envelopeMode = "envelopeMode";
    inline constexpr const char* envelopeTriggerDb = "envelopeTriggerDb";
    inline constexpr const char* envelopeLengthMs = "envelopeLengthMs";

    // Per-input suffixes, appended to "input" + index by inputParamID.
    inline constexpr const char* enabled = "_enabled";
    inline constexpr const char* duckAmount = "_duckAmount";
    inline constexpr const char* attackTime = "_attackTime";
    inline constexpr const char* releaseTime = "_releaseTime";
    inline constexpr const char* releaseShape = "_releaseShape";
    inline constexpr const char* holdTime = "_holdTime";
    inline constexpr const char* inputAbsoluteZero = "_absoluteZero";
    inline constexpr const char* muteEnabled = "_muteEnabled";
    inline constexpr const char* muteLength = "_muteLength";
    inline constexpr const char* bandMode = "_bandMode";
    inline constexpr const char* bandLowFreq = "_bandLowFreq";
    inline constexpr const char* bandHighFreq = "_bandHighFreq";
    inline constexpr const char* releaseSyncEnabled = "_releaseSyncEnabled";
    inline constexpr const char* releaseSyncDivision = "_releaseSyncDivision";
    inline constexpr const char* lookahead = "_lookahead";
    inline constexpr const char* hpEnabled = "_hpEnabled";
    inline constexpr const char* hpFreq = "_hpFreq";
    inline constexpr const char* hpSlope = "_hpSlope";
    inline constexpr const char* lpEnabled = "_lpEnabled";
    inline constexpr const char* lpFreq = "_lpFreq";
    inline constexpr const char* lpSlope = "_lpSlope";
} // namespace ParamIDs

// "input" + index + suffix, e.g. inputParamID (0, ParamIDs::attackTime) == "input0_attackTime".
juce::String inputParamID (int inputIndex, const juce::String& suffix);

// Text of a release-sync division; indices outside the table give "1/8".
juce::String releaseDivisionName (int index);

// Length of a release-sync division in quarter notes; indices outside the table give 1/2 (an eighth).
double releaseDivisionQuarterNotes (int index);

inline constexpr int kNumReleaseDivisions = 12;

juce::StringArray releaseShapeNames();
juce::StringArray bandModeNames();
juce::StringArray filterSlopeNames();
juce::StringArray releaseDivisionNames();
} // namespace Quorvane
