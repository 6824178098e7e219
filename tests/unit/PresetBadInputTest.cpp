#include "PresetTestSupport.h"

#include <cmath>

namespace Quorvane::PresetTests
{
namespace
{
    const juce::String releaseID = inputParamID (0, ParamIDs::releaseTime);
    const juce::String shapeID = inputParamID (0, ParamIDs::releaseShape);

    juce::StringArray entriesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            names.add (f.getRelativePathFrom (folder));
        names.sort (false);
        return names;
    }

    juce::MemoryBlock textBlock (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    juce::String presetWith (const juce::String& parameterID, const juce::String& value)
    {
        return "<Parameters><PARAM id=\"" + parameterID + "\" value=\"" + value + "\"/></Parameters>";
    }
} // namespace

using PresetBadInputTest = PresetFixture;

//==============================================================================
struct NameCase
{
    const char* label;
    juce::String name;
    juce::String fileName; // empty: refused
};

class PresetNameTest : public PresetBadInputTest,
                       public testing::WithParamInterface<NameCase>
{
};

TEST_P (PresetNameTest, FileLandsInThePresetFolderUnderItsLegalNameOrIsRefused)
{
    const auto& c = GetParam();

    // Files just outside the preset folder that a path in a name might reach.
    const auto outside = appData.getRoot().getChildFile ("escape.quorvane");
    ASSERT_TRUE (outside.replaceWithText ("outside"));
    ASSERT_TRUE (presetFolder().createDirectory().wasOk());
    setParameter (processor, releaseID, 400.0f);

    const auto saved = manager.savePreset (c.name);

    if (c.fileName.isEmpty())
    {
        EXPECT_FALSE (saved);
        EXPECT_TRUE (manager.getCurrentPresetName().isEmpty());
        EXPECT_TRUE (manager.isModified());
        EXPECT_EQ (currentChanges, 0);
        EXPECT_FALSE (manager.loadUserPreset (c.name));
        EXPECT_FALSE (manager.deletePreset (c.name));
    }
    else
    {
        ASSERT_TRUE (saved);
        EXPECT_EQ (entriesIn (presetFolder()), juce::StringArray ({ c.fileName }));
        EXPECT_EQ (manager.getCurrentPresetName(), c.name.trim());
        EXPECT_EQ (manager.getUserPresetNames(), juce::StringArray ({ c.fileName.upToLastOccurrenceOf (".", false, false) }));

        setParameter (processor, releaseID, 40.0f);
        EXPECT_TRUE (manager.loadUserPreset (c.name.trim()));
        EXPECT_EQ (parameterValue (processor, releaseID), 400.0f);

        EXPECT_TRUE (manager.deletePreset (c.name.trim()));
        EXPECT_TRUE (entriesIn (presetFolder()).isEmpty());
    }

    EXPECT_EQ (entriesIn (appData.getRoot()), juce::StringArray ({ "Quorvane", "Quorvane/Presets", "escape.quorvane" }));
    EXPECT_EQ (outside.loadFileAsString(), "outside");
}

INSTANTIATE_TEST_SUITE_P (
    Names,
    PresetNameTest,
    testing::Values (
        NameCase { "Empty", "", {} },
        NameCase { "Blanks", "   \t ", {} },
        NameCase { "OnlyIllegalCharacters", "\\/:*?\"<>|", {} },
        NameCase { "Dot", ".", {} },
        NameCase { "DotDot", "..", {} },
        NameCase { "DotDotSlash", "../", {} },
        NameCase { "Surrounded", "  Lead  ", "Lead.quorvane" },
        NameCase { "Colon", "Bass: Heavy", "Bass Heavy.quorvane" },
        NameCase { "ParentPath", "../escape", "..escape.quorvane" },
        NameCase { "WindowsParentPath", "..\\..\\escape", "....escape.quorvane" },
        NameCase { "AbsolutePath", "/tmp/escape", "tmpescape.quorvane" },
        NameCase { "DrivePath", "C:\\escape", "Cescape.quorvane" },
        NameCase { "HomeTilde", "~", "~.quorvane" },
        NameCase { "HomeTildePath", "~/escape", "~escape.quorvane" },
        NameCase { "ControlCharacter", juce::String ("a") + juce::String::charToString (1) + "b", juce::String ("a") + juce::String::charToString (1) + "b.quorvane" },
        NameCase { "NonAscii", juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xb6\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac")), juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xb6\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac.quorvane")) },
        NameCase { "ThreeHundredCharacters", juce::String::repeatedString ("x", 300), juce::String::repeatedString ("x", 128) + ".quorvane" }),
    [] (const testing::TestParamInfo<NameCase>& paramInfo) { return std::string (paramInfo.param.label); });

