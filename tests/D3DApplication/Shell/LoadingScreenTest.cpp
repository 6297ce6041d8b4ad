// The shell's start-up on the real device: the loading screen of an 800x600
// window as it reaches the X screen (the logo, the line, the text), the
// hotkey list that F1 turns into timed messages, and a start on hardware
// where no device can be made.
#include "D3DApplication/Shell/ShellTestSupport.h"
#include "D3DApplication/Shell/TimedMessages.h"
#include "Harness/ChildProcess.h"
#include "Harness/ScreenCapture.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{
const int kWidth = 800;
const int kHeight = 600;

// A windowed 800x600 testing run whose scene set-up reports a quarter of its
// loading and looks at the screen before it goes on.
class CLoadingApp : public CShellTestApp
{
public:
    CLoadingApp() : CShellTestApp("/TESTINGMODE=0,0,0")
    {
        m_nWindowWidth = kWidth;
        m_nWindowHeight = kHeight;
    }

    HRESULT InitApplication() override
    {
        CShellTestApp::InitApplication();
        m_bWindowedMode = true;
        return S_OK;
    }

    HRESULT SetupScene() override
    {
        // A frame per percent, at most one per 0.05 s: the window reaches
        // the screen while the first of them are drawn.
        m_nLoadingStepsExpected = 100;
        for (int i = 0; i < 25; ++i)
        {
            Sleep(60);
            OnLoadingProgress(0, 0);
        }
        m_bSeen = TestEnv::CaptureScreenUntil(0, 0, kWidth, kHeight, IsLoadingScreen, &m_Pixels);
        return S_OK;
    }

    // The quarter line: white from x 330, grey on to 470, on row 499 only;
    // the logo's flame bright and warm above the text; black around.
    static bool IsLoadingScreen(const std::vector<TestEnv::Rgb>& pixels)
    {
        auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kWidth + x]; };
        auto grey = [](TestEnv::Rgb c, int level) {
            return std::abs(c.r - level) < 24 && std::abs(c.g - level) < 24 && std::abs(c.b - level) < 24;
        };
        const bool bLine = grey(at(335, 499), 255) && grey(at(360, 499), 255) && grey(at(380, 499), 140) &&
                           grey(at(465, 499), 140) && grey(at(325, 499), 0) && grey(at(475, 499), 0) &&
                           grey(at(400, 497), 0) && grey(at(400, 501), 0);
        const TestEnv::Rgb flame = TestEnv::MeanColour(pixels, kWidth, 390, 230, 20, 30);
        const bool bLogo = flame.r > 150 && flame.r >= flame.g && flame.g > flame.b;
        const bool bBlackCorners = grey(at(20, 20), 0) && grey(at(780, 20), 0) && grey(at(20, 440), 0);
        // Some text lights the band of the percentage.
        int nLit = 0;
        for (int y = 460; y < 482; ++y)
            for (int x = 340; x < 460; ++x)
                nLit += at(x, y).r > 60;
        return bLine && bLogo && bBlackCorners && nLit > 20;
    }

    bool m_bSeen = false;
    std::vector<TestEnv::Rgb> m_Pixels;
};

TEST(LoadingScreen, ShowsTheLogoTheLineAndTheTextAtTheirPlacesOn800x600)
{
    CLoadingApp app;
    ASSERT_EQ(app.Create(GetModuleHandleA(nullptr)), S_OK);
    const bool bSeen = app.m_bSeen;
    const std::vector<TestEnv::Rgb> pixels = app.m_Pixels;
    // The last call of the set-up fills the line into the frame target.
    EXPECT_GT(app.m_nLoadingStepsDone, app.m_nLoadingStepsExpected);
    app.Cleanup();
    app.ShutdownDevice();
    // The instance mutex would otherwise stay held until this process ends.
    CloseHandle(app.m_hInstanceMutex);
    app.m_hInstanceMutex = nullptr;

    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight)) << "no capture of the X screen";
    // For people to look at: the loading screen as it reached the screen.
    std::ofstream picture(TestEnv::ScreensFolder() + "\\LoadingScreen800x600.ppm", std::ios::binary);
    picture << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    picture.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size() * 3));
    const TestEnv::Rgb flame = TestEnv::MeanColour(pixels, kWidth, 390, 230, 20, 30);
    const TestEnv::Rgb line = pixels[499 * kWidth + 335];
    EXPECT_TRUE(bSeen) << "the last capture showed the flame at (" << int(flame.r) << ", " << int(flame.g) << ", "
                       << int(flame.b) << ") and the line's start at (" << int(line.r) << ", " << int(line.g)
                       << ", " << int(line.b) << ")";
}

