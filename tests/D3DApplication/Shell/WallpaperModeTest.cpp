// Wallpaper runs of the shell, each a program of its own (WallpaperChild):
// behind the icons of the desktop that DesktopShellHelper makes, in either of
// its layouts, driven by tray commands as the tray's menu sends them, beside
// a screensaver and a user who sets another desktop picture; and in the
// overlay placement, which shows the loading screen, keeps its tray icon when
// the shell restarts, and gives the user's desktop back whichever way it ends
// (the tray, a close while loading, a crash); a fresh run silent in the
// capture until the tray lets it sound, and a new run that takes over from a
// running one. The runs answer for their sound volumes and tray menu when
// asked (WallpaperChildStateQuery). Everything the runs change is in the test
// prefix and put back after each test.
#include "D3DApplication/Framework/DesktopTestSupport.h"
#include "D3DApplication/Shell/ShellTestSupport.h"

#include "Engine/Autorun.h"
#include "Engine/Registry.h"

#include "Harness/ChildProcess.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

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

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The largest magnitude of the capture's samples from the one given on.
float Peak(const std::vector<float>& samples, size_t nFrom)
{
    float fPeak = 0.0f;
    for (size_t i = nFrom; i < samples.size(); ++i)
        fPeak = std::max(fPeak, std::fabs(samples[i]));
    return fPeak;
}

// A muted sound plays 100 dB down; the fire loop at the run's volumes peaks
// far above a hundredth.
const float kSilence = 1e-3f;
const float kHeard = 1e-2f;

HWND FindRendererIn(HWND hParent)
{
    return FindWindowExA(hParent, nullptr, "Direct3D Window", nullptr);
}

// The desktop's WorkerW right behind the one that holds the icons.
HWND FindWorkerBehindIcons()
{
    HWND hIcons = FindWindowExA(nullptr, nullptr, "WorkerW", nullptr);
    while (hIcons && !FindWindowExA(hIcons, nullptr, "SHELLDLL_DefView", nullptr))
        hIcons = FindWindowExA(nullptr, hIcons, "WorkerW", nullptr);
    return hIcons ? FindWindowExA(nullptr, hIcons, "WorkerW", nullptr) : nullptr;
}

// A tray command, handled by the time this returns, as the main thread
// handles the one the tray's menu posts.
bool SendCommand(HWND hRenderer, UINT nId)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(hRenderer, WM_COMMAND, nId, 0, SMTO_NORMAL, kDeadlineMs, &result) != 0;
}

// The tray icon's line in the run's stand-in notification area.
const char* const kTrayIcon = "icon 15 ShellTest 3D Animated Wallpaper";

// A screensaver run as the wallpaper sees one: the screensaver's instance
// mutex, held until the object goes, and the pause event set once.
class CScreensaverStandIn
{
public:
    CScreensaverStandIn() : m_hMutex(CreateMutexA(nullptr, TRUE, "Zorvane Screensaver mutex"))
    {
        if (HANDLE hPause = OpenEventA(EVENT_MODIFY_STATE, FALSE, "Zorvane Animated Wallpaper pause event"))
        {
            m_bPauseSet = SetEvent(hPause) != FALSE;
            CloseHandle(hPause);
        }
    }
    ~CScreensaverStandIn() { End(); }
    CScreensaverStandIn(const CScreensaverStandIn&) = delete;
    CScreensaverStandIn& operator=(const CScreensaverStandIn&) = delete;

    bool IsRunning() const { return m_hMutex && m_bPauseSet; }
    void End()
    {
        if (m_hMutex)
        {
            ReleaseMutex(m_hMutex);
            CloseHandle(m_hMutex);
        }
        m_hMutex = nullptr;
    }

private:
    HANDLE m_hMutex;
    bool m_bPauseSet = false;
};

