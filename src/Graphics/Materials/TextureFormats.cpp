// Texture formats for the maps' images and texel work on the processor:
// which format the device takes for each kind of map, alpha made from
// brightness, and colour joined with another texture's alpha.
#include "Engine/TextureLoading.h"

#include "Engine/FailedCheck.h"
#include "Engine/Log.h"

#include <algorithm>
#include <initializer_list>

namespace
{
// What the format checks are made against, fetched on first use and again
// for another device or when a check asks for it: the display mode is a
// query of the display driver, far too slow to repeat for every texture of a
// scene. The reference is given back at device teardown, not by a static
// destructor that would run after the device layer has gone.
struct FormatCheck
{
    // GetDirect3D adds a reference for this pointer, so code that replaces or clears it must
    // release the old one first.
    IDirect3D9* pDirect3D = nullptr;
    // Compared with the caller's device to notice a change; no reference is held on it.
    IDirect3DDevice9* pDevice = nullptr;
    // Adapter 0's mode, which the format checks are made against, and the
    // mode of the device's own display.
    D3DDISPLAYMODE mode = {};
    // Decides whether the display counts as 16 bit, while the support queries go by the adapter's
    // mode above.
    D3DDISPLAYMODE deviceMode = {};
};

// There is one shared record, so a check made for a second device replaces the first device's.
FormatCheck& GetFormatCheck()
{
    static FormatCheck s_Check;
    return s_Check;
}

// The check for this device (the last one's when none is given); null when
// there is none to make.
const FormatCheck* CurrentFormatCheck(IDirect3DDevice9* pDevice, bool bRefresh)
{
    FormatCheck& check = GetFormatCheck();
    // A fetch happens when a refresh is asked for, when nothing is stored yet, or when the device
    // differs from the last one. With no device given and no refresh, the stored record is
    // returned as it stands.
    if (bRefresh || !check.pDirect3D || (pDevice && pDevice != check.pDevice))
    {
        // A fetch needs a device to ask, so a refresh without one gives null even when an earlier
        // record is stored.
        if (!pDevice)
            return nullptr;
        IDirect3D9* pDirect3D = nullptr;
        if (FAILED(pDevice->GetDirect3D(&pDirect3D)) || !pDirect3D)
            return nullptr;
        // The old reference goes only after the new one has been obtained, so a failed GetDirect3D
        // leaves the stored record whole for later calls.
        if (check.pDirect3D)
            check.pDirect3D->Release();
        check.pDirect3D = pDirect3D;
        check.pDevice = pDevice;
        // A failed mode query does not fail the fetch. The format is set to unknown so that the
        // previous device's mode is not taken for this one's.
        if (FAILED(pDirect3D->GetAdapterDisplayMode(0, &check.mode)))
            check.mode.Format = D3DFMT_UNKNOWN;
        if (FAILED(pDevice->GetDisplayMode(0, &check.deviceMode)))
            check.deviceMode.Format = D3DFMT_UNKNOWN;
    }
    return &check;
}

bool IsDisplay16Bit(IDirect3DDevice9* pDevice)
{
    // Without a device the answer is false, and the stored record is not consulted.
    const FormatCheck* pCheck = pDevice ? CurrentFormatCheck(pDevice, false) : nullptr;
    // Only R5G6B5 counts. A display in X1R5G5B5, or one whose mode could not be read, gets the
    // lists for deeper displays.
    return pCheck && pCheck->deviceMode.Format == D3DFMT_R5G6B5;
}

struct Candidate
{
    D3DFORMAT format;
    // When true, the modes are read again before this candidate is tested; the candidates after it
    // then use the fresh modes without asking again.
    bool bRefresh;
};

D3DFORMAT FirstSupported(IDirect3DDevice9* pDevice, std::initializer_list<Candidate> candidates)
{
    // The order of the list is the order of preference, and the search stops at the first format
    // the device takes. Callers must be ready for D3DFMT_UNKNOWN when none is taken.
    for (const Candidate& c : candidates)
        if (IsTextureFormatSupported(pDevice, c.format, c.bRefresh))
            return c.format;
    return D3DFMT_UNKNOWN;
}

DWORD ReadTexelBits(const BYTE* pRow, unsigned x, unsigned bits)
{
    // x counts texels, not bytes, and the cast does the scaling: texel 3 is at byte 12 with 32
    // bits and at byte 6 with 16. Any other size is read as 16 bits, so 8-bit layouts must be kept
    // out by the caller.
    if (bits == 32)
        return reinterpret_cast<const DWORD*>(pRow)[x];
    return reinterpret_cast<const WORD*>(pRow)[x];
}

void WriteTexelBits(BYTE* pRow, unsigned x, unsigned bits, DWORD value)
{
    // The same rule as in ReadTexelBits; for 16-bit texels the upper half of the value is dropped.
    if (bits == 32)
        reinterpret_cast<DWORD*>(pRow)[x] = value;
    else
        reinterpret_cast<WORD*>(pRow)[x] = static_cast<WORD>(value);
}

DWORD Channel(DWORD texel, DWORD mask, DWORD shift)
{
    // The result is in the channel's own range. The R5G6B5 texel 0xF81F with red mask 0xF800 and
    // shift 11 gives 31, the most that five bits hold.
    return (texel & mask) >> shift;
}

// One colour channel carried from one layout's range into another's.
DWORD Rescale(DWORD value, DWORD sourceMask, DWORD sourceShift, DWORD targetMask, DWORD targetShift)
{
    const DWORD sourceMax = sourceMask >> sourceShift;
    const DWORD targetMax = targetMask >> targetShift;
    // A zero mask means that the layout lacks this channel; leaving here avoids a division by
    // zero.
    if (sourceMax == 0)
        return 0;
    // Multiplying before dividing keeps the precision, and the result rounds down. From five bits
    // to eight, 16 becomes 16 * 255 / 31 = 131, and 31 becomes exactly 255.
    const DWORD scaled = static_cast<DWORD>(static_cast<unsigned long long>(value) * targetMax / sourceMax);
    return (scaled << targetShift) & targetMask;
}
} // namespace

