#include "DemoSignals.h"

#include <array>
#include <cmath>

namespace Quorvane
{
namespace
{
    constexpr double twoPi = 6.283185307179586;

    struct Chord
    {
        std::array<double, 3> padHz;
        double bassHz;
    };

    // Am, F, C, G, one chord per bar, repeating.
    constexpr std::array<Chord, 4> progression { {
        { { 220.00, 261.63, 329.63 }, 55.00 },
        { { 174.61, 220.00, 261.63 }, 43.65 },
        { { 196.00, 261.63, 329.63 }, 65.41 },
        { { 196.00, 246.94, 293.66 }, 49.00 },
    } };

    double saw (double phase) { return 2.0 * (phase - std::floor (phase)) - 1.0; }

    // Fades in and out at the chord changes so that a new chord never starts with a step.
    double barEnvelope (double timeInBar, double barLength)
    {
        constexpr double fade = 0.06;
        return std::min ({ 1.0, timeInBar / fade, (barLength - timeInBar) / fade });
    }

    void synthesiseMain (juce::AudioBuffer<float>& main, double sampleRate)
    {
        const auto barLength = 4.0 * 60.0 / DemoSignals::kTempoBpm;
        const auto numSamples = main.getNumSamples();

        // Each pad voice is two saws detuned in opposite directions per channel, which gives the
        // pad its width; a one-pole low-pass takes the edge off the saws.
        constexpr std::array<double, 2> detune { 0.9988, 1.0012 };
        const auto lowPassCoefficient = 1.0 - std::exp (-twoPi * 1800.0 / sampleRate);

        std::array<std::array<double, 6>, 2> padPhase {};
        std::array<double, 2> lowPassState {};
        double bassPhase = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = i / sampleRate;
            const auto bar = (int) std::floor (t / barLength);
            const auto& chord = progression[(size_t) bar % progression.size()];
            const auto envelope = barEnvelope (t - bar * barLength, barLength)
                                  * std::min (1.0, t / 0.3); // slow swell at the very start

            bassPhase += chord.bassHz / sampleRate;
            const auto bass = 0.28 * (std::sin (twoPi * bassPhase) + 0.25 * std::sin (2.0 * twoPi * bassPhase));

            for (size_t channel = 0; channel < 2; ++channel)
            {
                double pad = 0.0;

                for (size_t voice = 0; voice < 3; ++voice)
                {
                    for (size_t copy = 0; copy < 2; ++copy)
                    {
                        auto& phase = padPhase[channel][voice * 2 + copy];
                        const auto spread = channel == copy ? detune[0] : detune[1];
                        phase += chord.padHz[voice] * spread / sampleRate;
                        pad += saw (phase);
                    }
                }

                lowPassState[channel] += lowPassCoefficient * (0.07 * pad - lowPassState[channel]);
                main.setSample ((int) channel, i, (float) (envelope * (lowPassState[channel] + bass)));
            }
        }
    }

    void synthesiseSidechain (juce::AudioBuffer<float>& sidechain, double sampleRate)
    {
        const auto beatLength = 60.0 / DemoSignals::kTempoBpm;
        const auto numSamples = sidechain.getNumSamples();

        juce::Random noise (0x51dec4a1);
        const auto highPassCoefficient = std::exp (-twoPi * 7000.0 / sampleRate);
        double highPassInput = 0.0;
        double highPassOutput = 0.0;
        double kickPhase = 0.0;
        double lastBeat = -1.0;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = i / sampleRate;
            const auto beat = std::floor (t / beatLength);
            const auto sinceKick = t - beat * beatLength;
            const auto sinceHat = sinceKick - 0.5 * beatLength;

            if (beat != lastBeat)
            {
                lastBeat = beat;
                kickPhase = 0.0;
            }

            // The kick's pitch falls from 150 Hz to 45 Hz; it is cut off well before the hi-hat so
            // that a detector listening to the lows sees silence between the kicks.
            double kick = 0.0;
            if (sinceKick < 0.2)
            {
                kickPhase += (45.0 + 105.0 * std::exp (-sinceKick / 0.03)) / sampleRate;
                const auto cut = std::min (1.0, (0.2 - sinceKick) / 0.02);
                kick = 0.9 * std::sin (twoPi * kickPhase) * std::exp (-sinceKick / 0.06) * cut;
            }

            const auto white = noise.nextDouble() * 2.0 - 1.0;
            highPassOutput = highPassCoefficient * (highPassOutput + white - highPassInput);
            highPassInput = white;

            double hat = 0.0;
            if (sinceHat >= 0.0 && sinceHat < 0.12)
                hat = 0.35 * highPassOutput * std::exp (-sinceHat / 0.025);

            sidechain.setSample (0, i, (float) (kick + 0.8 * hat));
            sidechain.setSample (1, i, (float) (kick + hat));
        }
    }
} // namespace

DemoSignals::Pair DemoSignals::generate (double seconds, double sampleRate)
{
    const auto numSamples = (int) std::llround (std::max (0.0, seconds) * sampleRate);

    Pair pair;
    pair.main.setSize (2, numSamples);
    pair.sidechain.setSize (2, numSamples);
    synthesiseMain (pair.main, sampleRate);
    synthesiseSidechain (pair.sidechain, sampleRate);
    return pair;
}
} // namespace Quorvane
