// The settings dialog: the product key's settings in one tree, loaded over
// the defaults when the dialog opens, changed by its controls and written
// back whole on OK, after which a running renderer is told to reload. The
// monitor and video-mode controls are filled from the Direct3D adapters.
#pragma once

#include "DialogWindow.h"

#include "Engine/Node.h"

#include <d3d9.h>

#include <functional>
#include <string>

class CSettingsDlg : public CDialogWindow
{
public:
    static constexpr UINT MaxAdapters = 10;
    static constexpr UINT MaxMonitors = 9;
    static constexpr UINT MaxDevices = 5;
    static constexpr UINT MaxDeviceModes = 150;
    // The working lists of one adapter while it is enumerated.
    static constexpr UINT MaxCollectedModes = 100;
    static constexpr UINT MaxFormats = 20;

    struct ModeRecord
    {
        UINT m_nWidth;
        UINT m_nHeight;
        D3DFORMAT m_Format;
        DWORD m_dwBehavior;
        D3DFORMAT m_DepthStencilFormat;
    };
    struct DeviceRecord
    {
        D3DDEVTYPE m_DeviceType;
        D3DCAPS9 m_Caps;
        const char* m_pszDescription;
        BOOL m_bCanDoWindowed;
        UINT m_nModeCount;
        ModeRecord m_Modes[MaxDeviceModes];
        UINT m_nCurrentMode;
        BOOL m_bWindowed;
        D3DMULTISAMPLE_TYPE m_MultiSampleType;
    };
    struct AdapterRecord
    {
        D3DADAPTER_IDENTIFIER9 m_Identifier;
        D3DDISPLAYMODE m_DesktopMode;
        UINT m_nDeviceCount;
        DeviceRecord m_Devices[MaxDevices];
        UINT m_nCurrentDevice;
    };
    struct MonitorRecord
    {
        char m_szAdapterDescription[128];
        char m_szName[128];
        HMONITOR m_hMonitor;
        RECT m_rcMonitor;
        int m_nAdapter;
    };

    explicit CSettingsDlg(std::string fullName);

    // The product key's path under HKLM.
    std::string GetSettingsKey() const;

    // Settings model.
    void SetDefaultSettings();
    void LoadSettings();
    bool SaveSettings();

    // Adapter, monitor and mode lists.
    HRESULT BuildDeviceList();
    HRESULT BuildDeviceList(IDirect3D9* pD3D);
    virtual HRESULT CheckDevice(const D3DCAPS9* pCaps, DWORD dwBehavior, D3DFORMAT format);
    UINT FindModeIndex(UINT nAdapter, UINT nWidth, UINT nHeight, D3DFORMAT format) const;
    void FillMonitorCombo();
    void FillVideoModeCombo();

    // The monitor the settings are for: CurMonitor when it names a monitor
    // of the tables, else 0, so that no stored number can index past them.
    UINT GetCurrentMonitor();

    // Makes the Direct3D object the lists are built from; tests lay out
    // adapters through it. The caller releases what it returns.
    std::function<IDirect3D9*()> m_CreateDirect3D;
    // Opens the web site (the system's browser); and shows a message box.
    // Tests record both.
    std::function<void(const std::string&)> m_OpenAddress;
    MessageBoxFunction m_MessageBox;
    // Tells a running renderer to reload; tests look at what it would read
    // at that moment.
    std::function<void()> m_NotifyRenderer;

    Node m_Settings;
    AdapterRecord m_Adapters[MaxAdapters] = {};
    UINT m_nAdapterCount = 0;
    MonitorRecord m_Monitors[MaxMonitors] = {};
    UINT m_nMonitorCount = 0;
    D3DCAPS9 m_HardwareCaps = {};

protected:
    bool ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    BOOL OnInitDialog();
    bool OnCommand(WORD wId, WORD wNotification, HWND hControl);
    void OnOK();
    void OnHScroll(HWND hControl);
    void OnMonitorSelEndOk();
    void OnVideoModeSelEndOk();
    void OnUseDesktopSettingsClicked();
    void OnAspectRatioSelChange();
    void OnRunAtStartupClicked();
    void OnVisitWebsite();
    void OnEditPlaylist();

    void FillAspectRatioCombo();
    bool IsWidescreenAllowed(int nAspect);
    void UpdateGammaLabel();
    void UpdateVolumeLabel(int nLabelId, const char* pszFormat, const char* pszSetting);
    // The Run value that starts this installation's wallpaper; empty when
    // the installed folder is unknown.
    std::string GetExpectedAutorunValue() const;
    bool FindDepthStencilFormat(IDirect3D9* pD3D, UINT nOrdinal, D3DFORMAT format, D3DFORMAT* pDepth) const;
    void AddMonitorRecord(IDirect3D9* pD3D, UINT nOrdinal);
    bool GetDesktopMode(UINT nAdapter, D3DDISPLAYMODE* pMode);
    int GetInt(const char* pszName) { return m_Settings.GetValue(pszName).GetInt(); }
    void SetInt(const std::string& name, int nValue) { m_Settings.GetValue(name) = NodeValue(nValue); }
    bool IsChecked(int nId) const;
    void SetCheck(int nId, bool bChecked);
    void EnableItem(int nId, bool bEnable);

    std::string m_FullName;
    HICON m_hBigIcon = nullptr;
};

// "de", "fr" or "ru" when the product key's Language value is exactly the
// typed text of one of them, "en" otherwise.
std::string GetInstalledLanguage(const std::string& fullName);

// The translation of a printf format, used only when its conversions are the
// English text's own, in the same order: a language table read from a file
// must not be able to change what the arguments are taken as.
std::string TranslateFormat(const char* pszFormat);

// The maker's site for a language of the table.
std::string GetWebsiteAddress(const std::string& languageTag);
