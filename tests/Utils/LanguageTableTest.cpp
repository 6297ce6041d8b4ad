/*
 * Tests CLanguageTable and the helpers TranslateString, AnsiToUtf8 and Utf8ToCodePage against the
 * built-in table resource and against XML files written during the run. Many tests use the shared
 * g_Languages, which the fixture's SetUp puts back to English and the settings block; the others
 * build a table of their own from a file path and a resource id. A lookup depends on the language
 * and block selected before it, so the selecting calls come first. Log checks read only what was
 * added after a noted position or during a capture.
 */
#include "Engine/LanguageTable.h"
#include "Engine/Log.h"
#include "Engine/XmlLimits.h"
#include "Harness/LogCapture.h"
#include "Harness/WineTestEnv.h"
#include "Utils/NestedXml.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <vector>

namespace
{
// Block tags are matched with their case: "screensaver" is refused in UnknownTagsKeepTheSelection.
const char kSettingsBlock[] = "Screensaver Settings Dialog";
const char kRendererBlock[] = "Screensaver";
const char* const kLanguages[] = {"ru", "en", "de", "fr"};
// The line break is part of the key, and KeyWithALineBreakMatches looks up this same constant.
const char kMissingHelp[] =
    "Could not find any compatible Direct3D devices.\nPlease refer to https://www.zorvane.com/support";

// The texts each program passes for translation, in the block it looks them
// up in: dialog and control texts, combo items, labels and message boxes of
// the settings program; hotkey help, loading line, tray menu, balloons and
// error boxes of the renderer. A key missing here leaves the text English.
const std::vector<std::string> kSettingsKeys = {
    "Torvella 3D Screensaver 1.0 Configuration",
    "%s %s Configuration",
    "Use desktop settings",
    "Video mode selection",
    "OK",
    "Cancel",
    "Products",
    "Please take a look at our web site for more great 3D screensavers",
    "Options",
    "Exit on mouse move",
    "Visit...",
    "Gamma control: 1.0",
    "Gamma control: %.2f",
    "Slider3",
    "Show a blank screen on all monitors",
    "Monitor selection",
    "High texture quality",
    "Monitor aspect ratio:",
    "Widescreen emulation",
    "Video options",
    "Hot air streams simulation",
    "Sound options",
    "Music volume: 100%",
    "Music volume: %.01i%%",
    "Play my music",
    "Edit Playlist...",
    "Enable sounds",
    "Sounds volume: 100%",
    "Sounds volume: %.01i%%",
    "Animated Wallpaper options",
    "Run at Windows startup",
    "Torvella options",
    "Torvella style:",
    "Rustic",
    "Traditional",
    "Victorian",
    "5:4 (most LCDs 17-19\")",
    "4:3 (CRT, most LCDs 15, 20-21\")",
    "16:9 (widescreen LCDs)",
    "16:10 (most widescreen LCDs)",
    "Autodetect",
    "Multi-monitor: %s master",
    "Playlist",
    "Add...",
    "Remove",
    "All supported files",
    "Playlist Files",
    "Can't find the main file! Please reinstall screensaver.",
    "Can't start the screensaver! Error code: %u. Please try to restart your computer.",
    "Error writing to the system registry. Please NOTE: You need to have sufficient administrative rights to run "
    "this program successfully.",
    "Error!",
    ""};
// Texts such as "Enable sounds" and "Error!" stand in both lists because a lookup searches just
// the selected block. The empty string at the end checks that an empty key has an empty text in
// each language.
const std::vector<std::string> kRendererKeys = {
    "Loading... %.1i%%",
    "- Help",
    "- Widescreen emulation",
    "- Show FPS",
    "- Mute",
    "- Take a screenshot to My Pictures",
    "- Open settings",
    "- Start/stop video recording",
    "Start",
    "Stop",
    "Restart",
    "Enable sounds",
    "Enable music",
    "Settings...",
    "Run at Windows startup",
    "Exit",
    "Wallpaper has been stopped.",
    "Can't find the resource file! Please reinstall screensaver.",
    "Error!",
    kMissingHelp,
    "No hardware-accelerated Direct3D devices were found.\nPlease refer to https://www.zorvane.com/support",
    "Could not initialize wallpaper mode. Please write us at support@zorvane.com",
    "Not enough memory.",
    "Not enough video memory for selected mode.",
    "This screensaver will now exit.",
    ""};

std::string TempFile(const char* pszName, const std::string& content)
{
    const std::string path = TestEnv::RunPath(pszName);
    // Binary mode keeps '\n' from turning into "\r\n", which would push the table padded to
    // exactly 1048576 bytes over the limit. The temporary stream closes at the end of the
    // statement, so the file is complete before a table reads it; an older file of the same name
    // is overwritten.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Lists the printf directives in their order, with flags, width and precision, so that a
// translation can be compared with its key. "Music volume: %.01i%%" gives "%.01i" and "%%", while
// the single sign ending "Music volume: 100%" gives nothing.
std::vector<std::string> FormatDirectives(const std::string& text)
{
    // Static, so the expression is compiled once and not again for each key and language.
    static const std::regex kDirective("%[-+ #0]*[0-9]*(\\.[0-9]+)?[a-zA-Z%]");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kDirective); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

std::string WindowText(HWND window)
{
    // Zeroed first, so a failed read gives an empty text. Texts longer than 255 characters are
    // cut.
    char szText[256] = {};
    GetWindowTextA(window, szText, sizeof(szText));
    return szText;
}

// Tests share g_Languages, the program's own table; each starts from what the
// program starts with.
class LanguageTableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Languages.SetLanguage("en");
        g_Languages.SetTextBlock(kSettingsBlock);
        // Taken last, so that anything the two selections log stays out of NewLog().
        m_LogStart = g_Log.GetText().size();
    }
    // The log must not become shorter during a test, since substr throws when the start lies past
    // the end.
    std::string NewLog() const { return g_Log.GetText().substr(m_LogStart); }

