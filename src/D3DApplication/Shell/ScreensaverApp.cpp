/*
 * Sets up the shell from the command line and the maker key, then draws the frames and follows
 * changes of the window's size. Render brackets DrawFrame with BeginScene and EndScene; DrawFrame
 * clears the target, has the derived application's RenderScene draw, and puts the overlay on top.
 * CountFrame runs only for a scene that began. The flags in m_Overlay make the start-up work
 * happen once across these methods. The overlay's positions follow the back-buffer size in
 * m_PresentParams, which OnWindowResized updates in windowed mode.
 */
#include "D3DApplication/Shell/ScreensaverApp.h"

#include "D3DApplication/Shell/TimedMessages.h"

#include "Engine/DebugInfo.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/EffectManager.h"
#include "Engine/Log.h"
#include "Engine/MaterialEffect.h"
#include "Engine/Registry.h"
#include "Engine/StringUtils.h"
#include "Engine/TextureLoading.h"

#include <dxerr9.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// The maker-key switches are on only when their text is exactly "1".
bool ReadMakerSwitch(const char* pszName, bool* pbOn)
{
    std::string text;
    // On failure *pbOn keeps the caller's value, so the callers can tell an unreadable value from
    // one that is switched off.
    if (FAILED(ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, pszName, &text, true)))
        return false;
    *pbOn = text == "1";
    return true;
}

// "major.minor" of the program's file version; false without a version
// resource.
bool ReadFileVersion(std::string* pVersion)
{
    // The buffer starts zeroed and the call is given one byte less than its size, so even a path
    // cut short ends in a zero.
    char szPath[260] = {};
    if (!GetModuleFileNameA(nullptr, szPath, 259))
        return false;
    DWORD dwHandle = 0;
    const DWORD dwSize = GetFileVersionInfoSizeA(szPath, &dwHandle);
    if (!dwSize)
        return false;
    std::vector<BYTE> data(dwSize);
    if (!GetFileVersionInfoA(szPath, 0, dwSize, data.data()))
        return false;
    // VerQueryValueA points pInfo into data: nothing to free, but it is valid only while data
    // lives. The high and low words of dwFileVersionMS are the two numbers, so 0x00020005 gives
    // "2.5".
    VS_FIXEDFILEINFO* pInfo = nullptr;
    UINT nLength = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&pInfo), &nLength) || !pInfo ||
        nLength < sizeof(VS_FIXEDFILEINFO))
        return false;
    *pVersion = FormatString("%u.%u", static_cast<unsigned>(HIWORD(pInfo->dwFileVersionMS)),
                             static_cast<unsigned>(LOWORD(pInfo->dwFileVersionMS)));
    return true;
}
} // namespace

CScreensaverApp::CScreensaverApp(const std::string& commandLine)
    : CD3DApplication(commandLine), m_AppTimer(1.0f, 0.0, GetGlobalTimer())
{
    // A plain search: the switches count wherever they stand.
    m_bWallpaperMode = commandLine.find("/w") != std::string::npos;
    const bool bAutorunSwitch = commandLine.find("/a") != std::string::npos;

    // GetProductSettingsKey builds the registry key from the full name, so an application that
    // changes m_Name later must set m_FullName as well.
    m_Name = "Simple";
    m_FullName = m_Name + " 3D Screensaver";
    m_ShortName = "simple";
    // Stands out in the log and the statistics when no version resource says
    // better.
    m_Version = std::string(1, '\x01');

    m_nWindowWidth = static_cast<unsigned>(GetSystemMetrics(SM_CXSCREEN));
    m_nWindowHeight = static_cast<unsigned>(GetSystemMetrics(SM_CYSCREEN));

    if (m_bWallpaperMode)
        m_fFrameRateLimit = 25.0f;

    // The F hotkey stays locked unless the maker key unlocks it, and always in
    // a wallpaper run.
    bool bShowFPS = false;
    m_bFPSLocked = m_bWallpaperMode || !ReadMakerSwitch("EnableShowFPS", &bShowFPS) || !bShowFPS;

    bool bVSync = false;
    // Three outcomes: "1" turns vertical sync on, any other text turns it off, and an unreadable
    // value leaves the framework's choice.
    if (ReadMakerSwitch("EnableVSync", &bVSync))
        m_bVSync = bVSync;

    // The result is ignored on purpose: on failure the string is untouched and the placeholder
    // above stays.
    ReadFileVersion(&m_Version);

    if (m_bWallpaperMode && bAutorunSwitch)
    {
        // WriteAutorunState takes no arguments, so the request reaches it through these two
        // members. They go back to false afterwards, as they stand without "/a".
        m_bAutorun = true;
        m_bAutorunWritten = true;
        WriteAutorunState();
        m_bAutorun = false;
        m_bAutorunWritten = false;
    }
}

