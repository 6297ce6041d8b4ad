// The message loop: window messages first, and in the passes between them a
// frame that is rendered once and presented when the limiter says it is due,
// so that presents keep a steady rate with no frame older than one period.
#include "Engine/D3DApplication.h"

#include "Engine/DXUtil.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/UsageStatistics.h"
#include "Engine/Log.h"
#include "Engine/RenderToTexture.h"
#include "Engine/Screenshot.h"
#include "Engine/StringUtils.h"
#include "Engine/Timer.h"

#include <dxerr9.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstdint>
#include <exception>

namespace
{
// Short sleeps are only precise with the multimedia timer at its finest.
class CTimerPeriod
{
public:
    // A period of 0 leaves the system's timer resolution alone. The destructor tests the same
    // member, so each timeBeginPeriod gets its matching timeEndPeriod.
    explicit CTimerPeriod(UINT nPeriod) : m_nPeriod(nPeriod)
    {
        if (m_nPeriod)
            timeBeginPeriod(m_nPeriod);
    }
    ~CTimerPeriod()
    {
        if (m_nPeriod)
            timeEndPeriod(m_nPeriod);
    }
    // A copy would end the same period twice.
    CTimerPeriod(const CTimerPeriod&) = delete;
    CTimerPeriod& operator=(const CTimerPeriod&) = delete;

private:
    UINT m_nPeriod;
};

// The finer resolution is held only for the length of the sleep: the guard is destroyed after
// Sleep returns.
void SleepAtPeriod(UINT nPeriod, DWORD dwMilliseconds)
{
    CTimerPeriod period(nPeriod);
    Sleep(dwMilliseconds);
}

// From this level on, the overlay's alpha is at most one step of 255, so the fade counts as
// finished.
const float kFadeDoneLevel = 254.0f / 255.0f;
// Goes with the clock speed of 0.04 s a frame in RunTestingMode: 25 frames make one second of
// scene time. Change both together.
const unsigned kTestFramesPerSecond = 25;

// Clamps to 0..1, then rounds to the nearest step: 0.5 gives 128, and 1.0 gives 255.
DWORD ColourChannel(float fValue)
{
    return static_cast<DWORD>(std::min(std::max(fValue, 0.0f), 1.0f) * 255.0f + 0.5f);
}
} // namespace

int CD3DApplication::Run()
{
    if (m_bTestingMode)
        return RunTestingMode();

    MSG msg = {};
    // Only looks at the queue. If a quit is already waiting, msg must not keep it, or the loop
    // would end with that message still queued.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    if (msg.message == WM_QUIT)
        msg.message = WM_NULL; // taken again, and removed, by the first pass
    while (msg.message != WM_QUIT)
    {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        else
        {
            // PollMonitorPower comes before the test of m_bRenderActive, since a monitor change it
            // finds makes it ask the host to turn rendering on or off.
            OnIdle();
            PollMonitorPower();
            KeepAlive();
            if (m_bRenderActive && m_bCreated)
            {
                // The flag is true when the previous pass presented a frame, so the next one is
                // rendered straight away and then waits for its due moment. Passes that only wait
                // do not render it again.
                if (m_bRenderedAndWaiting && FAILED(RenderFrame()))
                {
                    // Stops further rendering at once; the posted WM_CLOSE then leads through
                    // CloseSequence to the quit message that ends this loop.
                    m_bRenderActive = false;
                    PostMessageA(m_hMainWnd, WM_CLOSE, 0, 0);
                }
                // CanPresent is asked only when a present is due.
                if (IsFrameDue() && CanPresent())
                {
                    PresentFrame();
                    m_bRenderedAndWaiting = true;
                }
                else
                {
                    // Reached when the frame is not due yet or may not be shown. The short sleep
                    // keeps the wait from using a whole processor core, and clearing the flag
                    // keeps the frame already drawn.
                    SleepAtPeriod(m_nTimerPeriod, 1);
                    m_bRenderedAndWaiting = false;
                }
                m_Power.MonitorOffStep();
            }
            else
            {
                // Nothing is drawn, so the loop wakes about ten times a second to look for
                // messages and run the idle steps.
                SleepAtPeriod(m_nTimerPeriod, 100);
            }
            // Outside the rendering branch, so the countdown to suspend goes on while rendering is
            // off.
            m_Power.SuspendStep();
        }
        m_Power.SleepWhileMonitorOff();
    }
    return static_cast<int>(msg.wParam);
}

