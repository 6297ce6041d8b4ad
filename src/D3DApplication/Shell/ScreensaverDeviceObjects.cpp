// What the shell sets up once the device exists: tuning bindings, the
// letterbox, gamma and texture quality, the hotkeys, the wallpaper's tray
// icon and desktop watch, the frame render target, then the scene and the
// sounds behind the loading screen.
#include "D3DApplication/Shell/ScreensaverApp.h"

#include "D3DApplication/Shell/ShellTexts.h"

#include "Engine/DXUtil.h"
#include "Engine/DebugInfo.h"
#include "Engine/DeviceStateDump.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/DirectInputMouse.h"
#include "Engine/Log.h"
#include "Engine/MaterialEffect.h"
#include "Engine/Mesh.h"
#include "Engine/Registry.h"
#include "Engine/RenderToTexture.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace
{
const float kAspect16By9 = 1.7777778f;
// A 16:10 monitor counts as wide.
const float kWideMonitorAspect = 1.599999f;
// Modes narrower than this get the emulated wide picture when asked for.
const float kNarrowModeAspect = 1.59f;
const int kAspectFromMode = 4;
// The step count of the last loading frame: more than any load expects, so
// it fills the bar.
const unsigned kFinalLoadingSteps = 100000;

// The leading decimal integer of the text, as strtol reads it; false when
// there is none or it does not fit an int.
bool ParseLeadingInt(const std::string& text, int* pnValue)
{
    const char* pszStart = text.c_str();
    char* pszEnd = nullptr;
    errno = 0;
    const long nValue = std::strtol(pszStart, &pszEnd, 10);
    if (pszEnd == pszStart || errno == ERANGE || nValue < INT_MIN || nValue > INT_MAX)
        return false;
    *pnValue = static_cast<int>(nValue);
    return true;
}
} // namespace

