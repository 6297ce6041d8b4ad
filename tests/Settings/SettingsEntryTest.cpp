// The settings program's logic that needs no window: the screensaver switch,
// where the renderer is looked for, the installed language, translated
// formats, the autorun comparison and the playlist files it reads.
#include "PlaylistDlg.h"
#include "ScreensaverEntry.h"
#include "SettingsDlg.h"

#include "Engine/Autorun.h"
#include "Engine/LanguageTable.h"
#include "Engine/Registry.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
// The name goes into each registry key these tests write, and the fixture deletes those keys, so
// it must not be the name of a product that is really installed.
const char kFullName[] = "SettingsEntryTest 3D Screensaver";
const char kUninstallPrefix[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Written as binary so that the \r\n line ends in a playlist reach the disk unchanged. The stream
// closes on return, so the code under test can open the file straight away. A write that fails is
// not reported here and shows up in the expectations that follow.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
}

void DeleteMachineKey(const std::string& key)
{
    // The result is ignored because the key is often not there, as before a first run.
    // RegDeleteKeyA removes only a key without subkeys, so a test that adds a subkey has to delete
    // that one first.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
}

// One command line with what it must be parsed into. An nWindow of 0 means that no window number
// is expected.
struct CommandCase
{
    const char* pszCommandLine;
    ScreensaverMode mode;
    int nWindow;
};

TEST(ScreensaverEntry, TheSwitchChoosesTheModeAndItsWindow)
{
    // No switch means Configure, while an unknown letter or a bare slash means Run. A number may
    // follow a blank, a colon or the letter itself, and "-77" is read as 77, without its sign. "/t
    // 55" expects 0, since the test mode takes no window. In the last row the unquoted name ends
    // after "C:\my", so the scan goes on in "dir-x\x.scr", finds "-x" there and takes it for an
    // unknown switch, which is Run.
    const CommandCase cases[] = {
        {"", ScreensaverMode::Configure, 0},
        {"\"C:\\a b\\x.scr\"", ScreensaverMode::Configure, 0},
        {"x.scr settings", ScreensaverMode::Configure, 0},
        {"x.scr /s", ScreensaverMode::Run, 0},
        {"x.scr /S", ScreensaverMode::Run, 0},
        {"x.scr /x", ScreensaverMode::Run, 0},
        {"x.scr /", ScreensaverMode::Run, 0},
        {"x.scr /t", ScreensaverMode::Test, 0},
        {"x.scr /t 55", ScreensaverMode::Test, 0},
        {"x.scr /p 4242", ScreensaverMode::Preview, 4242},
        {"x.scr /p:4242", ScreensaverMode::Preview, 4242},
        {"x.scr /p", ScreensaverMode::Preview, 0},
        {"x.scr /c:1234", ScreensaverMode::Configure, 1234},
        {"x.scr /c 1234", ScreensaverMode::Configure, 1234},
        {"x.scr -C1234", ScreensaverMode::Configure, 1234},
        {"x.scr /c -77", ScreensaverMode::Configure, 77},
        {"x.scr /a 99", ScreensaverMode::ChangePassword, 99},
        // The program's own name, quoted with '/' and '-' in it, is skipped.
        {"\"C:\\p-q\\a/b.scr\" /p 12", ScreensaverMode::Preview, 12},
        {"\"C:\\p-q\\a/b.scr\"", ScreensaverMode::Configure, 0},
        // Unquoted, only up to its first blank.
        {"C:\\my-dir\\x.scr", ScreensaverMode::Configure, 0},
        {"C:\\my dir-x\\x.scr", ScreensaverMode::Run, 0},
    };
    for (const CommandCase& c : cases)
    {
        // Each check prints its command line, as the row that failed could not be told from the
        // loop otherwise.
        const ScreensaverCommand command = ParseScreensaverCommandLine(c.pszCommandLine);
        EXPECT_EQ(command.m_Mode, c.mode) << c.pszCommandLine;
        EXPECT_EQ(command.m_nWindow, c.nWindow) << c.pszCommandLine;
    }
}

