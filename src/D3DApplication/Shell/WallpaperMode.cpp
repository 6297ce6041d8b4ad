// The wallpaper run of the shell: starting, stopping and restarting it from
// the tray, pausing it while a screensaver runs, noticing that the user set
// another desktop wallpaper or that composition changed, and giving the
// desktop back at the end.
#include "D3DApplication/Shell/InstanceNames.h"
#include "D3DApplication/Shell/ScreensaverApp.h"

#include "D3DApplication/Shell/ShellTexts.h"

#include "Engine/Autorun.h"
#include "Engine/DesktopShell.h"
#include "Engine/DirectInputMouse.h"
#include "Engine/Log.h"
#include "Engine/MusicPlayer.h"
#include "Engine/Registry.h"
#include "Engine/RenderToDesktop.h"

#include <cstring>

namespace
{
const char* const kDesktopKey = "Control Panel\\Desktop";
const DWORD kPausePollMs = 1000;
const float kBalloonSeconds = 3.0f;
const UINT kTrayIconId = 15;
// TrayIcon.cpp compares incoming messages with its own copy of this number; the two must stay
// equal.
const UINT kTrayCallbackMessage = 2024;

// CreateTrayMenu writes these ids as plain numbers, so a change here has to be made there too.
enum TrayCommand : UINT
{
    TrayExit = 1001,
    TrayStart = 1002,
    TrayStop = 1003,
    TraySettings = 1004,
    TrayAutorun = 1006,
    TrayRestart = 1007,
    TraySounds = 1008,
    TrayMusic = 1009,
};
} // namespace

std::string GetWallpaperCommandLine()
{
    char szPath[1024] = {};
    // A failed call returns 0, which makes the path an empty string.
    const DWORD dwLength = GetModuleFileNameA(nullptr, szPath, 1023);
    return MakeWallpaperCommandLine(std::string(szPath, dwLength < 1024 ? dwLength : 0));
}

// Resumes drawing in place when the output still fits the desktop, and otherwise replaces the
// whole process through RestartWallpaper.
void CScreensaverApp::StartWallpaper()
{
    LogPrintf(&g_Log, "Start wallpaper: composition %s\n",
              m_pDesktopShell->IsCompositionEnabled() ? "Enabled" : "Disabled");
    // Output through a child window of the desktop is resumed only with composition on; without it
    // a new process has to set itself up afresh.
    bool bRestart = m_bDesktopChild && !m_pDesktopShell->IsCompositionEnabled();
    for (UINT i = 0; i < m_Display.m_nMonitorCount && !bRestart; ++i)
    {
        const MonitorRecord& monitor = m_Display.m_Monitors[i];
        // Looks for the first monitor on the main adapter; the break below ends the search there,
        // whatever the comparison gave.
        if (!monitor.m_hMonitor || monitor.m_nAdapter != static_cast<int>(m_nMainAdapter))
            continue;
        D3DDISPLAYMODE mode = {};
        // Compares the current mode with the monitor rectangle recorded earlier. A recorded 1920
        // by 1080 against a mode of 1280 by 720 means a restart; if the mode cannot be read, no
        // restart is asked for.
        if (m_pD3D && m_nMainAdapter < m_Display.m_nAdapterCount &&
            SUCCEEDED(m_pD3D->GetAdapterDisplayMode(m_Display.m_Adapters[m_nMainAdapter].m_nOrdinal, &mode)))
            bRestart = static_cast<LONG>(mode.Width) != monitor.m_rcDesktop.right - monitor.m_rcDesktop.left ||
                       static_cast<LONG>(mode.Height) != monitor.m_rcDesktop.bottom - monitor.m_rcDesktop.top;
        break;
    }
    if (bRestart)
    {
        RestartWallpaper();
    }
    else
    {
        m_pGlobalTimer->SetTime(m_pGlobalTimer->GetTime());
        m_bRenderActive = true;
        // The two ways of output exclude each other: RenderToDesktop when it is initialized,
        // otherwise the child window. StopWallpaper branches the same way and undoes the same one.
        if (m_pRenderToDesktop && m_pRenderToDesktop->IsInitialized())
        {
            m_pRenderToDesktop->ApplyWallpaper();
            m_pRenderToDesktop->ApplyColorKey();
            m_pRenderToDesktop->SuspendComposition();
        }
        else if (m_bDesktopChild)
        {
            ShowWindow(m_hMainWnd, SW_SHOWNA);
            RefreshDesktop(*m_pDesktopShell);
        }
    }
    MuteForWallpaper(false);
}