// The temporary folder of the programs this process starts from now on, while
// the object lives; an empty folder changes nothing.
class CScopedTempFolder
{
public:
    explicit CScopedTempFolder(const std::string& folder)
    {
        if (folder.empty())
            return;
        for (const char* pszName : {"TMP", "TEMP"})
        {
            char szOld[MAX_PATH] = {};
            const DWORD dwLength = GetEnvironmentVariableA(pszName, szOld, MAX_PATH);
            m_Old.emplace_back(pszName, dwLength > 0 && dwLength < MAX_PATH ? std::string(szOld) : std::string());
            SetEnvironmentVariableA(pszName, folder.c_str());
        }
    }
    ~CScopedTempFolder()
    {
        for (const auto& old : m_Old)
            SetEnvironmentVariableA(old.first.c_str(), old.second.empty() ? nullptr : old.second.c_str());
    }
    CScopedTempFolder(const CScopedTempFolder&) = delete;
    CScopedTempFolder& operator=(const CScopedTempFolder&) = delete;

private:
    std::vector<std::pair<std::string, std::string>> m_Old;
};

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
    std::vector<std::string> Tray() { return ReadLines(m_Folder + "\\tray.txt"); }

    // What the run says of itself (see WallpaperChildStateQuery): its lines,
    // none when it did not answer.
    std::vector<std::string> AskRun(HWND hRenderer)
    {
        const std::string path = m_Folder + "\\state.txt";
        DeleteFileA(path.c_str());
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutA(hRenderer, WallpaperChildStateQuery, 0, 0, SMTO_NORMAL, kDeadlineMs, &answer) ||
            answer != 1)
            return {};
        return ReadLines(path);
    }
    // The lines of the run's tray menu, without their prefix.
    std::vector<std::string> TrayMenu(HWND hRenderer)
    {
        std::vector<std::string> menu;
        for (const std::string& line : AskRun(hRenderer))
            if (line.rfind("menu ", 0) == 0)
                menu.push_back(line.substr(5));
        return menu;
    }
    bool IsActive(HWND hRenderer) { return Contains(AskRun(hRenderer), "active 1"); }

    // The renderer once the attached run shows it in the desktop's window
    // behind the icons and draws there, its set-up done; null when it does
    // not within the deadline.
    HWND WaitForAttachedRenderer(HWND hProgman)
    {
        HWND hRenderer = nullptr;
        const bool bDrawing = WaitFor([&] {
            HWND hBehind = FindWorkerBehindIcons();
            hRenderer = hBehind ? FindRendererIn(hBehind) : nullptr;
            if (!hRenderer)
                hRenderer = FindRendererIn(hProgman);
            return hRenderer && IsWindowVisible(hRenderer) && IsActive(hRenderer);
        });
        return bDrawing ? hRenderer : nullptr;
    }
    // Starts the stand-in desktop and, into it, an attached run, each with
    // the switches given; the run's renderer as WaitForAttachedRenderer
    // finds it.
    HWND StartAttachedRun(const std::string& desktopSwitches, const std::string& runSwitches)
    {
        m_pDesktop = std::make_unique<TestEnv::CChildProcess>(TestsFolder() + "DesktopShellHelper.exe",
                                                              desktopSwitches, m_Folder);
        if (!m_pDesktop->IsStarted() ||
            !WaitFor([&] { return (m_hProgman = FindWindowA("Progman", "Program Manager")) != nullptr; }))
            return nullptr;
        m_pRun = std::make_unique<TestEnv::CChildProcess>(m_Child, "/w --attach " + runSwitches, m_Folder);
        return m_pRun->IsStarted() ? WaitForAttachedRenderer(m_hProgman) : nullptr;
    }
    // Exit from the tray, and the run's exit code.
    DWORD ExitRun(TestEnv::CChildProcess& run, HWND hRenderer)
    {
        PostMessageA(hRenderer, WM_COMMAND, 1001, 0);
        DWORD dwExitCode = 0xFFFFFFFF;
        EXPECT_TRUE(run.WaitForExit(kDeadlineMs, &dwExitCode)) << Log();
        return dwExitCode;
    }

    CDesktopSnapshot m_Snapshot;
    RawUserValue m_Run = RawUserValue::Read(AutorunRunKey, AutorunValueName);
    std::string m_Folder;
    std::unique_ptr<CScopedMachineValue> m_pLogs;
    const std::string m_Child = TestsFolder() + "WallpaperChild.exe";
    // What StartAttachedRun started; the run ends before its desktop.
    std::unique_ptr<TestEnv::CChildProcess> m_pDesktop;
    HWND m_hProgman = nullptr;
    std::unique_ptr<TestEnv::CChildProcess> m_pRun;
};

