// The settings dialog's adapter, monitor and video-mode lists.
#include "SettingsDlg.h"

#include "SettingsResources.h"

#include "Engine/LanguageTable.h"
#include "Engine/StringUtils.h"
#include "Engine/UsageStatistics.h"

#include <wbemidl.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Order of preference, since FindDepthStencilFormat keeps the first entry the adapter accepts: 32
// bits of depth come first and the 16-bit format is the last resort.
const D3DFORMAT kDepthFormats[] = {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D16};

// The hardware id of a monitor device id: the piece after the first backslash
// ("MONITOR\ABC1234\..." gives "ABC1234").
std::wstring GetMonitorHardwareId(const std::wstring& deviceId)
{
    // For "MONITOR\ABC1234\x" the backslashes are at 7 and 15, so seven characters from position 8
    // are kept. Only this middle piece can be compared between the two sources, because a WMI
    // instance name starts with another word and ends in another tail than the display device id.
    const size_t first = deviceId.find(L'\\');
    // Without a backslash there is no hardware id, and the caller gives up on an empty one before
    // it starts WMI.
    if (first == std::wstring::npos)
        return std::wstring();
    const size_t second = deviceId.find(L'\\', first + 1);
    return deviceId.substr(first + 1, second == std::wstring::npos ? std::wstring::npos : second - first - 1);
}

// Accepts a null pointer and clears the caller's own variable, so the clean-up can name each
// interface whether or not it was ever obtained.
template <class T> void ReleaseCom(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// The monitor's name as its own data (EDID, through WMI) gives it; empty when
// WMI cannot tell.
std::string GetMonitorFriendlyNames(const DISPLAY_DEVICEA& device)
{
    // DeviceID holds at most 128 characters with its terminator, so a wide buffer of the same
    // length has room for the converted text.
    wchar_t szWideId[128] = {};
    MultiByteToWideChar(CP_ACP, 0, device.DeviceID, -1, szWideId, 128);
    const std::wstring id = GetMonitorHardwareId(szWideId);
    std::string name;
    if (id.empty())
        return name;
    // All three start as null because the chain of calls below may stop at any step, and the
    // releases at the end run in every case.
    IWbemLocator* pLocator = nullptr;
    IWbemServices* pServices = nullptr;
    IEnumWbemClassObject* pEnum = nullptr;
    // The WMI calls take BSTRs, which carry a length in front of the text, so plain wide literals
    // would not do. The three strings are freed at the end of the function.
    BSTR bstrNamespace = SysAllocString(L"ROOT\\WMI");
    BSTR bstrLanguage = SysAllocString(L"WQL");
    BSTR bstrQuery = SysAllocString(L"SELECT * FROM WmiMonitorID");
    // Each step uses the interface the step before it delivered, and && stops at the first
    // failure. COM must already be initialised on the calling thread, or the first call fails and
    // the name stays empty. The proxy blanket lets WMI act with the caller's identity, and it has
    // to be set on pServices before the query runs.
    if (SUCCEEDED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                   reinterpret_cast<void**>(&pLocator))) &&
        SUCCEEDED(pLocator->ConnectServer(bstrNamespace, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                          &pServices)) &&
        SUCCEEDED(CoSetProxyBlanket(pServices, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                    RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE)) &&
        SUCCEEDED(pServices->ExecQuery(bstrLanguage, bstrQuery,
                                       WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, &pEnum)))
    {
        // Fetches one object at a time. The end of the list is reported with a success code and a
        // count of zero, so the count has to be tested besides FAILED. The loop goes on after a
        // match: with two monitors of the same model, the last one that supplies a name decides.
        for (;;)
        {
            IWbemClassObject* pObject = nullptr;
            ULONG nReturned = 0;
            if (FAILED(pEnum->Next(WBEM_INFINITE, 1, &pObject, &nReturned)) || nReturned == 0)
                break;
            VARIANT instance;
            VariantInit(&instance);
            // The variant's type is tested before bstrVal is read, as the property may also come
            // back as a null variant.
            if (SUCCEEDED(pObject->Get(L"InstanceName", 0, &instance, nullptr, nullptr)) &&
                instance.vt == VT_BSTR && GetMonitorHardwareId(instance.bstrVal) == id)
            {
                VARIANT length, chars;
                VariantInit(&length);
                VariantInit(&chars);
                if (SUCCEEDED(pObject->Get(L"UserFriendlyNameLength", 0, &length, nullptr, nullptr)) &&
                    SUCCEEDED(pObject->Get(L"UserFriendlyName", 0, &chars, nullptr, nullptr)) &&
                    (chars.vt & VT_ARRAY) && chars.parray)
                {
                    // These starting bounds describe an empty array, so if the bounds cannot be
                    // read the length below is at most 0 and no character is taken.
                    LONG nLower = 0, nUpper = -1;
                    SafeArrayGetLBound(chars.parray, 1, &nLower);
                    SafeArrayGetUBound(chars.parray, 1, &nUpper);
                    // The smallest of the reported length, the real array size and 64. A reported
                    // length of 13 with bounds 0 to 15 gives 13; a reported length beyond the
                    // array is cut to the array, so no index leaves it.
                    const LONG nLength = std::min<LONG>(std::min<LONG>(length.lVal, nUpper - nLower + 1), 64);
                    std::string found;
                    for (LONG i = 0; i < nLength; ++i)
                    {
                        LONG nIndex = nLower + i;
                        LONG nCode = 0;
                        VARIANT element;
                        VariantInit(&element);
                        // The array may hold VARIANTs or plain integers. A VARIANT is converted to
                        // a 32-bit integer first; a plain element is written straight into nCode,
                        // whose zero start keeps the upper bytes clear when the element is
                        // narrower than a LONG.
                        if ((chars.vt & VT_TYPEMASK) == VT_VARIANT &&
                            SUCCEEDED(SafeArrayGetElement(chars.parray, &nIndex, &element)))
                        {
                            VariantChangeType(&element, &element, 0, VT_I4);
                            nCode = element.lVal;
                            VariantClear(&element);
                        }
                        else
                            SafeArrayGetElement(chars.parray, &nIndex, &nCode);
                        // Each element is one character code, and a zero ends the name even when
                        // the reported length is greater, because the fixed-size array is padded
                        // with zeros.
                        if ((nCode & 0xFF) == 0)
                            break;
                        found += char(nCode & 0xFF);
                    }
                    name = found;
                }
                VariantClear(&length);
                VariantClear(&chars);
            }
            VariantClear(&instance);
            pObject->Release();
        }
    }
    // Reached from success and failure alike. The interfaces go in the reverse order of their
    // creation.
    ReleaseCom(pEnum);
    ReleaseCom(pServices);
    ReleaseCom(pLocator);
    SysFreeString(bstrNamespace);
    SysFreeString(bstrLanguage);
    SysFreeString(bstrQuery);
    return name;
}

