#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace Quorvane
{
// Checks for XML text from outside (host state blocks, preset files) before the framework parses
// it. The framework's parser (JUCE 7.0.5) trusts its input in ways that a damaged file breaks:
// - its string keeps invalid UTF-8 as it is, and the UTF-8 iterator steps over the terminating
//   zero after a stray lead byte such as 0xff, so parsing reads past the end of the text;
// - the parser, XmlElement and ValueTree recurse once per nesting level, so a few thousand
//   nested elements (a few kilobytes of text) overflow the stack;
// - a processing instruction followed by text inside an element ("<a><?x?>t</a>") sends the
//   parser into an endless loop;
// - a document type declaration brings entity definitions, which expand recursively.
namespace UntrustedXml
{
    // Deeper than any document this product writes (four levels) by a wide margin, and far
    // below what overflows a thread's stack.
    inline constexpr int kMaxDepth = 256;

    // Any thread. True when the bytes are valid UTF-8 (up to the first zero byte, where the text
    // ends), hold no document type declaration and no processing instruction after the start of
    // the document element, and no element nests deeper than maxDepth.
    bool isSafeToParse (const void* data, std::size_t numBytes, int maxDepth = kMaxDepth);

    // Any thread. The parsed document element, or nullptr for text that is unsafe or not XML.
    std::unique_ptr<juce::XmlElement> parse (const void* data, std::size_t numBytes);
} // namespace UntrustedXml
} // namespace Quorvane
