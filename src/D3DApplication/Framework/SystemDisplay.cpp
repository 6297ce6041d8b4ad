// The system's side of the display tables: display devices, and the probes
// for video memory through WMI, DxDiag and DirectDraw.
#include <initguid.h>

#include "Engine/DisplayAdapters.h"

#include <ddraw.h>
#include <dxdiag.h>
#include <wbemidl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace
{
class CSystemDisplayDevices : public IDisplayDevices
{
public:
    bool EnumDevice(const char* pszDeviceName, DWORD i, DISPLAY_DEVICEA* pDevice) override
    {
        return EnumDisplayDevicesA(pszDeviceName, i, pDevice, 0) != FALSE;
    }
    bool GetCurrentSettings(const char* pszDeviceName, DEVMODEA* pMode) override
    {
        return EnumDisplaySettingsA(pszDeviceName, ENUM_CURRENT_SETTINGS, pMode) != FALSE;
    }
    HMONITOR MonitorFromRect(const RECT& rc) override
    {
        // MONITOR_DEFAULTTONULL yields null for a rectangle that touches no monitor, where the
        // other defaults would pick one. The leading :: reaches the system's function and not this
        // method.
        return ::MonitorFromRect(&rc, MONITOR_DEFAULTTONULL);
    }
};

class CSystemVideoMemoryProbes : public IVideoMemoryProbes
{
public:
    HRESULT GetAdapterMemoryFromWmi(HMONITOR hMonitor, UINT64* pBytes) override
    {
        // Without the :: the name would resolve to this method itself, which would then call
        // itself without end.
        return ::GetAdapterMemoryFromWmi(hMonitor, pBytes);
    }
    UINT64 GetDirectDrawVideoMemory() override
    {
        return ::GetDirectDrawVideoMemory();
    }
};

// COM for the calling thread, uninitialised again only when set up here.
class CComScope
{
public:
    // A thread that already has COM in the same mode yields S_FALSE, which counts as success and
    // needs its own CoUninitialize. If the thread uses another mode the call fails, and nothing
    // may be undone.
    CComScope() : m_bInitialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~CComScope()
    {
        if (m_bInitialized)
            CoUninitialize();
    }

private:
    bool m_bInitialized;
};

template <class T> void SafeRelease(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// Carries the wanted monitor into the enumeration callback and the driver name back out of it.
struct DriverSearch
{
    HMONITOR hMonitor;
    char szDriverName[MAX_PATH];
    bool bFound;
};

// Returning TRUE continues the enumeration and FALSE ends it, so the first device on the wanted
// monitor wins. DirectDraw reports the primary device's own entry with a null monitor, which does
// not match a real handle.
BOOL WINAPI FindDriverOfMonitor(GUID*, LPSTR, LPSTR pszDriverName, LPVOID pContext, HMONITOR hMonitor)
{
    DriverSearch* pSearch = static_cast<DriverSearch*>(pContext);
    if (hMonitor != pSearch->hMonitor || !pszDriverName)
        return TRUE;
    std::snprintf(pSearch->szDriverName, sizeof(pSearch->szDriverName), "%s", pszDriverName);
    pSearch->bFound = true;
    return FALSE;
}

const UINT kDeviceIdChars = 512;
} // namespace

IDisplayDevices& GetSystemDisplayDevices()
{
    // Built on first use and shared for the rest of the process; callers get a reference and must
    // not delete it.
    static CSystemDisplayDevices s_Devices;
    return s_Devices;
}

IVideoMemoryProbes& GetSystemVideoMemoryProbes()
{
    static CSystemVideoMemoryProbes s_Probes;
    return s_Probes;
}

// Goes from monitor to device ID in two steps: DirectDraw's enumeration gives the driver name for
// the handle, and the display device of that name gives the ID. On failure the buffer holds an
// empty string, unless the arguments themselves were refused.
HRESULT GetDisplayDeviceIdForMonitor(HMONITOR hMonitor, wchar_t* pszDeviceId, UINT nChars)
{
    if (!pszDeviceId || nChars == 0)
        return E_INVALIDARG;
    pszDeviceId[0] = L'\0';
    HMODULE hDDraw = LoadLibraryA("ddraw.dll");
    if (!hDDraw)
        return E_FAIL;
    auto pfnEnumerate =
        reinterpret_cast<LPDIRECTDRAWENUMERATEEXA>(reinterpret_cast<void*>(GetProcAddress(hDDraw, "DirectDrawEnumerateExA")));
    DriverSearch search = {hMonitor, {}, false};
    // Without DDENUM_ATTACHEDSECONDARYDEVICES only the primary device is reported, and no monitor
    // handles of attached displays would turn up.
    if (!pfnEnumerate || FAILED(pfnEnumerate(FindDriverOfMonitor, &search, DDENUM_ATTACHEDSECONDARYDEVICES)) ||
        !search.bFound)
        return E_FAIL;

    DISPLAY_DEVICEA device;
    for (DWORD i = 0;; ++i)
    {
        // The structure is cleared and its size set again for each call, so nothing of the
        // previous device remains.
        ZeroMemory(&device, sizeof(device));
        device.cb = sizeof(device);
        // The call fails once i is past the last device, which is what ends this otherwise endless
        // loop.
        if (!EnumDisplayDevicesA(nullptr, i, &device, 0))
            return E_FAIL;
        if (!(device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) ||
            (device.StateFlags & DISPLAY_DEVICE_MIRRORING_DRIVER) ||
            lstrcmpiA(device.DeviceName, search.szDriverName) != 0)
            continue;
        MultiByteToWideChar(CP_ACP, 0, device.DeviceID, -1, pszDeviceId, static_cast<int>(nChars));
        // A conversion that runs out of room writes no terminator, so the last character is forced
        // to zero.
        pszDeviceId[nChars - 1] = L'\0';
        return S_OK;
    }
}

// Asks WMI for the video controllers and takes AdapterRAM from the one whose PNP ID contains the
// monitor's device ID. Any failure leaves *pBytes at 0 and returns E_FAIL.
HRESULT GetAdapterMemoryFromWmi(HMONITOR hMonitor, UINT64* pBytes)
{
    *pBytes = 0;
    wchar_t szDeviceId[kDeviceIdChars];
    if (FAILED(GetDisplayDeviceIdForMonitor(hMonitor, szDeviceId, kDeviceIdChars)))
        return E_FAIL;

    // Its destructor runs when the function returns, so every interface below must be released
    // before that.
    CComScope com;
    IWbemLocator* pLocator = nullptr;
    IWbemServices* pServices = nullptr;
    IEnumWbemClassObject* pEnum = nullptr;
    HRESULT hrResult = E_FAIL;
    // WMI's methods take BSTRs, which carry their length in front of the text; a plain wide
    // literal would not do. Both are freed on the single way out.
    BSTR bstrNamespace = SysAllocString(L"\\\\.\\root\\cimv2");
    BSTR bstrClass = SysAllocString(L"Win32_VideoController");
    if (SUCCEEDED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                   reinterpret_cast<void**>(&pLocator))) &&
        SUCCEEDED(pLocator->ConnectServer(bstrNamespace, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &pServices)))
    {
        using SetProxyBlanketFn = HRESULT(WINAPI*)(IUnknown*, DWORD, DWORD, OLECHAR*, DWORD, DWORD, void*, DWORD);
        HMODULE hOle = GetModuleHandleA("ole32.dll");
        auto pfnSetBlanket = hOle ? reinterpret_cast<SetProxyBlanketFn>(
                                        reinterpret_cast<void*>(GetProcAddress(hOle, "CoSetProxyBlanket")))
                                  : nullptr;
        // Lets WMI act under the caller's identity on this proxy. The query goes ahead even when
        // the entry point is not found.
        if (pfnSetBlanket)
            pfnSetBlanket(pServices, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                          RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
        if (SUCCEEDED(pServices->CreateInstanceEnum(bstrClass, 0, nullptr, &pEnum)))
        {
            IWbemClassObject* pObjects[10] = {};
            ULONG nReturned = 0;
            // Waits at most five seconds for up to ten controllers. A shorter list or a timeout is
            // not a success code of S_OK, so nReturned, not the result, says how many objects to
            // read.
            pEnum->Next(5000, 10, pObjects, &nReturned);
            for (ULONG i = 0; i < nReturned; ++i)
            {
                VARIANT id, ram;
                VariantInit(&id);
                VariantInit(&ram);
                // The first match wins; later objects skip the reading but still reach the release
                // below. The match is a substring test because the PNP ID adds an instance part
                // after the device ID. The type is tested before the string is touched.
                if (hrResult != S_OK && SUCCEEDED(pObjects[i]->Get(L"PNPDeviceID", 0, &id, nullptr, nullptr)) &&
                    V_VT(&id) == VT_BSTR && std::wcsstr(V_BSTR(&id), szDeviceId) &&
                    SUCCEEDED(pObjects[i]->Get(L"AdapterRAM", 0, &ram, nullptr, nullptr)))
                {
                    // A uint32 in WMI arrives as VT_I4: above 2 GB it would read
                    // as negative, so the bits are taken as unsigned.
                    if (V_VT(&ram) == VT_I4 || V_VT(&ram) == VT_UI4)
                    {
                        *pBytes = V_UI4(&ram);
                        hrResult = S_OK;
                    }
                }
                // Frees the string the ID may hold; it must happen on every pass, matched or not.
                VariantClear(&id);
                VariantClear(&ram);
                pObjects[i]->Release();
            }
        }
    }
    // Released in reverse order of creation and while COM is still up. Those never obtained are
    // null and are skipped.
    SafeRelease(pEnum);
    SafeRelease(pServices);
    SafeRelease(pLocator);
    SysFreeString(bstrNamespace);
    SysFreeString(bstrClass);
    return hrResult;
}

