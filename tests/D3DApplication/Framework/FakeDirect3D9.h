// A scripted IDirect3D9: adapters with the modes, capabilities and format
// checks a test lays out, for the enumeration paths the real one cannot take.
#pragma once

#include <d3d9.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

// The answers FakeDirect3D9 gives for one adapter index. The defaults describe a working adapter
// except that modes starts empty, so a test must fill it before any mode can be enumerated;
// desktop is returned separately and never counted among the modes.
struct FakeAdapter
{
    std::string deviceName = "\\\\.\\DISPLAY1";
    D3DDISPLAYMODE desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    std::vector<D3DDISPLAYMODE> modes;
    D3DCAPS9 caps = MakeCaps(true, 0x0300, 0x0300);
    bool bCapsFail = false;
    std::set<D3DFORMAT> displayFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}; // pass CheckDeviceType
    std::set<D3DFORMAT> depthFormats = {D3DFMT_D24S8, D3DFMT_D16};

    // Starts from all zeroes, so every capability not set here reads as absent. Shader versions
    // carry the major number in the high byte and the minor in the low one: 0x0201 becomes major
    // 2, minor 1.
    static D3DCAPS9 MakeCaps(bool bHardwareTnL, DWORD dwVertexShader, DWORD dwPixelShader)
    {
        D3DCAPS9 caps;
        std::memset(&caps, 0, sizeof(caps));
        caps.DeviceType = D3DDEVTYPE_HAL;
        caps.DevCaps = bHardwareTnL ? D3DDEVCAPS_HWTRANSFORMANDLIGHT : 0;
        caps.VertexShaderVersion = D3DVS_VERSION((dwVertexShader >> 8) & 0xFF, dwVertexShader & 0xFF);
        caps.PixelShaderVersion = D3DPS_VERSION((dwPixelShader >> 8) & 0xFF, dwPixelShader & 0xFF);
        caps.NumberOfAdaptersInGroup = 1;
        return caps;
    }
};

// Answers each query from the adapters vector, whose index serves as the adapter ordinal. Apart
// from GetAdapterIdentifier, the methods that read an adapter use the index unchecked, so callers
// must keep it below GetAdapterCount.
class FakeDirect3D9 : public IDirect3D9
{
public:
    std::vector<FakeAdapter> adapters;

    STDMETHOD(QueryInterface)(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 1; }
    // The count is constant and nothing is deleted here, so the test owns the object and may keep
    // it on the stack.
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(RegisterSoftwareDevice)(void*) override { return E_NOTIMPL; }
    STDMETHOD_(UINT, GetAdapterCount)() override { return static_cast<UINT>(adapters.size()); }
    STDMETHOD(GetAdapterIdentifier)(UINT a, DWORD, D3DADAPTER_IDENTIFIER9* p) override
    {
        if (a >= adapters.size())
            return D3DERR_INVALIDCALL;
        std::memset(p, 0, sizeof(*p));
        std::strcpy(p->DeviceName, adapters[a].deviceName.c_str());
        std::strcpy(p->Description, "Fake adapter");
        return D3D_OK;
    }
    STDMETHOD_(UINT, GetAdapterModeCount)(UINT a, D3DFORMAT f) override
    {
        const auto& m = adapters[a].modes;
        return static_cast<UINT>(std::count_if(m.begin(), m.end(), [&](const D3DDISPLAYMODE& d) { return d.Format == f; }));
    }
    STDMETHOD(EnumAdapterModes)(UINT a, D3DFORMAT f, UINT i, D3DDISPLAYMODE* p) override
    {
        // The index counts only modes of the requested format, because i-- runs only after the
        // format matches. With modes X8R8G8B8, R5G6B5, X8R8G8B8, asking for X8R8G8B8 at index 1
        // returns the third entry.
        for (const D3DDISPLAYMODE& d : adapters[a].modes)
            if (d.Format == f && i-- == 0)
            {
                *p = d;
                return D3D_OK;
            }
        return D3DERR_INVALIDCALL;
    }
    STDMETHOD(GetAdapterDisplayMode)(UINT a, D3DDISPLAYMODE* p) override
    {
        *p = adapters[a].desktop;
        return D3D_OK;
    }
    STDMETHOD(CheckDeviceType)(UINT a, D3DDEVTYPE, D3DFORMAT display, D3DFORMAT, BOOL) override
    {
        // Only the display format decides; back buffer format and windowed flag are ignored.
        return adapters[a].displayFormats.count(display) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    STDMETHOD(CheckDeviceFormat)(UINT a, D3DDEVTYPE, D3DFORMAT, DWORD dwUsage, D3DRESOURCETYPE, D3DFORMAT f) override
    {
        // Exact comparison: usage combined with further flags falls through to D3D_OK.
        if (dwUsage == D3DUSAGE_DEPTHSTENCIL)
            return adapters[a].depthFormats.count(f) ? D3D_OK : D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }
    STDMETHOD(CheckDeviceMultiSampleType)(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE, DWORD*) override
    {
        return D3DERR_NOTAVAILABLE;
    }
    STDMETHOD(CheckDepthStencilMatch)(UINT a, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT f) override
    {
        // Uses the same set as CheckDeviceFormat, so an accepted depth format matches every render
        // target.
        return adapters[a].depthFormats.count(f) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    STDMETHOD(CheckDeviceFormatConversion)(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
    STDMETHOD(GetDeviceCaps)(UINT a, D3DDEVTYPE, D3DCAPS9* p) override
    {
        if (adapters[a].bCapsFail)
            return D3DERR_NOTAVAILABLE;
        *p = adapters[a].caps;
        // Overwrites the stored ordinal, so identical FakeAdapter entries still report their own
        // index.
        p->AdapterOrdinal = a;
        return D3D_OK;
    }
    STDMETHOD_(HMONITOR, GetAdapterMonitor)(UINT) override { return nullptr; }
    STDMETHOD(CreateDevice)(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override
    {
        return D3DERR_NOTAVAILABLE;
    }
};
