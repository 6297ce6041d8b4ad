// The DirectDraw overlay presenter of the wallpaper and the YUV packing of its
// frames. The DirectDraw objects live until the process ends: releasing them
// while the desktop still shows the key colour would leave a hole in it.
#include "Engine/DesktopRenderer.h"

#include "Engine/Log.h"

#include <dxerr9.h>

namespace
{
// IID_IDirectDraw7, kept here so that the presenter needs no GUID library.
const GUID kIID_IDirectDraw7 = {0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};

// DirectDrawCreateEx is looked up at run time, so nothing checks this signature against the
// export. The WINAPI convention and the argument order have to match it, or a 32-bit call corrupts
// the stack.
typedef HRESULT(WINAPI* DirectDrawCreateExFunction)(GUID*, void**, REFIID, IUnknown*);

// Integer luma with weights in 128ths, each term shifted down separately. Black gives 16 and white
// gives 63 + 129 + 25 + 16 = 233, so the result fits a byte without clamping.
inline int ConvertedY(int r, int g, int b)
{
    return (r >> 2) + ((65 * g) >> 7) + ((13 * b) >> 7) + 16;
}

// One pair as the 32-bit word of the layout, bytes in memory order.
inline void StorePair(BYTE* pOut, YuvLayout layout, int y0, int u, int y1, int v)
{
    if (layout == YuvLayout::UYVY)
    {
        pOut[0] = static_cast<BYTE>(u);
        pOut[1] = static_cast<BYTE>(y0);
        pOut[2] = static_cast<BYTE>(v);
        pOut[3] = static_cast<BYTE>(y1);
    }
    else
    {
        pOut[0] = static_cast<BYTE>(y0);
        pOut[1] = static_cast<BYTE>(u);
        pOut[2] = static_cast<BYTE>(y1);
        pOut[3] = static_cast<BYTE>(v);
    }
}

// Position of the lowest set bit, found by shifting: 0x00FF0000 gives 16. The loop also tests the
// mask for zero, since an empty mask would otherwise never end it; such a mask yields 0.
UINT LowestBit(DWORD dwMask)
{
    UINT n = 0;
    while (dwMask && !(dwMask & 1))
    {
        dwMask >>= 1;
        ++n;
    }
    return dwMask ? n : 0;
}

// Each pass clears the lowest set bit, so the loop runs once per set bit: 0xF800 takes five passes
// and gives 5, and a zero mask gives 0.
UINT CountBits(DWORD dwMask)
{
    UINT n = 0;
    for (; dwMask; dwMask &= dwMask - 1)
        ++n;
    return n;
}
} // namespace

// Packs two neighbouring pixels into one 4-byte word: each keeps its own luma and they share one
// chroma pair. Both pitches are in bytes and may be larger than the row's data, so each row start
// is computed from the pitch, not from where the last row ended.
void PackYuvFrame(const BYTE* pPixels, int nPitch, int nWidth, int nHeight, bool bShaderConverted, YuvLayout layout,
                  BYTE* pDest, int nDestPitch)
{
    // With an odd width the last column has no partner and is not written: 1367 pixels make 683
    // pairs.
    const int nPairs = nWidth / 2;
    for (int y = 0; y < nHeight; ++y)
    {
        const BYTE* pRow = pPixels + static_cast<ptrdiff_t>(y) * nPitch;
        BYTE* pOut = pDest + static_cast<ptrdiff_t>(y) * nDestPitch;
        for (int i = 0; i < nPairs; ++i, pRow += 8, pOut += 4)
        {
            // X8R8G8B8 in memory: blue, green, red, unused.
            const int b0 = pRow[0], g0 = pRow[1], r0 = pRow[2];
            const int b1 = pRow[4], g1 = pRow[5], r1 = pRow[6];
            if (bShaderConverted)
            {
                // The shader has already left luma in red, U in blue and V in green. Only the
                // chroma still has to be averaged over the pair: blue values of 100 and 103 give a
                // U of 101.
                StorePair(pOut, layout, r0, (b0 + b1) >> 1, r1, (g0 + g1) >> 1);
                continue;
            }
            // Sums the U of both pixels, adds 256 (twice the neutral 128) and halves. A pure blue
            // pair gives (111 + 111 + 256) >> 1 = 239 and a pure yellow one (256 - 220) >> 1 = 18,
            // so the byte cast in StorePair cuts nothing off.
            const int u = (((56 * b1) >> 7) + ((56 * b0) >> 7) - ((19 * r1) >> 7) - ((37 * g1) >> 7) -
                           ((19 * r0) >> 7) - ((37 * g0) >> 7) + 256) >>
                          1;
            // The same scheme for V, with red as the positive term: a pure red pair reaches 239
            // and a pure cyan one 18. Black gives 128 in both.
            const int v = (((56 * r1) >> 7) + ((56 * r0) >> 7) - ((47 * g1) >> 7) - ((9 * b1) >> 7) -
                           ((47 * g0) >> 7) - ((9 * b0) >> 7) + 256) >>
                          1;
            StorePair(pOut, layout, ConvertedY(r0, g0, b0), u, ConvertedY(r1, g1, b1), v);
        }
    }
}