    size_t m_LogStart = 0;
};

TEST_F(LanguageTableTest, StartsWithTheBuiltInTableInEnglish)
{
    // The empty path leaves the resource as the source. No block is selected here, so the lookup
    // below shows which one a new table starts with.
    CLanguageTable table("", kRendererLanguageTableId);
    EXPECT_EQ(table.GetLanguageTag(), "en");
    EXPECT_EQ(table.GetLanguageName(), "English");
    EXPECT_EQ(table.GetCodePage(), 1252u);
    std::string out;
    EXPECT_TRUE(table.Translate("Cancel", &out)) << "the settings dialog's block comes first";
    EXPECT_EQ(out, "Cancel");
}

// One lookup: what to select, the key and the expected result. The pointers refer to string
// literals, so copies of a case stay valid.
struct TranslationCase
{
    const char* language;
    const char* block;
    const char* key;
    const char* expected; // bytes in the language's code page
};

// googletest finds this overload through the namespace of its argument, so it has to stay beside
// the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const TranslationCase& c, std::ostream* os)
{
    *os << c.language << " / " << c.block << " / " << c.key;
}

// Deriving from the fixture keeps its SetUp, so each case starts from the same selection whatever
// the case before it chose.
class BuiltInTranslationTest : public LanguageTableTest, public testing::WithParamInterface<TranslationCase>
{
};

TEST_P(BuiltInTranslationTest, GivesTheTextInTheLanguagesCodePage)
{
    const TranslationCase& c = GetParam();
    ASSERT_TRUE(g_Languages.SetLanguage(c.language));
    ASSERT_TRUE(g_Languages.SetTextBlock(c.block));
    std::string out;
    EXPECT_TRUE(g_Languages.Translate(c.key, &out));
    EXPECT_EQ(out, c.expected);
    // TranslateString takes no table, so the equal result shows that it follows the selection made
    // in g_Languages.
    EXPECT_EQ(TranslateString(c.key), c.expected);
}

// Letters beyond ASCII are written as escapes, so the expected bytes do not depend on the encoding
// of this source. A hex escape goes on while hex digits follow: "\xE4t" ends before the t, but a
// letter from a to f in that place would need a split literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuiltInTranslationTest,
    testing::Values(TranslationCase{"de", kSettingsBlock, "Cancel", "Abbrechen"},
                    TranslationCase{"de", kSettingsBlock, "High texture quality", "Hohe Texturqualit\xE4t"},
                    TranslationCase{"fr", kSettingsBlock, "Error!", "Erreur !"},
                    TranslationCase{"fr", kRendererBlock, "Loading... %.1i%%", "Chargement... %.1i%%"},
                    TranslationCase{"ru", kSettingsBlock, "Cancel", "\xCE\xF2\xEC\xE5\xED\xE0"},
                    TranslationCase{"ru", kRendererBlock, "- Help", "- \xD1\xEF\xF0\xE0\xE2\xEA\xE0"},
                    TranslationCase{"en", kRendererBlock, "Exit", "Exit"}));

