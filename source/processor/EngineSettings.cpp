#include "processor/EngineSettings.h"

#include <cmath>

#include "engine/ReleaseShapes.h"
#include "state/ParameterIDs.h"

namespace Quorvane
{
ParameterPointers::ParameterPointers (juce::AudioProcessorValueTreeState& state)
{
    const auto global = [&state] (const char* id) {
        auto* value = state.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };
    const auto input = [&global] (const char* suffix) { return global (inputParamID (0, suffix).toRawUTF8()); };

    outputGain = global (ParamIDs::outputGain);
    pumpEnabled = global (ParamIDs::pumpEnabled);
    envelopeMode = global (ParamIDs::envelopeMode);
    envelopeLengthMs = global (ParamIDs::envelopeLengthMs);
    enabled = input (ParamIDs::enabled);
    duckAmount = input (ParamIDs::duckAmount);
    attackTime = input (ParamIDs::attackTime);
    releaseTime = input (ParamIDs::releaseTime);
    releaseShape = input (ParamIDs::releaseShape);
    holdTime = input (ParamIDs::holdTime);
    muteEnabled = input (ParamIDs::muteEnabled);
    muteLength = input (ParamIDs::muteLength);
    bandMode = input (ParamIDs::bandMode);
    releaseSyncEnabled = input (ParamIDs::releaseSyncEnabled);
    releaseSyncDivision = input (ParamIDs::releaseSyncDivision);
    lookahead = input (ParamIDs::lookahead);
    hpEnabled = input (ParamIDs::hpEnabled);
    hpFreq = input (ParamIDs::hpFreq);
    hpSlope = input (ParamIDs::hpSlope);
    lpEnabled = input (ParamIDs::lpEnabled);
    lpFreq = input (ParamIDs::lpFreq);
    lpSlope = input (ParamIDs::lpSlope);
}

namespace EngineSettings
{
InputSettings readInput (const ParameterPointers& params, bool hostTempoValid, float hostTempoBpm) noexcept
{
    InputSettings s;
    s.enabled = params.enabled->load() > 0.5f;
    s.duckAmount = params.duckAmount->load() / 100.0f;
    s.attackMs = params.attackTime->load();
    s.releaseMs = releaseTimeMs (params.releaseTime->load(),
                                 params.releaseSyncEnabled->load() > 0.5f,
                                 (int) params.releaseSyncDivision->load(),
                                 hostTempoValid,
                                 hostTempoBpm);
    s.releaseShape = (int) params.releaseShape->load();
    s.holdMs = params.holdTime->load();
    s.muteEnabled = params.muteEnabled->load() > 0.5f;
    s.muteLengthMs = params.muteLength->load();
    s.lookaheadMs = params.lookahead->load();
    return s;
}

bool takeChanges (InputSettings& current, const InputSettings& target) noexcept
{
    auto changed = false;
    const auto takeFloat = [&changed] (float& field, float value) {
        if (std::abs (value - field) > changeTolerance)
        {
            field = value;
            changed = true;
        }
    };
    const auto takeExact = [&changed] (auto& field, auto value) {
        if (field != value)
        {
            field = value;
            changed = true;
        }
    };

    takeExact (current.enabled, target.enabled);
    takeFloat (current.duckAmount, target.duckAmount);
    takeFloat (current.attackMs, target.attackMs);
    takeFloat (current.releaseMs, target.releaseMs);
    takeExact (current.releaseShape, target.releaseShape);
    takeFloat (current.holdMs, target.holdMs);
    takeExact (current.muteEnabled, target.muteEnabled);
    takeFloat (current.muteLengthMs, target.muteLengthMs);
    takeFloat (current.lookaheadMs, target.lookaheadMs);
    return changed;
}

SidechainFilterSettings readSidechainFilters (const ParameterPointers& params) noexcept
{
    SidechainFilterSettings f;
    f.hpEnabled = params.hpEnabled->load() > 0.5f;
    f.hpHz = params.hpFreq->load();
    f.hpSlope = (int) params.hpSlope->load();
    f.lpEnabled = params.lpEnabled->load() > 0.5f;
    f.lpHz = params.lpFreq->load();
    f.lpSlope = (int) params.lpSlope->load();
    return f;
}

bool wantsSpectral (const ParameterPointers& params) noexcept
{
    return params.enabled->load() > 0.5f && (int) params.bandMode->load() == 0 && ! (params.envelopeMode->load() > 0.5f);
}

float outputGainLinear (float outputGainDb) noexcept
{
    return std::pow (10.0f, juce::jlimit (-12.0f, 12.0f, outputGainDb) / 20.0f);
}
} // namespace EngineSettings
} // namespace Quorvane