bool IsTextureFormatSupported(IDirect3DDevice9* pDevice, D3DFORMAT format, bool bRefresh)
{
    const FormatCheck* pCheck = CurrentFormatCheck(pDevice, bRefresh);
    return pCheck && SUCCEEDED(pCheck->pDirect3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, pCheck->mode.Format, 0,
                                                                   D3DRTYPE_TEXTURE, format));
}

D3DFORMAT ChooseAlphaTextureFormat(IDirect3DDevice9* pDevice)
{
    // A 16-bit display tries the 16-bit formats first and falls back on the 32-bit one.
    if (IsDisplay16Bit(pDevice))
        return FirstSupported(pDevice, {{D3DFMT_A4R4G4B4, false}, {D3DFMT_A8R3G3B2, false}, {D3DFMT_A8R8G8B8, false}});
    return FirstSupported(pDevice, {{D3DFMT_A8R8G8B8, false}, {D3DFMT_A8R3G3B2, false}, {D3DFMT_A4R4G4B4, false}});
}

D3DFORMAT ChooseDiffuseAlphaTextureFormat(IDirect3DDevice9* pDevice)
{
    // Unlike ChooseAlphaTextureFormat, this has no 32-bit fallback on a 16-bit display, so the
    // result can be D3DFMT_UNKNOWN there even if A8R8G8B8 is supported.
    if (IsDisplay16Bit(pDevice))
        return FirstSupported(pDevice, {{D3DFMT_A4R4G4B4, false}, {D3DFMT_A8R3G3B2, false}});
    return FirstSupported(pDevice, {{D3DFMT_A8R8G8B8, false}, {D3DFMT_A4R4G4B4, false}, {D3DFMT_A8R3G3B2, false}});
}

D3DFORMAT ChooseOpaqueTextureFormat(IDirect3DDevice9* pDevice)
{
    // Even on a 16-bit display the 32-bit format is tried first, and that first test reads the
    // display modes afresh.
    if (IsDisplay16Bit(pDevice))
        return FirstSupported(pDevice, {{D3DFMT_X8R8G8B8, true},
                                        {D3DFMT_R5G6B5, false},
                                        {D3DFMT_X1R5G5B5, false},
                                        {D3DFMT_R3G3B2, false}});
    return FirstSupported(pDevice, {{D3DFMT_X8R8G8B8, false},
                                    {D3DFMT_R8G8B8, false},
                                    {D3DFMT_R5G6B5, false},
                                    {D3DFMT_X1R5G5B5, false},
                                    {D3DFMT_R3G3B2, false}});
}

