// Failed internal checks: one log line naming the source file and line, then
// the program's error callback when one is installed (the shell's ends the
// program).
#pragma once

typedef void (*ErrorCallback)();

extern ErrorCallback g_pfnErrorCallback;

// Logs "Error in <file>, line <line>" and calls g_pfnErrorCallback if set.
void ReportFailedCheck(const char* pszFile, unsigned nLine);

// Logs only: for checks whose failure the caller handles itself.
void LogFailedCheck(const char* pszFile, unsigned nLine);
