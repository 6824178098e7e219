#include "UntrustedXml.h"

#include <cstring>
#include <limits>

namespace Quorvane
{
namespace UntrustedXml
{
    namespace
    {
        // Position of the first occurrence of the marker at or after from, or end.
        std::size_t find (const char* text, std::size_t from, std::size_t end, const char* marker)
        {
            const auto markerLength = std::strlen (marker);

            for (auto i = from; i + markerLength <= end; ++i)
                if (std::memcmp (text + i, marker, markerLength) == 0)
                    return i;

            return end;
        }

        bool startsWith (const char* text, std::size_t at, std::size_t end, const char* marker)
        {
            const auto markerLength = std::strlen (marker);
            return at + markerLength <= end && std::memcmp (text + at, marker, markerLength) == 0;
        }

        // Follows the markup the way the parser descends: an opening tag that does not close
        // itself goes one level down, a closing tag one up. Comments, CDATA and quoted attribute
        // values are skipped, so a '<' or '>' inside them counts for nothing. Refuses document
        // type declarations (entity definitions expand recursively and can name outside files)
        // and processing instructions inside the document element (the parser loops forever on
        // one followed by text, as in "<a><?x?>t</a>"); this product writes neither.
        bool isSafeMarkup (const char* text, std::size_t end, int maxDepth)
        {
            int depth = 0;
            bool insideDocument = false;

            for (std::size_t i = 0; i < end; ++i)
            {
                if (text[i] != '<')
                    continue;

                if (startsWith (text, i, end, "<!--"))
                {
                    i = find (text, i + 4, end, "-->") + 2;
                    continue;
                }

                if (startsWith (text, i, end, "<![CDATA["))
                {
                    i = find (text, i + 9, end, "]]>") + 2;
                    continue;
                }

                const auto next = i + 1 < end ? text[i + 1] : '\0';

                if (next == '!' || (next == '?' && insideDocument))
                    return false;

                if (next == '?' || next == '/')
                {
                    if (next == '/')
                        depth = juce::jmax (0, depth - 1);

                    i = find (text, i + 1, end, ">");
                    continue;
                }

                insideDocument = true;
                auto j = i + 1;
                char quote = 0;

                for (; j < end; ++j)
                {
                    const auto c = text[j];

                    if (quote != 0)
                    {
                        // A raw '<' is not allowed in an attribute value (the product writes
                        // "&lt;"), and the parser can loop on what follows it.
                        if (c == '<')
                            return false;
                        if (c == quote)
                            quote = 0;
                    }
                    else if (c == '"' || c == '\'')
                    {
                        quote = c;
                    }
                    else if (c == '>')
                    {
                        break;
                    }
                    else if (c == '<')
                    {
                        // Markup inside a tag is malformed, and the parser can loop forever on
                        // what follows it (a processing instruction, found by fuzzing).
                        return false;
                    }
                }

                if (j >= end || text[j - 1] != '/')
                    if (++depth > maxDepth)
                        return false;

                i = j;
            }

            return true;
        }
    } // namespace

    bool isSafeToParse (const void* data, std::size_t numBytes, int maxDepth)
    {
        if (data == nullptr || numBytes > (std::size_t) std::numeric_limits<int>::max())
            return false;

        const auto* text = static_cast<const char*> (data);

        if (! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (numBytes)))
            return false;

        // The framework's string ends at the first zero byte; nothing after it is parsed.
        const auto* zero = static_cast<const char*> (std::memchr (text, 0, numBytes));
        const auto end = zero != nullptr ? static_cast<std::size_t> (zero - text) : numBytes;

        return isSafeMarkup (text, end, maxDepth);
    }

    std::unique_ptr<juce::XmlElement> parse (const void* data, std::size_t numBytes)
    {
        if (numBytes == 0 || ! isSafeToParse (data, numBytes))
            return nullptr;

        return juce::XmlDocument::parse (juce::String::fromUTF8 (static_cast<const char*> (data), static_cast<int> (numBytes)));
    }
} // namespace UntrustedXml
} // namespace Quorvane
