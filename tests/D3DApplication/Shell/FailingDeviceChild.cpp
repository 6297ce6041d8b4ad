// Stands in for a renderer on hardware where no device can be made: the real
// Direct3D in every respect but CreateDevice, which always fails. Runs the
// shell's whole start-up and ends the way such a start ends.
#include "D3DApplication/Shell/ShellTestSupport.h"
#include "Harness/CrashGuard.h"

#include <d3d9.h>

namespace
{
// Wraps the real Direct3D object so that adapter, mode and format queries get true answers and the
// start-up gets as far as creating a device. WinMain puts the wrapper into the application before
// RunApplication, and the exit code then tells how the start ended.
class CNoDeviceDirect3D : public IDirect3D9
{
public:
    // Keeps a borrowed pointer: no reference is added here and none is released.
    explicit CNoDeviceDirect3D(IDirect3D9* pReal) : m_pReal(pReal) {}

    // The caller gets an interface of the real object, not of this wrapper, and the reference is
    // counted there.
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override { return m_pReal->QueryInterface(riid, ppv); }
    // Fixed counts, because the object lives on WinMain's stack: no number of Release calls may
    // delete it.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(RegisterSoftwareDevice)(void* p) override { return m_pReal->RegisterSoftwareDevice(p); }
    STDMETHOD_(UINT, GetAdapterCount)() override { return m_pReal->GetAdapterCount(); }
    STDMETHOD(GetAdapterIdentifier)(UINT a, DWORD f, D3DADAPTER_IDENTIFIER9* p) override
    {
        return m_pReal->GetAdapterIdentifier(a, f, p);
    }
    STDMETHOD_(UINT, GetAdapterModeCount)(UINT a, D3DFORMAT f) override { return m_pReal->GetAdapterModeCount(a, f); }
    STDMETHOD(EnumAdapterModes)(UINT a, D3DFORMAT f, UINT i, D3DDISPLAYMODE* p) override
    {
        return m_pReal->EnumAdapterModes(a, f, i, p);
    }
    STDMETHOD(GetAdapterDisplayMode)(UINT a, D3DDISPLAYMODE* p) override { return m_pReal->GetAdapterDisplayMode(a, p); }
    STDMETHOD(CheckDeviceType)(UINT a, D3DDEVTYPE t, D3DFORMAT d, D3DFORMAT b, BOOL w) override
    {
        return m_pReal->CheckDeviceType(a, t, d, b, w);
    }
    STDMETHOD(CheckDeviceFormat)(UINT a, D3DDEVTYPE t, D3DFORMAT d, DWORD u, D3DRESOURCETYPE r, D3DFORMAT c) override
    {
        return m_pReal->CheckDeviceFormat(a, t, d, u, r, c);
    }
    STDMETHOD(CheckDeviceMultiSampleType)(UINT a, D3DDEVTYPE t, D3DFORMAT f, BOOL w, D3DMULTISAMPLE_TYPE m,
                                          DWORD* q) override
    {
        return m_pReal->CheckDeviceMultiSampleType(a, t, f, w, m, q);
    }
    STDMETHOD(CheckDepthStencilMatch)(UINT a, D3DDEVTYPE t, D3DFORMAT d, D3DFORMAT r, D3DFORMAT s) override
    {
        return m_pReal->CheckDepthStencilMatch(a, t, d, r, s);
    }
    STDMETHOD(CheckDeviceFormatConversion)(UINT a, D3DDEVTYPE t, D3DFORMAT s, D3DFORMAT d) override
    {
        return m_pReal->CheckDeviceFormatConversion(a, t, s, d);
    }
    STDMETHOD(GetDeviceCaps)(UINT a, D3DDEVTYPE t, D3DCAPS9* p) override { return m_pReal->GetDeviceCaps(a, t, p); }
    STDMETHOD_(HMONITOR, GetAdapterMonitor)(UINT a) override { return m_pReal->GetAdapterMonitor(a); }
    STDMETHOD(CreateDevice)(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override
    {
        // The device pointer is left unwritten. LoadingScreenTest looks for the name of this error
        // in the log.
        return D3DERR_NOTAVAILABLE;
    }

private:
    IDirect3D9* m_pReal;
};
} // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    TestHarness::EndRunOnCrash("FailingDeviceChild");
    IDirect3D9* pReal = Direct3DCreate9(D3D_SDK_VERSION);
    // 100 and 101 differ from the 1 that LoadingScreenTest expects, so neither a lack of Direct3D
    // nor a start that returns 0 can pass for the expected ending.
    if (!pReal)
        return 100;
    // Declared before app, so it is destroyed after it and the pointer in app stays valid
    // throughout.
    CNoDeviceDirect3D d3d(pReal);
    CShellTestApp app("");
    app.m_pD3D = &d3d;
    const int nExitCode = RunApplication(app, hInstance);
    // Reached only if the failed start did not end the process.
    return nExitCode == 0 ? 101 : nExitCode;
}