TEST_F(WallpaperModeTest, RunsBehindTheIconsAndFollowsTheTrayCommands)
{
    HWND hRenderer = StartAttachedRun("", "");
    ASSERT_NE(hRenderer, nullptr) << Log();
    TestEnv::CChildProcess& run = *m_pRun;
    HWND hProgman = m_hProgman;
    // Windows 8 and later: into the window behind the icons. Windows 7 (what
    // the test prefix reports): into Progman, with that window hidden.
    HWND hBehind = FindWorkerBehindIcons();
    if (GetParent(hRenderer) == hProgman)
        EXPECT_FALSE(IsWindowVisible(hBehind));
    else
        EXPECT_EQ(GetParent(hRenderer), hBehind);
    EXPECT_TRUE(run.IsRunning());
    EXPECT_TRUE(Contains(Tray(), kTrayIcon));

    // The menu as the tray shows it: what runs is greyed; neither switch nor
    // autorun is on in a fresh test prefix.
    const std::vector<std::string> running = {"1002 Start greyed",
                                              "1003 Stop",
                                              "-",
                                              "1007 Restart",
                                              "-",
                                              "1008 Enable sounds",
                                              "1009 Enable music",
                                              "-",
                                              "1004 Settings...",
                                              "-",
                                              "1006 Run at Windows startup",
                                              "-",
                                              "1001 Exit"};
    EXPECT_EQ(TrayMenu(hRenderer), running);

    // Stop hides the window and has the desktop redrawn, and greys itself;
    // Start shows it again.
    const LONG_PTR nRedraws = GetWindowLongPtrA(hProgman, GWLP_USERDATA);
    ASSERT_TRUE(SendCommand(hRenderer, 1003));
    EXPECT_FALSE(IsWindowVisible(hRenderer));
    EXPECT_TRUE(WaitFor([&] { return GetWindowLongPtrA(hProgman, GWLP_USERDATA) > nRedraws; }));
    std::vector<std::string> stopped = running;
    stopped[0] = "1002 Start";
    stopped[1] = "1003 Stop greyed";
    EXPECT_EQ(TrayMenu(hRenderer), stopped);
    ASSERT_TRUE(SendCommand(hRenderer, 1002));
    EXPECT_TRUE(IsWindowVisible(hRenderer));
    EXPECT_EQ(TrayMenu(hRenderer), running);

    // Autorun on writes the wallpaper command line of the program and ticks
    // the item; off writes an empty value rather than deleting it.
    const std::string commandLine = MakeWallpaperCommandLine(m_Child);
    auto runValue = [] { return RawUserValue::Read(AutorunRunKey, AutorunValueName); };
    ASSERT_TRUE(SendCommand(hRenderer, 1006));
    EXPECT_TRUE(IsAutorunValueFor(runValue().Text(), commandLine)) << runValue().Text();
    EXPECT_TRUE(Contains(TrayMenu(hRenderer), "1006 Run at Windows startup ticked"));
    ASSERT_TRUE(SendCommand(hRenderer, 1006));
    EXPECT_TRUE(runValue().m_bPresent);
    EXPECT_EQ(runValue().Text(), "");
    EXPECT_EQ(TrayMenu(hRenderer), running);

    // A right click on the icon opens the menu on a thread of its own; what
    // is chosen there, here the last item from the keyboard, is carried out.
    DWORD dwProcess = 0;
    GetWindowThreadProcessId(hRenderer, &dwProcess);
    PostMessageA(hRenderer, 2024, 15, WM_RBUTTONUP);
    HWND hMenu = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        hMenu = nullptr;
        while ((hMenu = FindWindowExA(nullptr, hMenu, "#32768", nullptr)) != nullptr)
        {
            DWORD dwOwner = 0;
            GetWindowThreadProcessId(hMenu, &dwOwner);
            if (dwOwner == dwProcess && IsWindowVisible(hMenu))
                return true;
        }
        return false;
    })) << Log();
    EXPECT_TRUE(run.IsRunning());
    PostMessageA(hMenu, WM_KEYDOWN, VK_UP, 0);
    PostMessageA(hMenu, WM_KEYDOWN, VK_RETURN, 0);
    DWORD dwExitCode = 0xFFFFFFFF;
    ASSERT_TRUE(run.WaitForExit(kDeadlineMs, &dwExitCode)) << Log();
    EXPECT_EQ(dwExitCode, 0u);
    EXPECT_FALSE(IsWindow(hRenderer));
    // The icon went with the run.
    EXPECT_FALSE(Contains(Tray(), kTrayIcon));
}

