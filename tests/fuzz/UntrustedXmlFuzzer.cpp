#include "FuzzSupport.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
// With a small limit the fuzzer can reach it inside short inputs: whatever the check lets through
// must really nest no deeper, or the check would let a deep document reach the recursive parser.
constexpr int kTestDepth = 8;

int depthOf (const juce::XmlElement& root)
{
    int deepest = 0;
    std::vector<std::pair<const juce::XmlElement*, int>> pending { { &root, 1 } };

    while (! pending.empty())
    {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        deepest = std::max (deepest, depth);

        for (const auto* child : element->getChildIterator())
            if (! child->isTextElement())
                pending.push_back ({ child, depth + 1 });
    }

    return deepest;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (! Quorvane::UntrustedXml::isSafeToParse (data, size, kTestDepth))
        return 0;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size));

    if (const auto xml = juce::XmlDocument::parse (text))
        QuorvaneFuzz::require (depthOf (*xml) <= kTestDepth, "parsed depth within the checked limit");

    return 0;
}
