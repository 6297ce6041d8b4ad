#include "TorvellaApp.h"

#include "AirRefraction.h"
#include "ParticleSystem.h"
#include "Smoke.h"
#include "SmokeColumns.h"

#include "Engine/GeomObject.h"
#include "Engine/Log.h"
#include "Engine/TextureMixer.h"

namespace
{
template <class T> void DeleteLogged(T*& pObject, const char* pszLine)
{
    LogPrintf(&g_Log, "%s", pszLine);
    delete pObject;
    pObject = nullptr;
}
} // namespace

CTorvellaApp::CTorvellaApp(std::string commandLine)
    : CScreensaverApp(commandLine), m_CrackTimer1(1.0f, 0.0, GetGlobalTimer()),
      m_CrackTimer2(1.0f, 0.0, GetGlobalTimer()), m_CrackTimer3(1.0f, 0.0, GetGlobalTimer())
{
    m_Name = "Torvella";
    m_FullName = m_Name + " 3D Screensaver";
    m_WallpaperName = m_Name + " 3D Animated Wallpaper";
    m_ShortName = "torvella";
    m_Version = "3.2";
    m_nHelpTop = 150;
}

// The parts scene stays until the process ends: its materials refer to
// effects that the shell's clean-up has already deleted.
CTorvellaApp::~CTorvellaApp() = default;

void CTorvellaApp::SetDefaultSettings()
{
    CScreensaverApp::SetDefaultSettings();
    m_Settings.GetValue("HighQualityTextures") = NodeValue(1);
    m_Settings.GetValue("UseDesktopRes") = NodeValue(1);
    // The refraction samples a texture of the screen's size: hardware that
    // only takes power-of-two sizes goes without. Before the adapters are
    // enumerated their record is all zero, which keeps it on.
    const DWORD dwTextureCaps = m_Display.m_Adapters[0].m_Devices[0].m_Caps.TextureCaps;
    const bool bPowerOfTwoOnly =
        (dwTextureCaps & D3DPTEXTURECAPS_POW2) && !(dwTextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
    m_Settings.GetValue("EnableAirRefraction") = NodeValue(bPowerOfTwoOnly ? 0 : 1);
    m_Settings.GetValue("TorvellaStyle") = NodeValue(0);
}

void CTorvellaApp::DeleteSceneObjects()
{
    DeleteLogged(m_pEmitter1, "Delete m_pEmitter1\n");
    DeleteLogged(m_pCracks01, "Delete m_pCracks01\n");
    DeleteLogged(m_pCracks02, "Delete m_pCracks02\n");
    DeleteLogged(m_pCracks03, "Delete m_pCracks03\n");
    // The columns move the two smokes: they go with them.
    delete m_pSmokeColumns;
    m_pSmokeColumns = nullptr;
    DeleteLogged(m_pSmoke1, "Delete m_pSmoke1\n");
    DeleteLogged(m_pSmoke2, "Delete m_pSmoke2\n");
    DeleteLogged(m_pLavaTexMixer, "Delete m_pLavaTexMixer\n");
    DeleteLogged(m_pAirTexture, "Delete m_pAirTexture\n");
    m_DrawList.clear();
    for (GeomObject* pMarker : m_Markers)
        delete pMarker;
    m_Markers.clear();
}
