// Windows and the one Direct3D device over one monitor or several: an
// adapter-group device, a windowed device with extra swap chains, or one head
// with black windows on the others, tried in that order.
#include "Engine/D3DApplication.h"

#include "Engine/DesktopShell.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/DirectInputMouse.h"
#include "Engine/FrameworkErrors.h"
#include "Engine/Log.h"
#include "Engine/StringUtils.h"
#include "Engine/Timer.h"

#include <dxerr9.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Creates the program's windows and its Direct3D device, and steps down to simpler set-ups when
// the device cannot be made. CreateMainWindow runs first; InitializeDevice then fills
// m_PresentParams, opens the other windows, calls CreateDeviceWithFallbacks and sets up whatever
// needs a live device. The fallbacks rewrite m_PresentParams, m_bMultiHead and m_hFocusWnd, so
// code that runs after them must read these members and not assume the original request.
// CopyToOtherHeads later repeats the main picture on the other heads, and the count in
// m_ExtraSwapChains tells it which kind of chain to use.
const char* const kWindowClass = "Direct3D Window";

const char* ErrorName(HRESULT hr)
{
    return DXGetErrorString9A(hr);
}

// Handles what is already queued and returns, where a GetMessage loop would wait for more.
void PumpWaitingMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Bytes divided by 1024 * 1024: 268435456 bytes give 256.0. Direct3D's own figure is an estimate.
float TextureMemoryMegabytes(IDirect3DDevice9* pDevice)
{
    return static_cast<float>(pDevice->GetAvailableTextureMem()) / 1048576.0f;
}
} // namespace

HRESULT CD3DApplication::CreateMainWindow(HINSTANCE hInstance)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconA(hInstance, MAKEINTRESOURCEA(100));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kWindowClass;
    RegisterClassA(&wc);

    // The overlay wallpaper's window is created hidden, since its picture is not shown in the
    // window itself.
    m_dwWindowStyle = (m_bWallpaperMode && !m_bDesktopChild) ? WS_POPUP : WS_POPUP | WS_VISIBLE;
    RECT rcWindow = {0, 0, static_cast<LONG>(m_nWindowWidth), static_cast<LONG>(m_nWindowHeight)};
    // Only the width and height of this rectangle are used, further down. The position comes from
    // the monitor.
    AdjustWindowRect(&rcWindow, m_dwWindowStyle, FALSE);

    LONG nOriginX = 0, nOriginY = 0;
    // Starts at 0, 0 because the primary monitor has its corner there; monitors to the left of it
    // or above it pull the origin negative.
    if (m_bDesktopChild)
    {
        for (UINT i = 0; i < m_Display.m_nMonitorCount; ++i)
        {
            const MonitorRecord& monitor = m_Display.m_Monitors[i];
            if (!monitor.m_hMonitor)
                continue;
            nOriginX = std::min(nOriginX, monitor.m_rcDesktop.left);
            nOriginY = std::min(nOriginY, monitor.m_rcDesktop.top);
        }
    }

    for (UINT i = 0; i < m_Display.m_nMonitorCount; ++i)
    {
        MonitorRecord& monitor = m_Display.m_Monitors[i];
        if (!monitor.m_hMonitor || monitor.m_nAdapter != static_cast<int>(m_nMainAdapter))
            continue;
        RECT rc = monitor.m_rcDesktop;
        // The configured window size applies only to an ordinary window on the first adapter. In
        // the other cases the window covers its whole monitor.
        if (monitor.m_nAdapter == 0 && m_bWindowedMode && !m_bWallpaperMode)
        {
            rc.right = rc.left + (rcWindow.right - rcWindow.left);
            rc.bottom = rc.top + (rcWindow.bottom - rcWindow.top);
        }
        m_fFrameRateLimit = GetFrameRateLimitForRefresh(monitor.m_nRefreshRate);
        m_fRefreshRate = static_cast<float>(monitor.m_nRefreshRate);

        DWORD dwExStyle = 0;
        DWORD dwStyle = m_dwWindowStyle;
        HWND hParent = nullptr;
        if (!m_bWindowedMode)
        {
            dwExStyle = WS_EX_TOPMOST;
        }
        else if (m_bDesktopChild)
        {
            if (!FindDesktopWorkerWindow(this))
            {
                ShowErrorMessage(D3DAPPERR_WALLPAPERFAILED);
                return E_FAIL;
            }
            // A window cannot be both WS_CHILD and WS_POPUP, so the style is replaced and not
            // extended. The member is updated to match the window.
            dwStyle = WS_CHILD | WS_VISIBLE;
            m_dwWindowStyle = dwStyle;
            // Child positions count from the parent's corner, which lies at the corner of the
            // whole desktop. With a second monitor at x = -1920 the origin is -1920, so the
            // primary monitor's window goes to x = 1920.
            OffsetRect(&rc, -nOriginX, -nOriginY);
            hParent = m_hWorkerWnd;
            // In the new layout the parent is Progman, which also holds the icons. The window
            // therefore has to be layered and is moved behind the icon view once it exists.
            if (m_bNewDesktopLayout)
                dwExStyle = WS_EX_LAYERED;
        }
        HWND hWnd = CreateWindowExA(dwExStyle, kWindowClass, m_szTitle, dwStyle, rc.left, rc.top, rc.right - rc.left,
                                    rc.bottom - rc.top, hParent, nullptr, hInstance, nullptr);
        if (hWnd && hParent && m_bNewDesktopLayout)
            PlaceBehindDesktopIcons(*m_pDesktopShell, hWnd, hParent);
        monitor.m_hWnd = hWnd;
        // If several monitor records belong to the main adapter, the last window created becomes
        // the main one.
        m_hMainWnd = hWnd;
        if (hWnd)
            SendMessageA(hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(wc.hIcon));
        m_Display.QueryAdapterMemory(monitor.m_hMonitor);
    }
    return S_OK;
}

