// The settings dialog driven through its controls' messages: what it shows
// from the product key, what OK writes back, the autorun value it writes at
// once, and the reload message a running renderer receives.
#include "Settings/SettingsTestSupport.h"

#include "ReloadNotification.h"
#include "ScreensaverEntry.h"

#include "Harness/TestWindow.h"

#include <gtest/gtest.h>

namespace
{
using namespace SettingsTest;

// Checks the settings dialog against the registry: a test seeds values, works the controls by
// messages and compares what is stored after OK, Cancel or close with pairs of value name and
// text. The autorun tests look at the Run value as well, which changes without OK. The
// ReloadNotification tests add windows of their own, whose procedure counts reload messages in
// g_nReloads and keeps the receiver in g_hReloaded. Those messages are posted, so WaitForReloads
// must pump the queue before either global is checked.
struct Expected
{
    const char* pszName;
    const char* pszText;
};

// What OK must write when nothing was stored. Some values are the reverse of their box:
// DisableOnMouseActivate 1 shows as a cleared exit box, DisableSound 0 as a ticked sounds box.
const Expected kDefaults[] = {
    {"EnableMultiMonitorMode", "2: 1"}, {"ShowBlackScreens", "2: 1"},      {"ShowFPS", "2: 0"},
    {"GammaControl", "2: 50"},          {"DisableOnMouseActivate", "2: 1"}, {"SoundsVolumePercentage", "2: 100"},
    {"MusicVolumePercentage", "2: 100"}, {"DisableSound", "2: 0"},          {"DisableMusic", "2: 0"},
    {"MonitorAspectRatio", "2: 4"},     {"WidescreenMode", "2: 0"},         {"HighQualityTextures", "2: 1"},
    {"UseDesktopRes", "2: 1"},          {"EnableAirRefraction", "2: 1"},    {"TorvellaStyle", "2: 0"},
};

using SettingsDialog = DialogFixture;

TEST_F(SettingsDialog, WithoutAKeyItShowsTheDefaultsAndOkWritesThem)
{
    Open();
    ASSERT_TRUE(m_pDialog->m_hWnd);
    EXPECT_TRUE(Checked(IDC_USE_DESKTOP));
    EXPECT_FALSE(Checked(IDC_EXIT_ON_MOUSE));
    // The label shows 0.5 plus a hundredth of the slider position: 50 gives 1.00, 0 gives 0.50 and
    // 100 gives 1.50.
    EXPECT_EQ(Text(IDC_GAMMA_LABEL), "Gamma control: 1.00");
    EXPECT_EQ(SendMessageA(Item(IDC_GAMMA), TBM_GETPOS, 0, 0), 50);
    EXPECT_FALSE(Checked(IDC_WIDESCREEN));
    // Compares the selected item's text, so the test does not depend on where the entry stands in
    // the box.
    EXPECT_EQ(Items(IDC_ASPECT_RATIO)[size_t(Selected(IDC_ASPECT_RATIO))], "Autodetect");
    EXPECT_TRUE(Checked(IDC_ENABLE_SOUNDS));
    EXPECT_EQ(Text(IDC_SOUNDS_LABEL), "Sounds volume: 100%");
    EXPECT_EQ(Text(IDC_MUSIC_LABEL), "Music volume: 100%");
    EXPECT_FALSE(Checked(IDC_PLAY_MUSIC));
    for (int nId : {IDC_MUSIC_VOLUME, IDC_MUSIC_LABEL, IDC_EDIT_PLAYLIST})
        EXPECT_FALSE(Enabled(nId)) << nId;
    EXPECT_EQ(Items(IDC_STYLE), (std::vector<std::string>{"Rustic", "Traditional", "Victorian"}));
    EXPECT_EQ(Selected(IDC_STYLE), 0);
    EXPECT_TRUE(Checked(IDC_HIGH_TEXTURES));
    EXPECT_TRUE(Checked(IDC_AIR_REFRACTION));
    EXPECT_FALSE(Checked(IDC_RUN_AT_STARTUP));
    char szCaption[256] = {};
    GetWindowTextA(m_pDialog->m_hWnd, szCaption, sizeof(szCaption));
    EXPECT_STREQ(szCaption, "Torvella 3D Screensaver 3.2 Configuration");

    Click(IDOK);
    EXPECT_EQ(m_pDialog->m_hWnd, nullptr) << "OK closes the dialog";
    // No control was touched, so this shows that OK writes the full set of defaults and not just
    // changed settings.
    for (const Expected& e : kDefaults)
        EXPECT_EQ(ReadMachine(e.pszName), e.pszText) << e.pszName;
    // These have no default to write: when absent before, they must stay absent after OK.
    for (const char* pszUnset : {"CurMonitor", "UsePlaylist", "ModeWidth"})
        EXPECT_FALSE(HasMachineValue(pszUnset)) << pszUnset;
    EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(SettingsDialog, EachControlChangesItsSettingAndOnlyOkWritesThem)
{
    WriteMachine("GraphicsQuality", "2: 3");
    WriteMachine("SoundsInWallpaper", "2: 0");
    Open();
    // Each click flips a box from its default, so ticking this one turns DisableOnMouseActivate
    // from 1 to 0.
    Click(IDC_EXIT_ON_MOUSE);
    Click(IDC_HIGH_TEXTURES);
    Click(IDC_AIR_REFRACTION);
    Click(IDC_ENABLE_SOUNDS);
    EXPECT_FALSE(Enabled(IDC_SOUNDS_VOLUME));
    EXPECT_FALSE(Enabled(IDC_SOUNDS_LABEL));
    Click(IDC_PLAY_MUSIC);
    for (int nId : {IDC_MUSIC_VOLUME, IDC_MUSIC_LABEL, IDC_EDIT_PLAYLIST})
        EXPECT_TRUE(Enabled(nId)) << nId;
    Slide(IDC_GAMMA, 0);
    EXPECT_EQ(Text(IDC_GAMMA_LABEL), "Gamma control: 0.50");
    // The slider has been disabled since the sounds box was cleared, yet its position still
    // counts: 35 is saved together with DisableSound 1.
    Slide(IDC_SOUNDS_VOLUME, 35);
    EXPECT_EQ(Text(IDC_SOUNDS_LABEL), "Sounds volume: 35%");
    Slide(IDC_MUSIC_VOLUME, 7);
    EXPECT_EQ(Text(IDC_MUSIC_LABEL), "Music volume: 7%");
    Pick(IDC_STYLE, 2);
    // 4:3 allows the widescreen emulation, 16:9 does not; the box keeps its
    // state and its value either way.
    Pick(IDC_ASPECT_RATIO, 1);
    EXPECT_TRUE(Enabled(IDC_WIDESCREEN));
    // Ticked while 4:3 still enables the box. The change to 16:9 then disables it without clearing
    // it, and WidescreenMode is saved as 1.
    Click(IDC_WIDESCREEN);
    Pick(IDC_ASPECT_RATIO, 2);
    EXPECT_FALSE(Enabled(IDC_WIDESCREEN));
    EXPECT_TRUE(Checked(IDC_WIDESCREEN));
    EXPECT_FALSE(HasMachineValue("TorvellaStyle")) << "nothing is written before OK";

    Click(IDOK);
    const Expected changed[] = {
        {"DisableOnMouseActivate", "2: 0"}, {"HighQualityTextures", "2: 0"}, {"EnableAirRefraction", "2: 0"},
        {"DisableSound", "2: 1"},           {"UsePlaylist", "2: 1"},         {"GammaControl", "2: 0"},
        {"SoundsVolumePercentage", "2: 35"}, {"MusicVolumePercentage", "2: 7"}, {"TorvellaStyle", "2: 2"},
        {"MonitorAspectRatio", "2: 2"},     {"WidescreenMode", "2: 1"},
        // Values the dialog does not show ride along unchanged.
        {"GraphicsQuality", "2: 3"},        {"SoundsInWallpaper", "2: 0"},
    };
    for (const Expected& e : changed)
        EXPECT_EQ(ReadMachine(e.pszName), e.pszText) << e.pszName;
}

TEST_F(SettingsDialog, CancelAndCloseWriteNothing)
{
    // The first pass presses Cancel and the second sends WM_CLOSE, as closing from the title bar
    // does.
    for (int nWay = 0; nWay < 2; ++nWay)
    {
        Open();
        Click(IDC_HIGH_TEXTURES);
        if (nWay == 0)
            Click(IDCANCEL);
        else
            SendMessageA(m_pDialog->m_hWnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(m_pDialog->m_hWnd, nullptr);
        // Nothing was stored beforehand, so the mere presence of the value would give away a
        // write.
        EXPECT_FALSE(HasMachineValue("HighQualityTextures")) << nWay;
    }
}

TEST_F(SettingsDialog, StoredValuesAreShownInTheInstalledLanguage)
{
    WriteMachine("Language", "3: de");
    WriteMachine("GammaControl", "2: 100");
    WriteMachine("DisableSound", "2: 1");
    WriteMachine("DisableMusic", "2: 1");
    WriteMachine("UsePlaylist", "2: 1");
    // Out-of-range values are treated differently: style 7 selects no entry, while aspect 9 falls
    // back to the first one.
    WriteMachine("TorvellaStyle", "2: 7");
    WriteMachine("MonitorAspectRatio", "2: 9");
    Open();
    EXPECT_EQ(Text(IDC_GAMMA_LABEL), "Gammakorrektur: 1.50");
    EXPECT_EQ(Text(IDC_ENABLE_SOUNDS), "Sounds aktivieren");
    EXPECT_FALSE(Checked(IDC_ENABLE_SOUNDS));
    EXPECT_FALSE(Enabled(IDC_SOUNDS_VOLUME));
    // No music at all: its controls stay off whatever the playlist choice.
    EXPECT_TRUE(Checked(IDC_PLAY_MUSIC));
    for (int nId : {IDC_MUSIC_VOLUME, IDC_MUSIC_LABEL, IDC_PLAY_MUSIC, IDC_EDIT_PLAYLIST})
        EXPECT_FALSE(Enabled(nId)) << nId;
    EXPECT_EQ(Items(IDC_STYLE)[0], "Rustikal");
    EXPECT_EQ(Selected(IDC_STYLE), -1) << "a style out of range selects none";
    EXPECT_EQ(ItemData(IDC_ASPECT_RATIO, Selected(IDC_ASPECT_RATIO)), 0) << "an aspect out of range: the first";

    Click(IDC_VISIT_WEBSITE);
    // The address is caught in m_Opened, where its text can be compared.
    ASSERT_EQ(m_Opened.size(), 1u);
    EXPECT_EQ(m_Opened[0], GetWebsiteAddress("de"));
    EXPECT_NE(m_Opened[0].find("?source=torvella&url=settings_more"), std::string::npos);
    EXPECT_NE(GetWebsiteAddress("fr"), GetWebsiteAddress("en"));
    EXPECT_EQ(GetWebsiteAddress("DE"), GetWebsiteAddress("en"));
}

// Autorun: the Run value is written at once by the box, without OK.
TEST_F(SettingsDialog, TheAutorunBoxWritesTheRunValueAtOnce)
{
    WriteMachine("AppPath", "C:\\Games\\Torvella");
    // The AppPath folder joined with the program's name, in quotes because the path contains
    // spaces, then the switch. Without AppPath there is nothing to build it from, which the next
    // test covers.
    const std::string expected = "\"C:\\Games\\Torvella\\Torvella 3D Screensaver.exe\" /w";
    Open();
    EXPECT_FALSE(Checked(IDC_RUN_AT_STARTUP));
    Click(IDC_RUN_AT_STARTUP);
    EXPECT_EQ(ReadRunValue(), expected);
    Click(IDCANCEL);
    EXPECT_EQ(ReadRunValue(), expected) << "Cancel keeps what the box wrote";

    // The same path in other letters still counts: paths ignore case.
    WriteRegistryString(HKEY_CURRENT_USER, AutorunRunKey, AutorunValueName,
                        "\"C:\\GAMES\\TORVELLA\\TORVELLA 3D SCREENSAVER.EXE\" /W", true);
    Open();
    EXPECT_TRUE(Checked(IDC_RUN_AT_STARTUP));
    Click(IDC_RUN_AT_STARTUP);
    EXPECT_EQ(ReadRunValue(), "") << "off is an empty value, never a deleted one";
    Click(IDCANCEL);
    // Opened once more to show that the empty value reads as off.
    Open();
    EXPECT_FALSE(Checked(IDC_RUN_AT_STARTUP));
}

TEST_F(SettingsDialog, WithoutAnInstalledFolderTheAutorunBoxWritesNothingAndSaysWhy)
{
    WriteRegistryString(HKEY_CURRENT_USER, AutorunRunKey, AutorunValueName, "\"C:\\Old\\T.exe\" /w", true);
    Open();
    Click(IDC_RUN_AT_STARTUP);
    EXPECT_FALSE(Checked(IDC_RUN_AT_STARTUP));
    // An entry was seeded beforehand so that any write would show, even one that merely emptied
    // the value.
    EXPECT_EQ(ReadRunValue(), "\"C:\\Old\\T.exe\" /w");
    ASSERT_EQ(m_Boxes.size(), 1u);
    EXPECT_NE(m_Boxes[0].text.find("installation folder"), std::string::npos);
}

// A window that takes the reload message: it counts what it receives.
int g_nReloads = 0;
// The window that took the latest reload message, so a test can check that the right one was told
// and not just that some window was.
HWND g_hReloaded = nullptr;
LRESULT CALLBACK RendererWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // A registered message has the same number in every program that registers the same name, so
    // it can only be known at run time. One with a nonzero parameter is not counted.
    if (uMsg == RegisterWindowMessageA(kReloadMessageName) && wParam == 0 && lParam == 0)
    {
        ++g_nReloads;
        g_hReloaded = hWnd;
        return 0;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// Registering a class name again fails and is ignored, so the first procedure given for a name
// stays in force; use each name with one procedure only. The windows are created hidden.
HWND MakeWindow(const char* pszClass, HWND hParent, WNDPROC pfnProc = DefWindowProcA)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = pfnProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = pszClass;
    RegisterClassA(&wc);
    return CreateWindowA(pszClass, "", hParent ? WS_CHILD : WS_POPUP, 0, 0, 10, 10, hParent, nullptr,
                         wc.hInstance, nullptr);
}

// Waits for the posted message to arrive, with a deadline.
bool WaitForReloads(int nCount)
{
    // Up to 500 rounds of 10 ms, so about five seconds at least before giving up. Pumping is
    // needed because the receiving windows belong to this thread.
    for (int i = 0; i < 500 && g_nReloads < nCount; ++i)
    {
        DialogFixture::Pump();
        Sleep(10);
    }
    return g_nReloads >= nCount;
}

class ReloadNotification : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // The globals outlive a test, and a leftover count would satisfy WaitForReloads at once.
        g_nReloads = 0;
        g_hReloaded = nullptr;
    }
    // The renderer is told by a posted message, which this thread only
    // dispatches after OK has returned: what a renderer would read is taken
    // at the moment it is told.
    void Prepare(CSettingsDlg& dialog) override
    {
        // The base runs first, so that the hook set below is the one that stays.
        DialogFixture::Prepare(dialog);
        dialog.m_NotifyRenderer = [this] {
            m_ReadWhenTold.push_back(ReadMachine("GammaControl"));
            // Passes on to the real notification, so the tests cover the search for the window and
            // the posting as well.
            NotifyRendererSettingsChanged();
        };
    }
    void TearDown() override
    {
        // Destroying a window destroys its children too, so tests list only their top-level
        // windows here. One left alive could be found as the renderer by a later test.
        for (HWND hWnd : m_Windows)
            DestroyWindow(hWnd);
        DialogFixture::TearDown();
    }
    std::vector<HWND> m_Windows;
    std::vector<std::string> m_ReadWhenTold;
};

TEST_F(ReloadNotification, AFailedSaveIsShownAndTheRendererIsStillTold)
{
    HWND hRenderer = MakeWindow("Direct3D Window", nullptr, RendererWndProc);
    // Listed straight away, so it is destroyed even if an assertion ends the test early.
    m_Windows.push_back(hRenderer);
    // A key name longer than the registry allows cannot be created.
    const std::string longName(300, 'x');
    Open(longName.c_str());
    Click(IDOK);
    // Unlike the playlist dialog, this one closes even though the save failed.
    EXPECT_EQ(m_pDialog->m_hWnd, nullptr);
    ASSERT_EQ(m_Boxes.size(), 1u);
    EXPECT_NE(m_Boxes[0].text.find("Error writing to the system registry"), std::string::npos);
    EXPECT_EQ(m_Boxes[0].caption, "Error!");
    EXPECT_EQ(m_ReadWhenTold.size(), 1u);
    ASSERT_TRUE(WaitForReloads(1)) << "the renderer was not told";
    EXPECT_EQ(g_hReloaded, hRenderer);
}

TEST_F(ReloadNotification, OkTellsTheScreensaverRunsWindowAfterTheSave)
{
    HWND hRenderer = MakeWindow("Direct3D Window", nullptr, RendererWndProc);
    m_Windows.push_back(hRenderer);
    Open();
    Slide(IDC_GAMMA, 80);
    Click(IDOK);
    ASSERT_TRUE(WaitForReloads(1));
    EXPECT_EQ(g_hReloaded, hRenderer);
    // Gamma had no stored value, so reading 80 at the moment of the call proves the save came
    // first. The single element shows that the renderer was told once.
    EXPECT_EQ(m_ReadWhenTold, std::vector<std::string>{"2: 80"}) << "told before the save";
}

TEST_F(ReloadNotification, TheWallpaperBehindTheDesktopIconsIsFoundAsAChild)
{
    // The desktop's windows as the shell lays them out, with the wallpaper's
    // window below them.
    HWND hTop = MakeWindow("TestDesktopWorker", nullptr);
    m_Windows.push_back(hTop);
    HWND hView = MakeWindow("SHELLDLL_DefView", hTop);
    HWND hIcons = CreateWindowA("SysListView32", "FolderView", WS_CHILD, 0, 0, 10, 10, hView, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(hIcons);
    // A child of the top window and a sibling of the icon view, so a search among top-level
    // windows alone would miss it.
    HWND hWallpaper = MakeWindow("Direct3D Window", hTop, RendererWndProc);
    const ShellWindows found = FindShellWindows();
    EXPECT_EQ(found.m_hShellView, hView);
    EXPECT_EQ(found.m_hIconList, hIcons);
    EXPECT_EQ(found.m_hRenderer, hWallpaper);
    NotifyRendererSettingsChanged();
    ASSERT_TRUE(WaitForReloads(1));
    EXPECT_EQ(g_hReloaded, hWallpaper);
}

TEST_F(ReloadNotification, WithoutARendererWindowTheMessageIsBroadcast)
{
    // Must have no parent, since a broadcast goes to top-level windows and not to children. Its
    // class name differs from the one the search looks for.
    HWND hListener = MakeWindow("TestRendererOfAnotherClass", nullptr, RendererWndProc);
    m_Windows.push_back(hListener);
    // Confirms the precondition: with a renderer window found, the message would not need the
    // broadcast this test is about.
    EXPECT_EQ(FindShellWindows().m_hRenderer, nullptr);
    NotifyRendererSettingsChanged();
    ASSERT_TRUE(WaitForReloads(1));
    EXPECT_EQ(g_hReloaded, hListener);
}
} // namespace
