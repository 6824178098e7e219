// Proves that processBlock neither allocates, frees nor locks once prepareToPlay has run. The global
// allocation functions are replaced, the C heap calls watched and the pthread lock calls interposed
// for the whole binary; they count only on the thread that is inside the watched region.
#include <gtest/gtest.h>

#include "processor/QuorvaneAudioProcessor.h"
#include "../support/TempoPlayHead.h"

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define QUORVANE_TEST_ASAN 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__)
 #define QUORVANE_TEST_ASAN 1
#endif

namespace
{
thread_local bool watching = false;
thread_local int allocations = 0;
thread_local int heapCalls = 0;
thread_local int locks = 0;

void* countedAllocate (std::size_t size)
{
    if (watching)
        ++allocations;
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

template <typename Fn>
Fn realFunction (const char* name)
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}

void countHeapCall() noexcept
{
    if (watching)
        ++heapCalls;
}
} // namespace

void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

#if QUORVANE_TEST_ASAN
// AddressSanitizer owns malloc and its relatives, so they cannot be defined here; its hooks see
// every heap block it hands out or takes back, whichever function asked.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
[[maybe_unused]] const int heapHooksInstalled = __sanitizer_install_malloc_and_free_hooks (
    [] (const volatile void*, std::size_t) { countHeapCall(); },
    [] (const volatile void*) { countHeapCall(); });
} // namespace
#else
// The C library's heap functions, interposed. dlsym itself may call calloc before the real one is
// known; those few bytes come from a static arena that free recognises and leaves alone.
namespace
{
struct CHeap
{
    void* (*malloc) (std::size_t) = nullptr;
    void* (*calloc) (std::size_t, std::size_t) = nullptr;
    void* (*realloc) (void*, std::size_t) = nullptr;
    void (*free) (void*) = nullptr;
    int (*posixMemalign) (void**, std::size_t, std::size_t) = nullptr;
    void* (*alignedAlloc) (std::size_t, std::size_t) = nullptr;
    void* (*memalign) (std::size_t, std::size_t) = nullptr;
};

CHeap cHeap;
std::atomic<bool> cHeapResolved { false };
bool resolvingCHeap = false;

alignas (std::max_align_t) char bootstrapArena[4096];
std::size_t bootstrapUsed = 0;

bool fromBootstrapArena (const void* p) noexcept
{
    return p >= bootstrapArena && p < bootstrapArena + sizeof (bootstrapArena);
}

void* bootstrapAllocate (std::size_t size) noexcept
{
    size = (size + alignof (std::max_align_t) - 1) & ~(alignof (std::max_align_t) - 1);
    if (size > sizeof (bootstrapArena) - bootstrapUsed)
        std::abort();
    auto* p = bootstrapArena + bootstrapUsed;
    bootstrapUsed += size;
    return p; // zero: the arena is static and never reused
}

// The first heap call comes from the dynamic loader's start-up, before any second thread exists.
const CHeap& realCHeap() noexcept
{
    if (! cHeapResolved.load (std::memory_order_acquire))
    {
        resolvingCHeap = true;
        CHeap resolved;
        resolved.calloc = realFunction<decltype (resolved.calloc)> ("calloc");
        resolved.malloc = realFunction<decltype (resolved.malloc)> ("malloc");
        resolved.realloc = realFunction<decltype (resolved.realloc)> ("realloc");
        resolved.free = realFunction<decltype (resolved.free)> ("free");
        resolved.posixMemalign = realFunction<decltype (resolved.posixMemalign)> ("posix_memalign");
        resolved.alignedAlloc = realFunction<decltype (resolved.alignedAlloc)> ("aligned_alloc");
        resolved.memalign = realFunction<decltype (resolved.memalign)> ("memalign");
        cHeap = resolved;
        resolvingCHeap = false;
        cHeapResolved.store (true, std::memory_order_release);
    }
    return cHeap;
}
} // namespace

