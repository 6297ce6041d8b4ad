// The base of the renderer's application object: the Direct3D object and the
// device over one or several monitors, a window per monitor, the message loop
// with its frame pacing, monitor power and the testing mode. Applications
// fill in behaviour through the virtual operations and configure it through
// the members they set before Create.
#pragma once

#include "Engine/DisplayAdapters.h"
#include "Engine/FramePacing.h"
#include "Engine/MonitorPower.h"

#include <functional>
#include <memory>
#include <string>

#include <d3d9.h>
#include <windows.h>

class CTimer;
class CManagedTexture;
class CMultimediaTimer;
class CRenderToTexture;
class GoogleAnalytics4;
class DesktopRenderer;
class IDesktopShell;
class RenderToDesktop;

const UINT MaxExtraSwapChains = 10;

// Exit codes of a testing run that did not take all its screenshots: the
// window closed first, or a screenshot could not be saved.
const int TestingRunQuitExitCode = 1;
const int TestingRunFailedExitCode = 2;

struct ExtraSwapChains
{
    IDirect3DSwapChain9* m_pChains[MaxExtraSwapChains];
    WORD m_nCount;
};

class CD3DApplication
{
protected:
    // What the power handling asks of the application. The application class
    // itself has no base, so it answers through this member.
    class CPowerHost : public IMonitorPowerHost
    {
    public:
        explicit CPowerHost(CD3DApplication& app) : m_App(app) {}
        float GetAppTime() override;
        void BlankScreens() override;
        void StopClocks() override;
        void StartClocks() override;
        void SetRenderActive(bool bActive) override { m_App.m_bRenderActive = bActive; }
        void OnMonitorPower(bool bOn) override { m_App.OnMonitorPower(bOn); }
        void OnResumeFromSuspend() override { m_App.OnResumeFromSuspend(); }

    private:
        CD3DApplication& m_App;
    };

public:
    explicit CD3DApplication(const std::string& commandLine);

    // The application's hooks, in the order of the table every derived class
    // relies on.
    virtual void AfterRender() {}
    virtual HRESULT BeforeCreateDevice() { return S_OK; }
    virtual HRESULT CheckDevice(const D3DCAPS9* /*pCaps*/, DWORD /*dwBehavior*/, D3DFORMAT /*format*/)
    {
        return S_OK;
    }
    virtual HRESULT InitApplication() { return S_OK; }
    virtual HRESULT InitDeviceObjects() { return S_OK; }
    virtual HRESULT RestoreDeviceObjects() { return S_OK; }
    virtual HRESULT UpdateFrame() { return S_OK; }
    virtual HRESULT Render() { return S_OK; }
    virtual HRESULT ReleaseDeviceObjects() { return S_OK; }
    virtual HRESULT DestroyResources() { return S_OK; }
    virtual HRESULT FinalCleanup() { return S_OK; }
    virtual bool IsFrameDue();
    virtual bool CanPresent();
    virtual void PollMonitorPower();
    virtual void Reserved14() {}
    virtual void OnIdle() {}
    virtual void SelectDisplayMode(UINT /*nHead*/) {}
    virtual HRESULT Create(HINSTANCE hInstance);
    virtual int Run();
    virtual int RunTestingMode();
    virtual LRESULT MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual void Reserved21(void* /*pArgument*/) {}
    virtual ~CD3DApplication();
    virtual std::string LocalizeText(std::string text) { return text; }
    virtual void OnMonitorPower(bool /*bOn*/) {}
    virtual void OnResumeFromSuspend() {}
    virtual std::string GetName() { return "Undefined"; }
    virtual std::string GetShortName() { return "Undefined"; }
    virtual std::string GetVersion() { return "0.0.0"; }
    virtual std::string GetLanguage() { return "en"; }
    virtual std::string GetBuildHash() { return std::string(); }

    CD3DApplication(const CD3DApplication&) = delete;
    CD3DApplication& operator=(const CD3DApplication&) = delete;

    HRESULT Cleanup();
    BOOL ShutdownDevice();
    static LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    HRESULT InitializeDevice();
    HRESULT RenderFrame();
    HRESULT PresentFrame();
    // A screenshot of the frame presented next (the P key), saved under the
    // next free numbered name. The frame is copied before its Present: where
    // the front buffer shows nothing (Wine) the copy is what is saved.
    void RequestScreenshot(UINT nHead, const std::string& appName);
    HRESULT CopyToOtherHeads();
    HRESULT ShowErrorMessage(HRESULT hrCode);
    // Sleep with the timer resolution raised around it, so that short sleeps
    // last what they ask.
    void SleepPrecise(DWORD dwMilliseconds);

