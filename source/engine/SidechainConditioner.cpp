#include "SidechainConditioner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Quorvane
{
namespace
{
    constexpr float pi = 3.1415927f;
    constexpr float sqrt2 = 1.4142135f;

    // At or above half the sample rate tan() wraps round and the section turns unstable, which
    // the 20 kHz low-pass reaches at rates below 40 kHz. Design just below Nyquist instead.
    float designFrequency (float hz, float fs) noexcept
    {
        return std::min (hz, 0.499f * fs);
    }

    template <typename Biquad>
    void assign (std::array<juce::dsp::IIR::Filter<float>, SidechainConditioner::maxStages>& stages,
                 const std::array<float, 6>& values, Biquad& biquad) noexcept
    {
        // Assigning an array reuses the coefficients' storage, so this never allocates.
        for (auto& stage : stages)
            *stage.coefficients = values;

        // The framework's normalised raw values (b0, b1, b2, a1, a2), so the sections compute
        // with exactly the coefficients a framework filter would use.
        const auto* raw = stages[0].coefficients->getRawCoefficients();
        biquad = { raw[0], raw[1], raw[2], raw[3], raw[4] };
    }

} // namespace

void SidechainConditioner::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    dcR = std::clamp ((float) (1.0 - 62.83185307179586 / sampleRate), 0.9f, 0.9999f);
    peakDecay = std::exp (-1.0f / ((float) sampleRate * 0.05f));

    recomputeCoefficients();
    reset();
}

void SidechainConditioner::reset() noexcept
{
    level = {};
}

void SidechainConditioner::recomputeCoefficients() noexcept
{
    const auto fs = (float) sampleRate;

    {
        const auto k = std::tan (designFrequency (hpFreq, fs) * pi / fs);
        const auto n = 1.0f / (1.0f + sqrt2 * k + k * k);
        assign (hpStages, { n, -2.0f * n, n, 1.0f, 2.0f * n * (k * k - 1.0f), (1.0f - sqrt2 * k + k * k) * n }, hpBiquad);
    }

    {
        const auto k = 1.0f / std::tan (designFrequency (lpFreq, fs) * pi / fs);
        const auto n = 1.0f / (1.0f + sqrt2 * k + k * k);
        assign (lpStages, { n, 2.0f * n, n, 1.0f, 2.0f * n * (1.0f - k * k), (1.0f - sqrt2 * k + k * k) * n }, lpBiquad);
    }
}

bool SidechainConditioner::setHighPassFrequency (float hz) noexcept
{
    if (! (std::abs (hz - hpFreq) > 0.1f))
        return false;

    hpFreq = hz;
    recomputeCoefficients();
    return true;
}

bool SidechainConditioner::setLowPassFrequency (float hz) noexcept
{
    if (! (std::abs (hz - lpFreq) > 0.1f))
        return false;

    lpFreq = hz;
    recomputeCoefficients();
    return true;
}

bool SidechainConditioner::setHighPassSlope (int slope) noexcept
{
    if (slope == hpSlope)
        return false;

    hpSlope = slope;
    recomputeCoefficients();
    return true;
}

bool SidechainConditioner::setLowPassSlope (int slope) noexcept
{
    if (slope == lpSlope)
        return false;

    lpSlope = slope;
    recomputeCoefficients();
    return true;
}

int SidechainConditioner::stagesForSlope (int slope) noexcept
{
    switch (slope)
    {
        case 1: return 2;
        case 2: return 4;
        default: return 1;
    }
}

const juce::dsp::IIR::Coefficients<float>& SidechainConditioner::getHighPassCoefficients (int stage) const
{
    return *hpStages[(size_t) juce::jlimit (0, maxStages - 1, stage)].coefficients;
}

const juce::dsp::IIR::Coefficients<float>& SidechainConditioner::getLowPassCoefficients (int stage) const
{
    return *lpStages[(size_t) juce::jlimit (0, maxStages - 1, stage)].coefficients;
}

// Forced inline so the block loop keeps its local level state in registers.
forcedinline float SidechainConditioner::filter (float x, int hpCount, int lpCount, Level& state, const Biquad& hp,
                                                 const Biquad& lp) noexcept
{
    auto f = x;

    for (int i = 0; i < hpCount; ++i)
        f = biquadTick (hp, state.hp[(size_t) i], f);

    for (int i = 0; i < lpCount; ++i)
        f = biquadTick (lp, state.lp[(size_t) i], f);

    const auto y = dcR * state.dcY1 + (f - state.dcX1);
    state.dcX1 = f;
    state.dcY1 = y;
    return y;
}

forcedinline float SidechainConditioner::step (float x, int hpCount, int lpCount, Level& state, const Biquad& hp,
                                               const Biquad& lp) noexcept
{
    // One NaN or infinity would stay in the section and DC states for good and silence the
    // trigger until the next reset; such a sample counts as silence instead.
    if (! std::isfinite (x))
        x = 0.0f;

    const auto a = std::abs (x);
    state.prePeak = a > state.prePeak ? a : state.prePeak * peakDecay;

    const auto y = filter (x, hpCount, lpCount, state, hp, lp);

    const auto ay = std::abs (y);
    state.postPeak = ay > state.postPeak ? ay : state.postPeak * peakDecay;

    if (state.postPeak > 1e-6f)
    {
        state.makeup = std::clamp (state.prePeak / state.postPeak, 1.0f, 10.0f);
        return y * state.makeup;
    }

    return y;
}

