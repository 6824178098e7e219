#pragma once

#include <juce_core/juce_core.h>

namespace Quorvane
{
// Turns the signals that ask a program to stop (SIGINT, SIGTERM and, where it exists, SIGHUP)
// into a request that the render loop polls between blocks, so that an interrupted render can
// remove its unfinished files instead of dying half-written. The handler only records the signal.
class RenderInterruption
{
public:
    // Main thread, once, before rendering. Until it is called no request is ever seen.
    static void install();

    // Any thread. The first signal that asked the render to stop, or 0.
    static int getSignal() noexcept;

    // "SIGINT", "SIGTERM", ...
    static juce::String getSignalName (int signal);

    // The exit status a shell reports for a program that the signal ended: 128 + its number.
    static int exitCodeFor (int signal) noexcept { return 128 + signal; }

    // Main thread, after cleaning up. Ends the process by the signal's own default action where
    // the platform has one, so that a calling shell script stops as well instead of running on.
    [[noreturn]] static void endProcess (int signal);
};
} // namespace Quorvane
