/*
 * Picks the SIMD width that objects are built for. A path forced at run time wins; otherwise the
 * QUORVANE_SIMD environment variable, where only "baseline" has an effect, and then AVX2 when the
 * CPU supports it. The forced choice is one atomic shared by all threads, and the environment and
 * CPU answer is worked out on first use and cached. Path names and a cached list of detected CPU
 * features are reported as text.
 */
#include "SimdDispatch.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 // CPU probing relies on GCC builtins, so other compilers and architectures only ever get
 // baseline.
 #define QUORVANE_SIMD_X86 1
#else
 #define QUORVANE_SIMD_X86 0
#endif

namespace Quorvane
{
namespace
{
// -1 matches no SimdPath value, so it marks that nothing is forced.
constexpr int kNotForced = -1;

std::atomic<int> forcedPath { kNotForced };

bool cpuHasAvx2() noexcept
{
#if QUORVANE_SIMD_X86
    // libgcc's check includes the operating system's support for the 256-bit registers (XGETBV).
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

SimdPath widestSupportedPath() noexcept
{
    return cpuHasAvx2() ? SimdPath::avx2 : SimdPath::baseline;
}

SimdPath pathFromEnvironment() noexcept
{
    const char* value = std::getenv ("QUORVANE_SIMD");

    if (value != nullptr && std::strcmp (value, "baseline") == 0)
        return SimdPath::baseline;

    // "avx2", anything else or nothing: the widest path this CPU runs.
    return widestSupportedPath();
}

SimdPath environmentOrCpuPath() noexcept
{
    // Static local: the environment is read and the CPU probed once, on the first call, and later
    // changes to the variable are not seen.
    static const SimdPath path = pathFromEnvironment();
    return path;
}
} // namespace

SimdPath SimdDispatch::getPath() noexcept
{
    // Acquire pairs with the release stores in forcePath and clearForcedPath.
    const int forced = forcedPath.load (std::memory_order_acquire);

    if (forced != kNotForced)
        return static_cast<SimdPath> (forced);

    return environmentOrCpuPath();
}

bool SimdDispatch::isSupported (SimdPath path) noexcept
{
    switch (path)
    {
        case SimdPath::baseline: return true;
        case SimdPath::avx2: return cpuHasAvx2();
    }

    // Reached only for a value outside the enum, such as a cast integer.
    return false;
}

bool SimdDispatch::forcePath (SimdPath path) noexcept
{
    // An unsupported request keeps whatever path was forced before.
    if (! isSupported (path))
        return false;

    forcedPath.store (static_cast<int> (path), std::memory_order_release);
    return true;
}

void SimdDispatch::clearForcedPath() noexcept
{
    forcedPath.store (kNotForced, std::memory_order_release);
}

const char* SimdDispatch::getName (SimdPath path) noexcept
{
    switch (path)
    {
        case SimdPath::baseline: return "baseline";
        case SimdPath::avx2: return "avx2";
    }

    return "unknown";
}

const char* SimdDispatch::getCpuFeatures() noexcept
{
    // Built once, on the first call; the returned pointer stays valid for the rest of the program.
    static const std::string features = []
    {
        std::string names;
#if QUORVANE_SIMD_X86
        __builtin_cpu_init();
        const auto add = [&names] (bool present, const char* name)
        {
            if (! present)
                return;
            if (! names.empty())
                names += ' ';
            names += name;
        };
        add (__builtin_cpu_supports ("sse2") != 0, "sse2");
        add (__builtin_cpu_supports ("avx") != 0, "avx");
        add (__builtin_cpu_supports ("avx2") != 0, "avx2");
        add (__builtin_cpu_supports ("fma") != 0, "fma");
        add (__builtin_cpu_supports ("avx512f") != 0, "avx512f");
#endif
        return names.empty() ? std::string ("none") : names;
    }();

    return features.c_str();
}
} // namespace Quorvane