// The same lookup by device ID through DxDiag, which gives the memory as text in megabytes.
// *pBytes stays 0 unless a display device matches.
HRESULT GetAdapterMemoryFromDxDiag(HMONITOR hMonitor, UINT64* pBytes)
{
    *pBytes = 0;
    wchar_t szDeviceId[kDeviceIdChars];
    if (FAILED(GetDisplayDeviceIdForMonitor(hMonitor, szDeviceId, kDeviceIdChars)))
        return E_FAIL;

    CComScope com;
    IDxDiagProvider* pProvider = nullptr;
    IDxDiagContainer* pRoot = nullptr;
    IDxDiagContainer* pDevices = nullptr;
    HRESULT hrResult = E_FAIL;
    DXDIAG_INIT_PARAMS params = {};
    params.dwSize = sizeof(params);
    params.dwDxDiagHeaderVersion = DXDIAG_DX9_SDK_VERSION;
    // The driver signature checks are slow and can go online, and the memory size does not need
    // them.
    params.bAllowWHQLChecks = FALSE;
    if (SUCCEEDED(CoCreateInstance(CLSID_DxDiagProvider, nullptr, CLSCTX_INPROC_SERVER, IID_IDxDiagProvider,
                                   reinterpret_cast<void**>(&pProvider))) &&
        SUCCEEDED(pProvider->Initialize(&params)) && SUCCEEDED(pProvider->GetRootContainer(&pRoot)) &&
        SUCCEEDED(pRoot->GetChildContainer(L"DxDiag_DisplayDevices", &pDevices)))
    {
        DWORD nChildren = 0;
        pDevices->GetNumberOfChildContainers(&nChildren);
        for (DWORD i = 0; i < nChildren; ++i)
        {
            wchar_t szName[256];
            IDxDiagContainer* pChild = nullptr;
            // Children are reached by name, so the index is first turned into one. Nothing has
            // been obtained yet when this fails, so going on leaks nothing.
            if (FAILED(pDevices->EnumChildContainerNames(i, szName, 256)) ||
                FAILED(pDevices->GetChildContainer(szName, &pChild)))
                continue;
            VARIANT id, memory;
            VariantInit(&id);
            VariantInit(&memory);
            // Parsing stops at the first character that is no digit: "256.0 MB" gives 256, times
            // 1048576 is 268435456 bytes. The value is widened before the multiplication because
            // 4096 MB no longer fits 32 bits. The loop does not stop here, so a later match would
            // replace this one.
            if (SUCCEEDED(pChild->GetProp(L"szKeyDeviceID", &id)) && V_VT(&id) == VT_BSTR &&
                std::wcsstr(V_BSTR(&id), szDeviceId) &&
                SUCCEEDED(pChild->GetProp(L"szDisplayMemoryEnglish", &memory)) && V_VT(&memory) == VT_BSTR)
            {
                *pBytes = static_cast<UINT64>(std::wcstoul(V_BSTR(&memory), nullptr, 10)) * 1048576;
                hrResult = S_OK;
            }
            VariantClear(&id);
            VariantClear(&memory);
            pChild->Release();
        }
    }
    SafeRelease(pDevices);
    SafeRelease(pRoot);
    SafeRelease(pProvider);
    return hrResult;
}