// Objects made during set-up are gone by now (DestroyResources); the members
// go in reverse order of declaration.
CScreensaverApp::~CScreensaverApp() = default;

std::string CScreensaverApp::GetBuildHash()
{
    // An empty string also means "not read yet", so a program without the resource searches for it
    // again at each call.
    if (m_BuildHash.empty())
    {
        HMODULE hModule = GetModuleHandleA(nullptr);
        HRSRC hResource = FindResourceA(hModule, "BUILDHASH", MAKEINTRESOURCEA(10)); // RT_RCDATA
        HGLOBAL hData = hResource ? LoadResource(hModule, hResource) : nullptr;
        const char* pData = hData ? static_cast<const char*>(LockResource(hData)) : nullptr;
        if (pData)
        {
            // Up to the first zero byte, and never past the resource.
            const size_t nSize = SizeofResource(hModule, hResource);
            const void* pZero = std::memchr(pData, 0, nSize);
            m_BuildHash.assign(pData, pZero ? static_cast<const char*>(pZero) - pData : nSize);
        }
    }
    return m_BuildHash;
}

std::string CScreensaverApp::GetProductSettingsKey() const
{
    return ProductSettingsKey(m_FullName);
}

HRESULT CScreensaverApp::Render()
{
    // Taken at the first frame rather than in the constructor, so the time spent loading the scene
    // is not counted in the FPS statistics.
    if (m_Overlay.m_bFirstFrame)
        m_fFPSStartTime = static_cast<float>(m_AppTimer.GetTime());
    const HRESULT hr = m_pd3dDevice->BeginScene();
    if (FAILED(hr))
        LogPrintf(&g_Log, "m_pd3dDevice->BeginScene FAILED: %s\n", DXGetErrorString9A(hr));
    else
    {
        DrawFrame();
        m_pd3dDevice->EndScene();
        CountFrame();
    }
    if (m_Overlay.m_bFirstFrame)
    {
        // Cleared only here, because the start time above depends on the flag too. It is cleared
        // even when BeginScene failed, so the memory report is written once.
        m_Overlay.m_bFirstFrame = false;
        const CDeviceStateManager* pStates = CDeviceStateManager::GetInstance();
        const double kMiB = 1048576.0;
        LogPrintf(&g_Log, "Total video memory used: %.1f\n", pStates->GetUsedVideoMemory() / kMiB);
        LogPrintf(&g_Log, " vertex buffers: %.1f\n", pStates->GetVertexBufferBytes() / kMiB);
        LogPrintf(&g_Log, " index buffers: %.1f\n", pStates->GetIndexBufferBytes() / kMiB);
        LogPrintf(&g_Log, " created textures: %.1f\n", pStates->GetCreatedTextureBytes() / kMiB);
        LogPrintf(&g_Log, " loaded textures: %.1f\n", pStates->GetLoadedTextureBytes() / kMiB);
    }
    return S_OK;
}

