// The shell's application object without a device: what its constructor
// reads from the command line, the maker key and the program's resources
// (this program carries a version 7.5 and a build hash of its own), its
// interface faces, and its part of the framework's clean-up.
#include "D3DApplication/ScreensaverApp.h"

#include "D3DApplication/FakeDirect3D9.h"
#include "D3DApplication/ShellTestSupport.h"
#include "Engine/EffectManager.h"
#include "Engine/Storage.h"
#include "Harness/LogCapture.h"
#include "Harness/RecordingDevice.h"

#include <gtest/gtest.h>

namespace
{
// The tests set fields of a CShellTestApp directly, call one method and look at the fields, the
// log or the return value, so no window or real device is needed. Fakes stand in where a method
// wants Direct3D or a device, and machine registry values are set through scoped objects.
// Application objects share a global clock and the managers are singletons, so a test must not
// keep two applications alive at once. The parameterised tests take their rows from the tables
// that follow them.
TEST(ScreensaverAppDisplayMode, HeadGetsItsDesktopModeAndItsFormatsAreLogged)
{
    FakeDirect3D9 d3d;
    FakeAdapter head;
    head.modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}, {1280, 1024, 60, D3DFMT_X8R8G8B8}};
    head.desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    // Two equal heads that differ only in device name. The test selects index 1, so work done on
    // head 0 by mistake would not pass.
    d3d.adapters = {head, head};
    d3d.adapters[1].deviceName = "\\\\.\\DISPLAY2";

    CShellTestApp app;
    app.m_pD3D = &d3d;
    ASSERT_EQ(app.m_Display.EnumerateAdapters(&d3d), S_OK);
    AdapterRecord& second = app.m_Display.m_Adapters[1];
    // Starts at 3 so that the 0 expected below has to be written by SelectDisplayMode.
    second.m_nCurrentDevice = 3;
    second.m_Devices[0].m_nCurrentMode = 2;

    LogCapture log;
    app.SelectDisplayMode(1);
    EXPECT_EQ(second.m_nCurrentDevice, 0u);
    // m_nCurrentMode is an index into m_Modes, so the size is read through it after the call.
    const DisplayModeEntry& mode = second.m_Devices[0].m_Modes[second.m_Devices[0].m_nCurrentMode];
    EXPECT_EQ(mode.m_nWidth, 1024u);
    EXPECT_EQ(mode.m_nHeight, 768u);
    // The head's modes are X8R8G8B8, so this name with alpha cannot be an echo of the mode. The
    // newline ties the match to the end of a log line.
    EXPECT_TRUE(log.Contains("D3DFMT_A8R8G8B8\n"));
    EXPECT_TRUE(log.Contains("D3DFMT_D24S8\n"));
    // d3d lives on this test's stack, so app gives up the pointer before its own destructor runs.
    app.m_pD3D = nullptr;
}

TEST(ScreensaverAppTeardown, SceneObjectsAndSceneGoBeforeTheManagersAndTheManagersBeforeTheDevice)
{
    // Asks for the manager first, so that there is one for Cleanup to remove. The check afterwards
    // uses PeekInstance, as GetInstance is expected to hand out an instance.
    ASSERT_NE(EffectManager::GetInstance(Storage::CMainStorage::GetInstance()), nullptr);
    CShellTestApp app;
    // Allocated with new because Cleanup gives up the device and the scene itself; the test must
    // not free either of them again.
    app.m_pd3dDevice = new TestHarness::CRecordingDevice;
    app.m_pMainScene = new Scene(app.m_pd3dDevice);
    LogCapture log;
    app.Cleanup();
    EXPECT_EQ(EffectManager::PeekInstance(), nullptr);
    EXPECT_EQ(app.m_pMainScene, nullptr);
    const std::string text = log.Text();
    const char* const kOrder[] = {"Deleting resources...\n", "DeleteSceneObjects\n", "Delete m_pMainScene\n",
                                  "Releasing managers\n",     "Deleting resources completed\n",
                                  "Release m_pd3dDevice\n"};
    size_t nAt = 0;
    for (const char* pszLine : kOrder)
    {
        // Each search starts where the last text was found, so a text that occurs only earlier in
        // the log is reported as missing. Other lines may stand in between.
        const size_t nFound = text.find(pszLine, nAt);
        ASSERT_NE(nFound, std::string::npos) << pszLine << " missing in order in:\n" << text;
        nAt = nFound;
    }
}