// strncpy writes no terminator when the text fills the space, so the last byte is set by hand and
// longer text is cut. nSize must be at least 1, since nSize - 1 would wrap around at 0.
void CopyText(char* pszOut, size_t nSize, const char* pszText)
{
    std::strncpy(pszOut, pszText, nSize - 1);
    pszOut[nSize - 1] = '\0';
}
} // namespace

// This body accepts every combination, so the vertex processing that BuildDeviceList asks about
// first is the one it keeps.
HRESULT CSettingsDlg::CheckDevice(const D3DCAPS9* /*pCaps*/, DWORD /*dwBehavior*/, D3DFORMAT /*format*/)
{
    return S_OK;
}

// The stored index is checked against both tables because callers use it in either. A negative
// value becomes a huge UINT and also yields 0. With empty tables the result is still 0, so callers
// must compare it with m_nAdapterCount before they read a record.
UINT CSettingsDlg::GetCurrentMonitor()
{
    const UINT nCurrent = UINT(GetInt("CurMonitor"));
    return nCurrent < m_nMonitorCount && nCurrent < m_nAdapterCount ? nCurrent : 0;
}

// A depth format has to exist on the adapter and also work together with the colour format, which
// serves as both display and render target here. On failure *pDepth is left untouched.
bool CSettingsDlg::FindDepthStencilFormat(IDirect3D9* pD3D, UINT nOrdinal, D3DFORMAT format,
                                          D3DFORMAT* pDepth) const
{
    for (D3DFORMAT depth : kDepthFormats)
    {
        if (SUCCEEDED(pD3D->CheckDeviceFormat(nOrdinal, D3DDEVTYPE_HAL, format, D3DUSAGE_DEPTHSTENCIL,
                                              D3DRTYPE_SURFACE, depth)) &&
            SUCCEEDED(pD3D->CheckDepthStencilMatch(nOrdinal, D3DDEVTYPE_HAL, format, format, depth)))
        {
            *pDepth = depth;
            return true;
        }
    }
    return false;
}

