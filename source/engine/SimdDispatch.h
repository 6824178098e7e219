#pragma once

namespace Quorvane
{
// The widths the engine's per-bin and per-sample loops are built for. Every path does the same
// arithmetic in the same order on each value, so all of them give the same bytes; a wider path
// only takes more values per instruction.
enum class SimdPath
{
    baseline, // x86-64's SSE2 (or plain C++ elsewhere)
    avx2      // 256-bit AVX2, on x86-64 CPUs that have it
};

// Picks the path once, from the CPU's features, for one binary that runs on every x86-64 machine
// (GCC target attributes and __builtin_cpu_supports, which the MinGW build has as well). Objects
// ask for it when they are built, outside the audio thread, and keep the answer.
class SimdDispatch
{
public:
    // Any thread: the path objects built from now on take. A path forced by forcePath wins; then
    // the environment variable QUORVANE_SIMD ("baseline" or "avx2", read once), which lets the
    // tools and benchmarks render through either path; else the widest path the CPU runs.
    static SimdPath getPath() noexcept;

    // Any thread: whether this build and CPU can run the path.
    static bool isSupported (SimdPath path) noexcept;

    // Message thread (tests and tools): objects built afterwards take path, as long as it is
    // supported. Returns false, changing nothing, when it is not.
    static bool forcePath (SimdPath path) noexcept;

    // Message thread (tests and tools): back to the path the environment or the CPU picks.
    static void clearForcedPath() noexcept;

    // Any thread: "baseline" or "avx2".
    static const char* getName (SimdPath path) noexcept;

    // Any thread: the CPU features the choice looks at, e.g. "sse2 avx avx2 fma avx512f".
    static const char* getCpuFeatures() noexcept;
};
} // namespace Quorvane