// Splits the surface's channel masks into shift, width and value mask, in the order red, green,
// blue, alpha. On failure pInfo holds only the cleared defaults and the structure size.
HRESULT AnalyzePixelFormat(IDirectDrawSurface7* pSurface, PixelFormatInfo* pInfo)
{
    *pInfo = PixelFormatInfo{};
    // DirectDraw checks dwSize to recognise the structure, so it must be set before the call.
    pInfo->m_Format.dwSize = sizeof(DDPIXELFORMAT);
    const HRESULT hr = pSurface->GetPixelFormat(&pInfo->m_Format);
    if (FAILED(hr))
        return hr;
    pInfo->m_nBytesPerPixel = pInfo->m_Format.dwRGBBitCount / 8;
    const DWORD masks[4] = {pInfo->m_Format.dwRBitMask, pInfo->m_Format.dwGBitMask, pInfo->m_Format.dwBBitMask,
                            pInfo->m_Format.dwRGBAlphaBitMask};
    for (int i = 0; i < 4; ++i)
    {
        pInfo->m_Shift[i] = LowestBit(masks[i]);
        pInfo->m_Bits[i] = CountBits(masks[i]);
        // The channel's largest value once shifted down to bit 0: a 5-bit channel gives 31. A
        // channel that is absent has no bits and gets 0.
        pInfo->m_Mask[i] = (1u << pInfo->m_Bits[i]) - 1;
        // How many low bits an 8-bit value loses in this channel: 3 for a 5-bit one, 2 for a 6-bit
        // one, and all 8 for an absent one.
        pInfo->m_Loss[i] = 8 - pInfo->m_Bits[i];
    }
    return hr;
}

OverlayRenderer::~OverlayRenderer() = default;

