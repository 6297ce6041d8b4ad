// The renderer program as built: the resources it carries and a whole
// screensaver run in the testing mode, in a working folder of its own.
#include "Harness/ChildProcess.h"
#include "Harness/ScreenCapture.h"
#include "Harness/WineTestEnv.h"
#include "Hearth/HearthScreen.h"
#include "Hearth/RendererProgram.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace HearthScreen;
using RendererProgram::BuildFolder;
using RendererProgram::CScopedMakerValue;
using RendererProgram::ReadFile;
using RendererProgram::RendererPath;
using RendererProgram::RunFolderOf;

class CDataModule
{
public:
    explicit CDataModule(const std::string& path)
        : m_hModule(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE))
    {
    }
    ~CDataModule()
    {
        if (m_hModule)
            FreeLibrary(m_hModule);
    }
    CDataModule(const CDataModule&) = delete;
    CDataModule& operator=(const CDataModule&) = delete;

    bool IsLoaded() const { return m_hModule != nullptr; }

    // The bytes of a resource (RT_RCDATA unless told); false when it is
    // missing.
    bool ReadData(const char* pszName, std::string* pData, const char* pszType = MAKEINTRESOURCEA(10)) const
    {
        HRSRC hResource = FindResourceA(m_hModule, pszName, pszType);
        HGLOBAL hData = hResource ? LoadResource(m_hModule, hResource) : nullptr;
        const char* pBytes = hData ? static_cast<const char*>(LockResource(hData)) : nullptr;
        if (!pBytes)
            return false;
        pData->assign(pBytes, SizeofResource(m_hModule, hResource));
        return true;
    }

private:
    HMODULE m_hModule;
};

TEST(Renderer, CarriesItsVersionBuildHashAndWhatItReadsFromItself)
{
    const std::string path = RendererPath();
    DWORD dwHandle = 0;
    const DWORD dwSize = GetFileVersionInfoSizeA(path.c_str(), &dwHandle);
    ASSERT_GT(dwSize, 0u) << path;
    std::vector<BYTE> version(dwSize);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, dwSize, version.data()));
    VS_FIXEDFILEINFO* pInfo = nullptr;
    UINT nLength = 0;
    ASSERT_TRUE(VerQueryValueA(version.data(), "\\", reinterpret_cast<void**>(&pInfo), &nLength));
    EXPECT_EQ(HIWORD(pInfo->dwFileVersionMS), 3);
    EXPECT_EQ(LOWORD(pInfo->dwFileVersionMS), 2);

    CDataModule module(path);
    ASSERT_TRUE(module.IsLoaded());
    std::string hash;
    ASSERT_TRUE(module.ReadData("BUILDHASH", &hash));
    // The commit the build took, or "unknown" outside a repository.
    EXPECT_EQ(hash, ReadFile(BuildFolder() + "Torvella 3D\\BuildHash.txt"));
    const bool bCommit = hash.size() == 40 && hash.find_first_not_of("0123456789abcdef") == std::string::npos;
    EXPECT_TRUE(bCommit || hash == "unknown") << hash;

    std::string data;
    EXPECT_TRUE(module.ReadData(MAKEINTRESOURCEA(111), &data));
    EXPECT_NE(data.find("<TextBlock Tag=\"Screensaver\">"), std::string::npos);
    EXPECT_TRUE(module.ReadData("DIFFUSE.XML", &data));
    EXPECT_TRUE(module.ReadData(MAKEINTRESOURCEA(106), &data, "CONTROLFILE"));

    // The loading screen's logo (a JPEG), the program icon and the help fonts.
    ASSERT_TRUE(module.ReadData(MAKEINTRESOURCEA(103), &data));
    ASSERT_GT(data.size(), 1000u);
    EXPECT_EQ(static_cast<unsigned char>(data[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(data[1]), 0xD8);
    EXPECT_TRUE(module.ReadData(MAKEINTRESOURCEA(100), &data, MAKEINTRESOURCEA(14))); // RT_GROUP_ICON
    EXPECT_TRUE(module.ReadData("NEWFONT.FNT", &data));
    EXPECT_TRUE(module.ReadData("RUSFONT.FNT", &data));
}

const char* const kScreensaverMutex = "Zorvane Screensaver mutex";
const char* const kScreensaverQuitEvent = "Zorvane Screensaver event";

// Waits until a running instance has made its named objects.
bool WaitForInstanceObjects(DWORD dwDeadlineMs)
{
    const DWORD dwStart = GetTickCount();
    while (GetTickCount() - dwStart < dwDeadlineMs)
    {
        HANDLE hMutex = OpenMutexA(SYNCHRONIZE, FALSE, kScreensaverMutex);
        HANDLE hEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, kScreensaverQuitEvent);
        const bool bBoth = hMutex && hEvent;
        if (hMutex)
            CloseHandle(hMutex);
        if (hEvent)
            CloseHandle(hEvent);
        if (bBoth)
            return true;
        Sleep(50);
    }
    return false;
}