extern "C"
{
void* malloc (std::size_t size)
{
    if (resolvingCHeap)
        return bootstrapAllocate (size);
    countHeapCall();
    return realCHeap().malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    if (resolvingCHeap)
        return bootstrapAllocate (count * size);
    countHeapCall();
    return realCHeap().calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    countHeapCall();
    if (fromBootstrapArena (p))
    {
        auto* moved = realCHeap().malloc (size);
        if (moved != nullptr)
            std::memcpy (moved, p, std::min (size, (std::size_t) (bootstrapArena + sizeof (bootstrapArena) - (char*) p)));
        return moved;
    }
    return realCHeap().realloc (p, size);
}

void free (void* p)
{
    if (p == nullptr || fromBootstrapArena (p))
        return;
    countHeapCall();
    realCHeap().free (p);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    countHeapCall();
    return realCHeap().posixMemalign (result, alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    countHeapCall();
    return realCHeap().alignedAlloc (alignment, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    countHeapCall();
    return realCHeap().memalign (alignment, size);
}
}
#endif

extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    static const auto real = realFunction<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    if (watching)
        ++locks;
    return real (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    static const auto real = realFunction<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
    if (watching)
        ++locks;
    return real (mutex);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    static const auto real = realFunction<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    if (watching)
        ++locks;
    return real (lock);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    static const auto real = realFunction<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    if (watching)
        ++locks;
    return real (lock);
}
}

namespace
{
using Quorvane::QuorvaneAudioProcessor;

class RealtimeSafety : public testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    void SetUp() override
    {
        ASSERT_TRUE (processor.setBusesLayout (QuorvaneAudioProcessor::stereoSidechainLayout()));
        processor.setPlayHead (&playHead);

        set ("input0_duckAmount", 80.0f);
        set ("input0_releaseSyncEnabled", 1.0f);
        set ("input0_hpEnabled", 1.0f);
        set ("input0_hpSlope", 2.0f);
        set ("input0_lpEnabled", 1.0f);
        set ("input0_muteEnabled", 1.0f);
        set ("input0_lookahead", 3.0f);

        processor.prepareToPlay (sampleRate, blockSize);
        buffer.setSize (4, blockSize);
    }

    void set (const char* id, float plainValue)
    {
        auto* param = processor.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

    // Processes blocks of a kick on the sidechain and a sine on the main input, counting what the
    // audio thread does inside processBlock only.
    void processBlocks (int numBlocks, bool bypassed = false)
    {
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto n = (double) (sampleCounter + i);
                const auto main = (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * n / sampleRate) * 0.5f;
                const auto kickPhase = (sampleCounter + i) % 24000;
                const auto kick = kickPhase < 2000 ? (float) std::sin (juce::MathConstants<double>::twoPi * 60.0 * n / sampleRate) : 0.0f;
                buffer.setSample (0, i, main);
                buffer.setSample (1, i, main);
                buffer.setSample (2, i, kick);
                buffer.setSample (3, i, kick);
            }
            sampleCounter += blockSize;

            watching = true;
            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
            watching = false;
        }
    }

    void expectNothingCounted (const char* when)
    {
        EXPECT_EQ (allocations, 0) << when;
        EXPECT_EQ (heapCalls, 0) << when;
        EXPECT_EQ (locks, 0) << when;
        allocations = 0;
        heapCalls = 0;
        locks = 0;
    }

    QuorvaneAudioProcessor processor;
    QuorvaneTestSupport::TempoPlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::int64 sampleCounter = 0;
};

// Keeps the compiler from pairing up and deleting an allocation and its release.
void* volatile heapSink = nullptr;

TEST_F (RealtimeSafety, TheCounterSeesEveryWayOfTakingOrReturningHeap)
{
    struct HeapUse
    {
        const char* name;
        bool needsBlock; // works on a block taken before the watch starts
        void (*use)();
    };

    // FFTW takes its blocks with posix_memalign, the framework's HeapBlock with malloc and calloc.
    const HeapUse uses[] = {
        { "malloc", false, [] { heapSink = std::malloc (24); } },
        { "calloc", false, [] { heapSink = std::calloc (3, 8); } },
        { "realloc", true, [] { heapSink = std::realloc (heapSink, 4096); } },
        { "free", true, [] { std::free (heapSink); heapSink = nullptr; } },
        { "posix_memalign", false, [] { void* p = nullptr; if (posix_memalign (&p, 64, 256) == 0) heapSink = p; } },
        { "aligned_alloc", false, [] { heapSink = std::aligned_alloc (64, 256); } },
    };

    for (const auto& use : uses)
    {
        std::free (heapSink);
        heapSink = use.needsBlock ? std::malloc (16) : nullptr;

        watching = true;
        use.use();
        watching = false;
        EXPECT_GE (heapCalls, 1) << use.name;
        heapCalls = 0;
    }

    std::free (heapSink);
    heapSink = nullptr;
}

TEST_F (RealtimeSafety, TheCounterSeesAllocationsAndLocks)
{
    watching = true;
    auto* p = new int (3);
    heapSink = p;
    delete p;
    juce::CriticalSection section;
    {
        const juce::ScopedLock lock (section);
    }
    watching = false;
    EXPECT_EQ (allocations, 1);
    EXPECT_GE (locks, 1);
    allocations = 0;
    heapCalls = 0;
    locks = 0;
}