TEST_F(LanguageTableTest, EveryKeyOfBothProgramsHasEveryLanguage)
{
    // make_pair turns the two tag arrays, which differ in length, into plain pointers. Both pairs
    // then have one type, as the braced list needs.
    for (const auto& [block, keys] :
         {std::make_pair(kSettingsBlock, kSettingsKeys), std::make_pair(kRendererBlock, kRendererKeys)})
    {
        ASSERT_TRUE(g_Languages.SetTextBlock(block));
        for (const char* pszLanguage : kLanguages)
        {
            ASSERT_TRUE(g_Languages.SetLanguage(pszLanguage));
            for (const std::string& key : keys)
            {
                SCOPED_TRACE(std::string(block) + " / " + pszLanguage + " / " + key);
                const std::wstring text = g_Languages.GetTextW(key);
                // This is the text GetTextW gives for a key it cannot find, so a gap in the table
                // ends the test here, with the trace naming block, language and key.
                ASSERT_NE(text, L"translate me!");
                EXPECT_EQ(text.empty(), key.empty());
                // Every character must exist in the code page it is shown in.
                BOOL bDefaultUsed = FALSE;
                // Without a buffer the call just counts the bytes and reports characters the code
                // page lacks. WC_NO_BEST_FIT_CHARS stops Windows from putting in a similar
                // character, which would hide such a gap.
                const int n = WideCharToMultiByte(g_Languages.GetCodePage(), WC_NO_BEST_FIT_CHARS, text.data(),
                                                  int(text.size()), nullptr, 0, nullptr, &bDefaultUsed);
                EXPECT_FALSE(bDefaultUsed);
                // The length is passed explicitly, so n counts no ending zero. For the empty key
                // the conversion gets length 0 and returns 0, which leaves this string empty and
                // bDefaultUsed at FALSE.
                std::string shown(size_t(n), '\0');
                WideCharToMultiByte(g_Languages.GetCodePage(), 0, text.data(), int(text.size()), &shown[0], n, nullptr,
                                    nullptr);
                // Translated format texts go to printf with the key's arguments.
                EXPECT_EQ(FormatDirectives(shown), FormatDirectives(key));
            }
        }
    }
}

TEST_F(LanguageTableTest, RendererTextsOnScreenStayWithinTheBitmapFontsGlyphs)
{
    // The loading line and the hotkey help are drawn with fonts that hold
    // ASCII and the bytes 192 to 255 of the language's code page only.
    ASSERT_TRUE(g_Languages.SetTextBlock(kRendererBlock));
    for (const char* pszLanguage : kLanguages)
    {
        ASSERT_TRUE(g_Languages.SetLanguage(pszLanguage));
        for (const std::string& key : kRendererKeys)
        {
            // Searching backwards from position 0 can match at the start alone, so this tests for
            // a prefix: "- " picks the hotkey help and "Loading" the loading line.
            if (key.rfind("- ", 0) != 0 && key.rfind("Loading", 0) != 0)
                continue;
            // The bytes must be unsigned: where char is signed, 0xC4 would be -60 instead of 196
            // and fail the test for 192 and above.
            for (unsigned char c : g_Languages.GetText(key))
                EXPECT_TRUE((c >= 32 && c <= 126) || c >= 192) << pszLanguage << ": " << key << " has byte " << int(c);
        }
    }
}

TEST_F(LanguageTableTest, SearchesOnlyTheSelectedBlock)
{
    std::string out;
    // SetUp selected the settings block, and this text belongs to the renderer. A failed Translate
    // returns false, hands back the key and logs it, so a program can still show the English text.
    EXPECT_FALSE(g_Languages.Translate("Wallpaper has been stopped.", &out));
    EXPECT_EQ(out, "Wallpaper has been stopped.");
    EXPECT_NE(NewLog().find("Can't translate string \"Wallpaper has been stopped.\"\n"), std::string::npos);

    ASSERT_TRUE(g_Languages.SetTextBlock(kRendererBlock));
    ASSERT_TRUE(g_Languages.SetLanguage("de"));
    EXPECT_TRUE(g_Languages.Translate("Wallpaper has been stopped.", &out));
    EXPECT_EQ(out, "Das Hintergrundbild wurde angehalten.");
}

