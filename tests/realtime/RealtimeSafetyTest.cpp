// Proves that processBlock neither allocates nor locks once prepareToPlay has run. The global
// allocation functions are replaced and the pthread lock calls interposed for the whole binary;
// they count only on the thread that is inside the watched region.
#include <gtest/gtest.h>

#include "processor/QuorvaneAudioProcessor.h"
#include "../support/TempoPlayHead.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace
{
thread_local bool watching = false;
thread_local int allocations = 0;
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
} // namespace

void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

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
    void processBlocks (int numBlocks)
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
            processor.processBlock (buffer, midi);
            watching = false;
        }
    }

    void expectNothingCounted (const char* when)
    {
        EXPECT_EQ (allocations, 0) << when;
        EXPECT_EQ (locks, 0) << when;
        allocations = 0;
        locks = 0;
    }

    QuorvaneAudioProcessor processor;
    QuorvaneTestSupport::TempoPlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::int64 sampleCounter = 0;
};

TEST_F (RealtimeSafety, TheCounterSeesAllocationsAndLocks)
{
    watching = true;
    auto* p = new int (3);
    delete p;
    juce::CriticalSection section;
    {
        const juce::ScopedLock lock (section);
    }
    watching = false;
    EXPECT_EQ (allocations, 1);
    EXPECT_GE (locks, 1);
    allocations = 0;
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
