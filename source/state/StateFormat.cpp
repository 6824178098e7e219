#include "state/StateFormat.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/DisplayFeeds.h"
#include "engine/StrictNumber.h"
#include "engine/TreeNumbers.h"
#include "state/ParameterIDs.h"
#include "state/UntrustedXml.h"

namespace Quorvane
{
namespace StateFormat
{
namespace
{
    // The XML of a state block, unwrapped as the framework's reader unwraps it: accepted only when
    // it is longer than the header, starts with the magic number and declares a length above 0; the
    // text is the declared length or the bytes after the header, whichever is shorter.
    std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
    {
        constexpr int headerSize = 8;
        constexpr juce::uint32 magic = 0x21324356;
        if (sizeInBytes <= headerSize || juce::ByteOrder::littleEndianInt (data) != magic)
            return nullptr;

        const auto declared = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (declared <= 0)
            return nullptr;

        return UntrustedXml::parse (static_cast<const char*> (data) + headerSize,
                                    (size_t) juce::jmin (sizeInBytes - headerSize, declared));
    }

    // The value a stored PARAM gives its parameter: the attribute's text as a number whose float is
    // finite (the framework would store NaN or infinity in the parameter), or nothing.
    std::optional<double> storedValue (const juce::XmlElement* stored)
    {
        if (stored == nullptr || ! stored->hasAttribute (valueProperty.toString()))
            return std::nullopt;

        const auto value = StrictNumber::parse (stored->getStringAttribute (valueProperty.toString()));
        return value.has_value() && StrictNumber::toFiniteFloat (*value).has_value() ? value : std::nullopt;
    }

    // The PARAM child a restore puts in place for one parameter: its id, and the value the block
    // gives it, or the default when the block has none or one that does not read as a finite
    // number. The value goes into the tree as a number, so the parameter tree never converts the
    // block's text itself. Writing the default out keeps the saved state the same whatever value
    // the parameter held before the restore.
    juce::ValueTree restoredParameter (const juce::RangedAudioParameter& parameter, const juce::XmlElement* stored)
    {
        juce::ValueTree child (paramType);
        child.setProperty (idProperty, parameter.paramID, nullptr);

        if (const auto value = storedValue (stored))
            child.setProperty (valueProperty, *value, nullptr);
        else
            child.setProperty (valueProperty, parameter.convertFrom0to1 (parameter.getDefaultValue()), nullptr);

        return child;
    }

    RestoredState readStateDocument (const juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& apvts,
                                     const juce::Array<juce::AudioProcessorParameter*>& allParameters)
    {
        RestoredState restored { juce::ValueTree (apvts.state.getType()), {}, {}, {} };

        for (int i = 0; i < xml.getNumAttributes(); ++i)
            restored.parameters.setProperty (xml.getAttributeName (i), xml.getAttributeValue (i), nullptr);

        std::vector<const juce::RangedAudioParameter*> parameters;
        for (const auto* parameter : allParameters)
            if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
                parameters.push_back (ranged);

        std::sort (parameters.begin(), parameters.end(), [] (const auto* a, const auto* b) {
            return a->paramID.compare (b->paramID) < 0;
        });

        const auto namesAParameter = [&parameters] (const juce::XmlElement& child) {
            const auto id = child.getStringAttribute (idProperty.toString());
            return std::any_of (parameters.begin(), parameters.end(), [&id] (const auto* p) { return p->paramID == id; });
        };

        std::map<juce::String, const juce::XmlElement*> storedParameters;
        juce::Array<const juce::XmlElement*> otherChildren;

        for (const auto* child : xml.getChildIterator())
        {
            const auto takeFirst = [child] (juce::ValueTree& slot) {
                if (! slot.isValid())
                    slot = juce::ValueTree::fromXml (*child);
            };

            if (child->isTextElement())
                continue;
            if (child->hasTagName (paramType.toString()))
                storedParameters.emplace (child->getStringAttribute (idProperty.toString()), child);
            else if (child->hasTagName (SpectralShapers::kTreeType))
                takeFirst (restored.shapers);
            else if (child->hasTagName (GainEnvelope::kTreeType))
                takeFirst (restored.envelope);
            else if (child->hasTagName (sidechainLabelsType.toString()))
                takeFirst (restored.labels);
            else if (! namesAParameter (*child))
                otherChildren.add (child);
        }

        for (const auto* parameter : parameters)
        {
            const auto stored = storedParameters.find (parameter->paramID);
            restored.parameters.appendChild (restoredParameter (*parameter, stored != storedParameters.end() ? stored->second : nullptr),
                                             nullptr);
        }

        for (const auto* child : otherChildren)
            restored.parameters.appendChild (juce::ValueTree::fromXml (*child), nullptr);

        return restored;
    }


    float defaultValueOf (const juce::RangedAudioParameter& parameter)
    {
        return parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue()));
    }

