#include "RenderInterruption.h"
#include "RenderJob.h"
#include "CommandLine.h"

#include <juce_events/juce_events.h>

#include <iostream>

#if JUCE_WINDOWS
 #include <io.h>
 #include <stdio.h>
#else
 #include <unistd.h>
#endif

int main (int argc, char* argv[])
{
    const auto exitCode = [argc, argv]
    {
        // The processor's asynchronous updates and the plot's fonts need JUCE's message manager.
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        Quorvane::RenderInterruption::install();

        const auto args = Quorvane::CommandLine::arguments (argc, argv);

#if JUCE_WINDOWS
        const auto errIsTerminal = _isatty (_fileno (stderr)) != 0;
#else
        const auto errIsTerminal = isatty (STDERR_FILENO) != 0;
#endif

        return Quorvane::RenderJob::runCommandLine (args, juce::File::getCurrentWorkingDirectory(), std::cout, std::cerr,
                                                    errIsTerminal);
    }();

    // The render has cleaned up after the signal; now the process ends the way the signal ends it.
    const auto signal = Quorvane::RenderInterruption::getSignal();

    if (signal != 0 && exitCode == Quorvane::RenderInterruption::exitCodeFor (signal))
    {
        std::cout.flush();
        std::cerr.flush();
        Quorvane::RenderInterruption::endProcess (signal);
    }

    return exitCode;
}