    // Hardware description in the log (the adapter's identity with its video
    // memory), and what the shell logs while choosing modes.
    void LogAdapterInfo(D3DADAPTER_IDENTIFIER9 identifier);
    UINT64 GetTotalVideoMemory();
    UINT FindDisplayModeIndex(UINT nAdapter, const D3DDISPLAYMODE& mode) const;
    UINT ListBackBufferFormats(DWORD dwUsage, D3DFORMAT displayFormat);
    UINT ListDepthFormats(D3DFORMAT displayFormat);

    // Wallpaper output in the overlay placement: the frame is drawn into a
    // texture and handed to the overlay presenter instead of being presented.
    HRESULT InitRenderToDesktop();
    HRESULT PresentToDesktop();
    // Makes the wallpaper texture the render target of the frame; false (and
    // desktop output no longer ready) when that fails.
    bool SetWallpaperTarget();

    // Configuration, set before or during Create.
    bool m_bWallpaperMode = false;
    const char* m_szTitle = "D3D9 Application";
    unsigned m_nWindowWidth = 400;
    unsigned m_nWindowHeight = 300;
    unsigned m_nMainAdapter = 0; // position in the adapter table
    bool m_bWindowedMode = false;
    bool m_bMultiHead = false;
    bool m_bBlackScreens = true;
    bool m_bVSync = true;
    bool m_bAntialiasing = false;
    unsigned m_nAntialiasingQuality = 1;
    float m_fFrameRateLimit = 100000.0f;
    unsigned m_nMinPixelShaderVersion = 0;
    bool m_bNeedDepthBuffer = true;
    unsigned m_nMinDepthBits = 16;
    unsigned m_nMinStencilBits = 0;
    bool m_bVertexShaderForHWVP = true;
    bool m_bCursorInFullScreen = false;
    bool m_bNoMonitorSleep = false;
    bool m_bAnimate = true;
    bool m_bStepOnce = false;
    bool m_bResetBeforeRelease = false;
    CRenderToTexture* m_pSplash = nullptr;
    float m_FadeColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_fFadeLevel = 1.0f;