// Opens the windows for the other monitors. They serve as the heads' device windows in multi-head
// mode; with black screens alone, the class's black brush fills them.
void CD3DApplication::CreateOtherWindows(HINSTANCE hInstance)
{
    if (!m_bBlackScreens && !m_bMultiHead)
        return;
    bool bMainSkipped = false;
    for (UINT i = 0; i < m_Display.m_nMonitorCount; ++i)
    {
        MonitorRecord& monitor = m_Display.m_Monitors[i];
        if (!monitor.m_hMonitor)
            continue;
        if (!bMainSkipped && monitor.m_nAdapter == static_cast<int>(m_nMainAdapter))
        {
            bMainSkipped = true;
            continue;
        }
        const RECT& rc = monitor.m_rcDesktop;
        monitor.m_hWnd = CreateWindowExA(WS_EX_TOPMOST, kWindowClass, m_szTitle, m_dwWindowStyle, rc.left, rc.top,
                                         rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, hInstance, nullptr);
    }
}

namespace
{
// The window of the first monitor record of a table position, or none.
HWND FindHeadWindow(const CDisplayAdapters& display, UINT nAdapter)
{
    for (UINT i = 0; i < display.m_nMonitorCount; ++i)
        if (display.m_Monitors[i].m_nAdapter == static_cast<int>(nAdapter))
            return display.m_Monitors[i].m_hWnd;
    return nullptr;
}
} // namespace