TEST(ScreensaverEntry, TheFolderOfAPathKeepsItsBackslash)
{
    EXPECT_EQ(GetDirectoryOfPath("C:\\a\\b.exe"), "C:\\a\\");
    EXPECT_EQ(GetDirectoryOfPath("C:\\b.exe"), "C:\\");
    // Only a backslash ends the folder part. A bare name has none, and neither has a path written
    // with forward slashes, so both give an empty string.
    EXPECT_EQ(GetDirectoryOfPath("b.exe"), "");
    EXPECT_EQ(GetDirectoryOfPath("C:/a/b.exe"), "");
}

// Clears the registry keys of the test name on both sides of each test. They are machine-wide and
// outlast the process, so a run that was cut short would otherwise hand its values to the next
// one.
class RendererSearchTest : public testing::Test
{
protected:
    // The same deletion serves both ends, so a key added to TearDown is cleared before each test
    // too.
    void SetUp() override { TearDown(); }
    void TearDown() override
    {
        DeleteMachineKey(ProductSettingsKey(kFullName));
        DeleteMachineKey(std::string(kUninstallPrefix) + kFullName + "_is1");
        DeleteMachineKey(std::string(kUninstallPrefix) + kFullName + " and Animated Wallpaper_is1");
    }
};

TEST_F(RendererSearchTest, TheProgramsFolderAndTheInstalledPlacesAreSearchedInOrder)
{
    const std::string folder = TestEnv::RunPath("installed");
    CreateDirectoryA(folder.c_str(), nullptr);
    // The stored folder ends in a backslash on purpose, to show below that the search adds its own
    // without looking at the end of the value.
    WriteRegistryString(HKEY_LOCAL_MACHINE, ProductSettingsKey(kFullName).c_str(), "AppPath", folder + "\\", true);
    WriteRegistryString(HKEY_LOCAL_MACHINE, (std::string(kUninstallPrefix) + kFullName + "_is1").c_str(),
                        "InstallLocation", "C:\\first", false);
    WriteRegistryString(HKEY_LOCAL_MACHINE,
                        (std::string(kUninstallPrefix) + kFullName + " and Animated Wallpaper_is1").c_str(),
                        "InstallLocation", "C:\\second", false);
    // All three registry values are set, so each source gives a candidate: the running program's
    // folder, AppPath, the two InstallLocation values, and last a folder named after the product.
    const std::vector<std::string> candidates = GetRendererCandidates(kFullName, "R.exe");
    ASSERT_EQ(candidates.size(), 5u);
    char szModule[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szModule, MAX_PATH);
    // Under the test the running program is the test executable, so the first candidate lies in
    // its folder.
    EXPECT_EQ(candidates[0], GetDirectoryOfPath(szModule) + "R.exe");
    // A folder that ends in a backslash is joined as read.
    EXPECT_EQ(candidates[1], folder + "\\\\R.exe");
    EXPECT_EQ(candidates[2], "C:\\first\\R.exe");
    EXPECT_EQ(candidates[3], "C:\\second\\R.exe");
    // Only the end of the last path is compared, because the part before it depends on the
    // machine.
    EXPECT_NE(candidates[4].find(std::string("\\") + kFullName + "\\R.exe"), std::string::npos);

    // Candidates are only names until one exists on disk. With no R.exe in any of these places the
    // answer is empty, and once the file is written the second candidate wins. Windows opens the
    // path in spite of its doubled backslash.
    EXPECT_EQ(FindRendererExecutable(kFullName, "R.exe"), "");
    WriteFile(folder + "\\R.exe", "MZ");
    EXPECT_EQ(FindRendererExecutable(kFullName, "R.exe"), folder + "\\\\R.exe");
    // AppPath wins over both InstallLocation values, and it comes back as stored, with its
    // backslash.
    EXPECT_EQ(GetInstalledFolder(kFullName), folder + "\\");
}

TEST_F(RendererSearchTest, AProgramInTheCurrentDirectoryIsNeverTaken)
{
    const std::string folder = TestEnv::RunPath("current");
    CreateDirectoryA(folder.c_str(), nullptr);
    // The file really exists in the directory made current below, so a lookup by its bare name
    // would find it.
    WriteFile(folder + "\\Planted.exe", "MZ");
    char szOld[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, szOld);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    const std::string found = FindRendererExecutable(kFullName, "Planted.exe");
    // The current directory belongs to the whole process, so it is put back before the result is
    // checked, and later tests start from the usual place.
    SetCurrentDirectoryA(szOld);
    EXPECT_EQ(found, "");
}