void CScreensaverApp::StopWallpaper()
{
    // Cleared before the desktop is given back; the process and its tray icon live on, so Start
    // can resume.
    m_bRenderActive = false;
    if (m_pRenderToDesktop && m_pRenderToDesktop->IsInitialized())
    {
        m_pRenderToDesktop->RestoreDesktop();
        m_pRenderToDesktop->RestoreComposition();
    }
    else if (m_bDesktopChild)
    {
        ShowWindow(m_hMainWnd, SW_HIDE);
        RefreshDesktop(*m_pDesktopShell);
    }
    MuteForWallpaper(true);
}

// The calls underneath are toggles, so the flags make repeated calls harmless: a second stop in a
// row finds the flag already equal to bMute and does not turn the sound back on.
void CScreensaverApp::MuteForWallpaper(bool bMute)
{
    // Only what the switches let sound, and only what this changed itself, so
    // that unmuting puts back exactly what muting took. The music player as
    // a whole, like every other mute of the music.
    if (m_bSoundsLoaded && GetSoundsInWallpaper() && m_bSoundsMutedByWallpaper != bMute)
    {
        SoundObject::ToggleMuteAll();
        m_bSoundsMutedByWallpaper = bMute;
    }
    if (m_pMusicPlayer && GetMusicInWallpaper() && m_bMusicMutedByWallpaper != bMute)
    {
        m_pMusicPlayer->ToggleMute();
        m_bMusicMutedByWallpaper = bMute;
    }
}

// Toggles without recording it in the MutedByWallpaper flags, so MuteForWallpaper will not undo
// it. A second call with the same settings would turn the sound on again.
void CScreensaverApp::MuteWhatTheSwitchesSilence()
{
    // Both switches are off by default: a wallpaper plays nothing until the
    // user lets it from the tray.
    if (m_bSoundsLoaded && !GetSoundsInWallpaper())
        SoundObject::ToggleMuteAll();
    if (m_pMusicPlayer && !GetMusicInWallpaper())
        m_pMusicPlayer->ToggleMute();
}

void CScreensaverApp::RestartWallpaper()
{
    const std::string commandLine = GetWallpaperCommandLine();
    LogPrintf(&g_Log, "Restarting %s ... ", commandLine.c_str());
    // CreateProcessA takes a writable command line, so it gets a copy.
    std::string mutableLine = commandLine;
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process = {};
    if (CreateProcessA(nullptr, &mutableLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &process))
    {
        LogPrintf(&g_Log, "succeeded\n");
        CloseProcessHandles(process);
    }
    else
    {
        // The error code is read while the arguments are evaluated, before the logging itself
        // could change it.
        LogPrintf(&g_Log, "failed (%u)\n", static_cast<unsigned>(GetLastError()));
        // The path in quotes is the file, the switch its parameter.
        char szPath[1024] = {};
        GetModuleFileNameA(nullptr, szPath, 1023);
        // Second attempt through the shell, which takes file and parameters separately. Its result
        // is not checked; this instance closes either way.
        ShellExecuteA(GetDesktopWindow(), "open", szPath, "/w", nullptr, SW_SHOWNORMAL);
    }
    // The new instance takes over the log file.
    g_Log.Close();
    Close();
}

// Drawing stops at once, but the close message is only posted, so the caller's handler finishes
// before the window starts to close.
void CScreensaverApp::Close()
{
    m_bRenderActive = false;
    PostMessageA(m_hMainWnd, WM_CLOSE, 0, 0);
}

