// Wallpaper runs of the shell, each a program of its own (WallpaperChild):
// behind the icons of the desktop that DesktopShellHelper makes, driven by
// tray commands posted as the shell posts them; and in the overlay placement,
// where every way out (the tray, a close while loading, a crash) gives the
// user's desktop back. Everything the runs change is in the test prefix and
// put back after each test.
#include "D3DApplication/DesktopTestSupport.h"
#include "D3DApplication/ShellTestSupport.h"

#include "Engine/Autorun.h"
#include "Engine/Registry.h"

#include "Harness/ChildProcess.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace
{
const DWORD kDeadlineMs = 60000;

std::string TestsFolder()
{
    char szPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    const std::string path(szPath);
    return path.substr(0, path.find_last_of('\\') + 1);
}

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Polls until the condition holds or the deadline passes.
bool WaitFor(const std::function<bool()>& condition, DWORD dwDeadlineMs = kDeadlineMs)
{
    const DWORD dwStart = GetTickCount();
    while (!condition())
    {
        if (GetTickCount() - dwStart > dwDeadlineMs)
            return false;
        Sleep(20);
    }
    return true;
}

HWND FindRendererIn(HWND hParent)
{
    return FindWindowExA(hParent, nullptr, "Direct3D Window", nullptr);
}

class WallpaperModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = TestEnv::RunPath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        CreateDirectoryA(m_Folder.c_str(), nullptr);
        m_pLogs = std::make_unique<CScopedMachineValue>(MakerKey, "LogsRootDir", m_Folder);
    }
    void TearDown() override
    {
        m_Run.Write();
        m_pLogs.reset();
    }

    std::string Log() { return ReadText(m_Folder + "\\Simple.log"); }

    CDesktopSnapshot m_Snapshot;
    RawUserValue m_Run = RawUserValue::Read(AutorunRunKey, AutorunValueName);
    std::string m_Folder;
    std::unique_ptr<CScopedMachineValue> m_pLogs;
    const std::string m_Child = TestsFolder() + "WallpaperChild.exe";
};

TEST_F(WallpaperModeTest, RunsBehindTheIconsAndFollowsTheTrayCommands)
{
    TestEnv::CChildProcess desktop(TestsFolder() + "DesktopShellHelper.exe", "", m_Folder);
    ASSERT_TRUE(desktop.IsStarted());
    HWND hProgman = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (hProgman = FindWindowA("Progman", "Program Manager")) != nullptr; }));

    TestEnv::CChildProcess run(m_Child, "/w --attach", m_Folder);
    ASSERT_TRUE(run.IsStarted());
    HWND hIcons = nullptr, hBehind = nullptr, hRenderer = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        hIcons = FindWindowExA(nullptr, nullptr, "WorkerW", nullptr);
        while (hIcons && !FindWindowExA(hIcons, nullptr, "SHELLDLL_DefView", nullptr))
            hIcons = FindWindowExA(nullptr, hIcons, "WorkerW", nullptr);
        hBehind = hIcons ? FindWindowExA(nullptr, hIcons, "WorkerW", nullptr) : nullptr;
        hRenderer = hBehind ? FindRendererIn(hBehind) : nullptr;
        if (!hRenderer)
            hRenderer = FindRendererIn(hProgman);
        return hRenderer && IsWindowVisible(hRenderer);
    })) << Log();
    // Windows 8 and later: into the window behind the icons. Windows 7 (what
    // the test prefix reports): into Progman, with that window hidden.
    if (GetParent(hRenderer) == hProgman)
        EXPECT_FALSE(IsWindowVisible(hBehind));
    else
        EXPECT_EQ(GetParent(hRenderer), hBehind);
    EXPECT_TRUE(run.IsRunning());

    // Stop hides the window and has the desktop redrawn; Start shows it again.
    const LONG_PTR nRedraws = GetWindowLongPtrA(hProgman, GWLP_USERDATA);
    PostMessageA(hRenderer, WM_COMMAND, 1003, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(hRenderer); }));
    EXPECT_TRUE(WaitFor([&] { return GetWindowLongPtrA(hProgman, GWLP_USERDATA) > nRedraws; }));
    PostMessageA(hRenderer, WM_COMMAND, 1002, 0);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(hRenderer) != FALSE; }));

    // Autorun on writes the wallpaper command line of the program; off
    // writes an empty value rather than deleting it.
    const std::string commandLine = MakeWallpaperCommandLine(m_Child);
    auto runValue = [] { return RawUserValue::Read(AutorunRunKey, AutorunValueName); };
    PostMessageA(hRenderer, WM_COMMAND, 1006, 0);
    EXPECT_TRUE(WaitFor([&] { return IsAutorunValueFor(runValue().Text(), commandLine); })) << runValue().Text();
    PostMessageA(hRenderer, WM_COMMAND, 1006, 0);
    EXPECT_TRUE(WaitFor([&] {
        const RawUserValue value = runValue();
        return value.m_bPresent && value.Text().empty();
    }));

    // A right click on the icon is consumed; an unknown command too.
    PostMessageA(hRenderer, WM_COMMAND, 1005, 0);

    // Exit.
    PostMessageA(hRenderer, WM_COMMAND, 1001, 0);
    DWORD dwExitCode = 0xFFFFFFFF;
    ASSERT_TRUE(run.WaitForExit(kDeadlineMs, &dwExitCode)) << Log();
    EXPECT_EQ(dwExitCode, 0u);
    EXPECT_FALSE(IsWindow(hRenderer));
}

