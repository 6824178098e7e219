#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace Quorvane
{
// Reads XML text from outside (host state blocks, preset files) with expat, a strict,
// non-recursive streaming parser, and builds the framework's XmlElement from what it reports.
// The framework's own reader (JUCE 7.0.5) is never given outside text: it trusts its input,
// steps past the end of invalid UTF-8, loops forever on several kinds of malformed markup and
// expands entity definitions without bound. The framework still writes every document.
//
// What is refused, besides anything that is not well-formed XML 1.0:
// - a document type declaration (no entity of the document's own is ever expanded; the product
//   writes none);
// - nesting deeper than the limit: XmlElement, ValueTree and their conversions recurse once per
//   level, so a few thousand nested elements would overflow the stack;
// - more attributes on one element than kMaxAttributes: the framework's element and tree add
//   each attribute after searching the ones already there, so tens of thousands of them on one
//   element take seconds to read.
// Text ends at the first zero byte, as the framework's strings do. Whitespace-only text between
// elements is skipped, as the framework's reader skips it.
namespace UntrustedXml
{
    // Deeper than any document this product writes (four levels) by a wide margin, and far
    // below what overflows a thread's stack.
    inline constexpr int kMaxDepth = 256;

    // The product writes at most four attributes on an element.
    inline constexpr int kMaxAttributes = 256;

    // Any thread. The parsed document element, or nullptr for text that is refused or not XML.
    std::unique_ptr<juce::XmlElement> parse (const void* data, std::size_t numBytes, int maxDepth = kMaxDepth);
} // namespace UntrustedXml
} // namespace Quorvane
