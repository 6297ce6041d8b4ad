/*
 * Runs the settings dialog from its first message to OK or Cancel. Opening it sets the language,
 * loads the defaults and then the registry values into m_Settings, scans the display devices and
 * only then fills the controls, since many of them depend on the scan. After that each control
 * writes its value straight into m_Settings, which stays in memory until OK saves it and notifies
 * the renderer; Cancel drops it. The autorun choice is the exception: it has its own registry
 * value, written at the moment of the click.
 */
#include "SettingsDlg.h"

#include "PlaylistDlg.h"
#include "ReloadNotification.h"
#include "ScreensaverEntry.h"
#include "SettingsResources.h"

#include "Engine/Autorun.h"
#include "Engine/LanguageTable.h"
#include "Engine/Registry.h"
#include "Engine/StringUtils.h"
#include "Engine/UsageStatistics.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>

namespace
{
// Names the block of translated texts that is selected before the first lookup.
const char kDialogTextBlock[] = "Screensaver Settings Dialog";
const char kProductVersion[] = "3.2";

// One named setting and the value it has until the registry supplies another.
struct IntDefault
{
    const char* pszName;
    int nValue;
};

// The renderer assumes the same values when none are stored.
const IntDefault kDefaults[] = {
    {"EnableMultiMonitorMode", 1}, {"ShowBlackScreens", 1},       {"ShowFPS", 0},
    {"GammaControl", 50},          {"DisableOnMouseActivate", 1}, {"SoundsVolumePercentage", 100},
    {"MusicVolumePercentage", 100}, {"DisableSound", 0},          {"DisableMusic", 0},
    {"MonitorAspectRatio", 4},     {"WidescreenMode", 0},         {"HighQualityTextures", 1},
    {"UseDesktopRes", 1},          {"EnableAirRefraction", 1},    {"TorvellaStyle", 0},
};

// Ties a stored aspect value to its text. The value also goes into the combo item's data, so it
// does not depend on the item's position.
struct AspectItem
{
    int nValue;
    const char* pszText;
};

const AspectItem kAspectItems[] = {
    {0, "5:4 (most LCDs 17-19\")"},
    {1, "4:3 (CRT, most LCDs 15, 20-21\")"},
    {2, "16:9 (widescreen LCDs)"},
    {3, "16:10 (most widescreen LCDs)"},
    {4, "Autodetect"},
};

// The stored style is the position in this list, so 0 is Rustic and 2 is Victorian. Reordering the
// names would change the meaning of values already saved.
const char* const kStyleNames[] = {"Rustic", "Traditional", "Victorian"};

// The conversions of a printf format, each as its flags, width, precision,
// length and letter ("%%" included), in order.
std::string ConversionsOf(const std::string& format)
{
    // "Sounds volume: %.01i%%" yields "%.01i|%%|". The scan skips the flag, digit and length
    // characters after a percent sign and takes the next character as the conversion letter. The
    // bar keeps neighbouring conversions apart, and a lone percent sign at the end is recorded as
    // it is, because substr stops at the end of the text.
    std::string conversions;
    for (size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] != '%')
            continue;
        size_t j = i + 1;
        while (j < format.size() && std::string("-+ #0123456789.hlLqjzt*").find(format[j]) != std::string::npos)
            ++j;
        conversions += format.substr(i, j + 1 - i) + '|';
        i = j;
    }
    return conversions;
}
} // namespace

// The stored text must match in full, as in "3: de". A missing value, another number in front or
// an unlisted language all lead to English.
std::string GetInstalledLanguage(const std::string& fullName)
{
    std::string value;
    ReadRegistryString(HKEY_LOCAL_MACHINE, ProductSettingsKey(fullName).c_str(), "Language", &value, true);
    for (const char* pszLanguage : {"de", "fr", "ru"})
        if (value == std::string("3: ") + pszLanguage)
            return pszLanguage;
    return "en";
}