// Returns a position in the device's mode list. 0 means either the first mode or no match, and
// callers cannot tell the two apart; they use it as the default selection. As BuildDeviceList
// sorts the modes by falling size, that default is the largest one.
UINT CSettingsDlg::FindModeIndex(UINT nAdapter, UINT nWidth, UINT nHeight, D3DFORMAT format) const
{
    if (nAdapter >= m_nAdapterCount)
        return 0;
    const AdapterRecord& adapter = m_Adapters[nAdapter];
    for (UINT d = 0; d < adapter.m_nDeviceCount && d < MaxDevices; ++d)
    {
        const DeviceRecord& device = adapter.m_Devices[d];
        for (UINT j = 0; j < device.m_nModeCount; ++j)
            if (device.m_Modes[j].m_nWidth == nWidth && device.m_Modes[j].m_nHeight == nHeight &&
                device.m_Modes[j].m_Format == format)
                return j;
    }
    return 0;
}

// Owns the Direct3D object for the length of the scan. A null object is passed on as it is, and
// the overload below turns it into a failure with empty tables.
HRESULT CSettingsDlg::BuildDeviceList()
{
    IDirect3D9* pD3D = m_CreateDirect3D();
    const HRESULT hr = BuildDeviceList(pD3D);
    if (pD3D)
        pD3D->Release();
    // Once the tables are complete; a list that ended early (no Direct3D, no
    // usable adapter) reports nothing.
    if (SUCCEEDED(hr))
    {
        std::vector<RECT> monitors;
        for (UINT i = 0; i < m_nMonitorCount; ++i)
            monitors.push_back(m_Monitors[i].m_rcMonitor);
        SendSettingsUsageEvent(monitors, GetInstalledLanguage(m_FullName));
    }
    return hr;
}