// Builds the device and everything that depends on it. A failure is returned to Create, which
// hands it to FailDeviceCreation; m_bRenderActive is set only when all steps have succeeded.
HRESULT CD3DApplication::InitializeDevice()
{
    AdapterRecord& adapter = m_Display.m_Adapters[m_nMainAdapter];
    DeviceRecord& device = adapter.m_Devices[adapter.m_nCurrentDevice];
    // A copy, so selecting modes for other heads during device creation does not alter the mode
    // used here.
    const DisplayModeEntry mode = device.m_Modes[device.m_nCurrentMode];

    BeforeCreateDevice();
    // This changes the member itself, so the setting stays off if the device later falls back to a
    // single head.
    if (m_bMultiHead)
        m_bVSync = false;

    ZeroMemory(&m_PresentParams, sizeof(m_PresentParams));
    m_PresentParams.Windowed = m_bWindowedMode;
    m_PresentParams.BackBufferCount = 1;
    m_PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // A multi-head device gets its depth buffer from SetUpMultiHeadTargets instead, after
    // creation.
    m_PresentParams.EnableAutoDepthStencil = m_bNeedDepthBuffer && !m_bMultiHead;
    m_PresentParams.AutoDepthStencilFormat = mode.m_DepthStencilFormat;
    m_PresentParams.hDeviceWindow = m_hMainWnd;
    if (m_bAntialiasing)
    {
        m_PresentParams.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
        DWORD dwLevels = 0;
        m_pD3D->CheckDeviceMultiSampleType(adapter.m_nOrdinal, device.m_DeviceType, adapter.m_DesktopMode.Format,
                                           m_bWindowedMode, D3DMULTISAMPLE_NONMASKABLE, &dwLevels);
        // Valid qualities run from 0 to dwLevels - 1. A wish of 4 with 3 levels becomes 2; if the
        // query fails, dwLevels stays 0 and so does the quality.
        m_PresentParams.MultiSampleQuality = dwLevels > 0 ? std::min<DWORD>(m_nAntialiasingQuality, dwLevels - 1) : 0;
    }
    m_PresentParams.PresentationInterval = m_bVSync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    // A windowed back buffer follows the client area and the desktop's format. Full screen must
    // use a mode the adapter offers, so it takes the selected one.
    if (m_bWindowedMode)
    {
        m_PresentParams.BackBufferWidth = static_cast<UINT>(m_rcClient.right - m_rcClient.left);
        m_PresentParams.BackBufferHeight = static_cast<UINT>(m_rcClient.bottom - m_rcClient.top);
        m_PresentParams.BackBufferFormat = adapter.m_DesktopMode.Format;
    }
    else
    {
        m_PresentParams.BackBufferWidth = mode.m_nWidth;
        m_PresentParams.BackBufferHeight = mode.m_nHeight;
        m_PresentParams.BackBufferFormat = mode.m_Format;
    }

    UINT nOrdinal = adapter.m_nOrdinal;
    D3DDEVTYPE deviceType = device.m_DeviceType;
    DWORD dwBehavior = mode.m_dwBehavior;
    const char* pszDescription = adapter.m_Identifier.Description;
    // The first adapter with this text in its description replaces the ordinal, device type and
    // vertex processing used for creation. m_nMainAdapter stays as it was, so the windows and the
    // display mode still belong to the main adapter.
    for (UINT i = 0; i < m_Display.m_nAdapterCount; ++i)
    {
        if (strstr(m_Display.m_Adapters[i].m_Identifier.Description, "PerfHUD"))
        {
            nOrdinal = m_Display.m_Adapters[i].m_nOrdinal;
            deviceType = D3DDEVTYPE_REF;
            dwBehavior = D3DCREATE_HARDWARE_VERTEXPROCESSING;
            pszDescription = m_Display.m_Adapters[i].m_Identifier.Description;
            break;
        }
    }

    // Must come before device creation, which looks up each head's window in the monitor table.
    CreateOtherWindows(g_hAppInstance);

    HRESULT hr = CreateDeviceWithFallbacks(nOrdinal, deviceType, dwBehavior, mode);
    if (FAILED(hr))
        return hr;

    for (UINT i = 0; i < m_Display.m_nMonitorCount; ++i)
    {
        HWND hWnd = m_Display.m_Monitors[i].m_hWnd;
        if (hWnd && hWnd != m_hMainWnd)
            ShowWindow(hWnd, SW_SHOWMAXIMIZED);
    }

    CDeviceStateManager::GetInstance()->Init(m_pd3dDevice);
    CDirectInputMouse::GetInstance()->Acquire(m_hMainWnd);

    m_pd3dDevice->GetDeviceCaps(&m_DeviceCaps);
    // Scales relative to a 1024 x 768 layout, computed after creation because a fallback may have
    // changed the size. 1920 x 1080 gives 1.875 and 1.40625; the 640 x 480 fallback gives 0.625
    // for both.
    m_fScaleX = static_cast<float>(m_PresentParams.BackBufferWidth) / 1024.0f;
    m_fScaleY = static_cast<float>(m_PresentParams.BackBufferHeight) / 768.0f;

    DescribeDevice(deviceType, dwBehavior, pszDescription);
    LogPrintf(&g_Log, "Using device: %s\n", m_szDeviceDescription);
    LogPrintf(&g_Log, "Available texture memory: %.2f MB\n",
              static_cast<double>(TextureMemoryMegabytes(m_pd3dDevice)));
    LogPrintf(&g_Log, "\n");

    IDirect3DSurface9* pBackBuffer = nullptr;
    if (SUCCEEDED(m_pd3dDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer)))
    {
        pBackBuffer->GetDesc(&m_BackBufferDesc);
        // GetBackBuffer adds a reference. If it were kept, a later Reset of the device would fail.
        pBackBuffer->Release();
    }

    // Tested again because the fallbacks clear the flag when they settle for one head.
    if (m_bMultiHead)
        SetUpMultiHeadTargets(mode);

    if (m_bWallpaperMode)
    {
        // A child of the desktop draws straight into its own window and is ready now; the overlay
        // placement needs its own set-up.
        if (m_bDesktopChild)
        {
            m_bDesktopOutputReady = true;
        }
        else if (FAILED(InitRenderToDesktop()))
        {
            MessageBoxA(nullptr, "Failed to setup wallpaper", "Error", MB_ICONERROR);
            ExitFailedStart();
        }
    }

    if (m_bCursorInFullScreen && !m_bWindowedMode)
    {
        MakeDeviceCursor(m_pd3dDevice, reinterpret_cast<HCURSOR>(GetClassLongPtrA(m_hMainWnd, GCLP_HCURSOR)));
        m_pd3dDevice->ShowCursor(TRUE);
    }

    hr = InitDeviceObjects();
    // Loading takes time, so the clock is put back to 0 and stopped whether or not
    // InitDeviceObjects succeeded; hr is checked afterwards.
    m_pGlobalTimer->SetTime(0.0f);
    m_pGlobalTimer->Stop();
    LogPrintf(&g_Log, "Available texture memory: %.2f MB\n",
              static_cast<double>(TextureMemoryMegabytes(m_pd3dDevice)));
    if (FAILED(hr))
    {
        g_Log.Write("Error: InitDeviceObjects FAILED!\n");
        // Runs although InitDeviceObjects may have stopped half-way, so both calls have to cope
        // with objects that were not made.
        ReleaseDeviceObjects();
        DestroyResources();
        ReleaseExtraSwapChains();
        m_pd3dDevice->Release();
        // FailDeviceCreation and ShutdownDevice test this pointer and must not find the released
        // device.
        m_pd3dDevice = nullptr;
        return hr;
    }
    m_bRenderActive = true;
    return S_OK;
}