// A translation takes the place of a printf format, so its conversions must agree with the
// arguments that the caller passes. If one is missing, added, altered or moved, the untranslated
// format is used, since a mismatch would make the formatter read arguments of the wrong type.
std::string TranslateFormat(const char* pszFormat)
{
    const std::string translated = TranslateString(pszFormat);
    return ConversionsOf(translated) == ConversionsOf(pszFormat) ? translated : std::string(pszFormat);
}

// Only the three listed languages have a folder of their own in the address; any other tag,
// English included, leads to the root page.
std::string GetWebsiteAddress(const std::string& languageTag)
{
    std::string address = "https://www.zorvane.com/";
    if (languageTag == "de" || languageTag == "fr" || languageTag == "ru")
        address += languageTag + "/";
    return address + "?source=torvella&url=settings_more";
}

// The system services are held as replaceable function members, and the rest of the class reaches
// Direct3D, the browser, message boxes and the renderer through them. The Direct3D creator may
// return null, and whoever calls it must release the object it gives.
CSettingsDlg::CSettingsDlg(std::string fullName) : m_FullName(std::move(fullName))
{
    m_CreateDirect3D = [] { return Direct3DCreate9(D3D_SDK_VERSION); };
    m_OpenAddress = [](const std::string& address) {
        ShellExecuteA(nullptr, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    };
    m_MessageBox = SystemMessageBox();
    m_NotifyRenderer = NotifyRendererSettingsChanged;
}

std::string CSettingsDlg::GetSettingsKey() const
{
    return ProductSettingsKey(m_FullName);
}

// Covers only the names in the table. CurMonitor is not among them, which lets BuildDeviceList
// tell a value that was never stored from a stored 0.
void CSettingsDlg::SetDefaultSettings()
{
    for (const IntDefault& entry : kDefaults)
        SetInt(entry.pszName, entry.nValue);
}

void CSettingsDlg::LoadSettings()
{
    // The defaults have to go in first: loaded values replace them, while the other order would
    // overwrite the user's settings.
    SetDefaultSettings();
    // Without the key the defaults stand; OK creates it.
    m_Settings.LoadFromRegistry(HKEY_LOCAL_MACHINE, GetSettingsKey());
}

// Writes to the machine-wide branch of the registry, which an account without administrator rights
// usually may not change. A failure is shown to the user here, so callers need no message of their
// own.
bool CSettingsDlg::SaveSettings()
{
    if (m_Settings.SaveToRegistry(HKEY_LOCAL_MACHINE, GetSettingsKey()))
        return true;
    ShowRegistryWriteError(m_MessageBox, m_hWnd);
    return false;
}

bool CSettingsDlg::IsChecked(int nId) const
{
    return SendMessageA(GetItem(nId), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CSettingsDlg::SetCheck(int nId, bool bChecked)
{
    SendMessageA(GetItem(nId), BM_SETCHECK, bChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CSettingsDlg::EnableItem(int nId, bool bEnable)
{
    EnableWindow(GetItem(nId), bEnable);
}

// Returns true when the message was dealt with; false leaves it to the default handling. The
// result is 0 except for WM_INITDIALOG, where TRUE lets Windows put the focus on the first
// control.
bool CSettingsDlg::ProcessWindowMessage(HWND /*hWnd*/, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    *pResult = 0;
    switch (uMsg)
    {
    case WM_DESTROY:
        if (m_hBigIcon)
            DestroyIcon(m_hBigIcon);
        m_hBigIcon = nullptr;
        // Ends the thread's message loop once the window is gone, whichever way it was closed.
        PostQuitMessage(0);
        return true;
    case WM_CLOSE:
        EndDialog(0);
        return true;
    case WM_INITDIALOG:
        *pResult = OnInitDialog();
        return true;
    case WM_COMMAND:
        return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_HSCROLL:
        OnHScroll(reinterpret_cast<HWND>(lParam));
        return true;
    default:
        return false;
    }
}

bool CSettingsDlg::OnCommand(WORD wId, WORD wNotification, HWND /*hControl*/)
{
    // The notification code is tested before the id, because the same combo box can send several
    // kinds: the aspect ratio box is handled under two of them. BN_CLICKED is 0, which is also
    // what Esc delivers with IDCANCEL.
    if (wNotification == BN_CLICKED)
    {
        switch (wId)
        {
        case IDCANCEL:
            EndDialog(0);
            return true;
        case IDOK:
            OnOK();
            return true;
        case IDC_USE_DESKTOP:
            OnUseDesktopSettingsClicked();
            return true;
        case IDC_ENABLE_SOUNDS:
            // The setting says the opposite of the check box, so a checked box stores 0. The
            // slider and its label then follow the stored value.
            SetInt("DisableSound", !IsChecked(IDC_ENABLE_SOUNDS));
            EnableItem(IDC_SOUNDS_VOLUME, GetInt("DisableSound") == 0);
            EnableItem(IDC_SOUNDS_LABEL, GetInt("DisableSound") == 0);
            return true;
        case IDC_EXIT_ON_MOUSE:
            SetInt("DisableOnMouseActivate", !IsChecked(IDC_EXIT_ON_MOUSE));
            return true;
        case IDC_VISIT_WEBSITE:
            OnVisitWebsite();
            return true;
        case IDC_BLACK_SCREENS:
            SetInt("ShowBlackScreens", IsChecked(IDC_BLACK_SCREENS));
            return true;
        case IDC_HIGH_TEXTURES:
            SetInt("HighQualityTextures", IsChecked(IDC_HIGH_TEXTURES));
            return true;
        case IDC_WIDESCREEN:
            SetInt("WidescreenMode", IsChecked(IDC_WIDESCREEN));
            return true;
        case IDC_AIR_REFRACTION:
            SetInt("EnableAirRefraction", IsChecked(IDC_AIR_REFRACTION));
            return true;
        case IDC_PLAY_MUSIC:
        {
            // The playlist button, the music slider and its label can be used only while the
            // playlist is on.
            SetInt("UsePlaylist", IsChecked(IDC_PLAY_MUSIC));
            const bool bUse = GetInt("UsePlaylist") != 0;
            for (int nId : {IDC_EDIT_PLAYLIST, IDC_MUSIC_VOLUME, IDC_MUSIC_LABEL})
                EnableItem(nId, bUse);
            return true;
        }
        case IDC_EDIT_PLAYLIST:
            OnEditPlaylist();
            return true;
        case IDC_RUN_AT_STARTUP:
            OnRunAtStartupClicked();
            return true;
        default:
            return false;
        }
    }
    if (wNotification == CBN_SELENDOK)
    {
        switch (wId)
        {
        case IDC_ASPECT_RATIO:
        {
            // Stores the value from the item's data. Whether the widescreen box may be used is
            // decided separately, under CBN_SELCHANGE.
            const LRESULT nItem = SendMessageA(GetItem(IDC_ASPECT_RATIO), CB_GETCURSEL, 0, 0);
            if (nItem != CB_ERR)
                SetInt("MonitorAspectRatio",
                       int(SendMessageA(GetItem(IDC_ASPECT_RATIO), CB_GETITEMDATA, WPARAM(nItem), 0)));
            return true;
        }
        case IDC_VIDEO_MODE:
            OnVideoModeSelEndOk();
            return true;
        case IDC_MONITOR:
            OnMonitorSelEndOk();
            return true;
        default:
            return false;
        }
    }
    if (wNotification == CBN_SELCHANGE)
    {
        switch (wId)
        {
        case IDC_ASPECT_RATIO:
            OnAspectRatioSelChange();
            return true;
        case IDC_STYLE:
        {
            const LRESULT nItem = SendMessageA(GetItem(IDC_STYLE), CB_GETCURSEL, 0, 0);
            if (nItem != CB_ERR)
                SetInt("TorvellaStyle", int(nItem));
            return true;
        }
        default:
            return false;
        }
    }
    return false;
}

// The order matters: the language comes before any text is translated, the settings before the
// device scan that reads the stored monitor and mode, and the scan before the gamma, widescreen,
// monitor and mode controls that use its tables. The result of the scan is not needed, as the
// controls cope with empty tables.
BOOL CSettingsDlg::OnInitDialog()
{
    g_Languages.SetLanguage(GetInstalledLanguage(m_FullName));
    g_Languages.SetTextBlock(kDialogTextBlock);
    TranslateDialog(m_hWnd);

    LoadSettings();
    BuildDeviceList();

    SetCheck(IDC_EXIT_ON_MOUSE, GetInt("DisableOnMouseActivate") == 0);

    // The gamma slider is of use only if the display hardware can change its gamma ramp in
    // full-screen mode.
    const bool bGamma = (m_HardwareCaps.Caps2 & D3DCAPS2_FULLSCREENGAMMA) != 0;
    EnableItem(IDC_GAMMA, bGamma);
    EnableItem(IDC_GAMMA_LABEL, bGamma);
    SendMessageA(GetItem(IDC_GAMMA), TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    SendMessageA(GetItem(IDC_GAMMA), TBM_SETPOS, TRUE, GetInt("GammaControl"));
    UpdateGammaLabel();

    SetCheck(IDC_WIDESCREEN, GetInt("WidescreenMode") != 0);
    // In autodetect mode this looks at the desktop size of the current monitor, so the adapter
    // table must be filled by now.
    EnableItem(IDC_WIDESCREEN, IsWidescreenAllowed(GetInt("MonitorAspectRatio")));
    FillAspectRatioCombo();

    SetCheck(IDC_ENABLE_SOUNDS, GetInt("DisableSound") == 0);
    SendMessageA(GetItem(IDC_SOUNDS_VOLUME), TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    SendMessageA(GetItem(IDC_SOUNDS_VOLUME), TBM_SETPOS, TRUE, GetInt("SoundsVolumePercentage"));
    UpdateVolumeLabel(IDC_SOUNDS_LABEL, "Sounds volume: %.01i%%", "SoundsVolumePercentage");
    if (GetInt("DisableSound") != 0)
    {
        EnableItem(IDC_SOUNDS_VOLUME, false);
        EnableItem(IDC_SOUNDS_LABEL, false);
    }

    std::string runValue;
    // The check box mirrors the user's Run entry and not a stored setting. It is checked only if
    // that entry matches the command expected for the installed renderer.
    ReadRegistryString(HKEY_CURRENT_USER, AutorunRunKey, AutorunValueName, &runValue, true);
    SetCheck(IDC_RUN_AT_STARTUP, IsAutorunValueFor(runValue, GetExpectedAutorunValue()));

    SetCheck(IDC_PLAY_MUSIC, GetInt("UsePlaylist") != 0);
    SendMessageA(GetItem(IDC_MUSIC_VOLUME), TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    SendMessageA(GetItem(IDC_MUSIC_VOLUME), TBM_SETPOS, TRUE, GetInt("MusicVolumePercentage"));
    UpdateVolumeLabel(IDC_MUSIC_LABEL, "Music volume: %.01i%%", "MusicVolumePercentage");
    if (GetInt("UsePlaylist") == 0)
        for (int nId : {IDC_EDIT_PLAYLIST, IDC_MUSIC_VOLUME, IDC_MUSIC_LABEL})
            EnableItem(nId, false);
    // Comes after the playlist test so that it has the last word. The playlist check box is
    // disabled too, and so its click handler cannot enable the other controls again.
    if (GetInt("DisableMusic") != 0)
        for (int nId : {IDC_MUSIC_VOLUME, IDC_MUSIC_LABEL, IDC_PLAY_MUSIC, IDC_EDIT_PLAYLIST})
            EnableItem(nId, false);

    HWND hStyle = GetItem(IDC_STYLE);
    for (const char* pszStyle : kStyleNames)
        AddComboText(hStyle, TranslateString(pszStyle));
    SendMessageA(hStyle, CB_SETCURSEL, WPARAM(GetInt("TorvellaStyle")), 0);

    SetCheck(IDC_HIGH_TEXTURES, GetInt("HighQualityTextures") != 0);
    SetCheck(IDC_AIR_REFRACTION, GetInt("EnableAirRefraction") != 0);

    // The monitor list first and then its modes, the same order in which OnMonitorSelEndOk
    // refreshes them.
    FillMonitorCombo();
    FillVideoModeCombo();

    SetLanguageText(m_hWnd, FormatString(TranslateFormat("%s %s Configuration"), kProductFullName, kProductVersion));
    ShowWindow(m_hWnd, SW_SHOWNORMAL);
    m_hBigIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_SETTINGS_ICON));
    SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hBigIcon));
    return TRUE;
}

void CSettingsDlg::OnOK()
{
    // A failed save is shown; the renderer is told either way, as the values
    // it would read are still the ones it holds.
    SaveSettings();
    m_NotifyRenderer();
    EndDialog(0);
}

// All three sliders report through the same message and are told apart by their window handle. The
// position is asked of the control, because the message carries it only for some kinds of
// movement.
void CSettingsDlg::OnHScroll(HWND hControl)
{
    const int nPos = int(SendMessageA(hControl, TBM_GETPOS, 0, 0));
    if (hControl == GetItem(IDC_SOUNDS_VOLUME))
    {
        SetInt("SoundsVolumePercentage", nPos);
        UpdateVolumeLabel(IDC_SOUNDS_LABEL, "Sounds volume: %.01i%%", "SoundsVolumePercentage");
    }
    else if (hControl == GetItem(IDC_MUSIC_VOLUME))
    {
        SetInt("MusicVolumePercentage", nPos);
        UpdateVolumeLabel(IDC_MUSIC_LABEL, "Music volume: %.01i%%", "MusicVolumePercentage");
    }
    else if (hControl == GetItem(IDC_GAMMA))
    {
        SetInt("GammaControl", nPos);
        UpdateGammaLabel();
    }
}

void CSettingsDlg::UpdateGammaLabel()
{
    // Maps the slider's 0 to 100 onto a gamma of 0.50 to 1.50; the default of 50 shows as 1.00.
    const double fGamma = GetInt("GammaControl") / 100.0f + 0.5f;
    SetLanguageText(GetItem(IDC_GAMMA_LABEL), FormatString(TranslateFormat("Gamma control: %.2f"), fGamma));
}

// pszFormat is the untranslated text and must take exactly one int. With "%.01i%%" a setting of
// 100 is shown as "100%".
void CSettingsDlg::UpdateVolumeLabel(int nLabelId, const char* pszFormat, const char* pszSetting)
{
    SetLanguageText(GetItem(nLabelId), FormatString(TranslateFormat(pszFormat), GetInt(pszSetting)));
}

// Allowed for the two narrow shapes, 5:4 and 4:3, and refused for 16:9 and 16:10. Autodetect
// decides by the desktop of the current monitor.
bool CSettingsDlg::IsWidescreenAllowed(int nAspect)
{
    if (nAspect == 0 || nAspect == 1)
        return true;
    if (nAspect != 4)
        return false;
    // Needed before the next line, since GetCurrentMonitor answers 0 even when there is no record
    // 0.
    if (m_nAdapterCount == 0)
        return false;
    const D3DDISPLAYMODE& mode = m_Adapters[GetCurrentMonitor()].m_DesktopMode;
    // The limit lies just below 16:10: 1280 x 1024 gives 1.25 and is allowed, while 1920 x 1200
    // gives 1.6 and is not. The height is tested first to avoid a division by zero.
    return mode.Height > 0 && float(mode.Width) / float(mode.Height) < 1.59f;
}

void CSettingsDlg::FillAspectRatioCombo()
{
    HWND hCombo = GetItem(IDC_ASPECT_RATIO);
    SendMessageA(hCombo, CB_RESETCONTENT, 0, 0);
    const int nAspect = GetInt("MonitorAspectRatio");
    // A stored value that matches no item leaves the first entry selected.
    WPARAM nSelect = 0;
    for (const AspectItem& item : kAspectItems)
    {
        const LRESULT nIndex = AddComboText(hCombo, TranslateString(item.pszText));
        SendMessageA(hCombo, CB_SETITEMDATA, WPARAM(nIndex), item.nValue);
        if (item.nValue == nAspect)
            nSelect = WPARAM(nIndex);
    }
    SendMessageA(hCombo, CB_SETCURSEL, nSelect, 0);
}

// Only enables or disables the widescreen box and stores nothing. It takes the value from the
// combo box and not from the settings, so it does not matter whether the new choice has been
// stored yet.
void CSettingsDlg::OnAspectRatioSelChange()
{
    const LRESULT nItem = SendMessageA(GetItem(IDC_ASPECT_RATIO), CB_GETCURSEL, 0, 0);
    if (nItem == CB_ERR)
        return;
    EnableItem(IDC_WIDESCREEN,
               IsWidescreenAllowed(int(SendMessageA(GetItem(IDC_ASPECT_RATIO), CB_GETITEMDATA, WPARAM(nItem), 0))));
}

// Empty when the installation folder is unknown; OnRunAtStartupClicked takes that as the sign that
// autorun cannot be switched on.
std::string CSettingsDlg::GetExpectedAutorunValue() const
{
    const std::string folder = GetInstalledFolder(m_FullName);
    return folder.empty() ? std::string() : MakeWallpaperCommandLine(folder + "\\" + kRendererFileName);
}

// Takes effect at once, so cancelling the dialog does not undo it. Switching off writes an empty
// value and works without a known folder; only switching on needs one.
void CSettingsDlg::OnRunAtStartupClicked()
{
    const bool bChecked = IsChecked(IDC_RUN_AT_STARTUP);
    const std::string expected = GetExpectedAutorunValue();
    if (bChecked && expected.empty())
    {
        // An empty value would read as "off" anyway; writing it would only
        // pretend that the choice was kept.
        SetCheck(IDC_RUN_AT_STARTUP, false);
        m_MessageBox(m_hWnd,
                     TranslateString("The installation folder is unknown, so the wallpaper cannot start with "
                                     "Windows. Please reinstall screensaver."),
                     TranslateString("Error!"), MB_ICONERROR);
        return;
    }
    WriteRegistryString(HKEY_CURRENT_USER, AutorunRunKey, AutorunValueName, bChecked ? expected : std::string(),
                        true);
}

// The usage event is sent only when a statistics client exists; the page opens in either case.
void CSettingsDlg::OnVisitWebsite()
{
    if (const std::shared_ptr<GoogleAnalytics4> pStatistics = GetSettingsStatisticsClient())
        pStatistics->SendSimpleEvent("VisitWebsiteClicked");
    m_OpenAddress(GetWebsiteAddress(g_Languages.GetLanguageTag()));
}

void CSettingsDlg::OnEditPlaylist()
{
    // The playlist dialog works on this dialog's own settings object through the pointer. Both
    // dialogs therefore share one set of values, which must stay alive until DoModal returns.
    CPlaylistDlg dialog(m_FullName, &m_Settings);
    // Has to be set before DoModal, so that the playlist dialog shows its messages through the
    // same function.
    dialog.m_MessageBox = m_MessageBox;
    dialog.DoModal(GetModuleHandleA(nullptr), IDD_PLAYLIST, GetActiveWindow());
}
