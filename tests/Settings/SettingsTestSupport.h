// Driving the settings program's dialogs as a user would, through the
// messages their controls send, with a product key of the tests' own.
#pragma once

#include "PlaylistDlg.h"
#include "SettingsDlg.h"
#include "SettingsResources.h"

#include "Engine/Autorun.h"
#include "Engine/LanguageTable.h"
#include "Engine/Registry.h"
#include "Engine/UsageStatistics.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <utility>
#include <vector>

namespace SettingsTest
{
const char kFullName[] = "SettingsDialogTest 3D Screensaver";

inline std::string Key()
{
    return ProductSettingsKey(kFullName);
}

inline std::string ReadMachine(const char* pszName)
{
    std::string text;
    ReadRegistryString(HKEY_LOCAL_MACHINE, Key().c_str(), pszName, &text, true);
    return text;
}

inline bool HasMachineValue(const char* pszName)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, Key().c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    const bool bFound = RegQueryValueExA(hKey, pszName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(hKey);
    return bFound;
}

inline void WriteMachine(const char* pszName, const std::string& text)
{
    WriteRegistryString(HKEY_LOCAL_MACHINE, Key().c_str(), pszName, text, true);
}

inline std::string ReadRunValue()
{
    std::string text = "<none>";
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, AutorunRunKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return text;
    char szData[1024] = {};
    DWORD dwSize = sizeof(szData) - 1, dwType = 0;
    if (RegQueryValueExA(hKey, AutorunValueName, nullptr, &dwType, reinterpret_cast<BYTE*>(szData), &dwSize) ==
        ERROR_SUCCESS)
        text.assign(szData, dwSize);
    RegCloseKey(hKey);
    // Whether the size counts a terminator depends on the writer.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

inline void DeleteRunValue()
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, AutorunRunKey, 0, KEY_SET_VALUE, &hKey) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(hKey, AutorunValueName);
    RegCloseKey(hKey);
}

// What a dialog showed in message boxes.
struct Box
{
    std::string text;
    std::string caption;
};

// The program's language table and no product key, HKCU Run value or quit
// message left behind.
class DialogFixture : public testing::Test
{
public:
    // Dispatches what waits; a quit message the dialog posted ends nothing
    // here.
    static void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message != WM_QUIT)
                DispatchMessageA(&msg);
    }

protected:
    void SetUp() override
    {
        // The trackbars and the list view, as the program's start registers
        // them.
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        g_Languages.Open("", kSettingsLanguageTableId);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, Key().c_str());
        DeleteRunValue();
    }
    void TearDown() override
    {
        if (m_pDialog && m_pDialog->m_hWnd)
            DestroyWindow(m_pDialog->m_hWnd);
        Pump();
        // The dialog's usage event (to nowhere in test runs) ends with it.
        ReleaseSettingsStatisticsClient();
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, Key().c_str());
        DeleteRunValue();
    }

    CSettingsDlg& Open(const char* pszFullName = kFullName)
    {
        m_pDialog.reset(new CSettingsDlg(pszFullName));
        Prepare(*m_pDialog);
        m_pDialog->Create(GetModuleHandleA(nullptr), IDD_SETTINGS, nullptr);
        return *m_pDialog;
    }

    // Records instead of showing or browsing; an override of the adapters
    // comes from the test.
    virtual void Prepare(CSettingsDlg& dialog)
    {
        dialog.m_MessageBox = [this](HWND, const std::string& text, const std::string& caption, UINT) {
            m_Boxes.push_back({text, caption});
            return IDOK;
        };
        dialog.m_OpenAddress = [this](const std::string& address) { m_Opened.push_back(address); };
    }

    HWND Item(int nId) const { return GetDlgItem(m_pDialog->m_hWnd, nId); }
    bool Checked(int nId) const { return SendMessageA(Item(nId), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    bool Enabled(int nId) const { return IsWindowEnabled(Item(nId)) != FALSE; }
    std::string Text(int nId) const
    {
        char sz[512] = {};
        GetWindowTextA(Item(nId), sz, sizeof(sz));
        return sz;
    }
    void Click(int nId) { SendMessageA(Item(nId), BM_CLICK, 0, 0); }
    // Selects the item and sends what the combo box sends for a user's pick.
    void Pick(int nId, int nItem)
    {
        SendMessageA(Item(nId), CB_SETCURSEL, WPARAM(nItem), 0);
        SendMessageA(m_pDialog->m_hWnd, WM_COMMAND, MAKEWPARAM(nId, CBN_SELCHANGE), LPARAM(Item(nId)));
        SendMessageA(m_pDialog->m_hWnd, WM_COMMAND, MAKEWPARAM(nId, CBN_SELENDOK), LPARAM(Item(nId)));
    }
    void Slide(int nId, int nPos)
    {
        SendMessageA(Item(nId), TBM_SETPOS, TRUE, nPos);
        SendMessageA(m_pDialog->m_hWnd, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, nPos), LPARAM(Item(nId)));
    }
    int Selected(int nId) const { return int(SendMessageA(Item(nId), CB_GETCURSEL, 0, 0)); }
    std::vector<std::string> Items(int nId) const
    {
        std::vector<std::string> items;
        const int n = int(SendMessageA(Item(nId), CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i)
        {
            char sz[256] = {};
            SendMessageA(Item(nId), CB_GETLBTEXT, WPARAM(i), LPARAM(sz));
            items.push_back(sz);
        }
        return items;
    }
    LRESULT ItemData(int nId, int nItem) const { return SendMessageA(Item(nId), CB_GETITEMDATA, WPARAM(nItem), 0); }

    std::unique_ptr<CSettingsDlg> m_pDialog;
    std::vector<Box> m_Boxes;
    std::vector<std::string> m_Opened;
};
} // namespace SettingsTest
