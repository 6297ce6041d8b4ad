// The shell's application object without a device: what its constructor
// reads from the command line, the maker key and the program's resources
// (this program carries a version 7.5 and a build hash of its own), its
// interface faces, and its part of the framework's clean-up.
#include "D3DApplication/Shell/ScreensaverApp.h"

#include "D3DApplication/Framework/FakeDirect3D9.h"
#include "D3DApplication/Shell/ShellTestSupport.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/EffectManager.h"
#include "Engine/Storage.h"
#include "Harness/LogCapture.h"
#include "Harness/RecordingDevice.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

namespace
{
// Most tests here prepare an application object by hand, with settings, capabilities, monitors or
// registry values, then call one method and compare its result, its fields or its log. Tables of
// cases cover the borders and the fall-backs, with a fresh application for a case wherever state
// could carry over. Some state outlives an application: the state manager, the mip level globals,
// the registry and the current folder, so a test that changes one of these puts it back.
// Applications also share a global clock, so two must not be alive at the same time.
struct ModeCase
{
    const char* pszName;
    bool bWallpaper;
    // Only the keys named here are written to the settings, so a key left out of a row tests the
    // fall-back for a missing value.
    std::vector<std::pair<const char*, int>> settings;
    UINT nWidth, nHeight;
    // Searched for as a part of the log, so it may stop early, as "333x222x" does.
    const char* pszLine;
};

class ScreensaverAppDisplayMode : public testing::TestWithParam<ModeCase>
{
};

// The test selects head 1, which is why the keys for a single head in the table end in 1, as in
// "ModeWidth1".
TEST_P(ScreensaverAppDisplayMode, HeadGetsTheModeItsSettingsAskForAndItsFormatsAreLogged)
{
    const ModeCase& c = GetParam();
    FakeDirect3D9 d3d;
    FakeAdapter head;
    head.modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}, {1280, 1024, 60, D3DFMT_X8R8G8B8}};
    head.desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    d3d.adapters = {head, head};
    d3d.adapters[1].deviceName = "\\\\.\\DISPLAY2";

    CShellTestApp app(c.bWallpaper ? "/w" : "");
    app.m_pD3D = &d3d;
    ASSERT_EQ(app.m_Display.EnumerateAdapters(&d3d), S_OK);
    // The settings have to be in place before SelectDisplayMode, which reads them.
    for (const auto& setting : c.settings)
        app.m_Settings.GetValue(setting.first) = NodeValue(setting.second);
    AdapterRecord& second = app.m_Display.m_Adapters[1];
    // The device index starts away from the 0 expected below, so the call has to reset it.
    second.m_nCurrentDevice = 3;
    second.m_Devices[0].m_nCurrentMode = 2;

    LogCapture log;
    app.SelectDisplayMode(1);
    EXPECT_EQ(second.m_nCurrentDevice, 0u);
    // Read through the index that the call left behind, so this checks the mode really selected
    // and not only the text in the log.
    const DisplayModeEntry& mode = second.m_Devices[0].m_Modes[second.m_Devices[0].m_nCurrentMode];
    EXPECT_EQ(mode.m_nWidth, c.nWidth);
    EXPECT_EQ(mode.m_nHeight, c.nHeight);
    EXPECT_TRUE(log.Contains(c.pszLine)) << log.Text();
    EXPECT_TRUE(log.Contains("D3DFMT_A8R8G8B8\n"));
    EXPECT_TRUE(log.Contains("D3DFMT_D24S8\n"));
    // d3d is a local of this test, so app must not keep the pointer into its destructor.
    app.m_pD3D = nullptr;
}