// The desktop of Windows build 26100 and later keeps the icons in a child of
// Progman: the wallpaper goes into Progman right behind that child, drawn
// opaque in a layered window.
TEST_F(WallpaperModeTest, OnTheNewDesktopLayoutTheWindowGoesRightBehindTheIcons)
{
    HWND hRenderer = StartAttachedRun("--new-layout", "--new-layout");
    ASSERT_NE(hRenderer, nullptr) << Log();
    HWND hProgman = m_hProgman;
    EXPECT_EQ(GetParent(hRenderer), hProgman);
    EXPECT_NE(GetWindowLongPtrA(hRenderer, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
    BYTE nAlpha = 0;
    DWORD dwFlags = 0;
    EXPECT_TRUE(GetLayeredWindowAttributes(hRenderer, nullptr, &nAlpha, &dwFlags));
    EXPECT_EQ(nAlpha, 255);
    EXPECT_EQ(dwFlags, static_cast<DWORD>(LWA_ALPHA));

    // Progman's children front to back: the icons, the wallpaper, the
    // desktop's own WorkerW.
    HWND hIcons = FindWindowExA(hProgman, nullptr, "SHELLDLL_DefView", nullptr);
    HWND hWorker = FindWindowExA(hProgman, nullptr, "WorkerW", nullptr);
    ASSERT_NE(hIcons, nullptr);
    EXPECT_EQ(GetWindow(hProgman, GW_CHILD), hIcons);
    EXPECT_EQ(GetWindow(hIcons, GW_HWNDNEXT), hRenderer);
    EXPECT_EQ(GetWindow(hRenderer, GW_HWNDNEXT), hWorker);
    EXPECT_EQ(ExitRun(*m_pRun, hRenderer), 0u);
}

// The wallpaper's switches for sound and music, stored for the next run, and
// each followed through starting, stopping and a screensaver's pause: what a
// switch lets sound is heard while the wallpaper draws, and nothing else.
TEST_F(WallpaperModeTest, TheSoundSwitchesDecideWhatTheWallpaperPlays)
{
    const std::string productKey = ProductSettingsKey(CShellTestApp::FullName);
    CScopedMachineValue soundsOn(productKey, "SoundsInWallpaper", "2: 1");
    // Music is off as in a fresh install: no value at all.
    CScopedMachineValue musicUnset(productKey, "MusicInWallpaper");
    auto stored = [&](const char* pszName) {
        std::string value;
        ReadRegistryString(HKEY_LOCAL_MACHINE, productKey.c_str(), pszName, &value, true);
        return value;
    };

    HWND hRenderer = StartAttachedRun("", "--sounds");
    ASSERT_NE(hRenderer, nullptr) << Log();

    // The volumes the run plays at: 0 is muted.
    auto heard = [&](const char* pszWhat) {
        for (const std::string& line : AskRun(hRenderer))
            if (line.rfind(std::string(pszWhat) + " ", 0) == 0)
                return line != std::string(pszWhat) + " 0";
        ADD_FAILURE() << "the run has no " << pszWhat;
        return false;
    };
    auto ticked = [&](const char* pszItem) { return Contains(TrayMenu(hRenderer), std::string(pszItem) + " ticked"); };

    SCOPED_TRACE("sounds on, music by default");
    EXPECT_TRUE(heard("sounds"));
    EXPECT_FALSE(heard("music"));
    EXPECT_TRUE(ticked("1008 Enable sounds"));
    EXPECT_FALSE(ticked("1009 Enable music"));

    {
        SCOPED_TRACE("the tray turns music on and sounds off");
        ASSERT_TRUE(SendCommand(hRenderer, 1009));
        ASSERT_TRUE(SendCommand(hRenderer, 1008));
        EXPECT_TRUE(heard("music"));
        EXPECT_FALSE(heard("sounds"));
        EXPECT_TRUE(ticked("1009 Enable music"));
        EXPECT_FALSE(ticked("1008 Enable sounds"));
        EXPECT_EQ(stored("MusicInWallpaper"), "2: 1");
        EXPECT_EQ(stored("SoundsInWallpaper"), "2: 0");
    }
    {
        SCOPED_TRACE("stopped, with sounds turned on meanwhile");
        ASSERT_TRUE(SendCommand(hRenderer, 1003));
        EXPECT_FALSE(heard("music"));
        ASSERT_TRUE(SendCommand(hRenderer, 1008));
        EXPECT_FALSE(heard("sounds"));
        EXPECT_TRUE(ticked("1008 Enable sounds"));
    }
    {
        SCOPED_TRACE("started again");
        ASSERT_TRUE(SendCommand(hRenderer, 1002));
        EXPECT_TRUE(heard("sounds"));
        EXPECT_TRUE(heard("music"));
    }
    {
        SCOPED_TRACE("music turned off, then a screensaver runs");
        ASSERT_TRUE(SendCommand(hRenderer, 1009));
        EXPECT_FALSE(heard("music"));
        CScreensaverStandIn screensaver;
        ASSERT_TRUE(screensaver.IsRunning());
        ASSERT_TRUE(WaitFor([&] { return !IsActive(hRenderer); })) << Log();
        EXPECT_FALSE(heard("sounds"));
        EXPECT_FALSE(heard("music"));

        SCOPED_TRACE("the screensaver ended");
        screensaver.End();
        ASSERT_TRUE(WaitFor([&] { return IsActive(hRenderer); })) << Log();
        EXPECT_TRUE(heard("sounds"));
        EXPECT_FALSE(heard("music"));
    }
    EXPECT_EQ(ExitRun(*m_pRun, hRenderer), 0u);
}

// Neither switch set, as in a fresh install: the wallpaper's sound and music
// play, muted, and nothing of them reaches the sound device until the tray
// lets the sounds through.
TEST_F(WallpaperModeTest, AFreshWallpaperPlaysNothingUntilTheTrayLetsItsSoundsThrough)
{
    const std::string productKey = ProductSettingsKey(CShellTestApp::FullName);
    CScopedMachineValue soundsUnset(productKey, "SoundsInWallpaper");
    CScopedMachineValue musicUnset(productKey, "MusicInWallpaper");

    // The run opens the sound device, which starts the capture anew, before
    // it draws; its sounds start with its first frame.
    HWND hRenderer = StartAttachedRun("", "--sounds");
    ASSERT_NE(hRenderer, nullptr) << Log();
    ASSERT_TRUE(WaitFor([&] { return Contains(AskRun(hRenderer), "playing 1"); })) << Log();

    // A second of what the mixer made while both played, muted.
    const size_t nPlaying = TestEnv::ReadAudioCapture().size();
    const size_t nSecond = 2 * 48000;
    std::vector<float> heard = TestEnv::WaitForAudioCapture(
        [&](const std::vector<float>& s) { return s.size() >= nPlaying + nSecond; }, kDeadlineMs);
    ASSERT_GE(heard.size(), nPlaying + nSecond) << "the capture did not grow";
    EXPECT_LT(Peak(heard, 0), kSilence) << "the wallpaper was heard before its switches allowed it";

    // The capture is live: what the tray lets through is heard.
    const size_t nMuted = heard.size();
    ASSERT_TRUE(SendCommand(hRenderer, 1008));
    heard = TestEnv::WaitForAudioCapture([&](const std::vector<float>& s) { return Peak(s, nMuted) > kHeard; },
                                         kDeadlineMs);
    EXPECT_GT(Peak(heard, nMuted), kHeard) << "the sounds let through were not heard";
    EXPECT_EQ(ExitRun(*m_pRun, hRenderer), 0u);
}

// A desktop picture the user sets stops the wallpaper: the user's choice
// shows, and a balloon says why the hearth went.
TEST_F(WallpaperModeTest, ANewDesktopPictureStopsTheWallpaper)
{
    HWND hRenderer = StartAttachedRun("", "");
    ASSERT_NE(hRenderer, nullptr) << Log();

    // As the desktop's settings set it: stored for the user and announced.
    std::string picture = TestsFolder() + "Background.bmp";
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, &picture[0], SPIF_UPDATEINIFILE | SPIF_SENDCHANGE));
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(hRenderer); })) << Log();
    EXPECT_FALSE(IsActive(hRenderer));
    // The window goes before the balloon is asked for, and the notification
    // area writes it down when its message arrives.
    EXPECT_TRUE(WaitFor([&] { return Contains(Tray(), "balloon Wallpaper has been stopped."); })) << Log();
    EXPECT_TRUE(m_pRun->IsRunning());
    EXPECT_EQ(ExitRun(*m_pRun, hRenderer), 0u);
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
        // The crash's minidump is the crash handler's own test's business.
        // Under Wine it reads every host library of the process whole to
        // checksum it (Mesa's among them): 20 s on a quiet machine, past a
        // minute on a loaded one. The crashing run gets a temporary folder
        // where the dump cannot be made, and goes on to its way out at once.
        const CScopedTempFolder noDump(way.dwExitCode != 0 ? m_Folder + "\\no-such-folder" : std::string());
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