D3DFORMAT ChooseLightTextureFormat(IDirect3DDevice9* pDevice)
{
    if (IsDisplay16Bit(pDevice))
        return FirstSupported(pDevice, {{D3DFMT_A8R8G8B8, true},
                                        {D3DFMT_A4R4G4B4, false},
                                        {D3DFMT_R5G6B5, false},
                                        {D3DFMT_X1R5G5B5, false},
                                        {D3DFMT_R3G3B2, false}});
    // Outside 16-bit displays only 32-bit formats are accepted, with no step down to 16 bits.
    return FirstSupported(pDevice, {{D3DFMT_A8R8G8B8, false}, {D3DFMT_X8R8G8B8, false}});
}

PixelFormatLayout GetPixelFormatLayout(D3DFORMAT format)
{
    switch (format)
    {
    // Both formats share one layout, so the unused top byte of X8R8G8B8 is handled as if it were
    // alpha.
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        // The order is bits per texel, then mask and shift for alpha, red, green and blue.
        return {32, 0xFF000000, 24, 0xFF0000, 16, 0xFF00, 8, 0xFF, 0};
    case D3DFMT_R5G6B5:
        return {16, 0, 0, 0xF800, 11, 0x7E0, 5, 0x1F, 0};
    case D3DFMT_X1R5G5B5:
        return {16, 0, 0, 0x7C00, 10, 0x3E0, 5, 0x1F, 0};
    case D3DFMT_A4R4G4B4:
        return {16, 0xF000, 12, 0xF00, 8, 0xF0, 4, 0xF, 0};
    case D3DFMT_A8:
        return {8, 0xFF, 0, 0, 0, 0, 0, 0, 0};
    case D3DFMT_A8R3G3B2:
        return {16, 0xFF00, 8, 0xE0, 5, 0x1C, 2, 0x3, 0};
    // Zero bits tells callers that the format cannot be worked on here. R8G8B8 and R3G3B2, which
    // ChooseOpaqueTextureFormat can return, end up here.
    default:
        return {0, 0, 0, 0, 0, 0, 0, 0, 0};
    }
}

bool SamePixelFormatLayout(const PixelFormatLayout& a, const PixelFormatLayout& b)
{
    // The shifts need no comparison, because each follows from the position of its mask.
    return a.bits == b.bits && a.alphaMask == b.alphaMask && a.redMask == b.redMask && a.greenMask == b.greenMask &&
           a.blueMask == b.blueMask;
}

void MakeAlphaFromLuminance(IDirect3DTexture9* pTexture, bool bThreshold)
{
    if (!pTexture)
        return;
    const DWORD levels = pTexture->GetLevelCount();
    for (DWORD level = 0; level < levels; ++level)
    {
        D3DSURFACE_DESC desc = {};
        pTexture->GetLevelDesc(level, &desc);
        // If GetLevelDesc fails, the zeroed description holds D3DFMT_UNKNOWN, which gives zero
        // bits and ends the work below.
        const PixelFormatLayout layout = GetPixelFormatLayout(desc.Format);
        if (layout.bits == 0)
        {
            LogFailedCheck("TexMap", __LINE__);
            return;
        }
        D3DLOCKED_RECT locked = {};
        // A level that cannot be locked is skipped and the rest still get their alpha, whereas an
        // unsupported format ends the whole call.
        if (FAILED(pTexture->LockRect(level, &locked, nullptr, 0)))
        {
            LogFailedCheck("TexMap", __LINE__);
            continue;
        }
        // An 8-bit alpha texture has no colour to take brightness from, so its texels stay
        // unchanged.
        if (layout.bits == 32 || layout.bits == 16)
        {
            const DWORD alphaMax = layout.alphaMask >> layout.alphaShift;
            for (UINT y = 0; y < desc.Height; ++y)
            {
                // Rows are stepped by the pitch, which may be larger than width times texel size.
                BYTE* pRow = static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
                for (UINT x = 0; x < desc.Width; ++x)
                {
                    const DWORD texel = ReadTexelBits(pRow, x, layout.bits);
                    // The channels are averaged in their own ranges. The A4R4G4B4 texel 0x0F84 has
                    // 15, 8 and 4, so the average is 27 / 3 = 9 and the texel becomes 0x9F84.
                    const DWORD lum = (Channel(texel, layout.redMask, layout.redShift) +
                                       Channel(texel, layout.greenMask, layout.greenShift) +
                                       Channel(texel, layout.blueMask, layout.blueShift)) /
                                      3;
                    // With the threshold, an average of 4 gives alpha zero and 5 gives full alpha;
                    // the limit is in channel units, whatever the channel's width.
                    const DWORD alpha = bThreshold ? (lum < 5 ? 0 : alphaMax) : lum;
                    WriteTexelBits(pRow, x, layout.bits,
                                   (texel & ~layout.alphaMask) | ((alpha << layout.alphaShift) & layout.alphaMask));
                }
            }
        }
        pTexture->UnlockRect(level);
    }
}

