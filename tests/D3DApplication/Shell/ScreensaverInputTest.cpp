// A screensaver run's window messages on the real device and window: the
// input that ends the run and the input that does not, the hotkeys' effects,
// the monitor-power notice and the settings program's reload request. Input
// is posted to the window, never made by activating another one.
#include "D3DApplication/Shell/ShellTestSupport.h"
#include "D3DApplication/Shell/TimedMessages.h"
#include "Engine/DirectSound.h"
#include "Engine/Screenshot.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/HeldKey.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A windowed testing run; the F hotkey is on (the maker allows it).
class CInputApp : public CShellTestApp
{
public:
    CInputApp() : CShellTestApp("/TESTINGMODE=0,0,0")
    {
        m_nWindowWidth = 640;
        m_nWindowHeight = 480;
    }

    HRESULT InitApplication() override
    {
        CShellTestApp::InitApplication();
        m_bWindowedMode = true;
        return S_OK;
    }
};

using TestEnv::CHeldKey;

class ScreensaverInputTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pShowFPS = new CScopedMachineValue(MakerKey, "EnableShowFPS", "1");
        s_pApp = new CInputApp();
        ASSERT_EQ(s_pApp->Create(GetModuleHandleA(nullptr)), S_OK);
        ASSERT_NE(s_pApp->m_hMainWnd, nullptr);
        Pump();
    }
    static void TearDownTestSuite()
    {
        if (s_pApp)
        {
            s_pApp->Cleanup();
            s_pApp->ShutdownDevice();
            // The instance mutex would otherwise stay held until this
            // process ends.
            CloseHandle(s_pApp->m_hInstanceMutex);
            s_pApp->m_hInstanceMutex = nullptr;
        }
        delete s_pApp;
        s_pApp = nullptr;
        delete s_pShowFPS;
        s_pShowFPS = nullptr;
    }

    // A running screensaver whose first frame is drawn, as the mouse has not
    // been seen yet.
    void SetUp() override
    {
        ASSERT_NE(s_pApp, nullptr);
        CInputApp& app = *s_pApp;
        app.m_bWallpaperMode = false;
        app.m_bDesktopOutputReady = false;
        app.m_bRenderActive = true;
        app.m_bFrameDrawn = true;
        app.m_nFirstMouseX = app.m_nFirstMouseY = -1;
        app.m_bOpenSettings = false;
        app.m_bResetBeforeRelease = false;
        app.m_bFPSLocked = false;
        app.m_Settings.GetValue("DisableOnMouseActivate") = NodeValue(1);
        Pump();
    }

    // Dispatches everything queued for the thread. True when the window was
    // asked to close: the WM_CLOSE is taken out of the queue unseen, so the
    // window stays for the next case.
    static bool Pump()
    {
        bool bClosed = false;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_CLOSE && msg.hwnd == s_pApp->m_hMainWnd)
            {
                bClosed = true;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return bClosed;
    }

    // Posts the message to the main window and reports whether the run ended.
    static bool Deliver(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        PostMessageA(s_pApp->m_hMainWnd, uMsg, wParam, lParam);
        const bool bClosed = Pump();
        // Ending always clears the active flag and asks for WM_CLOSE together.
        EXPECT_EQ(bClosed, !s_pApp->m_bRenderActive);
        return bClosed;
    }

    static CInputApp* s_pApp;
    static CScopedMachineValue* s_pShowFPS;
};
CInputApp* ScreensaverInputTest::s_pApp = nullptr;
CScopedMachineValue* ScreensaverInputTest::s_pShowFPS = nullptr;

struct InputCase
{
    const char* name;
    UINT message;
    WPARAM wParam;
    bool frameDrawn;
    bool ctrlHeld;
    bool ends;
};

class InputRules : public ScreensaverInputTest, public testing::WithParamInterface<InputCase>
{
};

TEST_P(InputRules, EndTheRunOrNot)
{
    const InputCase& c = GetParam();
    s_pApp->m_bFrameDrawn = c.frameDrawn;
    std::unique_ptr<CHeldKey> pCtrl(c.ctrlHeld ? new CHeldKey(VK_LCONTROL) : nullptr);
    EXPECT_EQ(Deliver(c.message, c.wParam), c.ends) << c.name;
}