TEST_F(RendererSearchTest, TheInstalledFolderFallsBackToTheUninstallKey)
{
    // With neither key present the answer is an empty string. The uninstall key is then written
    // without an AppPath, so only the fallback can give the folder.
    EXPECT_EQ(GetInstalledFolder(kFullName), "");
    WriteRegistryString(HKEY_LOCAL_MACHINE, (std::string(kUninstallPrefix) + kFullName + "_is1").c_str(),
                        "InstallLocation", "C:\\Games\\T", true);
    EXPECT_EQ(GetInstalledFolder(kFullName), "C:\\Games\\T");
}

TEST_F(RendererSearchTest, OnlyTheExactTypedLanguageValueChoosesALanguage)
{
    const std::string key = ProductSettingsKey(kFullName);
    // English is the answer without a value as well as for one that is not accepted.
    EXPECT_EQ(GetInstalledLanguage(kFullName), "en");
    // The whole value has to match, prefix and case included: "3: DE", a bare "de" and "3: de "
    // with its trailing blank all fall back to English, as does "3: es", which is well formed but
    // names none of the accepted languages.
    const std::pair<const char*, const char*> cases[] = {
        {"3: de", "de"}, {"3: fr", "fr"}, {"3: ru", "ru"}, {"3: DE", "en"}, {"de", "en"}, {"3: de ", "en"},
        {"3: es", "en"},
    };
    for (const auto& c : cases)
    {
        WriteRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), "Language", c.first, true);
        EXPECT_EQ(GetInstalledLanguage(kFullName), c.second) << c.first;
    }
}

TEST(SettingsLanguage, TheProgramsTableOpensInEnglishAndFormatsKeepTheirConversions)
{
    const std::string file = TestEnv::RunPath("Languages.xml");
    // "xx" is listed before "en", so opening in English shows that the table does not just take
    // the first language. The gamma text has conversions other than its key's, the volume text has
    // the same ones.
    WriteFile(file, "<Root><Languages><Language Tag=\"xx\" Codepage=\"1252\" Name=\"X\"/>"
                    "<Language Tag=\"en\" Codepage=\"1252\" Name=\"English\"/></Languages>"
                    "<TextBlock Tag=\"Screensaver Settings Dialog\">"
                    "<Var Tag=\"Error!\"><String Lang=\"xx\" Text=\"Err-xx\"/><String Lang=\"en\" Text=\"Error!\"/></Var>"
                    "<Var Tag=\"Gamma control: %.2f\"><String Lang=\"xx\" Text=\"G %s %n\"/></Var>"
                    "<Var Tag=\"Sounds volume: %.01i%%\"><String Lang=\"xx\" Text=\"Lautst. %.01i%%\"/></Var>"
                    "</TextBlock></Root>");
    CLanguageTable table(file, 11);
    ASSERT_TRUE(table.Open(file, 11));
    EXPECT_EQ(table.GetLanguageTag(), "en");

    // The program's own table: g_Languages opened from the file.
    ASSERT_TRUE(g_Languages.Open(file, 11));
    EXPECT_EQ(g_Languages.GetLanguageTag(), "en");
    EXPECT_EQ(TranslateString("Error!"), "Error!");
    // TranslateString and TranslateFormat take no table, they read g_Languages, so a change of its
    // language shows in the next call.
    ASSERT_TRUE(g_Languages.SetLanguage("xx"));
    EXPECT_EQ(TranslateString("Error!"), "Err-xx");
    // The translation "G %s %n" does not take the one floating-point argument of "%.2f". Handing
    // it to printf would read arguments that were not passed, so the key itself is returned.
    // "Lautst. %.01i%%" keeps the conversions and is used.
    EXPECT_EQ(TranslateFormat("Gamma control: %.2f"), "Gamma control: %.2f");
    EXPECT_EQ(TranslateFormat("Sounds volume: %.01i%%"), "Lautst. %.01i%%");
    // g_Languages is shared by the whole test program, so it is not left on this test's file with
    // "xx" chosen.
    g_Languages.Open("", kRendererLanguageTableId);
}

