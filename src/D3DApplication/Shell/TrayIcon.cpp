// The wallpaper's tray icon: its balloon, its popup menu (run on a short-lived
// thread of its own so that drawing goes on), the settings program, the
// autorun value under the user's Run key and the two sound switches of the
// wallpaper.
#include "D3DApplication/Shell/ScreensaverApp.h"

#include "D3DApplication/Shell/ShellTexts.h"

#include "Engine/Autorun.h"
#include "Engine/DesktopShell.h"
#include "Engine/Log.h"
#include "Engine/MusicPlayer.h"
#include "Engine/Registry.h"
#include "Engine/StringUtils.h"

namespace
{
// Has to equal the constant of the same name in WallpaperMode.cpp, which is what the icon is
// registered with.
const UINT kTrayCallbackMessage = 2024;

void AppendItem(HMENU hMenu, UINT nId, const std::string& text, bool bGreyed, bool bTicked)
{
    UINT nFlags = MF_STRING;
    if (bGreyed)
        nFlags |= MF_GRAYED | MF_DISABLED;
    if (bTicked)
        nFlags |= MF_CHECKED;
    AppendMenuA(hMenu, nFlags, nId, text.c_str());
}
} // namespace

// Works on a copy of m_TrayIcon: the window and id still name the same icon, while the flags are
// cut down to the balloon, so the stored icon data stays fit for adding the icon again.
void CScreensaverApp::ShowBalloon(float fSeconds, const std::string& text)
{
    NOTIFYICONDATAA balloon = m_TrayIcon;
    balloon.uFlags = NIF_INFO;
    balloon.dwInfoFlags = NIIF_INFO;
    balloon.uTimeout = static_cast<UINT>(fSeconds * 1000.0f);
    // The limits count the terminating zero, so the title is cut at 63 characters and the text
    // below at 255.
    lstrcpynA(balloon.szInfoTitle, m_WallpaperName.c_str(), 64);
    lstrcpynA(balloon.szInfo, LocalizeText(text).c_str(), 256);
    m_pDesktopShell->NotifyIcon(NIM_MODIFY, balloon);
}

// Returns 0 for a message dealt with here and -1 for one that others should still see;
// OnWallpaperMessage turns 0 into true.
LRESULT CScreensaverApp::OnShellMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_SETTINGCHANGE)
    {
        if (wParam != SPI_SETDESKWALLPAPER)
            return -1;
        // m_bRenderActive is tested first, so while nothing is drawn this path leaves the change
        // signal for AfterRender to consume.
        if (m_bRenderActive && IsDesktopWallpaperChanged())
        {
            StopWallpaper();
            ShowBalloon(3.0f, ShellText::WallpaperStopped);
        }
        return 0;
    }
    if (uMsg == kTrayCallbackMessage)
    {
        if (static_cast<UINT>(lParam) == WM_RBUTTONUP)
        {
            m_hTrayMenuWnd = hWnd;
            // The menu blocks until the user chooses, hence the separate thread. Closing the
            // handle only gives up this reference; the thread runs on.
            if (HANDLE hThread = CreateThread(nullptr, 0, TrayMenuThread, this, 0, nullptr))
                CloseHandle(hThread);
        }
        return 0;
    }
    // Registration yields 0 on failure, and 0 is also WM_NULL, so without the first test a null
    // message would pass for a shell restart.
    if (m_nTaskbarCreatedMessage && uMsg == m_nTaskbarCreatedMessage)
    {
        // The shell restarted: the icon is gone with it.
        if (!m_pDesktopShell->NotifyIcon(NIM_MODIFY, m_TrayIcon))
            m_pDesktopShell->NotifyIcon(NIM_ADD, m_TrayIcon);
    }
    return -1;
}

// The numbers are those of TrayCommand in WallpaperMode.cpp and must be changed together with it.
// The caller owns the menu and destroys it; null means that it could not be created.
HMENU CScreensaverApp::CreateTrayMenu()
{
    HMENU hMenu = CreatePopupMenu();
    if (!hMenu)
        return nullptr;
    // Called on the menu's thread: it only reads flags.
    const bool bActive = m_bRenderActive;
    // Start and Stop are greyed in opposition: while the wallpaper draws, only Stop can be chosen,
    // otherwise only Start.
    AppendItem(hMenu, 1002, LocalizeText(ShellText::TrayStart), bActive, false);
    AppendItem(hMenu, 1003, LocalizeText(ShellText::TrayStop), !bActive, false);
    AppendMenuA(hMenu, MF_SEPARATOR, 0, nullptr);
    AppendItem(hMenu, 1007, LocalizeText(ShellText::TrayRestart), false, false);
    AppendMenuA(hMenu, MF_SEPARATOR, 0, nullptr);
    if (m_bSoundsAvailable)
        AppendItem(hMenu, 1008, LocalizeText(ShellText::TrayEnableSounds), false, GetSoundsInWallpaper());
    if (m_bMusicAvailable)
        AppendItem(hMenu, 1009, LocalizeText(ShellText::TrayEnableMusic), false, GetMusicInWallpaper());
    AppendMenuA(hMenu, MF_SEPARATOR, 0, nullptr);
    AppendItem(hMenu, 1004, LocalizeText(ShellText::TraySettings), false, false);
    AppendMenuA(hMenu, MF_SEPARATOR, 0, nullptr);
    AppendItem(hMenu, 1006, LocalizeText(ShellText::TrayAutorun), false, m_bAutorun);
    AppendMenuA(hMenu, MF_SEPARATOR, 0, nullptr);
    AppendItem(hMenu, 1001, LocalizeText(ShellText::TrayExit), false, false);
    return hMenu;
}