void CScreensaverApp::PollWallpaperPause()
{
    const DWORD dwNow = timeGetTime();
    // The first call only starts the interval, so the first real check comes at least a second
    // later.
    if (!m_bPausePollStarted)
    {
        m_bPausePollStarted = true;
        m_dwLastPausePoll = dwNow;
        return;
    }
    // Unsigned subtraction stays right when timeGetTime wraps: from 0xFFFFFF00 to 0x00000400 it
    // gives 1280 ms, and the poll goes ahead.
    if (dwNow - m_dwLastPausePoll < kPausePollMs)
        return;
    // The marker is set only by the pause branch below, so a stop from the tray does not by itself
    // lead to a resume here.
    if (m_nPausedByScreensaver && !m_bRenderActive)
    {
        // The mutex serves only as a sign that a screensaver is running. The handle is closed at
        // once, since holding it would keep the mutex alive after its owner has gone.
        if (HANDLE hMutex = OpenMutexA(SYNCHRONIZE, FALSE, kScreensaverNames.pszMutex))
        {
            CloseHandle(hMutex);
        }
        else
        {
            // The screensaver has ended.
            m_pGlobalTimer->SetTime(m_pGlobalTimer->GetTime());
            m_bRenderActive = true;
            MuteForWallpaper(false);
            m_nPausedByScreensaver = 0;
        }
    }
    // The zero timeout makes this a mere look at the event, so the render loop is not held up. It
    // is tested before m_bRenderActive and thus looked at even while nothing is drawn.
    if (m_hPauseEvent && WaitForSingleObject(m_hPauseEvent, 0) == WAIT_OBJECT_0 && m_bRenderActive)
    {
        LogPrintf(&g_Log, "Paused for a screensaver\n");
        m_bRenderActive = false;
        MuteForWallpaper(true);
        m_nPausedByScreensaver = 1;
    }
    m_dwLastPausePoll = dwNow;
}

bool CScreensaverApp::IsDesktopWallpaperChanged()
{
    // The event resets itself, so a successful wait uses up the signal and the next call sees only
    // newer changes.
    if (!m_hDesktopChangeEvent || WaitForSingleObject(m_hDesktopChangeEvent, 0) != WAIT_OBJECT_0)
        return false;
    // A registry notification fires once, so it is armed again here, before the value is read: a
    // change arriving during the read then signals anew instead of being lost.
    if (m_hDesktopKey)
        RegNotifyChangeKeyValue(m_hDesktopKey, FALSE, REG_NOTIFY_CHANGE_LAST_SET, m_hDesktopChangeEvent, TRUE);
    std::string wallpaper;
    ReadRegistryString(HKEY_CURRENT_USER, kDesktopKey, "WallPaper", &wallpaper, false);
    // The notification covers any value of the key, so only a different wallpaper path counts as a
    // change.
    const bool bChanged = wallpaper != m_RememberedWallpaper;
    // Remembering the new path makes each change reported once, to whichever caller asks first.
    m_RememberedWallpaper = wallpaper;
    return bChanged;
}

void CScreensaverApp::AfterRender()
{
    // The change is consumed even while stopped or paused.
    if (m_bWallpaperMode && IsDesktopWallpaperChanged() && m_bRenderActive)
    {
        StopWallpaper();
        ShowBalloon(kBalloonSeconds, ShellText::WallpaperStopped);
    }
}

