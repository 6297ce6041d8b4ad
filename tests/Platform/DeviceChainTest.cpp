// A real Direct3D 9 device in a window draws a known triangle; the back buffer
// is read back with GetRenderTargetData (Wine's GetFrontBufferData gives black)
// and checked pixel by pixel.
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

namespace
{
const UINT kSize = 256;

struct ScreenVertex
{
    float x, y, z, rhw;
    D3DCOLOR color;
};

template <class T> void SafeRelease(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

class DeviceChainTest : public testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "DeviceChainTestWindow";
        RegisterClassA(&wc);
        m_hWnd = CreateWindowA(wc.lpszClassName, "Device chain", WS_POPUP | WS_VISIBLE, 0, 0, kSize, kSize,
                               nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(m_hWnd, nullptr);

        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_pD3D, nullptr);
        D3DPRESENT_PARAMETERS pp = {};
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferWidth = kSize;
        pp.BackBufferHeight = kSize;
        pp.hDeviceWindow = m_hWnd;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        HRESULT hr = m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_hWnd,
                                          D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_pDevice);
        ASSERT_EQ(hr, D3D_OK) << "CreateDevice failed: 0x" << std::hex << hr;
    }

    void TearDown() override
    {
        SafeRelease(m_pDevice);
        SafeRelease(m_pD3D);
        if (m_hWnd)
            DestroyWindow(m_hWnd);
    }

    // Copies the back buffer into system memory and returns its pixels.
    std::vector<D3DCOLOR> ReadBackBuffer()
    {
        std::vector<D3DCOLOR> pixels;
        IDirect3DSurface9* pBack = nullptr;
        IDirect3DSurface9* pCopy = nullptr;
        if (SUCCEEDED(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBack)) &&
            SUCCEEDED(m_pDevice->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                             &pCopy, nullptr)) &&
            SUCCEEDED(m_pDevice->GetRenderTargetData(pBack, pCopy)))
        {
            D3DLOCKED_RECT lr;
            if (SUCCEEDED(pCopy->LockRect(&lr, nullptr, D3DLOCK_READONLY)))
            {
                for (UINT y = 0; y < kSize; ++y)
                {
                    const D3DCOLOR* pRow = reinterpret_cast<const D3DCOLOR*>(
                        static_cast<const BYTE*>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch);
                    pixels.insert(pixels.end(), pRow, pRow + kSize);
                }
                pCopy->UnlockRect();
            }
        }
        SafeRelease(pCopy);
        SafeRelease(pBack);
        return pixels;
    }

    HWND m_hWnd = nullptr;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
};

TEST_F(DeviceChainTest, DrawsTriangleIntoBackBuffer)
{
    // Red triangle over the upper-left half of a blue screen.
    const ScreenVertex triangle[3] = {
        {-0.5f, -0.5f, 0.5f, 1.0f, D3DCOLOR_XRGB(255, 0, 0)},
        {kSize - 0.5f, -0.5f, 0.5f, 1.0f, D3DCOLOR_XRGB(255, 0, 0)},
        {-0.5f, kSize - 0.5f, 0.5f, 1.0f, D3DCOLOR_XRGB(255, 0, 0)},
    };
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0),
              D3D_OK);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    m_pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ScreenVertex)), D3D_OK);
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);

    std::vector<D3DCOLOR> pixels = ReadBackBuffer();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize));
    auto at = [&](UINT x, UINT y) { return pixels[y * kSize + x] & 0x00FFFFFF; };
    EXPECT_EQ(at(16, 16), 0xFF0000u);
    EXPECT_EQ(at(100, 20), 0xFF0000u);
    EXPECT_EQ(at(240, 240), 0x0000FFu);
    EXPECT_EQ(at(200, 120), 0x0000FFu);

    // A picture for people: the back buffer as PNG in the run's screens folder.
    IDirect3DSurface9* pBack = nullptr;
    if (SUCCEEDED(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBack)))
    {
        std::string file = TestEnv::ScreensFolder() + "\\DeviceChainTest.png";
        EXPECT_EQ(D3DXSaveSurfaceToFileA(file.c_str(), D3DXIFF_PNG, pBack, nullptr, nullptr), D3D_OK);
        pBack->Release();
    }
    EXPECT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(DeviceChainTest, D3DXCompilesAndAssemblesShaders)
{
    // Effects compile HLSL and assemble shader text through D3DX at run time.
    const char szHlsl[] = "float4 Main(float4 c : COLOR0) : COLOR0 { return c * 0.5; }";
    ID3DXBuffer* pCode = nullptr;
    ID3DXBuffer* pErrors = nullptr;
    HRESULT hr = D3DXCompileShader(szHlsl, sizeof(szHlsl) - 1, nullptr, nullptr, "Main", "ps_2_0", 0, &pCode,
                                   &pErrors, nullptr);
    EXPECT_EQ(hr, D3D_OK) << (pErrors ? static_cast<const char*>(pErrors->GetBufferPointer()) : "");
    IDirect3DPixelShader9* pShader = nullptr;
    if (SUCCEEDED(hr))
    {
        EXPECT_EQ(m_pDevice->CreatePixelShader(static_cast<const DWORD*>(pCode->GetBufferPointer()), &pShader),
                  D3D_OK);
    }
    SafeRelease(pShader);
    SafeRelease(pCode);
    SafeRelease(pErrors);

    const char szAsm[] = "vs_1_1\ndcl_position v0\nmov oPos, v0\n";
    hr = D3DXAssembleShader(szAsm, sizeof(szAsm) - 1, nullptr, nullptr, 0, &pCode, &pErrors);
    EXPECT_EQ(hr, D3D_OK) << (pErrors ? static_cast<const char*>(pErrors->GetBufferPointer()) : "");
    SafeRelease(pCode);
    SafeRelease(pErrors);
}
} // namespace