void CD3DApplication::SleepPrecise(DWORD dwMilliseconds)
{
    SleepAtPeriod(m_nTimerPeriod, dwMilliseconds);
}

// Does nothing without a statistics session. The address of m_fLastKeepAlive is handed over so the
// callee can keep its mark from one call to the next.
void CD3DApplication::KeepAlive()
{
    if (!m_pAnalytics)
        return;
    KeepStatisticsSessionAlive(*m_pAnalytics, m_PageLocation, static_cast<float>(m_pKeepAliveTimer->GetTime()),
                               &m_fLastKeepAlive);
}

// Checks the device, advances the scene, draws it and lays the fade on top, without presenting. A
// lost device, or one that needs a reset, returns S_OK with nothing drawn, because Run takes a
// failure as the reason to close the window.
HRESULT CD3DApplication::RenderFrame()
{
    HRESULT hr = m_pd3dDevice->TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST)
    {
        // Scene time stands still while the device is lost, and the sleep keeps the repeated tests
        // from spinning.
        m_pGlobalTimer->Stop();
        SleepAtPeriod(m_nTimerPeriod, 100);
        return S_OK;
    }
    if (hr == D3DERR_DEVICENOTRESET)
    {
        // The next call tests the device again, so a reset that has not worked yet is tried again
        // there.
        RestoreDeviceObjects();
        return S_OK;
    }
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "TestCooperativeLevel FAILED: %s\n", DXGetErrorString9A(hr));
        return hr;
    }

    m_pGlobalTimer->Update();
    // m_bStepOnce lets a scene that is not animating move on by one frame. It is cleared only
    // after UpdateFrame succeeds.
    if (m_bAnimate || m_bStepOnce)
    {
        if (FAILED(hr = UpdateFrame()))
            return hr;
        m_bStepOnce = false;
    }

    // Must come before Render, because the target decides where the scene is drawn. ShowFrame
    // tests the same two flags when it picks the way to the desktop.
    if (m_bWallpaperMode && m_bDesktopOutputReady && m_pWallpaperTarget)
        SetWallpaperTarget();

    if (FAILED(hr = Render()))
        return hr;
    DrawFade();
    AfterRender();
    CountFrame();

    // The clock starts only after a frame has been drawn, so the time spent on loading and on the
    // first frame is not part of the scene.
    if (m_bFirstFrame)
    {
        m_bFirstFrame = false;
        // Device creation left the clock stopped at 0.
        m_pGlobalTimer->Start();
        m_pKeepAliveTimer->SetTime(0.0f);
    }
    return S_OK;
}

// Draws the overlay on the finished scene: the splash picture if there is one, otherwise a plain
// colour. A level of 0 hides the scene and 1 shows it fully; at 0.25 the splash gets an alpha of
// 191 out of 255.
void CD3DApplication::DrawFade()
{
    if (m_fFadeLevel < kFadeDoneLevel)
    {
        m_FadeColor[3] = 1.0f - m_fFadeLevel;
        if (m_pSplash && m_pSplash->IsCreated())
        {
            D3DVIEWPORT9 viewport = {};
            m_pd3dDevice->GetViewport(&viewport);
            RECT rc = {0, 0, static_cast<LONG>(viewport.Width - viewport.X),
                       static_cast<LONG>(viewport.Height - viewport.Y)};
            m_pd3dDevice->BeginScene();
            IDirect3DTexture9* pTexture = m_pSplash->GetTexture();
            DXUtil::DrawTexturedRectAlpha(m_pd3dDevice, rc, pTexture, static_cast<int>((1.0f - m_fFadeLevel) * 255.0f),
                                          true, 0xFFFFFFFF);
            m_pd3dDevice->EndScene();
        }
        else
        {
            DrawFadeQuad(m_pd3dDevice, m_FadeColor, m_BackBufferDesc.Width, m_BackBufferDesc.Height);
        }
    }
    else if (m_pSplash)
    {
        LogPrintf(&g_Log, "Deleting splash screen\n");
        // The splash is not needed after the fade. With the pointer null, a level that falls again
        // later is drawn with the plain colour.
        delete m_pSplash;
        m_pSplash = nullptr;
    }
}