// In the first row both sets of keys are present and 1280x1024 from the keys ending in 1 beats
// 640x480. The wallpaper row asks for 1280x1024 and still gets the desktop's 1024x768. In the last
// row 333x222 is not among the head's modes: the log names the size asked for, while the mode
// selected is the first one, 640x480.
INSTANTIATE_TEST_SUITE_P(
    Settings, ScreensaverAppDisplayMode,
    testing::Values(
        ModeCase{"HeadValueWins", false, {{"ModeWidth1", 1280}, {"ModeHeight1", 1024}, {"ModeFormat1", 22},
                                          {"ModeWidth", 640}, {"ModeHeight", 480}, {"ModeFormat", 22}},
                 1280, 1024, "Setting video mode: 1280x1024xD3DFMT_X8R8G8B8"},
        ModeCase{"PlainValueWhenTheHeadHasNone", false, {{"ModeWidth", 640}, {"ModeHeight", 480}, {"ModeFormat", 22}},
                 640, 480, "Setting video mode: 640x480xD3DFMT_X8R8G8B8"},
        ModeCase{"DesktopWhenAsked", false, {{"UseDesktopRes1", 1}, {"ModeWidth", 640}, {"ModeHeight", 480}}, 1024,
                 768, "Setting desktop resolution: 1024x768xD3DFMT_X8R8G8B8"},
        ModeCase{"WallpaperAlwaysTakesTheDesktop", true, {{"ModeWidth", 1280}, {"ModeHeight", 1024}}, 1024, 768,
                 "Setting video mode: 1024x768xD3DFMT_X8R8G8B8"},
        ModeCase{"UnlistedModeIsTheFirstListed", false, {{"ModeWidth", 333}, {"ModeHeight", 222}}, 640, 480,
                 "Setting video mode: 333x222x"}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.pszName); });

// When bInt is false the setting is stored as the float 2.0 in place of nChoice, to test a value
// of the wrong type.
struct AspectCase
{
    int nChoice;
    bool bInt;
    float fExpected;
};

TEST(ScreensaverAppDisplay, MonitorAspectRatioFollowsTheSettingOrTheCurrentMode)
{
    // The monitor set below is 1280x1024, which is 1.25, so choices 0 and 4 expect the same
    // number. Choice 7 names no ratio and keeps the 1.5 set beforehand. The last row holds the
    // float 2.0, which is read as choice 0 and gives 1.25, not the 16:9 of choice 2.
    const AspectCase kCases[] = {{0, true, 1.25f},         {1, true, 4.0f / 3.0f}, {2, true, 16.0f / 9.0f},
                                 {3, true, 1.6f},          {5, true, 7.0f / 3.0f}, {4, true, 1280.0f / 1024.0f},
                                 {7, true, 1.5f /*kept*/}, {2, false, 1.25f /*not an int counts as 0*/}};
    for (const AspectCase& c : kCases)
    {
        CShellTestApp app;
        // No row computes 1.5, so finding it afterwards means that the old ratio was kept.
        app.m_fSceneAspect = 1.5f;
        app.m_Display.m_nMonitorCount = 1;
        app.m_Display.m_Monitors[0].m_rcDesktop = {0, 0, 1280, 1024};
        app.m_Settings.GetValue("MonitorAspectRatio") = c.bInt ? NodeValue(c.nChoice) : NodeValue(2.0f);
        EXPECT_FLOAT_EQ(app.GetMonitorAspectRatio(), c.fExpected) << c.nChoice;
    }
}

TEST(ScreensaverAppDisplay, CurMonitorNamesOnlyAMonitorThereIs)
{
    // With two monitors only 0 and 1 are valid. 2 is the first number past the end, and it falls
    // back to monitor 0 just as -1 and 100000 do.
    const std::pair<int, UINT> kCases[] = {{0, 0u}, {1, 1u}, {2, 0u}, {-1, 0u}, {9, 0u}, {100000, 0u}};
    for (const auto& c : kCases)
    {
        CShellTestApp app;
        app.m_Display.m_nMonitorCount = 2;
        app.m_Settings.GetValue("CurMonitor") = NodeValue(c.first);
        EXPECT_EQ(app.GetSettingsMonitor(), c.second) << c.first;
    }
    CShellTestApp app;
    app.m_Display.m_nMonitorCount = 2;
    // The text "1" would give monitor 1 if it were converted, so the 0 expected here shows that
    // only an int is accepted.
    app.m_Settings.GetValue("CurMonitor") = NodeValue("1");
    EXPECT_EQ(app.GetSettingsMonitor(), 0u) << "a text is no monitor number";
}

// The inputs are the filter capabilities, the setting that turns anisotropy off and the adapter's
// device id; the last three fields are the filters expected from them.
struct FilterCase
{
    const char* pszName;
    DWORD dwFilterCaps;
    int nDisableAnisotropy;
    DWORD dwDeviceId;
    DWORD dwMag, dwMin, dwMip;
};

class ScreensaverAppTextureQuality : public testing::TestWithParam<FilterCase>
{
};

