#include "EditorSnapshot.h"
#include "CommandLine.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    // The editor, its timers and its fonts need JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    return Quorvane::EditorSnapshot::runCommandLine (Quorvane::CommandLine::arguments (argc, argv),
                                                     juce::File::getCurrentWorkingDirectory(), std::cout, std::cerr);
}
