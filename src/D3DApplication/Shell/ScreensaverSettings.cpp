// The renderer's side of the user settings: its defaults, the settings tree
// read over them from the product key, and the language of its texts.
#include "D3DApplication/Shell/ScreensaverApp.h"

#include "Engine/LanguageTable.h"
#include "Engine/Log.h"
#include "Engine/Registry.h"

namespace
{
// The text block of the renderer's own texts in the language table.
const char* const kRendererTextBlock = "Screensaver";

struct IntDefault
{
    const char* pszName;
    int nValue;
};

// The settings program writes the same names; these are the values the
// renderer assumes when it has written none.
const IntDefault kShellDefaults[] = {
    {"EnableMultiMonitorMode", 1},
    {"ShowBlackScreens", 1},
    {"ShowFPS", 0},
    {"GammaControl", 50},
    {"DisableOnMouseActivate", 1},
    {"SoundsVolumePercentage", 100},
    {"MusicVolumePercentage", 100},
    {"DisableSound", 0},
    {"DisableMusic", 0},
    {"MonitorAspectRatio", 4},
    {"WidescreenMode", 0},
    {"HighQualityTextures", 1},
};
} // namespace

void CScreensaverApp::SetDefaultSettings()
{
    for (const IntDefault& entry : kShellDefaults)
        m_Settings.GetValue(entry.pszName) = NodeValue(entry.nValue);
}

int CScreensaverApp::ReadSettings()
{
    LogPrintf(&g_Log, "Reading m_Settings\n");
    // Defaults first, so that a value deleted from the registry returns to
    // its default at the next reading.
    SetDefaultSettings();
    if (m_Settings.HasValueOfType("GraphicsQuality", NodeValue::TypeInt))
        LogPrintf(&g_Log, "Autodetected graphics quality: %i\n", m_Settings.GetValue("GraphicsQuality").GetInt());
    if (!m_Settings.LoadFromRegistry(HKEY_LOCAL_MACHINE, GetProductSettingsKey()))
        LogPrintf(&g_Log, "Warning: Can't load m_Settings!\n");
    return 0;
}

std::string CScreensaverApp::GetLanguage()
{
    std::string value;
    ReadRegistryString(HKEY_LOCAL_MACHINE, GetProductSettingsKey().c_str(), "Language", &value, true);
    // Exactly as the settings program writes them; anything else is English.
    for (const char* pszLanguage : {"de", "fr", "ru"})
        if (value == std::string("3: ") + pszLanguage)
            return pszLanguage;
    return "en";
}

std::string CScreensaverApp::LocalizeText(std::string text)
{
    // Chosen once per process: a language changed in the settings dialog
    // takes effect at the next start.
    static bool s_bLanguageSelected = false;
    if (!s_bLanguageSelected)
    {
        SelectInterfaceLanguage(g_Languages, GetLanguage());
        s_bLanguageSelected = true;
    }
    return TranslateString(text);
}

void SelectInterfaceLanguage(CLanguageTable& table, const std::string& language)
{
    table.SetLanguage(language);
    table.SetLastTextBlock(kRendererTextBlock);
}