// Tries up to five set-ups: the requested one, extra swap chains, a single head, windowed mode and
// finally 640 x 480 in 16 bits. The second and third are for multi-head only. D3DERR_DEVICELOST
// ends the sequence early, because other parameters do not cure a lost device. Each step starts
// from the parameters the previous one left behind.
HRESULT CD3DApplication::CreateDeviceWithFallbacks(UINT nOrdinal, D3DDEVTYPE deviceType, DWORD dwBehavior,
                                                   const DisplayModeEntry& mode)
{
    AdapterRecord& mainAdapter = m_Display.m_Adapters[m_nMainAdapter];
    HWND hMainMonitorWnd = FindHeadWindow(m_Display, m_nMainAdapter);
    if (!hMainMonitorWnd)
        hMainMonitorWnd = m_hMainWnd;

    DWORD dwFlags = dwBehavior;
    // Frees the array of an earlier call. m_pHeadPresentParams may still point into it, so it is
    // redirected before anything reads it.
    delete[] m_pHeadParamsArray;
    m_pHeadParamsArray = nullptr;
    m_pHeadPresentParams = &m_PresentParams;
    if (m_bMultiHead)
    {
        dwFlags |= D3DCREATE_ADAPTERGROUP_DEVICE;
        // For an adapter-group device CreateDevice reads one structure per adapter in the group,
        // so the array must have exactly this length.
        const UINT nHeads = m_DeviceCaps.NumberOfAdaptersInGroup;
        m_pHeadParamsArray = new D3DPRESENT_PARAMETERS[nHeads];
        for (UINT i = 0; i < nHeads; ++i)
        {
            // The main head, and heads beyond the adapter table, keep this plain copy.
            m_pHeadParamsArray[i] = m_PresentParams;
            if (i == m_nMainAdapter || i >= m_Display.m_nAdapterCount)
                continue;
            // Sets the head's current device and mode, which the next lines read.
            SelectDisplayMode(i);
            const AdapterRecord& head = m_Display.m_Adapters[i];
            const DeviceRecord& headDevice = head.m_Devices[head.m_nCurrentDevice];
            const DisplayModeEntry& headMode = headDevice.m_Modes[headDevice.m_nCurrentMode];
            m_pHeadParamsArray[i].hDeviceWindow = FindHeadWindow(m_Display, i);
            m_pHeadParamsArray[i].BackBufferWidth = headMode.m_nWidth;
            m_pHeadParamsArray[i].BackBufferHeight = headMode.m_nHeight;
            m_pHeadParamsArray[i].BackBufferFormat = headMode.m_Format;
        }
        m_pHeadPresentParams = m_pHeadParamsArray;
        m_hFocusWnd = FindHeadWindow(m_Display, 0);
    }

    // Without D3DCREATE_FPU_PRESERVE, Direct3D 9 switches the calling thread's floating-point unit
    // to single precision, which would make the program's double arithmetic less exact.
    HRESULT hr = m_pD3D->CreateDevice(nOrdinal, deviceType, m_hFocusWnd, dwFlags | D3DCREATE_FPU_PRESERVE,
                                      m_pHeadPresentParams, &m_pd3dDevice);
    auto lost = [&](HRESULT result) {
        if (result != D3DERR_DEVICELOST)
            return false;
        LogPrintf(&g_Log, "Can't CreateDevice: %s!\n", ErrorName(result));
        return true;
    };
    if (SUCCEEDED(hr))
        return hr;
    if (lost(hr))
        return hr;

    if (m_bMultiHead)
    {
        LogPrintf(&g_Log, "ERROR: Failed to create multihead device %s\n", ErrorName(hr));
        hr = CreateExtraSwapChainDevice(nOrdinal, deviceType, dwBehavior);
        if (SUCCEEDED(hr) || lost(hr))
            return hr;
        LogPrintf(&g_Log, "ERROR: Failed to create device in multi head mode: %s\n", ErrorName(hr));
        LogPrintf(&g_Log, "       Trying to create device when multi head mode is disabled\n");
        // SetUpMultiHeadTargets will not run for a single head, so the device has to create the
        // depth buffer itself.
        m_PresentParams.EnableAutoDepthStencil = m_bNeedDepthBuffer;
        m_bMultiHead = false;
        m_hFocusWnd = hMainMonitorWnd;
        m_pHeadPresentParams = &m_PresentParams;
        hr = m_pD3D->CreateDevice(nOrdinal, deviceType, m_hFocusWnd, dwBehavior | D3DCREATE_FPU_PRESERVE,
                                  &m_PresentParams, &m_pd3dDevice);
        if (SUCCEEDED(hr) || lost(hr))
            return hr;
    }

    // CreateExtraSwapChainDevice has already set Windowed, so after a failed multi-head start this
    // step is skipped. It serves a single-head full-screen request.
    if (!m_PresentParams.Windowed)
    {
        LogPrintf(&g_Log, "ERROR: Failed to create device %s\n", ErrorName(hr));
        LogPrintf(&g_Log, "       Trying to create device in windowed mode\n");
        m_PresentParams.Windowed = TRUE;
        hr = m_pD3D->CreateDevice(nOrdinal, deviceType, m_hFocusWnd, dwBehavior | D3DCREATE_FPU_PRESERVE,
                                  &m_PresentParams, &m_pd3dDevice);
        if (SUCCEEDED(hr) || lost(hr))
            return hr;
    }

    LogPrintf(&g_Log, "ERROR: Failed to create device %s\n", ErrorName(hr));
    LogPrintf(&g_Log, "       Trying to create device in 640x480x16 mode\n");
    m_PresentParams.BackBufferWidth = 640;
    m_PresentParams.BackBufferHeight = 480;
    m_PresentParams.BackBufferFormat = D3DFMT_R5G6B5;
    m_PresentParams.SwapEffect = D3DSWAPEFFECT_COPY;
    const DeviceRecord& mainDevice = mainAdapter.m_Devices[mainAdapter.m_nCurrentDevice];
    // Uses the main adapter's own ordinal, device type and behaviour, dropping any replacement
    // made by InitializeDevice.
    hr = m_pD3D->CreateDevice(mainAdapter.m_nOrdinal, mainDevice.m_DeviceType, m_hFocusWnd,
                              mode.m_dwBehavior | D3DCREATE_FPU_PRESERVE, &m_PresentParams, &m_pd3dDevice);
    if (SUCCEEDED(hr))
    {
        D3DDISPLAYMODE small = {640, 480, 0, D3DFMT_R5G6B5};
        mainAdapter.m_Devices[0].m_nCurrentMode = FindDisplayModeIndex(m_nMainAdapter, small);
        return hr;
    }
    LogPrintf(&g_Log, "Can't CreateDevice: %s!\n", ErrorName(hr));
    return hr;
}

