// A wallpaper run of the shell with an empty scene, started by the wallpaper
// tests with "/w" and one of:
//   --attach               the attach placement (composition reported on),
//                          into the desktop that DesktopShellHelper made;
//   --overlay              the overlay placement (composition reported off),
//                          frames going to a recording presenter;
//   --close-while-loading  WM_CLOSE arrives while the scene loads;
//   --crash                the scene set-up crashes.
// The scene set-up writes the desktop wallpaper it found to
// "loading-wallpaper.txt" in the working folder before anything ends it; the
// overlay presenter writes the key colour it is given to "key.txt".
#include "D3DApplication/DesktopTestSupport.h"
#include "D3DApplication/ShellTestSupport.h"
#include "Harness/CrashGuard.h"

#include <fstream>
#include <memory>

namespace
{
// The real desktop's windows, with composition as the test says: Wine has
// none, and nothing here touches a real one.
class CTestDesktopShell : public IDesktopShell
{
public:
    bool m_bComposition = false;
    HWND FindProgman() override { return m_Real.FindProgman(); }
    void SendProgmanMessage(HWND h, WPARAM w, LPARAM l) override { m_Real.SendProgmanMessage(h, w, l); }
    HWND FindWorkerWindowAfter(HWND h) override { return m_Real.FindWorkerWindowAfter(h); }
    HWND FindIconView(HWND h) override { return m_Real.FindIconView(h); }
    void HideWindow(HWND h) override { m_Real.HideWindow(h); }
    DWORD GetBuildNumber() override { return m_Real.GetBuildNumber(); }
    bool IsWindows8OrLater() override { return m_Real.IsWindows8OrLater(); }
    DWORD GetTickCount() override { return m_Real.GetTickCount(); }
    void Sleep(DWORD ms) override { m_Real.Sleep(ms); }
    bool IsCompositionEnabled() override { return m_bComposition; }
    void EnableComposition(bool) override {}

private:
    IDesktopShell& m_Real = GetDesktopShell();
};

// Records the key it is asked to show in "key.txt" (hex), for the test.
class CKeyFilePresenter : public CRecordingPresenter
{
public:
    HRESULT SetColorKey(COLORREF key) override
    {
        char szText[16] = {};
        wsprintfA(szText, "%06x", static_cast<unsigned>(key));
        std::ofstream("key.txt") << szText;
        return CRecordingPresenter::SetColorKey(key);
    }
};

class CWallpaperChild : public CShellTestApp
{
public:
    explicit CWallpaperChild(const std::string& commandLine) : CShellTestApp(commandLine)
    {
        m_WallpaperName = "ShellTest 3D Animated Wallpaper";
        m_bCloseWhileLoading = commandLine.find("--close-while-loading") != std::string::npos;
        m_bCrash = commandLine.find("--crash") != std::string::npos;
        m_pDesktopShell = &m_Shell;
        m_Shell.m_bComposition = commandLine.find("--attach") != std::string::npos;
        if (commandLine.find("--overlay") != std::string::npos)
        {
            m_CreatePresenter = [](UINT, UINT) { return std::make_unique<CKeyFilePresenter>(); };
        }
    }

    HRESULT SetupScene() override
    {
        std::ofstream("loading-wallpaper.txt") << CurrentWallpaper();
        if (m_bCrash)
            RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
        if (m_bCloseWhileLoading)
        {
            PostMessageA(m_hMainWnd, WM_CLOSE, 0, 0);
            OnLoadingProgress(1, 2);
        }
        return S_OK;
    }

private:
    CTestDesktopShell m_Shell;
    bool m_bCloseWhileLoading = false;
    bool m_bCrash = false;
};
} // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    TestHarness::EndRunOnCrash("WallpaperChild");
    CWallpaperChild app(GetCommandLineA());
    return RunApplication(app, hInstance);
}