// Each step needs the one before it: library, entry point, DirectDraw object, cooperative level,
// primary surface, then the overlay itself in CheckOverlayCaps. The first failure is logged and
// returned.
HRESULT OverlayRenderer::Init(int nWidth, int nHeight)
{
    LogPrintf(&g_Log, "Initializing overlay desktop renderer.\n");
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    // Cleared first and set only at the very end, so every early return leaves the presenter
    // marked as not initialised.
    m_bInitialized = false;

    m_hDirectDraw = LoadLibraryA("DDRAW.DLL");
    if (!m_hDirectDraw)
    {
        LogPrintf(&g_Log, "Error at COverlay::InitDirectDraw failed to load DDRAW.DLL\n");
        return E_FAIL;
    }
    auto pfnCreate =
        reinterpret_cast<DirectDrawCreateExFunction>(
        reinterpret_cast<void*>(GetProcAddress(m_hDirectDraw, "DirectDrawCreateEx")));
    if (!pfnCreate)
    {
        LogPrintf(&g_Log, "Error failed to load function DirectDrawCreateEx from dll.\n");
        return E_FAIL;
    }
    HRESULT hr = pfnCreate(nullptr, reinterpret_cast<void**>(&m_pDirectDraw), kIID_IDirectDraw7, nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "Error failed to creat IID_IDirectDraw7.\n");
        return hr;
    }
    // DirectDraw refuses to create surfaces until a cooperative level is set. DDSCL_NORMAL keeps
    // the process an ordinary windowed one, without exclusive use of the screen.
    if (FAILED(hr = m_pDirectDraw->SetCooperativeLevel(GetDesktopWindow(), DDSCL_NORMAL)))
    {
        LogPrintf(&g_Log, "Error failed to set cooperative level to DDSCL_NORMAL.\n");
        return hr;
    }
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (FAILED(hr = m_pDirectDraw->CreateSurface(&desc, &m_pPrimary, nullptr)))
    {
        LogPrintf(&g_Log, "Failed to creat surface.\n");
        return hr;
    }
    PixelFormatInfo format;
    if (FAILED(hr = AnalyzePixelFormat(m_pPrimary, &format)))
    {
        LogPrintf(&g_Log, "Failed to get pixel format from surface.\n");
        return hr;
    }
    LogPrintf(&g_Log, "Direct draw initialized correctly.\n");
    if (FAILED(hr = CheckOverlayCaps()))
        return hr;
    LogPrintf(&g_Log, "Overlay initialized correctly.\n");
    m_bInitialized = true;
    return hr;
}

// Does more than check: once the capabilities suffice, it also creates the overlay with its back
// buffer and settles m_Layout. It needs m_pDirectDraw and the frame size, so Init calls it last.
HRESULT OverlayRenderer::CheckOverlayCaps()
{
    DDCAPS caps = {};
    caps.dwSize = sizeof(caps);
    HRESULT hr = m_pDirectDraw->GetCaps(&caps, nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "Failed to get overlay caps.\n");
        return hr;
    }
    const bool bOverlay = (caps.dwCaps & DDCAPS_OVERLAY) != 0;
    const bool bStretch = (caps.dwCaps & DDCAPS_OVERLAYSTRETCH) != 0;
    // Destination keying lets the overlay show only where the desktop has the key colour, so icons
    // and windows stay visible above it.
    const bool bDestKey = (caps.dwCKeyCaps & DDCKEYCAPS_DESTOVERLAY) != 0;
    // The driver reports stretch factors in thousandths: 1000 becomes 1.0.
    m_fMinStretch = static_cast<float>(caps.dwMinOverlayStretch) * 0.001f;
    m_fMaxStretch = static_cast<float>(caps.dwMaxOverlayStretch) * 0.001f;
    if (!bOverlay || !bStretch || !bDestKey)
    {
        LogPrintf(&g_Log, "Bad overlay caps.\n");
        LogPrintf(&g_Log, "Overlay.Enabled (%s).\n", bOverlay ? "true" : "false");
        LogPrintf(&g_Log, "Overlay.Stretch(%s).\n", bStretch ? "true" : "false");
        LogPrintf(&g_Log, "Overlay.DestCKey(%s).\n", bDestKey ? "true" : "false");
        return E_FAIL;
    }

    // Tried in this order, and the first format the driver accepts wins. Each code is paired with
    // its layout so that PackYuvFrame writes the byte order the surface expects.
    const struct
    {
        DWORD dwFourCC;
        YuvLayout layout;
    } formats[2] = {{MAKEFOURCC('U', 'Y', 'V', 'Y'), YuvLayout::UYVY}, {MAKEFOURCC('Y', 'U', 'Y', '2'), YuvLayout::YUY2}};
    for (const auto& format : formats)
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_BACKBUFFERCOUNT;
        desc.dwWidth = static_cast<DWORD>(m_nWidth);
        desc.dwHeight = static_cast<DWORD>(m_nHeight);
        desc.dwBackBufferCount = 1;
        // FLIP and COMPLEX together with one back buffer make a single call create the whole
        // flipping chain.
        desc.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
        desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
        desc.ddpfPixelFormat.dwFourCC = format.dwFourCC;
        if (SUCCEEDED(m_pDirectDraw->CreateSurface(&desc, &m_pOverlay, nullptr)))
        {
            m_Layout = format.layout;
            DDBLTFX fx = {};
            fx.dwSize = sizeof(fx);
            fx.dwFillColor = 0;
            m_pOverlay->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);
            break;
        }
        m_pOverlay = nullptr;
    }
    if (!m_pOverlay)
    {
        LogPrintf(&g_Log, "Error while creating overlay no overlay formats support.\n");
        LogPrintf(&g_Log, "Failed to create overaly.\n");
        return E_FAIL;
    }
    // The back buffer was created along with the overlay, so it is fetched from the chain and not
    // created on its own.
    DDSCAPS2 backCaps = {};
    backCaps.dwCaps = DDSCAPS_BACKBUFFER;
    return m_pOverlay->GetAttachedSurface(&backCaps, &m_pBackBuffer);
}

