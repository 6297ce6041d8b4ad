// The device cursor made from a Windows cursor, for full screen where the
// system cursor is not drawn over the device.
#include "Engine/D3DApplication.h"

#include <vector>

namespace
{
// The rows of a bitmap as 32-bit pixels, top row first.
bool ReadBitmapRows(HDC hDC, HBITMAP hBitmap, LONG width, LONG height, std::vector<DWORD>* pPixels)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Sized before the read because GetDIBits writes width times height DWORDs straight into it;
    // at 32 bits a pixel the rows need no padding.
    pPixels->assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return GetDIBits(hDC, hBitmap, 0, static_cast<UINT>(height), pPixels->data(), &info, DIB_RGB_COLORS) != 0;
}
} // namespace

HRESULT MakeDeviceCursor(IDirect3DDevice9* pDevice, HCURSOR hCursor)
{
    if (!pDevice || !hCursor)
        return E_INVALIDARG;
    ICONINFO icon = {};
    if (!GetIconInfo(hCursor, &icon))
        return E_FAIL;
    // Stands as the result when the mask is missing or a bitmap cannot be read; the Direct3D calls
    // below replace it.
    HRESULT hr = E_FAIL;
    BITMAP mask = {};
    IDirect3DSurface9* pSurface = nullptr;
    HDC hDC = GetDC(nullptr);
    if (icon.hbmMask && GetObjectA(icon.hbmMask, sizeof(mask), &mask))
    {
        const bool bMonochrome = icon.hbmColor == nullptr;
        const LONG width = mask.bmWidth;
        // A monochrome cursor keeps both masks in one bitmap of double height, so a 32 by 64 mask
        // gives a 32 by 32 cursor.
        const LONG height = bMonochrome ? mask.bmHeight / 2 : mask.bmHeight;
        std::vector<DWORD> maskRows, colourRows;
        bool bRead = ReadBitmapRows(hDC, icon.hbmMask, width, mask.bmHeight, &maskRows);
        if (bRead && !bMonochrome)
            bRead = ReadBitmapRows(hDC, icon.hbmColor, width, height, &colourRows);
        if (bRead && SUCCEEDED(hr = pDevice->CreateOffscreenPlainSurface(static_cast<UINT>(width),
                                                                         static_cast<UINT>(height), D3DFMT_A8R8G8B8,
                                                                         D3DPOOL_SCRATCH, &pSurface, nullptr)))
        {
            D3DLOCKED_RECT locked;
            if (SUCCEEDED(hr = pSurface->LockRect(&locked, nullptr, 0)))
            {
                for (LONG y = 0; y < height; ++y)
                {
                    // Pitch is in bytes and may exceed width * 4, so the step is made on a byte
                    // pointer before the cast.
                    DWORD* pRow = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
                    for (LONG x = 0; x < width; ++x)
                    {
                        // With width and height 32, the pixel x = 3, y = 2 has i = 67, and its XOR
                        // value is at 67 + 1024 = 1091.
                        const size_t i = static_cast<size_t>(y * width + x);
                        // Monochrome: the XOR half lies below the AND half.
                        const DWORD colour = bMonochrome ? maskRows[i + static_cast<size_t>(height * width)]
                                                         : colourRows[i];
                        // White in the AND mask gives a fully transparent pixel whatever its
                        // colour; elsewhere alpha is forced to 255.
                        pRow[x] = (maskRows[i] & 0x00FFFFFF) ? 0 : (colour | 0xFF000000);
                    }
                }
                // The lock must end before the device is given the surface.
                pSurface->UnlockRect();
                hr = pDevice->SetCursorProperties(icon.xHotspot, icon.yHotspot, pSurface);
            }
        }
    }
    if (pSurface)
        pSurface->Release();
    ReleaseDC(nullptr, hDC);
    // GetIconInfo creates these bitmaps for the caller, so without the deletes each call would
    // leak GDI objects.
    if (icon.hbmMask)
        DeleteObject(icon.hbmMask);
    if (icon.hbmColor)
        DeleteObject(icon.hbmColor);
    return hr;
}
