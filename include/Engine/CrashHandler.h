// What happens when the renderer crashes: the unhandled-exception filter
// writes a minidump, the crash hook restarts the program in report mode (at
// most once a day), and the report dialog of the restarted program mails the
// log and the dump to the maker. The shell installs them at start-up.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct ReportMailSettings;

typedef void (*CrashCallback)();

// The product whose settings key records the day of the last report.
void SetCrashProductName(const std::string& fullName);
const std::string& GetCrashProductName();
void SetCrashCallback(CrashCallback pfnCallback);
CrashCallback GetCrashCallback();

// A program that runs the shell under a test or a measurement ends the run
// itself on a crash: once it has taken crashes over with its own filter, the
// shell's start-up installs neither its filter nor its hooks, so a crash there
// never starts the program again in report mode.
void TakeOverCrashes(LPTOP_LEVEL_EXCEPTION_FILTER pfnFilter);
bool AreCrashesTakenOver();
// Called once a report was accepted by the mail server.
void SetReportSentCallback(CrashCallback pfnCallback);

// The dump of the last crash: "minidump.dmp" in the temporary folder.
std::string GetCrashDumpPath();

// Installed with SetUnhandledExceptionFilter: writes the minidump, then calls
// the crash hook. Returns 1 when the dump was written, else 0.
LONG WINAPI TopLevelExceptionFilter(EXCEPTION_POINTERS* pExceptionInfo);

// Writes the exception, the stack words above the stack pointer and the
// registers to the log, then calls the crash hook; returns 1.
LONG WINAPI LogExceptionInfo(EXCEPTION_POINTERS* pExceptionInfo);

// The crash hook: unless a report was sent today, starts this program again
// with "/SHOWEXCEPTION" (or offers the report here when that fails). Ends the
// process with exit code 1.
[[noreturn]] void OnCrash();

// The local day (today without one) as "ddMMyy", the form of
// LastErrorReportTime.
std::string FormatReportDay(const SYSTEMTIME* pDay = nullptr);
// LastErrorReportTime of the product key holds today: the crash hook then
// offers no report.
bool WasReportSentToday();
// Records today as LastErrorReportTime of the product key.
void WriteErrorReportTime();

// Mails the files that can be read under the sender name (blanks become
// underscores); calls the report-sent hook when the server accepted it. A
// report none of whose files can be read is not sent. A report that was not
// sent is logged with the reason.
bool SendCrashReport(const std::vector<std::string>& files, const std::string& senderName,
                     const ReportMailSettings& settings, std::string* pError = nullptr);

// Offers the report of the files to the user, sends it when asked to and
// ends the process with exit code 1.
[[noreturn]] void ShowCrashReportDialog(const std::vector<std::string>& files, const std::string& senderName);
INT_PTR CALLBACK CrashReportDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Resource and control identifiers of the report dialog.
const int IDD_CRASH_REPORT = 199;
const int IDC_CRASH_DONT_SEND = 200;
const int IDC_CRASH_SEND = 202;