// Returns the total in bytes, or 0 when any step fails. DirectDraw reports it in a DWORD, so the
// figure stays below 4 GB whatever the adapter has.
UINT64 GetDirectDrawVideoMemory()
{
    // The library stays loaded: the overlay presenter uses it too.
    static HMODULE s_hDDraw = LoadLibraryA("ddraw.dll");
    if (!s_hDDraw)
        return 0;
    using CreateFn = HRESULT(WINAPI*)(GUID*, LPVOID*, REFIID, IUnknown*);
    auto pfnCreate =
        reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(s_hDDraw, "DirectDrawCreateEx")));
    IDirectDraw7* pDDraw = nullptr;
    if (!pfnCreate || FAILED(pfnCreate(nullptr, reinterpret_cast<LPVOID*>(&pDDraw), IID_IDirectDraw7, nullptr)))
        return 0;
    // The caps select which memory is counted, here video memory.
    DDSCAPS2 caps = {};
    caps.dwCaps = DDSCAPS_VIDEOMEMORY;
    DWORD dwTotal = 0, dwFree = 0;
    UINT64 nTotal = SUCCEEDED(pDDraw->GetAvailableVidMem(&caps, &dwTotal, &dwFree)) ? dwTotal : 0;
    pDDraw->Release();
    return nTotal;
}