DWORD WINAPI CScreensaverApp::TrayMenuThread(LPVOID pApplication)
{
    auto* pApp = static_cast<CScreensaverApp*>(pApplication);
    // TrackPopupMenu needs an owner window that belongs to the calling thread, so this thread
    // makes a tiny one of its own that is not shown.
    HWND hOwner = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
    if (HMENU hMenu = pApp->CreateTrayMenu())
    {
        // Every action runs on the main thread: the choice goes there as a
        // command.
        POINT cursor = {};
        // The owner has to be in the foreground, or the menu would not close when the user clicks
        // elsewhere.
        if (GetCursorPos(&cursor) && hOwner && SetForegroundWindow(hOwner))
        {
            // With TPM_RETURNCMD the choice comes back as the return value rather than as a
            // message to the owner. It is 0 when the menu is dismissed.
            const UINT nId = static_cast<UINT>(TrackPopupMenu(
                hMenu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTALIGN, cursor.x, cursor.y, 0, hOwner, nullptr));
            // The customary empty message after a tray menu: it forces a task switch, so that the
            // next menu does not vanish at once.
            PostMessageA(hOwner, WM_NULL, 0, 0);
            // A dismissed menu is posted too, as command 0, for which the switch in
            // OnWallpaperMessage has no case.
            PostMessageA(pApp->GetTrayMenuWindow(), WM_COMMAND, nId, 0);
        }
        // The menu is attached to no window, so nothing else would free it.
        DestroyMenu(hMenu);
    }
    if (hOwner)
        DestroyWindow(hOwner);
    return 0;
}

void CScreensaverApp::LaunchSettings()
{
    const std::string path = SettingsProgramPath(m_FullName);
    LogPrintf(&g_Log, "Opening settings: \"%s\" /c ... ", path.c_str());
    // Zeroed because CloseProcessHandles below receives it after a failed start as well.
    PROCESS_INFORMATION process = {};
    if (StartProgram(path, "/c", &process))
        LogPrintf(&g_Log, "succeeded\n");
    else
        LogPrintf(&g_Log, "failed (%u)\n", static_cast<unsigned>(GetLastError()));
    CloseProcessHandles(process);
}

void CScreensaverApp::ReadAutorunState()
{
    std::string value;
    // An unreadable value leaves m_bAutorun as it was.
    if (FAILED(ReadRegistryString(HKEY_CURRENT_USER, AutorunRunKey, AutorunValueName, &value, true)))
        return;
    // The tick depends on the command line matching, so a value for some other program does not
    // count as on.
    m_bAutorun = IsAutorunValueFor(value, GetWallpaperCommandLine());
}

// Does nothing until the user has flipped the switch in the tray menu. The call at exit therefore
// cannot overwrite a setting this run never touched.
void CScreensaverApp::WriteAutorunState()
{
    if (!m_bAutorunWritten)
        return;
    // Off is an empty value rather than none: the settings program reads the
    // value the same way.
    const std::string data = m_bAutorun ? GetWallpaperCommandLine() : std::string();
    HKEY hKey = nullptr;
    // On 64-bit Windows this asks for the 64-bit registry view, whatever the bitness of this
    // process.
    const REGSAM sam = KEY_SET_VALUE | (Is64BitWindows() ? KEY_WOW64_64KEY : 0);
    if (RegCreateKeyExA(HKEY_CURRENT_USER, AutorunRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &hKey,
                        nullptr) != ERROR_SUCCESS)
        return;
    if (RegSetValueExA(hKey, AutorunValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size())) == ERROR_SUCCESS)
        RegFlushKey(hKey);
    RegCloseKey(hKey);
}

bool CScreensaverApp::GetSoundsInWallpaper()
{
    return GetIntSetting("SoundsInWallpaper") > 0;
}

bool CScreensaverApp::GetMusicInWallpaper()
{
    return GetIntSetting("MusicInWallpaper") > 0;
}

// Flips the setting in memory, then the sound or the mute flag, then stores the new value in the
// registry.
void CScreensaverApp::ToggleSoundsInWallpaper()
{
    const int nValue = GetSoundsInWallpaper() ? 0 : 1;
    m_Settings.GetValue("SoundsInWallpaper") = NodeValue(nValue);
    // While not drawing, the sound stays muted and only the flag moves. Switching on sets it, so
    // the next MuteForWallpaper(false) unmutes; switching off clears it, so a later start stays
    // silent.
    if (m_bRenderActive)
        SoundObject::ToggleMuteAll();
    else
        m_bSoundsMutedByWallpaper = nValue != 0;
    // Switching on stores the text "2: 1", switching off "2: 0".
    WriteRegistryString(HKEY_LOCAL_MACHINE, GetProductSettingsKey().c_str(), "SoundsInWallpaper",
                        FormatString("2: %u", static_cast<unsigned>(nValue)), true);
}

void CScreensaverApp::ToggleMusicInWallpaper()
{
    // Without a player neither the setting nor the registry changes.
    if (!m_pMusicPlayer)
        return;
    const int nValue = GetMusicInWallpaper() ? 0 : 1;
    m_Settings.GetValue("MusicInWallpaper") = NodeValue(nValue);
    // Same rule as for the sounds: toggle at once while drawing, otherwise leave a mark for the
    // next start.
    if (m_bRenderActive)
        m_pMusicPlayer->ToggleMute();
    else
        m_bMusicMutedByWallpaper = nValue != 0;
    WriteRegistryString(HKEY_LOCAL_MACHINE, GetProductSettingsKey().c_str(), "MusicInWallpaper",
                        FormatString("2: %u", static_cast<unsigned>(nValue)), true);
}
