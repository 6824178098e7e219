#include <gtest/gtest.h>

#include "../support/StateBlocks.h"
#include "processor/QuorvaneAudioProcessor.h"

#include <cstdlib>
#include <functional>

using Quorvane::QuorvaneAudioProcessor;

namespace
{
using QuorvaneTestSupport::restoreState;
using QuorvaneTestSupport::saveState;

juce::String xmlTextOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

// Wraps text in the binary envelope the framework uses for state blocks.
juce::MemoryBlock wrap (const juce::String& xmlText, std::optional<juce::uint32> declaredLength = {})
{
    const auto utf8 = xmlText.toUTF8();
    const auto length = (juce::uint32) utf8.sizeInBytes() - 1;
    juce::MemoryOutputStream out;
    out.writeInt ((int) 0x21324356);
    out.writeInt ((int) declaredLength.value_or (length));
    out.write (utf8.getAddress(), length);
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock wrap (const juce::XmlElement& xml)
{
    return wrap (xml.toString (juce::XmlElement::TextFormat().singleLine()));
}

std::vector<float> parameterValues (QuorvaneAudioProcessor& processor)
{
    // Plain values: switches and choices keep whatever normalised position the host set, but
    // only the value they stand for is stored.
    std::vector<float> values;
    for (auto* param : processor.getParameters())
        values.push_back (dynamic_cast<juce::RangedAudioParameter*> (param)->convertFrom0to1 (param->getValue()));
    return values;
}

void setPlain (QuorvaneAudioProcessor& processor, const char* id, float plainValue)
{
    auto* param = processor.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

std::unique_ptr<juce::XmlElement> savedXml (QuorvaneAudioProcessor& processor)
{
    auto block = saveState (processor);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

TEST (SessionState, FreshInstanceBlockIsExact)
{
    QuorvaneAudioProcessor processor;
    const auto block = saveState (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);

    // Regenerates the fuzzer's seed: QUORVANE_WRITE_STATE_SEED=<file> quorvane_tests --gtest_filter='*FreshInstanceBlockIsExact'
    if (const auto* seedFile = std::getenv ("QUORVANE_WRITE_STATE_SEED"))
        juce::File (seedFile).replaceWithData (block.getData(), block.getSize());

    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // PARAM children in ascending ID order (character codes), each with its stored value.
    juce::StringArray ids;
    for (auto* param : processor.getParameters())
        ids.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID);
    ids.sort (false);

    juce::String params;
    for (const auto& id : ids)
    {
        auto* param = processor.apvts.getParameter (id);
        params << "<PARAM id=\"" << id << "\" value=\""
               << juce::var ((double) param->convertFrom0to1 (param->getValue())).toString() << "\"/>";
    }

    const juce::String expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters>" + params
                                  + "<SpectralShapers><SpectralShape inputIndex=\"0\"/></SpectralShapers>"
                                    "<GainEnvelope length=\"200.0\"><Point time=\"0.0\" gain=\"1.0\"/><Point time=\"2.0\" gain=\"0.0\"/>"
                                    "<Point time=\"20.0\" gain=\"0.0\"/><Point time=\"200.0\" gain=\"1.0\"/></GainEnvelope>"
                                    "<SidechainLabels label0=\"SC\"/></Parameters>";
    EXPECT_EQ (xmlTextOf (block), expected);
    EXPECT_TRUE (xmlTextOf (block).contains ("<PARAM id=\"input0_releaseTime\" value=\"35.0\"/>"));
    EXPECT_TRUE (xmlTextOf (block).contains ("<PARAM id=\"input0_releaseShape\" value=\"5.0\"/>"));
    EXPECT_TRUE (xmlTextOf (block).contains ("<PARAM id=\"input0_enabled\" value=\"1.0\"/>"));
}

TEST (SessionState, SaveLeavesTheLiveTreeAndRepeatsItself)
{
    QuorvaneAudioProcessor processor;
    const auto before = processor.apvts.state.toXmlString();
    const auto first = saveState (processor);
    EXPECT_EQ (processor.apvts.state.toXmlString(), before);
    EXPECT_EQ (saveState (processor), first);
}

TEST (SessionState, FreshRoundTripAddsTheRootAttributes)
{
    QuorvaneAudioProcessor source, target;
    const auto block = saveState (source);
    restoreState (target, block);

    EXPECT_EQ (parameterValues (target), parameterValues (source));
    EXPECT_EQ (target.apvts.state.getProperty ("displayFFTOrder").toString(), "13");
    EXPECT_EQ (target.apvts.state.getProperty ("lookaheadDiscrete").toString(), "0");
    EXPECT_EQ (target.getSidechainLabel (0), "SC");
    EXPECT_TRUE (target.isSettingsReloadPending());

    // save -> load -> save is stable once the attributes are present.
    const auto second = saveState (target);
    QuorvaneAudioProcessor third;
    restoreState (third, second);
    EXPECT_EQ (saveState (third), second);
}

TEST (SessionState, ChangedRoundTripRestoresEverything)
{
    QuorvaneAudioProcessor source;
    juce::Random random (42);
    for (auto* param : source.getParameters())
        param->setValueNotifyingHost (random.nextFloat());

    source.getSpectralShapers().getShape (0).addPoint (1000.0f, 6.0f, 2.0f, 1);
    source.getGainEnvelope().setLength (400.0f);
    source.setSidechainLabel (0, "Kick & <Snare>");
    source.setDisplayFFTOrder (12);
    source.setLookaheadDiscrete (true);

    QuorvaneAudioProcessor target;
    restoreState (target, saveState (source));

    const auto sourceValues = parameterValues (source);
    const auto targetValues = parameterValues (target);
    ASSERT_EQ (sourceValues.size(), targetValues.size());
    for (size_t i = 0; i < sourceValues.size(); ++i)
        EXPECT_NEAR (targetValues[i], sourceValues[i], 1.0e-3f) << source.getParameters()[(int) i]->getName (100);

    EXPECT_EQ (target.getSpectralShapers().toValueTree().toXmlString(), source.getSpectralShapers().toValueTree().toXmlString());
    EXPECT_EQ (target.getGainEnvelope().toValueTree().toXmlString(), source.getGainEnvelope().toValueTree().toXmlString());
    EXPECT_EQ (target.getSidechainLabel (0), "Kick & <Snare>");
    EXPECT_EQ (target.getDisplayFFTOrder(), 12);
    EXPECT_TRUE (target.getLookaheadDiscrete());
    EXPECT_EQ (saveState (target), saveState (source));
}

TEST (SessionState, MissingChildrenAndAttributesFallBack)
{
    QuorvaneAudioProcessor source;
    auto xml = savedXml (source);
    xml->getChildByName ("SidechainLabels")->removeAttribute ("label0");
    xml->removeChildElement (xml->getChildByName ("GainEnvelope"), true);
    xml->setAttribute ("displayFFTOrder", 9);
    // A parameter without its PARAM child takes its default.
    xml->removeChildElement (xml->getChildByAttribute ("id", "input0_releaseTime"), true);

    QuorvaneAudioProcessor target;
    target.getGainEnvelope().setLength (400.0f);
    const auto envelopeBefore = target.getGainEnvelope().toValueTree().toXmlString();
    setPlain (target, "input0_releaseTime", 500.0f);

    restoreState (target, wrap (*xml));

    EXPECT_EQ (target.getSidechainLabel (0), "1");
    EXPECT_EQ (target.getGainEnvelope().toValueTree().toXmlString(), envelopeBefore);
    EXPECT_EQ (target.getDisplayFFTOrder(), 11);
    EXPECT_EQ ((int) target.apvts.state.getProperty ("displayFFTOrder"), 11);
    EXPECT_NEAR (target.apvts.getRawParameterValue ("input0_releaseTime")->load(), 35.0f, 1.0e-3f);
}

TEST (SessionState, UnknownChildrenAreKeptAndWrittenAgain)
{
    QuorvaneAudioProcessor source;
    auto xml = savedXml (source);
    auto* extra = xml->createNewChildElement ("FutureFeature");
    extra->setAttribute ("mode", "wide");

    QuorvaneAudioProcessor target;
    restoreState (target, wrap (*xml));
    EXPECT_TRUE (target.apvts.state.getChildWithName ("FutureFeature").isValid());

    auto resaved = savedXml (target);
    ASSERT_NE (resaved->getChildByName ("FutureFeature"), nullptr);
    EXPECT_EQ (resaved->getChildByName ("FutureFeature")->getStringAttribute ("mode"), "wide");
}

TEST (SessionState, DeclaredLengthBeyondTheDataReadsToTheEnd)
{
    QuorvaneAudioProcessor source;
    setPlain (source, "input0_duckAmount", 40.0f);
    auto xml = savedXml (source);
    const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine());

    QuorvaneAudioProcessor target;
    restoreState (target, wrap (text, (juce::uint32) text.getNumBytesAsUTF8() + 5000));
    EXPECT_NEAR (target.apvts.getRawParameterValue ("input0_duckAmount")->load(), 40.0f, 1.0e-3f);
}

// Blocks from damaged or hostile projects: each must leave the processor exactly as it was.
TEST (SessionState, UnreadableBlocksChangeNothing)
{
    QuorvaneAudioProcessor reference;
    auto valid = wrap (*savedXml (reference));
    const auto validText = xmlTextOf (valid);

    // Built in one go: appending to a String reallocates it each time.
    const auto deep = juce::String::repeatedString ("<a>", 200000);

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    cases.push_back ({ "eight bytes", juce::MemoryBlock (valid.getData(), 8) });
    cases.push_back ({ "wrong magic", [&] { auto b = valid; static_cast<char*> (b.getData())[0] = 'X'; return b; }() });
    cases.push_back ({ "zero length", wrap (validText, 0u) });
    cases.push_back ({ "top bit length", wrap (validText, 0x80000010u) });
    cases.push_back ({ "truncated xml", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) });
    cases.push_back ({ "another root", wrap ("<?xml version=\"1.0\"?> <Preset><PARAM id=\"outputGain\" value=\"3\"/></Preset>") });
    cases.push_back ({ "not xml", wrap ("this is not a state block") });
    cases.push_back ({ "deep nesting", wrap ("<Parameters>" + deep) });
    cases.push_back ({ "recursive entity", wrap ("<?xml version=\"1.0\"?><!DOCTYPE Parameters [<!ENTITY a \"&a;&a;\">]><Parameters>&a;</Parameters>") });

    QuorvaneAudioProcessor processor;
    setPlain (processor, "outputGain", 3.0f);
    processor.setSidechainLabel (0, "Bus");
    const auto before = saveState (processor);

    for (const auto& c : cases)
    {
        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (saveState (processor), before) << c.what;
        EXPECT_FALSE (processor.isSettingsReloadPending()) << c.what;
    }
    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (saveState (processor), before);
}

juce::MemoryBlock readCorpusBlock (const char* name)
{
    juce::MemoryBlock block;
    const auto file = juce::File (QUORVANE_FUZZ_CORPUS_DIR).getChildFile ("fuzz_state").getChildFile (name);
    EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
    return block;
}

// A processor whose every part differs from a fresh one, so that a restore that keeps or drops
// something shows in the saved block.
void moveAwayFromDefaults (QuorvaneAudioProcessor& processor)
{
    setPlain (processor, "outputGain", -4.0f);
    setPlain (processor, "input0_releaseTime", 420.0f);
    setPlain (processor, "input0_releaseShape", 2.0f);
    processor.getGainEnvelope().setLength (300.0f);
    processor.setSidechainLabel (0, "Bus");
}

// Found by fuzzing: a block whose text kept the framework's XML reader busy for ever, and one
// whose save -> restore -> save gave different bytes each time.
TEST (SessionState, BlocksFoundByFuzzingRestoreWithoutChange)
{
    for (const auto* name : { "state-block-parser-hang.bin", "state-block-unstable-round-trip.bin" })
    {
        SCOPED_TRACE (name);
        const auto block = readCorpusBlock (name);
        ASSERT_GT (block.getSize(), 9u);

        QuorvaneAudioProcessor processor;
        moveAwayFromDefaults (processor);
        const auto before = saveState (processor);

        restoreState (processor, block);
        EXPECT_EQ (saveState (processor), before);
        EXPECT_FALSE (processor.isSettingsReloadPending());
    }
}

// Well-formed blocks with parts the format does not define, repeated or missing: whatever the
// processor held before, the first restore settles the state, and from then on
// save -> restore -> save gives the same bytes.
TEST (SessionState, EveryRestoredBlockSavesAndRestoresToItself)
{
    QuorvaneAudioProcessor reference;
    reference.getSpectralShapers().getShape (0).addPoint (1000.0f, 6.0f, 1.0f, 0);
    const auto shapers = savedXml (reference)->getChildByName ("SpectralShapers")->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    const struct
    {
        const char* what;
        std::function<void (juce::XmlElement&)> damage;
    } cases[] = {
        { "PARAM without an id", [] (auto& xml) { xml.createNewChildElement ("PARAM")->setAttribute ("value", "3.0"); } },
        { "PARAM with an unknown id", [] (auto& xml) { xml.createNewChildElement ("PARAM")->setAttribute ("id", "input9_gain"); } },
        { "a parameter twice",
          [] (auto& xml) {
              auto* twice = xml.createNewChildElement ("PARAM");
              twice->setAttribute ("id", "outputGain");
              twice->setAttribute ("value", "6.0");
          } },
        { "a misspelt PARAM in place of a parameter",
          [] (auto& xml) { xml.getChildByAttribute ("id", "input0_releaseShape")->setTagName ("PRAM"); } },
        { "a PARAM without its value", [] (auto& xml) { xml.getChildByAttribute ("id", "input0_releaseTime")->removeAttribute ("value"); } },
        { "extra attributes and children on a PARAM",
          [] (auto& xml) {
              auto* param = xml.getChildByAttribute ("id", "outputGain");
              param->setAttribute ("unit", "dB");
              param->createNewChildElement ("PARAM")->setAttribute ("id", "input0_holdTime");
          } },
        { "spectral shapes twice, the second one different",
          [shapers] (auto& xml) { xml.addChildElement (juce::parseXML (shapers).release()); } },
        { "gain envelope and labels twice",
          [] (auto& xml) {
              auto* envelope = xml.createNewChildElement ("GainEnvelope");
              envelope->setAttribute ("length", 1000.0);
              xml.createNewChildElement ("SidechainLabels")->setAttribute ("label0", "Second");
          } },
        { "an element of a later version", [] (auto& xml) { xml.createNewChildElement ("FutureFeature")->setAttribute ("mode", "wide"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QuorvaneAudioProcessor source;
        auto xml = savedXml (source);
        c.damage (*xml);

        QuorvaneAudioProcessor processor;
        moveAwayFromDefaults (processor);
        restoreState (processor, wrap (*xml));

        const auto first = saveState (processor);
        restoreState (processor, first);
        const auto second = saveState (processor);
        restoreState (processor, second);
        EXPECT_EQ (saveState (processor), second);
        EXPECT_EQ (second, first);

        // What a fresh processor would read from the damaged block, it reads from the resaved one.
        QuorvaneAudioProcessor fresh;
        restoreState (fresh, first);
        EXPECT_EQ (saveState (fresh), first);
    }
}

TEST (SessionState, TheFirstOfRepeatedElementsIsReadAndTheRestDropped)
{
    QuorvaneAudioProcessor source;
    setPlain (source, "outputGain", 5.0f);
    auto xml = savedXml (source);

    auto* secondParam = xml->createNewChildElement ("PARAM");
    secondParam->setAttribute ("id", "outputGain");
    secondParam->setAttribute ("value", "-7.0");
    xml->createNewChildElement ("SidechainLabels")->setAttribute ("label0", "Second");
    xml->createNewChildElement ("GainEnvelope")->setAttribute ("length", 1000.0);
    xml->createNewChildElement ("PARAM")->setAttribute ("id", "noSuchParameter");

    QuorvaneAudioProcessor target;
    restoreState (target, wrap (*xml));

    EXPECT_NEAR (target.apvts.getRawParameterValue ("outputGain")->load(), 5.0f, 1.0e-3f);
    EXPECT_EQ (target.getSidechainLabel (0), "SC");
    EXPECT_EQ (target.getGainEnvelope().toValueTree().toXmlString(), source.getGainEnvelope().toValueTree().toXmlString());

    const auto resaved = savedXml (target);
    int numParams = 0;
    for (auto* child : resaved->getChildIterator())
        numParams += child->hasTagName ("PARAM") ? 1 : 0;
    EXPECT_EQ (numParams, target.getParameters().size());
    EXPECT_EQ (resaved->getChildByAttribute ("id", "noSuchParameter"), nullptr);

    for (const auto* type : { "SidechainLabels", "GainEnvelope", "SpectralShapers" })
    {
        int count = 0;
        for (auto* child : resaved->getChildIterator())
            count += child->hasTagName (type) ? 1 : 0;
        EXPECT_EQ (count, 1) << type;
    }
}

TEST (SessionState, BadParameterValuesAreClampedOrDefaulted)
{
    const struct
    {
        const char* id;
        const char* value;
        float expected;
    } cases[] = {
        { "outputGain", "nan", 0.0f },
        { "outputGain", "NaN", 0.0f },
        { "input0_duckAmount", "1e999", 100.0f },
        { "input0_attackTime", "-1e999", 0.0f },
        { "input0_releaseTime", "banana", 35.0f },
        { "input0_releaseShape", "17", 5.0f },
        { "input0_lookahead", "-40", 0.0f },
        { "input0_lpFreq", "1e9", 20000.0f },
    };

    for (const auto& c : cases)
    {
        QuorvaneAudioProcessor source;
        auto xml = savedXml (source);
        xml->getChildByAttribute ("id", c.id)->setAttribute ("value", c.value);

        QuorvaneAudioProcessor target;
        restoreState (target, wrap (*xml));
        const auto value = target.apvts.getRawParameterValue (c.id)->load();
        EXPECT_TRUE (std::isfinite (value)) << c.id << " = " << c.value;
        EXPECT_NEAR (value, c.expected, 1.0e-3f) << c.id << " = " << c.value;
        EXPECT_TRUE (std::isfinite (target.apvts.getParameter (c.id)->getValue()));
    }
}

TEST (SessionState, ThousandsOfChildrenDoNotHurt)
{
    QuorvaneAudioProcessor source;
    auto xml = savedXml (source);
    for (int i = 0; i < 5000; ++i)
    {
        auto* child = xml->createNewChildElement ("PARAM");
        child->setAttribute ("id", "junk" + juce::String (i));
        child->setAttribute ("value", i);
    }
    auto* envelope = xml->getChildByName ("GainEnvelope");
    for (int i = 0; i < 3000; ++i)
        envelope->createNewChildElement ("Point")->setAttribute ("time", i);

    QuorvaneAudioProcessor target;
    restoreState (target, wrap (*xml));
    EXPECT_LE (target.getGainEnvelope().getNumPoints(), 16);
    EXPECT_EQ (parameterValues (target), parameterValues (source));
}
} // namespace
