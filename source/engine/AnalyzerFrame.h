#pragma once

#include <array>

namespace Quorvane
{
// One published analyzer picture: complete spectra of one FFT order plus the spectral engine's
// per-bin reduction. Two of these form a double buffer; the audio thread only writes the one that
// is not at the front.
struct AnalyzerFrame
{
    static constexpr int kMaxSpectrumBins = 4097; // bins 0..N/2 of the largest transform (N = 8192)
    static constexpr int kNumReductionBins = 1025; // bins of the spectral engine's 2048-point frames

    std::array<float, kMaxSpectrumBins> outputSpectrum {};    // magnitude / N of processed main channel 0
    std::array<float, kMaxSpectrumBins> sidechainSpectrum {}; // magnitude / N of the analysed sidechain
    std::array<float, kNumReductionBins> binReduction {};     // 1 - gain per bin; zeros in broadband mode
    int fftOrder = 13;        // order of the output spectrum; only bins 0..2^(fftOrder-1) are valid
    int sidechainSource = -1; // analyzer sidechain source the frame was made for, -1 for none
    float sampleRate = 44100.0f;
};
} // namespace Quorvane
