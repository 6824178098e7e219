#include "state/UntrustedXml.h"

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

std::unique_ptr<juce::XmlElement> parse (const std::string& text, int maxDepth = UntrustedXml::kMaxDepth)
{
    return UntrustedXml::parse (text.data(), text.size(), maxDepth);
}

std::string readCorpusFile (const char* relativePath)
{
    juce::MemoryBlock data;
    const auto file = juce::File (QUORVANE_FUZZ_CORPUS_DIR).getChildFile (relativePath);
    EXPECT_TRUE (file.loadFileAsData (data)) << file.getFullPathName();
    return { static_cast<const char*> (data.getData()), data.getSize() };
}
} // namespace

TEST (UntrustedXml, ReadsDocumentsAsTheFrameworkWouldBuildThem)
{
    const std::string state = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters displayFFTOrder=\"13\" lookaheadDiscrete=\"0\">"
                              "<PARAM id=\"outputGain\" value=\"0.0\"/><GainEnvelope length=\"200.0\">"
                              "<Point time=\"0.0\" gain=\"1.0\"/></GainEnvelope><SidechainLabels label0=\"Kick &amp; &lt;Snare&gt;\"/></Parameters>";
    const auto xml = parse (state);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Parameters"));
    EXPECT_EQ (xml->getNumChildElements(), 3);
    EXPECT_EQ (xml->getAttributeName (0), "displayFFTOrder");
    EXPECT_EQ (xml->getAttributeName (1), "lookaheadDiscrete");
    EXPECT_EQ (xml->getChildElement (2)->getStringAttribute ("label0"), "Kick & <Snare>");

    // What the framework writes reads back to the same text.
    const auto written = xml->toString (juce::XmlElement::TextFormat().singleLine());
    const auto reread = parse (written.toStdString());
    ASSERT_NE (reread, nullptr);
    EXPECT_EQ (reread->toString (juce::XmlElement::TextFormat().singleLine()), written);

    // Valid multi-byte text, character references, CDATA and text between elements; whitespace
    // between elements is no text.
    const auto mixed = parse ("<a label=\"Sidechain \xc3\xa9\xe2\x82\xac &#x263a;\">\n  <b/> one <![CDATA[<two>]]> <c/>\n</a>");
    ASSERT_NE (mixed, nullptr);
    EXPECT_EQ (mixed->getStringAttribute ("label"), juce::String::fromUTF8 ("Sidechain \xc3\xa9\xe2\x82\xac \xe2\x98\xba"));
    ASSERT_EQ (mixed->getNumChildElements(), 3);
    EXPECT_TRUE (mixed->getChildElement (0)->hasTagName ("b"));
    EXPECT_EQ (mixed->getChildElement (1)->getText(), " one <two> ");
    EXPECT_TRUE (mixed->getChildElement (2)->hasTagName ("c"));

    // Children keep their order however many there are.
    std::string siblings = "<Parameters>";
    for (int i = 0; i < 50000; ++i)
        siblings += "<PARAM id=\"p" + std::to_string (i) + "\"/>";
    siblings += "</Parameters>";
    const auto many = parse (siblings);
    ASSERT_NE (many, nullptr);
    ASSERT_EQ (many->getNumChildElements(), 50000);
    EXPECT_EQ (many->getFirstChildElement()->getStringAttribute ("id"), "p0");
    EXPECT_EQ (many->getChildElement (49999)->getStringAttribute ("id"), "p49999");
}

TEST (UntrustedXml, ReadsTextOnlyUpToTheFirstZeroByte)
{
    const std::string withZero = std::string ("<a/>") + '\0' + "\xff\xff<b>";
    const auto xml = parse (withZero);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("a"));

    EXPECT_EQ (parse (std::string ("\0<a/>", 5)), nullptr);
}

TEST (UntrustedXml, RefusesWhatIsNotWellFormed)
{
    // Found by fuzzing: a closing tag cut short by 0xff bytes sent the framework's reader past the
    // end of its heap block.
    std::string cutShort = "<SpectralShapers><SpectralShape inputIndex=\"0\"><Point frequency=\"20.0\"/></";
    cutShort += std::string (40, '\xff');
    cutShort += "SpectralShape></SpectralShapers>";

    const std::string cases[] = {
        cutShort,
        "<a>\xff</a>",
        "<a>\xc3</a>",
        "<a b=\"\xe2\x82\"/>",
        "<a>\x80</a>",
        "<a/>\xf0",
        "",
        "not xml",
        "<a><b></a>",
        "<a b=\"1\" b=\"2\"/>",
        "<a/><b/>",
        "<a>\x01</a>",
        "<a b<c/>",
        "<a b=\"<?x?>\"/>",
        "<a>&undefined;</a>",
    };

    for (const auto& text : cases)
        EXPECT_EQ (parse (text), nullptr) << text;

    EXPECT_EQ (UntrustedXml::parse (nullptr, 10), nullptr);
}

