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

// The plug-in's own state block inside the host's wrapper.
std::unique_ptr<juce::XmlElement> componentStateXml (const juce::MemoryBlock& hostBlock)
{
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize());
    if (wrapper == nullptr || wrapper->getChildByName ("IComponent") == nullptr)
        return nullptr;

    juce::MemoryBlock component;
    if (! component.fromBase64Encoding (wrapper->getChildByName ("IComponent")->getAllSubText()))
        return nullptr;

    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* param : plugin.getParameters())
        if (param->getName (100) == name)
            return param;

    return nullptr;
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
// A state block whose value texts are not plain decimals, restored through the VST3 as a host
// restores a project: a valid text sets the parameter as before, one the plug-in refuses (including
// the texts the framework's own conversion misread or overflowed on) gives the parameter its
// default, and the restored state saves and restores to itself.
TEST (HostState, ValueTextsRestoreStrictly)
{
    const struct
    {
        juce::String text;
        float normalised; // "Input 1 Duck Amount" runs from 0 to 100 %, default 100 %
    } cases[] = {
        { "50.5", 0.505f },
        { "+5.05e1", 0.505f },
        { "1e-400", 0.0f },
        { "0x1", 1.0f },
        { "1e400", 1.0f },
        { "1" + juce::String::repeatedString ("0", 400), 1.0f },
        { "11000.05E" + juce::String::repeatedString ("5", 47), 1.0f },
        { "1,5", 1.0f },
        { "inf", 1.0f },
        { "", 1.0f },
    };

    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    auto* duckAmount = parameterNamed (*plugin, "Input 1 Duck Amount");
    ASSERT_NE (duckAmount, nullptr);

    const auto fresh = componentStateXml (hostState (*plugin));
    ASSERT_NE (fresh, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("\"" + c.text + "\"");
        auto xml = std::make_unique<juce::XmlElement> (*fresh);
        auto* param = xml->getChildByAttribute ("id", "input0_duckAmount");
        ASSERT_NE (param, nullptr);
        param->setAttribute ("value", c.text);

        duckAmount->setValueNotifyingHost (0.25f);
        pumpMessages();

        juce::MemoryBlock component;
        juce::AudioProcessor::copyXmlToBinary (*xml, component);
        const auto block = hostStateAround (component);
        plugin->setStateInformation (block.getData(), (int) block.getSize());
        pumpMessages();

        EXPECT_NEAR (duckAmount->getValue(), c.normalised, 1.0e-6f);

        const auto restored = hostState (*plugin);
        plugin->setStateInformation (restored.getData(), (int) restored.getSize());
        pumpMessages();
        EXPECT_EQ (hostState (*plugin), restored);
        EXPECT_NEAR (duckAmount->getValue(), c.normalised, 1.0e-6f);
    }
}
} // namespace