const InputCase kInputCases[] = {
    {"AKey", WM_KEYDOWN, 'A', true, false, true},
    {"KeyBeforeTheFirstFrame", WM_KEYDOWN, 'A', false, false, false},
    {"LeftButton", WM_LBUTTONDOWN, MK_LBUTTON, true, false, true},
    {"RightButton", WM_RBUTTONDOWN, MK_RBUTTON, true, false, true},
    {"MiddleButton", WM_MBUTTONDOWN, MK_MBUTTON, true, false, true},
    {"ButtonBeforeTheFirstFrame", WM_LBUTTONDOWN, MK_LBUTTON, false, false, false},
    {"PrintScreen", WM_KEYDOWN, VK_SNAPSHOT, true, false, false},
    {"F1ShowsTheHelp", WM_KEYDOWN, VK_F1, true, false, false},
    {"CtrlF1IsNoHotkey", WM_KEYDOWN, VK_F1, true, true, true},
    {"Deactivation", WM_ACTIVATEAPP, FALSE, true, false, true},
    {"Activation", WM_ACTIVATEAPP, TRUE, true, false, false},
    {"SystemClose", WM_SYSCOMMAND, SC_CLOSE, true, false, false},
    {"SystemScreensave", WM_SYSCOMMAND, SC_SCREENSAVE, true, false, false},
};
INSTANTIATE_TEST_SUITE_P(Table, InputRules, testing::ValuesIn(kInputCases),
                         [](const testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

TEST_F(ScreensaverInputTest, MouseMovesEndTheRunOnlyWhenTheSettingAllowsIt)
{
    // The default: moving the mouse never ends the run.
    EXPECT_FALSE(Deliver(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10)));
    EXPECT_FALSE(Deliver(WM_MOUSEMOVE, 0, MAKELPARAM(300, 200)));

    s_pApp->m_Settings.GetValue("DisableOnMouseActivate") = NodeValue(0);
    // Before the first frame the position is not even remembered.
    s_pApp->m_bFrameDrawn = false;
    EXPECT_FALSE(Deliver(WM_MOUSEMOVE, 0, MAKELPARAM(50, 60)));
    EXPECT_EQ(s_pApp->m_nFirstMouseX, -1);
    s_pApp->m_bFrameDrawn = true;
    // The first position seen is the reference; the same one again is no
    // move, one pixel off is.
    EXPECT_FALSE(Deliver(WM_MOUSEMOVE, 0, MAKELPARAM(50, 60)));
    EXPECT_FALSE(Deliver(WM_MOUSEMOVE, 0, MAKELPARAM(50, 60)));
    EXPECT_TRUE(Deliver(WM_MOUSEMOVE, 0, MAKELPARAM(50, 61)));
    s_pApp->m_bRenderActive = true;
    EXPECT_TRUE(Deliver(WM_MOUSEMOVE, 0, MAKELPARAM(49, 60)));
    // Coordinates are signed: a position left of the window moves too.
    s_pApp->m_bRenderActive = true;
    EXPECT_TRUE(Deliver(WM_MOUSEMOVE, 0, MAKELPARAM(-5, 60)));
}

TEST_F(ScreensaverInputTest, AWallpaperRunIsNotEndedByInput)
{
    s_pApp->m_bWallpaperMode = true;
    s_pApp->m_bDesktopOutputReady = true;
    s_pApp->m_Settings.GetValue("DisableOnMouseActivate") = NodeValue(0);
    EXPECT_FALSE(Deliver(WM_KEYDOWN, 'A'));
    EXPECT_FALSE(Deliver(WM_LBUTTONDOWN, MK_LBUTTON));
    EXPECT_FALSE(Deliver(WM_MOUSEMOVE, 0, MAKELPARAM(1, 1)));
    EXPECT_FALSE(Deliver(WM_MOUSEMOVE, 0, MAKELPARAM(100, 100)));
    EXPECT_FALSE(Deliver(WM_ACTIVATEAPP, FALSE));
    // Tray-menu commands are taken, known or not.
    EXPECT_EQ(SendMessageA(s_pApp->m_hMainWnd, WM_COMMAND, 4711, 0), 0);
}

TEST_F(ScreensaverInputTest, TheFHotkeyTogglesTheFPSTextUnlessLocked)
{
    const int nShown = s_pApp->m_nShowFPS;
    s_pApp->m_bFPSChanged = false;
    EXPECT_FALSE(Deliver(WM_KEYDOWN, 'F'));
    EXPECT_EQ(s_pApp->m_nShowFPS, nShown ? 0 : 1);
    EXPECT_TRUE(s_pApp->m_bFPSChanged);
    EXPECT_FALSE(Deliver(WM_KEYDOWN, 'F'));
    EXPECT_EQ(s_pApp->m_nShowFPS, nShown);

    // Locked, F does nothing and ends the run like any key.
    s_pApp->m_bFPSLocked = true;
    EXPECT_TRUE(Deliver(WM_KEYDOWN, 'F'));
    EXPECT_EQ(s_pApp->m_nShowFPS, nShown);
}

TEST_F(ScreensaverInputTest, TheSHotkeyEndsTheRunAndOpensTheSettingsAfterIt)
{
    EXPECT_TRUE(Deliver(WM_KEYDOWN, 'S'));
    EXPECT_TRUE(s_pApp->m_bOpenSettings);
    EXPECT_TRUE(s_pApp->m_bResetBeforeRelease);
}

TEST_F(ScreensaverInputTest, TheWHotkeyTogglesTheEmulatedWidescreen)
{
    ASSERT_FALSE(s_pApp->m_bWideMonitor) << "the test display is 5:4";
    const bool bBefore = s_pApp->m_bWidescreenEmulation;
    s_pApp->m_bWidescreenChanged = false;
    EXPECT_FALSE(Deliver(WM_KEYDOWN, 'W'));
    EXPECT_NE(s_pApp->m_bWidescreenEmulation, bBefore);
    EXPECT_TRUE(s_pApp->m_bWidescreenChanged);
    EXPECT_FLOAT_EQ(s_pApp->m_fSceneAspect,
                    s_pApp->m_bWidescreenEmulation ? s_pApp->m_fTargetAspect : s_pApp->GetMonitorAspectRatio());
    EXPECT_FALSE(Deliver(WM_KEYDOWN, 'W'));
    EXPECT_EQ(s_pApp->m_bWidescreenEmulation, bBefore);

    // The shipped switches draw the panel but leave its control off: W acts.
    float& enableDraw = s_pApp->m_TuningControl.GetValue("Tuning.EnableDraw");
    float& enableControl = s_pApp->m_TuningControl.GetValue("EnableControl");
    enableDraw = 1.0f;
    enableControl = 0.0f;
    EXPECT_FALSE(Deliver(WM_KEYDOWN, 'W'));
    EXPECT_FALSE(Deliver(WM_KEYDOWN, 'W'));
    // With the panel in use, W is its key and no hotkey: the run ends.
    enableControl = 1.0f;
    EXPECT_TRUE(Deliver(WM_KEYDOWN, 'W'));
    enableDraw = enableControl = 0.0f;
    EXPECT_EQ(s_pApp->m_bWidescreenEmulation, bBefore);
}

TEST_F(ScreensaverInputTest, ThePHotkeySavesTheNextFrameAndTheRunGoesOn)
{
    const std::string path = GetScreenshotFileName(s_pApp->m_Name.c_str());
    EXPECT_FALSE(Deliver(WM_KEYDOWN, 'P'));
    // The frame drawn next is the picture, as drawn (Wine's front buffer
    // would give black).
    IDirect3DDevice9* pDevice = s_pApp->m_pd3dDevice;
    ASSERT_EQ(pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(40, 170, 210), 1.0f, 0), D3D_OK);
    s_pApp->PresentFrame();
    ASSERT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << path;
    D3DXIMAGE_INFO info = {};
    const D3DCOLOR middle = GraphicsTest::MiddleOfPictureFile(pDevice, path, &info);
    EXPECT_TRUE(GraphicsTest::IsNearColour(middle, 40, 170, 210, 8)) << std::hex << middle;
    DeleteFileA(path.c_str());
    // One request, one picture.
    s_pApp->PresentFrame();
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);

    // Held Ctrl makes P an ordinary key.
    CHeldKey ctrl(VK_RCONTROL);
    EXPECT_TRUE(Deliver(WM_KEYDOWN, 'P'));
}