TEST(ScreensaverAppConstruction, NamesAndVersionComeFromTheShellAndTheVersionResource)
{
    CShellTestApp app;
    CScreensaverApp& shell = app;
    EXPECT_EQ(shell.m_Name, "Simple");
    EXPECT_EQ(shell.GetName(), "Simple");
    EXPECT_EQ(shell.GetShortName(), "simple");
    EXPECT_TRUE(shell.m_WallpaperName.empty());
    // Major and minor of the file version 7.5.1.2 this program carries.
    EXPECT_EQ(shell.GetVersion(), "7.5");
    // The expected size is read from the system at run time, so the test holds on a screen of any
    // size. The casts avoid comparing signed with unsigned.
    EXPECT_EQ(shell.m_nWindowWidth, static_cast<unsigned>(GetSystemMetrics(SM_CXSCREEN)));
    EXPECT_EQ(shell.m_nWindowHeight, static_cast<unsigned>(GetSystemMetrics(SM_CYSCREEN)));
    EXPECT_EQ(shell.m_nTextureQuality, 1);
    EXPECT_FLOAT_EQ(shell.m_fSceneAspect, 4.0f / 3.0f);
}

TEST(ScreensaverAppConstruction, FullNameFollowsTheName)
{
    // The shell's own names, before an application renames them.
    struct CUnrenamed : CScreensaverApp
    {
        CUnrenamed() : CScreensaverApp("") {}
        // The overrides do nothing: the test needs only what the constructor sets.
        HRESULT UpdateFrame() override { return S_OK; }
        HRESULT SetupScene() override { return S_OK; }
        void DeleteSceneObjects() override {}
        void RenderScene() override {}
    } app;
    EXPECT_EQ(app.m_FullName, "Simple 3D Screensaver");
    // The last part of the registry path is the full name, so a change of that name also moves the
    // settings to another key.
    EXPECT_EQ(app.GetProductSettingsKey(), "Software\\Zorvane\\Simple 3D Screensaver");
}

TEST(ScreensaverAppConstruction, BuildHashIsTheResourceUpToItsFirstZeroByte)
{
    CShellTestApp app;
    // Had the bytes from the zero on been kept, the text would be longer than these seven
    // characters and the comparison would fail.
    EXPECT_EQ(app.GetBuildHash(), "0123abc");
    // Read once: the member keeps it.
    EXPECT_EQ(app.m_BuildHash, "0123abc");
}

// One row of the table below. The name becomes part of the test's name, so it has to be unique and
// free of blanks and punctuation.
struct SwitchCase
{
    const char* name;
    const char* commandLine;
    bool wallpaper;
};

class ScreensaverAppSwitches : public testing::TestWithParam<SwitchCase>
{
};

TEST_P(ScreensaverAppSwitches, WallpaperModeIsAPlainSearchForSlashW)
{
    const SwitchCase& c = GetParam();
    CShellTestApp app(c.commandLine);
    EXPECT_EQ(app.m_bWallpaperMode, c.wallpaper);
    // The wallpaper runs at 25 frames per second and never unlocks the F key.
    if (c.wallpaper)
    {
        EXPECT_FLOAT_EQ(app.m_fFrameRateLimit, 25.0f);
        EXPECT_TRUE(app.m_bFPSLocked);
    }
    else
    {
        // High enough to be no limit in practice.
        EXPECT_FLOAT_EQ(app.m_fFrameRateLimit, 100000.0f);
    }
    // Autorun takes effect in the constructor only; nothing of it stays set.
    EXPECT_FALSE(app.m_bAutorun);
    EXPECT_FALSE(app.m_bAutorunWritten);
}

