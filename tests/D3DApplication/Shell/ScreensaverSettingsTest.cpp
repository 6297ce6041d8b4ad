// The renderer's settings as the shell reads them from the product key in the
// test prefix's registry, the interface language, and the language table the
// renderer carries (this program carries the same one, and no version or
// build hash).
#include "D3DApplication/Shell/ScreensaverApp.h"

#include "D3DApplication/Shell/ShellTestSupport.h"
#include "D3DApplication/Shell/ShellTexts.h"
#include "Engine/FrameworkErrors.h"
#include "Engine/LanguageTable.h"
#include "Harness/LogCapture.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Both sides of the tests meet at this path: Write stores values under it, the application reads
// its settings from it, and the expected log lines quote it.
const std::string kKey = ProductSettingsKey(CShellTestApp::FullName);

struct IntSetting
{
    const char* name;
    int value;
};

// The shell's defaults.
const IntSetting kDefaults[] = {
    {"EnableMultiMonitorMode", 1}, {"ShowBlackScreens", 1},        {"ShowFPS", 0},
    {"GammaControl", 50},          {"DisableOnMouseActivate", 1}, {"SoundsVolumePercentage", 100},
    {"MusicVolumePercentage", 100}, {"DisableSound", 0},           {"DisableMusic", 0},
    {"MonitorAspectRatio", 4},     {"WidescreenMode", 0},         {"HighQualityTextures", 1},
};

// The result alone can't tell a stored 0 from a missing value or from a value of another type,
// since those read as 0 too. Tests that need the difference also ask HasValueOfType.
int IntOf(CScreensaverApp& app, const char* pszName)
{
    return app.m_Settings.GetValue(pszName).GetInt();
}

// Each case starts without the product key and writes just the values it needs. The key guard is a
// member, so it is in place before a test body runs and outlives the applications and scoped
// values the body creates.
class ScreensaverSettingsTest : public testing::Test
{
protected:
    CScopedNoKey m_Key{kKey};

    // The text is stored as given, so the caller supplies the type prefix: "1: " for a float, "2:
    // " for an int, "3: " for a string. A failed ASSERT here leaves only this helper; the test
    // that called it runs on.
    void Write(const char* pszName, const std::string& text)
    {
        ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kKey.c_str(), pszName, text, true), S_OK);
    }
};

TEST_F(ScreensaverSettingsTest, WithoutTheKeyTheRendererRunsOnItsDefaults)
{
    CShellTestApp app;
    LogCapture log;
    EXPECT_EQ(app.ReadSettings(), 0);
    EXPECT_TRUE(log.HasLine("Warning: Can't load m_Settings!")) << log.Text();
    // The type is checked beside the number because a missing value reads as 0 as well: ShowFPS,
    // whose default is 0, would pass on its number alone.
    for (const IntSetting& d : kDefaults)
    {
        EXPECT_TRUE(app.m_Settings.HasValueOfType(d.name, NodeValue::TypeInt)) << d.name;
        EXPECT_EQ(IntOf(app, d.name), d.value) << d.name;
    }
    // Values without a default read as 0.
    EXPECT_EQ(IntOf(app, "CurMonitor"), 0);
    EXPECT_FALSE(app.m_Settings.GetValue("GraphicsQuality").GetBool());
}

TEST_F(ScreensaverSettingsTest, EveryValueTheRendererReadsComesFromTheProductKey)
{
    // Every default replaced, and every value without a default present.
    std::map<std::string, int> written;
    // Starting at 2 keeps every written number away from its own default and from the 0 of a
    // missing value. GammaControl becomes 50 + 5 = 55, and the values without a default get 14 to
    // 29. SoundsVolumePercentage becomes 100 + 7 = 107 and must come back as 107, so reading does
    // not limit a percentage to 100.
    int n = 2;
    for (const IntSetting& d : kDefaults)
        written[d.name] = d.value + n++;
    for (const char* pszName : {"GraphicsQuality", "CurMonitor", "EnableAntialiasing", "AntialiasingQualityLevel",
                                "DisableMonitorSleep", "DisableAnisotropicFiltering", "UseDesktopRes", "ModeWidth",
                                "ModeHeight", "ModeFormat", "UseDesktopRes1", "ModeWidth1", "ModeHeight1",
                                "ModeFormat1", "SoundsInWallpaper", "MusicInWallpaper"})
        written[pszName] = n++;
    for (const auto& entry : written)
        Write(entry.first.c_str(), "2: " + std::to_string(entry.second));
    Write("Language", "3: de");
    // These two carry no type prefix, yet they must be passed over without the warning that other
    // untyped values cause.
    Write("AppPath", "C:\\Program Files\\Torvella");
    Write("LastErrorReportTime", "010224");

    CShellTestApp app;
    LogCapture log;
    app.ReadSettings();
    EXPECT_FALSE(log.Contains("Warning"));
    for (const auto& entry : written)
    {
        EXPECT_TRUE(app.m_Settings.HasValueOfType(entry.first, NodeValue::TypeInt)) << entry.first;
        EXPECT_EQ(IntOf(app, entry.first.c_str()), entry.second) << entry.first;
    }
    EXPECT_EQ(app.m_Settings.GetValue("Language").GetString(), "de");
    // The raw texts beside the typed values are not settings.
    EXPECT_FALSE(app.m_Settings.HasValueOfType("AppPath", NodeValue::TypeString));
    EXPECT_FALSE(app.m_Settings.HasValueOfType("LastErrorReportTime", NodeValue::TypeString));
    EXPECT_FALSE(log.Contains("AppPath"));
}