// Makes a windowed device for the main head and an additional swap chain for each other head in
// the adapter table. The caller must have allocated m_pHeadParamsArray. On failure neither a
// device nor a chain is left, but m_PresentParams and m_bWindowedMode stay changed for the next
// attempt.
HRESULT CD3DApplication::CreateExtraSwapChainDevice(UINT nOrdinal, D3DDEVTYPE deviceType, DWORD dwBehavior)
{
    m_bWindowedMode = true;
    PumpWaitingMessages();
    const UINT nHeads = m_DeviceCaps.NumberOfAdaptersInGroup;
    // Two bounds, because nHeads is the length of the parameter array and m_nAdapterCount that of
    // the adapter table.
    for (UINT i = 0; i < nHeads && i < m_Display.m_nAdapterCount; ++i)
    {
        D3DDISPLAYMODE desktop = {};
        m_pD3D->GetAdapterDisplayMode(m_Display.m_Adapters[i].m_nOrdinal, &desktop);
        HWND hWnd = FindHeadWindow(m_Display, i);
        if (hWnd)
            SetWindowPos(hWnd, nullptr, 0, 0, static_cast<int>(desktop.Width), static_cast<int>(desktop.Height),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOOWNERZORDER |
                             SWP_NOSENDCHANGING);
        D3DPRESENT_PARAMETERS& head = m_pHeadParamsArray[i];
        // Additional swap chains are presented into windows, so each head's window has been
        // stretched to its desktop size and the back buffer matches it.
        head.Windowed = TRUE;
        head.BackBufferWidth = desktop.Width;
        head.BackBufferHeight = desktop.Height;
        head.BackBufferFormat = desktop.Format;
        head.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    }

    const AdapterRecord& mainAdapter = m_Display.m_Adapters[m_nMainAdapter];
    m_PresentParams.EnableAutoDepthStencil = m_bNeedDepthBuffer;
    m_PresentParams.BackBufferWidth = static_cast<UINT>(m_rcClient.right - m_rcClient.left);
    m_PresentParams.BackBufferHeight = static_cast<UINT>(m_rcClient.bottom - m_rcClient.top);
    m_PresentParams.Windowed = TRUE;
    m_PresentParams.BackBufferFormat = mainAdapter.m_DesktopMode.Format;
    m_PresentParams.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    m_PresentParams.MultiSampleType = D3DMULTISAMPLE_NONE;
    m_PresentParams.MultiSampleQuality = 0;
    HWND hMainMonitorWnd = FindHeadWindow(m_Display, m_nMainAdapter);
    m_hFocusWnd = hMainMonitorWnd ? hMainMonitorWnd : m_hMainWnd;
    // The device created here takes a single structure, so a later Reset must be given this one
    // and not the array.
    m_pHeadPresentParams = &m_PresentParams;

    HRESULT hr = m_pD3D->CreateDevice(nOrdinal, deviceType, m_hFocusWnd, dwBehavior | D3DCREATE_FPU_PRESERVE,
                                      &m_PresentParams, &m_pd3dDevice);
    if (FAILED(hr))
        return hr;
    // Empties the table so that the new chains are stored from index 0.
    ReleaseExtraSwapChains();
    for (UINT i = 0; i < nHeads && i < m_Display.m_nAdapterCount; ++i)
    {
        // The main head is shown by the device's own implicit chain.
        if (i == m_nMainAdapter)
            continue;
        IDirect3DSwapChain9* pChain = nullptr;
        hr = m_pd3dDevice->CreateAdditionalSwapChain(&m_pHeadParamsArray[i], &pChain);
        if (FAILED(hr) || m_ExtraSwapChains.m_nCount == MaxExtraSwapChains)
        {
            // A head without its chain would show nothing: give up the whole
            // step, chains made before included, and let the next way try.
            LogPrintf(&g_Log, "ERROR: Failed to create additional swap chain\n");
            if (pChain)
                pChain->Release();
            ReleaseExtraSwapChains();
            m_pd3dDevice->Release();
            m_pd3dDevice = nullptr;
            // The second case is a full table: the chain itself was created, so hr holds success
            // and an error has to be supplied.
            return FAILED(hr) ? hr : E_FAIL;
        }
        m_ExtraSwapChains.m_pChains[m_ExtraSwapChains.m_nCount++] = pChain;
    }
    return S_OK;
}