// "/show/wide" counts as wallpaper mode because "/w" starts at its sixth character; the search
// knows no word borders. "/TESTINGMODE=1,2,3" holds no "/w" and stays out.
INSTANTIATE_TEST_SUITE_P(CommandLines, ScreensaverAppSwitches,
                         testing::Values(SwitchCase{"Empty", "", false}, SwitchCase{"Wallpaper", "/w", true},
                                         SwitchCase{"WallpaperAutorun", "/w /a", true},
                                         SwitchCase{"InsideAWord", "/show/wide", true},
                                         SwitchCase{"AutorunAlone", "/a", false},
                                         SwitchCase{"Testing", "/TESTINGMODE=1,2,3", false}),
                         [](const testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

// The same text goes into both values, but the two results point opposite ways: "1" clears the FPS
// lock and turns vertical sync on.
struct MakerSwitchCase
{
    const char* name;
    const char* text; // nullptr: the value is absent
    bool fpsLocked;   // with the text as EnableShowFPS
    bool vsync;       // with the text as EnableVSync
};

class ScreensaverAppMakerSwitches : public testing::TestWithParam<MakerSwitchCase>
{
};

TEST_P(ScreensaverAppMakerSwitches, OnlyTheExactTextOneSwitchesOn)
{
    const MakerSwitchCase& c = GetParam();
    // Made without a text, these leave the two values absent, which the row "Absent" relies on,
    // since nothing is written for it.
    CScopedMachineValue fps(MakerKey, "EnableShowFPS");
    CScopedMachineValue vsync(MakerKey, "EnableVSync");
    if (c.text)
    {
        WriteRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "EnableShowFPS", c.text, true);
        WriteRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "EnableVSync", c.text, true);
    }
    // One application object at a time: they share the global clock.
    {
        CShellTestApp app;
        EXPECT_EQ(app.m_bFPSLocked, c.fpsLocked);
        EXPECT_EQ(app.m_bVSync, c.vsync);
    }
    // Made after the first object is gone. Even with EnableShowFPS at "1" the wallpaper stays
    // locked.
    CShellTestApp wallpaper("/w");
    EXPECT_TRUE(wallpaper.m_bFPSLocked);
}

// "1 " and "11" begin with the right character and still count as off, so the whole text is
// compared and not a number parsed from it.
INSTANTIATE_TEST_SUITE_P(
    Texts, ScreensaverAppMakerSwitches,
    // Absent, EnableVSync leaves the framework's own choice (on).
    testing::Values(MakerSwitchCase{"Absent", nullptr, true, true}, MakerSwitchCase{"One", "1", false, true},
                    MakerSwitchCase{"Zero", "0", true, false}, MakerSwitchCase{"OneAndBlank", "1 ", true, false},
                    MakerSwitchCase{"True", "true", true, false}, MakerSwitchCase{"Eleven", "11", true, false}),
    [](const testing::TestParamInfo<MakerSwitchCase>& info) { return std::string(info.param.name); });

TEST(ScreensaverAppFaces, TextureSizesAreHalvedOnlyWithoutHighQuality)
{
    CShellTestApp app;
    Map::CTextureSizeModifier& modifier = app;
    unsigned nWidth = 1024;
    unsigned nHeight = 512;
    // Both sizes are changed in place. At quality 1 they stay 1024 and 512, so the second call
    // starts from the same numbers and ends at 512 and 256.
    modifier.ModifyTextureSize("lava.dds", &nWidth, &nHeight);
    EXPECT_EQ(nWidth, 1024u);
    EXPECT_EQ(nHeight, 512u);

    app.m_nTextureQuality = 0;
    modifier.ModifyTextureSize("lava.dds", &nWidth, &nHeight);
    EXPECT_EQ(nWidth, 512u);
    EXPECT_EQ(nHeight, 256u);
}

TEST(ScreensaverAppFaces, BothLoadingProgressFacesAdvanceTheOneLoadingScreen)
{
    CShellTestApp app;
    Scene::CLoadingProgressHandler& scene = app;
    SoundObject::CLoadingProgressHandler& sound = app;
    // One call counts as one step whatever its arguments are: three calls over the two interfaces
    // make 3.
    scene.OnLoadingProgress(3, 10);
    sound.OnLoadingProgress(0, 0);
    sound.OnLoadingProgress(0, 0);
    EXPECT_EQ(app.m_nLoadingStepsDone, 3u);
}

TEST(ScreensaverAppFaces, FontScaleFollowsTheBackBufferWidth)
{
    // The widths sit at the borders of the steps: 640 still gives 1.5 and 641 already 1.35, 1280
    // gives 1.1 and 1281 gives 1.0. The upper border belongs to the larger scale.
    const struct
    {
        UINT width;
        float scale;
    } kCases[] = {{640, 1.5f}, {641, 1.35f}, {800, 1.35f}, {1024, 1.2f}, {1280, 1.1f}, {1281, 1.0f}, {1920, 1.0f}};
    CShellTestApp app;
    for (const auto& c : kCases)
    {
        // The width in the present parameters is set by hand, so no device has to be created.
        app.m_PresentParams.BackBufferWidth = c.width;
        EXPECT_FLOAT_EQ(app.GetFontScale(), c.scale) << c.width;
    }
}
} // namespace
