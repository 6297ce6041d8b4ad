// Entry of every test program. Output goes straight through so that a test
// that dies under Wine still shows how far it came.
#include "Harness/CrashGuard.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// Class of the first top-level window this thread created, empty while there
// is none. Message-only windows (COM's among them) have the message parent and
// are nobody's business on the desktop.
std::string g_FirstWindowClass;

LRESULT CALLBACK WatchWindowCreation(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HCBT_CREATEWND && g_FirstWindowClass.empty())
    {
        const CBT_CREATEWNDA* pCreate = reinterpret_cast<const CBT_CREATEWNDA*>(lParam);
        const HWND hParent = pCreate->lpcs->hwndParent;
        if (!hParent || hParent == GetDesktopWindow())
        {
            char szClass[256] = "";
            GetClassNameA(reinterpret_cast<HWND>(wParam), szClass, sizeof(szClass));
            g_FirstWindowClass = szClass[0] ? szClass : "(unnamed)";
        }
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

std::string RunningTest()
{
    const testing::TestInfo* pTest = testing::UnitTest::GetInstance()->current_test_info();
    return pTest ? std::string(pTest->test_suite_name()) + "." + pTest->name() : std::string();
}
} // namespace

int main(int argc, char** argv)
{
    // No error boxes: a failing test must end, not wait for a click.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
    testing::InitGoogleTest(&argc, argv);
    TestHarness::EndRunOnCrash(argc > 0 ? argv[0] : "test program", RunningTest);

    // A program declared windowless runs beside others on the shared desktop:
    // hold it to that.
    const char* pszNoWindow = std::getenv("TORVELLA_TEST_NO_WINDOW");
    const bool bNoWindow = pszNoWindow && std::string(pszNoWindow) == "1";
    HHOOK hHook = bNoWindow ? SetWindowsHookExA(WH_CBT, WatchWindowCreation, nullptr, GetCurrentThreadId()) : nullptr;

    int result = RUN_ALL_TESTS();
    if (hHook)
        UnhookWindowsHookEx(hHook);
    if (bNoWindow && !g_FirstWindowClass.empty())
    {
        std::fprintf(stderr,
                     "This test program is declared NO_WINDOW but opened a window (class \"%s\"): drop NO_WINDOW "
                     "from its torvella_test line so that it runs alone on the desktop.\n",
                     g_FirstWindowClass.c_str());
        result = 1;
    }
    return result;
}