TEST_F(ScreensaverSettingsTest, MissingValuesKeepTheirDefaultsAndADeletedValueReturnsToIt)
{
    Write("GammaControl", "2: 80");
    CShellTestApp app;
    app.ReadSettings();
    EXPECT_EQ(IntOf(app, "GammaControl"), 80);
    for (const IntSetting& d : kDefaults)
    {
        if (std::string(d.name) != "GammaControl")
        {
            EXPECT_EQ(IntOf(app, d.name), d.value) << d.name;
        }
    }

    {
        // After this block the value must be gone from the key and not be put back as 80, or the
        // second reading would find it again.
        CScopedMachineValue removed(kKey, "GammaControl");
    }
    // The same object is read again while its tree still holds 80. Getting 50 therefore shows that
    // each reading sets the defaults anew before it applies the key.
    app.ReadSettings();
    EXPECT_EQ(IntOf(app, "GammaControl"), 50);
}

TEST_F(ScreensaverSettingsTest, AValueThatIsNoTypedNumberIsLoggedAndTheDefaultStays)
{
    // The number is a usable one, but it is stored as a REG_DWORD instead of text, so it is
    // refused for its registry type. "2: loud" below fails later, at the number behind a valid
    // prefix, and gets a different message.
    const DWORD dwEighty = 80;
    CScopedMachineValue dword(kKey, "GammaControl");
    dword.SetRaw(REG_DWORD, &dwEighty, sizeof(dwEighty));
    Write("SoundsVolumePercentage", "2: loud");

    CShellTestApp app;
    LogCapture log;
    app.ReadSettings();
    EXPECT_EQ(IntOf(app, "GammaControl"), 50);
    EXPECT_EQ(IntOf(app, "SoundsVolumePercentage"), 100);
    EXPECT_TRUE(log.Contains("Settings value \"GammaControl\" in \"" + kKey + "\" is not a typed text")) << log.Text();
    EXPECT_TRUE(log.Contains("Settings value \"SoundsVolumePercentage\" in \"" + kKey + "\" holds no number"))
        << log.Text();
}

TEST_F(ScreensaverSettingsTest, AValueOfAnotherTypeReplacesTheDefaultAndReadsAsZeroWhereAnIntIsRead)
{
    Write("GammaControl", "1: 75.5");
    CShellTestApp app;
    app.ReadSettings();
    EXPECT_TRUE(app.m_Settings.HasValueOfType("GammaControl", NodeValue::TypeFloat));
    // GetInt does not convert: 75.5 gives neither 75 nor the default 50.
    EXPECT_EQ(IntOf(app, "GammaControl"), 0);
}

// The log line reports what the tree holds when ReadSettings begins. The first call finds nothing
// there and then loads the 3; the second call, on the same object, reports it.
TEST_F(ScreensaverSettingsTest, GraphicsQualityInTheTreeIsLoggedBeforeTheKeyIsRead)
{
    Write("GraphicsQuality", "2: 3");
    CShellTestApp app;
    LogCapture log;
    app.ReadSettings();
    EXPECT_FALSE(log.Contains("Autodetected graphics quality"));
    // The defaults do not clear it, so the next reading finds it.
    app.ReadSettings();
    EXPECT_TRUE(log.Contains("Autodetected graphics quality: 3\n"));
}

struct LanguageCase
{
    const char* name;
    const char* value; // nullptr: no Language value
    const char* language;
};

class ScreensaverLanguageTest : public ScreensaverSettingsTest, public testing::WithParamInterface<LanguageCase>
{
};

TEST_P(ScreensaverLanguageTest, LanguageIsTheExactTypedTextOrEnglish)
{
    const LanguageCase& c = GetParam();
    if (c.value)
        Write("Language", c.value);
    CShellTestApp app;
    // No ReadSettings comes first: GetLanguage has to find the value in the registry by itself.
    EXPECT_EQ(app.GetLanguage(), c.language);
}

