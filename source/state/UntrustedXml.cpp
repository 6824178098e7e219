#include "UntrustedXml.h"

#include <expat.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace Quorvane
{
namespace UntrustedXml
{
    namespace
    {
        // Builds the element tree from expat's events without recursion. An open element keeps its
        // children in a list until it closes and then links them in, because appending to an
        // XmlElement walks all its children first.
        class TreeBuilder
        {
        public:
            TreeBuilder (XML_Parser parserToStop, int maxDepthToAllow)
                : parser (parserToStop), maxDepth (maxDepthToAllow)
            {
            }

            std::unique_ptr<juce::XmlElement> takeResult()
            {
                if (refused || ! open.empty())
                    return nullptr;

                return std::move (root);
            }

            static void XMLCALL startElement (void* builder, const XML_Char* name, const XML_Char** attributes)
            {
                static_cast<TreeBuilder*> (builder)->guarded ([&] (TreeBuilder& b) { b.start (name, attributes); });
            }

            static void XMLCALL endElement (void* builder, const XML_Char*)
            {
                static_cast<TreeBuilder*> (builder)->guarded ([] (TreeBuilder& b) { b.end(); });
            }

            static void XMLCALL characterData (void* builder, const XML_Char* text, int length)
            {
                static_cast<TreeBuilder*> (builder)->guarded ([&] (TreeBuilder& b) {
                    if (! b.open.empty())
                        b.open.back().text.append (text, (std::size_t) length);
                });
            }

            static void XMLCALL startDoctype (void* builder, const XML_Char*, const XML_Char*, const XML_Char*, int)
            {
                static_cast<TreeBuilder*> (builder)->refuse();
            }

        private:
            struct OpenElement
            {
                std::unique_ptr<juce::XmlElement> element;
                std::vector<std::unique_ptr<juce::XmlElement>> children;
                std::string text;
            };

            // Expat is C: nothing may unwind through it, so a failed allocation refuses the text.
            template <typename Handler>
            void guarded (Handler&& handler)
            {
                // Handlers can still be called for events already read after the parser was stopped.
                if (refused)
                    return;

                try
                {
                    handler (*this);
                }
                catch (...)
                {
                    refuse();
                }
            }

            void refuse()
            {
                if (! refused)
                {
                    refused = true;
                    XML_StopParser (parser, XML_FALSE);
                }
            }

            void start (const XML_Char* name, const XML_Char** attributes)
            {
                if ((int) open.size() >= maxDepth)
                    return refuse();

                if (! open.empty())
                    addPendingText (open.back());

                auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
                int numAttributes = 0;

                for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
                {
                    if (++numAttributes > kMaxAttributes)
                        return refuse();

                    element->setAttribute (juce::Identifier (juce::String::fromUTF8 (attribute[0])),
                                           juce::String::fromUTF8 (attribute[1]));
                }

                open.push_back ({ std::move (element), {}, {} });
            }

            void end()
            {
                auto& closing = open.back();
                addPendingText (closing);

                // Prepending in reverse keeps the document order at a constant cost per child.
                for (auto child = closing.children.rbegin(); child != closing.children.rend(); ++child)
                    closing.element->prependChildElement (child->release());

                auto element = std::move (closing.element);
                open.pop_back();

                if (open.empty())
                    root = std::move (element);
                else
                    open.back().children.push_back (std::move (element));
            }

            static void addPendingText (OpenElement& element)
            {
                if (element.text.empty())
                    return;

                const auto text = juce::String::fromUTF8 (element.text.data(), (int) element.text.size());
                element.text.clear();

                if (text.containsNonWhitespaceChars())
                    element.children.push_back (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (text)));
            }

            XML_Parser parser;
            const int maxDepth;
            bool refused = false;
            std::vector<OpenElement> open;
            std::unique_ptr<juce::XmlElement> root;
        };

        struct ParserDeleter
        {
            void operator() (XML_Parser parser) const { XML_ParserFree (parser); }
        };

        struct ParseResult
        {
            std::unique_ptr<juce::XmlElement> element;
            XML_Error error = XML_ERROR_NONE;
        };

        ParseResult parseText (const char* text, int length, int maxDepth)
        {
            // The named encoding overrides any the document declares: the text is always UTF-8,
            // as the framework writes and reads it.
            const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));

            if (parser == nullptr)
                return {};

            TreeBuilder builder (parser.get(), maxDepth);
            XML_SetUserData (parser.get(), &builder);
            XML_SetElementHandler (parser.get(), TreeBuilder::startElement, TreeBuilder::endElement);
            XML_SetCharacterDataHandler (parser.get(), TreeBuilder::characterData);
            XML_SetStartDoctypeDeclHandler (parser.get(), TreeBuilder::startDoctype);

            if (XML_Parse (parser.get(), text, length, XML_TRUE) != XML_STATUS_OK)
                return { nullptr, XML_GetErrorCode (parser.get()) };

            return { builder.takeResult(), XML_ERROR_NONE };
        }

        bool isXmlCharacter (std::uint32_t c)
        {
            return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
                   || (c >= 0x10000 && c <= 0x10ffff);
        }

        // The framework writes a control character in a text as a numeric character reference
        // ("&#1;"), which XML 1.0 does not allow, so a label holding one would make the whole
        // document unreadable. Such references become U+FFFD; nullopt when there is none.
        std::optional<std::string> withForbiddenReferencesReplaced (const char* text, std::size_t length)
        {
            std::string result;
            bool replaced = false;
            std::size_t copiedUpTo = 0;

            for (std::size_t i = 0; i + 3 < length; ++i)
            {
                if (text[i] != '&' || text[i + 1] != '#')
                    continue;

                const auto hex = text[i + 2] == 'x';
                auto j = i + (hex ? 3 : 2);
                std::uint32_t value = 0;
                const auto digitsStart = j;

                for (; j < length; ++j)
                {
                    const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[j]);

                    if (digit < 0 || (! hex && digit > 9))
                        break;

                    value = juce::jmin<std::uint32_t> (value * (hex ? 16u : 10u) + (std::uint32_t) digit, 0x110000u);
                }

                if (j == digitsStart || j >= length || text[j] != ';' || isXmlCharacter (value))
                    continue;

                result.append (text + copiedUpTo, i - copiedUpTo);
                result += "&#xfffd;";
                copiedUpTo = j + 1;
                replaced = true;
                i = j;
            }

            if (! replaced)
                return std::nullopt;

            result.append (text + copiedUpTo, length - copiedUpTo);
            return result;
        }
    } // namespace

    std::unique_ptr<juce::XmlElement> parse (const void* data, std::size_t numBytes, int maxDepth)
    {
        if (data == nullptr)
            return nullptr;

        const auto* text = static_cast<const char*> (data);

        // The framework's string ends at the first zero byte; nothing after it is read.
        if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, numBytes)))
            numBytes = (std::size_t) (zero - text);

        if (numBytes == 0 || numBytes > (std::size_t) std::numeric_limits<int>::max())
            return nullptr;

        auto result = parseText (text, (int) numBytes, maxDepth);

        if (result.error == XML_ERROR_BAD_CHAR_REF)
            if (const auto repaired = withForbiddenReferencesReplaced (text, numBytes))
                if (repaired->size() <= (std::size_t) std::numeric_limits<int>::max())
                    result = parseText (repaired->data(), (int) repaired->size(), maxDepth);

        return std::move (result.element);
    }
} // namespace UntrustedXml
} // namespace Quorvane