// Restoring gives a lost surface its memory back but not its picture; Present writes a whole new
// frame afterwards. Surfaces that do not exist yet are passed over.
HRESULT OverlayRenderer::RestoreSurfaces()
{
    bool bRestored = false;
    for (IDirectDrawSurface7* pSurface : {m_pPrimary, m_pOverlay, m_pBackBuffer})
        if (pSurface && pSurface->IsLost() == DDERR_SURFACELOST)
        {
            if (FAILED(pSurface->Restore()))
                return E_FAIL;
            bRestored = true;
        }
    // Applies the last key again, which also places and shows the overlay anew over the primary
    // surface.
    if (bRestored)
        SetColorKey(m_dwColorKey);
    return S_OK;
}

HRESULT OverlayRenderer::Present(const BYTE* pPixels, int nPitch)
{
    if (!m_pBackBuffer || FAILED(RestoreSurfaces()))
        return E_FAIL;
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    // DDLOCK_WAIT retries while the surface is busy. The memory is locked for writing only, so the
    // packing must not read it back.
    if (FAILED(m_pBackBuffer->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr)) || !desc.lpSurface)
        return E_FAIL;
    PackYuvFrame(pPixels, nPitch, m_nWidth, m_nHeight, m_bShaderConversion, m_Layout,
                 static_cast<BYTE*>(desc.lpSurface), static_cast<int>(desc.lPitch));
    // A locked surface cannot be flipped, so the unlock has to come first.
    m_pBackBuffer->Unlock(nullptr);
    // Flip swaps the memory behind the two surfaces, not the objects, so m_pBackBuffer can be
    // locked again for the next frame.
    m_pOverlay->Flip(nullptr, DDFLIP_WAIT);
    return S_OK;
}

// Also the call that makes the overlay visible, stretched over a rectangle of the frame's size at
// the desktop's origin.
HRESULT OverlayRenderer::SetColorKey(COLORREF key)
{
    if (!m_pOverlay || !m_pPrimary)
        return E_FAIL;
    RECT rcDest = {0, 0, m_nWidth, m_nHeight};
    DDOVERLAYFX fx = {};
    fx.dwSize = sizeof(fx);
    // The key is a range; equal ends make it match exactly one colour.
    fx.dckDestColorkey.dwColorSpaceLowValue = key;
    fx.dckDestColorkey.dwColorSpaceHighValue = key;
    // Kept so that RestoreSurfaces can apply the same key after a loss.
    m_dwColorKey = key;
    // KEYDESTOVERRIDE takes the key from fx, not from one set on the primary surface.
    return m_pOverlay->UpdateOverlay(nullptr, m_pPrimary, &rcDest, DDOVER_SHOW | DDOVER_KEYDESTOVERRIDE, &fx);
}
