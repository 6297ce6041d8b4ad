#include "Engine/CrashHandler.h"

#include "Engine/Log.h"
#include "Engine/Registry.h"

namespace
{
std::string g_CrashProductName;
CrashCallback g_pfnCrashCallback = nullptr;
CrashCallback g_pfnBeforeSendCallback = nullptr;

std::string FormatToday()
{
    char szDate[32] = {};
    GetDateFormatA(LOCALE_USER_DEFAULT, 0, nullptr, "ddMMyy", szDate, sizeof(szDate));
    return szDate;
}
} // namespace

void SetCrashProductName(const std::string& fullName)
{
    g_CrashProductName = fullName;
}

const std::string& GetCrashProductName()
{
    return g_CrashProductName;
}

void SetCrashCallback(CrashCallback pfnCallback)
{
    g_pfnCrashCallback = pfnCallback;
}

CrashCallback GetCrashCallback()
{
    return g_pfnCrashCallback;
}

void SetBeforeSendCallback(CrashCallback pfnCallback)
{
    g_pfnBeforeSendCallback = pfnCallback;
}

LONG WINAPI TopLevelExceptionFilter(EXCEPTION_POINTERS* /*pExceptionInfo*/)
{
    if (g_pfnCrashCallback)
        g_pfnCrashCallback();
    return 0;
}

void WriteErrorReportTime()
{
    HKEY hKey = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductSettingsKey(g_CrashProductName).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &hKey,
                        nullptr) != ERROR_SUCCESS)
        return;
    const std::string today = FormatToday();
    RegSetValueExA(hKey, "LastErrorReportTime", 0, REG_SZ, reinterpret_cast<const BYTE*>(today.c_str()),
                   static_cast<DWORD>(today.size() + 1));
    RegFlushKey(hKey);
    RegCloseKey(hKey);
}

void ShowCrashReportDialog(const std::vector<std::string>& files, const std::string& senderName)
{
    g_Log.SetMaxLines(-1);
    LogPrintf(&g_Log, "Crash report of %s:\n", senderName.c_str());
    for (const std::string& file : files)
        LogPrintf(&g_Log, " %s\n", file.c_str());
    ExitProcess(1);
}