//==============================================================================
struct FileCase
{
    const char* label;
    std::function<juce::MemoryBlock()> content;
    bool loads;
};

class PresetFileContentTest : public PresetBadInputTest,
                              public testing::WithParamInterface<FileCase>
{
};

TEST_P (PresetFileContentTest, LoadsOrFailsWithoutChangingAnything)
{
    const auto& c = GetParam();
    const auto file = presetFolder().getChildFile ("Bad.quorvane");
    ASSERT_TRUE (presetFolder().createDirectory().wasOk());
    const auto content = c.content();
    ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));

    ASSERT_TRUE (manager.loadFactoryPreset ("Sub Ducker"));
    setParameter (processor, releaseID, 321.0f);
    const auto stateBefore = processor.apvts.copyState();
    currentChanges = 0;

    EXPECT_EQ (manager.loadUserPreset ("Bad"), c.loads);

    if (! c.loads)
    {
        EXPECT_TRUE (processor.apvts.copyState().isEquivalentTo (stateBefore));
        EXPECT_EQ (manager.getCurrentPresetName(), "Sub Ducker");
        EXPECT_TRUE (manager.isCurrentFactory());
        EXPECT_TRUE (manager.isModified());
        EXPECT_EQ (currentChanges, 0);
    }

    for (auto* p : processor.getParameters())
        EXPECT_TRUE (std::isfinite (p->getValue()));
}

INSTANTIATE_TEST_SUITE_P (
    Files,
    PresetFileContentTest,
    testing::Values (
        FileCase { "Empty", [] { return juce::MemoryBlock(); }, false },
        FileCase { "NotXml", [] { return textBlock ("just some words"); }, false },
        FileCase { "Truncated", [] { return textBlock ("<Parameters><PARAM id=\"outputGain\" val"); }, false },
        FileCase { "BinaryNoise", [] {
                      juce::MemoryBlock block (4096);
                      juce::Random random (7);
                      random.fillBitsRandomly (block.getData(), block.getSize());
                      return block; },
                   false },
        FileCase { "DeeplyNested", [] { return textBlock (juce::String::repeatedString ("<a>", 20000) + juce::String::repeatedString ("</a>", 20000)); }, false },
        FileCase { "RecursiveEntity", [] { return textBlock ("<!DOCTYPE x [<!ENTITY a \"&xa;\">]><Parameters v=\"&a;\"/>"); }, false },
        FileCase { "LargerThanOneMebibyte", [] { return textBlock ("<Parameters><!--" + juce::String::repeatedString ("x", 1024 * 1024) + "--></Parameters>"); }, false },
        FileCase { "OtherRoot", [] { return textBlock ("<Whatever/>"); }, true },
        FileCase { "ThousandsOfChildren", [] { return textBlock ("<Parameters>" + juce::String::repeatedString ("<PARAM id=\"unknown\" value=\"1.0\"/>", 5000) + "</Parameters>"); }, true },
        FileCase { "Utf16WithByteOrderMark", [] {
                      juce::MemoryOutputStream out;
                      out.writeText (presetWith (releaseID, "50.0"), true, true, nullptr);
                      return out.getMemoryBlock(); },
                   true }),
    [] (const testing::TestParamInfo<FileCase>& paramInfo) { return std::string (paramInfo.param.label); });

//==============================================================================
struct ValueCase
{
    const char* label;
    juce::String id, text;
    float expected;
};

class PresetValueTest : public PresetBadInputTest,
                        public testing::WithParamInterface<ValueCase>
{
};

