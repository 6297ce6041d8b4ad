// The overlay placement's pieces that need no overlay: the YUV packing of the
// frames, the search for the desktop's window behind the icons, and the
// saving and restoring of the user's desktop (in the test prefix) around a
// presenter that records what it is given.
#include "D3DApplication/Framework/DesktopTestSupport.h"

#include "Engine/RenderToDesktop.h"

#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <memory>

namespace
{
// A row of X8R8G8B8 pixels from (r, g, b) triples.
std::vector<BYTE> Row(std::initializer_list<std::array<int, 3>> pixels)
{
    std::vector<BYTE> row;
    for (const auto& p : pixels)
    {
        row.push_back(static_cast<BYTE>(p[2]));
        row.push_back(static_cast<BYTE>(p[1]));
        row.push_back(static_cast<BYTE>(p[0]));
        row.push_back(0xFF);
    }
    return row;
}

std::vector<BYTE> Pack(const std::vector<BYTE>& row, int nWidth, bool bShader, YuvLayout layout)
{
    std::vector<BYTE> out(8, 0xEE);
    PackYuvFrame(row.data(), static_cast<int>(row.size()), nWidth, 1, bShader, layout, out.data(), 8);
    return out;
}

TEST(YuvPacking, ConvertsPairsInTheByteOrderOfEachLayout)
{
    struct Case
    {
        const char* pszName;
        std::vector<BYTE> row;
        int nWidth;
        bool bShader;
        YuvLayout layout;
        std::vector<BYTE> expected;
    };
    const Case cases[] = {
        {"white UYVY", Row({{255, 255, 255}, {255, 255, 255}}), 2, false, YuvLayout::UYVY,
         {129, 233, 129, 233, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"black UYVY", Row({{0, 0, 0}, {0, 0, 0}}), 2, false, YuvLayout::UYVY,
         {128, 16, 128, 16, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"white YUY2", Row({{255, 255, 255}, {255, 255, 255}}), 2, false, YuvLayout::YUY2,
         {233, 129, 233, 129, 0xEE, 0xEE, 0xEE, 0xEE}},
        // Each pixel keeps its own Y; the pair shares U and V.
        {"white beside black", Row({{255, 255, 255}, {0, 0, 0}}), 2, false, YuvLayout::YUY2,
         {233, 128, 16, 128, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"odd width drops the last column", Row({{255, 255, 255}, {255, 255, 255}, {0, 0, 0}}), 3, false,
         YuvLayout::UYVY, {129, 233, 129, 233, 0xEE, 0xEE, 0xEE, 0xEE}},
        // The shader put Y in red, V in green and U in blue already.
        {"shader converted", Row({{100, 40, 60}, {110, 50, 81}}), 2, true, YuvLayout::UYVY,
         {70, 100, 45, 110, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"shader converted YUY2", Row({{100, 40, 60}, {110, 50, 81}}), 2, true, YuvLayout::YUY2,
         {100, 70, 110, 45, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pack(c.row, c.nWidth, c.bShader, c.layout), c.expected) << c.pszName;
}

TEST(YuvPacking, FollowsBothPitches)
{
    // Two rows of one white pair, the source rows 16 bytes apart and the
    // destination rows 6.
    std::vector<BYTE> pixels(32, 0);
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 8; ++i)
            pixels[static_cast<size_t>(y * 16 + i)] = 255;
    std::vector<BYTE> out(12, 0xEE);
    PackYuvFrame(pixels.data(), 16, 2, 2, false, YuvLayout::UYVY, out.data(), 6);
    const std::vector<BYTE> expected = {129, 233, 129, 233, 0xEE, 0xEE, 129, 233, 129, 233, 0xEE, 0xEE};
    EXPECT_EQ(out, expected);
}

HWND FakeWindow(int n)
{
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1000 + n));
}

TEST(DesktopParent, IsTheWorkerWindowAfterTheOneWithTheIcons)
{
    CFakeDesktopShell shell;
    shell.m_Workers = {FakeWindow(1), FakeWindow(2), FakeWindow(3)};
    shell.m_hIconWorker = FakeWindow(2);
    const DesktopParent parent = FindDesktopParent(shell);
    EXPECT_EQ(parent.m_hParent, FakeWindow(3));
    EXPECT_FALSE(parent.m_bNewLayout);
    // Progman was asked to make the window, then to redraw.
    EXPECT_EQ(shell.m_ProgmanMessages, (std::vector<LPARAM>{0, 1}));
    EXPECT_TRUE(shell.m_Hidden.empty());
}

TEST(DesktopParent, OnWindows7IsProgmanWithTheWorkerWindowHidden)
{
    CFakeDesktopShell shell;
    shell.m_bWindows8 = false;
    shell.m_Workers = {FakeWindow(1), FakeWindow(2)};
    shell.m_hIconWorker = FakeWindow(1);
    EXPECT_EQ(FindDesktopParent(shell).m_hParent, shell.m_hProgman);
    EXPECT_EQ(shell.m_Hidden, std::vector<HWND>{FakeWindow(2)});
}

TEST(DesktopParent, OnTheNewLayoutIsProgmanItself)
{
    CFakeDesktopShell shell;
    shell.m_dwBuild = NewDesktopLayoutBuild;
    const DesktopParent parent = FindDesktopParent(shell);
    EXPECT_EQ(parent.m_hParent, shell.m_hProgman);
    EXPECT_TRUE(parent.m_bNewLayout);
}

TEST(DesktopParent, IsNoneWithoutIconsOrProgmanAndTheSearchEndsAfterFiveSeconds)
{
    CFakeDesktopShell noIcons;
    noIcons.m_Workers = {FakeWindow(1), FakeWindow(2)};
    EXPECT_EQ(FindDesktopParent(noIcons).m_hParent, nullptr);
    EXPECT_GE(noIcons.m_dwTick - 1000, 5000u);
    EXPECT_LT(noIcons.m_dwTick - 1000, 5100u);

    // The icons' window is the last: nothing comes after it.
    CFakeDesktopShell lastIcons;
    lastIcons.m_Workers = {FakeWindow(1)};
    lastIcons.m_hIconWorker = FakeWindow(1);
    EXPECT_EQ(FindDesktopParent(lastIcons).m_hParent, nullptr);

    CFakeDesktopShell noProgman;
    noProgman.m_hProgman = nullptr;
    EXPECT_EQ(FindDesktopParent(noProgman).m_hParent, nullptr);
    EXPECT_TRUE(noProgman.m_ProgmanMessages.empty());
}

// The user's desktop in the test prefix: a wallpaper of their own, a style
// and a colour, all put back after each test.
class RenderToDesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_UserPicture = TestEnv::RunPath("user-wallpaper.bmp");
        m_OurPicture = TestEnv::RunPath("Background.bmp");
        WriteBitmap(m_UserPicture, 0x204080);
        WriteBitmap(m_OurPicture, 0x100010);
        SetCurrentWallpaper(m_UserPicture);
        ASSERT_EQ(CurrentWallpaper(), m_UserPicture);
        SetDesktopColour(kUserColour);
        ASSERT_EQ(GetSysColor(COLOR_BACKGROUND), kUserColour);
    }

    void SetStyle(const char* pszStyle)
    {
        RawUserValue style;
        style.m_Key = "Control Panel\\Desktop";
        style.m_Name = "WallpaperStyle";
        style.m_bPresent = pszStyle != nullptr;
        style.m_dwType = REG_SZ;
        if (pszStyle)
            style.m_Data.assign(pszStyle, pszStyle + std::strlen(pszStyle));
        style.Write();
    }

    RawUserValue Style() { return RawUserValue::Read("Control Panel\\Desktop", "WallpaperStyle"); }

    static void WriteBitmap(const std::string& path, COLORREF colour)
    {
        // A 2x2 24-bit bitmap of one colour.
        const BYTE b = GetBValue(colour), g = GetGValue(colour), r = GetRValue(colour);
        const BYTE data[] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0,
                             0,   0,   1,  0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0,   0,   0,  0, 0, 0, b, g, r, b, g, r, 0, 0, b, g, r, b, g, r, 0, 0};
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), sizeof(data));
    }

    // A running overlay placement: state saved, our wallpaper and the key in.
    std::unique_ptr<RenderToDesktop> StartOverlay(CRecordingPresenter** ppPresenter = nullptr)
    {
        auto pDesktop = std::make_unique<RenderToDesktop>(m_OurPicture, m_Shell);
        pDesktop->SaveDesktopState();
        pDesktop->SuspendComposition();
        auto pPresenter = std::make_unique<CRecordingPresenter>();
        if (ppPresenter)
            *ppPresenter = pPresenter.get();
        pDesktop->SetPresenter(std::move(pPresenter));
        pDesktop->SetManageBackgroundColour(true);
        pDesktop->ApplyWallpaper();
        EXPECT_EQ(pDesktop->ApplyColorKey(), S_OK);
        EXPECT_EQ(CurrentWallpaper(), m_OurPicture);
        EXPECT_EQ(Style().Text(), "2");
        EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), DesktopKeyColour);
        return pDesktop;
    }

    static constexpr COLORREF kUserColour = 0x336699;
    CDesktopSnapshot m_Snapshot;
    CFakeDesktopShell m_Shell;
    std::string m_UserPicture;
    std::string m_OurPicture;
};

