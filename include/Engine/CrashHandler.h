// What happens when the renderer crashes: the unhandled-exception filter,
// the crash hook that ends (and later restarts) the program, the hook run
// before a report is sent, and the report dialog of the restarted program.
// The shell installs them at start-up.
//
// For now the filter only calls the crash hook, and the report dialog logs
// what it would attach and ends the process; the minidump, the restart and
// the mail come with the full crash report.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

typedef void (*CrashCallback)();

// The product whose settings key records the day of the last report.
void SetCrashProductName(const std::string& fullName);
const std::string& GetCrashProductName();
void SetCrashCallback(CrashCallback pfnCallback);
CrashCallback GetCrashCallback();
void SetBeforeSendCallback(CrashCallback pfnCallback);

// Installed with SetUnhandledExceptionFilter: calls the crash hook; returns 0
// (no dump was written) when the hook returns.
LONG WINAPI TopLevelExceptionFilter(EXCEPTION_POINTERS* pExceptionInfo);

// Records today ("ddMMyy") as LastErrorReportTime of the product key.
void WriteErrorReportTime();

// Offers the report of the files to the user under the sender name and ends
// the process with exit code 1.
[[noreturn]] void ShowCrashReportDialog(const std::vector<std::string>& files, const std::string& senderName);
