// Arbitrary bytes handed to setStateInformation, as a damaged or hostile host project would. The
// processor must never crash, and whatever it accepts must save and restore to the same block.
#include "FuzzSupport.h"

#include "processor/QuorvaneAudioProcessor.h"

#include <cmath>

namespace
{
// Kept for the life of the process and never deleted: torn down at exit they would outlive the
// framework's own statics.
Quorvane::QuorvaneAudioProcessor* processorUnderTest = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    new juce::ScopedJuceInitialiser_GUI();
    processorUnderTest = new Quorvane::QuorvaneAudioProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = *processorUnderTest;
    processor.setStateInformation (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));

    for (auto* param : processor.getParameters())
        QuorvaneFuzz::require (std::isfinite (param->getValue()), "parameter values stay finite");

    // The first restore may add the root attributes; from then on save -> restore -> save is exact.
    juce::MemoryBlock first;
    processor.getStateInformation (first);
    processor.setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    processor.getStateInformation (again);
    QuorvaneFuzz::require (saved == again, "a saved state restores to itself");
    return 0;
}