    // A preset's "value" in the parameter's own units: 0 when the entry has none; the default for
    // text that is not a number and for NaN, which the parameter classes would pass straight
    // through to the engines; everything else limited to the range here, in double, so that no
    // value beyond the float range is ever converted to float.
    float presetValueFor (const juce::RangedAudioParameter& parameter, const juce::ValueTree& entry)
    {
        const auto* property = entry.getPropertyPointer (valueProperty);
        const auto value = property != nullptr ? StrictNumber::fromVar (*property) : std::optional<double> (0.0);

        if (! value.has_value() || std::isnan (*value))
            return defaultValueOf (parameter);

        const auto range = parameter.getNormalisableRange().getRange();
        return static_cast<float> (juce::jlimit (static_cast<double> (range.getStart()), static_cast<double> (range.getEnd()), *value));
    }
} // namespace

juce::Identifier labelProperty (int inputIndex) { return "label" + juce::String (inputIndex); }

bool isInputEnabledParameter (const juce::String& parameterID)
{
    for (int input = 0; input < kNumTriggerInputs; ++input)
        if (parameterID == inputParamID (input, ParamIDs::enabled))
            return true;

    return false;
}

juce::ValueTree createStateTree (juce::AudioProcessorValueTreeState& apvts,
                                 const SpectralShapers& shapers,
                                 const GainEnvelope& envelope,
                                 const SidechainLabels& labels)
{
    auto state = apvts.copyState();

    state.appendChild (shapers.toValueTree(), nullptr);
    state.appendChild (envelope.toValueTree(), nullptr);

    juce::ValueTree labelTree (sidechainLabelsType);
    for (int input = 0; input < kNumTriggerInputs; ++input)
        labelTree.setProperty (labelProperty (input), labels[(size_t) input], nullptr);
    state.appendChild (labelTree, nullptr);

    return state;
}

void writeStateBlock (const juce::ValueTree& state, juce::MemoryBlock& destination)
{
    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

std::optional<RestoredState> readStateBlock (const void* data, int sizeInBytes,
                                             const juce::AudioProcessorValueTreeState& apvts)
{
    if (data == nullptr || sizeInBytes <= 0)
        return std::nullopt;

    // A damaged or hostile project must not crash or hang the host: the text is read by the
    // hardened parser, never by the framework's.
    const auto xml = parseStateBlock (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType().toString()))
        return std::nullopt;

    return readStateDocument (*xml, apvts, apvts.processor.getParameters());
}

int readDisplayFFTOrder (const juce::ValueTree& state)
{
    return TreeNumbers::readClampedInteger (state, displayFFTOrderProperty, DisplayFeeds::kMaxOrder,
                                            DisplayFeeds::kMinOrder, DisplayFeeds::kMaxOrder);
}

bool readLookaheadDiscrete (const juce::ValueTree& state)
{
    return TreeNumbers::readSwitch (state, lookaheadDiscreteProperty, false);
}

SidechainLabels readSidechainLabels (const juce::ValueTree& labels)
{
    SidechainLabels result;
    for (int input = 0; input < kNumTriggerInputs; ++input)
        result[(size_t) input] = labels.getProperty (labelProperty (input), juce::String (input + 1)).toString();
    return result;
}

juce::ValueTree createPresetTree (juce::AudioProcessorValueTreeState& apvts,
                                  const SpectralShapers& shapers,
                                  const GainEnvelope& envelope)
{
    auto preset = apvts.copyState();

    preset.removeProperty (displayFFTOrderProperty, nullptr);
    preset.removeProperty (lookaheadDiscreteProperty, nullptr);

    const auto labels = preset.getChildWithName (sidechainLabelsType);

    if (labels.isValid())
        preset.removeChild (labels, nullptr);

    for (int i = preset.getNumChildren(); --i >= 0;)
    {
        const auto child = preset.getChild (i);

        if (child.hasType (paramType) && isInputEnabledParameter (child.getProperty (idProperty).toString()))
            preset.removeChild (i, nullptr);
    }

    preset.appendChild (shapers.toValueTree(), nullptr);
    preset.appendChild (envelope.toValueTree(), nullptr);
    preset.setProperty (presetFormatVersionProperty, presetFormatVersion, nullptr);

    return preset;
}

juce::ValueTree parametersWithPreset (juce::AudioProcessorValueTreeState& apvts, const juce::ValueTree& preset)
{
    auto state = apvts.copyState();

    for (auto child : state)
    {
        if (! child.hasType (paramType))
            continue;

        const auto parameterID = child.getProperty (idProperty).toString();

        if (isInputEnabledParameter (parameterID))
            continue;

        const auto* parameter = apvts.getParameter (parameterID);

        if (parameter == nullptr)
            continue;

        const auto entry = preset.getChildWithProperty (idProperty, parameterID);
        const auto value = entry.isValid() ? presetValueFor (*parameter, entry) : defaultValueOf (*parameter);

        child.setProperty (valueProperty, value, nullptr);
    }

    return state;
}
} // namespace StateFormat
} // namespace Quorvane