// True means handled, with the result in *pResult. The result is zeroed before that is decided, so
// the caller must go by the return value and not by *pResult.
bool CScreensaverApp::OnWallpaperMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (!m_bWallpaperMode)
        return false;
    if (!m_bDesktopOutputReady)
        return false;
    *pResult = 0;
    // This branch goes on to OnShellMessage, which normally answers -1, so the message is reported
    // as unhandled and passes on.
    if (uMsg == WM_DWMCOMPOSITIONCHANGED)
    {
        LogPrintf(&g_Log, "WM_DWMCOMPOSITIONCHANGED\n");
        ShowBalloon(kBalloonSeconds, ShellText::WallpaperStopped);
        m_bRenderActive = false;
        ShowWindow(m_hMainWnd, SW_HIDE);
        RefreshDesktop(*m_pDesktopShell);
    }
    else if (uMsg == WM_COMMAND && HIWORD(wParam) == 0)
    {
        switch (LOWORD(wParam))
        {
        case TrayExit:
            Close();
            break;
        case TrayStart:
            StartWallpaper();
            break;
        case TrayStop:
            StopWallpaper();
            break;
        case TraySettings:
            LaunchSettings();
            break;
        case TrayAutorun:
            m_bAutorun = !m_bAutorun;
            // Lets WriteAutorunState write, now and again at exit.
            m_bAutorunWritten = true;
            WriteAutorunState();
            break;
        case TrayRestart:
            RestartWallpaper();
            break;
        case TraySounds:
            ToggleSoundsInWallpaper();
            break;
        case TrayMusic:
            ToggleMusicInWallpaper();
            break;
        }
        // Menu commands end here even when no case matched, as with the 0 of a dismissed menu.
        return true;
    }
    return OnShellMessage(hWnd, uMsg, wParam, lParam) == 0;
}

void CScreensaverApp::SetUpWallpaperDesktop()
{
    if (m_pRenderToDesktop && m_pRenderToDesktop->IsInitialized())
        m_pRenderToDesktop->ApplyWallpaper();
    ReadAutorunState();

    // This one structure serves for adding, modifying and deleting the icon, so it is kept for the
    // whole run.
    m_TrayIcon = NOTIFYICONDATAA{};
    m_TrayIcon.cbSize = 508;
    m_TrayIcon.hWnd = m_hMainWnd;
    m_TrayIcon.uID = kTrayIconId;
    m_TrayIcon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_TrayIcon.uCallbackMessage = kTrayCallbackMessage;
    m_TrayIcon.hIcon = static_cast<HICON>(LoadImageA(g_hAppInstance, MAKEINTRESOURCEA(100), IMAGE_ICON,
                                                     GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    lstrcpynA(m_TrayIcon.szTip, m_WallpaperName.c_str(), sizeof(m_TrayIcon.szTip));
    m_TrayIcon.uVersion = 3;
    m_pDesktopShell->NotifyIcon(NIM_ADD, m_TrayIcon);
    // The shell broadcasts this registered message when it creates the taskbar; OnShellMessage
    // then puts the icon back.
    m_nTaskbarCreatedMessage = RegisterWindowMessageA("TaskbarCreated");

    // Read after ApplyWallpaper, so whatever path that call leaves in the registry is the starting
    // point for later comparisons.
    ReadRegistryString(HKEY_CURRENT_USER, kDesktopKey, "WallPaper", &m_RememberedWallpaper, false);
    // Auto-reset and initially unsignalled, as IsDesktopWallpaperChanged relies on the wait to
    // clear it.
    m_hDesktopChangeEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Opened with KEY_NOTIFY only; the asynchronous form returns at once and signals the event
    // later.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_NOTIFY, &m_hDesktopKey) == ERROR_SUCCESS)
        RegNotifyChangeKeyValue(m_hDesktopKey, FALSE, REG_NOTIFY_CHANGE_LAST_SET, m_hDesktopChangeEvent, TRUE);
}

void CScreensaverApp::TakeLeaveOfDesktop()
{
    if (!m_bWallpaperMode || !m_bDesktopOutputReady)
    {
        // A set-up that failed half way may have saved and changed the
        // desktop already.
        RenderToDesktop::RestoreAtExit();
        return;
    }
    WriteAutorunState();
    // A non-zero size marks an icon that was set up. It is cleared below, so a second call does
    // not delete the icon again.
    if (m_TrayIcon.cbSize)
        m_pDesktopShell->NotifyIcon(NIM_DELETE, m_TrayIcon);
    m_TrayIcon.cbSize = 0;
    RenderToDesktop::RestoreAtExit();
}
