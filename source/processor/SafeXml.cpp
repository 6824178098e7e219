#include "processor/SafeXml.h"

#include <cstring>

namespace Quorvane
{
// Presets and state blocks need four levels (Parameters, SpectralShapers, SpectralShape, Point). The framework's
// XML reader recurses once per level, so a file of a few thousand nested tags would overflow the stack.
constexpr int maxElementDepth = 32;

static bool skipPast (juce::CharPointer_UTF8& text, const char* terminator) noexcept
{
    const auto position = text.indexOf (juce::CharPointer_ASCII (terminator));

    if (position < 0)
        return false;

    text += position + (int) std::strlen (terminator);
    return true;
}

static bool startsWith (juce::CharPointer_UTF8 text, const char* prefix) noexcept
{
    return juce::CharacterFunctions::compareUpTo (text, juce::CharPointer_ASCII (prefix), (int) std::strlen (prefix)) == 0;
}

// Refuses documents the framework's XML reader cannot take safely: nesting deeper than a preset ever
// needs, and any DTD, whose entities the reader expands recursively without a limit. The scan follows
// the reader's own view of markup; where the text is malformed it lets the parser report the error.
bool isSafeToParse (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    int depth = 0;

    while (! p.isEmpty())
    {
        if (p.getAndAdvance() != '<')
            continue;

        if (startsWith (p, "!--"))
        {
            if (! skipPast (p, "-->"))
                return true;
        }
        else if (startsWith (p, "![CDATA["))
        {
            if (! skipPast (p, "]]>"))
                return true;
        }
        else if (*p == '!')
        {
            return false;
        }
        else if (*p == '?')
        {
            if (! skipPast (p, "?>"))
                return true;
        }
        else if (*p == '/')
        {
            depth = juce::jmax (0, depth - 1);

            if (! skipPast (p, ">"))
                return true;
        }
        else
        {
            if (++depth > maxElementDepth)
                return false;

            juce::juce_wchar quote = 0;
            juce::juce_wchar previous = 0;

            for (;;)
            {
                if (p.isEmpty())
                    return true;

                const auto c = p.getAndAdvance();

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    if (previous == '/')
                        --depth;

                    break;
                }

                previous = c;
            }
        }
    }

    return true;
}
} // namespace Quorvane
