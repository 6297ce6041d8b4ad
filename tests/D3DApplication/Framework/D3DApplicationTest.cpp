// Whole runs of a small application on the framework (TestingModeApp.exe),
// each in its own process and working folder, and the window messages the
// framework answers itself.
#include "Engine/D3DApplication.h"

#include "Harness/LogCapture.h"
#include "Harness/ScreenCapture.h"
#include "Harness/TestWindow.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string TestsFolder()
{
    char szPath[MAX_PATH];
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string dir(szPath);
    return dir.substr(0, dir.find_last_of('\\') + 1);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A fresh working folder for one run, inside this process's run folder.
std::string MakeRunFolder(const char* pszName)
{
    const std::string folder = TestEnv::RunPath(pszName);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder + "\\";
}

struct RunResult
{
    DWORD dwExitCode = 0xFFFFFFFF;
    std::string log;
};

class CRun
{
public:
    CRun(const std::string& folder, const std::string& arguments) : m_Folder(folder)
    {
        std::string command = "\"" + TestsFolder() + "TestingModeApp.exe\" " + arguments;
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        m_bStarted = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si,
                                    &m_Process) != FALSE;
    }
    ~CRun()
    {
        if (!m_bStarted)
            return;
        if (WaitForSingleObject(m_Process.hProcess, 0) != WAIT_OBJECT_0)
            TerminateProcess(m_Process.hProcess, 99);
        CloseHandle(m_Process.hThread);
        CloseHandle(m_Process.hProcess);
    }
    CRun(const CRun&) = delete;
    CRun& operator=(const CRun&) = delete;

    bool Started() const { return m_bStarted; }

    RunResult Finish(DWORD dwTimeoutMs = 120000)
    {
        RunResult result;
        if (m_bStarted && WaitForSingleObject(m_Process.hProcess, dwTimeoutMs) == WAIT_OBJECT_0)
            GetExitCodeProcess(m_Process.hProcess, &result.dwExitCode);
        result.log = ReadFile(m_Folder + "TestingModeApp.log");
        return result;
    }

private:
    std::string m_Folder;
    PROCESS_INFORMATION m_Process = {};
    bool m_bStarted = false;
};

// Each text must come after the one before it in the log (whose lines end
// with CR LF in the file).
void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts)
{
    size_t nAt = 0;
    for (const std::string& text : texts)
    {
        const size_t nFound = log.find(text, nAt);
        ASSERT_NE(nFound, std::string::npos) << "\"" << text << "\" missing after position " << nAt << " in:\n"
                                             << log;
        nAt = nFound + text.size();
    }
}

bool IsJpegFile(const std::string& path)
{
    const std::string data = ReadFile(path);
    return data.size() > 100 && static_cast<unsigned char>(data[0]) == 0xFF &&
           static_cast<unsigned char>(data[1]) == 0xD8;
}

// The colour within a tolerance: the fade blends by an alpha of 8 bits.
bool IsColour(const TestEnv::Rgb& seen, int r, int g, int b)
{
    return std::abs(seen.r - r) <= 6 && std::abs(seen.g - g) <= 6 && std::abs(seen.b - b) <= 6;
}