TEST_F(LanguageTableTest, UnknownTagsKeepTheSelection)
{
    ASSERT_TRUE(g_Languages.SetLanguage("de"));
    EXPECT_FALSE(g_Languages.SetLanguage("xx"));
    // Language tags are matched with their case too, so "DE" does not select "de".
    EXPECT_FALSE(g_Languages.SetLanguage("DE"));
    EXPECT_EQ(g_Languages.GetLanguageTag(), "de");
    EXPECT_FALSE(g_Languages.SetTextBlock("screensaver"));
    EXPECT_EQ(TranslateString("Cancel"), "Abbrechen");
}

// Translate falls back to the key, but GetTextW and GetText return a fixed marker for an unknown
// one. A caller that needs the English text as fallback has to use Translate.
TEST_F(LanguageTableTest, UnknownKeyGivesTheFixedText)
{
    ASSERT_TRUE(g_Languages.SetLanguage("ru"));
    EXPECT_EQ(g_Languages.GetTextW("No such text"), L"translate me!");
    EXPECT_EQ(g_Languages.GetText("No such text"), "translate me!");
}

TEST_F(LanguageTableTest, KeyWithALineBreakMatches)
{
    ASSERT_TRUE(g_Languages.SetTextBlock(kRendererBlock));
    ASSERT_TRUE(g_Languages.SetLanguage("de"));
    const std::string out = TranslateString(kMissingHelp);
    // Compares the start of the translation up to and including its line break; what follows is
    // printed on failure but not checked.
    EXPECT_EQ(out.rfind("Es wurde kein kompatibles Direct3D-Ger\xE4t gefunden.\n", 0), 0u) << out;
}

TEST_F(LanguageTableTest, EmptyTextTranslatesSilently)
{
    for (const char* pszBlock : {kSettingsBlock, kRendererBlock})
    {
        ASSERT_TRUE(g_Languages.SetTextBlock(pszBlock));
        EXPECT_EQ(TranslateString(""), "");
    }
    // An unknown key adds a line to the log, but an empty text must not.
    EXPECT_EQ(NewLog(), "");
}

TEST_F(LanguageTableTest, BrokenTableFileFallsBackToTheResource)
{
    // The elements are never closed, so the file is no valid XML. The German text below cannot
    // come from it and shows that the constructor went on to the resource.
    CLanguageTable table(TempFile("broken-languages.xml", "<Root><Languages>"), kRendererLanguageTableId);
    EXPECT_EQ(table.GetLanguageTag(), "en");
    ASSERT_TRUE(table.SetLanguage("de"));
    std::string out;
    EXPECT_TRUE(table.Translate("Cancel", &out));
    EXPECT_EQ(out, "Abbrechen");
}

TEST_F(LanguageTableTest, NoUsableTableTranslatesNothing)
{
    // The first id must belong to a resource that exists but holds no XML, the second to none at
    // all. Both leave a table without language or block, but only the first is logged.
    const int kNotXml = 112, kMissing = 999;
    for (int id : {kNotXml, kMissing})
    {
        // Noted anew in each pass, because NewLog() would still show the refusal from the first id
        // when the second expects silence.
        const size_t nLogStart = g_Log.GetText().size();
        CLanguageTable table("", id);
        EXPECT_EQ(table.GetLanguageTag(), "");
        EXPECT_EQ(table.GetCodePage(), 0u);
        EXPECT_FALSE(table.SetTextBlock(kSettingsBlock));
        EXPECT_EQ(table.GetTextW("Cancel"), L"translate me!");
        std::string out;
        EXPECT_FALSE(table.Translate("Cancel", &out));
        EXPECT_EQ(out, "Cancel");
        const std::string log = g_Log.GetText().substr(nLogStart);
        if (id == kNotXml)
            EXPECT_NE(log.find("Language table resource 112 refused: not valid XML: "), std::string::npos) << log;
        else
            EXPECT_EQ(log, "") << "a program without a table has nothing to report";
    }
}

