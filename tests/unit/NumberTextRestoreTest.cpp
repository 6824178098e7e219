// Numbers written as text in state blocks, preset files and the models' elements: what each place
// reads for the same texts. Valid decimals read as before; texts the strict reader refuses read as
// if the value were missing.
#include "PresetTestSupport.h"
#include "../support/StateBlocks.h"

#include "engine/GainEnvelope.h"
#include "engine/SpectralShapers.h"
#include "state/UntrustedXml.h"

#include <cmath>
#include <string>

namespace Quorvane
{
namespace
{
    using ShapePoint = SpectralShape::Point;

    juce::String repeated (const char* text, int count) { return juce::String::repeatedString (text, count); }

    juce::String singleLine (const juce::ValueTree& tree)
    {
        return tree.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }

    juce::ValueTree treeFromText (const juce::String& text)
    {
        const auto xml = UntrustedXml::parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    void expectPoints (const SpectralShape& shape, const std::vector<ShapePoint>& expected)
    {
        ASSERT_EQ (shape.getNumPoints(), (int) expected.size());

        for (int i = 0; i < shape.getNumPoints(); ++i)
        {
            const auto point = shape.getPoint (i);
            const auto& wanted = expected[(size_t) i];
            EXPECT_EQ (point.frequency, wanted.frequency) << "point " << i;
            EXPECT_EQ (point.gainDb, wanted.gainDb) << "point " << i;
            EXPECT_EQ (point.q, wanted.q) << "point " << i;
            EXPECT_EQ (point.filterType, wanted.filterType) << "point " << i;
            EXPECT_FALSE (std::signbit (point.gainDb)) << "point " << i;
        }
    }

    //==============================================================================
    using QuorvaneTestSupport::restoreState;
    using QuorvaneTestSupport::saveState;

    std::unique_ptr<juce::XmlElement> savedXml (QuorvaneAudioProcessor& processor)
    {
        const auto block = saveState (processor);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    juce::MemoryBlock blockOf (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    // The place where fuzzing found the framework's conversion overflowing.
    juce::String findingText()
    {
        juce::MemoryBlock data;
        const auto file = juce::File (QUORVANE_FUZZ_CORPUS_DIR)
                              .getChildFile ("fuzz_spectral_shapers")
                              .getChildFile ("spectral-shapers-number-overflow.xml");
        EXPECT_TRUE (file.loadFileAsData (data)) << file.getFullPathName();
        return data.toString();
    }

    // What the shapes of the finding read as: the frequency of 124 digits is clamped to 20 kHz, the
    // one whose exponent has 47 digits is beyond any double and takes the default, as do the
    // attributes the last point lacks; q "00.0" is 0, clamped to 0.1.
    const std::vector<ShapePoint> findingPoints {
        { 20.0f, 1.0f, 0.1f, 1 },
        { 150.0f, 9.0f, 0.1f, 0 },
        { 1000.0f, 0.0f, 1.0f, 2 },
        { 2500.0f, 7.0f, 0.5f, 2 },
        { 20000.0f, 1.25f, 3.0f, 0 },
    };

    const juce::String duckAmountID = inputParamID (0, ParamIDs::duckAmount);
} // namespace

//==============================================================================
TEST (NumberTexts, SpectralShapeFoundByFuzzingReadsWithoutOverflow)
{
    const auto tree = treeFromText (findingText());
    ASSERT_TRUE (tree.isValid());

    SpectralShapers shapers;
    ASSERT_TRUE (shapers.fromValueTree (tree));
    expectPoints (shapers.getShape (0), findingPoints);

    const auto written = singleLine (shapers.toValueTree());
    SpectralShapers reread;
    ASSERT_TRUE (reread.fromValueTree (treeFromText (written)));
    EXPECT_EQ (singleLine (reread.toValueTree()), written);
}

TEST (NumberTexts, SpectralShapeFoundByFuzzingReadsTheSameFromAStateBlockAndAPreset)
{
    const auto findingXml = juce::parseXML (findingText());
    ASSERT_NE (findingXml, nullptr);

    {
        QuorvaneAudioProcessor processor;
        auto xml = savedXml (processor);
        xml->removeChildElement (xml->getChildByName ("SpectralShapers"), true);
        xml->addChildElement (new juce::XmlElement (*findingXml));

        restoreState (processor, blockOf (*xml));
        expectPoints (processor.getSpectralShapers().getShape (0), findingPoints);
    }

    {
        PresetTests::ScopedAppDataFolder appData;
        QuorvaneAudioProcessor processor;
        const auto folder = appData.getRoot().getChildFile ("Quorvane").getChildFile ("Presets");
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (folder.getChildFile ("Finding.quorvane").replaceWithText ("<Parameters>" + findingText() + "</Parameters>"));

        ASSERT_TRUE (processor.getPresetManager().loadUserPreset ("Finding"));
        expectPoints (processor.getSpectralShapers().getShape (0), findingPoints);
    }
}

// The same text in all four attributes of a point.
TEST (NumberTexts, SpectralShapePointAttributes)
{
    const ShapePoint defaults;
    const struct
    {
        juce::String text;
        ShapePoint expected;
    } cases[] = {
        { "1", { 20.0f, 1.0f, 1.0f, 1 } },
        { "+2", { 20.0f, 2.0f, 2.0f, 2 } },
        { " 2 ", { 20.0f, 2.0f, 2.0f, 2 } },
        { "2.0e0", { 20.0f, 2.0f, 2.0f, 2 } },
        { "1.9", { 20.0f, 1.9f, 1.9f, 1 } },
        { "2.5e2", { 250.0f, 12.0f, 10.0f, 0 } },
        { "-0", { 20.0f, 0.0f, 0.1f, 0 } },
        { "1e-400", { 20.0f, 0.0f, 0.1f, 0 } },
        { "4.9e-324", { 20.0f, 0.0f, 0.1f, 0 } },
        { "1" + repeated ("0", 300), { 20000.0f, 12.0f, 10.0f, 0 } },
        { "1" + repeated ("0", 400), defaults },
        { "1e400", defaults },
        { "-1e400", defaults },
        { "0x10", defaults },
        { "inf", defaults },
        { "-inf", defaults },
        { "nan", defaults },
        { "", defaults },
        { "  ", defaults },
        { "1,5", defaults },
        { "250Hz", defaults },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (quoted (c.text));
        const auto value = quoted (c.text);
        const auto tree = treeFromText ("<SpectralShapers><SpectralShape inputIndex=\"0\"><Point frequency=" + value + " gainDb=" + value
                                        + " q=" + value + " filterType=" + value + "/></SpectralShape></SpectralShapers>");
        ASSERT_TRUE (tree.isValid());

        SpectralShapers shapers;
        ASSERT_TRUE (shapers.fromValueTree (tree));
        expectPoints (shapers.getShape (0), { c.expected });
    }
}

// The same text as the envelope's length and as its one point's time and gain.
TEST (NumberTexts, GainEnvelopeAttributes)
{
    const struct
    {
        juce::String text;
        float length, time, gain;
    } cases[] = {
        { "50", 50.0f, 50.0f, 1.0f },
        { "0.5", 0.5f, 0.5f, 0.5f },
        { "+0.5", 0.5f, 0.5f, 0.5f },
        { "\t0.5 ", 0.5f, 0.5f, 0.5f },
        { "5e-1", 0.5f, 0.5f, 0.5f },
        { "-0", 0.0f, 0.0f, 0.0f },
        { "1e-400", 0.0f, 0.0f, 0.0f },
        { "1e300", 200.0f, 200.0f, 1.0f },
        { "1e400", 200.0f, 0.0f, 1.0f },
        { "0x10", 200.0f, 0.0f, 1.0f },
        { "inf", 200.0f, 0.0f, 1.0f },
        { "nan", 200.0f, 0.0f, 1.0f },
        { "", 200.0f, 0.0f, 1.0f },
        { "1,5", 200.0f, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (quoted (c.text));
        const auto value = quoted (c.text);
        const auto tree = treeFromText ("<GainEnvelope length=" + value + "><Point time=" + value + " gain=" + value + "/></GainEnvelope>");
        ASSERT_TRUE (tree.isValid());

        GainEnvelope envelope;
        ASSERT_TRUE (envelope.fromValueTree (tree));
        EXPECT_EQ (envelope.getLength(), c.length);
        EXPECT_FALSE (std::signbit (envelope.getLength()));
        ASSERT_EQ (envelope.getNumPoints(), 1);
        EXPECT_EQ (envelope.getPoint (0).time, c.time);
        EXPECT_EQ (envelope.getPoint (0).gain, c.gain);
    }
}

//==============================================================================
// "Duck Amount" runs from 0 to 100 % with 100 as its default, so a text read as 0, as the default
// and as a clamped value all show.
struct ParameterTextCase
{
    juce::String text;
    float stateValue, presetValue;
};

const ParameterTextCase parameterTextCases[] = {
    { "50.5", 50.5f, 50.5f },
    { "+50.5", 50.5f, 50.5f },
    { " 50.5 ", 50.5f, 50.5f },
    { "5.05e1", 50.5f, 50.5f },
    { "-0", 0.0f, 0.0f },
    { "1e-400", 0.0f, 0.0f },
    { "4.9e-324", 0.0f, 0.0f },
    { "0." + repeated ("0", 400) + "1", 0.0f, 0.0f },
    { "-1e30", 0.0f, 0.0f },
    // Finite, but beyond the float range: a state block falls back to the default, a preset
    // clamps, both as before.
    { "1e300", 100.0f, 100.0f },
    { "-1e300", 100.0f, 0.0f },
    { "1e400", 100.0f, 100.0f },
    { "-1e400", 100.0f, 100.0f },
    { "1" + repeated ("0", 400), 100.0f, 100.0f },
    { "0x10", 100.0f, 100.0f },
    { "1,5", 100.0f, 100.0f },
    { "50%", 100.0f, 100.0f },
    { "inf", 100.0f, 100.0f },
    { "nan", 100.0f, 100.0f },
    { "", 100.0f, 100.0f },
};

TEST (NumberTexts, StateBlockParameterValues)
{
    for (const auto& c : parameterTextCases)
    {
        SCOPED_TRACE (quoted (c.text));
        QuorvaneAudioProcessor source;
        auto xml = savedXml (source);
        xml->getChildByAttribute ("id", duckAmountID)->setAttribute ("value", c.text);

        QuorvaneAudioProcessor target;
        PresetTests::setParameter (target, duckAmountID, 25.0f);
        restoreState (target, blockOf (*xml));
        EXPECT_EQ (PresetTests::parameterValue (target, duckAmountID), c.stateValue);

        // The tree holds the number read, not the text: from the first save on the block is its
        // own fixed point.
        const auto first = saveState (target);
        restoreState (target, first);
        EXPECT_EQ (saveState (target), first);
        EXPECT_EQ (PresetTests::parameterValue (target, duckAmountID), c.stateValue);
    }
}

// What the framework writes for every parameter reads back as the very same float, and the
// restored processor saves the very same bytes.
TEST (NumberTexts, StateBlockValuesWrittenByTheFrameworkRestoreBitForBit)
{
    for (int seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE (seed);
        QuorvaneAudioProcessor source;
        juce::Random random (seed);
        for (auto* param : source.getParameters())
            param->setValueNotifyingHost (random.nextFloat());
        source.getSpectralShapers().getShape (0).addPoint (20.0f + 19980.0f * random.nextFloat(), 12.0f * random.nextFloat(),
                                                           0.1f + 9.9f * random.nextFloat(), random.nextInt (3));
        source.getGainEnvelope().setLength (10.0f + 990.0f * random.nextFloat());
        source.setDisplayFFTOrder (11 + random.nextInt (3));
        source.setLookaheadDiscrete (random.nextBool());
        const auto block = saveState (source);

        QuorvaneAudioProcessor target;
        restoreState (target, block);

        for (int i = 0; i < source.getParameters().size(); ++i)
        {
            const auto* expected = dynamic_cast<juce::RangedAudioParameter*> (source.getParameters()[i]);
            const auto* actual = dynamic_cast<juce::RangedAudioParameter*> (target.getParameters()[i]);
            EXPECT_EQ (actual->convertFrom0to1 (actual->getValue()), expected->convertFrom0to1 (expected->getValue()))
                << expected->paramID;
        }

        EXPECT_EQ (saveState (target), block);
    }
}

TEST (NumberTexts, StateBlockRootAttributes)
{
    const struct
    {
        juce::String text;
        int order;
        bool discrete;
    } cases[] = {
        { "12", 12, true },
        { "12.9", 12, true },
        { "+12", 12, true },
        { " 12 ", 12, true },
        { "1.2e1", 12, true },
        { "1", 11, true },
        { "-1", 11, true },
        { "0.5", 11, false },
        { "0", 11, false },
        { "-0", 11, false },
        { "1e-400", 11, false },
        { "-2147483648", 11, true },
        { "99999999999999999999", 13, true },
        { "1e300", 13, true },
        // Refused: the defaults, 13 and off.
        { "1e400", 13, false },
        { "0x0c", 13, false },
        { "true", 13, false },
        { "twelve", 13, false },
        { "nan", 13, false },
        { "", 13, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (quoted (c.text));
        QuorvaneAudioProcessor source;
        auto xml = savedXml (source);
        xml->setAttribute ("displayFFTOrder", c.text);
        xml->setAttribute ("lookaheadDiscrete", c.text);

        QuorvaneAudioProcessor target;
        target.setDisplayFFTOrder (c.order == 12 ? 11 : 12);
        target.setLookaheadDiscrete (! c.discrete);
        restoreState (target, blockOf (*xml));

        EXPECT_EQ (target.getDisplayFFTOrder(), c.order);
        EXPECT_EQ (target.getLookaheadDiscrete(), c.discrete);
        EXPECT_EQ (target.apvts.state.getProperty ("displayFFTOrder"), juce::var (c.order));
        EXPECT_EQ (target.apvts.state.getProperty ("lookaheadDiscrete"), juce::var (c.discrete));
    }
}

// The fuzzer's seed with such texts in every kind of place of a state block.
TEST (NumberTexts, StateBlockWithOddTextsEverywhere)
{
    juce::MemoryBlock block;
    const auto file = juce::File (QUORVANE_FUZZ_CORPUS_DIR).getChildFile ("fuzz_state").getChildFile ("number-texts.bin");
    ASSERT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();

    QuorvaneAudioProcessor processor;
    PresetTests::setParameter (processor, duckAmountID, 25.0f);
    PresetTests::setParameter (processor, ParamIDs::outputGain, 6.0f);
    processor.setLookaheadDiscrete (true);
    processor.getGainEnvelope().setLength (500.0f);
    restoreState (processor, block);

    EXPECT_EQ (processor.getDisplayFFTOrder(), 11);          // "-2147483648"
    EXPECT_FALSE (processor.getLookaheadDiscrete());         // "0x1"
    EXPECT_EQ (PresetTests::parameterValue (processor, duckAmountID), 100.0f);                            // exponent of 47 digits
    EXPECT_EQ (PresetTests::parameterValue (processor, ParamIDs::outputGain), 0.0f);                      // "+1e-400"
    EXPECT_EQ (PresetTests::parameterValue (processor, inputParamID (0, ParamIDs::releaseTime)), 35.0f); // 1e320
    EXPECT_EQ (PresetTests::parameterValue (processor, inputParamID (0, ParamIDs::holdTime)), 0.0f);     // "1,5"
    expectPoints (processor.getSpectralShapers().getShape (0), { { 20000.0f, 0.0f, 0.1f, 0 } });
    EXPECT_EQ (processor.getGainEnvelope().getLength(), 200.0f);                                           // "1e400"

    const auto first = saveState (processor);
    restoreState (processor, first);
    EXPECT_EQ (saveState (processor), first);
}

//==============================================================================
using NumberTextPresetTest = PresetTests::PresetFixture;

TEST_F (NumberTextPresetTest, PresetParameterValues)
{
    ASSERT_TRUE (presetFolder().createDirectory().wasOk());

    for (const auto& c : parameterTextCases)
    {
        SCOPED_TRACE (quoted (c.text));
        const auto file = presetFolder().getChildFile ("Odd.quorvane");
        ASSERT_TRUE (file.replaceWithText ("<Parameters><PARAM id=" + quoted (duckAmountID) + " value=" + quoted (c.text) + "/></Parameters>"));

        PresetTests::setParameter (processor, duckAmountID, 25.0f);
        ASSERT_TRUE (manager.loadUserPreset ("Odd"));
        EXPECT_EQ (PresetTests::parameterValue (processor, duckAmountID), c.presetValue);
    }
}
} // namespace Quorvane
