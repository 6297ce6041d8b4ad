// The presenters of the wallpaper's overlay placement: each finished frame
// arrives as X8R8G8B8 pixels in system memory and is shown behind the desktop
// icons wherever the desktop shows the colour key. OverlayRenderer does that
// with a DirectDraw hardware overlay in a YUV format; tests put their own
// presenter behind the same interface.
#pragma once

#include <windows.h>

#include <ddraw.h>

class DesktopRenderer
{
public:
    virtual ~DesktopRenderer() = default;
    // nPitch: bytes from one row of pixels to the next (at least width x 4).
    virtual HRESULT Present(const BYTE* pPixels, int nPitch) = 0;
    // Shows the overlay where the desktop shows this colour.
    virtual HRESULT SetColorKey(COLORREF /*key*/) { return S_OK; }
    virtual bool IsInitialized() const { return m_bInitialized; }
    // The pixels already hold YUV made by the overlay pixel shader.
    virtual void SetShaderConversion(bool bOn) { m_bShaderConversion = bOn; }

protected:
    bool m_bInitialized = false;
    bool m_bShaderConversion = false;
};

// Byte orders of the two YUV 4:2:2 overlay formats.
enum class YuvLayout
{
    UYVY,
    YUY2
};

// Packs rows of X8R8G8B8 pixels into YUV 4:2:2 pairs, one 32-bit word per
// pixel pair (an odd last column is dropped). bShaderConverted: the pixels
// hold Y in red, V in green and U in blue already, so only the chroma of a
// pair is averaged; otherwise the colour is converted with integer shifts.
void PackYuvFrame(const BYTE* pPixels, int nPitch, int nWidth, int nHeight, bool bShaderConverted, YuvLayout layout,
                  BYTE* pDest, int nDestPitch);

class OverlayRenderer : public DesktopRenderer
{
public:
    OverlayRenderer() = default;
    ~OverlayRenderer() override;
    OverlayRenderer(const OverlayRenderer&) = delete;
    OverlayRenderer& operator=(const OverlayRenderer&) = delete;

    HRESULT Init(int nWidth, int nHeight);
    HRESULT Present(const BYTE* pPixels, int nPitch) override;
    HRESULT SetColorKey(COLORREF key) override;

private:
    HRESULT CheckOverlayCaps();
    // Restores lost surfaces and shows the overlay again after a restore.
    HRESULT RestoreSurfaces();

    int m_nWidth = 0;
    int m_nHeight = 0;
    YuvLayout m_Layout = YuvLayout::UYVY;
    float m_fMinStretch = 0.0f;
    float m_fMaxStretch = 0.0f;
    HMODULE m_hDirectDraw = nullptr;
    IDirectDraw7* m_pDirectDraw = nullptr;
    IDirectDrawSurface7* m_pPrimary = nullptr;
    IDirectDrawSurface7* m_pOverlay = nullptr;
    IDirectDrawSurface7* m_pBackBuffer = nullptr;
    DWORD m_dwColorKey = 0;
};

// Bytes per pixel and, per channel (red, green, blue, alpha), the lowest bit
// and the number of bits of a surface's pixel format.
struct PixelFormatInfo
{
    DDPIXELFORMAT m_Format;
    UINT m_nBytesPerPixel;
    UINT m_Shift[4];
    UINT m_Bits[4];
    UINT m_Mask[4];
    UINT m_Loss[4];
};
HRESULT AnalyzePixelFormat(IDirectDrawSurface7* pSurface, PixelFormatInfo* pInfo);