TEST_F(RenderToDesktopTest, PutsBackWallpaperStyleColourAndComposition)
{
    SetStyle("10");
    m_Shell.m_bComposition = true;
    CRecordingPresenter* pPresenter = nullptr;
    auto pDesktop = StartOverlay(&pPresenter);
    EXPECT_EQ(pPresenter->m_Keys, std::vector<COLORREF>{DesktopKeyColour});
    EXPECT_FALSE(m_Shell.m_bComposition);

    EXPECT_EQ(pDesktop->RestoreDesktop(), S_OK);
    pDesktop->RestoreComposition();
    EXPECT_EQ(CurrentWallpaper(), m_UserPicture);
    EXPECT_EQ(Style().Text(), "10");
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), kUserColour);
    EXPECT_TRUE(m_Shell.m_bComposition);

    // Start after Stop puts ours in again and the next restore still goes
    // back to what the user had at the first set-up.
    pDesktop->ApplyWallpaper();
    pDesktop->SuspendComposition();
    EXPECT_EQ(pDesktop->ApplyColorKey(), S_OK);
    EXPECT_EQ(CurrentWallpaper(), m_OurPicture);
    pDesktop->RestoreDesktop();
    pDesktop->RestoreComposition();
    EXPECT_EQ(CurrentWallpaper(), m_UserPicture);
    EXPECT_EQ(Style().Text(), "10");
    EXPECT_TRUE(m_Shell.m_bComposition);
}