TEST_P(ScreensaverAppTextureQuality, FiltersFollowTheCapsAndTheSettings)
{
    const FilterCase& c = GetParam();
    TestHarness::CRecordingDevice device;
    CDeviceStateManager* pStates = CDeviceStateManager::GetInstance();
    // The state manager is a singleton and takes the device of this test, so the calls of
    // ApplyTextureQuality end up in the recording device.
    pStates->Init(&device);
    CShellTestApp app;
    app.m_DeviceCaps.TextureFilterCaps = c.dwFilterCaps;
    // The same in all rows, so that the rows differ only in filter capabilities, setting and
    // device id.
    app.m_DeviceCaps.TextureCaps = D3DPTEXTURECAPS_MIPMAP;
    app.m_Display.m_nAdapterCount = 1;
    // The id is put on adapter 0, the only one that the count above admits.
    app.m_Display.m_Adapters[0].m_Identifier.DeviceId = c.dwDeviceId;
    app.m_Settings.GetValue("DisableAnisotropicFiltering") = NodeValue(c.nDisableAnisotropy);
    // Stored as a float; the mip level globals below receive it as the whole number 3.
    app.m_TuningControl.GetValue("MipMapNumber") = 3.0f;
    app.ApplyTextureQuality();
    // Looks at stage 7 as well as stage 0, so a change that sets the first stage alone would fail.
    for (DWORD stage : {0u, 7u})
    {
        EXPECT_EQ(pStates->GetSamplerState(stage, D3DSAMP_MAGFILTER), c.dwMag) << stage;
        EXPECT_EQ(pStates->GetSamplerState(stage, D3DSAMP_MINFILTER), c.dwMin) << stage;
        EXPECT_EQ(pStates->GetSamplerState(stage, D3DSAMP_MIPFILTER), c.dwMip) << stage;
    }
    EXPECT_EQ(pStates->GetRenderState(D3DRS_ALPHAFUNC), static_cast<DWORD>(D3DCMP_GREATER));
    EXPECT_EQ(pStates->GetRenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(g_DiffuseMapMipLevels, 3u);
    EXPECT_EQ(g_LightMapMipLevels, 3u);
    // These globals outlive the test, so they go back to 1 for the tests that run after it.
    g_DiffuseMapMipLevels = g_AlphaMapMipLevels = g_DiffuseAlphaMapMipLevels = g_LightMapMipLevels = 1;
    // The recording device is a local, so the singleton has to let go of it before the test ends.
    pStates->Init(nullptr);
}

// There is no anisotropic flag for mip filters in this set, so linear is the best that a mip
// filter can reach.
const DWORD kAllFilters = D3DPTFILTERCAPS_MAGFANISOTROPIC | D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                          D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFPOINT |
                          D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MIPFPOINT;
// The first three rows have the same capabilities. Setting 1 lowers magnification and minification
// from anisotropic to linear. Device id 0x0028 changes the mip filter alone, from linear to point.
// In the last row point is the only filter offered, so it is used for all three.
INSTANTIATE_TEST_SUITE_P(
    Caps, ScreensaverAppTextureQuality,
    testing::Values(
        FilterCase{"Anisotropic", kAllFilters, 0, 0x1234, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR},
        FilterCase{"AnisotropyOff", kAllFilters, 1, 0x1234, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
        FilterCase{"SlowLinearMips", kAllFilters, 0, 0x0028, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC,
                   D3DTEXF_POINT},
        FilterCase{"PointOnly", D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MIPFPOINT, 0,
                   0x1234, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT}),
    [](const testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.pszName); });

TEST(ScreensaverAppFiles, ProgramFilesAreLookedForBesideTheProgramAndInTheInstallationNotInTheCurrentFolder)
{
    CShellTestApp app;
    const std::string installation = TestEnv::RunPath("installed");
    const std::string current = TestEnv::RunPath("current");
    CreateDirectoryA(installation.c_str(), nullptr);
    CreateDirectoryA(current.c_str(), nullptr);
    // The same file name is put into both folders, so the path that comes back tells which of them
    // was searched.
    for (const std::string& folder : {installation, current})
    {
        HANDLE hFile = CreateFileA((folder + "\\simple.sss").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                   nullptr);
        ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
        CloseHandle(hFile);
    }
    // The current folder belongs to the whole process, so it is remembered here and set back at
    // the end.
    char szOld[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, szOld);
    SetCurrentDirectoryA(current.c_str());
    {
        // Without AppPath the result is empty although the current folder holds the file. This
        // needs a test program folder that has no simple.sss of its own, as that folder is
        // searched too.
        const CScopedMachineValue noPath(app.GetProductSettingsKey(), "AppPath");
        EXPECT_EQ(app.FindProgramFile("simple.sss"), "");
    }
    {
        const CScopedMachineValue appPath(app.GetProductSettingsKey(), "AppPath", installation);
        EXPECT_EQ(app.FindProgramFile("simple.sss"), installation + "\\simple.sss");
        // FindSceneFile gives the folder with its closing backslash, not the path of the file
        // found there.
        EXPECT_EQ(app.FindSceneFile(), installation + "\\");
    }
    SetCurrentDirectoryA(szOld);
}

TEST(ScreensaverAppFiles, TheLogGoesWhereTheMakerKeySays)
{
    char szSystem[MAX_PATH] = {};
    GetSystemDirectoryA(szSystem, MAX_PATH);
    {
        // With the value absent the log goes to the system folder, whose path comes without a
        // closing backslash.
        const CScopedMachineValue none(MakerKey, "LogsRootDir");
        EXPECT_EQ(GetLogFilePath("Simple"), std::string(szSystem) + "\\Simple.log");
    }
    {
        const CScopedMachineValue folder(MakerKey, "LogsRootDir", "C:\\logs");
        EXPECT_EQ(GetLogFilePath("Simple"), "C:\\logs\\Simple.log");
    }
    {
        // The folder already ends in a backslash here, and the path must not get a second one.
        const CScopedMachineValue folder(MakerKey, "LogsRootDir", "C:\\logs\\");
        EXPECT_EQ(GetLogFilePath("Simple"), "C:\\logs\\Simple.log");
    }
}

TEST(ScreensaverAppFiles, OnlyTheSameProgramFileCountsAsAnotherInstance)
{
    // The whole path is compared without regard to case.
    EXPECT_TRUE(IsSameProgramPath("C:\\Program Files\\T\\T 3D Screensaver.exe",
                                  "c:\\program files\\t\\t 3d SCREENSAVER.EXE"));
    // The same file name in another folder is a different program.
    EXPECT_FALSE(IsSameProgramPath("C:\\Program Files\\T\\T 3D Screensaver.exe",
                                   "C:\\Downloads\\T 3D Screensaver.exe"));
    // Both names end in " 3D Screensaver.exe", so comparing only the endings would wrongly match
    // them.
    EXPECT_FALSE(IsSameProgramPath("C:\\Other 3D Screensaver.exe", "C:\\T 3D Screensaver.exe"));
    // Two empty paths are equal as texts but name no program, so they do not count as the same
    // one.
    EXPECT_FALSE(IsSameProgramPath("", ""));
}

TEST(ScreensaverAppTeardown, SceneObjectsAndSceneGoBeforeTheManagersAndTheManagersBeforeTheDevice)
{
    // Makes sure that the effect manager exists, otherwise the null check after Cleanup would
    // prove nothing.
    ASSERT_NE(EffectManager::GetInstance(Storage::CMainStorage::GetInstance()), nullptr);
    CShellTestApp app;
    // Cleanup gives up the device and the scene, so both are made with new and not freed again by
    // the test.
    app.m_pd3dDevice = new TestHarness::CRecordingDevice;
    app.m_pMainScene = new Scene(app.m_pd3dDevice);
    LogCapture log;
    app.Cleanup();
    EXPECT_EQ(EffectManager::PeekInstance(), nullptr);
    EXPECT_EQ(app.m_pMainScene, nullptr);
    const std::string text = log.Text();
    // The sounds have to go before DirectSound is released, and both before the managers. The
    // device comes last, after the objects that may still use it.
    const char* const kOrder[] = {"Deleting resources...\n", "DeleteSceneObjects\n", "Delete m_pMainScene\n",
                                  "Delete sounds\n",          "Releasing DirectSound\n",
                                  "Releasing managers\n",     "Deleting resources completed\n",
                                  "Release m_pd3dDevice\n"};
    size_t nAt = 0;
    for (const char* pszLine : kOrder)
    {
        // The search goes on from the last hit, so a text logged too early is not found and the
        // test stops with the whole log in its message.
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
    // Taken from the system at run time, so the expected size follows whatever screen the test
    // runs on.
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
        // Empty bodies are enough here, as nothing is set up or drawn and only the names made by
        // the constructor are read.
        HRESULT UpdateFrame() override { return S_OK; }
        HRESULT SetupScene() override { return S_OK; }
        void DeleteSceneObjects() override {}
        void RenderScene() override {}
    } app;
    EXPECT_EQ(app.m_FullName, "Simple 3D Screensaver");
    // The settings key ends in the full name, so another name means another place in the registry.
    EXPECT_EQ(app.GetProductSettingsKey(), "Software\\Zorvane\\Simple 3D Screensaver");
}

TEST(ScreensaverAppConstruction, BuildHashIsTheResourceUpToItsFirstZeroByte)
{
    CShellTestApp app;
    // The text stops after seven characters; bytes kept from the zero on would make it longer and
    // unequal.
    EXPECT_EQ(app.GetBuildHash(), "0123abc");
    // Read once: the member keeps it.
    EXPECT_EQ(app.m_BuildHash, "0123abc");
}

// The name goes into the generated test name, which allows only letters and digits, and it must
// differ from row to row.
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
        // So high that it does not hold back a frame in practice.
        EXPECT_FLOAT_EQ(app.m_fFrameRateLimit, 100000.0f);
    }
    // Autorun takes effect in the constructor only; nothing of it stays set.
    EXPECT_FALSE(app.m_bAutorun);
    EXPECT_FALSE(app.m_bAutorunWritten);
}

