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

// What a program returns when it ran no test, because it has none or all of
// them are disabled, skipped or filtered out: ctest reports it as skipped,
// not as passed (the programs' SKIP_RETURN_CODE). It proved nothing.
const int kNothingRanExitCode = 77;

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

// Wine brought the program this far: the runner starts a program again only
// when Wine failed to start it, never once code of the program ran. The mark
// is made by the C runtime's initializers, which run before every C++
// constructor of the program and its libraries (and their sections sort
// after the runtime's own), so that a crash in a global constructor is a
// crash of the program. Only the system is called here: nothing of the
// program is built yet.
int MarkTheStart()
{
    const char* const pszName = "TORVELLA_TEST_START_FILE_WIN";
    char szPath[MAX_PATH] = {};
    const DWORD dwLength = GetEnvironmentVariableA(pszName, szPath, MAX_PATH);
    if (dwLength == 0 || dwLength >= MAX_PATH)
        return 0;
    HANDLE hFile = CreateFileA(szPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile != INVALID_HANDLE_VALUE)
        CloseHandle(hFile);
    // Programs the tests start do not mark it in the test's place.
    SetEnvironmentVariableA(pszName, nullptr);
    _putenv("TORVELLA_TEST_START_FILE_WIN=");
    return 0;
}
__attribute__((section(".CRT$XIB"), used)) int (*const g_pfnMarkTheStart)() = MarkTheStart;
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

    // Where the end of the run is marked; taken out of the environment so
    // that a program the tests start cannot mark it in the test's place.
    std::string endFile;
    if (const char* pszEndFile = std::getenv("TORVELLA_TEST_END_FILE_WIN"))
    {
        endFile = pszEndFile;
        SetEnvironmentVariableA("TORVELLA_TEST_END_FILE_WIN", nullptr);
        _putenv("TORVELLA_TEST_END_FILE_WIN=");
    }

    int result = RUN_ALL_TESTS();
    if (hHook)
        UnhookWindowsHookEx(hHook);
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (result == 0 && !testing::GTEST_FLAG(list_tests) && unit.successful_test_count() == 0)
    {
        std::fprintf(stderr, "No test of this program ran: %d disabled, %d skipped.\n", unit.disabled_test_count(),
                     unit.skipped_test_count());
        result = kNothingRanExitCode;
    }
    if (bNoWindow && !g_FirstWindowClass.empty())
    {
        std::fprintf(stderr,
                     "This test program is declared NO_WINDOW but opened a window (class \"%s\"): drop NO_WINDOW "
                     "from its torvella_test line so that it runs alone on the desktop.\n",
                     g_FirstWindowClass.c_str());
        result = 1;
    }
    // The run came to its end: a program that dies on the way (a stack
    // overflow ends a Wine process with code 0) leaves no such mark, and the
    // runner fails it.
    if (!endFile.empty())
        if (FILE* pEnd = std::fopen(endFile.c_str(), "w"))
        {
            std::fprintf(pEnd, "%d\n", result);
            std::fclose(pEnd);
        }
    return result;
}