HRESULT CSettingsDlg::BuildDeviceList(IDirect3D9* pD3D)
{
    // Both counts are reset before anything can fail, so a failed scan leaves empty tables and not
    // the records of an earlier one.
    m_nAdapterCount = 0;
    m_nMonitorCount = 0;
    HRESULT hr = E_FAIL;
    if (pD3D)
    {
        // The capabilities of the first adapter stand for the whole machine: the gamma controls
        // and the multi-monitor entries are decided by them.
        pD3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &m_HardwareCaps);
        const UINT nOrdinals = pD3D->GetAdapterCount();
        // Monitor record i belongs to adapter record i, so the smaller table
        // bounds both.
        for (UINT a = 0; a < nOrdinals && m_nAdapterCount < MaxAdapters && m_nMonitorCount < MaxMonitors; ++a)
        {
            // The next free slot. The count is raised only once the adapter proves usable, so a
            // rejected adapter's slot is taken again by the next one; the memset then clears what
            // was left there, including the mode count that is incremented below.
            AdapterRecord& adapter = m_Adapters[m_nAdapterCount];
            std::memset(&adapter, 0, sizeof(adapter));
            pD3D->GetAdapterIdentifier(a, 0, &adapter.m_Identifier);
            pD3D->GetAdapterDisplayMode(a, &adapter.m_DesktopMode);

            // The desktop format is always entry 0, and the windowed test further down relies on
            // that position.
            std::vector<D3DFORMAT> formats = {adapter.m_DesktopMode.Format};
            std::vector<D3DDISPLAYMODE> collected;
            for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
            {
                // The 16-bit modes are only a fallback. Once one 32-bit mode has been collected
                // they are not looked at.
                if (format == D3DFMT_R5G6B5 && !collected.empty())
                    break;
                const UINT nModes = pD3D->GetAdapterModeCount(a, format);
                for (UINT i = 0; i < nModes && collected.size() < MaxCollectedModes; ++i)
                {
                    D3DDISPLAYMODE mode = {};
                    if (FAILED(pD3D->EnumAdapterModes(a, format, i, &mode)))
                        continue;
                    // Both sides must reach the minimum: 800 x 480 stays, 800 x 400 goes.
                    if (mode.Width < 640 || mode.Height < 480)
                        continue;
                    // Direct3D lists a resolution once for each refresh rate. The rate is not
                    // compared, so 1024 x 768 at 60 and at 75 Hz becomes one entry, stored with a
                    // rate of 0.
                    const bool bKnown = std::any_of(collected.begin(), collected.end(), [&](const D3DDISPLAYMODE& m) {
                        return m.Width == mode.Width && m.Height == mode.Height && m.Format == mode.Format;
                    });
                    if (bKnown)
                        continue;
                    const bool bNewFormat = std::find(formats.begin(), formats.end(), mode.Format) == formats.end();
                    // A mode of a format the list has no room for is left out
                    // with its format.
                    if (bNewFormat && formats.size() >= MaxFormats)
                        continue;
                    if (bNewFormat)
                        formats.push_back(mode.Format);
                    collected.push_back({mode.Width, mode.Height, 0, mode.Format});
                }
            }
            // Widest first, then highest, then by format value: 1920 x 1080, 1280 x 1024, 1280 x
            // 720. This order becomes the order of the device's modes and of the combo box.
            std::sort(collected.begin(), collected.end(), [](const D3DDISPLAYMODE& l, const D3DDISPLAYMODE& r) {
                if (l.Width != r.Width)
                    return l.Width > r.Width;
                if (l.Height != r.Height)
                    return l.Height > r.Height;
                return l.Format < r.Format;
            });

            DeviceRecord& device = adapter.m_Devices[0];
            device.m_DeviceType = D3DDEVTYPE_HAL;
            pD3D->GetDeviceCaps(a, D3DDEVTYPE_HAL, &device.m_Caps);
            device.m_pszDescription = "HAL";

            struct FormatCheck
            {
                bool bConfirmed = false;
                DWORD dwBehavior = 0;
                D3DFORMAT depth = D3DFMT_UNKNOWN;
            };
            // Runs parallel to formats. An entry starts unconfirmed, so each continue in the loop
            // below simply leaves its format out.
            std::vector<FormatCheck> checks(formats.size());
            for (size_t f = 0; f < formats.size(); ++f)
            {
                // FALSE asks about full-screen use, with the same format for the display and the
                // back buffer.
                if (FAILED(pD3D->CheckDeviceType(a, D3DDEVTYPE_HAL, formats[f], formats[f], FALSE)))
                    continue;
                bool bAccepted = false;
                // Hardware vertex processing is tried only if the device reports hardware
                // transform and lighting. Otherwise, or if the check refuses it, software
                // processing is tried, and a second refusal drops the format.
                if (device.m_Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                {
                    checks[f].dwBehavior = D3DCREATE_HARDWARE_VERTEXPROCESSING;
                    bAccepted = SUCCEEDED(CheckDevice(&device.m_Caps, checks[f].dwBehavior, formats[f]));
                }
                if (!bAccepted)
                {
                    checks[f].dwBehavior = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
                    if (FAILED(CheckDevice(&device.m_Caps, checks[f].dwBehavior, formats[f])))
                        continue;
                }
                checks[f].bConfirmed = FindDepthStencilFormat(pD3D, a, formats[f], &checks[f].depth);
            }
            // The formats are distinct, so a mode is added at most once, together with the
            // behaviour and depth format found for its colour format. The modes come in sorted
            // order, so when the table is full it is the smallest ones that are left out.
            for (const D3DDISPLAYMODE& mode : collected)
                for (size_t f = 0; f < formats.size(); ++f)
                    if (mode.Format == formats[f] && checks[f].bConfirmed && device.m_nModeCount < MaxDeviceModes)
                        device.m_Modes[device.m_nModeCount++] = {mode.Width, mode.Height, mode.Format,
                                                                 checks[f].dwBehavior, checks[f].depth};
            // Entry 0 is the desktop format, and a window has to live with that one.
            if (checks[0].bConfirmed)
                device.m_bCanDoWindowed = device.m_bWindowed = TRUE;
            // An adapter without a usable mode gets neither an adapter nor a monitor record, which
            // keeps the two tables in step.
            if (device.m_nModeCount == 0)
                continue;
            adapter.m_nDeviceCount = 1;
            // Has to come before the increment, because AddMonitorRecord reads the adapter record
            // at m_nAdapterCount. The mode search after it needs the raised count, since
            // FindModeIndex turns away an index that is not below it.
            AddMonitorRecord(pD3D, a);
            ++m_nAdapterCount;
            // A CurMonitor past the records found so far finds nothing: 0.
            device.m_nCurrentMode = FindModeIndex(UINT(GetInt("CurMonitor")), UINT(GetInt("ModeWidth")),
                                                  UINT(GetInt("ModeHeight")), D3DFORMAT(GetInt("ModeFormat")));
        }
        if (m_nAdapterCount > 0)
            hr = S_OK;
    }
    // Also when no adapter was found: a stored index must never outlive the
    // tables it points into. A value never stored stays unstored.
    const NodeValue& current = m_Settings.GetValue("CurMonitor");
    // The cast also catches a negative index. Only the values held in memory change here; the
    // registry follows when the user confirms the dialog.
    if (current.GetType() != NodeValue::TypeEmpty && UINT(current.GetInt()) >= m_nMonitorCount)
        SetInt("CurMonitor", 0);
    return hr;
}

