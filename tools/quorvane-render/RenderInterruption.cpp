#include "RenderInterruption.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace Quorvane
{
namespace
{
    // Only a lock-free atomic may be written from a signal handler.
    static_assert (std::atomic<int>::is_always_lock_free);
    std::atomic<int> requestedBy { 0 };
} // namespace

extern "C"
{
    static void recordSignal (int signal)
    {
#if JUCE_WINDOWS
        // Windows resets the handler to the default before calling it.
        std::signal (signal, recordSignal);
#endif
        auto none = 0;
        requestedBy.compare_exchange_strong (none, signal);
    }
}

namespace
{
    void handle (int signal)
    {
#if JUCE_WINDOWS
        std::signal (signal, recordSignal);
#else
        struct sigaction action = {};
        action.sa_handler = recordSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART; // file writes carry on; the loop sees the request between blocks
        sigaction (signal, &action, nullptr);
#endif
    }
} // namespace

void RenderInterruption::install()
{
    handle (SIGINT);
    handle (SIGTERM);
#ifdef SIGHUP
    handle (SIGHUP);
#endif
}

int RenderInterruption::getSignal() noexcept { return requestedBy.load(); }

juce::String RenderInterruption::getSignalName (int signal)
{
    switch (signal)
    {
        case SIGINT:  return "SIGINT";
        case SIGTERM: return "SIGTERM";
#ifdef SIGHUP
        case SIGHUP:  return "SIGHUP";
#endif
        default:      return "signal " + juce::String (signal);
    }
}

void RenderInterruption::endProcess (int signal)
{
#if ! JUCE_WINDOWS
    std::signal (signal, SIG_DFL);
    std::raise (signal);
#endif
    std::_Exit (exitCodeFor (signal));
}
} // namespace Quorvane
