#include "FuzzSupport.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
// With a small limit the fuzzer can reach it inside short inputs: whatever the reader accepts must
// really nest no deeper, or a deep document would reach the framework's recursive code.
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
    const auto xml = Quorvane::UntrustedXml::parse (data, size, kTestDepth);

    if (xml == nullptr)
        return 0;

    QuorvaneFuzz::require (depthOf (*xml) <= kTestDepth, "parsed depth within the limit");

    // The framework writes the tree made of what was read; reading that text back must give the
    // same tree, or a saved state or preset would change each time it is loaded and saved again.
    // Text is left out, as the tree leaves it out.
    const auto text = QuorvaneFuzz::singleLine (juce::ValueTree::fromXml (*xml));
    const auto utf8 = text.toUTF8();
    const auto again = Quorvane::UntrustedXml::parse (utf8.getAddress(), utf8.sizeInBytes() - 1, kTestDepth);
    QuorvaneFuzz::require (again != nullptr, "written text reads back");
    QuorvaneFuzz::require (QuorvaneFuzz::singleLine (juce::ValueTree::fromXml (*again)) == text,
                           "written text reads back unchanged");
    return 0;
}