// The loading screen of the overlay placement goes where the run's frames go:
// to the presenter, as a picture.
TEST_F(WallpaperModeTest, TheOverlayPlacementShowsItsLoadingScreen)
{
    TestEnv::CChildProcess run(m_Child, "/w --overlay", m_Folder);
    ASSERT_TRUE(run.IsStarted());
    ASSERT_TRUE(WaitFor([&] { return !ReadText(m_Folder + "\\loading-frames.txt").empty(); })) << Log();
    EXPECT_EQ(ReadText(m_Folder + "\\loading-frames.txt"), "1");
    HWND hRenderer = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (hRenderer = FindWindowA("Direct3D Window", nullptr)) != nullptr; }));
    EXPECT_EQ(ExitRun(run, hRenderer), 0u);
}

// A new wallpaper run finds one running: it asks that one to quit through
// its quit event and takes over once it has gone by itself; and a running
// wallpaper ends by itself, normally, on its quit event. The
// test stands in for the running one (it holds the instance's mutex and
// event), so that how long an ending takes decides nothing.
TEST_F(WallpaperModeTest, ANewRunAsksTheRunningOneToQuitAndTakesOverWhenItHasGone)
{
    HANDLE hMutex = CreateMutexA(nullptr, TRUE, "Zorvane Animated Wallpaper mutex");
    ASSERT_NE(hMutex, nullptr);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "another wallpaper runs";
    HANDLE hQuit = CreateEventA(nullptr, FALSE, FALSE, "Zorvane Animated Wallpaper event");
    ASSERT_NE(hQuit, nullptr);

    TestEnv::CChildProcess run(m_Child, "/w --overlay", m_Folder);
    ASSERT_TRUE(run.IsStarted());
    const bool bAsked = WaitForSingleObject(hQuit, kDeadlineMs) == WAIT_OBJECT_0;
    // The running one ends: its handles go with its process.
    CloseHandle(hQuit);
    ReleaseMutex(hMutex);
    CloseHandle(hMutex);
    ASSERT_TRUE(bAsked) << "the new run did not ask the running one to quit\n" << Log();

    HWND hRenderer = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (hRenderer = FindWindowA("Direct3D Window", nullptr)) != nullptr; })) << Log();
    ASSERT_TRUE(WaitFor([&] { return IsActive(hRenderer); })) << Log();

    // Now it is the running one, asked by a newer one.
    HANDLE hRunsQuit = OpenEventA(EVENT_MODIFY_STATE, FALSE, "Zorvane Animated Wallpaper event");
    ASSERT_NE(hRunsQuit, nullptr) << "the run made no quit event";
    SetEvent(hRunsQuit);
    CloseHandle(hRunsQuit);
    DWORD dwExitCode = 0xFFFFFFFF;
    ASSERT_TRUE(run.WaitForExit(kDeadlineMs, &dwExitCode)) << "the run did not end on its quit event\n" << Log();
    EXPECT_EQ(dwExitCode, 0u);
}

// The tray icon comes back when the shell restarts (it says so to every
// top-level window, as the overlay placement's hidden window is) and goes when
// the run ends.
TEST_F(WallpaperModeTest, TheTrayIconComesBackWhenTheShellRestarts)
{
    TestEnv::CChildProcess run(m_Child, "/w --overlay", m_Folder);
    ASSERT_TRUE(run.IsStarted());
    HWND hRenderer = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (hRenderer = FindWindowA("Direct3D Window", nullptr)) != nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return Contains(Tray(), kTrayIcon); })) << Log();

    // The restarted shell has no icons.
    DeleteFileA((m_Folder + "\\tray.txt").c_str());
    PostMessageA(HWND_BROADCAST, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    EXPECT_TRUE(WaitFor([&] { return Contains(Tray(), kTrayIcon); })) << Log();

    EXPECT_EQ(ExitRun(run, hRenderer), 0u);
    EXPECT_FALSE(Contains(Tray(), kTrayIcon));
}
} // namespace