TEST(Autorun, TheRunValueMatchesItsCommandLineWithoutRegardToCase)
{
    const std::string line = MakeWallpaperCommandLine("C:\\Program Files\\T\\Torvella 3D Screensaver.exe");
    EXPECT_EQ(line, "\"C:\\Program Files\\T\\Torvella 3D Screensaver.exe\" /w");
    // Apart from case the comparison is exact: a second blank before /w is enough to fail. An
    // empty value matches nothing, not even an empty command line.
    EXPECT_TRUE(IsAutorunValueFor(line, line));
    EXPECT_TRUE(IsAutorunValueFor("\"C:\\PROGRAM FILES\\T\\TORVELLA 3D SCREENSAVER.EXE\" /W", line));
    EXPECT_FALSE(IsAutorunValueFor("\"C:\\Program Files\\T\\Torvella 3D Screensaver.exe\"  /w", line));
    EXPECT_FALSE(IsAutorunValueFor("", line));
    EXPECT_FALSE(IsAutorunValueFor("", ""));
}

TEST(PlaylistFiles, TheOpenFileAnswerGivesOnePathOrTheFolderWithEachName)
{
    // The number passed along is the offset of the first file name. It is 9 here and for the next
    // buffer, but here a backslash stands before it, and there the zero that ends the folder. The
    // names end with an empty one, for which the literal's own closing zero serves.
    const char one[] = "C:\\Music\\a.mp3\0";
    EXPECT_EQ(SplitOpenFileNames(one, 9), std::vector<std::string>{"C:\\Music\\a.mp3"});
    const char several[] = "C:\\Music\0a.mp3\0b.ogg\0c.wav\0";
    EXPECT_EQ(SplitOpenFileNames(several, 9),
              (std::vector<std::string>{"C:\\Music\\a.mp3", "C:\\Music\\b.ogg", "C:\\Music\\c.wav"}));
    // A drive's root already ends in a backslash, so none is added: "D:\" and "a.mp3" give
    // "D:\a.mp3". The folder takes three characters and a zero, which puts the first name at 4.
    const char root[] = "D:\\\0a.mp3\0b.mp3\0";
    EXPECT_EQ(SplitOpenFileNames(root, 4), (std::vector<std::string>{"D:\\a.mp3", "D:\\b.mp3"}));
}

TEST(PlaylistFiles, APlsPlaylistGivesItsExistingFilesInOrder)
{
    const std::string folder = TestEnv::RunPath("pls");
    CreateDirectoryA(folder.c_str(), nullptr);
    WriteFile(folder + "\\one.mp3", "x");
    WriteFile(folder + "\\two.ogg", "x");
    // Two entries survive out of four. File3 names a file that is not on disk, and FileX has no
    // number, though its file exists. NumberOfEntries says 3 and is not relied on.
    WriteFile(folder + "\\list.pls", "[playlist]\r\nFile2=two.ogg\r\nTitle2=Two\r\nFile1=" + folder +
                                         "\\one.mp3\r\nFile3=gone.mp3\r\nFileX=two.ogg\r\nNumberOfEntries=3\r\n");
    CPlaylist list;
    ASSERT_TRUE(ReadPlsPlaylist(folder + "\\list.pls", &list));
    ASSERT_EQ(list.GetCount(), 2);
    // The order is that of the lines, not of their numbers, so File2 comes first. Its relative
    // name is joined to the playlist's folder, while the full path of File1 is kept as it is.
    EXPECT_EQ(list.GetItem(0), folder + "\\two.ogg");
    EXPECT_EQ(list.GetItem(1), folder + "\\one.mp3");

    // Not a playlist at all (a renamed music file), or no file: nothing.
    WriteFile(folder + "\\fake.pls", "ID3\x03binary");
    // Both failing calls get the same list, so its count of 0 at the end shows that neither of
    // them added anything.
    CPlaylist none;
    EXPECT_FALSE(ReadPlsPlaylist(folder + "\\fake.pls", &none));
    EXPECT_FALSE(ReadPlsPlaylist(folder + "\\missing.pls", &none));
    EXPECT_EQ(none.GetCount(), 0);
}
} // namespace