void CD3DApplication::CountFrame()
{
    ++m_nFrameCount;
    if (!m_pRateTimer)
        m_pRateTimer = new CMultimediaTimer();
    ++m_nRateFrames;
    const double now = m_pRateTimer->GetTime();
    // The rate is an average over a little more than a second: 31 frames in 1.03 s give about
    // 30.1. The strict test also keeps the divisor above 0.
    if (now - m_LastRateTime > 1.0)
    {
        m_fFramesPerSecond = static_cast<float>(m_nRateFrames / (now - m_LastRateTime));
        m_LastRateTime = now;
        m_nRateFrames = 0;
    }
}

// Blends one colour over the whole target. fadeColor holds red, green, blue and then alpha, each
// from 0 to 1; black with alpha 0.5 packs to 0x80000000.
void DrawFadeQuad(IDirect3DDevice9* pDevice, const float fadeColor[4], UINT nWidth, UINT nHeight)
{
    // The order of the fields must match the FVF set below: transformed position first, then the
    // diffuse colour.
    struct Vertex
    {
        float x, y, z, rhw;
        D3DCOLOR colour;
    };
    const D3DCOLOR colour = (ColourChannel(fadeColor[3]) << 24) | (ColourChannel(fadeColor[0]) << 16) |
                            (ColourChannel(fadeColor[1]) << 8) | ColourChannel(fadeColor[2]);
    const float w = static_cast<float>(nWidth), h = static_cast<float>(nHeight);
    // Coordinates are screen pixels already, so no matrices apply. Starting at -1 puts the left
    // and top edges outside the viewport, which leaves no uncovered line there.
    const Vertex vertices[4] = {
        {-1.0f, -1.0f, 0.0f, 1.0f, colour},
        {w, -1.0f, 0.0f, 1.0f, colour},
        {w, h, 0.0f, 1.0f, colour},
        {-1.0f, h, 0.0f, 1.0f, colour},
    };
    static const WORD kIndices[6] = {0, 1, 2, 0, 2, 3};

    CDeviceStateManager* pStates = CDeviceStateManager::GetInstance();
    // Must be matched by PopStates at the end; a return in between would leave the overlay's
    // states in force.
    pStates->PushStates();
    pStates->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    pStates->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // The result is colour * alpha + picture * (1 - alpha), so alpha 0 leaves the scene unchanged.
    pStates->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pStates->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    pStates->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    pStates->SetRenderState(D3DRS_FOGENABLE, FALSE);
    pStates->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    D3DVIEWPORT9 viewport = {0, 0, nWidth, nHeight, 0.0f, 1.0f};
    pDevice->SetViewport(&viewport);
    pDevice->BeginScene();
    // Stage 0 passes the vertex colour through and the next stages are off, so textures set by the
    // scene have no effect on the quad.
    pStates->SetTexture(0, nullptr);
    pStates->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pStates->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    pStates->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pStates->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    pStates->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pStates->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    pStates->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pStates->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    // The stage settings and the vertex format above only work in the fixed pipeline; a shader
    // left over from the scene would bypass them.
    pStates->SetVertexShader(nullptr);
    pStates->SetPixelShader(nullptr);
    pStates->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    pStates->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, kIndices, D3DFMT_INDEX16, vertices, sizeof(Vertex));
    pDevice->EndScene();
    pStates->PopStates();
}

// Only notes the request; the next PresentFrame carries it out. A second request before that
// replaces the first.
void CD3DApplication::RequestScreenshot(UINT nHead, const std::string& appName)
{
    m_bScreenshotRequested = true;
    m_nScreenshotHead = nHead;
    m_ScreenshotAppName = appName;
}