    // State. A Direct3D object set before Create is used instead of a new one.
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pd3dDevice = nullptr;
    D3DPRESENT_PARAMETERS m_PresentParams;
    D3DPRESENT_PARAMETERS* m_pHeadPresentParams = nullptr;
    HWND m_hMainWnd = nullptr;
    HWND m_hFocusWnd = nullptr;
    D3DCAPS9 m_DeviceCaps;
    D3DSURFACE_DESC m_BackBufferDesc;
    DWORD m_dwWindowStyle = 0;
    RECT m_rcWindow = {};
    RECT m_rcClient = {};
    ExtraSwapChains m_ExtraSwapChains = {};
    CDisplayAdapters m_Display;
    float m_fRefreshRate = 30.0f;
    bool m_bRenderActive = false;
    bool m_bCreated = false;
    float m_fFramesPerSecond = 0.0f;
    unsigned m_nFrameCount = 0;
    char m_szDeviceDescription[90] = {};
    float m_fScaleX = 1.0f;
    float m_fScaleY = 1.0f;
    // Scale of on-screen texts for the display's pixel density: 1 at the
    // standard density, which is all a program unaware of density is shown.
    float m_fDisplayScale = 1.0f;
    UINT m_nTimerPeriod = 0;
    bool m_bScreenshotRequested = false;
    UINT m_nScreenshotHead = 0;
    std::string m_ScreenshotAppName;
    bool m_bTestingMode = false;
    unsigned m_nTestShots = 0;
    unsigned m_nTestFirstDelay = 0;
    unsigned m_nTestInterval = 0;
    CTimer* m_pGlobalTimer = nullptr;
    CMultimediaTimer* m_pKeepAliveTimer = nullptr;
    float m_fIdleSeconds = 0.0f; // how long the user had been idle at Create
    CPowerHost m_PowerHost;
    CMonitorPower m_Power;
    // Wallpaper run: drawn as a child of the desktop's window behind the
    // icons (attach placement), or through the overlay presenter.
    bool m_bDesktopChild = false;
    bool m_bNewDesktopLayout = false;
    HWND m_hWorkerWnd = nullptr;
    bool m_bDesktopOutputReady = false;
    IDesktopShell* m_pDesktopShell = nullptr;
    RenderToDesktop* m_pRenderToDesktop = nullptr;
    CManagedTexture* m_pWallpaperTarget = nullptr;       // the frame is drawn here
    IDirect3DTexture9* m_pWallpaperCopy = nullptr;       // lockable, system memory
    CManagedTexture* m_pWallpaperShaderTarget = nullptr; // the frame in YUV
    IDirect3DPixelShader9* m_pOverlayShader = nullptr;
    UINT m_nWallpaperWidth = 0;
    UINT m_nWallpaperHeight = 0;
    bool m_bWallpaperErrorLogged = false;
    bool m_bColorKeyApplied = false;
    bool m_bFirstDesktopFrame = true;
    // Makes the overlay presenter of the given size; the DirectDraw overlay
    // when empty (programs that test the placement put their own here).
    std::function<std::unique_ptr<DesktopRenderer>(UINT nWidth, UINT nHeight)> m_CreatePresenter;
    std::shared_ptr<GoogleAnalytics4> m_pAnalytics;
    float m_fLastKeepAlive = 0.0f;
    std::string m_PageLocation;

private:
    HRESULT CreateMainWindow(HINSTANCE hInstance);
    void CreateOtherWindows(HINSTANCE hInstance);
    HRESULT CreateDeviceWithFallbacks(UINT nOrdinal, D3DDEVTYPE deviceType, DWORD dwBehavior,
                                      const DisplayModeEntry& mode);
    HRESULT CreateExtraSwapChainDevice(UINT nOrdinal, D3DDEVTYPE deviceType, DWORD dwBehavior);
    void ReleaseExtraSwapChains();
    void SetUpMultiHeadTargets(const DisplayModeEntry& mode);
    void DescribeDevice(D3DDEVTYPE deviceType, DWORD dwBehavior, const char* pszAdapterDescription);
    void DrawFade();
    // Presents the frame (or hands it to the desktop) without the screenshot.
    HRESULT ShowFrame();
    void CountFrame();
    void KeepAlive();
    void CloseSequence(HWND hWnd);
    void ReleaseDesktopOutput();
    [[noreturn]] void FailDeviceCreation(HRESULT hr);

    // The loop's own state: a frame is rendered in the pass after a present.
    bool m_bRenderedAndWaiting = true;
    bool m_bFirstFrame = true;
    CFrameLimiter m_Limiter;
    CMultimediaTimer* m_pRateTimer = nullptr;
    double m_LastRateTime = 0.0;
    unsigned m_nRateFrames = 0;
    D3DPRESENT_PARAMETERS* m_pHeadParamsArray = nullptr;
};

// The one application object of the process, for the window procedure.
extern CD3DApplication* g_pApplication;

// What a program's entry does with its application object: Create, Run when
// that succeeded, then the device teardown. Returns the exit code: Run's
// result, or FailedStartExitCode after a failed Create.
int RunApplication(CD3DApplication& app, HINSTANCE hInstance);

// A full-screen quad of the fade colour, blended by its alpha, through the
// state cache.
void DrawFadeQuad(IDirect3DDevice9* pDevice, const float fadeColor[4], UINT nWidth, UINT nHeight);

// Turns a Windows cursor into the device's cursor.
HRESULT MakeDeviceCursor(IDirect3DDevice9* pDevice, HCURSOR hCursor);

// The program's folder with its trailing backslash; empty without one.
void GetModuleFolder(char* pszBuffer, int nSize);
bool IsDigitString(const std::string& text);
bool IsWindows7OrLater();
bool IsCompositionEnabled();
bool IsNativeSystem64Bit();

// Services of the shell and the reports that the framework calls. These are
// the least the framework needs; the shell and the reports fill them out.
// Sets the desktop parent window (null when none) and the new-layout flag.
bool FindDesktopWorkerWindow(CD3DApplication* pApp);
// Creates the statistics client of the run (unless there is no client id),
// describes the machine and the run to it and sends the start events.
void StartAnalytics(CD3DApplication* pApp);
