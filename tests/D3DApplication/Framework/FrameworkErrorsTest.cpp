/*
 * Checks how a failed start is reported: the message text, the box that shows it and the exit code
 * of the process. The text cases compare GetErrorMessageText with a table, using a marking hook to
 * reveal which parts were translated. The box tests block in ShowErrorMessageBox while a helper
 * thread finds the box by its caption, reads it and presses OK, so each test uses its own caption.
 * The last test does the same to a child process and then reads its exit code.
 */
#include "Engine/FrameworkErrors.h"

#include "Harness/TestWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{
const char* const kClosing = "\n\nThis screensaver will now exit.";

// Marks translated texts so a test can see which ones went through the hook.
std::string Bracket(const std::string& text)
{
    return "[" + text + "]";
}

// The body leaves out the closing sentence, which the test appends itself.
struct TextCase
{
    HRESULT hr;
    std::string body; // as shown, translation marks included
};

class ErrorTextTest : public testing::TestWithParam<TextCase>
{
};

// The closing sentence is expected in brackets for every code, even where the body is shown
// untranslated.
TEST_P(ErrorTextTest, BuildsBoxText)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(GetErrorMessageText(c.hr, Bracket), c.body + "\n\n[This screensaver will now exit.]");
}

const std::string kGeneric = "Generic application error. Enable\ndebug output for detailed information.";

// Bodies without brackets must bypass the hook. The last three codes, S_OK among them, share the
// generic text.
INSTANTIATE_TEST_SUITE_P(
    CodeTable, ErrorTextTest,
    testing::Values(
        TextCase{D3DAPPERR_NODIRECT3D, "Could not initialize Direct3D. You may\nwant to check that the latest version "
                                       "of\nDirectX is correctly installed on your\nsystem"},
        TextCase{D3DAPPERR_NOCOMPATIBLEDEVICES, "[Could not find any compatible Direct3D devices.\nPlease refer to " +
                                                    std::string(g_szMakerHelpPage) + "]"},
        TextCase{D3DAPPERR_NOHARDWAREDEVICE, "[No hardware-accelerated Direct3D devices were found.\nPlease refer to " +
                                                 std::string(g_szMakerHelpPage) + "]"},
        TextCase{D3DAPPERR_NOWINDOWEDHAL, "Your Direct3D hardware accelerator cannot\nrender into a window.\n"},
        TextCase{D3DAPPERR_MEDIANOTFOUND, "Could not load required media."},
        TextCase{D3DAPPERR_RESETFAILED, "Could not reset the Direct3D device."},
        TextCase{D3DAPPERR_WALLPAPERFAILED,
                 "[Could not initialize wallpaper mode. Please write us at " + std::string(g_szMakerSupportMail) + "]"},
        TextCase{E_OUTOFMEMORY, "[Not enough memory.]"},
        TextCase{static_cast<HRESULT>(0x8876017C), "[Not enough video memory for selected mode.]"},
        TextCase{D3DAPPERR_NOWINDOW, kGeneric}, TextCase{E_FAIL, kGeneric}, TextCase{S_OK, kGeneric}));

TEST(ErrorText, WithoutTranslationHookShowsEnglish)
{
    EXPECT_EQ(GetErrorMessageText(D3DAPPERR_MEDIANOTFOUND, nullptr), std::string("Could not load required media.") +
                                                                        kClosing);
}

// Reads a window's text the way that works across processes too.
std::string WindowText(HWND hWnd)
{
    // WM_GETTEXT is marshalled by the system between processes, whereas GetWindowTextA cannot read
    // a control owned by another process. The zeroed buffer yields an empty string if nothing is
    // written.
    char szText[1024] = {};
    SendMessageA(hWnd, WM_GETTEXT, sizeof(szText), reinterpret_cast<LPARAM>(szText));
    return szText;
}

