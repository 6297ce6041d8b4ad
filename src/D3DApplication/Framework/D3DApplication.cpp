// The application object: construction, the order of start-up, clean-up.
#include "Engine/D3DApplication.h"

#include "Engine/DXUtil.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/DesktopShell.h"
#include "Engine/DirectInputMouse.h"
#include "Engine/FailedCheck.h"
#include "Engine/FrameworkErrors.h"
#include "Engine/GoogleAnalytics4.h"
#include "Engine/UsageStatistics.h"
#include "Engine/Log.h"
#include "Engine/RenderToDesktop.h"
#include "Engine/RenderToTexture.h"
#include "Engine/SystemReport.h"
#include "Engine/Timer.h"

#include <dwmapi.h>
#include <mmsystem.h>

// Carries the application object from construction to teardown. RunApplication calls Create,
// enters Run if that succeeded, and calls ShutdownDevice in both cases. Create's order matters:
// the adapter tables come from the Direct3D object, the main window is placed by the monitor
// table, and the device is built on that window and its client size. Cleanup and ShutdownDevice
// release the same device and Direct3D pointers and set them to null, so one can follow the other.
// This pointer holds the object constructed last until that object is destroyed.
CD3DApplication* g_pApplication = nullptr;

namespace
{
// Where the failed-check reports of start-up say they come from.
const char* const kFrameworkUnit = "D3DApplication/d3dapp";

// Takes the pointer by reference and clears it, so a second call with the same variable neither
// logs nor releases.
void ReleaseLogged(IUnknown*& pObject, const char* pszText)
{
    if (!pObject)
        return;
    LogPrintf(&g_Log, "%s", pszText);
    pObject->Release();
    pObject = nullptr;
}

// A T* cannot bind to IUnknown*&, so the call goes through a local copy. The overload clears that
// copy, which is why the caller's pointer has to be cleared here as well.
template <class T> void ReleaseLogged(T*& pObject, const char* pszText)
{
    IUnknown* pUnknown = pObject;
    ReleaseLogged(pUnknown, pszText);
    pObject = nullptr;
}

float MeasureIdleSeconds()
{
    LASTINPUTINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetLastInputInfo(&info))
    {
        LogPrintf(&g_Log, "PM: GetLastInputInfo call failed! Error code: %u\n", static_cast<unsigned>(GetLastError()));
        return 0.0f;
    }
    // The subtraction is done in DWORD so that it survives the tick counter's wrap after about
    // 49.7 days: a last input at 0xFFFFFF00 and a count of 0x100 give 0x200, or 0.512 seconds.
    return static_cast<float>(static_cast<DWORD>(GetTickCount() - info.dwTime)) * 0.001f;
}
} // namespace

// The power host is handed *this while the object is still under construction, so its constructor
// must not use members that are not initialised yet.
CD3DApplication::CD3DApplication(const std::string& commandLine) : m_PowerHost(*this), m_Power(m_PowerHost)
{
    ZeroMemory(&m_PresentParams, sizeof(m_PresentParams));
    ZeroMemory(&m_DeviceCaps, sizeof(m_DeviceCaps));
    ZeroMemory(&m_BackBufferDesc, sizeof(m_BackBufferDesc));
    g_pApplication = this;

    TestingSwitch testing;
    if (ParseTestingSwitch(commandLine, &testing))
    {
        m_bTestingMode = true;
        m_nTestShots = testing.nShots;
        m_nTestFirstDelay = testing.nFirstDelay;
        m_nTestInterval = testing.nInterval;
        // Before the global clock is first asked for, so that it becomes the
        // fixed-step clock.
        SetTestingMode();
    }
    m_pGlobalTimer = GetGlobalTimer();
    m_pKeepAliveTimer = new CMultimediaTimer();
    m_pDesktopShell = &GetDesktopShell();
    m_Power.OpenManagerEvents();
}

