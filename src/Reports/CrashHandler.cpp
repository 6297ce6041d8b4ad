#include "Engine/CrashHandler.h"

#include "Engine/Log.h"
#include "Engine/MailMessage.h"
#include "Engine/Registry.h"

#include <dbghelp.h>

#include <cstdio>

namespace
{
std::string g_CrashProductName;
CrashCallback g_pfnCrashCallback = nullptr;
CrashCallback g_pfnReportSentCallback = nullptr;

const char* const kDumpFileName = "minidump.dmp";
const unsigned kStackLines = 40;
const unsigned kStackWordsPerLine = 10;

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

std::string ProgramPath()
{
    char szPath[MAX_PATH] = {};
    const DWORD dwLength = GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    return dwLength > 0 && dwLength < MAX_PATH ? std::string(szPath, dwLength) : std::string();
}

// A debug-help library shipped beside the program comes first (it may be
// newer than the system's); otherwise the system's own, by its full path, so
// that no file of that name in the current folder is loaded instead.
HMODULE LoadDebugHelp()
{
    const std::string program = ProgramPath();
    const size_t nSlash = program.find_last_of('\\');
    if (nSlash != std::string::npos)
        if (HMODULE hModule = LoadLibraryA((program.substr(0, nSlash + 1) + "DBGHELP.DLL").c_str()))
            return hModule;
    char szSystem[MAX_PATH] = {};
    const UINT nLength = GetSystemDirectoryA(szSystem, MAX_PATH);
    if (nLength == 0 || nLength >= MAX_PATH)
        return nullptr;
    return LoadLibraryA((std::string(szSystem, nLength) + "\\DBGHELP.DLL").c_str());
}

bool WriteMiniDump(EXCEPTION_POINTERS* pExceptionInfo)
{
    HMODULE hDebugHelp = LoadDebugHelp();
    if (!hDebugHelp)
        return false;
    auto pfnWriteDump = reinterpret_cast<MiniDumpWriteDumpFn>(
        reinterpret_cast<void*>(GetProcAddress(hDebugHelp, "MiniDumpWriteDump")));
    if (!pfnWriteDump)
        return false;
    HANDLE hFile = CreateFileA(GetCrashDumpPath().c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    MINIDUMP_EXCEPTION_INFORMATION exception = {};
    exception.ThreadId = GetCurrentThreadId();
    exception.ExceptionPointers = pExceptionInfo;
    exception.ClientPointers = FALSE;
    const BOOL bWritten = pfnWriteDump(GetCurrentProcess(), GetCurrentProcessId(), hFile, MiniDumpNormal,
                                       pExceptionInfo ? &exception : nullptr, nullptr, nullptr);
    CloseHandle(hFile);
    return bWritten != FALSE;
}

// "minidump.dmp" keeps its name; a log is attached as a text file.
std::string AttachmentName(const std::string& path)
{
    const size_t nSlash = path.find_last_of('\\');
    std::string name = nSlash == std::string::npos ? path : path.substr(nSlash + 1);
    const size_t nDot = name.find_last_of('.');
    if (nDot != std::string::npos && name.compare(nDot, std::string::npos, ".log") == 0)
        name.replace(nDot, std::string::npos, ".txt");
    return name;
}

void CenterOnPrimaryScreen(HWND hDlg)
{
    RECT rc = {};
    GetWindowRect(hDlg, &rc);
    const int x = static_cast<int>(GetSystemMetrics(SM_CXSCREEN) * 0.5f - (rc.right - rc.left) / 2);
    const int y = static_cast<int>(GetSystemMetrics(SM_CYSCREEN) * 0.5f - (rc.bottom - rc.top) / 2);
    SetWindowPos(hDlg, nullptr, x, y, 0, 0, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
}

// The stack words from the stack pointer up, but never past the committed
// memory that holds the stack pointer (the top of the thread's stack).
void LogStackWords(ULONG_PTR nStackPointer)
{
    MEMORY_BASIC_INFORMATION region = {};
    ULONG_PTR nBottom = 0, nTop = 0;
    if (VirtualQuery(reinterpret_cast<const void*>(nStackPointer), &region, sizeof(region)) == sizeof(region) &&
        region.State == MEM_COMMIT)
    {
        nBottom = reinterpret_cast<ULONG_PTR>(region.BaseAddress);
        nTop = nBottom + region.RegionSize;
    }
    LogPrintf(&g_Log, "Stack:\n");
    const ULONG_PTR* pWord = reinterpret_cast<const ULONG_PTR*>(nStackPointer);
    for (unsigned nLine = 0; nLine < kStackLines; ++nLine)
    {
        for (unsigned i = 0; i < kStackWordsPerLine; ++i, ++pWord)
        {
            const ULONG_PTR nAddress = reinterpret_cast<ULONG_PTR>(pWord);
            if (nAddress < nBottom || nAddress + sizeof(ULONG_PTR) > nTop)
            {
                LogPrintf(&g_Log, "\n\n");
                return;
            }
#ifdef _WIN64
            LogPrintf(&g_Log, "0x%016llx ", static_cast<unsigned long long>(*pWord));
#else
            LogPrintf(&g_Log, "0x%08x ", static_cast<unsigned>(*pWord));
#endif
        }
        LogPrintf(&g_Log, "\n");
    }
    LogPrintf(&g_Log, "\n");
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

void SetReportSentCallback(CrashCallback pfnCallback)
{
    g_pfnReportSentCallback = pfnCallback;
}

std::string GetCrashDumpPath()
{
    char szTemp[MAX_PATH] = {};
    const DWORD dwLength = GetTempPathA(MAX_PATH, szTemp);
    const std::string folder = dwLength > 0 && dwLength < MAX_PATH ? std::string(szTemp, dwLength) : ".\\";
    return folder + kDumpFileName;
}

LONG WINAPI TopLevelExceptionFilter(EXCEPTION_POINTERS* pExceptionInfo)
{
    const LONG nResult = WriteMiniDump(pExceptionInfo) ? 1 : 0;
    if (g_pfnCrashCallback)
        g_pfnCrashCallback();
    return nResult;
}

LONG WINAPI LogExceptionInfo(EXCEPTION_POINTERS* pExceptionInfo)
{
    g_Log.SetMaxLines(-1);
    const EXCEPTION_RECORD* pRecord = pExceptionInfo->ExceptionRecord;
    const CONTEXT* pContext = pExceptionInfo->ContextRecord;
    LogPrintf(&g_Log, "Exception Address: <0x%llx>\n",
              static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(pRecord->ExceptionAddress)));
    LogPrintf(&g_Log, "Exception Code: %x\n", static_cast<unsigned>(pRecord->ExceptionCode));
#ifdef _WIN64
    LogStackWords(static_cast<ULONG_PTR>(pContext->Rsp));
    LogPrintf(&g_Log, "Registers: \n");
    LogPrintf(&g_Log, "RAX: 0x%llx\tRBX: 0x%llx\tRCX: 0x%llx\tRDX: 0x%llx\n", pContext->Rax, pContext->Rbx,
              pContext->Rcx, pContext->Rdx);
    LogPrintf(&g_Log, "RDI: 0x%llx\tRSI: 0x%llx\tRBP: 0x%llx\tRIP: 0x%llx\tRSP: 0x%llx\n", pContext->Rdi,
              pContext->Rsi, pContext->Rbp, pContext->Rip, pContext->Rsp);
#else
    LogStackWords(static_cast<ULONG_PTR>(pContext->Esp));
    LogPrintf(&g_Log, "Registers: \n");
    LogPrintf(&g_Log, "EAX: 0x%x\tEBX: 0x%x\tECX: 0x%x\tEDX: 0x%x\n", static_cast<unsigned>(pContext->Eax),
              static_cast<unsigned>(pContext->Ebx), static_cast<unsigned>(pContext->Ecx),
              static_cast<unsigned>(pContext->Edx));
    LogPrintf(&g_Log, "EDI: 0x%x\tESI: 0x%x\tEBP: 0x%x\tEIP: 0x%x\tESP: 0x%x\n", static_cast<unsigned>(pContext->Edi),
              static_cast<unsigned>(pContext->Esi), static_cast<unsigned>(pContext->Ebp),
              static_cast<unsigned>(pContext->Eip), static_cast<unsigned>(pContext->Esp));
#endif
    LogPrintf(&g_Log, "SegCS: 0x%x\tSegDS: 0x%x\tFlags: 0x%x\n", static_cast<unsigned>(pContext->SegCs),
              static_cast<unsigned>(pContext->SegDs), static_cast<unsigned>(pContext->EFlags));
    if (g_pfnCrashCallback)
        g_pfnCrashCallback();
    return 1;
}

void OnCrash()
{
    if (WasReportSentToday())
        ExitProcess(1);
    const std::string program = ProgramPath();
    if (program.empty())
        ExitProcess(1);
    std::string commandLine = "\"" + program + "\" /SHOWEXCEPTION";
    const std::string logPath = g_Log.GetFileName();
    // The new process reads and mails the log.
    g_Log.Close();
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process = {};
    if (CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process))
    {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        ExitProcess(1);
    }
    ShowCrashReportDialog({logPath, GetCrashDumpPath()}, g_CrashProductName);
}

std::string FormatReportDay(const SYSTEMTIME* pDay)
{
    char szDate[32] = {};
    GetDateFormatA(LOCALE_USER_DEFAULT, 0, pDay, "ddMMyy", szDate, sizeof(szDate));
    return szDate;
}

bool WasReportSentToday()
{
    std::string stored;
    ReadRegistryString(HKEY_LOCAL_MACHINE, ProductSettingsKey(g_CrashProductName).c_str(), "LastErrorReportTime",
                       &stored, true);
    return !stored.empty() && stored == FormatReportDay();
}

void WriteErrorReportTime()
{
    HKEY hKey = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductSettingsKey(g_CrashProductName).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &hKey,
                        nullptr) != ERROR_SUCCESS)
        return;
    const std::string today = FormatReportDay();
    RegSetValueExA(hKey, "LastErrorReportTime", 0, REG_SZ, reinterpret_cast<const BYTE*>(today.c_str()),
                   static_cast<DWORD>(today.size() + 1));
    RegFlushKey(hKey);
    RegCloseKey(hKey);
}