// The content is a std::string because several documents are built at run time. The reason is
// compared as a beginning only, so "not valid XML: " can stand without the parser's own message.
struct RefusedTableCase
{
    const char* name;
    std::string content;
    std::string reason;
};

// Prints the name alone, since the content can be more than a megabyte long.
void PrintTo(const RefusedTableCase& c, std::ostream* os)
{
    *os << c.name;
}

// A valid table in itself, so that in the TooLarge case nothing but the size can be the reason for
// the refusal.
const char kSmallTable[] = "<Root><Languages><Language Tag='xx' Name='X'/></Languages></Root>";

class RefusedTableTest : public LanguageTableTest, public testing::WithParamInterface<RefusedTableCase>
{
};

// A table file that must not be parsed, or that is no table, is refused with
// its reason in the log; the table loaded before keeps working as it was.
TEST_P(RefusedTableTest, IsLoggedAndLeavesTheLoadedTable)
{
    const RefusedTableCase& c = GetParam();
    CLanguageTable table("", kRendererLanguageTableId);
    ASSERT_TRUE(table.SetLanguage("de"));
    ASSERT_TRUE(table.SetTextBlock(kRendererBlock));
    const std::string path = TempFile("refused-languages.xml", c.content);

    // With no resource under this id Load has nothing to fall back to, so it has to return false.
    const int kNoResource = 999;
    // Starts after the table is built and set up, so only the output of Load is captured.
    LogCapture log;
    EXPECT_FALSE(table.Load(path, kNoResource));
    const std::string logged = log.Text();
    const std::string expected = "Language table file \"" + path + "\" refused: " + c.reason;
    EXPECT_EQ(logged.substr(0, expected.size()), expected);
    // One line break means one log entry for each refused file, without a second message about the
    // resource.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    EXPECT_EQ(table.GetLanguageTag(), "de");
    EXPECT_EQ(table.GetText("Exit"), "Beenden");
    // "xx" is the language of kSmallTable; selecting it would work if a refused document had been
    // added after all.
    EXPECT_FALSE(table.SetLanguage("xx"));
}

// The limits are passed by one: Root around MaxXmlNesting levels makes 101 against the 100
// allowed, and the padding in TooLarge brings the file to 1048577 bytes. The lambda makes each
// name part of a test name, so names must be unique and consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Documents, RefusedTableTest,
    testing::Values(
        RefusedTableCase{"NestedTooDeep", NestedXml(10000), "elements nested deeper than 100 levels\n"},
        RefusedTableCase{"NestedOnePastTheCap", "<Root>" + NestedXml(MaxXmlNesting) + "</Root>",
                         "elements nested deeper than 100 levels\n"},
        // The reader ends "<?" that is no declaration, and a declaration that
        // lost its '?', at the first '>'.
        RefusedTableCase{"OpenedBehindAnUnknownNode", "<?x>" + OpenedXml(8000),
                         "elements nested deeper than 100 levels\n"},
        RefusedTableCase{"NestedBehindAnUnknownNode", "<?x>" + NestedXml(150),
                         "elements nested deeper than 100 levels\n"},
        RefusedTableCase{"NestedBehindADeclarationWithoutItsMark",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\">" + NestedXml(150),
                         "elements nested deeper than 100 levels\n"},
        RefusedTableCase{"TooLarge",
                         kSmallTable + std::string(1024 * 1024 + 1 - std::strlen(kSmallTable), ' '),
                         "larger than 1048576 bytes\n"},
        RefusedTableCase{"Empty", "", "empty\n"},
        RefusedTableCase{"NotXml", "<Root><Languages>", "not valid XML: "},
        RefusedTableCase{"NoLanguage", "<Root><Languages/></Root>", "no Root, Languages or Language element\n"}),
    [](const testing::TestParamInfo<RefusedTableCase>& info) { return std::string(info.param.name); });

// Root, Languages and Language are three levels and NestedXml adds the remaining 97, which makes
// exactly 100.
TEST_F(LanguageTableTest, TableAtTheLimitsLoads)
{
    // As deep and as large as a table may be.
    std::string content = std::string("<Root><Languages><Language Tag='xx' Name='X'>") +
                          NestedXml(MaxXmlNesting - 3) + "</Language></Languages></Root>";
    // Fills up with line breaks behind the closing tag to exactly 1048576 bytes, so the document
    // stays valid XML.
    content += std::string(1024 * 1024 - content.size(), '\n');
    // No resource has the id 999, so "xx" can come from nowhere but the file.
    CLanguageTable table(TempFile("limits-languages.xml", content), 999);
    EXPECT_EQ(table.GetLanguageTag(), "xx");
    EXPECT_EQ(table.GetLanguageName(), "X");
    EXPECT_EQ(NewLog(), "");
}

