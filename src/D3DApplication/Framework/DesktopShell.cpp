// The desktop's windows on Windows, and the search for the window the
// wallpaper goes into behind the desktop icons.
#include "Engine/DesktopShell.h"

#include <dwmapi.h>
#include <mmsystem.h>

namespace
{
// Asks Progman to put a WorkerW window behind its icons (wParam 0xD), and
// with lParam 1 to redraw the desktop.
const UINT kProgmanMessage = 0x052C;
const DWORD kSearchTimeoutMs = 5000;

class CWindowsDesktopShell : public IDesktopShell
{
public:
    HWND FindProgman() override { return FindWindowA("Progman", "Program Manager"); }
    void SendProgmanMessage(HWND hProgman, WPARAM wParam, LPARAM lParam) override
    {
        DWORD_PTR dwResult = 0;
        SendMessageTimeoutA(hProgman, kProgmanMessage, wParam, lParam, SMTO_NORMAL, 1000, &dwResult);
    }
    HWND FindWorkerWindowAfter(HWND hAfter) override { return FindWindowExA(nullptr, hAfter, "WorkerW", nullptr); }
    HWND FindIconView(HWND hWnd) override { return FindWindowExA(hWnd, nullptr, "SHELLDLL_DefView", nullptr); }
    void HideWindow(HWND hWnd) override { ShowWindow(hWnd, SW_HIDE); }
    DWORD GetBuildNumber() override
    {
        // GetVersionEx answers what the manifest allows; ntdll tells the truth.
        typedef LONG(WINAPI * RtlGetVersionFunction)(OSVERSIONINFOEXW*);
        HMODULE hNtdll = GetModuleHandleA("ntdll.dll");
        auto pfnGetVersion =
            hNtdll ? reinterpret_cast<RtlGetVersionFunction>(
                         reinterpret_cast<void*>(GetProcAddress(hNtdll, "RtlGetVersion"))) : nullptr;
        OSVERSIONINFOEXW info = {};
        info.dwOSVersionInfoSize = sizeof(info);
        if (!pfnGetVersion || pfnGetVersion(&info) != 0)
            return 0;
        return info.dwBuildNumber;
    }
    bool IsWindows8OrLater() override
    {
        OSVERSIONINFOEXA info = {};
        info.dwOSVersionInfoSize = sizeof(info);
        info.dwMajorVersion = 6;
        info.dwMinorVersion = 2;
        info.wServicePackMajor = 0;
        DWORDLONG mask = 0;
        mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
        mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
        mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
        return VerifyVersionInfoA(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
    }
    DWORD GetTickCount() override { return ::GetTickCount(); }
    void Sleep(DWORD dwMilliseconds) override
    {
        timeBeginPeriod(1);
        ::Sleep(dwMilliseconds);
        timeEndPeriod(1);
    }
    bool IsCompositionEnabled() override
    {
        BOOL bEnabled = FALSE;
        return SUCCEEDED(DwmIsCompositionEnabled(&bEnabled)) && bEnabled;
    }
    void EnableComposition(bool bOn) override
    {
        DwmEnableComposition(bOn ? DWM_EC_ENABLECOMPOSITION : DWM_EC_DISABLECOMPOSITION);
    }
    bool NotifyIcon(DWORD dwMessage, const NOTIFYICONDATAA& data) override
    {
        return Shell_NotifyIconA(dwMessage, const_cast<NOTIFYICONDATAA*>(&data)) != FALSE;
    }
};
} // namespace

IDesktopShell& GetDesktopShell()
{
    static CWindowsDesktopShell s_Shell;
    return s_Shell;
}

DesktopParent FindDesktopParent(IDesktopShell& shell)
{
    DesktopParent result = {nullptr, shell.GetBuildNumber() >= NewDesktopLayoutBuild};
    HWND hProgman = shell.FindProgman();
    if (!hProgman)
        return result;
    shell.SendProgmanMessage(hProgman, 0xD, 0);
    shell.SendProgmanMessage(hProgman, 0xD, 1);
    if (result.m_bNewLayout)
    {
        result.m_hParent = hProgman;
        return result;
    }

    // The icons' WorkerW is followed by the one the wallpaper goes into; the
    // shell may take a moment to make it after the message.
    const DWORD dwStart = shell.GetTickCount();
    HWND hWorker = nullptr;
    HWND hCandidate = nullptr;
    for (;;)
    {
        shell.Sleep(10);
        hWorker = shell.FindWorkerWindowAfter(hWorker);
        if (hWorker && shell.FindIconView(hWorker))
            hCandidate = shell.FindWorkerWindowAfter(hWorker);
        if (hCandidate || shell.GetTickCount() - dwStart >= kSearchTimeoutMs)
            break;
    }
    if (!hCandidate)
        return result;
    if (shell.IsWindows8OrLater())
    {
        result.m_hParent = hCandidate;
    }
    else
    {
        // Windows 7 draws the wallpaper in Progman itself once the WorkerW
        // in front of it is out of sight.
        shell.HideWindow(hCandidate);
        result.m_hParent = hProgman;
    }
    return result;
}

void RefreshDesktop(IDesktopShell& shell)
{
    if (HWND hProgman = shell.FindProgman())
        shell.SendProgmanMessage(hProgman, 0xD, 1);
}

void PlaceBehindDesktopIcons(IDesktopShell& shell, HWND hWnd, HWND hParent)
{
    // A layered window shows nothing until it has its attributes.
    SetLayeredWindowAttributes(hWnd, 0, 255, LWA_ALPHA);
    if (HWND hIcons = shell.FindIconView(hParent))
        SetWindowPos(hWnd, hIcons, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(nullptr, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
}