CD3DApplication::~CD3DApplication()
{
    // The manager's events, the power notification and the monitor device
    // belong to m_Power, which closes them.
    m_pAnalytics.reset();
    delete m_pRateTimer;
    m_pRateTimer = nullptr;
    delete m_pKeepAliveTimer;
    m_pKeepAliveTimer = nullptr;
    delete m_pGlobalTimer;
    m_pGlobalTimer = nullptr;
    delete m_pSplash;
    m_pSplash = nullptr;
    ReleaseDesktopOutput();
    // Last: every way out of the program restores the desktop through it.
    delete m_pRenderToDesktop;
    m_pRenderToDesktop = nullptr;
    ReleaseExtraSwapChains();
    delete[] m_pHeadParamsArray;
    m_pHeadParamsArray = nullptr;
    // Another object constructed later may have taken the global over; in that case it is left
    // alone.
    if (g_pApplication == this)
        g_pApplication = nullptr;
}

HRESULT CD3DApplication::Create(HINSTANCE hInstance)
{
    g_hAppInstance = hInstance;
    // Sampled before the slow steps so that the time start-up takes is not counted as idle time.
    // The value is used at the end, for the screensaver's power set-up.
    m_fIdleSeconds = MeasureIdleSeconds();

    TIMECAPS caps;
    // A period of 0 stands for a failed query.
    m_nTimerPeriod = timeGetDevCaps(&caps, sizeof(caps)) == TIMERR_NOERROR ? caps.wPeriodMin : 0;
    LogPrintf(&g_Log, "Multimedia timer resolution: %u\n", m_nTimerPeriod);

    LogSystemInfo();

    if (!m_pD3D)
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_pD3D)
    {
        ShowErrorMessage(D3DAPPERR_NODIRECT3D);
        return E_FAIL;
    }

    // These are copies, and they must be in place before EnumerateAdapters runs. Changing only
    // this object's members afterwards does not reach m_Display.
    m_Display.m_nMinPixelShaderVersion = m_nMinPixelShaderVersion;
    m_Display.m_bNeedDepthBuffer = m_bNeedDepthBuffer;
    m_Display.m_nMinDepthBits = m_nMinDepthBits;
    m_Display.m_nMinStencilBits = m_nMinStencilBits;
    m_Display.m_bVertexShaderForHWVP = m_bVertexShaderForHWVP;
    m_Display.m_CheckDevice = [this](const D3DCAPS9* pCaps, DWORD dwBehavior, D3DFORMAT format) {
        return CheckDevice(pCaps, dwBehavior, format);
    };
    HRESULT hr = m_Display.EnumerateAdapters(m_pD3D);
    // The adapters are written to the log first, because listing them needs the Direct3D object
    // that is released right after.
    if (hr == D3DAPPERR_NOCOMPATIBLEDEVICES)
    {
        LogPrintf(&g_Log, "\nNo hardware-accelerated Direct3D devices");
        const UINT nCount = m_pD3D->GetAdapterCount();
        for (UINT i = 0; i < nCount; ++i)
        {
            D3DADAPTER_IDENTIFIER9 identifier;
            ZeroMemory(&identifier, sizeof(identifier));
            m_pD3D->GetAdapterIdentifier(i, 0, &identifier);
            LogPrintf(&g_Log, "\n");
            LogPrintf(&g_Log, "\nDevice %u:", i);
            LogPrintf(&g_Log, "\n");
            LogAdapterInfo(identifier);
        }
        ReleaseLogged(m_pD3D, "Release m_pD3D\n");
        ShowErrorMessage(D3DAPPERR_NOHARDWAREDEVICE);
        // The code below uses m_pD3D, which is null by now, so this call must not return.
        ExitFailedStart();
    }
    if (FAILED(hr))
        ReportFailedCheck(kFrameworkUnit, 1399);
    else
        m_bWindowedMode = true; // the default; the application decides in InitApplication

    m_Display.EnumerateMonitors();

    // Provisional capabilities, from the first device of the first adapter. The multi-head
    // decision below needs them now; InitializeDevice replaces them with those of the device it
    // creates.
    if (m_Display.m_nAdapterCount > 0 && m_Display.m_Adapters[0].m_nDeviceCount > 0)
        m_DeviceCaps = m_Display.m_Adapters[0].m_Devices[0].m_Caps;

    if (m_bWallpaperMode)
    {
        // With composition on Windows 7 or later the wallpaper is a child window of the desktop.
        // Otherwise it is drawn as an overlay, and that is tied to the first adapter.
        m_bDesktopChild = IsWindows7OrLater() && m_pDesktopShell->IsCompositionEnabled();
        if (!m_bDesktopChild)
            m_nMainAdapter = 0;
        m_bMultiHead = false;
        m_bBlackScreens = false;
    }
    // Also catches 0, which is what the zeroed structure holds when no adapter was found.
    if (m_DeviceCaps.NumberOfAdaptersInGroup <= 1)
        m_bMultiHead = false;
    // The index is used on both tables, so it must fit both. With two monitors but one adapter,
    // index 1 falls back to 0.
    if (m_nMainAdapter >= m_Display.m_nMonitorCount || m_nMainAdapter >= m_Display.m_nAdapterCount)
        m_nMainAdapter = 0;

    if (!m_hMainWnd)
    {
        hr = CreateMainWindow(hInstance);
        if (FAILED(hr))
            return hr;
    }

    LogPrintf(&g_Log, "\n");
    if (m_Display.m_nAdapterCount > 0)
        LogAdapterInfo(m_Display.m_Adapters[0].m_Identifier);
    LogPrintf(&g_Log, "\n");
    LogDeviceCapabilities(m_DeviceCaps);

    if (!m_hFocusWnd)
        m_hFocusWnd = m_hMainWnd;
    // CreateMainWindow returns S_OK even if no monitor matched or the window could not be created,
    // so the handle itself has to be checked.
    if (!m_hMainWnd)
    {
        LogPrintf(&g_Log, "Failed to create window.\n");
        ExitFailedStart();
    }
    // Read back from the real window. In windowed mode InitializeDevice takes the back buffer's
    // size from m_rcClient, so this has to come first.
    m_dwWindowStyle = static_cast<DWORD>(GetWindowLongPtrA(m_hMainWnd, GWL_STYLE));
    GetWindowRect(m_hMainWnd, &m_rcWindow);
    GetClientRect(m_hMainWnd, &m_rcClient);

    if (FAILED(InitApplication()))
    {
        ReleaseLogged(m_pD3D, "Release m_pD3D\n");
        ReportFailedCheck(kFrameworkUnit, 1555);
        // Without an error callback that ends the program, nothing may go on
        // with the released Direct3D object.
        return E_FAIL;
    }

    hr = InitializeDevice();
    if (FAILED(hr))
        FailDeviceCreation(hr);

    if (!IsAnalyticsDisabled())
        StartAnalytics(this);

    if (m_bWallpaperMode)
        m_Power.SetUpWallpaper(m_hMainWnd);
    else
        m_Power.SetUpScreensaver(m_hMainWnd, m_fIdleSeconds, m_bNoMonitorSleep);

    DXUtil::AppTimer(DXUtil::AppTimerStart);
    m_bCreated = true;
    return S_OK;
}

