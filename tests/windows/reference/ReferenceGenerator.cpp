// Runs the kick-ducked scenarios through the Linux VST3 and writes what the Windows host test
// compares against:
//
//   quorvane_windows_reference <output file>

#include "../common/DuckingScenarios.h"

#include <iostream>

using namespace Quorvane::WindowsTests;

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <output file>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    Reference reference;
    reference.input = makeKickDuckedInput();

    juce::String error;
    {
        auto instance = loadVst3 (QUORVANE_LINUX_VST3_PATH, error);
        if (instance == nullptr)
        {
            std::cerr << "cannot load " << QUORVANE_LINUX_VST3_PATH << ": " << error << "\n";
            return 1;
        }
        reference.parameters = describeParameters (*instance);
    }

    for (const auto& scenario : duckingScenarios())
    {
        // Every scenario starts from a fresh instance, as the Windows test does.
        auto instance = loadVst3 (QUORVANE_LINUX_VST3_PATH, error);
        if (instance == nullptr)
        {
            std::cerr << "cannot load " << QUORVANE_LINUX_VST3_PATH << ": " << error << "\n";
            return 1;
        }

        auto run = runScenario (*instance, scenario, reference.input);
        if (run.error.isNotEmpty())
        {
            std::cerr << "scenario \"" << scenario.name << "\": " << run.error << "\n";
            return 1;
        }
        reference.scenarios.push_back ({ scenario.name, run.latencySamples, std::move (run.output) });
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));
    if (! writeReference (reference, file))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote " << file.getFullPathName() << " (" << reference.scenarios.size() << " scenarios)\n";
    return 0;
}
