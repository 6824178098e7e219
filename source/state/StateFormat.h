#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

#include "engine/GainEnvelope.h"
#include "engine/SpectralShapers.h"
#include "engine/TriggerInputs.h"

namespace Quorvane
{
// The one home of the session state block and the preset document: the names they use, reading and
// writing the block, the conversion between the parameter tree and a preset, and what a project keeps
// that a preset does not. Saved projects and preset files depend on every name here: never rename one.
//
// A state block is the framework's binary XML envelope around the parameter tree ("Parameters"),
// whose root carries "displayFFTOrder" and "lookaheadDiscrete" and which holds one PARAM per
// parameter, then "SpectralShapers", "GainEnvelope" and "SidechainLabels". A preset is the same tree
// without the project-only parts (the two root properties, the labels and the inputs' "_enabled"
// switches), with "presetFormatVersion" on its root.
namespace StateFormat
{
    inline const juce::Identifier paramType { "PARAM" };
    inline const juce::Identifier idProperty { "id" };
    inline const juce::Identifier valueProperty { "value" };

    // Kept in the host's project, never in presets.
    inline const juce::Identifier displayFFTOrderProperty { "displayFFTOrder" };
    inline const juce::Identifier lookaheadDiscreteProperty { "lookaheadDiscrete" };
    inline const juce::Identifier sidechainLabelsType { "SidechainLabels" };

    inline const juce::Identifier presetFormatVersionProperty { "presetFormatVersion" };
    inline constexpr int presetFormatVersion = 1;

    using SidechainLabels = std::array<juce::String, (size_t) kNumTriggerInputs>;

    // Any thread. "label" + input index: one input's sidechain label in "SidechainLabels".
    juce::Identifier labelProperty (int inputIndex);

    // Any thread. True for "input" + i + "_enabled" with i a trigger input index: the switch a project
    // keeps and a preset neither stores nor changes.
    bool isInputEnabledParameter (const juce::String& parameterID);

    //==============================================================================
    // Message thread. The tree a state block holds: a copy of the parameter tree with the models and
    // the labels appended.
    juce::ValueTree createStateTree (juce::AudioProcessorValueTreeState& apvts,
                                     const SpectralShapers& shapers,
                                     const GainEnvelope& envelope,
                                     const SidechainLabels& labels);

    // Any thread. Writes a state tree as a state block.
    void writeStateBlock (const juce::ValueTree& state, juce::MemoryBlock& destination);

    // What a state block restores, rebuilt from the parts this format defines, so that whatever a
    // damaged block holds, save -> restore -> save gives the same bytes from the first restore on:
    // - one PARAM per parameter, in the order the parameter tree creates them (ascending ID), with
    //   only "id" and "value"; PARAM elements for unknown IDs and repeated ones are dropped;
    // - the first "SpectralShapers", "GainEnvelope" and "SidechainLabels" child each, handed back
    //   separately (invalid when the block has none); any further one is dropped (left in the tree,
    //   it would be read by the next restore in place of the one saved after it);
    // - the root's attributes and its other children, kept as they are: a later version may have
    //   written them, they are written once by the next save and replaced by the next restore.
    //   A child of another type whose "id" names a parameter is dropped: the parameter tree would
    //   take it as that parameter's element.
    struct RestoredState
    {
        juce::ValueTree parameters, shapers, envelope, labels;
    };

    // Message thread. Reads a state block with the hardened XML reader; nothing when the block is
    // damaged or is not a state of this parameter tree.
    std::optional<RestoredState> readStateBlock (const void* data, int sizeInBytes,
                                                 const juce::AudioProcessorValueTreeState& apvts);

    // Any thread. The analyzer's FFT order that a parameter tree's root holds, limited to the orders
    // the analyzer has; the largest when the root has none or one that is not a number.
    int readDisplayFFTOrder (const juce::ValueTree& state);

    // Any thread. The lookahead step mode that a parameter tree's root holds; off when the root has
    // none or one that is not a number.
    bool readLookaheadDiscrete (const juce::ValueTree& state);

    // Message thread. The labels a "SidechainLabels" tree holds; an input without one is labelled by
    // its number from 1.
    SidechainLabels readSidechainLabels (const juce::ValueTree& labels);

    //==============================================================================
    // Message thread. The preset document for the current settings, as a preset file stores it.
    juce::ValueTree createPresetTree (juce::AudioProcessorValueTreeState& apvts,
                                      const SpectralShapers& shapers,
                                      const GainEnvelope& envelope);

    // Message thread. A copy of the parameter tree with every parameter's value taken from the preset
    // (the inputs' "_enabled" switches excepted; a parameter the preset lacks to its default; NaN to
    // the default; everything else limited to the range), ready for replaceState.
    juce::ValueTree parametersWithPreset (juce::AudioProcessorValueTreeState& apvts,
                                          const juce::ValueTree& preset);
} // namespace StateFormat
} // namespace Quorvane