HRESULT CD3DApplication::PresentFrame()
{
    if (!m_bScreenshotRequested)
        return ShowFrame();
    // Cleared before any work, so a picture that fails to save is not tried again on the next
    // frame.
    m_bScreenshotRequested = false;
    CFrameCopy frame;
    // Copied before the present, after which the back buffer may no longer hold the frame.
    frame.Take(m_nScreenshotHead, m_bMultiHead, m_pd3dDevice);
    const HRESULT hr = ShowFrame();
    // Saving takes time the scene must not see.
    m_pGlobalTimer->Stop();
    try
    {
        Screenshot(m_nScreenshotHead, m_bMultiHead, m_pd3dDevice, m_ScreenshotAppName.c_str(), nullptr, &frame);
    }
    catch (const std::exception& e)
    {
        // A picture that cannot be written is dropped; the run goes on.
        LogPrintf(&g_Log, "%s\n", e.what());
    }
    // Reached after a failed save too, since the catch above lets the function go on.
    m_pGlobalTimer->Start();
    return hr;
}

// Returns S_OK on both paths, so callers learn nothing here about a failed present.
HRESULT CD3DApplication::ShowFrame()
{
    if (m_bWallpaperMode && m_bDesktopOutputReady && m_pRenderToDesktop)
    {
        // Failures are logged once per run; the frame is skipped.
        PresentToDesktop();
        return S_OK;
    }
    // Done before Present, while the back buffer still holds the frame.
    if (m_bMultiHead)
        CopyToOtherHeads();
    CTimerPeriod period(m_nTimerPeriod);
    // A lost device shows up in the next RenderFrame.
    m_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
    return S_OK;
}

// Asking changes the limiter: a true answer starts the next period, so ask once per pass and act
// on it.
bool CD3DApplication::IsFrameDue()
{
    // In the testing mode the tick count follows the fixed-step clock.
    const DWORD dwNow = m_bTestingMode ? GetAppTickCount() : timeGetTime();
    return m_Limiter.IsFrameDue(dwNow, m_fFrameRateLimit);
}

// Only wallpaper mode holds frames back, while the monitor is off or a screensaver runs. If the
// system cannot say whether one runs, the frame is shown.
bool CD3DApplication::CanPresent()
{
    if (!m_bWallpaperMode)
        return true;
    if (!m_Power.IsMonitorOn())
        return false;
    BOOL bRunning = FALSE;
    if (!SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &bRunning, 0))
        return true;
    return !bRunning;
}

void CD3DApplication::PollMonitorPower()
{
    m_Power.PollMonitorPower();
}

// Windows calls a plain function, so messages are passed on to the application object. Those that
// arrive while there is none get the default handling.
LRESULT CALLBACK CD3DApplication::WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (!g_pApplication)
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    return g_pApplication->MsgProc(hWnd, uMsg, wParam, lParam);
}

// Cleanup comes first, while the window still exists. DestroyWindow sends its own messages through
// MsgProc before it returns, and the quit posted last makes Run return 0.
void CD3DApplication::CloseSequence(HWND hWnd)
{
    Cleanup();
    GetSystemPower().SetScreenSaverRunning(false);
    DestroyWindow(hWnd);
    if (hWnd == m_hMainWnd)
        m_hMainWnd = nullptr;
    PostQuitMessage(0);
}

