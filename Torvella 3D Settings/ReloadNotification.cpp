/*
 * Finds the renderer's window among the desktop's windows and posts it a registered message.
 * FindShellWindows passes one ShellWindows through two nested enumerations, each of which fills it
 * in and returns FALSE to stop once it has what it looks for.
 */
#include "ReloadNotification.h"

const char* const kReloadMessageName = "ZorvaneReloadRegInfoMessage";

namespace
{
const char kRendererClass[] = "Direct3D Window";

bool IsOfClass(HWND hWnd, const char* pszClass)
{
    char szClass[1024] = {};
    GetClassNameA(hWnd, szClass, sizeof(szClass));
    return lstrcmpA(szClass, pszClass) == 0;
}

BOOL CALLBACK EnumShellChildWindowsProc(HWND hWnd, LPARAM lParam)
{
    ShellWindows& found = *reinterpret_cast<ShellWindows*>(lParam);
    if (IsOfClass(hWnd, "SysListView32"))
    {
        // Other programs use list views too; only one directly inside the shell's view is the icon
        // list.
        HWND hParent = GetParent(hWnd);
        if (!hParent || !IsOfClass(hParent, "SHELLDLL_DefView"))
            return TRUE;
        found.m_hShellView = hParent;
        found.m_hIconList = hWnd;
        return found.m_hRenderer == nullptr;
    }
    if (IsOfClass(hWnd, kRendererClass))
    {
        found.m_hRenderer = hWnd;
        return found.m_hIconList == nullptr;
    }
    return TRUE;
}

BOOL CALLBACK EnumShellTopWindowsProc(HWND hWnd, LPARAM lParam)
{
    ShellWindows& found = *reinterpret_cast<ShellWindows*>(lParam);
    if (IsOfClass(hWnd, kRendererClass))
    {
        found.m_hRenderer = hWnd;
        return !found.m_hShellView || !found.m_hIconList;
    }
    // Children are searched only below windows that are not the renderer themselves.
    EnumChildWindows(hWnd, EnumShellChildWindowsProc, lParam);
    return !found.m_hShellView || !found.m_hIconList || !found.m_hRenderer;
}
} // namespace

ShellWindows FindShellWindows()
{
    ShellWindows found;
    found.m_hProgman = FindWindowA("Progman", nullptr);
    EnumWindows(EnumShellTopWindowsProc, reinterpret_cast<LPARAM>(&found));
    return found;
}

void NotifyRendererSettingsChanged()
{
    const ShellWindows found = FindShellWindows();
    const UINT nMessage = RegisterWindowMessageA(kReloadMessageName);
    // Posting returns without waiting for the renderer. A broadcast reaches top-level windows
    // only, so a child renderer depends on being found above.
    PostMessageA(found.m_hRenderer ? found.m_hRenderer : HWND_BROADCAST, nMessage, 0, 0);
}
