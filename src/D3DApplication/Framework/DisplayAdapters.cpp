/*
 * Builds fixed-size tables of the Direct3D adapters, their usable display modes and the desktop's
 * monitors, and answers lookups in them. EnumerateAdapters has to run before EnumerateMonitors,
 * which links each monitor to an adapter already in the table by its device name. FillDevice does
 * the filtering: it gathers the modes, tests each pixel format once against the shader, depth and
 * callback requirements held in the members, and stores the modes whose format passed. Those
 * requirements must therefore be set before the adapters are enumerated. The video memory figure
 * is separate, with a stored WMI result preferred over a DirectDraw query.
 */
#include "Engine/DisplayAdapters.h"

#include "Engine/FrameworkErrors.h"
#include "Engine/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Text too long for the target is cut and still terminated. The source goes through "%s", so a
// percent sign in a device name is not taken as a format.
void CopyText(char* pszTarget, size_t nSize, const char* pszSource)
{
    std::snprintf(pszTarget, nSize, "%s", pszSource);
}

// Packs major and minor into one comparable number: a caps value of 0xFFFF0300 gives 3 * 10 + 0 =
// 30. The high word is masked away.
UINT PixelShaderVersion(const D3DCAPS9& caps)
{
    return ((caps.PixelShaderVersion >> 8) & 0xFF) * 10 + (caps.PixelShaderVersion & 0xFF);
}

// Modes at least this large are offered; smaller ones cannot show the scene.
const UINT kMinModeWidth = 640;
const UINT kMinModeHeight = 480;

// The outcome of the device checks for one format, shared by the modes of that format so the
// checks are not repeated for each size.
struct FormatChoice
{
    D3DFORMAT format;
    bool bUsable;
    DWORD dwBehavior;
    D3DFORMAT depthStencil;
};
} // namespace

CDisplayAdapters::CDisplayAdapters() : m_pMemoryProbes(&GetSystemVideoMemoryProbes())
{
    // The records are cleared bytewise here and in the enumerations, so they must stay plain data
    // without constructors of their own.
    ZeroMemory(m_Monitors, sizeof(m_Monitors));
    ZeroMemory(m_Adapters, sizeof(m_Adapters));
}

void CDisplayAdapters::EnumerateMonitors(IDisplayDevices& devices)
{
    m_nMonitorCount = 0;
    DISPLAY_DEVICEA device;
    // The index i counts devices while m_nMonitorCount counts kept monitors; they drift apart as
    // soon as one device is skipped.
    for (DWORD i = 0; m_nMonitorCount < MaxMonitors; ++i)
    {
        ZeroMemory(&device, sizeof(device));
        // Windows reads cb to learn the structure's version, so it is set again after each
        // clearing.
        device.cb = sizeof(device);
        if (!devices.EnumDevice(nullptr, i, &device))
            break;
        if (device.StateFlags & DISPLAY_DEVICE_MIRRORING_DRIVER)
            continue;

        // Asking again with the adapter's own name returns its first monitor, whose text is the
        // monitor description. A failure only leaves that text empty.
        DISPLAY_DEVICEA monitor;
        ZeroMemory(&monitor, sizeof(monitor));
        monitor.cb = sizeof(monitor);
        if (!devices.EnumDevice(device.DeviceName, 0, &monitor))
            monitor.DeviceString[0] = '\0';

        // The slot is filled in place but counts only once m_nMonitorCount is raised at the end of
        // the loop; after a skip the next device clears and reuses it.
        MonitorRecord& record = m_Monitors[m_nMonitorCount];
        ZeroMemory(&record, sizeof(record));
        CopyText(record.m_szAdapterDescription, sizeof(record.m_szAdapterDescription), device.DeviceString);
        CopyText(record.m_szMonitorDescription, sizeof(record.m_szMonitorDescription), monitor.DeviceString);
        // Remains -1 when the display belongs to no adapter in the table, for example one that
        // FillDevice rejected.
        record.m_nAdapter = -1;
        for (UINT a = 0; a < m_nAdapterCount; ++a)
        {
            if (std::strcmp(m_Adapters[a].m_Identifier.DeviceName, device.DeviceName) == 0)
            {
                record.m_nAdapter = static_cast<int>(a);
                break;
            }
        }

        if (!(device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP))
            continue;
        DEVMODEA settings;
        ZeroMemory(&settings, sizeof(settings));
        settings.dmSize = sizeof(settings);
        // Without its settings the monitor's place on the desktop is unknown.
        if (!devices.GetCurrentSettings(device.DeviceName, &settings))
            continue;
        // The primary monitor's top left corner is the desktop origin, which the cleared record
        // already holds.
        if (!(device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE))
        {
            record.m_rcDesktop.left = settings.dmPosition.x;
            record.m_rcDesktop.top = settings.dmPosition.y;
        }
        // Right and bottom are exclusive: a monitor at x = 1920 that is 1280 wide ends at 3200.
        // The rectangle must be complete before it is used to look up the monitor handle.
        record.m_rcDesktop.right = record.m_rcDesktop.left + static_cast<LONG>(settings.dmPelsWidth);
        record.m_rcDesktop.bottom = record.m_rcDesktop.top + static_cast<LONG>(settings.dmPelsHeight);
        record.m_hMonitor = devices.MonitorFromRect(record.m_rcDesktop);
        record.m_nRefreshRate = settings.dmDisplayFrequency;
        LogPrintf(&g_Log, "Monitor %u found. l: %i r: %i t: %i b: %i %u Hz\n", m_nMonitorCount,
                  static_cast<int>(record.m_rcDesktop.left), static_cast<int>(record.m_rcDesktop.right),
                  static_cast<int>(record.m_rcDesktop.top), static_cast<int>(record.m_rcDesktop.bottom),
                  record.m_nRefreshRate);
        ++m_nMonitorCount;
    }
}

