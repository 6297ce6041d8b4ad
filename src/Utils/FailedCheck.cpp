#include "Engine/FailedCheck.h"

#include "Engine/Log.h"

ErrorCallback g_pfnErrorCallback = nullptr;

void LogFailedCheck(const char* pszFile, unsigned nLine)
{
    LogPrintf(&g_Log, "Error in %s, line %u\n", pszFile, nLine);
}

void ReportFailedCheck(const char* pszFile, unsigned nLine)
{
    LogFailedCheck(pszFile, nLine);
    if (g_pfnErrorCallback)
        g_pfnErrorCallback();
}