std::string Describe(const TestEnv::Rgb& c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The application's first presented frame waits on the screen while these
// events exist, until the test lets it go on.
class CFirstFrameHold
{
public:
    CFirstFrameHold()
        : m_hShown(CreateEventA(nullptr, FALSE, FALSE, "TorvellaTestingModeShown")),
          m_hCaptured(CreateEventA(nullptr, FALSE, FALSE, "TorvellaTestingModeCaptured")),
          m_hPaced(CreateEventA(nullptr, TRUE, FALSE, "TorvellaTestingModePaced"))
    {
    }
    ~CFirstFrameHold()
    {
        SetEvent(m_hCaptured);
        CloseHandle(m_hShown);
        CloseHandle(m_hCaptured);
        CloseHandle(m_hPaced);
    }
    CFirstFrameHold(const CFirstFrameHold&) = delete;
    CFirstFrameHold& operator=(const CFirstFrameHold&) = delete;

    bool Ready() const { return m_hShown && m_hCaptured && m_hPaced; }
    bool WaitShown() { return WaitForSingleObject(m_hShown, 60000) == WAIT_OBJECT_0; }
    void Release() { SetEvent(m_hCaptured); }
    // The frames after the held one have run for a while (TestingModeApp).
    bool WaitPaced() { return WaitForSingleObject(m_hPaced, 60000) == WAIT_OBJECT_0; }

private:
    HANDLE m_hShown;
    HANDLE m_hCaptured;
    HANDLE m_hPaced;
};

TEST(TestingRun, StartsRendersTakesScreenshotsAndExits)
{
    CFirstFrameHold hold;
    ASSERT_TRUE(hold.Ready());
    const std::string folder = MakeRunFolder("testing");
    CRun run(folder, "/TESTINGMODE=2,1,1 /FADE=0.5 /NAME=Shot");
    ASSERT_TRUE(run.Started());

    // The first frame stays on the screen until it has been captured: a red
    // and a green half at half the fade, over the 400 x 300 window at (0, 0).
    ASSERT_TRUE(hold.WaitShown());
    std::vector<TestEnv::Rgb> pixels;
    auto left = [&] { return TestEnv::MeanColour(pixels, 400, 50, 100, 100, 100); };
    auto right = [&] { return TestEnv::MeanColour(pixels, 400, 250, 100, 100, 100); };
    const bool bSeen = TestEnv::CaptureScreenUntil(
        0, 0, 400, 300,
        [](const std::vector<TestEnv::Rgb>& seen) {
            return IsColour(TestEnv::MeanColour(seen, 400, 50, 100, 100, 100), 128, 0, 0) &&
                   IsColour(TestEnv::MeanColour(seen, 400, 250, 100, 100, 100), 0, 128, 0);
        },
        &pixels);
    hold.Release();
    RunResult result = run.Finish();

    ASSERT_EQ(pixels.size(), 400u * 300u) << "no capture of the X screen";
    EXPECT_TRUE(bSeen) << "expected (128, 0, 0) on the left and (0, 128, 0) on the right; the last capture showed "
                       << Describe(left()) << " and " << Describe(right());

    EXPECT_EQ(result.dwExitCode, 0u) << result.log;
    EXPECT_TRUE(IsJpegFile(folder + "Shot01.jpg"));
    EXPECT_TRUE(IsJpegFile(folder + "Shot02.jpg"));
    EXPECT_EQ(GetFileAttributesA((folder + "Shot03.jpg").c_str()), INVALID_FILE_ATTRIBUTES);

    ExpectInOrder(result.log, {"Multimedia timer resolution: ", "CPU: ", "Monitor 0 found.", "Adapter description: ",
                               "Caps = ", "MaxPixelShader30InstructionSlots = ", "Using device: HAL",
                               "Available texture memory: ", "Available texture memory: ",
                               "PM: MonitorPowerOffTimeOut: ", "Release m_pd3dDevice", "Release m_pD3D",
                               "FinalCleanup"});
}

TEST(NormalRun, LoopRunsAtItsLimitUntilTheWindowCloses)
{
    CFirstFrameHold hold;
    ASSERT_TRUE(hold.Ready());
    const std::string folder = MakeRunFolder("loop");
    CRun run(folder, "/NAME=Loop");
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(hold.WaitShown());
    hold.Release();
    ASSERT_TRUE(hold.WaitPaced()) << "the loop rendered no frames after the first";
    HWND hWnd = FindWindowA("Direct3D Window", "Testing mode application");
    ASSERT_NE(hWnd, nullptr);
    PostMessageA(hWnd, WM_CLOSE, 0, 0);
    RunResult result = run.Finish();

    EXPECT_EQ(result.dwExitCode, 0u) << result.log;
    ExpectInOrder(result.log, {"Release m_pd3dDevice", "Release m_pD3D", "FinalCleanup", "Frames rendered: "});
    unsigned nFrames = 0;
    double seconds = 0.0;
    const size_t nAt = result.log.find("Frames rendered: ");
    ASSERT_NE(nAt, std::string::npos);
    ASSERT_EQ(std::sscanf(result.log.c_str() + nAt, "Frames rendered: %u over %lf s of scene time", &nFrames, &seconds),
              2);
    // Xvfb reports no refresh rate: 25 presents a second at the most, each
    // on a 40 ms mark of its own, and a frame is rendered between two
    // presents. So n frames span more than (n - 3) x 40 ms of scene time;
    // half a frame more allows for the two clocks' milliseconds. A rate of
    // 30 a second would show about ten frames too many over the two seconds
    // at least that the run counts; a loaded machine only renders fewer.
    EXPECT_GE(nFrames, 10u);
    EXPECT_GE(seconds, 2.0);
    EXPECT_LE(nFrames, static_cast<unsigned>(seconds * 25.0 + 3.5)) << nFrames << " frames in " << seconds
                                                                      << " s of scene time";
    EXPECT_EQ(GetFileAttributesA((folder + "Loop01.jpg").c_str()), INVALID_FILE_ATTRIBUTES)
        << "screenshots belong to the testing run only";
}

TEST(TestingRun, FailedScreenshotEndsWithAnErrorCode)
{
    const std::string folder = MakeRunFolder("noshot");
    // The name puts the file into a folder that does not exist.
    CRun run(folder, "/TESTINGMODE=1,0,1 /NAME=missing\\folder\\Shot");
    ASSERT_TRUE(run.Started());
    RunResult result = run.Finish();
    EXPECT_EQ(result.dwExitCode, static_cast<DWORD>(TestingRunFailedExitCode)) << result.log;
    ExpectInOrder(result.log, {"ERROR: testing run stopped: Function \"Screenshot\": ", "Release m_pd3dDevice",
                               "FinalCleanup"});
}

TEST(TestingRun, SplashIsDrawnWhileFadingAndDeletedOnce)
{
    const std::string folder = MakeRunFolder("splash");
    CRun run(folder, "/TESTINGMODE=1,1,1 /SPLASH /NAME=Splash");
    ASSERT_TRUE(run.Started());
    RunResult result = run.Finish();
    EXPECT_EQ(result.dwExitCode, 0u) << result.log;
    const size_t nFirst = result.log.find("Deleting splash screen");
    ASSERT_NE(nFirst, std::string::npos) << result.log;
    EXPECT_EQ(result.log.find("Deleting splash screen", nFirst + 1), std::string::npos);
    ExpectInOrder(result.log, {"Deleting splash screen", "FinalCleanup"});
}

TEST(FailedStart, FailingInitApplicationStopsBeforeTheDevice)
{
    const std::string folder = MakeRunFolder("failinit");
    CRun run(folder, "/TESTINGMODE=1,0,1 /FAILINIT");
    ASSERT_TRUE(run.Started());
    RunResult result = run.Finish();
    EXPECT_NE(result.dwExitCode, 0u);
    EXPECT_NE(result.dwExitCode, 0xFFFFFFFFu) << "the program did not end";
    ExpectInOrder(result.log, {"Release m_pD3D", "Error in D3DApplication/d3dapp, line 1555"});
    EXPECT_EQ(result.log.find("Using device"), std::string::npos);
}

class MessageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_hWnd = TestEnv::CreateTestWindow("D3DApplicationMessageTest");
        ASSERT_NE(m_hWnd, nullptr);
    }
    void TearDown() override { DestroyWindow(m_hWnd); }

    CD3DApplication m_App{""};
    HWND m_hWnd = nullptr;
};