// Fills the next monitor record from the adapter record that BuildDeviceList is still working on,
// so the identifier and desktop mode must already be in it. The name improves in steps: the
// adapter's device name, the monitor's device string, then the name from the monitor's own data.
void CSettingsDlg::AddMonitorRecord(IDirect3D9* pD3D, UINT nOrdinal)
{
    MonitorRecord& monitor = m_Monitors[m_nMonitorCount];
    std::memset(&monitor, 0, sizeof(monitor));
    const AdapterRecord& adapter = m_Adapters[m_nAdapterCount];
    CopyText(monitor.m_szAdapterDescription, sizeof(monitor.m_szAdapterDescription),
             adapter.m_Identifier.Description);

    // GetMonitorInfoA tells the extended structure from the short one by cbSize; with the smaller
    // size it would not fill in szDevice.
    MONITORINFOEXA info = {};
    info.cbSize = sizeof(info);
    HMONITOR hMonitor = pD3D->GetAdapterMonitor(nOrdinal);
    std::string deviceName = adapter.m_Identifier.DeviceName;
    if (hMonitor && GetMonitorInfoA(hMonitor, &info))
    {
        deviceName = info.szDevice;
        monitor.m_rcMonitor = info.rcMonitor;
    }
    else
        monitor.m_rcMonitor = {0, 0, LONG(adapter.m_DesktopMode.Width), LONG(adapter.m_DesktopMode.Height)};
    CopyText(monitor.m_szName, sizeof(monitor.m_szName), deviceName.c_str());

    DISPLAY_DEVICEA device = {};
    device.cb = sizeof(device);
    // Given an adapter's device name, this call lists the monitors attached to it. The first
    // active one supplies the name; if none is active, the device name copied above stays.
    for (DWORD i = 0; EnumDisplayDevicesA(deviceName.c_str(), i, &device, 0); ++i)
    {
        if (device.StateFlags & DISPLAY_DEVICE_ACTIVE)
        {
            const std::string friendly = GetMonitorFriendlyNames(device);
            CopyText(monitor.m_szName, sizeof(monitor.m_szName),
                     friendly.empty() ? device.DeviceString : friendly.c_str());
            break;
        }
        // The structure is cleared for the next round, and cb must be set again because the call
        // fails without it.
        device = {};
        device.cb = sizeof(device);
    }
    monitor.m_hMonitor = hMonitor;
    monitor.m_nAdapter = -1;
    ++m_nMonitorCount;
}

// *pMode is zeroed first, so on failure the caller holds a 0 x 0 mode. That matches no listed
// mode, as those start at 640 x 480, and FindModeIndex then answers 0. The Direct3D object is
// created for this one question and released again.
bool CSettingsDlg::GetDesktopMode(UINT nAdapter, D3DDISPLAYMODE* pMode)
{
    *pMode = {};
    IDirect3D9* pD3D = m_CreateDirect3D();
    if (!pD3D)
        return false;
    const bool bRead = SUCCEEDED(pD3D->GetAdapterDisplayMode(nAdapter, pMode));
    pD3D->Release();
    return bRead;
}