HRESULT CScreensaverApp::InitDeviceObjects()
{
    // 1-2: the debug collector and the tuning values the shell answers for.
    CDebugInfo* pDebugInfo = CDebugInfo::GetInstance();
    m_TuningControl.Bind("Debug.Console.x", "Debug.Console.y", "Debug.Console.LineHeight",
                         [pDebugInfo](float x, float y, float lineHeight) {
                             pDebugInfo->SetConsole(static_cast<int>(x), static_cast<int>(y),
                                                    static_cast<int>(lineHeight));
                         });
    m_TuningControl.Bind("Debug.VectorsLength", [](float length) { SetDebugVectorLength(length); });
    // Meshes marked for it dump the device state of each pass; the folders
    // are named from pack objects, so only safe-named ones inside the one
    // render-information folder are written.
    SetDeviceStateDumper([](const char* pszFolder) { DumpDeviceStateInside(GetRenderInfoRoot(), pszFolder); });
    m_TuningControl.Bind("Debug.TimerSpeed", [this](float speed) {
        if (m_nDebugClock)
            m_pGlobalTimer->SetSpeed(speed);
    });
    m_TuningControl.GetValue("MultipassDepthBias", -0.00001f);
    m_TuningControl.Bind("MultipassDepthBias", [](float bias) { SetMultipassDepthBias(bias); });

    // 3: decoding sounds advances the loading screen too.
    SoundObject::SetLoadingProgressHandler(this);

    // 4-8: the letterbox and the aspect the scene's cameras get.
    m_pd3dDevice->GetViewport(&m_Viewport);
    m_LetterboxViewport = m_Viewport;
    const float fWidth = static_cast<float>(m_Viewport.Width);
    const float fHeight = static_cast<float>(m_Viewport.Height);
    const float fAspect = fHeight > 0.0f ? fWidth / fHeight : 1.0f;
    if (fAspect > kAspect16By9)
    {
        m_fTargetAspect = kAspect16By9;
        m_bWideViewport = true;
    }
    const float fMonitorAspect = GetMonitorAspectRatio();
    const float fPixelAspect = fWidth > 0.0f ? fMonitorAspect * fHeight / fWidth : 1.0f;
    if (m_fTargetAspect > fAspect)
    {
        m_LetterboxViewport.Height = static_cast<DWORD>(fWidth / m_fTargetAspect * fPixelAspect);
        m_LetterboxViewport.Y = static_cast<DWORD>((fHeight - static_cast<float>(m_LetterboxViewport.Height)) * 0.5f);
    }
    else
    {
        m_LetterboxViewport.Width = static_cast<DWORD>(fHeight * m_fTargetAspect / fPixelAspect);
        m_LetterboxViewport.X = static_cast<DWORD>((fWidth - static_cast<float>(m_LetterboxViewport.Width)) * 0.5f);
    }

    m_bWidescreenEmulation = false;
    if (!m_bWallpaperMode && GetIntSetting("WidescreenMode") != 0)
    {
        const bool bAspectIsInt = m_Settings.HasValueOfType("MonitorAspectRatio", NodeValue::TypeInt);
        const int nAspect = GetIntSetting("MonitorAspectRatio");
        if (!bAspectIsInt || nAspect == 0 || nAspect == 1)
        {
            m_bWidescreenEmulation = true;
        }
        else if (nAspect == kAspectFromMode && m_Display.m_nMonitorCount > 0)
        {
            const RECT& rc = m_Display.m_Monitors[GetSettingsMonitor()].m_rcDesktop;
            if (rc.bottom > rc.top &&
                static_cast<float>(rc.right - rc.left) / static_cast<float>(rc.bottom - rc.top) < kNarrowModeAspect)
                m_bWidescreenEmulation = true;
        }
    }
    m_fSceneAspect = (m_bWidescreenEmulation || m_bWideViewport) ? m_fTargetAspect : fMonitorAspect;
    if (fMonitorAspect > kWideMonitorAspect)
        m_bWideMonitor = true;

    // 9-13: fonts, the state cache, gamma, texture quality.
    LoadFonts();
    m_pStateManager = CDeviceStateManager::GetInstance();
    const int nGamma = GetIntSetting("GammaControl");
    m_fGamma = static_cast<float>(nGamma) / 100.0f + 0.5f;
    if (nGamma != 50)
        DXUtil::ApplyGammaRamp(m_pd3dDevice, m_fGamma <= 1.0f ? DXUtil::ScaleRamp : DXUtil::GammaRamp, m_fGamma);
    if (m_Settings.HasValueOfType("GraphicsQuality", NodeValue::TypeInt))
        m_nTextureQuality = GetIntSetting("GraphicsQuality") >= 2 ? 1 : 0;
    else
        m_nTextureQuality = GetIntSetting("HighQualityTextures");
    Map::SetTextureSizeModifier(this);

    // 14-15
    if (!m_bWallpaperMode && !m_bCursorInFullScreen && !m_bWindowedMode)
        SetCursor(nullptr);
    ApplyTextureQuality();

    // 16: the hotkeys, in the order the help lists them.
    auto add = [this](int nKey, const char* pszKeyText, const char* pszDescription) {
        AddHotkey(nKey, WM_KEYDOWN, pszKeyText, LocalizeText(pszDescription),
                  [this, nKey](void*) { return OnHotkey(nKey); }, nullptr);
    };
    add(VK_F1, "F1", ShellText::HotkeyHelp);
    if (!m_bWideMonitor)
        add('W', "W", ShellText::HotkeyWidescreen);
    if (!m_bFPSLocked)
        add('F', "F", ShellText::HotkeyShowFPS);
    add('M', "M", ShellText::HotkeyMute);
    add('P', "P", ShellText::HotkeyScreenshot);
    if (!m_bWallpaperMode)
        add('S', "S", ShellText::HotkeyOpenSettings);
    std::string videoRecording;
    if (SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "EnableVideoRecording", &videoRecording, true)) &&
        videoRecording == "1")
        add(VK_F9, "F9", ShellText::HotkeyVideoRecording);

    // 17: a frame-rate limit of the maker's choosing.
    std::string customLimit;
    int nLimit = 0;
    if (!m_bWallpaperMode &&
        SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "CustomFPSLimit", &customLimit, true)) &&
        ParseLeadingInt(customLimit, &nLimit))
        m_fFrameRateLimit = nLimit > 0 ? static_cast<float>(nLimit) : m_fRefreshRate;

    // 18: the wallpaper's tray icon and the watch on the desktop's wallpaper.
    if (m_bWallpaperMode && m_bDesktopOutputReady)
        SetUpWallpaperDesktop();

    // 19: the last loading picture goes here, for the framework to fade from.
    if (!m_pSplash)
    {
        auto* pTarget = new CRenderToTexture();
        if (SUCCEEDED(pTarget->Create(m_pd3dDevice, false, m_PresentParams.BackBufferWidth,
                                      m_PresentParams.BackBufferHeight, false, true)))
            m_pSplash = pTarget;
        else
            delete pTarget;
    }

    // 20-22: the scene, then the sounds, which a wallpaper plays only as its
    // switches say. The scene set-up makes the scene container and sets how
    // many loading steps it expects.
    SetupScene();
    if (m_bWantSounds || m_bWantMusic)
    {
        LogPrintf(&g_Log, "Sound initialization...\n");
        InitSounds();
        LogPrintf(&g_Log, "Sound initialization completed\n");
    }
    if (m_bWallpaperMode)
        MuteWhatTheSwitchesSilence();

    // 23-25
    m_nShowFPS = (!m_bFPSLocked && GetIntSetting("ShowFPS") != 0) ? 1 : 0;
    if (m_nLoadingStepsDone != m_nLoadingStepsExpected)
        LogPrintf(&g_Log, "Loading index: %u of %u (diff. %i)\n", m_nLoadingStepsDone, m_nLoadingStepsExpected,
                  static_cast<int>(m_nLoadingStepsDone - m_nLoadingStepsExpected));
    DrawLoadingScreen(kFinalLoadingSteps);
    return S_OK;
}

HRESULT CScreensaverApp::RestoreDeviceObjects()
{
    // Device creation left the frame clock stopped while the scene loaded; a
    // reset that works starts it again.
    if (CDeviceStateManager::GetInstance()->Reset(&m_PresentParams))
        m_pGlobalTimer->Start();
    ApplyTextureQuality();
    return S_OK;
}
