// What the wallpaper tests share: a desktop whose windows and composition the
// test decides, a presenter that records what it is given, and the user's
// desktop settings in the test prefix, read raw and put back as they were.
#pragma once

#include "Engine/DesktopRenderer.h"
#include "Engine/DesktopShell.h"

#include <windows.h>

#include <string>
#include <vector>

// Sent to a wallpaper run of WallpaperChild: it answers 1 once it has written
// "state.txt" in its working folder, a line each: "active 0|1"; "playing 0|1"
// (whether its sounds were started, muted or not); "sounds N" and
// "music N", the volumes in percent its sound and its music track play at (0
// while muted), when it has them; then its tray menu as built now, an item a
// line: "menu <id> <text>" with " greyed" and " ticked" as they apply, or
// "menu -" for a separator.
const UINT WallpaperChildStateQuery = WM_APP + 40;

class CFakeDesktopShell : public IDesktopShell
{
public:
    HWND FindProgman() override { return m_hProgman; }
    void SendProgmanMessage(HWND, WPARAM, LPARAM lParam) override { m_ProgmanMessages.push_back(lParam); }
    HWND FindWorkerWindowAfter(HWND hAfter) override
    {
        // The window list in z-order; null after the last.
        if (!hAfter)
            return m_Workers.empty() ? nullptr : m_Workers.front();
        for (size_t i = 0; i + 1 < m_Workers.size(); ++i)
            if (m_Workers[i] == hAfter)
                return m_Workers[i + 1];
        return nullptr;
    }
    HWND FindIconView(HWND hWnd) override { return hWnd == m_hIconWorker ? m_hIconWorker : nullptr; }
    void HideWindow(HWND hWnd) override { m_Hidden.push_back(hWnd); }
    DWORD GetBuildNumber() override { return m_dwBuild; }
    bool IsWindows8OrLater() override { return m_bWindows8; }
    DWORD GetTickCount() override { return m_dwTick; }
    void Sleep(DWORD dwMilliseconds) override { m_dwTick += dwMilliseconds; }
    bool IsCompositionEnabled() override { return m_bComposition; }
    void EnableComposition(bool bOn) override
    {
        m_bComposition = bOn;
        ++m_nCompositionSwitches;
    }
    bool NotifyIcon(DWORD, const NOTIFYICONDATAA&) override { return true; }

    HWND m_hProgman = reinterpret_cast<HWND>(0x100);
    std::vector<HWND> m_Workers;
    HWND m_hIconWorker = nullptr;
    std::vector<HWND> m_Hidden;
    std::vector<LPARAM> m_ProgmanMessages;
    DWORD m_dwBuild = 19045;
    bool m_bWindows8 = true;
    DWORD m_dwTick = 1000;
    bool m_bComposition = false;
    int m_nCompositionSwitches = 0;
};

class CRecordingPresenter : public DesktopRenderer
{
public:
    explicit CRecordingPresenter(bool bInitialized = true, HRESULT keyResult = S_OK) : m_KeyResult(keyResult)
    {
        m_bInitialized = bInitialized;
    }
    HRESULT Present(const BYTE*, int) override
    {
        ++m_nFrames;
        return S_OK;
    }
    HRESULT SetColorKey(COLORREF key) override
    {
        m_Keys.push_back(key);
        return m_KeyResult;
    }
    int m_nFrames = 0;
    std::vector<COLORREF> m_Keys;
    HRESULT m_KeyResult;
};

// One registry value of HKCU, raw: its presence, type and bytes.
struct RawUserValue
{
    std::string m_Key;
    std::string m_Name;
    bool m_bPresent = false;
    DWORD m_dwType = 0;
    std::vector<BYTE> m_Data;

    static RawUserValue Read(const std::string& key, const std::string& name)
    {
        RawUserValue value;
        value.m_Key = key;
        value.m_Name = name;
        HKEY hKey = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
            return value;
        DWORD dwSize = 0;
        if (RegQueryValueExA(hKey, name.c_str(), nullptr, &value.m_dwType, nullptr, &dwSize) == ERROR_SUCCESS)
        {
            value.m_Data.resize(dwSize);
            value.m_bPresent = RegQueryValueExA(hKey, name.c_str(), nullptr, &value.m_dwType, value.m_Data.data(),
                                                &dwSize) == ERROR_SUCCESS;
            value.m_Data.resize(dwSize);
        }
        RegCloseKey(hKey);
        return value;
    }
    void Write() const
    {
        HKEY hKey = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, m_Key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey,
                            nullptr) != ERROR_SUCCESS)
            return;
        if (m_bPresent)
            RegSetValueExA(hKey, m_Name.c_str(), 0, m_dwType, m_Data.data(), static_cast<DWORD>(m_Data.size()));
        else
            RegDeleteValueA(hKey, m_Name.c_str());
        RegCloseKey(hKey);
    }
    // The text of a string value, without the terminator it may carry.
    std::string Text() const
    {
        std::string text(m_Data.begin(), m_Data.end());
        while (!text.empty() && text.back() == 0)
            text.pop_back();
        return text;
    }
};

inline std::string CurrentWallpaper()
{
    char szPath[MAX_PATH] = {};
    SystemParametersInfoA(SPI_GETDESKWALLPAPER, MAX_PATH, szPath, 0);
    return szPath;
}

inline void SetCurrentWallpaper(const std::string& path)
{
    SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(path.c_str()), SPIF_SENDCHANGE);
}

inline bool SetDesktopColour(COLORREF colour)
{
    const INT element = COLOR_BACKGROUND;
    return SetSysColors(1, &element, &colour) != FALSE;
}

// The user's desktop in the test prefix as it was when made; put back when
// the object goes, whatever the test did.
class CDesktopSnapshot
{
public:
    CDesktopSnapshot()
        : m_Style(RawUserValue::Read("Control Panel\\Desktop", "WallpaperStyle")),
          m_WallpaperValue(RawUserValue::Read("Control Panel\\Desktop", "Wallpaper")),
          m_Colours(RawUserValue::Read("Control Panel\\Colors", "Background")), m_Wallpaper(CurrentWallpaper()),
          m_Background(GetSysColor(COLOR_BACKGROUND))
    {
    }
    ~CDesktopSnapshot()
    {
        SetCurrentWallpaper(m_Wallpaper);
        SetDesktopColour(m_Background);
        m_Style.Write();
        m_WallpaperValue.Write();
        m_Colours.Write();
    }
    CDesktopSnapshot(const CDesktopSnapshot&) = delete;
    CDesktopSnapshot& operator=(const CDesktopSnapshot&) = delete;

    RawUserValue m_Style;
    RawUserValue m_WallpaperValue;
    RawUserValue m_Colours;
    std::string m_Wallpaper;
    COLORREF m_Background;
};
