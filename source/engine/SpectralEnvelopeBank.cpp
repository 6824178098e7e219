/*
 * Keeps per-bin detector weights and ducking depths for each trigger input and advances them one
 * STFT frame at a time. prepare derives the frame rate from the sample rate and the hop, then
 * clears everything. Each processFrame call either runs the attack step, when the frame's largest
 * bin magnitude exceeds kTriggerMagnitude, or clears the weights and moves through hold and then
 * release. The release scales a snapshot of the depths taken when it starts. The getters return
 * pointers into the per-input arrays, or a shared all-zero array for an invalid input.
 */
#include "SpectralEnvelopeBank.h"

#include "ReleaseShapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Quorvane
{
namespace
{
// Frame counts from times; NaN and negative times give 0, huge ones stay representable.
int framesFor (float frameRate, float ms) noexcept
{
    // At 44100 Hz (about 86.13 frames per second), 100 ms gives 8.61, which truncates to 8 frames.
    const float frames = frameRate * ms / 1000.0f;

    // Written as a negated test so that a NaN fails it and yields 0.
    if (! (frames > 0.0f))
        return 0;

    // The cap keeps the float-to-int cast inside int's range.
    return static_cast<int> (std::min (frames, static_cast<float> (std::numeric_limits<int>::max() / 2)));
}
} // namespace

const SpectralEnvelopeBank::BinArray& SpectralEnvelopeBank::zeroBins() noexcept
{
    static const BinArray zeros {};
    return zeros;
}

void SpectralEnvelopeBank::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    hop = kHop;
    frameRate = static_cast<float> (sampleRate / kHop);
    reset();
}

void SpectralEnvelopeBank::reset() noexcept
{
    for (int i = 0; i < numInputs; ++i)
    {
        det[(size_t) i].fill (0.0f);
        att[(size_t) i].fill (0.0f);
        rel[(size_t) i].fill (0.0f);
        state[(size_t) i] = InputState {};
    }
}

void SpectralEnvelopeBank::processFrame (int input, const float* magnitudes, float attackMs, float releaseMs, float holdMs, int releaseShape) noexcept
{
    if (! isValidInput (input) || magnitudes == nullptr)
        return;

    const auto idx = (size_t) input;
    auto& d = det[idx];
    auto& a = att[idx];
    auto& r = rel[idx];
    auto& st = state[idx];
    const float fr = frameRate;

    const bool instantAttack = ! (attackMs > 0.1f);
    // The attack length n = attackMs × fr / 1000 is floored at 1 frame. For example, 50 ms at
    // 86.13 frames per second gives n ≈ 4.31 and coef ≈ 1 − e^−0.51 ≈ 0.40.
    const float coef = instantAttack ? 1.0f : 1.0f - std::exp (-2.2f / std::max (1.0f, attackMs * fr / 1000.0f));
    // The floor of 1 keeps the divisor used for p below nonzero.
    const int releaseFrames = std::max (1, framesFor (fr, releaseMs));

    if (kernels->largestValue (magnitudes, numBins) > kTriggerMagnitude)
    {
        st.triggered = true;
        st.releasing = false;
        st.releaseCounter = 0;
        // Each trigger frame restarts the hold and cancels any release in progress.
        st.holdCounter = framesFor (fr, holdMs);

        // Bins at or below the presence magnitude keep their depth and get no weight; every
        // other bin deepens by the same attack step.
        kernels->attackBins (d.data(), a.data(), magnitudes, kPresenceMagnitude, coef, instantAttack, numBins);
        return;
    }

    d.fill (0.0f);

    if (! st.triggered)
        return;

    if (! st.releasing)
    {
        if (st.holdCounter > 0)
        {
            --st.holdCounter;
            return;
        }

        st.releasing = true;
        st.releaseFrames = releaseFrames;
        st.releaseCounter = 0;
        // releaseFrames and the starting depths are fixed here, so changes to releaseMs only
        // affect later releases.
        r = a;
    }

    ++st.releaseCounter;
    // With releaseFrames = 4, p goes 0.25, 0.5, 0.75, and the fourth frame reaches 1 and ends the
    // release.
    const float p = static_cast<float> (st.releaseCounter) / static_cast<float> (st.releaseFrames);

    if (p < 1.0f)
    {
        const float keep = 1.0f - shapeSpectral (releaseShape, p);
        kernels->scale (a.data(), r.data(), keep, numBins);
    }
    else
    {
        st.triggered = false;
        st.releasing = false;
        a.fill (0.0f);
    }
}

const float* SpectralEnvelopeBank::getDetectorWeights (int input) const noexcept
{
    return isValidInput (input) ? det[(size_t) input].data() : zeroBins().data();
}

const float* SpectralEnvelopeBank::getDepths (int input) const noexcept
{
    return isValidInput (input) ? att[(size_t) input].data() : zeroBins().data();
}

bool SpectralEnvelopeBank::isTriggered (int input) const noexcept
{
    return isValidInput (input) && state[(size_t) input].triggered;
}

bool SpectralEnvelopeBank::isReleasing (int input) const noexcept
{
    return isValidInput (input) && state[(size_t) input].releasing;
}

int SpectralEnvelopeBank::getHoldCounter (int input) const noexcept
{
    return isValidInput (input) ? state[(size_t) input].holdCounter : 0;
}

int SpectralEnvelopeBank::getReleaseFrames (int input) const noexcept
{
    return isValidInput (input) ? state[(size_t) input].releaseFrames : 0;
}
} // namespace Quorvane