void CombineDiffuseAndAlpha(const std::string& diffuseName, const std::string& alphaName,
                            IDirect3DTexture9* pDestination, IDirect3DTexture9* pColourSource)
{
    if (!pDestination || !pColourSource)
        return;
    // Levels beyond the shorter chain are left as they are.
    const DWORD levels = std::min(pColourSource->GetLevelCount(), pDestination->GetLevelCount());
    for (DWORD level = 0; level < levels; ++level)
    {
        D3DSURFACE_DESC target = {}, source = {};
        pDestination->GetLevelDesc(level, &target);
        pColourSource->GetLevelDesc(level, &source);
        // Texels are paired one to one with no resampling. A mismatch stops the call before this
        // level is locked, but earlier levels have already been changed.
        if (target.Width != source.Width || target.Height != source.Height)
        {
            LogPrintf(&g_Log, "Error: Diffuse and alpha surfaces has not equal size!\n");
            LogPrintf(&g_Log, "\tAlpha: %s\n", alphaName.c_str());
            LogPrintf(&g_Log, "\tDiffuse: %s\n", diffuseName.c_str());
            return;
        }
        const PixelFormatLayout to = GetPixelFormatLayout(target.Format);
        const PixelFormatLayout from = GetPixelFormatLayout(source.Format);
        // The texel helpers handle only 16 and 32 bits, so 8-bit layouts are turned away along
        // with unknown ones.
        if (to.bits == 0 || from.bits == 0 || to.bits == 8 || from.bits == 8)
        {
            LogFailedCheck("TexMap", __LINE__);
            return;
        }
        D3DLOCKED_RECT targetRect = {}, sourceRect = {};
        if (FAILED(pDestination->LockRect(level, &targetRect, nullptr, 0)))
        {
            LogFailedCheck("TexMap", __LINE__);
            return;
        }
        if (FAILED(pColourSource->LockRect(level, &sourceRect, nullptr, D3DLOCK_READONLY)))
        {
            // The destination is already locked at this point and must be unlocked before leaving.
            pDestination->UnlockRect(level);
            LogFailedCheck("TexMap", __LINE__);
            return;
        }
        const bool bSame = SamePixelFormatLayout(to, from);
        const DWORD fromColour = from.redMask | from.greenMask | from.blueMask;
        for (UINT y = 0; y < target.Height; ++y)
        {
            BYTE* pTo = static_cast<BYTE*>(targetRect.pBits) + static_cast<size_t>(y) * targetRect.Pitch;
            const BYTE* pFrom = static_cast<const BYTE*>(sourceRect.pBits) + static_cast<size_t>(y) * sourceRect.Pitch;
            for (UINT x = 0; x < target.Width; ++x)
            {
                const DWORD colour = ReadTexelBits(pFrom, x, from.bits);
                // The destination is read as well as written, because its alpha is the part that
                // survives.
                const DWORD own = ReadTexelBits(pTo, x, to.bits);
                DWORD result;
                // With equal layouts the colour bits can be copied in place; otherwise each
                // channel is taken out, rescaled and put at its new position.
                if (bSame)
                    result = (own & to.alphaMask) | (colour & fromColour);
                else
                    result = (own & to.alphaMask) |
                             Rescale(Channel(colour, from.redMask, from.redShift), from.redMask, from.redShift,
                                     to.redMask, to.redShift) |
                             Rescale(Channel(colour, from.greenMask, from.greenShift), from.greenMask,
                                     from.greenShift, to.greenMask, to.greenShift) |
                             Rescale(Channel(colour, from.blueMask, from.blueShift), from.blueMask, from.blueShift,
                                     to.blueMask, to.blueShift);
                WriteTexelBits(pTo, x, to.bits, result);
            }
        }
        pColourSource->UnlockRect(level);
        pDestination->UnlockRect(level);
    }
}

void ReleaseTextureLoaderResources()
{
    ClearEnvironmentCubeMaps();
    FormatCheck& check = GetFormatCheck();
    if (check.pDirect3D)
        check.pDirect3D->Release();
    // The null pointer is what makes the next check fetch everything again, so the stored modes
    // need no clearing. It also makes a second call harmless for the reference count.
    check.pDirect3D = nullptr;
    check.pDevice = nullptr;
}