// The "/w" inside "/show/wide" is enough for wallpaper mode, since the search looks for the two
// characters anywhere. "/w /a" shows that a second switch does not disturb it.
INSTANTIATE_TEST_SUITE_P(CommandLines, ScreensaverAppSwitches,
                         testing::Values(SwitchCase{"Empty", "", false}, SwitchCase{"Wallpaper", "/w", true},
                                         SwitchCase{"WallpaperAutorun", "/w /a", true},
                                         SwitchCase{"InsideAWord", "/show/wide", true},
                                         SwitchCase{"AutorunAlone", "/a", false},
                                         SwitchCase{"Testing", "/TESTINGMODE=1,2,3", false}),
                         [](const testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

// The two results run opposite ways for one text: "1" unlocks the FPS display, so fpsLocked is
// false, while vsync is true.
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
    // Both values start out absent, so the row without a text tests the defaults and not what the
    // machine happens to hold.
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
    // The registry still holds the row's text here, so in the row "One" this shows that wallpaper
    // mode overrides the unlocking.
    CShellTestApp wallpaper("/w");
    EXPECT_TRUE(wallpaper.m_bFPSLocked);
}

// "Absent" and "Zero" differ only in vertical sync: a missing value keeps it on, while a text
// other than "1" turns it off. The FPS lock stays on in both.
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
    modifier.ModifyTextureSize("lava.dds", &nWidth, &nHeight);
    EXPECT_EQ(nWidth, 1024u);
    EXPECT_EQ(nHeight, 512u);

    app.m_nTextureQuality = 0;
    // The first call left 1024 and 512 as they were, so halving gives 512 and 256. The sizes are
    // both input and output.
    modifier.ModifyTextureSize("lava.dds", &nWidth, &nHeight);
    EXPECT_EQ(nWidth, 512u);
    EXPECT_EQ(nHeight, 256u);
}

