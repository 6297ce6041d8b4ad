// The settings dialog in each language of the table: every text fits its
// control, and a picture of each is kept with the run's screens.
#include "Settings/SettingsTestSupport.h"

#include "Harness/GraphicsTestUtil.h"
#include "Harness/ScreenCapture.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
using namespace SettingsTest;

// A capture as a BMP file.
void WriteBmp(const std::string& path, const std::vector<TestEnv::Rgb>& pixels, int width, int height)
{
    std::vector<D3DCOLOR> colours;
    for (const TestEnv::Rgb& p : pixels)
        colours.push_back(D3DCOLOR_XRGB(p.r, p.g, p.b));
    const std::vector<BYTE> bytes = GraphicsTest::MakeBmp(width, height, colours);
    if (FILE* pFile = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(bytes.data(), 1, bytes.size(), pFile);
        std::fclose(pFile);
    }
}

// The room a control leaves for its text, in pixels; 0 for controls whose
// text the user does not read from the control itself.
int TextRoom(HWND hControl)
{
    char szClass[64] = {};
    GetClassNameA(hControl, szClass, sizeof(szClass));
    RECT rc;
    GetClientRect(hControl, &rc);
    const LONG style = GetWindowLongA(hControl, GWL_STYLE);
    if (lstrcmpiA(szClass, "Static") == 0)
        return rc.right;
    if (lstrcmpiA(szClass, "Button") != 0)
        return 0;
    switch (style & BS_TYPEMASK)
    {
    case BS_AUTOCHECKBOX:
    case BS_CHECKBOX:
        return rc.right - GetSystemMetrics(SM_CXMENUCHECK) - 4;
    case BS_GROUPBOX:
        return rc.right - 16;
    default:
        return rc.right - 8;
    }
}

class SettingsScreens : public DialogFixture, public testing::WithParamInterface<const char*>
{
};

TEST_P(SettingsScreens, EveryTextFitsItsControl)
{
    const std::string language = GetParam();
    WriteMachine("Language", "3: " + language);
    WriteMachine("UsePlaylist", "2: 1");
    Open();
    HWND hDialog = m_pDialog->m_hWnd;
    ASSERT_TRUE(hDialog);
    ASSERT_EQ(g_Languages.GetLanguageTag(), language);
    SetWindowPos(hDialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    Pump();

    HDC hDC = GetDC(hDialog);
    int nChecked = 0;
    for (HWND hChild = GetTopWindow(hDialog); hChild; hChild = GetWindow(hChild, GW_HWNDNEXT))
    {
        const int nRoom = TextRoom(hChild);
        wchar_t szText[512] = {};
        GetWindowTextW(hChild, szText, 512);
        if (nRoom == 0 || !szText[0])
            continue;
        // Shown in the language's own letters, not as bytes of another code
        // page: a Russian text holds Cyrillic.
        if (language == "ru" && GetDlgCtrlID(hChild) == IDC_ENABLE_SOUNDS)
        {
            EXPECT_GE(szText[0], 0x400) << "not Cyrillic";
        }
        HGDIOBJ hOld = SelectObject(hDC, reinterpret_cast<HGDIOBJ>(SendMessageA(hChild, WM_GETFONT, 0, 0)));
        SIZE size = {};
        GetTextExtentPoint32W(hDC, szText, lstrlenW(szText), &size);
        SelectObject(hDC, hOld);
        // A disabled text is drawn once more a pixel to the right.
        char szShown[1024] = {};
        WideCharToMultiByte(CP_UTF8, 0, szText, -1, szShown, sizeof(szShown), nullptr, nullptr);
        EXPECT_LE(size.cx + 2, nRoom) << language << ": \"" << szShown << "\" (control " << GetDlgCtrlID(hChild)
                                      << ")";
        ++nChecked;
    }
    ReleaseDC(hDialog, hDC);
    EXPECT_GE(nChecked, 25);

    RECT rc;
    GetWindowRect(hDialog, &rc);
    const int nWidth = rc.right - rc.left, nHeight = rc.bottom - rc.top;
    std::vector<TestEnv::Rgb> pixels;
    // The dialog's face is drawn once it has grey in its middle.
    const bool bShown = TestEnv::CaptureScreenUntil(
        rc.left, rc.top, nWidth, nHeight,
        [&](const std::vector<TestEnv::Rgb>& p) {
            const TestEnv::Rgb c = TestEnv::MeanColour(p, nWidth, nWidth / 2, nHeight - 20, 8, 4);
            return c.r > 150 && c.r == c.g;
        },
        &pixels);
    EXPECT_TRUE(bShown) << language;
    if (!pixels.empty())
        WriteBmp(TestEnv::ScreensFolder() + "\\SettingsDialog_" + language + ".bmp", pixels, nWidth, nHeight);
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingsScreens, testing::Values("ru", "en", "de", "fr"));
} // namespace
