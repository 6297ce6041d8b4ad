// The settings dialog in each language of the table: every text fits its
// control, and a picture of each is kept with the run's screens.
#include "Settings/SettingsTestSupport.h"

#include "Harness/GraphicsTestUtil.h"
#include "Harness/ScreenCapture.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <climits>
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

// The room a control leaves for its text, in pixels, as the control lays it
// out in its own client area; 0 for controls whose text the user does not
// read from the control itself.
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
    {
        // The box, a gap of half a digit in the control's font, and the
        // pixel the text keeps free for the focus frame.
        HDC hDC = GetDC(hControl);
        HGDIOBJ hOld = SelectObject(hDC, reinterpret_cast<HGDIOBJ>(SendMessageA(hControl, WM_GETFONT, 0, 0)));
        INT nDigit = 0;
        GetCharWidth32W(hDC, L'0', L'0', &nDigit);
        const int nBox = 12 * GetDeviceCaps(hDC, LOGPIXELSX) / 96 + 1;
        SelectObject(hDC, hOld);
        ReleaseDC(hControl, hDC);
        return rc.right - nBox - nDigit / 2 - 1;
    }
    case BS_GROUPBOX:
        return rc.right - 16;
    default:
        return rc.right - 8;
    }
}

// How far the text's ink reaches, drawn in the control's own font as the
// control draws it: a disabled button draws its label through a bitmap of
// one bit a pixel, where the glyphs come out wider than on the screen, and
// once more a pixel to the right for the raised look.
int InkWidth(HWND hControl, const wchar_t* pszText)
{
    char szClass[64] = {};
    GetClassNameA(hControl, szClass, sizeof(szClass));
    const bool bMonochrome = lstrcmpiA(szClass, "Button") == 0 && !IsWindowEnabled(hControl);
    HDC hScreen = GetDC(hControl);
    HDC hDC = CreateCompatibleDC(hScreen);
    HGDIOBJ hOldFont = SelectObject(hDC, reinterpret_cast<HGDIOBJ>(SendMessageA(hControl, WM_GETFONT, 0, 0)));
    SIZE extent = {};
    GetTextExtentPoint32W(hDC, pszText, lstrlenW(pszText), &extent);
    const int nWidth = extent.cx + 32, nHeight = extent.cy + 4;
    HBITMAP hBitmap =
        bMonochrome ? CreateBitmap(nWidth, nHeight, 1, 1, nullptr) : CreateCompatibleBitmap(hScreen, nWidth, nHeight);
    HGDIOBJ hOldBitmap = SelectObject(hDC, hBitmap);
    RECT rc = {0, 0, nWidth, nHeight};
    FillRect(hDC, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(hDC, TRANSPARENT);
    SetTextColor(hDC, RGB(0, 0, 0));
    TextOutW(hDC, 0, 0, pszText, lstrlenW(pszText));
    int nInk = 0;
    for (int x = nWidth - 1; x >= 0 && nInk == 0; --x)
        for (int y = 0; y < nHeight; ++y)
            if (GetPixel(hDC, x, y) != RGB(255, 255, 255))
            {
                nInk = x + 1;
                break;
            }
    SelectObject(hDC, hOldBitmap);
    SelectObject(hDC, hOldFont);
    DeleteObject(hBitmap);
    DeleteDC(hDC);
    ReleaseDC(hControl, hScreen);
    return nInk + (bMonochrome ? 1 : 0);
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
        const int nInk = InkWidth(hChild, szText);
        char szShown[1024] = {};
        WideCharToMultiByte(CP_UTF8, 0, szText, -1, szShown, sizeof(szShown), nullptr, nullptr);
        EXPECT_LE(nInk, nRoom) << language << ": \"" << szShown << "\" (control " << GetDlgCtrlID(hChild) << ")";
        ++nChecked;
    }
    EXPECT_GE(nChecked, 25);

    // The dialog is 356 x 290 dialog units and holds every control, leaving
    // no more room right of them than left of them.
    RECT rcClient, rcControls = {LONG_MAX, LONG_MAX, 0, 0};
    GetClientRect(hDialog, &rcClient);
    for (HWND hChild = GetTopWindow(hDialog); hChild; hChild = GetWindow(hChild, GW_HWNDNEXT))
    {
        RECT rcChild;
        GetWindowRect(hChild, &rcChild);
        MapWindowPoints(nullptr, hDialog, reinterpret_cast<POINT*>(&rcChild), 2);
        UnionRect(&rcControls, &rcControls, &rcChild);
    }
    RECT rcUnits = {0, 0, 356, 290};
    MapDialogRect(hDialog, &rcUnits);
    EXPECT_EQ(rcClient.right, rcUnits.right) << language;
    EXPECT_EQ(rcClient.bottom, rcUnits.bottom) << language;
    EXPECT_LE(rcControls.bottom, rcClient.bottom) << language;
    EXPECT_LE(rcClient.right - rcControls.right, rcControls.left + 1) << language;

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