// Fills the record as it goes, so on false it may be partly written and the caller must not count
// it. The adapter's ordinal and desktop mode have to be set beforehand.
bool CDisplayAdapters::FillDevice(IDirect3D9* pD3D, AdapterRecord& adapter, DeviceRecord& device)
{
    const UINT nOrdinal = adapter.m_nOrdinal;
    ZeroMemory(&device, sizeof(device));
    device.m_DeviceType = D3DDEVTYPE_HAL;

    // Every distinct size and format once; the refresh rate is the desktop's.
    std::vector<D3DDISPLAYMODE> modes;
    std::vector<D3DFORMAT> formats(1, adapter.m_DesktopMode.Format);
    for (D3DFORMAT format : {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8})
    {
        const UINT nCount = pD3D->GetAdapterModeCount(nOrdinal, format);
        for (UINT i = 0; i < nCount; ++i)
        {
            D3DDISPLAYMODE mode;
            if (FAILED(pD3D->EnumAdapterModes(nOrdinal, format, i, &mode)))
                continue;
            if (mode.Width < kMinModeWidth || mode.Height < kMinModeHeight)
                continue;
            mode.RefreshRate = 0;
            auto same = [&](const D3DDISPLAYMODE& m) {
                return m.Width == mode.Width && m.Height == mode.Height && m.Format == mode.Format;
            };
            // A size listed at both 60 and 144 Hz is kept once, as the comparison leaves the rate
            // out.
            if (std::none_of(modes.begin(), modes.end(), same))
                modes.push_back(mode);
            if (std::find(formats.begin(), formats.end(), mode.Format) == formats.end())
                formats.push_back(mode.Format);
        }
    }
    // Sizes ascend, which decides what is lost if the mode table fills up. Within one size the
    // higher format number comes first, so D3DFMT_R5G6B5 (23) precedes D3DFMT_X8R8G8B8 (22).
    std::stable_sort(modes.begin(), modes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
        if (a.Width != b.Width)
            return a.Width < b.Width;
        if (a.Height != b.Height)
            return a.Height < b.Height;
        return a.Format > b.Format;
    });

    if (FAILED(pD3D->GetDeviceCaps(nOrdinal, D3DDEVTYPE_HAL, &device.m_Caps)))
        return false;
    if (PixelShaderVersion(device.m_Caps) < m_nMinPixelShaderVersion)
        return false;

    std::vector<FormatChoice> choices;
    for (D3DFORMAT format : formats)
    {
        FormatChoice choice = {format, false, 0, D3DFMT_UNKNOWN};
        // FALSE asks about full screen use, with the back buffer in the same format as the
        // display.
        if (SUCCEEDED(pD3D->CheckDeviceType(nOrdinal, D3DDEVTYPE_HAL, format, format, FALSE)))
        {
            // With no callback set, every behaviour is accepted.
            auto accepts = [&](DWORD dwBehavior) {
                return !m_CheckDevice || SUCCEEDED(m_CheckDevice(&device.m_Caps, dwBehavior, format));
            };
            const bool bHardwareTnL = (device.m_Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
            const bool bVertexShaders = ((device.m_Caps.VertexShaderVersion >> 8) & 0xFF) >= 1;
            // Hardware vertex processing needs transform and lighting support and, if
            // m_bVertexShaderForHWVP is set, vertex shaders of version 1 or later as well. When
            // the callback refuses hardware, it is asked again about software for the same format.
            if (bHardwareTnL && (!m_bVertexShaderForHWVP || bVertexShaders) &&
                accepts(D3DCREATE_HARDWARE_VERTEXPROCESSING))
            {
                choice.bUsable = true;
                choice.dwBehavior = D3DCREATE_HARDWARE_VERTEXPROCESSING;
            }
            else if (accepts(D3DCREATE_SOFTWARE_VERTEXPROCESSING))
            {
                choice.bUsable = true;
                choice.dwBehavior = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
            }
            // Without the depth requirement the stored depth format stays D3DFMT_UNKNOWN. With it,
            // a format that has no matching depth buffer becomes unusable.
            if (choice.bUsable && m_bNeedDepthBuffer)
                choice.bUsable = FindDepthStencilFormat(pD3D, nOrdinal, D3DDEVTYPE_HAL, format, &choice.depthStencil);
        }
        choices.push_back(choice);
    }

    bool bTableFull = false;
    for (const D3DDISPLAYMODE& mode : modes)
    {
        auto choice = std::find_if(choices.begin(), choices.end(),
                                   [&](const FormatChoice& c) { return c.format == mode.Format; });
        if (choice == choices.end() || !choice->bUsable)
            continue;
        // Checked only after the format test, so unusable modes neither take a slot nor cause the
        // warning.
        if (device.m_nModeCount == MaxDisplayModes)
        {
            bTableFull = true;
            break;
        }
        DisplayModeEntry& entry = device.m_Modes[device.m_nModeCount++];
        entry.m_nWidth = mode.Width;
        entry.m_nHeight = mode.Height;
        entry.m_Format = mode.Format;
        entry.m_dwBehavior = choice->dwBehavior;
        entry.m_DepthStencilFormat = choice->depthStencil;
    }
    if (bTableFull)
        LogPrintf(&g_Log, "WARNING: adapter %u offers more than %u display modes; the largest are left out\n",
                  nOrdinal, MaxDisplayModes);
    return device.m_nModeCount > 0;
}

