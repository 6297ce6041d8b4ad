// Telling a running renderer that the settings changed. The two programs
// share no memory: the renderer registers the same window message and reads
// everything back from the registry when it arrives.
#pragma once

#include <windows.h>

extern const char* const kReloadMessageName;

struct ShellWindows
{
    HWND m_hProgman = nullptr;
    HWND m_hShellView = nullptr; // "SHELLDLL_DefView"
    HWND m_hIconList = nullptr;  // its "SysListView32"
    HWND m_hRenderer = nullptr;  // a window of class "Direct3D Window"
};

// The desktop's windows and the renderer's, which is a top-level window in a
// screensaver run and a child below the desktop in a wallpaper run.
ShellWindows FindShellWindows();

// Posts the reload message to the renderer's window, or broadcasts it when
// there is none (a renderer whose window has another class still hears it).
void NotifyRendererSettingsChanged();
