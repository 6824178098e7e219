#pragma once

#include "state/UntrustedXml.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Every fuzz target defines this entry point; libFuzzer provides main.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace QuorvaneFuzz
{
// Arbitrary bytes read the way the product reads a preset file or state text: checked, parsed as
// XML, turned into a tree. Anything refused gives an invalid tree, which the readers must accept.
inline juce::ValueTree parseTree (const std::uint8_t* data, std::size_t size)
{
    if (auto xml = Quorvane::UntrustedXml::parse (data, size))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

inline juce::String singleLine (const juce::ValueTree& tree)
{
    return tree.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// A broken invariant is a finding: abort so libFuzzer keeps the input as a crash artifact.
inline void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}
} // namespace QuorvaneFuzz