// Gives a multi-head device its depth buffer and directs drawing to the main head. A missing depth
// buffer ends the start, while a render target that cannot be set is only logged.
void CD3DApplication::SetUpMultiHeadTargets(const DisplayModeEntry& mode)
{
    if (m_bNeedDepthBuffer)
    {
        HWND hMainMonitorWnd = FindHeadWindow(m_Display, m_nMainAdapter);
        // Used if the main head's window is not found; otherwise the depth buffer takes the size
        // of that window's monitor.
        RECT rc = {0, 0, static_cast<LONG>(m_PresentParams.BackBufferWidth),
                   static_cast<LONG>(m_PresentParams.BackBufferHeight)};
        for (UINT i = 0; i < m_Display.m_nMonitorCount; ++i)
            if (m_Display.m_Monitors[i].m_hWnd == hMainMonitorWnd && hMainMonitorWnd)
                rc = m_Display.m_Monitors[i].m_rcDesktop;
        IDirect3DSurface9* pDepth = nullptr;
        HRESULT hr = m_pd3dDevice->CreateDepthStencilSurface(
            static_cast<UINT>(rc.right - rc.left), static_cast<UINT>(rc.bottom - rc.top), mode.m_DepthStencilFormat,
            m_PresentParams.MultiSampleType, m_PresentParams.MultiSampleQuality, TRUE, &pDepth, nullptr);
        if (SUCCEEDED(hr))
            hr = m_pd3dDevice->SetDepthStencilSurface(pDepth);
        // The device holds its own reference once the surface is set, so the local one is dropped
        // on success and failure alike.
        if (pDepth)
            pDepth->Release();
        if (FAILED(hr))
        {
            LogPrintf(&g_Log, "ERROR: Failed to create depth stencil surface: %s\n", ErrorName(hr));
            ExitFailedStart();
        }
    }
    // Direct3D starts with the first chain's back buffer as render target, which is already right
    // for adapter 0.
    if (m_nMainAdapter == 0)
        return;
    // An adapter-group device numbers its chains by head, while with extra chains the main head is
    // the implicit chain 0. For main adapter 1 that means chain 1 in a group and chain 0
    // otherwise.
    const UINT nChain = m_ExtraSwapChains.m_nCount > 0 ? 0 : m_nMainAdapter;
    IDirect3DSwapChain9* pChain = nullptr;
    HRESULT hr = m_pd3dDevice->GetSwapChain(nChain, &pChain);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "ERROR: Failed to get main swap chain: %s\n", ErrorName(hr));
        return;
    }
    IDirect3DSurface9* pBackBuffer = nullptr;
    hr = pChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer);
    pChain->Release();
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "ERROR: Failed to get main swap chain back buffer: %s\n", ErrorName(hr));
        return;
    }
    hr = m_pd3dDevice->SetRenderTarget(0, pBackBuffer);
    pBackBuffer->Release();
    if (FAILED(hr))
        LogPrintf(&g_Log, "ERROR: Failed to set render target for main chain: %s\n", ErrorName(hr));
}