// Ends a start whose device failed. A device that still exists is reset to windowed mode first, so
// that a full-screen picture does not cover the message. Out-of-memory codes get their own
// message, a lost device gets none, and other codes go out as a failed check.
void CD3DApplication::FailDeviceCreation(HRESULT hr)
{
    m_PresentParams.Windowed = TRUE;
    if (m_pd3dDevice)
    {
        CDeviceStateManager::GetInstance()->ForgetBindings();
        m_pd3dDevice->Reset(&m_PresentParams);
    }
    // CloseWindow minimises the window and does not destroy it, so the handle can still be passed
    // to the message box.
    if (m_hMainWnd)
        CloseWindow(m_hMainWnd);
    if (hr == D3DERR_OUTOFVIDEOMEMORY || hr == E_OUTOFMEMORY)
        ShowErrorMessage(hr);
    else if (hr != D3DERR_DEVICELOST)
        ReportFailedCheck(kFrameworkUnit, 1571);
    ExitFailedStart();
}

// Without a device, m_pD3D is left for ShutdownDevice to release; FinalCleanup runs in either case
// and supplies the result.
HRESULT CD3DApplication::Cleanup()
{
    g_Log.SetMaxLines(-1);
    m_bRenderActive = false;
    m_bCreated = false;
    if (m_pd3dDevice)
    {
        ReleaseDeviceObjects();
        DestroyResources();
        // The state cache's references go before the device's reset and
        // release.
        CDeviceStateManager::GetInstance()->ForgetBindings();
        if (m_bResetBeforeRelease)
            m_pd3dDevice->Reset(&m_PresentParams);
        if (m_hMainWnd)
        {
            ShowWindow(m_hMainWnd, SW_HIDE);
            UpdateWindow(m_hMainWnd);
        }
        ReleaseExtraSwapChains();
        ReleaseDesktopOutput();
        ReleaseLogged(m_pd3dDevice, "Release m_pd3dDevice\n");
        ReleaseLogged(m_pD3D, "Release m_pD3D\n");
    }
    LogPrintf(&g_Log, "FinalCleanup\n");
    return FinalCleanup();
}

