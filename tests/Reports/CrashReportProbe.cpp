// A program that crashes on purpose, with the crash handler installed as the
// renderer installs it: the crash test starts it and watches the dump, the
// restart in report mode, the dialog and the mail. Its product name, log
// path and temporary folder come from the environment the test gives it, and
// pass on to the restarted instance.
#include "Engine/CrashHandler.h"
#include "Engine/Log.h"

#include <windows.h>

#include <string>

namespace
{
std::string Environment(const char* pszName)
{
    char szValue[MAX_PATH] = {};
    const DWORD dwLength = GetEnvironmentVariableA(pszName, szValue, MAX_PATH);
    return dwLength > 0 && dwLength < MAX_PATH ? std::string(szValue, dwLength) : std::string();
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // The dump goes to the temporary folder: the test's own.
    const std::string temp = Environment("TORVELLA_PROBE_TEMP");
    SetEnvironmentVariableA("TMP", temp.c_str());
    SetEnvironmentVariableA("TEMP", temp.c_str());
    const std::string product = Environment("TORVELLA_PROBE_PRODUCT");
    const std::string logPath = Environment("TORVELLA_PROBE_LOG");
    SetCrashProductName(product);
    SetReportSentCallback(WriteErrorReportTime);
    if (std::string(GetCommandLineA()).find("/SHOWEXCEPTION") != std::string::npos)
        ShowCrashReportDialog({logPath, GetCrashDumpPath()}, product);

    g_Log.Open(logPath.c_str());
    LogPrintf(&g_Log, "Probe running before its crash\n");
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(TopLevelExceptionFilter);
    SetCrashCallback(OnCrash);

    volatile int* volatile pNowhere = nullptr;
    *pNowhere = 1;
    return 0;
}