TEST (UntrustedXml, RefusesNestingBeyondTheLimit)
{
    struct Case
    {
        const char* name;
        std::string text;
        int maxDepth;
        bool accepted;
    };

    const Case cases[] = {
        { "at the limit", nested (UntrustedXml::kMaxDepth), UntrustedXml::kMaxDepth, true },
        { "one past the limit", nested (UntrustedXml::kMaxDepth + 1), UntrustedXml::kMaxDepth, false },
        { "deep enough to overflow the stack", nested (200000), UntrustedXml::kMaxDepth, false },
        { "unclosed and deep", std::string ("<Parameters>") + nested (200000).substr (0, 600000), UntrustedXml::kMaxDepth, false },
        { "tags between text count", "<a>text<b>more<c>end</c></b></a>", 2, false },
        { "closed siblings do not add up", "<r>" + nested (2) + nested (2) + nested (2) + "</r>", 3, true },
        { "markup in comments, CDATA and quotes is not nesting",
          "<?xml version=\"1.0\"?><r a=\"b>c>\" b='/>'><!-- <d><e> --><![CDATA[<f><g>]]><h/></r>", 2, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (parse (c.text, c.maxDepth) != nullptr, c.accepted);
    }
}

TEST (UntrustedXml, RefusesDocumentTypesAndAttributeFloods)
{
    const std::string refused[] = {
        "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>",
        "<?xml version=\"1.0\"?><!DOCTYPE Parameters [<!ENTITY a \"xxxxxxxxxx\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><Parameters v=\"&b;\"/>",
        "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>",
        "<!DOCTYPE a><a/>",
    };

    for (const auto& text : refused)
        EXPECT_EQ (parse (text), nullptr) << text;

    const auto withAttributes = [] (int count) {
        std::string text = "<a";
        for (int i = 0; i < count; ++i)
            text += " n" + std::to_string (i) + "=\"\"";
        return text + "/>";
    };

    const auto atLimit = parse (withAttributes (UntrustedXml::kMaxAttributes));
    ASSERT_NE (atLimit, nullptr);
    EXPECT_EQ (atLimit->getNumAttributes(), UntrustedXml::kMaxAttributes);
    EXPECT_EQ (parse (withAttributes (UntrustedXml::kMaxAttributes + 1)), nullptr);
    EXPECT_EQ (parse (withAttributes (100000)), nullptr);
}

// Each of these kept the framework's reader busy for ever.
TEST (UntrustedXml, InputsThatHungTheFrameworkReaderReturn)
{
    const auto instruction = parse ("<a><?x?>t</a>");
    ASSERT_NE (instruction, nullptr);
    EXPECT_EQ (instruction->getAllSubText(), "t");

    for (const auto& malformed : {
             std::string ("<a>a><x7,??x/a=\"20.0<?xml versencoding=\"UTF-8\"?>--> <Pa\x01/mtee><a>,><>,??x/a>"),
             std::string ("<Parameters><Point time=\"2.0\" gai<<?x?a><x?\x1f><at]h?>]a<>t</t</h=\"0.0\"/></Parameters>"),
             readCorpusFile ("fuzz_untrusted_xml/xml-parser-hang.xml"),
         })
    {
        EXPECT_FALSE (malformed.empty());
        EXPECT_EQ (parse (malformed), nullptr) << malformed;
    }
}

// The framework writes a control character as "&#1;", which XML does not allow; the document must
// still read, or one odd label would lose a whole project.
TEST (UntrustedXml, ControlCharactersTheFrameworkWroteStillRead)
{
    juce::XmlElement labels ("SidechainLabels");
    labels.setAttribute ("label0", juce::String ("Kick") + juce::String::charToString (1) + "Bus");
    labels.setAttribute ("label1", "&#1; stays text");
    const auto text = labels.toString (juce::XmlElement::TextFormat().singleLine());
    ASSERT_TRUE (text.contains ("&#1;"));

    const auto xml = parse (text.toStdString());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("label0"), juce::String ("Kick") + juce::String::charToString (0xfffd) + "Bus");
    EXPECT_EQ (xml->getStringAttribute ("label1"), "&#1; stays text");

    // The replacement is written as an allowed character, so the next save reads back unchanged.
    const auto again = xml->toString (juce::XmlElement::TextFormat().singleLine());
    const auto reread = parse (again.toStdString());
    ASSERT_NE (reread, nullptr);
    EXPECT_EQ (reread->toString (juce::XmlElement::TextFormat().singleLine()), again);
}