TEST_F (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    // An open analyzer view holds a reader, so the analyzer's transforms run too.
    auto reader = processor.getDisplayFeeds().registerAnalyzerReader();
    processBlocks (200);
    expectNothingCounted ("broadband ducking");

    set ("input0_bandMode", 0.0f);
    processBlocks (200);
    expectNothingCounted ("switch to spectral and spectral ducking");

    set ("input0_bandMode", 1.0f);
    processBlocks (50);
    expectNothingCounted ("switch back to broadband");

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    set ("input0_duckAmount", 20.0f);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (processor.isSettingsReloadPending());
    processBlocks (50);
    expectNothingCounted ("forced reload after a state restore");

    processor.setDisplayFFTOrder (11);
    processBlocks (50);
    processor.setDisplayFFTOrder (12);
    processBlocks (50);
    expectNothingCounted ("analyzer order changes");

    playHead.bpm = 93.0;
    processBlocks (50);
    expectNothingCounted ("tempo change");

    set ("input0_lookahead", 10.0f);
    set ("envelopeLengthMs", 400.0f);
    set ("input0_bandMode", 0.0f);
    processBlocks (50);
    expectNothingCounted ("latency and envelope length changes");

    // Views open and close while audio runs: the analyzer stops and starts its transforms.
    for (auto spectral : { 0.0f, 1.0f })
    {
        set ("input0_bandMode", spectral);
        reader.reset();
        processBlocks (20);
        expectNothingCounted ("no reader");

        reader = processor.getDisplayFeeds().registerAnalyzerReader();
        auto secondReader = processor.getDisplayFeeds().registerAnalyzerReader();
        processBlocks (20);
        secondReader.reset();
        processBlocks (20);
        expectNothingCounted ("readers registered again");
    }
}

// The host's bypass and sidechain listening, and every switch between them and the processed
// signal, in both engines.
TEST_F (RealtimeSafety, BypassListenAndTheirSwitchesNeitherAllocateNorLock)
{
    for (auto spectral : { 1.0f, 0.0f })
    {
        set ("input0_bandMode", spectral);
        processBlocks (20);
        expectNothingCounted ("settled before switching");

        processBlocks (20, true);
        expectNothingCounted ("bypass on");
        processBlocks (20);
        expectNothingCounted ("bypass off");

        processor.setSidechainListen (true);
        processBlocks (20);
        expectNothingCounted ("listen on");
        processBlocks (20, true);
        expectNothingCounted ("bypassed while listening");
        processor.setSidechainListen (false);
        processBlocks (20);
        expectNothingCounted ("listen off");

        for (int b = 0; b < 20; ++b)
            processBlocks (1, b % 2 == 0);
        expectNothingCounted ("bypass switched every block");
    }
}

// The window's undo history and A/B compare work on the message thread: edits recorded, undone,
// redone, flipped and copied between blocks leave the blocks after them allocation- and lock-free.
TEST_F (RealtimeSafety, UndoRedoAndABCompareLeaveTheAudioThreadAlone)
{
    auto& history = processor.getEditHistory();
    const auto edit = [this] (const char* id, float plainValue)
    {
        auto* param = processor.apvts.getParameter (id);
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
        param->endChangeGesture();
    };

    for (auto spectral : { 1.0f, 0.0f })
    {
        edit ("input0_bandMode", spectral);
        edit ("input0_duckAmount", 40.0f);
        processBlocks (20);
        history.flipCompare();
        edit ("input0_releaseTime", 600.0f);
        processBlocks (20);
        history.flipCompare();
        processBlocks (20);
        history.copyToOtherSlot();
        history.recordAsOneStep ("shape", [this]
        {
            processor.getSpectralShapers().getShape (0).addPoint (1000.0f, 6.0f, 1.0f, Quorvane::SpectralShape::kBell);
            processor.publishShaperCurve();
        });
        processBlocks (20);
        expectNothingCounted ("edits, flips and a copy between blocks");

        ASSERT_TRUE (history.canUndo());
        while (history.undo())
            processBlocks (3);
        expectNothingCounted ("every step undone between blocks");
        while (history.redo())
            processBlocks (3);
        expectNothingCounted ("every step redone between blocks");
        history.clear();
    }
}

// Registering and releasing on another thread while blocks run, as a host's message thread does
// when a window opens or closes in the middle of playback.
TEST_F (RealtimeSafety, ReadersComingAndGoingDuringProcessingAllocateNothing)
{
    std::atomic<bool> running { true };
    std::thread viewThread ([this, &running]
    {
        while (running.load())
        {
            auto reader = processor.getDisplayFeeds().registerAnalyzerReader();
            std::this_thread::yield();
            reader.reset();
            std::this_thread::yield();
        }
    });

    processBlocks (300);
    running.store (false);
    viewThread.join();
    expectNothingCounted ("readers registering and releasing from another thread");
}
} // namespace