TEST_F(WallpaperModeTest, WithoutTheDesktopsWindowsTheAttachedStartFails)
{
    ASSERT_EQ(FindWindowA("Progman", "Program Manager"), nullptr) << "no desktop helper may run here";
    TestEnv::CChildProcess run(m_Child, "/w --attach", m_Folder);
    ASSERT_TRUE(run.IsStarted());
    // The search gives up after 5 s; the framework's error box follows
    // (the child is ended with the test).
    EXPECT_TRUE(WaitFor([&] { return Log().find("Desktop window behind the icons: none") != std::string::npos; }))
        << Log();
    EXPECT_EQ(FindWindowA("Direct3D Window", nullptr), nullptr);
}

// The overlay placement in each way it can end: what the user had comes back.
TEST_F(WallpaperModeTest, EveryWayOutOfTheOverlayPlacementRestoresTheDesktop)
{
    const std::string background = TestsFolder() + "Background.bmp";
    struct Way
    {
        const char* pszName;
        const char* pszSwitches;
        bool bTrayExit;
        DWORD dwExitCode;
    };
    const Way ways[] = {
        {"tray exit", "/w --overlay", true, 0},
        {"close while loading", "/w --overlay --close-while-loading", false, 0},
        {"crash", "/w --overlay --crash", false, 1},
    };
    for (const Way& way : ways)
    {
        SCOPED_TRACE(way.pszName);
        DeleteFileA((m_Folder + "\\loading-wallpaper.txt").c_str());
        DeleteFileA((m_Folder + "\\key.txt").c_str());
        TestEnv::CChildProcess run(m_Child, way.pszSwitches, m_Folder);
        ASSERT_TRUE(run.IsStarted());
        // The run put its picture in before the scene loaded.
        ASSERT_TRUE(WaitFor([&] { return !ReadText(m_Folder + "\\loading-wallpaper.txt").empty(); })) << Log();
        EXPECT_EQ(ReadText(m_Folder + "\\loading-wallpaper.txt"), background);
        if (way.bTrayExit)
        {
            HWND hRenderer = nullptr;
            ASSERT_TRUE(WaitFor([&] { return (hRenderer = FindWindowA("Direct3D Window", nullptr)) != nullptr; }));
            // The key colour goes in once the overlay holds a picture. (The
            // desktop colour itself is the run's own under Wine; its restore
            // is tested in-process.)
            EXPECT_TRUE(WaitFor([&] { return ReadText(m_Folder + "\\key.txt") == "100010"; })) << Log();
            PostMessageA(hRenderer, WM_COMMAND, 1001, 0);
        }
        DWORD dwExitCode = 0xFFFFFFFF;
        ASSERT_TRUE(run.WaitForExit(kDeadlineMs, &dwExitCode)) << Log();
        EXPECT_EQ(dwExitCode, way.dwExitCode);
        EXPECT_EQ(CurrentWallpaper(), m_Snapshot.m_Wallpaper);
        EXPECT_EQ(RawUserValue::Read("Control Panel\\Desktop", "WallpaperStyle").Text(), m_Snapshot.m_Style.Text());
    }
}
} // namespace