bool SendCrashReport(const std::vector<std::string>& files, const std::string& senderName,
                     const ReportMailSettings& settings, std::string* pError)
{
    std::string sender = senderName;
    for (char& c : sender)
        if (c == ' ')
            c = '_';
    CMailMessage message;
    message.SetTo(settings.supportAddress);
    message.SetFrom(sender, settings.senderAddress);
    message.SetSubject("Crash report data");
    message.SetDate(FormatMailDate());
    message.SetMessageId(MakeMessageId(settings.senderAddress));
    size_t nAttached = 0;
    for (const std::string& path : files)
        nAttached += message.AddAttachment(path, AttachmentName(path)) ? 1 : 0;
    // The day counts only for a report that went out: after a failed send
    // the next crash offers it again.
    std::string error = "none of its files could be read";
    if (nAttached == 0 || !message.Send(settings, &error))
    {
        LogPrintf(&g_Log, "Crash report was not sent: %s\n", error.c_str());
        if (pError)
            *pError = error;
        return false;
    }
    if (g_pfnReportSentCallback)
        g_pfnReportSentCallback();
    return true;
}

INT_PTR CALLBACK CrashReportDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM /*lParam*/)
{
    switch (uMsg)
    {
    case WM_INITDIALOG:
        CenterOnPrimaryScreen(hDlg);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam))
        {
        case IDC_CRASH_SEND:
            EndDialog(hDlg, IDC_CRASH_SEND);
            return TRUE;
        case IDC_CRASH_DONT_SEND:
        case IDCANCEL:
            EndDialog(hDlg, IDC_CRASH_DONT_SEND);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_CLOSE:
        EndDialog(hDlg, IDC_CRASH_DONT_SEND);
        return TRUE;
    default:
        return FALSE;
    }
}

void ShowCrashReportDialog(const std::vector<std::string>& files, const std::string& senderName)
{
    const INT_PTR nChoice = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_CRASH_REPORT), nullptr,
                                            CrashReportDlgProc, 0);
    if (nChoice == IDC_CRASH_SEND)
    {
        SendCrashReport(files, senderName, LoadReportMailSettings(g_CrashProductName));
    }
    ExitProcess(1);
}