TEST_F(RenderToDesktopTest, LeavesCompositionOffWhenTheUserHadItOff)
{
    m_Shell.m_bComposition = false;
    auto pDesktop = StartOverlay();
    pDesktop->RestoreDesktop();
    pDesktop->RestoreComposition();
    EXPECT_FALSE(m_Shell.m_bComposition);
    EXPECT_EQ(m_Shell.m_nCompositionSwitches, 0);
}

TEST_F(RenderToDesktopTest, AMissingStyleComesBackEmpty)
{
    SetStyle(nullptr);
    auto pDesktop = StartOverlay();
    pDesktop->RestoreDesktop();
    const RawUserValue style = Style();
    EXPECT_TRUE(style.m_bPresent);
    EXPECT_EQ(style.m_dwType, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(style.Text(), "");
}

TEST_F(RenderToDesktopTest, KeepsWhatTheUserChangedMeanwhile)
{
    SetStyle("0");
    auto pDesktop = StartOverlay();
    const std::string newPicture = TestEnv::RunPath("newer-wallpaper.bmp");
    WriteBitmap(newPicture, 0x00FF00);
    SetCurrentWallpaper(newPicture);
    SetDesktopColour(0x00AA00);
    pDesktop->RestoreDesktop();
    EXPECT_EQ(CurrentWallpaper(), newPicture);
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), static_cast<COLORREF>(0x00AA00));
    EXPECT_EQ(Style().Text(), "0");

    // A style the user chose stays too.
    auto pAgain = StartOverlay();
    SetStyle("6");
    pAgain->RestoreDesktop();
    EXPECT_EQ(Style().Text(), "6");
}

TEST_F(RenderToDesktopTest, RefusesTheKeyWithoutAPresenterAndRestoreWithoutSavedState)
{
    RenderToDesktop desktop(m_OurPicture, m_Shell);
    EXPECT_EQ(desktop.ApplyColorKey(), E_FAIL);
    EXPECT_EQ(desktop.RestoreDesktop(), E_FAIL);
    desktop.SetPresenter(std::make_unique<CRecordingPresenter>(false));
    EXPECT_FALSE(desktop.IsInitialized());
    EXPECT_EQ(desktop.ApplyColorKey(), E_FAIL);
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), kUserColour);

    // A presenter that cannot show the key leaves the desktop's colour alone.
    desktop.SaveDesktopState();
    desktop.SetPresenter(std::make_unique<CRecordingPresenter>(true, E_FAIL));
    desktop.SetManageBackgroundColour(true);
    EXPECT_EQ(desktop.ApplyColorKey(), E_FAIL);
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), kUserColour);
}

TEST_F(RenderToDesktopTest, TheExitPathRestoresThroughTheObjectThatSaved)
{
    m_Shell.m_bComposition = true;
    auto pDesktop = StartOverlay();
    RenderToDesktop::RestoreAtExit();
    EXPECT_EQ(CurrentWallpaper(), m_UserPicture);
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), kUserColour);
    EXPECT_TRUE(m_Shell.m_bComposition);
    // Twice does no harm.
    RenderToDesktop::RestoreAtExit();
    EXPECT_EQ(CurrentWallpaper(), m_UserPicture);

    // Once the object is gone there is nothing to restore through.
    pDesktop.reset();
    SetCurrentWallpaper(m_OurPicture);
    RenderToDesktop::RestoreAtExit();
    EXPECT_EQ(CurrentWallpaper(), m_OurPicture);
}
} // namespace