// Waits for the message box with this caption, reads its text and presses OK
// the way a user would, from outside the thread that shows it.
std::string CloseBoxFromOutside(const char* pszCaption)
{
    // 500 tries with 20 ms sleeps give up after about ten seconds; the "<no box>" result then
    // fails the caller's text comparison.
    for (int i = 0; i < 500; ++i)
    {
        // #32770 is the system's window class for dialogs, message boxes included.
        HWND hBox = FindWindowA("#32770", pszCaption);
        if (hBox)
        {
            // The text is the box's only static control with the id 0xFFFF.
            std::string text = WindowText(GetDlgItem(hBox, 0xFFFF));
            // The text has to be read before this, since the box disappears once it handles IDOK.
            PostMessageA(hBox, WM_COMMAND, IDOK, 0);
            return text;
        }
        Sleep(20);
    }
    return "<no box>";
}

// Provides a main window that counts the close requests it receives.
class ErrorBoxTest : public testing::Test
{
protected:
    static LRESULT CALLBACK WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_CLOSE)
        {
            // Swallowed here because DefWindowProcA would destroy the window, which TearDown does
            // itself.
            ++s_nCloses;
            return 0;
        }
        return DefWindowProcA(hWnd, msg, wParam, lParam);
    }

    void SetUp() override
    {
        s_nCloses = 0;
        m_hMainWnd = TestEnv::CreateTestWindow("ErrorBoxTestMain", WndProc);
        ASSERT_NE(m_hMainWnd, nullptr);
    }

    void TearDown() override
    {
        DestroyWindow(m_hMainWnd);
    }

    // Static because the window procedure has no fixture instance; SetUp resets it so counts don't
    // leak between tests.
    static int s_nCloses;
    HWND m_hMainWnd = nullptr;
};

int ErrorBoxTest::s_nCloses = 0;

TEST_F(ErrorBoxTest, ShowsTextStopsRenderingAndClosesMainWindow)
{
    std::string seen;
    // Must be running before the box opens, because ShowErrorMessageBox returns only after the box
    // is dismissed.
    std::thread user([&] { seen = CloseBoxFromOutside("Error box with window"); });
    bool bRenderActive = true;
    HRESULT hr = ShowErrorMessageBox(D3DAPPERR_NODIRECT3D, "Error box with window", m_hMainWnd, &bRenderActive,
                                     nullptr);
    // The box can close before the helper has stored its result, so seen may be read only after
    // the join.
    user.join();
    EXPECT_EQ(hr, D3DAPPERR_NODIRECT3D);
    EXPECT_EQ(seen, GetErrorMessageText(D3DAPPERR_NODIRECT3D, nullptr));
    EXPECT_FALSE(bRenderActive);
    // Lets a close request still waiting in the queue reach WndProc before the count is checked.
    TestEnv::PumpMessages();
    EXPECT_EQ(s_nCloses, 1);
}

// With a null window the render flag must stay true as well, although a pointer to it is passed.
TEST_F(ErrorBoxTest, WithoutMainWindowNothingIsClosed)
{
    std::string seen;
    std::thread user([&] { seen = CloseBoxFromOutside("Error box alone"); });
    bool bRenderActive = true;
    HRESULT hr = ShowErrorMessageBox(E_OUTOFMEMORY, "Error box alone", nullptr, &bRenderActive, Bracket);
    user.join();
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(seen, "[Not enough memory.]\n\n[This screensaver will now exit.]");
    EXPECT_TRUE(bRenderActive);
    TestEnv::PumpMessages();
    EXPECT_EQ(s_nCloses, 0);
}

// A whole program whose start fails: the user sees the box, and whoever
// started the program learns from the exit code that it did not run.
TEST(FailedStart, ShowsBoxThenExitsNonZero)
{
    char szPath[MAX_PATH];
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string dir(szPath);
    // Keeps the trailing backslash, so the child is looked up in the test program's own directory.
    dir.erase(dir.find_last_of('\\') + 1);
    // The quotes keep a path with spaces and the caption as single arguments; the child parses the
    // middle one as hexadecimal.
    std::string command = "\"" + dir + "ErrorBoxChild.exe\" 82000005 \"Failed start box\"";

    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    std::string seen = CloseBoxFromOutside("Failed start box");
    // The exit code is final only once the process has ended; before that GetExitCodeProcess
    // reports STILL_ACTIVE.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    DWORD dwExitCode = 0;
    GetExitCodeProcess(pi.hProcess, &dwExitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(seen, GetErrorMessageText(D3DAPPERR_NOHARDWAREDEVICE, nullptr));
    EXPECT_EQ(dwExitCode, FailedStartExitCode);
}
} // namespace
