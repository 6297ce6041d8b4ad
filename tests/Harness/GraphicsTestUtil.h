// Small helpers shared by the device-layer tests.
#pragma once

#include "Engine/DeviceStateManager.h"
#include "Engine/Log.h"

#include <d3dx9.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

namespace GraphicsTest
{
// A fresh state cache bound to the device, made the singleton.
inline CDeviceStateManager* FreshStateManager(IDirect3DDevice9* pDevice)
{
    CDeviceStateManager* pManager = new CDeviceStateManager;
    CDeviceStateManager::SetInstance(pManager);
    pManager->Init(pDevice);
    return pManager;
}
// A managed A8R8G8B8 texture of one colour; null when it cannot be made.
inline IDirect3DTexture9* MakeSolidTexture(IDirect3DDevice9* pDevice, D3DCOLOR colour, UINT size = 4)
{
    IDirect3DTexture9* pTexture = nullptr;
    if (FAILED(pDevice->CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture, nullptr)))
        return nullptr;
    D3DLOCKED_RECT locked;
    if (FAILED(pTexture->LockRect(0, &locked, nullptr, 0)))
    {
        pTexture->Release();
        return nullptr;
    }
    for (UINT y = 0; y < size; ++y)
    {
        D3DCOLOR* pRow = reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
        for (UINT x = 0; x < size; ++x)
            pRow[x] = colour;
    }
    pTexture->UnlockRect(0);
    return pTexture;
}

// A 32-bit BMP file, for the image loaders; pixels row by row from the top.
inline std::vector<BYTE> MakeBmp(int width, int height, const std::vector<D3DCOLOR>& pixels)
{
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    const DWORD pixelBytes = static_cast<DWORD>(width * height * 4);
    file.bfType = 0x4D42; // "BM"
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + pixelBytes;
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    std::vector<BYTE> bytes(file.bfSize);
    memcpy(bytes.data(), &file, sizeof(file));
    memcpy(bytes.data() + sizeof(file), &info, sizeof(info));
    // Stored bottom row first.
    for (int y = 0; y < height; ++y)
        memcpy(bytes.data() + file.bfOffBits + (height - 1 - y) * width * 4, &pixels[y * width], width * 4);
    return bytes;
}
// The same of one colour.
inline std::vector<BYTE> MakeBmp(int width, int height, D3DCOLOR color)
{
    return MakeBmp(width, height, std::vector<D3DCOLOR>(static_cast<size_t>(width * height), color));
}

// The colour at the middle of a picture file (a saved screenshot), read
// through the device; 0 when it cannot be read. *pInfo describes the file.
inline D3DCOLOR MiddleOfPictureFile(IDirect3DDevice9* pDevice, const std::string& path, D3DXIMAGE_INFO* pInfo)
{
    IDirect3DSurface9* pSurface = nullptr;
    if (FAILED(D3DXGetImageInfoFromFileA(path.c_str(), pInfo)) ||
        FAILED(pDevice->CreateOffscreenPlainSurface(pInfo->Width, pInfo->Height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH,
                                                    &pSurface, nullptr)))
        return 0;
    D3DCOLOR colour = 0;
    D3DLOCKED_RECT locked = {};
    if (SUCCEEDED(D3DXLoadSurfaceFromFileA(pSurface, nullptr, nullptr, path.c_str(), nullptr, D3DX_FILTER_NONE, 0,
                                           nullptr)) &&
        SUCCEEDED(pSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
    {
        const BYTE* pRow = static_cast<const BYTE*>(locked.pBits) + (pInfo->Height / 2) * locked.Pitch;
        colour = reinterpret_cast<const D3DCOLOR*>(pRow)[pInfo->Width / 2];
        pSurface->UnlockRect();
    }
    pSurface->Release();
    return colour;
}

// Each channel within the tolerance of r, g, b (alpha aside).
inline bool IsNearColour(D3DCOLOR colour, int r, int g, int b, int tolerance)
{
    return std::abs(static_cast<int>((colour >> 16) & 0xFF) - r) <= tolerance &&
           std::abs(static_cast<int>((colour >> 8) & 0xFF) - g) <= tolerance &&
           std::abs(static_cast<int>(colour & 0xFF) - b) <= tolerance;
}
} // namespace GraphicsTest