// Also runs after a failed Create and after Cleanup, so each handle may already be null. The
// result is that of DestroyWindow, or FALSE if there was no window.
BOOL CD3DApplication::ShutdownDevice()
{
    if (m_pd3dDevice)
        CDeviceStateManager::GetInstance()->ForgetBindings();
    // CreateDeviceWithFallbacks leaves this pointer at the parameters that fit the device: an
    // array with one entry per head for an adapter group, otherwise m_PresentParams.
    if (m_bResetBeforeRelease && m_pd3dDevice)
        m_pd3dDevice->Reset(m_pHeadPresentParams);
    if (m_hMainWnd)
    {
        ShowWindow(m_hMainWnd, SW_HIDE);
        UpdateWindow(m_hMainWnd);
    }
    // The wallpaper window was drawn inside the desktop, so the shell is asked to repaint what it
    // covered.
    if (m_bDesktopChild)
        RefreshDesktop(*m_pDesktopShell);
    ReleaseExtraSwapChains();
    ReleaseDesktopOutput();
    // Both lines are logged even when clean-up released the objects already,
    // so the log shows that the program went through its teardown.
    LogPrintf(&g_Log, "Release m_pd3dDevice\n");
    if (m_pd3dDevice)
        m_pd3dDevice->Release();
    m_pd3dDevice = nullptr;
    LogPrintf(&g_Log, "Release m_pD3D\n");
    if (m_pD3D)
        m_pD3D->Release();
    m_pD3D = nullptr;
    BOOL bResult = m_hMainWnd ? DestroyWindow(m_hMainWnd) : FALSE;
    m_hMainWnd = nullptr;
    return bResult;
}

int RunApplication(CD3DApplication& app, HINSTANCE hInstance)
{
    // A start that failed has told the user already; after the same teardown
    // the process ends with the code of every other failed start, so that
    // whoever started it can tell it did not run.
    const int nExitCode = FAILED(app.Create(hInstance)) ? static_cast<int>(FailedStartExitCode) : app.Run();
    app.ShutdownDevice();
    return nExitCode;
}