TEST_F(LanguageTableTest, TableFileFollowsTheLookupRules)
{
    // Each Var holds one special case: no Tag, two texts for one language, a key that occurs
    // twice, a String without Text, and character references in key and text. The language "xx"
    // lacks Codepage and Name.
    const std::string path = TempFile("rules-languages.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Root>
  <Languages>
    <Language Tag="en" Codepage="1252" Name="English"/>
    <Language Tag="xx"/>
  </Languages>
  <TextBlock Tag="B">
    <Var><String Lang="en" Text="tagless"/></Var>
    <Var Tag="Twice"><String Lang="en" Text="first"/><String Lang="en" Text="second"/></Var>
    <Var Tag="Late"><String Lang="de" Text="x"/></Var>
    <Var Tag="Late"><String Lang="en" Text="found later"/></Var>
    <Var Tag="NoText"><String Lang="en"/></Var>
    <Var Tag="Caf&#233;"><String Lang="en" Text="Caf&#233; &#10;bar"/></Var>
  </TextBlock>
</Root>
)");
    CLanguageTable table(path, 0);
    std::string out;
    EXPECT_TRUE(table.Translate("Twice", &out));
    EXPECT_EQ(out, "second") << "Translate takes the entry's last text for the language";
    EXPECT_EQ(table.GetTextW("Twice"), L"first") << "GetTextW takes the first";
    // The first "Late" entry has only a German text. GetTextW goes on to the second entry, while
    // Translate below stops at the first and fails.
    EXPECT_EQ(table.GetTextW("Late"), L"found later");
    EXPECT_FALSE(table.Translate("Late", &out)) << "the first entry with the key decides";
    EXPECT_EQ(out, "Late");
    // A String without a Text attribute counts as found, so the result is an empty text and not
    // the key.
    EXPECT_TRUE(table.Translate("NoText", &out));
    EXPECT_EQ(out, "");
    EXPECT_EQ(table.GetText("NoText"), "");
    // The key arrives with é as the single byte E9, while the same letter is C3 A9 in UTF-8, so it
    // can match only after conversion.
    EXPECT_TRUE(table.Translate("Caf\xE9", &out)) << "keys are matched in UTF-8";
    // The letter is again one byte, in code page 1252 of the selected English, and &#10; has
    // become a line break with the blank before it kept.
    EXPECT_EQ(out, "Caf\xE9 \nbar");
    // This covers the failed Translate of "Late" as well: unlike a text that is in no entry, it
    // leaves no line in the log.
    EXPECT_EQ(NewLog(), "");

    ASSERT_TRUE(table.SetLanguage("xx"));
    EXPECT_EQ(table.GetLanguageName(), "");
    // Missing attributes give an empty name and code page 0, and the language can still be
    // selected.
    EXPECT_EQ(table.GetCodePage(), 0u);
}

TEST_F(LanguageTableTest, ALaterTableWinsWhenTheLastBlockOfATagIsChosen)
{
    // The built-in table first, then a file with a block of the same tag.
    CLanguageTable table("", kRendererLanguageTableId);
    const std::string path = TempFile("later-languages.xml", R"xml(<?xml version="1.0" encoding="UTF-8"?>
<Root>
  <Languages><Language Tag="en" Codepage="1252" Name="English"/></Languages>
  <TextBlock Tag="Screensaver"><Var Tag="- Help"><String Lang="en" Text="- Help (file)"/></Var></TextBlock>
</Root>
)xml");
    // Load adds to the table and does not replace it: afterwards there are two "Screensaver"
    // blocks, the built-in one in front of the one from the file.
    ASSERT_TRUE(table.Load(path, 0));
    ASSERT_TRUE(table.SetLanguage("en"));
    std::string out;
    ASSERT_TRUE(table.SetTextBlock("Screensaver"));
    EXPECT_TRUE(table.Translate("- Help", &out));
    EXPECT_EQ(out, "- Help") << "SetTextBlock takes the first block of the tag";
    // Picks the block loaded last, which lets a file override the built-in texts.
    ASSERT_TRUE(table.SetLastTextBlock("Screensaver"));
    EXPECT_TRUE(table.Translate("- Help", &out));
    EXPECT_EQ(out, "- Help (file)");
    EXPECT_FALSE(table.SetLastTextBlock("Nowhere"));
    EXPECT_TRUE(table.Translate("- Help", &out)) << "an unknown tag keeps the selection";
    EXPECT_EQ(out, "- Help (file)");
}