// Lists each monitor once on its own and, where the adapters form a group, once more as the master
// of a multi-monitor run. Needs the tables of BuildDeviceList and the loaded settings.
void CSettingsDlg::FillMonitorCombo()
{
    HWND hCombo = GetItem(IDC_MONITOR);
    SendMessageA(hCombo, CB_RESETCONTENT, 0, 0);
    SetCheck(IDC_BLACK_SCREENS, GetInt("ShowBlackScreens") != 0);
    EnableItem(IDC_BLACK_SCREENS, m_nMonitorCount > 1);
    EnableItem(IDC_MONITOR, m_nMonitorCount > 1);

    const UINT nCurrent = GetCurrentMonitor();
    std::vector<UINT> listed;
    for (UINT i = 0; i < m_nMonitorCount; ++i)
    {
        if (m_Adapters[i].m_Devices[0].m_nModeCount == 0)
            continue;
        // The record index travels as item data, so OnMonitorSelEndOk does not depend on the
        // item's position in the list.
        const LRESULT nItem =
            SendMessageA(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_Monitors[i].m_szName));
        SendMessageA(hCombo, CB_SETITEMDATA, WPARAM(nItem), i);
        if (i == nCurrent)
            SendMessageA(hCombo, CB_SETCURSEL, WPARAM(nItem), 0);
        listed.push_back(i);
    }
    if (m_nMonitorCount > 1 && m_HardwareCaps.NumberOfAdaptersInGroup > 1)
    {
        for (UINT t : listed)
        {
            const std::string text = FormatString(TranslateFormat("Multi-monitor: %s master"), m_Monitors[t].m_szName);
            const LRESULT nItem = AddComboText(hCombo, text);
            // An offset of 1000 marks a multi-monitor entry: monitor 1 is stored as 1 on its own
            // and as 1001 as master. OnMonitorSelEndOk undoes this, so both places must use the
            // same offset and it must stay above any monitor index.
            SendMessageA(hCombo, CB_SETITEMDATA, WPARAM(nItem), t + 1000);
            // Replaces the selection made in the first loop, which had already chosen the plain
            // entry of the same monitor.
            if (GetInt("EnableMultiMonitorMode") != 0 && t == nCurrent)
            {
                SendMessageA(hCombo, CB_SETCURSEL, WPARAM(nItem), 0);
                EnableItem(IDC_BLACK_SCREENS, false);
            }
        }
    }
}

void CSettingsDlg::OnMonitorSelEndOk()
{
    HWND hCombo = GetItem(IDC_MONITOR);
    const LRESULT nItem = SendMessageA(hCombo, CB_GETCURSEL, 0, 0);
    if (nItem == CB_ERR)
        return;
    const UINT nData = UINT(SendMessageA(hCombo, CB_GETITEMDATA, WPARAM(nItem), 0));
    // Item data 1001 gives multi-monitor mode on and monitor 1; item data 1 gives the mode off and
    // the same monitor. Both values must be set before FillVideoModeCombo runs, as it looks up the
    // current monitor again.
    SetInt("EnableMultiMonitorMode", nData >= 1000);
    SetInt("CurMonitor", int(nData >= 1000 ? nData - 1000 : nData));
    FillVideoModeCombo();
    EnableItem(IDC_BLACK_SCREENS, GetInt("EnableMultiMonitorMode") == 0);
}

