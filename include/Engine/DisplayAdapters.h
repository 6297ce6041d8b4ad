// What display hardware there is: the monitors of the desktop and the
// Direct3D adapters with the display modes their hardware device can use.
// Device creation picks its adapter, mode and flags from these tables; the
// shell chooses each head's display mode through them.
#pragma once

#include <functional>

#include <d3d9.h>
#include <windows.h>

const UINT MaxMonitors = 9;
const UINT MaxAdapters = 10;
const UINT MaxDevicesPerAdapter = 5;
const UINT MaxDisplayModes = 150;

struct DisplayModeEntry
{
    UINT m_nWidth;
    UINT m_nHeight;
    D3DFORMAT m_Format;
    DWORD m_dwBehavior;             // D3DCREATE_HARDWARE_ or D3DCREATE_SOFTWARE_VERTEXPROCESSING
    D3DFORMAT m_DepthStencilFormat; // 0 when no depth buffer is wanted
};

struct DeviceRecord
{
    D3DDEVTYPE m_DeviceType;
    D3DCAPS9 m_Caps;
    UINT m_nModeCount;
    DisplayModeEntry m_Modes[MaxDisplayModes];
    UINT m_nCurrentMode;
};

struct AdapterRecord
{
    // The Direct3D ordinal of this adapter. Rejected adapters leave no record,
    // so a record's position in the table is not its ordinal: CreateDevice and
    // every other Direct3D call take this number.
    UINT m_nOrdinal;
    D3DADAPTER_IDENTIFIER9 m_Identifier;
    D3DDISPLAYMODE m_DesktopMode;
    UINT m_nDeviceCount;
    DeviceRecord m_Devices[MaxDevicesPerAdapter];
    UINT m_nCurrentDevice;
    // The head shows its desktop's mode rather than one chosen in the settings.
    bool m_bDesktopMode;
};

struct MonitorRecord
{
    char m_szAdapterDescription[128];
    char m_szMonitorDescription[128];
    HMONITOR m_hMonitor;
    RECT m_rcDesktop;  // virtual-screen pixels; its size is the current mode's
    int m_nAdapter;    // position in the adapter table, -1 when none
    HWND m_hWnd;       // the head's window, once there is one
    UINT m_nRefreshRate;
};

// The system's display device calls, so that tests can lay out monitors that
// the test display does not have.
class IDisplayDevices
{
public:
    virtual ~IDisplayDevices() = default;
    // EnumDisplayDevicesA: the device or (with a device name) monitor number i.
    virtual bool EnumDevice(const char* pszDeviceName, DWORD i, DISPLAY_DEVICEA* pDevice) = 0;
    // EnumDisplaySettingsA with ENUM_CURRENT_SETTINGS.
    virtual bool GetCurrentSettings(const char* pszDeviceName, DEVMODEA* pMode) = 0;
    virtual HMONITOR MonitorFromRect(const RECT& rc) = 0;
};
IDisplayDevices& GetSystemDisplayDevices();

// Where the size of the video memory comes from. WMI and DirectDraw answer on
// Windows; Wine stubs parts of both, so tests put their own answers here.
class IVideoMemoryProbes
{
public:
    virtual ~IVideoMemoryProbes() = default;
    // WMI's AdapterRAM of the monitor's display controller.
    virtual HRESULT GetAdapterMemoryFromWmi(HMONITOR hMonitor, UINT64* pBytes) = 0;
    // DirectDraw's total video memory; 0 when it cannot be asked.
    virtual UINT64 GetDirectDrawVideoMemory() = 0;
};
IVideoMemoryProbes& GetSystemVideoMemoryProbes();

// The monitor and adapter tables with what decides which adapters and modes
// are usable. The application sets the requirements before enumerating.
class CDisplayAdapters
{
public:
    CDisplayAdapters();

    // Fills the monitor table (at most MaxMonitors attached monitors).
    void EnumerateMonitors(IDisplayDevices& devices = GetSystemDisplayDevices());
    // Fills the adapter table; 0x82000003 when no adapter is usable. On
    // success adapter 0 is chosen with the mode of its desktop.
    HRESULT EnumerateAdapters(IDirect3D9* pD3D);
    bool FindDepthStencilFormat(IDirect3D9* pD3D, UINT nOrdinal, D3DDEVTYPE deviceType, D3DFORMAT displayFormat,
                                D3DFORMAT* pDepthStencilFormat) const;
    // Table positions, not ordinals; 0 when nothing matches.
    UINT FindDisplayModeIndex(UINT nAdapter, const D3DDISPLAYMODE& mode) const;
    UINT FindLargestDisplayModeIndex(UINT nAdapter) const;

    // Video memory: WMI's value for the main monitor when it gave one, else
    // DirectDraw's; 0 when neither answers.
    void QueryAdapterMemory(HMONITOR hMainMonitor);
    UINT64 GetTotalVideoMemory();

    // Requirements (the application's configuration).
    UINT m_nMinPixelShaderVersion = 0; // major * 10 + minor
    bool m_bNeedDepthBuffer = true;
    UINT m_nMinDepthBits = 16;
    UINT m_nMinStencilBits = 0;
    bool m_bVertexShaderForHWVP = true;
    // The application's say on a vertex-processing mode: a failure refuses it.
    std::function<HRESULT(const D3DCAPS9*, DWORD, D3DFORMAT)> m_CheckDevice;
    IVideoMemoryProbes* m_pMemoryProbes;

    MonitorRecord m_Monitors[MaxMonitors];
    UINT m_nMonitorCount = 0;
    AdapterRecord m_Adapters[MaxAdapters];
    UINT m_nAdapterCount = 0;
    INT64 m_nWmiAdapterMemory = -1; // -1: not asked yet

private:
    bool FillDevice(IDirect3D9* pD3D, AdapterRecord& adapter, DeviceRecord& device);
};

// Direct3D identifier of a format ("D3DFMT_X8R8G8B8"), "UNKNOWN FORMAT" else.
const char* GetD3DFormatName(D3DFORMAT format);

// CheckDeviceFormat on adapter 0's hardware device.
bool IsDepthFormatSupported(IDirect3D9* pD3D, D3DFORMAT displayFormat, D3DFORMAT depthFormat);
bool IsTextureFormatSupported(IDirect3D9* pD3D, DWORD dwUsage, D3DFORMAT displayFormat, D3DFORMAT textureFormat);

// Log the texture (usage 0 or D3DUSAGE_RENDERTARGET) and depth-stencil formats
// adapter 0 supports with a display format; return how many were logged.
UINT ListBackBufferFormats(IDirect3D9* pD3D, DWORD dwUsage, D3DFORMAT displayFormat);
UINT ListDepthFormats(IDirect3D9* pD3D, D3DFORMAT displayFormat);

// The log's description of the hardware: the capability list of a device and
// the identity of an adapter with its video memory.
void LogDeviceCapabilities(const D3DCAPS9& caps);
void LogAdapterIdentifier(const D3DADAPTER_IDENTIFIER9& identifier, UINT64 nTotalVideoMemory);

// The memory probes themselves (Windows only; each reports failure or 0 when
// any step fails, without logging).
HRESULT GetAdapterMemoryFromWmi(HMONITOR hMonitor, UINT64* pBytes);
HRESULT GetDisplayDeviceIdForMonitor(HMONITOR hMonitor, wchar_t* pszDeviceId, UINT nChars);
HRESULT GetAdapterMemoryFromDxDiag(HMONITOR hMonitor, UINT64* pBytes);
UINT64 GetDirectDrawVideoMemory();
