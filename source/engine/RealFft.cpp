#include "RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <cstring>
#include <vector>

#if QUORVANE_FFTW_PLANS
 #include <fftw3.h>

 #include <mutex>
#endif

namespace Quorvane
{
#if QUORVANE_FFTW_PLANS
namespace
{
// FFTW's planner keeps global state; only executing a plan may happen on several threads at once.
std::mutex& plannerMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

struct RealFft::Engine
{
    explicit Engine (int n)
    {
        const std::lock_guard<std::mutex> lock (plannerMutex());
        samples = fftwf_alloc_real ((size_t) n);
        bins = fftwf_alloc_complex ((size_t) (n / 2 + 1));
        // Estimated, not measured: a measured plan is picked by timing, so its rounding could
        // change from one run or machine to the next.
        forwardPlan = fftwf_plan_dft_r2c_1d (n, samples, bins, FFTW_ESTIMATE);
        inversePlan = fftwf_plan_dft_c2r_1d (n, bins, samples, FFTW_ESTIMATE);
        jassert (samples != nullptr && bins != nullptr && forwardPlan != nullptr && inversePlan != nullptr);
    }

    ~Engine()
    {
        const std::lock_guard<std::mutex> lock (plannerMutex());
        fftwf_destroy_plan (forwardPlan);
        fftwf_destroy_plan (inversePlan);
        fftwf_free (bins);
        fftwf_free (samples);
    }

    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    float* samples = nullptr;
    fftwf_complex* bins = nullptr;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
};

RealFft::RealFft (int order)
    : size (1 << order),
      engine (std::make_unique<Engine> (size))
{
    jassert (order >= 1 && order <= kMaxOrder);
}

void RealFft::forward (float* data) noexcept
{
    std::memcpy (engine->samples, data, sizeof (float) * (size_t) size);
    fftwf_execute (engine->forwardPlan);
    std::memcpy (data, engine->bins, sizeof (float) * (size_t) (size + 2));
}

void RealFft::inverse (float* data) noexcept
{
    std::memcpy (engine->bins, data, sizeof (float) * (size_t) (size + 2));
    fftwf_execute (engine->inversePlan);
    // 1 / size is a power of two, so scaling on the way out rounds exactly as scaling in place.
    juce::FloatVectorOperations::multiply (data, engine->samples, 1.0f / (float) size, size);
}

const float* RealFft::inverseUnscaled (float* data) noexcept
{
    std::memcpy (engine->bins, data, sizeof (float) * (size_t) (size + 2));
    fftwf_execute (engine->inversePlan);
    return engine->samples;
}

float* RealFft::getForwardInput() noexcept
{
    return engine->samples;
}

const float* RealFft::forwardFromInput() noexcept
{
    fftwf_execute (engine->forwardPlan);
    return reinterpret_cast<const float*> (engine->bins);
}

float* RealFft::getInverseInput() noexcept
{
    return reinterpret_cast<float*> (engine->bins);
}

const float* RealFft::inverseUnscaledFromInput() noexcept
{
    fftwf_execute (engine->inversePlan);
    return engine->samples;
}

const char* RealFft::getImplementationName() noexcept
{
    return "FFTW";
}
#else
struct RealFft::Engine
{
    explicit Engine (int order) : fft (order), work ((size_t) (2 << order), 0.0f) {}

    juce::dsp::FFT fft;
    // The input and result of the transforms on the object's own buffer.
    std::vector<float> work;
};

RealFft::RealFft (int order)
    : size (1 << order),
      engine (std::make_unique<Engine> (order))
{
    jassert (order >= 1 && order <= kMaxOrder);
}

void RealFft::forward (float* data) noexcept
{
    engine->fft.performRealOnlyForwardTransform (data, true);
}

void RealFft::inverse (float* data) noexcept
{
    engine->fft.performRealOnlyInverseTransform (data);
}

const float* RealFft::inverseUnscaled (float* data) noexcept
{
    engine->fft.performRealOnlyInverseTransform (data);
    // The framework scales by 1 / size; multiplying by the power of two size undoes it exactly.
    juce::FloatVectorOperations::multiply (data, (float) size, size);
    return data;
}

float* RealFft::getForwardInput() noexcept
{
    return engine->work.data();
}

const float* RealFft::forwardFromInput() noexcept
{
    forward (engine->work.data());
    return engine->work.data();
}

float* RealFft::getInverseInput() noexcept
{
    return engine->work.data();
}

const float* RealFft::inverseUnscaledFromInput() noexcept
{
    return inverseUnscaled (engine->work.data());
}

const char* RealFft::getImplementationName() noexcept
{
    return "the framework's own FFT";
}
#endif

RealFft::~RealFft() = default;
} // namespace Quorvane
