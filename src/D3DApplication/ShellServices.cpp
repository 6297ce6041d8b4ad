// What the framework needs of the shell and the reports before those are
// built out: the desktop's windows for the wallpaper, its output, the usage
// statistics start, and the error callback that ends the program.
#include "Engine/D3DApplication.h"

#include "Engine/DXUtil.h"
#include "Engine/GoogleAnalytics4.h"
#include "Engine/Log.h"
#include "Engine/Registry.h"
#include "Engine/StringUtils.h"
#include "Engine/Timer.h"
#include "Engine/UsageStatistics.h"

#include <dxerr9.h>

namespace
{
// Asks the desktop to put a WorkerW window behind its icons, and to redraw.
const UINT kProgmanMessage = 0x052C;

BOOL CALLBACK FindWorkerBehindIcons(HWND hWnd, LPARAM lParam)
{
    if (FindWindowExA(hWnd, nullptr, "SHELLDLL_DefView", nullptr))
        *reinterpret_cast<HWND*>(lParam) = FindWindowExA(nullptr, hWnd, "WorkerW", nullptr);
    return TRUE;
}
} // namespace

bool FindDesktopWorkerWindow(CD3DApplication* pApp)
{
    pApp->m_hWorkerWnd = nullptr;
    HWND hProgman = FindWindowA("Progman", nullptr);
    if (!hProgman)
        return false;
    DWORD_PTR dwResult = 0;
    SendMessageTimeoutA(hProgman, kProgmanMessage, 0, 0, SMTO_NORMAL, 1000, &dwResult);
    HWND hWorker = nullptr;
    EnumWindows(FindWorkerBehindIcons, reinterpret_cast<LPARAM>(&hWorker));
    pApp->m_hWorkerWnd = hWorker;
    return hWorker != nullptr;
}

void RefreshDesktop()
{
    HWND hProgman = FindWindowA("Progman", "Program Manager");
    if (hProgman)
        SendMessageA(hProgman, kProgmanMessage, 13, 1);
}

HRESULT CD3DApplication::InitRenderToDesktop()
{
    m_bDesktopOutputReady = true;
    HRESULT hr = m_pd3dDevice->CreateTexture(m_BackBufferDesc.Width, m_BackBufferDesc.Height, 1,
                                             D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                             &m_pDesktopTarget, nullptr);
    if (SUCCEEDED(hr))
        hr = m_pd3dDevice->CreateOffscreenPlainSurface(m_BackBufferDesc.Width, m_BackBufferDesc.Height,
                                                       D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &m_pDesktopCopy, nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "Failed to create the wallpaper output: %s\n", DXGetErrorString9A(hr));
        ReleaseDesktopOutput();
        m_bDesktopOutputReady = false;
    }
    return hr;
}

void CD3DApplication::PresentToDesktop()
{
    static bool s_bCopyFailureLogged = false;
    IDirect3DSurface9* pTarget = nullptr;
    HRESULT hr = m_pDesktopTarget->GetSurfaceLevel(0, &pTarget);
    if (SUCCEEDED(hr))
    {
        hr = m_pd3dDevice->GetRenderTargetData(pTarget, m_pDesktopCopy);
        pTarget->Release();
    }
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(hr))
        hr = m_pDesktopCopy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr))
    {
        if (!s_bCopyFailureLogged)
            LogPrintf(&g_Log, "Failed to copy the frame to the desktop: %s\n", DXGetErrorString9A(hr));
        s_bCopyFailureLogged = true;
        return;
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = locked.Pitch / 4;
    info.bmiHeader.biHeight = -static_cast<LONG>(m_BackBufferDesc.Height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HWND hDesktop = m_hWorkerWnd ? m_hWorkerWnd : GetDesktopWindow();
    HDC hDC = GetDC(hDesktop);
    SetDIBitsToDevice(hDC, 0, 0, m_BackBufferDesc.Width, m_BackBufferDesc.Height, 0, 0, 0, m_BackBufferDesc.Height,
                      locked.pBits, &info, DIB_RGB_COLORS);
    ReleaseDC(hDesktop, hDC);
    m_pDesktopCopy->UnlockRect();
}

void CD3DApplication::ReleaseDesktopOutput()
{
    if (m_pDesktopCopy)
        m_pDesktopCopy->Release();
    m_pDesktopCopy = nullptr;
    if (m_pDesktopTarget)
        m_pDesktopTarget->Release();
    m_pDesktopTarget = nullptr;
}

void StartAnalytics(CD3DApplication* pApp)
{
    std::string name = pApp->GetName();
    for (char& c : name)
        if (c == ' ')
            c = '_';
    std::shared_ptr<GoogleAnalytics4> pClient = CreateStatisticsClient();
    pApp->m_pAnalytics = pClient;
    if (!pClient)
        return;
    pClient->SetAppName(name);
    const std::string hash = pApp->GetBuildHash();
    const size_t nUnderscore = hash.find_last_of('_');
    pClient->SetAppVersion(pApp->GetVersion() + "." +
                           (nUnderscore == std::string::npos ? hash : hash.substr(nUnderscore + 1)));
    pClient->SetScreenResolution(FormatString("%ux%u", pApp->m_PresentParams.BackBufferWidth,
                                              pApp->m_PresentParams.BackBufferHeight));
    const std::string language = pApp->GetLanguage();
    pClient->SetUserLanguage(language);
    pClient->SetUserProperty("language", language);
    pClient->SetUserProperty("is_wallpaper", pApp->m_bWallpaperMode ? "True" : "False");
    std::vector<RECT> monitors;
    for (UINT i = 0; i < pApp->m_Display.m_nMonitorCount; ++i)
        monitors.push_back(pApp->m_Display.m_Monitors[i].m_rcDesktop);
    SetSystemProperties(*pClient, monitors);
    pApp->m_PageLocation = FormatString("%s/%s", name.c_str(), pApp->m_bWallpaperMode ? "Wallpaper" : "Screensaver");
    pClient->SendTiming(static_cast<int>(pApp->m_pGlobalTimer->GetTime() * 1000.0));
    pClient->SendPageView(pApp->m_PageLocation);
    pApp->m_fLastKeepAlive = static_cast<float>(pApp->m_pKeepAliveTimer->GetTime());
}

float CD3DApplication::CPowerHost::GetAppTime()
{
    return DXUtil::AppTimer(DXUtil::AppTimerGetTime);
}

void CD3DApplication::CPowerHost::BlankScreens()
{
    if (!m_App.m_pd3dDevice)
        return;
    std::function<void()> copy;
    if (m_App.m_bMultiHead)
        copy = [this] { m_App.CopyToOtherHeads(); };
    PresentBlackFrame(m_App.m_pd3dDevice, copy);
}

void CD3DApplication::CPowerHost::StopClocks()
{
    DXUtil::AppTimer(DXUtil::AppTimerStop);
    m_App.m_pGlobalTimer->Stop();
}

void CD3DApplication::CPowerHost::StartClocks()
{
    DXUtil::AppTimer(DXUtil::AppTimerStart);
    m_App.m_pGlobalTimer->Start();
}
