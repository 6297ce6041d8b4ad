// A real Direct3D 9 device in a visible square window of the test display,
// released with the object.
#pragma once

#include "Harness/TestWindow.h"

#include <d3d9.h>

namespace TestEnv
{
struct WindowedDevice
{
    WindowedDevice(const char* pszClassName, UINT nSize, D3DSWAPEFFECT swapEffect = D3DSWAPEFFECT_DISCARD)
    {
        hWnd = CreateTestWindow(pszClassName, DefWindowProcA, true, static_cast<int>(nSize), static_cast<int>(nSize));
        pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        if (!hWnd || !pD3D)
            return;
        D3DPRESENT_PARAMETERS pp = {};
        pp.Windowed = TRUE;
        pp.SwapEffect = swapEffect;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferWidth = nSize;
        pp.BackBufferHeight = nSize;
        pp.hDeviceWindow = hWnd;
        hrCreate = pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hWnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                      &pp, &pDevice);
    }
    ~WindowedDevice()
    {
        if (pDevice)
            pDevice->Release();
        if (pD3D)
            pD3D->Release();
        if (hWnd)
            DestroyWindow(hWnd);
    }
    WindowedDevice(const WindowedDevice&) = delete;
    WindowedDevice& operator=(const WindowedDevice&) = delete;

    HWND hWnd = nullptr;
    IDirect3D9* pD3D = nullptr;
    IDirect3DDevice9* pDevice = nullptr;
    HRESULT hrCreate = E_FAIL;
};
} // namespace TestEnv