TEST_P (PresetValueTest, OddValuesAreLimitedToTheParameter)
{
    const auto& c = GetParam();
    ASSERT_TRUE (presetFolder().createDirectory().wasOk());
    ASSERT_TRUE (presetFolder().getChildFile ("Odd.quorvane").replaceWithText (presetWith (c.id, c.text)));

    ASSERT_TRUE (manager.loadUserPreset ("Odd"));
    EXPECT_EQ (parameterValue (processor, c.id), c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    Values,
    PresetValueTest,
    testing::Values (
        ValueCase { "Text", releaseID, "loud", 35.0f },
        ValueCase { "LeadingNumber", releaseID, "250ms", 35.0f },
        ValueCase { "NaN", releaseID, "nan", 35.0f },
        ValueCase { "AboveRange", releaseID, "1e30", 2000.0f },
        ValueCase { "PositiveInfinity", releaseID, "inf", 35.0f },
        ValueCase { "NegativeInfinity", releaseID, "-inf", 35.0f },
        ValueCase { "ChoicePastTheEnd", shapeID, "99", 5.0f },
        ValueCase { "NegativeChoice", shapeID, "-3", 0.0f },
        ValueCase { "SwitchAboveOne", ParamIDs::pumpEnabled, "7", 1.0f }),
    [] (const testing::TestParamInfo<ValueCase>& paramInfo) { return std::string (paramInfo.param.label); });

//==============================================================================
TEST_F (PresetBadInputTest, AFolderThatCannotBeCreatedFailsTheSaveAndChangesNothing)
{
    // A plain file where the product's folder should be.
    ASSERT_TRUE (appData.getRoot().getChildFile ("Quorvane").replaceWithText ("in the way"));
    ASSERT_TRUE (manager.loadFactoryPreset ("Sub Ducker"));
    setParameter (processor, releaseID, 500.0f);
    listChanges = currentChanges = 0;

    EXPECT_FALSE (manager.savePreset ("Blocked"));

    EXPECT_EQ (manager.getCurrentPresetName(), "Sub Ducker");
    EXPECT_TRUE (manager.isCurrentFactory());
    EXPECT_TRUE (manager.isModified());
    EXPECT_EQ (listChanges, 0);
    EXPECT_EQ (currentChanges, 0);
    EXPECT_EQ (appData.getRoot().getChildFile ("Quorvane").loadFileAsString(), "in the way");
}

TEST_F (PresetBadInputTest, AFailedWriteLeavesNoFileBehindAndChangesNothing)
{
    // A folder of the preset's file name, with something in it, cannot be replaced by a file.
    const auto inTheWay = presetFolder().getChildFile ("Taken.quorvane");
    ASSERT_TRUE (inTheWay.createDirectory().wasOk());
    ASSERT_TRUE (inTheWay.getChildFile ("keep.txt").replaceWithText ("kept"));
    setParameter (processor, releaseID, 500.0f);

    EXPECT_FALSE (manager.savePreset ("Taken"));

    EXPECT_EQ (inTheWay.getChildFile ("keep.txt").loadFileAsString(), "kept");
    EXPECT_EQ (entriesIn (presetFolder()), juce::StringArray ({ "Taken.quorvane", "Taken.quorvane/keep.txt" }));
    EXPECT_TRUE (manager.getCurrentPresetName().isEmpty());
    EXPECT_TRUE (manager.isModified());
    EXPECT_FALSE (manager.deletePreset ("Taken")) << "only files are deleted";
    EXPECT_TRUE (inTheWay.isDirectory());
}

TEST_F (PresetBadInputTest, SavingOverAnExistingFileReplacesItWhole)
{
    const auto file = presetFolder().getChildFile ("Again.quorvane");
    ASSERT_TRUE (presetFolder().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("older and much longer content ", 2000)));

    setParameter (processor, releaseID, 640.0f);
    ASSERT_TRUE (manager.savePreset ("Again"));

    juce::MemoryOutputStream expected;
    PresetManager::writePresetText (manager.createPresetTree(), expected);
    EXPECT_TRUE (readFile (file) == expected.getMemoryBlock());
    EXPECT_EQ (entriesIn (presetFolder()), juce::StringArray ({ "Again.quorvane" })) << "no temporary file is left";
}
} // namespace Quorvane::PresetTests