HRESULT CD3DApplication::ShowErrorMessage(HRESULT hrCode)
{
    return ShowErrorMessageBox(hrCode, m_szTitle, m_hMainWnd, &m_bRenderActive,
                               [this](const std::string& text) { return LocalizeText(text); });
}

void CD3DApplication::LogAdapterInfo(D3DADAPTER_IDENTIFIER9 identifier)
{
    LogAdapterIdentifier(identifier, GetTotalVideoMemory());
}

UINT64 CD3DApplication::GetTotalVideoMemory()
{
    return m_Display.GetTotalVideoMemory();
}

UINT CD3DApplication::FindDisplayModeIndex(UINT nAdapter, const D3DDISPLAYMODE& mode) const
{
    return m_Display.FindDisplayModeIndex(nAdapter, mode);
}

UINT CD3DApplication::ListBackBufferFormats(DWORD dwUsage, D3DFORMAT displayFormat)
{
    // The :: is needed: inside the class the member's name hides the free function, and the
    // three-argument call would not compile.
    return ::ListBackBufferFormats(m_pD3D, dwUsage, displayFormat);
}

UINT CD3DApplication::ListDepthFormats(D3DFORMAT displayFormat)
{
    return ::ListDepthFormats(m_pD3D, displayFormat);
}

void CD3DApplication::ReleaseExtraSwapChains()
{
    for (WORD i = 0; i < m_ExtraSwapChains.m_nCount; ++i)
    {
        if (m_ExtraSwapChains.m_pChains[i])
            m_ExtraSwapChains.m_pChains[i]->Release();
        m_ExtraSwapChains.m_pChains[i] = nullptr;
    }
    // The zero count also tells CopyToOtherHeads and SetUpMultiHeadTargets that the heads are not
    // served by extra chains.
    m_ExtraSwapChains.m_nCount = 0;
}

// Gives the program's folder with its trailing backslash, or an empty string if it does not fit.
// For C:\Fire\a.exe the backslash is at index 7, so 8 characters are copied and nSize must be at
// least 9.
void GetModuleFolder(char* pszBuffer, int nSize)
{
    if (nSize <= 0)
        return;
    pszBuffer[0] = '\0';
    char szPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    const char* pszSlash = strrchr(szPath, '\\');
    if (!pszSlash)
        return;
    const int nLength = static_cast<int>(pszSlash - szPath) + 1;
    if (nLength >= nSize)
        return;
    memcpy(pszBuffer, szPath, static_cast<size_t>(nLength));
    pszBuffer[nLength] = '\0';
}

// Signs and spaces make the answer false, and so does an empty text. The length is not limited, so
// a true answer does not mean that the number fits an int.
bool IsDigitString(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool IsWindows7OrLater()
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&info))
        return false;
#pragma GCC diagnostic pop
    // Version 6.0 gives 600 and fails, 6.1 gives 601 and passes. Later systems may report 6.2 to a
    // program without a matching manifest, and 602 passes too.
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion * 100 + info.dwMinorVersion > 600;
}

bool IsCompositionEnabled()
{
    BOOL bEnabled = FALSE;
    return SUCCEEDED(DwmIsCompositionEnabled(&bEnabled)) && bEnabled > 0;
}

// GetSystemInfo describes the emulated x86 system to a 32-bit process on 64-bit Windows, so the
// native call is preferred where kernel32 exports it. Processors other than AMD64 give false.
bool IsNativeSystem64Bit()
{
    typedef void(WINAPI * GetNativeSystemInfoFn)(LPSYSTEM_INFO);
    SYSTEM_INFO info = {};
    HMODULE hKernel = GetModuleHandleA("kernel32.dll");
    auto pfnNative =
        hKernel ? reinterpret_cast<GetNativeSystemInfoFn>(
                      reinterpret_cast<void*>(GetProcAddress(hKernel, "GetNativeSystemInfo")))
                : nullptr;
    if (pfnNative)
        pfnNative(&info);
    else
        GetSystemInfo(&info);
    return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}