// Waits until a log file (written as it goes) holds the text.
bool WaitForLogText(const std::string& path, const std::string& text, DWORD dwDeadlineMs)
{
    const DWORD dwStart = GetTickCount();
    while (ReadFile(path).find(text) == std::string::npos)
    {
        if (GetTickCount() - dwStart >= dwDeadlineMs)
            return false;
        Sleep(50);
    }
    return true;
}

// Index of each text in the log, in order; npos from the first one missing.
size_t FindInOrder(const std::string& log, const std::vector<std::string>& texts, std::string* pMissing)
{
    size_t at = 0;
    for (const std::string& text : texts)
    {
        at = log.find(text, at);
        if (at == std::string::npos)
        {
            *pMissing = text;
            return at;
        }
        at += text.size();
    }
    return at;
}

TEST(Renderer, StartUpAndShutDownAreLoggedInOrderWhereTheMakerKeySays)
{
    const std::string folder = RunFolderOf("logged");
    const CScopedMakerValue logs("LogsRootDir", folder);
    {
        TestEnv::CChildProcess run(RendererPath(), "/TESTINGMODE=1,0,1", folder);
        ASSERT_TRUE(run.IsStarted());
        DWORD dwExitCode = 0xFFFFFFFF;
        ASSERT_TRUE(run.WaitForExit(120000, &dwExitCode)) << "the run did not end";
        EXPECT_EQ(dwExitCode, 0u);
    }
    const std::string log = ReadFile(folder + "\\Torvella.log");
    ASSERT_FALSE(log.empty()) << "no log in " << folder;
    std::string missing;
    const std::vector<std::string> lines = {
        "Torvella 3D Screensaver 3.2 (", "Build Hash: ", "Installation directory: ", "Reading m_Settings",
        "Monitor ", "Using device: ", "Deleting resources...", "Delete m_pMainScene", "Delete sounds",
        "Releasing DirectSound", "Releasing managers", "Deleting resources completed", "Release m_pd3dDevice",
        "Release m_pD3D"};
    EXPECT_NE(FindInOrder(log, lines, &missing), std::string::npos) << "missing or out of order: " << missing
                                                                     << "\n" << log;
}

TEST(Renderer, ARunningScreensaverClosesOnItsQuitEvent)
{
    const std::string folder = RunFolderOf("quit");
    TestEnv::CChildProcess run(RendererPath(), "", folder);
    ASSERT_TRUE(run.IsStarted());
    ASSERT_TRUE(WaitForInstanceObjects(60000)) << "the instance made no mutex and quit event";
    // What a newer instance does first: the event stays set until the
    // running one looks at it.
    HANDLE hQuit = OpenEventA(EVENT_MODIFY_STATE, FALSE, kScreensaverQuitEvent);
    ASSERT_NE(hQuit, nullptr);
    SetEvent(hQuit);
    CloseHandle(hQuit);
    DWORD dwExitCode = 0xFFFFFFFF;
    ASSERT_TRUE(run.WaitForExit(60000, &dwExitCode)) << "the running instance did not close";
    EXPECT_EQ(dwExitCode, 0u);
}

