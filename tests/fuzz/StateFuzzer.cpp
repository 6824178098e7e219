// Arbitrary bytes handed to setStateInformation, as a damaged or hostile host project would. The
// processor must never crash, and whatever it accepts must save and restore to the same block.
#include "FuzzSupport.h"

#include "processor/QuorvaneAudioProcessor.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static juce::ScopedJuceInitialiser_GUI juceInitialiser;
    static Quorvane::QuorvaneAudioProcessor processor;

    processor.setStateInformation (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));

    for (auto* param : processor.getParameters())
        QuorvaneFuzz::require (std::isfinite (param->getValue()), "parameter values stay finite");

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    processor.getStateInformation (again);
    QuorvaneFuzz::require (saved == again, "a saved state restores to itself");
    return 0;
}