TEST_F(LanguageTableTest, LongTextsAreCutAtTheLimits)
{
    // AnsiToUtf8 stops at 1000 bytes and Utf8ToCodePage at 4096.
    EXPECT_EQ(AnsiToUtf8(std::string(3000, 'a').c_str()).size(), 1000u);
    EXPECT_EQ(Utf8ToCodePage(std::string(5000, 'b').c_str(), 1252).size(), 4096u);
    // A cut never splits a character: 4095 bytes and a two-byte letter.
    const std::string text = std::string(4095, 'c') + "\xC3\xA9";
    // The letter would take bytes 4096 and 4097. Only the first fits, so the whole letter is
    // dropped and 4095 bytes remain.
    EXPECT_EQ(Utf8ToCodePage(text.c_str(), CP_UTF8), std::string(4095, 'c'));

    std::string out;
    const std::string longText(5000, 'd');
    EXPECT_FALSE(g_Languages.Translate(longText, &out));
    // The key is longer than AnsiToUtf8 can return, yet the caller gets back all 5000 characters
    // and not a cut copy.
    EXPECT_EQ(out, longText);
}

TEST_F(LanguageTableTest, TranslateWindowTranslatesDirectChildrenAndKeepsEditTextsOutOfTheLog)
{
    // A plain STATIC window serves as the dialog, which needs no window class or dialog procedure
    // of its own. Without WS_VISIBLE nothing appears on screen.
    HWND dialog = CreateWindowExA(0, "STATIC", "Cancel", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    HWND button = CreateWindowExA(0, "BUTTON", "Remove", WS_CHILD, 0, 0, 80, 20, dialog, nullptr, nullptr, nullptr);
    HWND label = CreateWindowExA(0, "STATIC", "Products", WS_CHILD, 0, 30, 80, 20, dialog, nullptr, nullptr, nullptr);
    HWND unknown = CreateWindowExA(0, "STATIC", "Zzz not in the table", WS_CHILD, 0, 60, 80, 20, dialog, nullptr,
                                   nullptr, nullptr);
    // An edit field holds what the user typed, here a private path, so its text must be neither
    // translated nor written to the log.
    HWND edit = CreateWindowExA(0, "EDIT", "C:\\Users\\someone\\private.m3u", WS_CHILD, 0, 90, 200, 20, dialog, nullptr,
                                nullptr, nullptr);
    // Its parent is the label, not the dialog, and its text has a translation, so an unchanged
    // "Cancel" proves that it was not visited.
    HWND grandchild = CreateWindowExA(0, "STATIC", "Cancel", WS_CHILD, 0, 0, 40, 10, label, nullptr, nullptr, nullptr);
    ASSERT_TRUE(button && label && unknown && edit && grandchild);
    ASSERT_TRUE(g_Languages.SetLanguage("de"));

    g_Languages.TranslateWindow(dialog);

    EXPECT_EQ(WindowText(dialog), "Abbrechen");
    EXPECT_EQ(WindowText(button), "Entfernen");
    EXPECT_EQ(WindowText(label), "Produkte");
    EXPECT_EQ(WindowText(unknown), "Zzz not in the table");
    EXPECT_EQ(WindowText(edit), "C:\\Users\\someone\\private.m3u");
    EXPECT_EQ(WindowText(grandchild), "Cancel") << "only direct children are visited";
    const std::string log = NewLog();
    // Shows that unknown texts are logged in this call, so the missing path in the next check
    // means something.
    EXPECT_NE(log.find("Can't translate string \"Zzz not in the table\"\n"), std::string::npos);
    EXPECT_EQ(log.find("private.m3u"), std::string::npos) << log;
    // Destroying the dialog also destroys its children and the grandchild.
    DestroyWindow(dialog);
}
} // namespace