HRESULT CDisplayAdapters::EnumerateAdapters(IDirect3D9* pD3D)
{
    m_nAdapterCount = 0;
    const UINT nOrdinals = pD3D->GetAdapterCount();
    for (UINT nOrdinal = 0; nOrdinal < nOrdinals; ++nOrdinal)
    {
        if (m_nAdapterCount == MaxAdapters)
        {
            LogPrintf(&g_Log, "WARNING: more than %u adapters; adapters from %u on are left out\n", MaxAdapters,
                      nOrdinal);
            break;
        }
        // A rejected adapter's slot is reused, so table index and ordinal can differ: if ordinal 0
        // is rejected, ordinal 1 lands at index 0. Direct3D calls need m_nOrdinal, not the index.
        AdapterRecord& adapter = m_Adapters[m_nAdapterCount];
        ZeroMemory(&adapter, sizeof(adapter));
        adapter.m_nOrdinal = nOrdinal;
        pD3D->GetAdapterIdentifier(nOrdinal, 0, &adapter.m_Identifier);
        pD3D->GetAdapterDisplayMode(nOrdinal, &adapter.m_DesktopMode);
        if (FillDevice(pD3D, adapter, adapter.m_Devices[0]))
            adapter.m_nDeviceCount = 1;
        if (adapter.m_nDeviceCount > 0)
            ++m_nAdapterCount;
    }
    if (m_nAdapterCount == 0)
        return D3DAPPERR_NOCOMPATIBLEDEVICES;

    AdapterRecord& first = m_Adapters[0];
    first.m_nCurrentDevice = 0;
    // The search returns 0 when the desktop mode is not in the table, so the first and smallest
    // mode then becomes current.
    UINT nMode = FindDisplayModeIndex(0, first.m_DesktopMode);
    first.m_Devices[0].m_nCurrentMode = nMode < first.m_Devices[0].m_nModeCount ? nMode : 0;
    return S_OK;
}