void CD3DApplication::DescribeDevice(D3DDEVTYPE deviceType, DWORD dwBehavior, const char* pszAdapterDescription)
{
    std::string text = deviceType == D3DDEVTYPE_HAL ? "HAL" : deviceType == D3DDEVTYPE_REF ? "REF" : "SW";
    const bool bHal = deviceType == D3DDEVTYPE_HAL;
    // Must be tested before plain hardware processing, because a pure device carries that flag
    // too. A pure HAL device reads "HAL (pure hw vp): " plus the adapter's description; a REF
    // device with hardware processing reads "REF (simulated hw vp)".
    if ((dwBehavior & D3DCREATE_HARDWARE_VERTEXPROCESSING) && (dwBehavior & D3DCREATE_PUREDEVICE))
        text += bHal ? " (pure hw vp)" : " (simulated pure hw vp)";
    else if (dwBehavior & D3DCREATE_HARDWARE_VERTEXPROCESSING)
        text += bHal ? " (hw vp)" : " (simulated hw vp)";
    else if (dwBehavior & D3DCREATE_MIXED_VERTEXPROCESSING)
        text += bHal ? " (mixed vp)" : " (simulated mixed vp)";
    else if (dwBehavior & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
        text += " (sw vp)";
    if (bHal)
    {
        text += ": ";
        text += pszAdapterDescription;
    }
    // Cuts the text to the size of the member's buffer and keeps it terminated.
    std::snprintf(m_szDeviceDescription, sizeof(m_szDeviceDescription), "%s", text.c_str());
}

// Stretches the main head's back buffer onto the back buffers of the others. It has to run after
// the frame is drawn and before the device's own present. A head that fails is logged, and the
// rest are still served.
HRESULT CD3DApplication::CopyToOtherHeads()
{
    if (!m_pd3dDevice)
        return E_FAIL;
    const bool bExtraChains = m_ExtraSwapChains.m_nCount > 0;
    IDirect3DSwapChain9* pMainChain = nullptr;
    HRESULT hr = m_pd3dDevice->GetSwapChain(bExtraChains ? 0 : m_nMainAdapter, &pMainChain);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pd3dDevice->GetSwapChain FAILED: \n");
        return hr;
    }
    IDirect3DSurface9* pSource = nullptr;
    hr = pMainChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pSource);
    pMainChain->Release();
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "pMainSwapChain->GetBackBuffer FAILED: \n");
        return hr;
    }
    D3DSURFACE_DESC source;
    pSource->GetDesc(&source);
    const D3DTEXTUREFILTERTYPE filter =
        (m_DeviceCaps.StretchRectFilterCaps & (D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR))
            ? D3DTEXF_LINEAR
            : D3DTEXF_POINT;

    // Counts through the extra chains in the order CreateExtraSwapChainDevice stored them, which
    // also left out the main adapter. With three heads and main adapter 1, head 0 uses chain 0 and
    // head 2 uses chain 1.
    UINT nExtra = 0;
    for (UINT i = 0; i < m_DeviceCaps.NumberOfAdaptersInGroup; ++i)
    {
        if (i == m_nMainAdapter)
            continue;
        IDirect3DSwapChain9* pChain = nullptr;
        if (nExtra < m_ExtraSwapChains.m_nCount)
        {
            pChain = m_ExtraSwapChains.m_pChains[nExtra++];
            // The table keeps its own reference. This second one lets the Release at the end of
            // the loop serve both sources, since GetSwapChain adds a reference as well.
            pChain->AddRef();
        }
        else if (FAILED(hr = m_pd3dDevice->GetSwapChain(i, &pChain)))
        {
            LogPrintf(&g_Log, "m_pd3dDevice->GetSwapChain FAILED: \n");
            continue;
        }
        IDirect3DSurface9* pTarget = nullptr;
        hr = pChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pTarget);
        if (FAILED(hr))
        {
            LogPrintf(&g_Log, "pSwapChain->GetBackBuffer FAILED: \n");
            pChain->Release();
            continue;
        }
        D3DSURFACE_DESC target;
        pTarget->GetDesc(&target);
        // Selects the part of the source to copy from the two sizes; the target is filled
        // completely, as no target rectangle is passed.
        const RECT rc = GetHeadCopyRect(source.Width, source.Height, target.Width, target.Height);
        hr = m_pd3dDevice->StretchRect(pSource, &rc, pTarget, nullptr, filter);
        if (FAILED(hr))
            LogPrintf(&g_Log, "m_pd3dDevice->StretchRect FAILED: \n");
        pTarget->Release();
        // Extra chains are shown here; the heads of a group go out with the
        // device's own present that follows.
        if (bExtraChains && SUCCEEDED(hr))
            hr = pChain->Present(nullptr, nullptr, nullptr, nullptr, 0);
        pChain->Release();
    }
    pSource->Release();
    // Holds the outcome of the last step carried out, so an earlier head's failure may show in the
    // log alone.
    return hr;
}