TEST(ScreensaverAppFaces, BothLoadingProgressFacesAdvanceTheOneLoadingScreen)
{
    CShellTestApp app;
    // The scene and the sounds report through separate interfaces, and the application implements
    // both.
    Scene::CLoadingProgressHandler& scene = app;
    SoundObject::CLoadingProgressHandler& sound = app;
    // The arguments do not matter for the count: one call is one step, so this call and the two
    // below make 3.
    scene.OnLoadingProgress(3, 10);
    sound.OnLoadingProgress(0, 0);
    sound.OnLoadingProgress(0, 0);
    EXPECT_EQ(app.m_nLoadingStepsDone, 3u);
}

TEST(ScreensaverAppFaces, FontScaleFollowsTheBackBufferWidth)
{
    // Pairs such as 640 and 641 or 1280 and 1281 stand on both sides of a border. The border width
    // itself still gets the larger scale, and above 1280 the scale stays at 1.0.
    const struct
    {
        UINT width;
        float scale;
    } kCases[] = {{640, 1.5f}, {641, 1.35f}, {800, 1.35f}, {1024, 1.2f}, {1280, 1.1f}, {1281, 1.0f}, {1920, 1.0f}};
    CShellTestApp app;
    for (const auto& c : kCases)
    {
        // Only the width is set, since the scale has to follow from it alone.
        app.m_PresentParams.BackBufferWidth = c.width;
        EXPECT_FLOAT_EQ(app.GetFontScale(), c.scale) << c.width;
    }
}
} // namespace