// Returns the first candidate that meets the minimum bits and that the device accepts, so the
// table order is the preference. With minimums of 24 and 8 only D3DFMT_D24S8 qualifies. The output
// is left untouched on false.
bool CDisplayAdapters::FindDepthStencilFormat(IDirect3D9* pD3D, UINT nOrdinal, D3DDEVTYPE deviceType,
                                              D3DFORMAT displayFormat, D3DFORMAT* pDepthStencilFormat) const
{
    struct Candidate
    {
        D3DFORMAT format;
        UINT nDepthBits;
        UINT nStencilBits;
    };
    static const Candidate kCandidates[] = {
        {D3DFMT_D32, 32, 0},     {D3DFMT_D24X8, 24, 0}, {D3DFMT_D24S8, 24, 8},
        {D3DFMT_D24X4S4, 24, 4}, {D3DFMT_D16, 16, 0},   {D3DFMT_D15S1, 15, 1},
    };
    for (const Candidate& c : kCandidates)
    {
        if (m_nMinDepthBits > c.nDepthBits || m_nMinStencilBits > c.nStencilBits)
            continue;
        // The format must exist as a depth surface and also work with a render target of the
        // display format; the first check does not imply the second.
        if (SUCCEEDED(pD3D->CheckDeviceFormat(nOrdinal, deviceType, displayFormat, D3DUSAGE_DEPTHSTENCIL,
                                              D3DRTYPE_SURFACE, c.format)) &&
            SUCCEEDED(pD3D->CheckDepthStencilMatch(nOrdinal, deviceType, displayFormat, displayFormat, c.format)))
        {
            *pDepthStencilFormat = c.format;
            return true;
        }
    }
    return false;
}

// The refresh rate is ignored, since entries do not hold one. A result of 0 can mean the first
// mode, no match or a bad adapter index, so callers cannot tell these apart.
UINT CDisplayAdapters::FindDisplayModeIndex(UINT nAdapter, const D3DDISPLAYMODE& mode) const
{
    if (nAdapter >= m_nAdapterCount)
        return 0;
    const AdapterRecord& adapter = m_Adapters[nAdapter];
    for (UINT d = 0; d < adapter.m_nDeviceCount; ++d)
    {
        const DeviceRecord& device = adapter.m_Devices[d];
        for (UINT i = 0; i < device.m_nModeCount; ++i)
        {
            const DisplayModeEntry& entry = device.m_Modes[i];
            if (entry.m_nWidth == mode.Width && entry.m_nHeight == mode.Height && entry.m_Format == mode.Format)
                return i;
        }
    }
    return 0;
}

UINT CDisplayAdapters::FindLargestDisplayModeIndex(UINT nAdapter) const
{
    if (nAdapter >= m_nAdapterCount)
        return 0;
    const AdapterRecord& adapter = m_Adapters[nAdapter];
    UINT nBest = 0, nWidth = 0, nHeight = 0;
    for (UINT d = 0; d < adapter.m_nDeviceCount; ++d)
    {
        const DeviceRecord& device = adapter.m_Devices[d];
        for (UINT i = 0; i < device.m_nModeCount; ++i)
        {
            // Both sides must grow for a mode to replace the best so far. The same size in another
            // format does not, so the earlier entry stands.
            if (device.m_Modes[i].m_nWidth > nWidth && device.m_Modes[i].m_nHeight > nHeight)
            {
                nBest = i;
                nWidth = device.m_Modes[i].m_nWidth;
                nHeight = device.m_Modes[i].m_nHeight;
            }
        }
    }
    return nBest;
}

void CDisplayAdapters::QueryAdapterMemory(HMONITOR hMainMonitor)
{
    UINT64 nBytes = 0;
    // A failed query is stored as 0, which makes GetTotalVideoMemory use its fallback.
    m_nWmiAdapterMemory =
        SUCCEEDED(m_pMemoryProbes->GetAdapterMemoryFromWmi(hMainMonitor, &nBytes)) ? static_cast<INT64>(nBytes) : 0;
}

UINT64 CDisplayAdapters::GetTotalVideoMemory()
{
    // Both -1 and 0 count as no WMI figure. The DirectDraw result is not stored, so that probe
    // runs again on each such call.
    if (m_nWmiAdapterMemory != -1 && m_nWmiAdapterMemory != 0)
        return static_cast<UINT64>(m_nWmiAdapterMemory);
    return m_pMemoryProbes->GetDirectDrawVideoMemory();
}