TEST(LoadingScreen, F1ShowsEachHotkeyAsTwoTimedLinesAndASecondF1AtOnceChangesNothing)
{
    CShellTestApp app;
    app.AddHotkey(VK_F1, WM_KEYDOWN, "F1", "- Help", nullptr, nullptr);
    app.AddHotkey('M', WM_KEYDOWN, "M", "- Mute", nullptr, nullptr);
    app.AddHotkey('X', WM_KEYDOWN, "", "- not listed", nullptr, nullptr);
    TimedMessages* pMessages = TimedMessages::GetInstance();
    const size_t nBefore = pMessages->GetMessages().size();
    EXPECT_TRUE(app.OnHotkey(VK_F1));
    const auto& messages = pMessages->GetMessages();
    ASSERT_EQ(messages.size(), nBefore + 4);
    EXPECT_EQ(messages[nBefore].m_Text, "F1");
    EXPECT_EQ(messages[nBefore + 1].m_Text, "- Help");
    EXPECT_EQ(messages[nBefore + 3].m_Text, "- Mute");
    // Each line a little later and a little shorter; description to the right.
    EXPECT_FLOAT_EQ(messages[nBefore].m_fDuration, 7.0f);
    EXPECT_FLOAT_EQ(messages[nBefore + 2].m_fDuration, 6.75f);
    EXPECT_NEAR(messages[nBefore + 2].m_fStartTime - messages[nBefore].m_fStartTime, 0.1f, 1e-4f);
    EXPECT_GT(messages[nBefore + 1].m_fX, messages[nBefore].m_fX);
    EXPECT_GT(messages[nBefore + 2].m_fY, messages[nBefore].m_fY);

    // Pressed again while the lines still fade in: nothing changes.
    const float fStart = messages[nBefore].m_fStartTime;
    app.ShowHotkeyHelp();
    ASSERT_EQ(pMessages->GetMessages().size(), nBefore + 4);
    EXPECT_FLOAT_EQ(pMessages->GetMessages()[nBefore].m_fStartTime, fStart);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ShellStartUp, AStartWhereNoDeviceCanBeMadeEndsWithTheFrameworksErrorAndCodeOne)
{
    const std::string folder = TestEnv::RunPath("nodevice");
    CreateDirectoryA(folder.c_str(), nullptr);
    const CScopedMachineValue logs(MakerKey, "LogsRootDir", folder);

    char szPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string child(szPath);
    child = child.substr(0, child.find_last_of('\\') + 1) + "FailingDeviceChild.exe";
    DWORD dwExitCode = 0xFFFFFFFF;
    {
        TestEnv::CChildProcess start(child, "", folder);
        ASSERT_TRUE(start.IsStarted());
        ASSERT_TRUE(start.WaitForExit(120000, &dwExitCode)) << "the start did not end";
    }
    EXPECT_EQ(dwExitCode, 1u);

    const std::string log = ReadFile(folder + "\\Simple.log");
    EXPECT_NE(log.find("Can't CreateDevice: D3DERR_NOTAVAILABLE!"), std::string::npos) << log;
    EXPECT_NE(log.find("Error in D3DApplication/d3dapp"), std::string::npos) << log;
    EXPECT_EQ(log.find("Deleting resources"), std::string::npos) << "set-up objects were never made";
}
} // namespace