TEST(Renderer, ANewInstanceEndsAStuckOneOfThisProgramOnly)
{
    const std::string folder = RunFolderOf("stuck");
    {
        // A testing run never looks at its quit event: it keeps the mutex
        // until the newer one ends it.
        TestEnv::CChildProcess stuck(RendererPath(), "/TESTINGMODE=1,3600,1", folder);
        ASSERT_TRUE(stuck.IsStarted());
        ASSERT_TRUE(WaitForInstanceObjects(60000));
        TestEnv::CChildProcess newer(RendererPath(), "/TESTINGMODE=1,0,1", folder);
        DWORD dwExitCode = 0xFFFFFFFF;
        ASSERT_TRUE(stuck.WaitForExit(60000, &dwExitCode)) << "the stuck instance was not ended";
        EXPECT_EQ(dwExitCode, 9u);
        ASSERT_TRUE(newer.WaitForExit(120000, &dwExitCode)) << "the newer instance did not end";
        EXPECT_EQ(dwExitCode, 0u);
    }
    {
        // The same file name in another folder is another program: it is
        // left running, and the newer instance gives up before it leaves
        // anything a running one leaves: its device in the log of its own
        // log folder, a screenshot in its working folder.
        const std::string otherFolder = RunFolderOf("other");
        const std::string otherPath = otherFolder + "\\Torvella 3D Screensaver.exe";
        ASSERT_TRUE(CopyFileA(RendererPath().c_str(), otherPath.c_str(), FALSE));
        std::unique_ptr<TestEnv::CChildProcess> pOther;
        {
            // The running one opens its log in its own folder, and has done
            // so once it names its device there.
            const CScopedMakerValue logs("LogsRootDir", otherFolder);
            pOther.reset(new TestEnv::CChildProcess(otherPath, "/TESTINGMODE=1,3600,1", otherFolder));
            ASSERT_TRUE(pOther->IsStarted());
            ASSERT_TRUE(WaitForInstanceObjects(60000));
            ASSERT_TRUE(WaitForLogText(otherFolder + "\\Torvella.log", "Using device: ", 60000))
                << "the running instance logged no device";
        }
        const std::string newerFolder = RunFolderOf("newer");
        const CScopedMakerValue logs("LogsRootDir", newerFolder);
        TestEnv::CChildProcess newer(RendererPath(), "/TESTINGMODE=1,0,1", newerFolder);
        DWORD dwExitCode = 0xFFFFFFFF;
        ASSERT_TRUE(newer.WaitForExit(120000, &dwExitCode)) << "the newer instance did not give up";
        EXPECT_TRUE(pOther->IsRunning()) << "another program was ended, exit code " << dwExitCode;
        const std::string newerLog = ReadFile(newerFolder + "\\Torvella.log");
        EXPECT_EQ(newerLog.find("Using device"), std::string::npos) << "the newer instance ran:\n" << newerLog;
        EXPECT_EQ(GetFileAttributesA((newerFolder + "\\Torvella01.jpg").c_str()), INVALID_FILE_ATTRIBUTES)
            << "the newer instance ran and saved a screenshot";
    }
}

TEST(Renderer, ATestingRunSavesItsScreenshotsAndEndsByItself)
{
    const std::string folder = TestEnv::RunPath("run");
    CreateDirectoryA(folder.c_str(), nullptr);
    TestEnv::CChildProcess run(RendererPath(), "/TESTINGMODE=2,1,1", folder);
    ASSERT_TRUE(run.IsStarted());
    DWORD dwExitCode = 0xFFFFFFFF;
    ASSERT_TRUE(run.WaitForExit(120000, &dwExitCode)) << "the run did not end";
    EXPECT_EQ(dwExitCode, 0u);
    for (const char* pszShot : {"\\Torvella01.jpg", "\\Torvella02.jpg"})
    {
        const std::string data = ReadFile(folder + pszShot);
        ASSERT_GT(data.size(), 100u) << pszShot;
        EXPECT_EQ(static_cast<unsigned char>(data[0]), 0xFF);
        EXPECT_EQ(static_cast<unsigned char>(data[1]), 0xD8);
    }
}

// Where the sparks rise, above the logs and the flames' tops.
const Region kAboveLogs = {300, 150, 700, 300};