TEST_F(ScreensaverInputTest, MuteAndMonitorPowerSetTheSoundsVolumes)
{
    ASSERT_EQ(InitDirectSound(s_pApp->m_hMainWnd), S_OK);
    {
        SoundObject fire;
        ASSERT_EQ(fire.Create(200, "fire_loop01.ogg", SoundObject::OggVorbis, false, false), S_OK);
        s_pApp->m_SoundObjects.push_back(&fire);
        s_pApp->m_Settings.GetValue("SoundsVolumePercentage") = NodeValue(80);
        ASSERT_EQ(fire.SetVolume(80), S_OK);

        // Off: silent; on: the user's sound volume again.
        EXPECT_FALSE(Deliver(WM_USER, 1));
        EXPECT_EQ(fire.GetVolume(), 0);
        EXPECT_FALSE(Deliver(WM_USER, 0));
        EXPECT_NEAR(fire.GetVolume(), 80, 1);

        // M mutes every sound and unmutes it again; the run goes on.
        EXPECT_FALSE(Deliver(WM_KEYDOWN, 'M'));
        EXPECT_EQ(fire.GetVolume(), 0);
        EXPECT_FALSE(Deliver(WM_KEYDOWN, 'M'));
        EXPECT_NEAR(fire.GetVolume(), 80, 1);

        // Locked, M is no hotkey.
        s_pApp->m_bMuteLocked = true;
        EXPECT_TRUE(Deliver(WM_KEYDOWN, 'M'));
        s_pApp->m_bMuteLocked = false;
        EXPECT_NEAR(fire.GetVolume(), 80, 1);
        s_pApp->m_SoundObjects.clear();
    }
    FreeDirectSound();
}

TEST_F(ScreensaverInputTest, TheReloadMessageReadsTheSettingsAgain)
{
    ASSERT_NE(s_pApp->m_nReloadMessage, 0u);
    EXPECT_EQ(s_pApp->m_nReloadMessage, RegisterWindowMessageA("ZorvaneReloadRegInfoMessage"));
    CScopedMachineValue gamma(s_pApp->GetProductSettingsKey(), "GammaControl", "2: 61");
    EXPECT_NE(s_pApp->GetIntSetting("GammaControl"), 61);
    EXPECT_FALSE(Deliver(s_pApp->m_nReloadMessage));
    EXPECT_EQ(s_pApp->GetIntSetting("GammaControl"), 61);
}
} // namespace
