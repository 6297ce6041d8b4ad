#include "Harness/TestDevice.h"

#include "Harness/TestWindow.h"

#include <cstdio>

namespace TestHarness
{
bool CTestDevice::Create(UINT width, UINT height)
{
    // A device that cannot be made fails every test of the program: say which
    // step refused, so that a failure on a loaded machine can be told apart.
    m_hWnd = TestEnv::CreateTestWindow("TorvellaTestDeviceWindow", DefWindowProcA, true, static_cast<int>(width),
                                       static_cast<int>(height));
    if (!m_hWnd)
    {
        std::fprintf(stderr, "test device: the window could not be created (error %lu)\n", GetLastError());
        return false;
    }
    m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_pD3D)
    {
        std::fprintf(stderr, "test device: Direct3DCreate9 returned null\n");
        return false;
    }
    m_Parameters = {};
    m_Parameters.Windowed = TRUE;
    m_Parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_Parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    m_Parameters.BackBufferWidth = width;
    m_Parameters.BackBufferHeight = height;
    m_Parameters.hDeviceWindow = m_hWnd;
    m_Parameters.EnableAutoDepthStencil = TRUE;
    m_Parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    D3DPRESENT_PARAMETERS pp = m_Parameters;
    const HRESULT hr = m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_hWnd,
                                            D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_pDevice);
    if (FAILED(hr))
    {
        std::fprintf(stderr, "test device: CreateDevice %ux%u failed with 0x%08lX\n", width, height,
                     static_cast<unsigned long>(hr));
        return false;
    }
    return true;
}

void CTestDevice::Destroy()
{
    if (m_pDevice)
        m_pDevice->Release();
    m_pDevice = nullptr;
    if (m_pD3D)
        m_pD3D->Release();
    m_pD3D = nullptr;
    if (m_hWnd)
        DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
}

std::vector<D3DCOLOR> CTestDevice::ReadSurface(IDirect3DSurface9* pSurface, UINT* pWidth)
{
    std::vector<D3DCOLOR> pixels;
    D3DSURFACE_DESC desc;
    if (!pSurface || FAILED(pSurface->GetDesc(&desc)))
        return pixels;
    IDirect3DSurface9* pCopy = nullptr;
    if (SUCCEEDED(m_pDevice->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                         &pCopy, nullptr)) &&
        SUCCEEDED(m_pDevice->GetRenderTargetData(pSurface, pCopy)))
    {
        D3DLOCKED_RECT lr;
        if (SUCCEEDED(pCopy->LockRect(&lr, nullptr, D3DLOCK_READONLY)))
        {
            for (UINT y = 0; y < desc.Height; ++y)
            {
                const D3DCOLOR* pRow = reinterpret_cast<const D3DCOLOR*>(static_cast<const BYTE*>(lr.pBits) +
                                                                         static_cast<size_t>(y) * lr.Pitch);
                pixels.insert(pixels.end(), pRow, pRow + desc.Width);
            }
            pCopy->UnlockRect();
        }
    }
    if (pCopy)
        pCopy->Release();
    if (pWidth)
        *pWidth = desc.Width;
    return pixels;
}

std::vector<D3DCOLOR> CTestDevice::ReadBackBuffer()
{
    IDirect3DSurface9* pBack = nullptr;
    if (FAILED(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBack)))
        return {};
    std::vector<D3DCOLOR> pixels = ReadSurface(pBack);
    pBack->Release();
    return pixels;
}
} // namespace TestHarness