// Pixels of sparks: bright, warm, and brighter by a margin than every pixel on
// a square ring around them, so that a small glowing point counts but neither
// a flame's edge (the flame goes on beside it) nor the grain of the wall.
int CountSparkPixels(const std::vector<TestEnv::Rgb>& pixels, const Region& region)
{
    const int kRing = 6;
    const int kMargin = 90;
    auto sum = [&pixels](int x, int y) {
        const TestEnv::Rgb& p = pixels[static_cast<size_t>(y) * kScreenWidth + x];
        return p.r + p.g + p.b;
    };
    int count = 0;
    for (int y = std::max(region.y, kRing); y < std::min(region.y + region.height, kScreenHeight - kRing); ++y)
        for (int x = std::max(region.x, kRing); x < std::min(region.x + region.width, kScreenWidth - kRing); ++x)
        {
            const TestEnv::Rgb& p = pixels[static_cast<size_t>(y) * kScreenWidth + x];
            if (p.r < 170 || p.r < p.b + 40)
                continue;
            const int centre = sum(x, y);
            bool bPoint = true;
            for (int d = -kRing; d <= kRing && bPoint; ++d)
                bPoint = sum(x + d, y - kRing) + kMargin < centre && sum(x + d, y + kRing) + kMargin < centre &&
                         sum(x - kRing, y + d) + kMargin < centre && sum(x + kRing, y + d) + kMargin < centre;
            count += bPoint ? 1 : 0;
        }
    return count;
}

// The span of scene time over which the flames are seen to move and the
// wall to stay, and the fewest captures that judge it.
const double kWatchSeconds = 2.0;
const int kLeastWatched = 4;
// A change of the wall's shape (mean per channel, 0..255, after its
// brightness is matched) that no capture may show: the firelight brightens
// and darkens it as a whole, which the match takes out.
const double kStillWall = 1.5;

class HearthStyle : public testing::TestWithParam<int>
{
};

