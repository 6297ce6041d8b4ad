// Saving and restoring the user's desktop around the wallpaper's overlay
// placement. What the user changed while the hearth ran (another wallpaper,
// another style, another colour) is kept: only what is still ours is put
// back.
#include "Engine/RenderToDesktop.h"

#include "Engine/Log.h"
#include "Engine/Registry.h"

namespace
{
// Records the user's wallpaper, its style, the background colour and the composition state,
// replaces them, and later puts them back. SaveDesktopState has to run before the Apply methods
// and SuspendComposition, because it reads the live values. RestoreDesktop compares the live
// values with the ones applied here to decide what to put back. The first object that saves its
// state is kept in g_pSavedDesktop, through which RestoreAtExit finds it.
const char* const kDesktopKey = "Control Panel\\Desktop";
const char* const kStyleValue = "WallpaperStyle";
// Stretched.
const char* const kOurStyle = "2";

// Not owned. A later object's save does not replace it, so the state recorded first is the one
// restored at exit.
RenderToDesktop* g_pSavedDesktop = nullptr;

std::string ReadStyle()
{
    std::string style;
    ReadRegistryString(HKEY_CURRENT_USER, kDesktopKey, kStyleValue, &style, false);
    return style;
}

// The characters without a terminator, as the desktop's own values are kept.
void WriteStyle(const std::string& style)
{
    HKEY hKey = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                        &hKey, nullptr) != ERROR_SUCCESS)
        return;
    // For "2" a single byte is stored. The flush, which forces the change to disk, follows a
    // successful write only.
    if (RegSetValueExA(hKey, kStyleValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(style.data()),
                       static_cast<DWORD>(style.size())) == ERROR_SUCCESS)
        RegFlushKey(hKey);
    RegCloseKey(hKey);
}

std::string GetWallpaper()
{
    char szPath[MAX_PATH] = {};
    SystemParametersInfoA(SPI_GETDESKWALLPAPER, MAX_PATH, szPath, 0);
    szPath[MAX_PATH - 1] = 0;
    return szPath;
}

// The change is broadcast to the running programs, but without SPIF_UPDATEINIFILE the call does
// not ask for the user profile to be updated.
void SetWallpaper(const std::string& path)
{
    SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(path.c_str()), SPIF_SENDCHANGE);
}

bool SetBackgroundColour(COLORREF colour)
{
    const INT element = COLOR_BACKGROUND;
    return SetSysColors(1, &element, &colour) != FALSE;
}

std::string ProgramFolder()
{
    char szPath[MAX_PATH] = {};
    const DWORD dwLength = GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    // A returned length of MAX_PATH means the path was cut off; it is then treated as empty, and
    // the picture's name is used without a folder.
    std::string path(szPath, dwLength < MAX_PATH ? dwLength : 0);
    const size_t nSlash = path.find_last_of('\\');
    return nSlash == std::string::npos ? std::string() : path.substr(0, nSlash + 1);
}
} // namespace

RenderToDesktop::RenderToDesktop(const std::string& backgroundPicture, IDesktopShell& shell)
    : m_Shell(shell),
      m_BackgroundPicture(backgroundPicture.empty() ? ProgramFolder() + "Background.bmp" : backgroundPicture)
{
}

// Does not restore the desktop. It only withdraws the pointer, so that RestoreAtExit cannot reach
// a destroyed object.
RenderToDesktop::~RenderToDesktop()
{
    if (g_pSavedDesktop == this)
        g_pSavedDesktop = nullptr;
}

HRESULT RenderToDesktop::SaveDesktopState()
{
    // Each call overwrites the saved values, so a call after ApplyWallpaper would record the
    // program's own picture as the user's.
    m_bStateSaved = false;
    m_SavedBackground = GetSysColor(COLOR_BACKGROUND);
    m_SavedStyle = ReadStyle();
    m_SavedWallpaper = GetWallpaper();
    m_bCompositionWasOn = m_Shell.IsCompositionEnabled();
    m_bStateSaved = true;
    if (!g_pSavedDesktop)
        g_pSavedDesktop = this;
    return S_OK;
}

void RenderToDesktop::SuspendComposition()
{
    if (!m_Shell.IsCompositionEnabled())
        return;
    m_Shell.EnableComposition(false);
    m_bCompositionSuspended = true;
}

void RenderToDesktop::RestoreComposition()
{
    // Only what the wallpaper switched off: a user who had composition off
    // keeps it off.
    if (!m_bCompositionSuspended)
        return;
    // Cleared first, so a second call does nothing until composition is suspended again.
    m_bCompositionSuspended = false;
    if (m_bCompositionWasOn && !m_Shell.IsCompositionEnabled())
        m_Shell.EnableComposition(true);
}

HRESULT RenderToDesktop::ApplyWallpaper()
{
    // The style goes first because Windows picks it up when a wallpaper is set.
    WriteStyle(kOurStyle);
    SetWallpaper(m_BackgroundPicture);
    InvalidateRect(nullptr, nullptr, TRUE);
    return S_OK;
}

HRESULT RenderToDesktop::ApplyColorKey()
{
    // SetPresenter must have supplied an initialised presenter before this.
    if (!m_bInitialized || !m_pPresenter)
        return E_FAIL;
    m_AppliedKey = DesktopKeyColour;
    HRESULT hr = m_pPresenter->SetColorKey(DesktopKeyColour);
    // The system colour is touched only once the presenter has accepted the key.
    if (hr == S_OK && m_bManageBackgroundColour && !SetBackgroundColour(DesktopKeyColour))
        hr = E_FAIL;
    return hr;
}

bool RenderToDesktop::IsWallpaperStyleChanged()
{
    return ReadStyle() != kOurStyle;
}

HRESULT RenderToDesktop::RestoreDesktop()
{
    if (!m_bStateSaved)
        return E_FAIL;
    if (!IsWallpaperStyleChanged())
        WriteStyle(m_SavedStyle);
    const std::string current = GetWallpaper();
    // An exact comparison: the picture counts as the program's own only if Windows reports the
    // very path that ApplyWallpaper set.
    if (current == m_BackgroundPicture)
        SetWallpaper(m_SavedWallpaper);
    else if (!IsWallpaperStyleChanged())
        SetWallpaper(current); // the user's new wallpaper, in its own style again
    HRESULT hr = S_OK;
    // An m_AppliedKey of 0 is taken as no key applied. The saved colour returns only if the
    // current one still equals the key.
    if (m_bManageBackgroundColour && m_AppliedKey != 0 && GetSysColor(COLOR_BACKGROUND) == m_AppliedKey &&
        !SetBackgroundColour(m_SavedBackground))
        hr = E_FAIL;
    return hr;
}

// Takes ownership. The presenter's state is sampled once here, so it has to be initialised
// beforehand; a null presenter leaves m_bInitialized false.
void RenderToDesktop::SetPresenter(std::unique_ptr<DesktopRenderer> pPresenter)
{
    m_pPresenter = std::move(pPresenter);
    m_bInitialized = m_pPresenter && m_pPresenter->IsInitialized();
}

void RenderToDesktop::RestoreAtExit()
{
    RenderToDesktop* pDesktop = g_pSavedDesktop;
    if (!pDesktop)
        return;
    LogPrintf(&g_Log, "Restoring the desktop\n");
    pDesktop->RestoreDesktop();
    pDesktop->RestoreComposition();
}
