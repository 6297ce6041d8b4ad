// The desktop's own windows and switches that the wallpaper works with: the
// shell's "Progman" window, its "WorkerW" windows behind the icons, the
// notification area and the desktop composition. One small interface, so
// that tests can stand in for a desktop that has none of them; the Windows
// implementation is GetDesktopShell().
#pragma once

#include <windows.h>

#include <shellapi.h>

class IDesktopShell
{
public:
    virtual ~IDesktopShell() = default;
    // The shell's "Progman" window titled "Program Manager"; null without one.
    virtual HWND FindProgman() = 0;
    // Message 0x052C to Progman, waiting at most 1 s for its answer.
    virtual void SendProgmanMessage(HWND hProgman, WPARAM wParam, LPARAM lParam) = 0;
    // The next top-level "WorkerW" window after hAfter (the first with null).
    virtual HWND FindWorkerWindowAfter(HWND hAfter) = 0;
    // The icon view ("SHELLDLL_DefView") child of a window; null without one.
    virtual HWND FindIconView(HWND hWnd) = 0;
    virtual void HideWindow(HWND hWnd) = 0;
    // The true build number of Windows, and whether it is Windows 8 or later.
    virtual DWORD GetBuildNumber() = 0;
    virtual bool IsWindows8OrLater() = 0;
    virtual DWORD GetTickCount() = 0;
    virtual void Sleep(DWORD dwMilliseconds) = 0;
    virtual bool IsCompositionEnabled() = 0;
    virtual void EnableComposition(bool bOn) = 0;
    // Shell_NotifyIcon: adds, changes or removes an icon of the notification
    // area; false when the shell refused (a change to an icon it lost).
    virtual bool NotifyIcon(DWORD dwMessage, const NOTIFYICONDATAA& data) = 0;
};
IDesktopShell& GetDesktopShell();

// Builds from this number on put the wallpaper behind the icons in Progman
// itself.
const DWORD NewDesktopLayoutBuild = 26100;

// Where the wallpaper window goes behind the desktop icons: the parent (null
// when none was found within 5 s) and whether the desktop has the new layout.
struct DesktopParent
{
    HWND m_hParent;
    bool m_bNewLayout;
};
DesktopParent FindDesktopParent(IDesktopShell& shell);

// Asks the desktop to redraw its background (message 0x052C, 0xD, 1).
void RefreshDesktop(IDesktopShell& shell);

// The new desktop layout keeps the icons in a child of Progman, where the
// wallpaper's window goes too, made with WS_EX_LAYERED: this makes it opaque,
// puts it right behind the icons' window and has the desktop redrawn.
void PlaceBehindDesktopIcons(IDesktopShell& shell, HWND hWnd, HWND hParent);
