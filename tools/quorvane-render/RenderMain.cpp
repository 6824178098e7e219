#include "RenderJob.h"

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
    // The processor's asynchronous updates and the plot's fonts need JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto args = Quorvane::RenderOptions::argumentsOf (argc, argv);

#if JUCE_WINDOWS
    const auto errIsTerminal = _isatty (_fileno (stderr)) != 0;
#else
    const auto errIsTerminal = isatty (STDERR_FILENO) != 0;
#endif

    return Quorvane::RenderJob::runCommandLine (args, juce::File::getCurrentWorkingDirectory(), std::cout, std::cerr,
                                                errIsTerminal);
}
