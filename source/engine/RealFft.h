#pragma once

#include <memory>

namespace Quorvane
{
// The real-input transforms of the spectral engine and the analyzer, in juce::dsp::FFT's layout
// and scaling, safe to run on the audio thread. With FFTW linked in, the plans are made here once,
// out of place on aligned buffers of their own: the framework's FFTW plans work in place on
// unaligned data, and FFTW then allocates a buffer inside every execution. In a build that finds
// no static FFTW the framework's own FFT does the work; its scratch space is on the stack for every
// order up to kMaxOrder.
class RealFft
{
public:
    // The framework's own FFT takes its scratch space (16 + 8 × size bytes) from the heap from
    // 256 KiB up, that is from order 15.
    static constexpr int kMaxOrder = 14;

    // Message thread: plans the transform of 2^order points (1..kMaxOrder) and allocates its
    // buffers.
    explicit RealFft (int order);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    // Any thread.
    int getSize() const noexcept { return size; }

    // Audio thread: data holds getSize() samples and has room for 2 × getSize() floats. Afterwards
    // data[0 .. getSize() + 1] hold bins 0 .. getSize() / 2 as interleaved re/im, unscaled; the
    // rest of data is undefined. The same as performRealOnlyForwardTransform (data, true).
    void forward (float* data) noexcept;

    // Audio thread: data holds bins 0 .. getSize() / 2 as interleaved re/im and has room for
    // 2 × getSize() floats. Afterwards data[0 .. getSize() - 1] hold the samples, scaled by
    // 1 / getSize(); the rest of data is undefined. The same as performRealOnlyInverseTransform.
    void inverse (float* data) noexcept;

    // Audio thread: the same transform without the 1 / getSize() scale, which a caller that
    // weights the samples anyway can fold into its own weights. Returns the getSize() samples;
    // they may live in a buffer of this object and stay valid until its next call. data's
    // contents are undefined afterwards.
    const float* inverseUnscaled (float* data) noexcept;

    // The same transforms on the object's own buffers, which spares the caller a copy in and out:
    // write the samples (or bins) into the input buffer, run the transform, read its result from
    // the pointer it returns. Input and result stay valid until the next call of any transform
    // of this object. The forward's result lies in the inverse's input buffer (forwardFromInput
    // returns getInverseInput()), so bins can be changed in place and transformed back.

    // Audio thread: getSize() samples to transform forward.
    float* getForwardInput() noexcept;
    // Audio thread: bins 0 .. getSize() / 2 of the forward input as interleaved re/im, as forward.
    const float* forwardFromInput() noexcept;
    // Audio thread: room for bins 0 .. getSize() / 2 (getSize() + 2 floats) to transform back.
    float* getInverseInput() noexcept;
    // Audio thread: getSize() samples of the inverse input, unscaled, as inverseUnscaled.
    const float* inverseUnscaledFromInput() noexcept;

    // Any thread: which implementation this build uses, for reports.
    static const char* getImplementationName() noexcept;

private:
    struct Engine;

    int size;
    std::unique_ptr<Engine> engine;
};
} // namespace Quorvane