void CScreensaverApp::DrawFrame()
{
    const bool bLetterbox = m_bWidescreenEmulation || m_bWideViewport;
    // The write mask is set around the clear on the device itself; what the
    // cache still holds back of it goes first.
    CDeviceStateManager::GetInstance()->CommitClearStates();
    // 15 is red, green, blue and alpha (1 + 2 + 4 + 8); the 7 after the clear leaves alpha out.
    m_pd3dDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
    DWORD dwClear = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    // Direct3D rejects a stencil clear when the depth buffer has no stencil bits.
    if (m_nMinStencilBits > 0)
        dwClear |= D3DCLEAR_STENCIL;
    // Clear reaches only the current viewport, hence the two passes. With a clear colour of 0 the
    // bands and the picture would get the same value, so one pass is enough. The default, opaque
    // black, is not 0: the picture gets alpha 255 and the bands 0.
    if (bLetterbox && m_ClearColor != 0)
    {
        // The bands outside the letterbox stay transparent black.
        m_pd3dDevice->Clear(0, nullptr, dwClear, 0, 1.0f, 0);
        m_pd3dDevice->SetViewport(&m_LetterboxViewport);
        m_pd3dDevice->Clear(0, nullptr, dwClear, m_ClearColor, 1.0f, 0);
        m_pd3dDevice->SetViewport(&m_Viewport);
    }
    else
        m_pd3dDevice->Clear(0, nullptr, dwClear, m_ClearColor, 1.0f, 0);
    // The scene never writes the target's alpha.
    m_pd3dDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 7);
    m_bFrameDrawn = true;

    if (bLetterbox)
        m_pd3dDevice->SetViewport(&m_LetterboxViewport);
    RenderScene();
    // With only the wide viewport the overlay keeps to the letterbox too.
    if (m_bWidescreenEmulation)
        m_pd3dDevice->SetViewport(&m_Viewport);
    if (m_bSoundsLoaded)
        UpdateSoundListener();

    // What the scene's objects and the diagnostics collected this frame, over
    // the scene and under the overlay (the hearth's frame empties the
    // collector when it starts).
    CDebugInfo::GetInstance()->Render();
    DrawOverlay();
}

void CScreensaverApp::DrawOverlay()
{
    // Read at the first overlay and kept: later edits of these tuning values do not show until the
    // next run.
    if (!m_Overlay.m_bTuningRead)
    {
        m_Overlay.m_bTuningRead = true;
        m_Overlay.m_bPanel = m_TuningControl.GetValue("Tuning.EnableDraw") > 0.5f &&
                             m_TuningControl.GetValue("EnableControl") > 0.5f;
        m_Overlay.m_fShadowX = GetTuningValue("NamesTextShadowShiftX");
        m_Overlay.m_fShadowY = GetTuningValue("NamesTextShadowShiftY");
        // Drops the fraction and keeps the low eight bits: 255 gives 1.0, while 300 wraps to 44
        // and gives about 0.17.
        auto channel = [this](const char* pszName) {
            return static_cast<float>(static_cast<int>(GetTuningValue(pszName)) & 0xFF) / 255.0f;
        };
        m_Overlay.m_LogoColour = D3DXCOLOR(channel("LogoColorR"), channel("LogoColorG"), channel("LogoColorB"), 1.0f);
    }
    if (m_Overlay.m_bPanel && m_bPanelEnabled)
    {
        CDeviceStateManager::GetInstance()->SetPixelShader(nullptr);
        TuningControl::CPanelStyle style = m_TuningControl.GetPanelStyle("Tuning");
        // The style is a local copy, so the scale does not build up from frame to frame.
        style.m_fFontScale *= m_fFontScale;
        m_TuningControl.DrawPanel(m_TextCache, style);
    }

    // Overlay positions are in 1024x768 units. On a 1280x1024 back buffer xs is 1.25 and ys about
    // 1.33, which puts the FPS text at about (10, 10.7).
    const float xs = static_cast<float>(m_PresentParams.BackBufferWidth) / 1024.0f;
    const float ys = static_cast<float>(m_PresentParams.BackBufferHeight) / 768.0f;
    const float fShiftX = m_Overlay.m_fShadowX * xs;
    const float fShiftY = m_Overlay.m_fShadowY * ys;
    if (m_nShowFPS)
    {
        char szFPS[200];
        snprintf(szFPS, sizeof(szFPS), "FPS: %4.1f", m_fFramesPerSecond);
        // The black copy stands at the nominal position; the coloured one is moved against the
        // shift, up and to the left when the shift is positive.
        m_TextCache.AddText(szFPS, D3DXVECTOR2(8.0f * xs, 8.0f * ys), D3DXCOLOR(0.0f, 0.0f, 0.0f, 1.0f), m_fFontScale);
        m_TextCache.AddText(szFPS, D3DXVECTOR2(8.0f * xs - fShiftX, 8.0f * ys - fShiftY), m_Overlay.m_LogoColour,
                            m_fFontScale);
    }
    TimedMessages* pMessages = TimedMessages::GetInstance();
    pMessages->SetShadowShift(fShiftX, fShiftY);
    pMessages->Draw(m_TextCache);
    m_TextCache.Draw();
    // The texts are added anew each frame; without this they would pile up in the cache.
    m_TextCache.Clear();
}