TEST_P(HearthStyle, BurnsWithMovingWarmFlamesBeforeAStillWall)
{
    const int nStyle = GetParam();
    const std::string name = "Hearth" + std::to_string(nStyle);
    const std::string folder = RunFolderOf(("hearth" + std::to_string(nStyle)).c_str());
    const CScopedMakerValue style("TorvellaStyle", "2: " + std::to_string(nStyle), "Torvella 3D Screensaver");
    // A testing run advances its scene by a fixed step a frame, however long
    // the frame took: every check below captures until what it looks for has
    // shown, so that a loaded machine only makes it wait longer.
    std::vector<TestEnv::Rgb> first, second, sparks;
    bool bBurning = false, bWatched = false, bSparks = false;
    double flameChange = 0.0, wallAtFlameChange = 0.0, wallChange = 0.0;
    int nWallSparks = 0, nCaptures = 0, nWatched = 0;
    {
        // The run would end by itself long after the captures; leaving the
        // scope ends it.
        TestEnv::CChildProcess run(RendererPath(), "/TESTINGMODE=1,900,1", folder);
        ASSERT_TRUE(run.IsStarted());
        // The whole picture is judged once the fade-in is over: a loaded
        // machine would otherwise be caught with the corners still dark.
        ASSERT_TRUE(RendererProgram::WaitForSceneTime(folder, RendererProgram::kStartOverSeconds, 300000))
            << "the run never reached " << RendererProgram::kStartOverSeconds << " s of scene time";
        bBurning = CaptureWhenBurning(&first);
        ASSERT_EQ(first.size(), static_cast<size_t>(kScreenWidth * kScreenHeight)) << "no capture of the X screen";
        // The first capture shows a frame of this scene time or an earlier one.
        const double fFirst = RendererProgram::LastSceneTime(folder);
        // No capture shows points like sparks on the wall.
        auto countWallSparks = [&nWallSparks, &nCaptures](const std::vector<TestEnv::Rgb>& pixels) {
            nWallSparks += CountSparkPixels(pixels, kWall);
            ++nCaptures;
        };
        // Every capture over the next seconds of the run's scene time: the
        // flames move on within them, the wall stays as it was in all of
        // them. The run's frames come as fast as the machine draws them, so
        // the span is the run's own time, and it holds a few captures
        // however fast they come.
        if (bBurning)
            bWatched = TestEnv::CaptureScreenUntil(
                0, 0, kScreenWidth, kScreenHeight,
                [&](const std::vector<TestEnv::Rgb>& pixels) {
                    countWallSparks(pixels);
                    const double flame = ShapeChange(first, pixels, kFlames);
                    const double wall = ShapeChange(first, pixels, kWall);
                    if (flame > flameChange)
                    {
                        flameChange = flame;
                        wallAtFlameChange = wall;
                    }
                    wallChange = std::max(wallChange, wall);
                    ++nWatched;
                    return nWatched >= kLeastWatched &&
                           RendererProgram::LastSceneTime(folder) >= fFirst + kWatchSeconds;
                },
                &second, 120000);
        // Sparks come a few a second and live a second or two.
        if (bBurning)
            bSparks = TestEnv::CaptureScreenUntil(
                0, 0, kScreenWidth, kScreenHeight,
                [&](const std::vector<TestEnv::Rgb>& pixels) {
                    countWallSparks(pixels);
                    return CountSparkPixels(pixels, kAboveLogs) > 0;
                },
                &sparks, 60000);
    }
    SavePicture(first, name + "a.ppm");
    if (second.size() == first.size())
        SavePicture(second, name + "b.ppm");
    if (sparks.size() == first.size())
        SavePicture(sparks, name + "s.ppm");

    const TestEnv::Rgb flames = MeanOf(first, kFlames);
    ASSERT_TRUE(bBurning) << "the flames' region showed (" << int(flames.r) << ", " << int(flames.g) << ", "
                          << int(flames.b) << ")";
    EXPECT_TRUE(bWatched) << nWatched << " captures did not reach " << kWatchSeconds << " s of scene time";
    std::printf("over %d captures the flames changed by up to %.2f, the wall by up to %.2f\n", nWatched, flameChange,
                wallChange);
    EXPECT_TRUE(flameChange > 6.0 && flameChange > 4.0 * wallAtFlameChange)
        << "the flames changed by no more than " << flameChange << " in " << kWatchSeconds << " s of scene time";
    EXPECT_LT(wallChange, kStillWall) << "the wall changed in one of " << nWatched << " captures";
    EXPECT_TRUE(bSparks) << "no spark above the logs";
    EXPECT_EQ(nWallSparks, 0) << "the wall showed points like sparks in " << nCaptures << " captures";

    // The camera frames the hearth over the whole screen: no block is left
    // black (nothing drawn) or magenta (a missing texture).
    for (int y = 0; y + 64 <= kScreenHeight; y += 64)
        for (int x = 0; x + 64 <= kScreenWidth; x += 64)
        {
            const TestEnv::Rgb block = TestEnv::MeanColour(first, kScreenWidth, x, y, 64, 64);
            EXPECT_GT(std::max({block.r, block.g, block.b}), 8) << "black block at " << x << ", " << y;
            EXPECT_FALSE(block.r > 180 && block.b > 180 && block.g < 90) << "magenta block at " << x << ", " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(EachStyle, HearthStyle, testing::Values(0, 1, 2));
} // namespace

namespace
{
// The renderer's window once it exists.
HWND WaitForRendererWindow(DWORD dwDeadlineMs)
{
    const DWORD dwStart = GetTickCount();
    while (GetTickCount() - dwStart < dwDeadlineMs)
    {
        if (HWND hWnd = FindWindowA("Direct3D Window", nullptr))
            return hWnd;
        Sleep(50);
    }
    return nullptr;
}

// Pixels of the overlay's text colour (the logo's orange, 192, 61, 26) in a
// region: the firelight never makes the wall that saturated.
int OverlayTextPixels(const std::vector<TestEnv::Rgb>& pixels, const Region& region)
{
    int nCount = 0;
    for (int y = region.y; y < region.y + region.height; ++y)
        for (int x = region.x; x < region.x + region.width; ++x)
        {
            const TestEnv::Rgb& p = pixels[static_cast<size_t>(y) * kScreenWidth + x];
            nCount += std::abs(p.r - 192) < 40 && std::abs(p.g - 61) < 30 && std::abs(p.b - 26) < 30;
        }
    return nCount;
}

// The FPS text sits in the top left corner; the F1 list below it on the left,
// its first lines over the dark hearth wall, away from the flames.
const Region kFPSText = {0, 0, 200, 50};
const Region kHelpText = {40, 330, 160, 100};
// The list's first line stays longest: it is gone this long after F1.
const double kHelpSeconds = 7.0;
} // namespace

TEST(Renderer, ShowsTheFPSTextAndTheF1ListAsTimedMessagesThatGoAgain)
{
    const std::string folder = RunFolderOf("overlay");
    const CScopedMakerValue allowFPS("EnableShowFPS", "1");
    const CScopedMakerValue showFPS("ShowFPS", "2: 1", "Torvella 3D Screensaver");
    std::vector<TestEnv::Rgb> plain, help, after;
    bool bFPS = false, bHelp = false, bPast = false, bGone = false;
    {
        TestEnv::CChildProcess run(RendererPath(), "/TESTINGMODE=1,600,1", folder);
        ASSERT_TRUE(run.IsStarted());
        const HWND hWnd = WaitForRendererWindow(60000);
        ASSERT_NE(hWnd, nullptr) << "the renderer made no window";
        bFPS = TestEnv::CaptureScreenUntil(
            0, 0, kScreenWidth, kScreenHeight,
            [](const std::vector<TestEnv::Rgb>& pixels) {
                return IsBrightWarm(MeanOf(pixels, kFlames)) && OverlayTextPixels(pixels, kFPSText) > 20;
            },
            &plain, 90000);
        const int nPlainHelp = OverlayTextPixels(plain, kHelpText);
        // F1 is a hotkey: the run goes on and shows the list.
        PostMessageA(hWnd, WM_KEYDOWN, VK_F1, 0);
        bHelp = TestEnv::CaptureScreenUntil(
            0, 0, kScreenWidth, kScreenHeight,
            [nPlainHelp](const std::vector<TestEnv::Rgb>& pixels) {
                return OverlayTextPixels(pixels, kHelpText) > nPlainHelp + 100;
            },
            &help, 60000);
        // The frame that took F1 was drawn no later than this.
        const double fShown = RendererProgram::LastSceneTime(folder);
        // Seven seconds of the run's scene time after F1 the list has faded
        // out; the FPS text stays. Judged on the first capture once the run
        // has drawn past them (and a few frames more, which the screen may
        // show late).
        bPast = bHelp && RendererProgram::WaitForSceneTime(folder, fShown + kHelpSeconds + 0.25, 120000);
        if (bPast)
            TestEnv::CaptureScreenUntil(
                0, 0, kScreenWidth, kScreenHeight, [](const std::vector<TestEnv::Rgb>&) { return true; }, &after);
        bGone = after.size() == plain.size() && OverlayTextPixels(after, kHelpText) <= nPlainHelp + 3 &&
                OverlayTextPixels(after, kFPSText) > 20;
        EXPECT_TRUE(run.IsRunning()) << "F1 ended the run";
    }
    ASSERT_EQ(plain.size(), static_cast<size_t>(kScreenWidth * kScreenHeight)) << "no capture of the X screen";
    SavePicture(plain, "OverlayFPS.ppm");
    if (help.size() == plain.size())
        SavePicture(help, "OverlayHelp.ppm");
    if (after.size() == plain.size())
        SavePicture(after, "OverlayAfterHelp.ppm");
    EXPECT_TRUE(bFPS) << "FPS text pixels: " << OverlayTextPixels(plain, kFPSText);
    EXPECT_TRUE(bHelp) << "help pixels before " << OverlayTextPixels(plain, kHelpText) << ", after F1 "
                       << (help.empty() ? -1 : OverlayTextPixels(help, kHelpText));
    EXPECT_TRUE(bPast) << "the run did not draw " << kHelpSeconds << " s of scene time after F1";
    EXPECT_TRUE(bGone) << "help pixels " << kHelpSeconds << " s of scene time after F1 "
                       << (after.size() == plain.size() ? OverlayTextPixels(after, kHelpText) : -1) << ", FPS text pixels "
                       << (after.size() == plain.size() ? OverlayTextPixels(after, kFPSText) : -1);
}