forcedinline float SidechainConditioner::levelStep (float x, float filtered, Level& state, float decay, float r) noexcept
{
    // step's operations after its sections, in step's order.
    const auto a = std::abs (x);
    state.prePeak = a > state.prePeak ? a : state.prePeak * decay;

    const auto y = r * state.dcY1 + (filtered - state.dcX1);
    state.dcX1 = filtered;
    state.dcY1 = y;

    const auto ay = std::abs (y);
    state.postPeak = ay > state.postPeak ? ay : state.postPeak * decay;

    if (state.postPeak > 1e-6f)
    {
        state.makeup = std::clamp (state.prePeak / state.postPeak, 1.0f, 10.0f);
        return y * state.makeup;
    }

    return y;
}

void SidechainConditioner::processWide (float* samples, int numSamples) noexcept
{
    // The sections keep no state that depends on the level steps', so running all of a chunk
    // through the sections before the level steps gives exactly the samples of step.
    constexpr int chunkSize = 256;
    float filtered[chunkSize];
    BiquadCoefficients coefficients[BiquadCascade::kMaxSections];
    BiquadState states[BiquadCascade::kMaxSections];
    const auto hpCount = activeHighPassStages();
    const auto lpCount = activeLowPassStages();
    auto local = level;
    int numSections = 0;

    for (int i = 0; i < hpCount; ++i, ++numSections)
    {
        coefficients[numSections] = hpBiquad;
        states[numSections] = local.hp[(size_t) i];
    }

    for (int i = 0; i < lpCount; ++i, ++numSections)
    {
        coefficients[numSections] = lpBiquad;
        states[numSections] = local.lp[(size_t) i];
    }

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = std::min (chunkSize, numSamples - start);
        auto* chunk = samples + start;

        // The sample step works on: a NaN or infinity (all exponent bits set) counts as silence.
        // Tested on the bits, the loop vectorises.
        for (int i = 0; i < n; ++i)
        {
            juce::uint32 bits;
            std::memcpy (&bits, chunk + i, sizeof (bits));
            chunk[i] = (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : chunk[i];
        }

        wideCascade (coefficients, states, numSections, chunk, filtered, n);

        // The constants in locals: a store to chunk[] could alias a member and force a reload.
        const auto decay = peakDecay;
        const auto r = dcR;

        for (int i = 0; i < n; ++i)
            chunk[i] = levelStep (chunk[i], filtered[i], local, decay, r);
    }

    numSections = 0;

    for (int i = 0; i < hpCount; ++i)
        local.hp[(size_t) i] = states[numSections++];

    for (int i = 0; i < lpCount; ++i)
        local.lp[(size_t) i] = states[numSections++];

    level = local;
}

void SidechainConditioner::process (float* samples, int numSamples) noexcept
{
    if (! hpEnabled && ! lpEnabled)
    {
        level.makeup = 1.0f;
        return;
    }

    if (wideCascade != nullptr)
    {
        processWide (samples, numSamples);
        return;
    }

    // Local copies of the state and coefficients stay in registers; on the members every store
    // to samples[] could alias them and force a reload.
    auto local = level;
    const auto hp = hpBiquad;
    const auto lp = lpBiquad;
    const auto hpCount = activeHighPassStages();
    const auto lpCount = activeLowPassStages();

    for (int i = 0; i < numSamples; ++i)
        samples[i] = step (samples[i], hpCount, lpCount, local, hp, lp);

    level = local;
}

void SidechainConditioner::filterOnly (float* samples, int numSamples) noexcept
{
    if (! hpEnabled && ! lpEnabled)
        return;

    auto local = level;
    const auto hp = hpBiquad;
    const auto lp = lpBiquad;
    const auto hpCount = activeHighPassStages();
    const auto lpCount = activeLowPassStages();

    for (int i = 0; i < numSamples; ++i)
        samples[i] = filter (std::isfinite (samples[i]) ? samples[i] : 0.0f, hpCount, lpCount, local, hp, lp);

    level = local;
}

float SidechainConditioner::process (float x) noexcept
{
    if (! hpEnabled && ! lpEnabled)
    {
        level.makeup = 1.0f;
        return x;
    }

    return step (x, activeHighPassStages(), activeLowPassStages(), level, hpBiquad, lpBiquad);
}

void SidechainConditioner::setFilters (bool hpOn, float hpHz, int hpSlopeIndex, bool lpOn, float lpHz, int lpSlopeIndex) noexcept
{
    setHighPassEnabled (hpOn);
    setHighPassFrequency (hpHz);
    setHighPassSlope (hpSlopeIndex);
    setLowPassEnabled (lpOn);
    setLowPassFrequency (lpHz);
    setLowPassSlope (lpSlopeIndex);
}
} // namespace Quorvane