void CSettingsDlg::FillVideoModeCombo()
{
    HWND hCombo = GetItem(IDC_VIDEO_MODE);
    SendMessageA(hCombo, CB_RESETCONTENT, 0, 0);
    const UINT c = GetCurrentMonitor();
    const std::string suffix = std::to_string(c);
    // A monitor's own value wins, otherwise the one without a number counts: monitor 1 asks for
    // UseDesktopRes1, then UseDesktopRes. The handlers store monitor 0 without a number, so for it
    // the second name is the usual hit.
    const int nUseDesktop = m_Settings.GetValueOrFallback("UseDesktopRes" + suffix, "UseDesktopRes").GetInt();
    D3DDISPLAYMODE wanted = {};
    if (nUseDesktop != 0)
        GetDesktopMode(c, &wanted);
    else
    {
        wanted.Width = UINT(m_Settings.GetValueOrFallback("ModeWidth" + suffix, "ModeWidth").GetInt());
        wanted.Height = UINT(m_Settings.GetValueOrFallback("ModeHeight" + suffix, "ModeHeight").GetInt());
        wanted.Format = D3DFORMAT(m_Settings.GetValueOrFallback("ModeFormat" + suffix, "ModeFormat").GetInt());
    }
    const UINT nSelect = FindModeIndex(c, wanted.Width, wanted.Height, wanted.Format);
    SetCheck(IDC_USE_DESKTOP, nUseDesktop != 0);
    EnableItem(IDC_VIDEO_MODE, nUseDesktop == 0);
    // The check box and the enabled state are already set by now, so without adapters the dialog
    // still shows the stored choice beside an empty list.
    if (c >= m_nAdapterCount)
        return;
    const DeviceRecord& device = m_Adapters[c].m_Devices[0];
    for (UINT i = 0; i < device.m_nModeCount; ++i)
    {
        char szText[64];
        wsprintfA(szText, "%ld x %ld", long(device.m_Modes[i].m_nWidth), long(device.m_Modes[i].m_nHeight));
        const LRESULT nItem = SendMessageA(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szText));
        SendMessageA(hCombo, CB_SETITEMDATA, WPARAM(nItem), i);
        if (i == nSelect)
            SendMessageA(hCombo, CB_SETCURSEL, WPARAM(nItem), 0);
    }
}

void CSettingsDlg::OnVideoModeSelEndOk()
{
    HWND hCombo = GetItem(IDC_VIDEO_MODE);
    const LRESULT nItem = SendMessageA(hCombo, CB_GETCURSEL, 0, 0);
    const UINT c = GetCurrentMonitor();
    // CB_ERR means that nothing is selected. The adapter test is needed as well, because
    // GetCurrentMonitor answers 0 even when there are no records.
    if (nItem == CB_ERR || c >= m_nAdapterCount)
        return;
    DeviceRecord& device = m_Adapters[c].m_Devices[0];
    const UINT i = UINT(SendMessageA(hCombo, CB_GETITEMDATA, WPARAM(nItem), 0));
    if (i >= device.m_nModeCount)
        return;
    // Remembered in the record so that OnUseDesktopSettingsClicked can return to this mode when
    // the desktop option is switched off again.
    device.m_nCurrentMode = i;
    // Monitor 0 uses the plain names and later ones add their number, such as ModeWidth1.
    // FillVideoModeCombo reads them back by the same scheme.
    const std::string suffix = c < 1 ? std::string() : std::to_string(c);
    SetInt("ModeWidth" + suffix, int(device.m_Modes[i].m_nWidth));
    SetInt("ModeHeight" + suffix, int(device.m_Modes[i].m_nHeight));
    SetInt("ModeFormat" + suffix, int(device.m_Modes[i].m_Format));
}

void CSettingsDlg::OnUseDesktopSettingsClicked()
{
    const int s = IsChecked(IDC_USE_DESKTOP) ? 1 : 0;
    const UINT c = GetCurrentMonitor();
    SetInt(c < 1 ? std::string("UseDesktopRes") : "UseDesktopRes" + std::to_string(c), s);
    SetCheck(IDC_USE_DESKTOP, s != 0);
    EnableItem(IDC_VIDEO_MODE, s == 0);
    if (c >= m_nAdapterCount)
        return;
    const AdapterRecord& adapter = m_Adapters[c];
    // With the option on, the disabled list shows the desktop's mode; with it off, the mode last
    // chosen by hand. The stored width, height and format are not touched, so switching back and
    // forth loses nothing.
    const UINT nSelect = s ? FindModeIndex(c, adapter.m_DesktopMode.Width, adapter.m_DesktopMode.Height,
                                           adapter.m_DesktopMode.Format)
                           : adapter.m_Devices[0].m_nCurrentMode;
    // The items carry their mode index as data and are in mode order.
    SendMessageA(GetItem(IDC_VIDEO_MODE), CB_SETCURSEL, nSelect, 0);
}
