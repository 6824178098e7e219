#include "engine/UntrustedXml.h"

#include <gtest/gtest.h>

#include <string>

namespace UntrustedXml = Quorvane::UntrustedXml;

namespace
{
std::string nested (int levels, const std::string& inner = {})
{
    std::string text;

    for (int i = 0; i < levels; ++i)
        text += "<a>";

    text += inner;

    for (int i = 0; i < levels; ++i)
        text += "</a>";

    return text;
}

bool isSafe (const std::string& text, int maxDepth = UntrustedXml::kMaxDepth)
{
    return UntrustedXml::isSafeToParse (text.data(), text.size(), maxDepth);
}
} // namespace

TEST (UntrustedXml, RefusesInvalidUtf8ThatMakesTheParserReadPastTheText)
{
    // Found by fuzzing: a closing tag cut short by 0xff bytes sent XmlDocument past the end of
    // its heap block.
    std::string text = "<SpectralShapers><SpectralShape inputIndex=\"0\"><Point frequency=\"20.0\"/></";
    text += std::string (40, '\xff');
    text += "SpectralShape></SpectralShapers>";

    EXPECT_FALSE (isSafe (text));
    EXPECT_EQ (UntrustedXml::parse (text.data(), text.size()), nullptr);

    for (const auto* bad : { "<a>\xff</a>", "<a>\xc3</a>", "<a b=\"\xe2\x82\"/>", "<a>\x80</a>", "<a/>\xf0" })
    {
        SCOPED_TRACE (bad);
        EXPECT_FALSE (isSafe (bad));
    }

    // Valid multi-byte text is fine, and bytes after a zero byte are never parsed.
    const std::string good = "<a label=\"Sidechain \xc3\xa9\xe2\x82\xac\"/>";
    ASSERT_TRUE (isSafe (good));
    const auto xml = UntrustedXml::parse (good.data(), good.size());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("label"), juce::String::fromUTF8 ("Sidechain \xc3\xa9\xe2\x82\xac"));

    const std::string withZero = std::string ("<a/>") + '\0' + "\xff\xff";
    EXPECT_TRUE (isSafe (withZero));
}

TEST (UntrustedXml, RefusesNestingBeyondTheLimit)
{
    struct Case
    {
        const char* name;
        std::string text;
        int maxDepth;
        bool safe;
    };

    std::string manySiblings = "<Parameters>";
    for (int i = 0; i < 20000; ++i)
        manySiblings += "<PARAM id=\"x\" value=\"1.0\"/>";
    manySiblings += "</Parameters>";

    const Case cases[] = {
        { "at the limit", nested (UntrustedXml::kMaxDepth), UntrustedXml::kMaxDepth, true },
        { "one past the limit", nested (UntrustedXml::kMaxDepth + 1), UntrustedXml::kMaxDepth, false },
        { "deep enough to overflow the stack", nested (200000), UntrustedXml::kMaxDepth, false },
        { "tags between text count", "<a>text<b>more<c>end</c></b></a>", 2, false },
        { "self-closing siblings do not add up", manySiblings, UntrustedXml::kMaxDepth, true },
        { "closed siblings do not add up", nested (3) + nested (3) + nested (3), 3, true },
        { "markup in comments, CDATA and quotes is not nesting",
          "<?xml version=\"1.0\"?><r a=\"b>c>\" b='/>'><!-- <d><e> --><![CDATA[<f><g>]]><h/></r>", 1, true },
        { "a quoted slash does not close the tag", "<r><s a=\"/\"><t/></s></r>", 2, true },
        { "the same one level deeper", "<r><s a=\"/\"><t></t></s></r>", 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (isSafe (c.text, c.maxDepth), c.safe);
    }

    EXPECT_EQ (UntrustedXml::parse (cases[2].text.data(), cases[2].text.size()), nullptr);
}

TEST (UntrustedXml, RefusesMarkupThatHangsOrExpandsTheParser)
{
    // Found by fuzzing: the parser loops forever on a processing instruction followed by text
    // inside an element. Parsing this unchecked would never return.
    const std::string hang = "<a><?x?>t</a>";
    EXPECT_FALSE (isSafe (hang));
    EXPECT_EQ (UntrustedXml::parse (hang.data(), hang.size()), nullptr);

    const std::pair<const char*, bool> cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <a>t</a>", true },
        { "<?xml version=\"1.0\"?><?style x?><a/>", true },
        { "<a><?x?></a>", false },
        { "<a/><?x?>", false },
        { "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", false },
        { "<a><!ELEMENT b></a>", false },
        { "<a><!-- <?x?> <!DOCTYPE --></a>", true },
        { "<a b=\"&lt;?x?&gt;\"/>", true },
        { "<a b=\"<?x?>\"/>", false },
        // Found by fuzzing: a processing instruction inside an attribute value of a malformed tag.
        { "<a>a><x7,??x/a=\"20.0<?xml versencoding=\"UTF-8\"?>--> <Pa\x01/mtee><a>,><>,??x/a>", false },
        // Found by fuzzing a state block: markup inside a tag, followed by a processing instruction.
        { "<Parameters><Point time=\"2.0\" gai<<?x?a><x?\x1f><at]h?>]a<>t</t</h=\"0.0\"/></Parameters>", false },
        { "<a b<c/>", false },
    };

    for (const auto& [text, safe] : cases)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (isSafe (text), safe);
    }
}

TEST (UntrustedXml, ParsesOrdinaryDocuments)
{
    const std::string state = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters displayFFTOrder=\"13\">"
                              "<PARAM id=\"outputGain\" value=\"0.0\"/><GainEnvelope length=\"200.0\">"
                              "<Point time=\"0.0\" gain=\"1.0\"/></GainEnvelope><SidechainLabels label0=\"SC\"/></Parameters>";
    const auto xml = UntrustedXml::parse (state.data(), state.size());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Parameters"));
    EXPECT_EQ (xml->getNumChildElements(), 3);

    for (const std::string& notXml : { std::string(), std::string ("not xml"), std::string ("<a><b></a>") })
        EXPECT_EQ (UntrustedXml::parse (notXml.data(), notXml.size()), nullptr) << notXml;

    EXPECT_EQ (UntrustedXml::parse (nullptr, 10), nullptr);
}
