// A test program for the runner's own test (RunnerSelfTest.sh), which picks
// its case with TORVELLA_RUNNER_CASE:
//   ends-before-initializers  it ends with Wine's exit code of a crash before
//                             any initializer of its own has run;
//   crash-in-constructor      a global constructor fails to load a DLL (Wine
//                             says so) and then crashes;
//   end-early                 its test ends the process half-way;
//   anything else             its test passes.
// The first two happen on the first start only (the file that
// TORVELLA_RUNNER_STARTED_WIN names tells a later start), as a start-up
// fault that a second start would hide. Every start adds a line to the file
// TORVELLA_RUNNER_STARTS_WIN.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace
{
// Only the system is called before the C runtime is set up.
std::string Variable(const char* pszName)
{
    char szValue[MAX_PATH] = {};
    const DWORD dwLength = GetEnvironmentVariableA(pszName, szValue, MAX_PATH);
    return dwLength > 0 && dwLength < MAX_PATH ? std::string(szValue) : std::string();
}

void AppendLine(const std::string& path)
{
    HANDLE hFile = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    DWORD dwWritten = 0;
    WriteFile(hFile, "started\n", 8, &dwWritten, nullptr);
    CloseHandle(hFile);
}

// True on the first start of the case only, which it marks.
bool IsFirstStartOf(const char* pszCase)
{
    if (Variable("TORVELLA_RUNNER_CASE") != pszCase)
        return false;
    const std::string started = Variable("TORVELLA_RUNNER_STARTED_WIN");
    if (GetFileAttributesA(started.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    AppendLine(started);
    return true;
}

// Runs when Wine attaches the process, before the C runtime and every
// initializer of the program.
void NTAPI OnProcessAttach(PVOID, DWORD dwReason, PVOID)
{
    if (dwReason != DLL_PROCESS_ATTACH)
        return;
    AppendLine(Variable("TORVELLA_RUNNER_STARTS_WIN"));
    if (IsFirstStartOf("ends-before-initializers"))
        ExitProcess(5);
}
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK g_pfnOnProcessAttach = OnProcessAttach;

struct CFailingStart
{
    CFailingStart()
    {
        if (!IsFirstStartOf("crash-in-constructor"))
            return;
        if (HMODULE hModule = LoadLibraryA("RunnerNeedsAbsent.dll"))
            FreeLibrary(hModule);
        *static_cast<volatile int*>(nullptr) = 1;
    }
} g_FailingStart;

TEST(RunnerCase, RunsToItsEnd)
{
    if (Variable("TORVELLA_RUNNER_CASE") == "end-early")
        ExitProcess(0);
    SUCCEED();
}
} // namespace