LRESULT CD3DApplication::MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Each case of this switch returns, so the input and power handling further down is for other
    // windows only.
    if (m_bDesktopChild)
    {
        // Behind the desktop icons the window never takes part in activation.
        switch (uMsg)
        {
        case WM_ACTIVATE:
        case WM_SETFOCUS:
        case WM_NCACTIVATE:
            return 0;
        case WM_PAINT:
            // Without this the window would stay marked for painting and WM_PAINT would keep
            // coming, so Run would not reach its idle branch.
            ValidateRect(hWnd, nullptr);
            return 0;
        case WM_ERASEBKGND:
            // Says the background is already erased, so the system does not paint over the
            // picture.
            return 1;
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_WINDOWPOSCHANGING:
            // Changes the request in place, so a move or resize can neither raise the window nor
            // activate it.
            reinterpret_cast<WINDOWPOS*>(lParam)->flags |= SWP_NOZORDER | SWP_NOACTIVATE;
            return 0;
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        case WM_CLOSE:
            CloseSequence(hWnd);
            return 0;
        default:
            return DefWindowProcA(hWnd, uMsg, wParam, lParam);
        }
    }

    const bool bFullScreen = !m_bWindowedMode;
    switch (uMsg)
    {
    case WM_SETCURSOR:
        if (m_bRenderActive && m_bCreated && bFullScreen)
        {
            if (!m_bWallpaperMode && !m_bCursorInFullScreen)
                SetCursor(nullptr);
            // TRUE ends the cursor handling here; the default would set the window class's cursor
            // again.
            return TRUE;
        }
        break;
    case WM_NCHITTEST:
        if (bFullScreen)
            return HTCLIENT;
        break;
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // Breaks instead of returning, so the system still gets the input through DefWindowProcA.
        m_Power.OnUserActivity(hWnd);
        break;
    case WM_MOUSEMOVE:
        m_Power.OnMouseMove(hWnd, lParam);
        break;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are the system's own.
        switch (wParam & 0xFFF0)
        {
        case SC_SIZE:
        case SC_MOVE:
        case SC_KEYMENU:
            // A full-screen window must not be moved, resized or caught in a keyboard menu, so
            // these commands stop here.
            if (bFullScreen)
                return 1;
            break;
        case SC_MONITORPOWER:
            m_Power.OnSysCommand(wParam);
            break;
        }
        break;
    case WM_POWERBROADCAST:
    {
        LRESULT result = 0;
        if (m_Power.OnPowerBroadcast(wParam, lParam, &result))
            return result;
        break;
    }
    case WM_CLOSE:
        CloseSequence(hWnd);
        return 0;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// Renders a fixed number of frames before each picture. With a first delay of 10 and an interval
// of 5, the pictures follow frames 250, 375, 500 and so on.
int CD3DApplication::RunTestingMode()
{
    // Every rendered frame advances scene time by 0.04 s however long it
    // takes, so a testing run repeats frame for frame.
    m_pGlobalTimer->SetSpeed(0.04f);
    // Widened before the multiplication: a delay of 200000000 gives 5000000000 frames, which does
    // not fit in 32 bits.
    uint64_t nFrames = static_cast<uint64_t>(m_nTestFirstDelay) * kTestFramesPerSecond;
    const UINT nHead = m_Display.m_Adapters[m_nMainAdapter].m_nOrdinal;
    for (unsigned nShot = 1; nShot <= m_nTestShots; ++nShot)
    {
        // The last frame as drawn, for where the front buffer shows nothing.
        CFrameCopy frame;
        for (uint64_t i = 0; i < nFrames; ++i)
        {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            {
                // CloseSequence cleans up before it posts the quit, so only the exit code is left
                // to give.
                if (msg.message == WM_QUIT)
                    return TestingRunQuitExitCode;
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            RenderFrame();
            // Only the last frame before the picture is copied, and before its present, which may
            // discard the back buffer.
            if (i + 1 == nFrames)
                frame.Take(nHead, m_bMultiHead, m_pd3dDevice);
            PresentFrame();
        }
        // Two more presents put the last frame on the front buffer.
        PresentFrame();
        PresentFrame();
        // Numbers have at least two digits: 01, 12, 100.
        const std::string fileName = FormatString("%s%.2i.jpg", GetName().c_str(), static_cast<int>(nShot));
        try
        {
            Screenshot(nHead, m_bMultiHead, m_pd3dDevice, nullptr, fileName.c_str(), &frame);
        }
        catch (const std::exception& e)
        {
            LogPrintf(&g_Log, "ERROR: testing run stopped: %s\n", e.what());
            Cleanup();
            return TestingRunFailedExitCode;
        }
        // The first delay applies to the first picture only; from here on the interval counts.
        nFrames = static_cast<uint64_t>(m_nTestInterval) * kTestFramesPerSecond;
    }
    Cleanup();
    return 0;
}
