#pragma once

#include <juce_core/juce_core.h>

namespace Quorvane
{
// True when the framework's XML reader can take the text without risk: no DTD (its entities are
// expanded recursively without a limit) and no element nesting deeper than the product's documents
// could ever need (the reader recurses once per level). Malformed text passes, so the parser can
// report it. Any thread.
bool isSafeToParse (const juce::String& text) noexcept;
} // namespace Quorvane
