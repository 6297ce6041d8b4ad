// A real Direct3D 9 device in a window on the test display, for tests of what
// is drawn; and the read-back of render targets (Wine's GetFrontBufferData
// gives black, GetRenderTargetData works).
#pragma once

#include <d3d9.h>

#include <vector>

namespace TestHarness
{
class CTestDevice
{
public:
    CTestDevice() = default;
    CTestDevice(const CTestDevice&) = delete;
    CTestDevice& operator=(const CTestDevice&) = delete;
    ~CTestDevice() { Destroy(); }

    // Window and device with a back buffer of the size and a D24S8 depth
    // buffer; false when Direct3D cannot give one.
    bool Create(UINT width, UINT height);
    void Destroy();

    IDirect3DDevice9* Device() const { return m_pDevice; }
    IDirect3D9* Direct3D() const { return m_pD3D; }
    D3DPRESENT_PARAMETERS& PresentParameters() { return m_Parameters; }

    // Pixels of a render-target surface (X8R8G8B8 or A8R8G8B8), row by row;
    // empty on failure.
    std::vector<D3DCOLOR> ReadSurface(IDirect3DSurface9* pSurface, UINT* pWidth = nullptr);
    std::vector<D3DCOLOR> ReadBackBuffer();

private:
    HWND m_hWnd = nullptr;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    D3DPRESENT_PARAMETERS m_Parameters = {};
};
} // namespace TestHarness