TEST_F(MessageTest, SystemMenuCommandsAreSwallowedInFullScreenWhateverTheirLowBits)
{
    m_App.m_bWindowedMode = false;
    for (WPARAM command : {SC_KEYMENU, SC_KEYMENU | 0x0001, SC_MOVE | 0x0002, SC_SIZE | 0x0008})
        EXPECT_EQ(m_App.MsgProc(m_hWnd, WM_SYSCOMMAND, command, 0), 1) << std::hex << command;
}

TEST_F(MessageTest, MonitorPowerCommandIsNoticedWhateverItsLowBits)
{
    LogCapture log;
    m_App.m_Power.m_nMonitorOffTimeout = 600;
    m_App.m_Power.m_fMonitorOffCountdown = 600.0f;
    m_App.MsgProc(m_hWnd, WM_SYSCOMMAND, SC_MONITORPOWER | 0x0002, 2);
    EXPECT_TRUE(log.Contains("SC_MONITORPOWER received.\n"));
    EXPECT_LT(m_App.m_Power.m_fMonitorOffCountdown, 0.0f);
}

TEST_F(MessageTest, FullScreenWindowIsAllClient)
{
    m_App.m_bWindowedMode = false;
    EXPECT_EQ(m_App.MsgProc(m_hWnd, WM_NCHITTEST, 0, 0), HTCLIENT);
    m_App.m_bDesktopChild = true;
    EXPECT_EQ(m_App.MsgProc(m_hWnd, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    EXPECT_EQ(m_App.MsgProc(m_hWnd, WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
}

TEST(FrameworkHelpers, ModuleFolderKeepsItsBackslash)
{
    char szFolder[MAX_PATH];
    GetModuleFolder(szFolder, sizeof(szFolder));
    EXPECT_EQ(TestsFolder(), szFolder);
    // Too small a buffer gives an empty text, never a cut path.
    char szSmall[4] = "x";
    GetModuleFolder(szSmall, sizeof(szSmall));
    EXPECT_STREQ(szSmall, "");
}

TEST(FrameworkHelpers, DigitStrings)
{
    EXPECT_TRUE(IsDigitString("0123456789"));
    EXPECT_FALSE(IsDigitString(""));
    EXPECT_FALSE(IsDigitString("12a"));
    EXPECT_FALSE(IsDigitString("-1"));
    EXPECT_FALSE(IsDigitString(" 1"));
}

TEST(CleanupWithoutDevice, StillRunsFinalCleanup)
{
    struct CCountingApp : CD3DApplication
    {
        CCountingApp() : CD3DApplication("") {}
        HRESULT FinalCleanup() override
        {
            ++m_nFinal;
            return S_FALSE;
        }
        int m_nFinal = 0;
    } app;
    EXPECT_EQ(app.Cleanup(), S_FALSE);
    EXPECT_EQ(app.m_nFinal, 1);
}
} // namespace