// "3: es" is well formed but not a supported language, "3: DE" and "3: de " fail the exact
// comparison, and a plain "de" lacks the type prefix. All of them fall back to English.
INSTANTIATE_TEST_SUITE_P(
    Values, ScreensaverLanguageTest,
    testing::Values(LanguageCase{"German", "3: de", "de"}, LanguageCase{"French", "3: fr", "fr"},
                    LanguageCase{"Russian", "3: ru", "ru"}, LanguageCase{"English", "3: en", "en"},
                    LanguageCase{"Unknown", "3: es", "en"}, LanguageCase{"UpperCase", "3: DE", "en"},
                    LanguageCase{"Untyped", "de", "en"}, LanguageCase{"TrailingBlank", "3: de ", "en"},
                    LanguageCase{"Absent", nullptr, "en"}),
    [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

struct TranslationCase
{
    const char* language;
    const char* help; // "- Help", UTF-8
};

const TranslationCase kTranslations[] = {
    {"ru", u8"- Справка"}, {"en", "- Help"}, {"de", "- Hilfe"}, {"fr", "- Aide"},
    // A language the table lacks keeps the table's current one (English).
    {"es", "- Help"},
};

TEST(ScreensaverInterfaceLanguage, TheChosenLanguageAndTheRenderersBlockAreSelected)
{
    for (const TranslationCase& c : kTranslations)
    {
        // Each row needs a fresh table. With a shared one, "es" would keep the French chosen by
        // the row before it and give "- Aide".
        CLanguageTable table("", kRendererLanguageTableId);
        SelectInterfaceLanguage(table, c.language);
        std::string text;
        // "- Help" is a text of the renderer's block only.
        EXPECT_TRUE(table.Translate("- Help", &text)) << c.language;
        // The code page is asked for after the language is selected, so the UTF-8 text is
        // converted to the encoding of the translation it is compared with.
        EXPECT_EQ(text, Utf8ToCodePage(c.help, table.GetCodePage())) << c.language;
    }
}

// Every English text the framework's error boxes and the shell translate, in
// every language of the table the renderer carries.
TEST(ScreensaverInterfaceLanguage, EveryTextTheRendererTranslatesIsInItsTable)
{
    std::vector<std::string> texts = GetTranslatedErrorTexts();
    for (const char* pszText : ShellText::All())
        texts.push_back(pszText);
    for (const char* pszLanguage : {"ru", "en", "de", "fr"})
    {
        CLanguageTable table("", kRendererLanguageTableId);
        SelectInterfaceLanguage(table, pszLanguage);
        // An unknown language silently stays English, where the lookups below could still succeed,
        // so the tag must be confirmed before they mean anything.
        ASSERT_EQ(table.GetLanguageTag(), pszLanguage);
        for (const std::string& text : texts)
        {
            // Only the presence of an entry is tested; the wording is not compared.
            std::string translated;
            EXPECT_TRUE(table.Translate(text, &translated)) << pszLanguage << ": \"" << text << "\"";
        }
    }
}

// The only test of this program that translates through the application:
// the language is chosen at the first translation of the process.
TEST_F(ScreensaverSettingsTest, TheLanguageIsChosenOnceAtTheFirstTranslation)
{
    Write("Language", "3: fr");
    {
        CShellTestApp app;
        EXPECT_EQ(app.LocalizeText("- Help"), "- Aide");
        // The framework's error boxes go through the same translation.
        EXPECT_NE(GetErrorMessageText(D3DAPPERR_NOHARDWAREDEVICE,
                                      [&app](const std::string& text) { return app.LocalizeText(text); })
                      .find("Pour en savoir plus"),
                  std::string::npos);
    }
    Write("Language", "3: de");
    // A new application with German in the key still answers in French, so the choice belongs to
    // the process and not to the object that made it.
    CShellTestApp app;
    LogCapture log;
    EXPECT_EQ(app.LocalizeText("- Help"), "- Aide");
    // A text without a translation comes back unchanged, and the failure is logged.
    EXPECT_EQ(app.LocalizeText("Not a text of the table"), "Not a text of the table");
    EXPECT_TRUE(log.Contains("Can't translate string \"Not a text of the table\"\n"));
}

TEST(ScreensaverConstruction, WithoutResourcesTheVersionAndBuildHashKeepTheirStartValues)
{
    CShellTestApp app;
    // The start value is a single character with code 1, not the digit "1".
    EXPECT_EQ(app.GetVersion(), std::string(1, '\x01'));
    EXPECT_EQ(app.GetBuildHash(), "");
}
} // namespace
