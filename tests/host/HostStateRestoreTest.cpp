#include <gtest/gtest.h>

#include "HostedPlugin.h"

#include <chrono>

using namespace QuorvaneHostTest;

namespace
{
juce::MemoryBlock readCorpusBlock (const char* name)
{
    juce::MemoryBlock block;
    const auto file = juce::File (QUORVANE_FUZZ_CORPUS_DIR).getChildFile ("fuzz_state").getChildFile (name);
    EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
    return block;
}

// A host keeps the plug-in's state block as the component's chunk inside a wrapper of its own;
// the framework's host hands that chunk to the plug-in unchanged.
juce::MemoryBlock hostStateAround (const juce::MemoryBlock& componentState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

juce::MemoryBlock hostState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

// Found by fuzzing: restoring the first block never returned, so the host froze while opening the
// project; after the second, save -> restore -> save gave different bytes each time. Both are
// refused by the plug-in and leave it as it was. The restore time goes into the test report
// (--gtest_output=xml) as "restoreMicroseconds".
TEST (HostState, BlocksFoundByFuzzingRestoreWithoutChange)
{
    for (const auto* name : { "state-block-parser-hang.bin", "state-block-unstable-round-trip.bin" })
    {
        SCOPED_TRACE (name);
        auto plugin = loadVst3();
        ASSERT_NE (plugin, nullptr);

        juce::Random random (7);
        for (auto* param : plugin->getParameters())
            if (param->getName (100) != "Bypass")
                param->setValueNotifyingHost (random.nextFloat());
        pumpMessages();
        const auto before = hostState (*plugin);

        const auto damaged = hostStateAround (readCorpusBlock (name));
        const auto start = std::chrono::steady_clock::now();
        plugin->setStateInformation (damaged.getData(), (int) damaged.getSize());
        const auto elapsed = std::chrono::steady_clock::now() - start;
        RecordProperty (juce::String (name).upToFirstOccurrenceOf (".", false, false).toStdString() + "-restoreMicroseconds",
                        (int) std::chrono::duration_cast<std::chrono::microseconds> (elapsed).count());
        pumpMessages();

        const auto after = hostState (*plugin);
        EXPECT_EQ (after, before);

        // The first good restore adds the root attributes; from then on the state is its own fixed point.
        plugin->setStateInformation (after.getData(), (int) after.getSize());
        pumpMessages();
        const auto restored = hostState (*plugin);
        plugin->setStateInformation (restored.getData(), (int) restored.getSize());
        pumpMessages();
        EXPECT_EQ (hostState (*plugin), restored);
    }
}
} // namespace