void CScreensaverApp::CountFrame()
{
    ++m_nFPSFrames;
    // Rates up to 1 stay out of the extremes, though the frame itself is already counted.
    if (m_fFramesPerSecond <= 1.0f)
        return;
    if (!m_Overlay.m_bFPSSeen)
    {
        m_Overlay.m_bFPSSeen = true;
        // The first usable rate seeds both extremes; otherwise the lowest would stay at its
        // initial 0. Rates of 60, 45 and 72 end as 45 and 72.
        m_fLowestFPS = m_fHighestFPS = m_fFramesPerSecond;
        return;
    }
    m_fLowestFPS = std::min(m_fLowestFPS, m_fFramesPerSecond);
    m_fHighestFPS = std::max(m_fHighestFPS, m_fFramesPerSecond);
}

float CScreensaverApp::GetTuningValue(const char* pszName)
{
    return m_TuningControl.GetValue(pszName);
}

void CScreensaverApp::ModifyTextureSize(const std::string& /*textureName*/, unsigned* pWidth, unsigned* pHeight)
{
    // InitDeviceObjects sets the quality before the scene loads: a GraphicsQuality of 1 gives 0
    // here, and a 1024x512 texture becomes 512x256.
    if (m_nTextureQuality != 0)
        return;
    *pWidth >>= 1;
    *pHeight >>= 1;
}

float CScreensaverApp::GetFontScale() const
{
    const UINT nWidth = m_PresentParams.BackBufferWidth;
    // Upper bounds in ascending order, paired by index with m_FontScaleByWidth. The first that
    // fits wins: 1024 takes 1.2, 1152 takes 1.1, and anything above 1280 takes 1.0.
    const UINT kWidths[4] = {640, 800, 1024, 1280};
    for (int i = 0; i < 4; ++i)
        if (nWidth <= kWidths[i])
            return m_FontScaleByWidth[i];
    return 1.0f;
}

void CScreensaverApp::OnWindowResized()
{
    if (!m_pd3dDevice)
        return;
    RECT rcClient = {};
    GetClientRect(m_hMainWnd, &rcClient);
    // In full screen the back buffer keeps the size of the display mode.
    if (m_bWindowedMode)
    {
        m_PresentParams.BackBufferWidth = static_cast<UINT>(rcClient.right - rcClient.left);
        m_PresentParams.BackBufferHeight = static_cast<UINT>(rcClient.bottom - rcClient.top);
    }
    CDeviceStateManager::GetInstance()->Reset(&m_PresentParams);
    // A device reset returns the render and sampler states to their defaults, so filtering and
    // blending must be set again.
    ApplyTextureQuality();
}
