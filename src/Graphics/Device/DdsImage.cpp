/*
 * Reads the header of a DDS image held in memory and, for plain block-compressed 2D images, copies
 * the stored mip levels straight into a new device texture. CreateTextureFromDdsLevels parses the
 * header through ReadDdsImageHeader, turns away each case that needs conversion, scaling or
 * generated mips, and checks the data length before it creates anything. A false return leaves the
 * outputs untouched, so the caller can hand the same image to D3DX. A true return means *ppTexture
 * and *pResult are set, even if the copy failed.
 */
#include "Engine/DdsImage.h"

#include <d3dx9.h>

#include <algorithm>
#include <cstring>

namespace
{
// Offsets count from the start of the image, so each includes the four bytes of the "DDS " mark.
const size_t kDdsHeaderSizeOffset = 4, kDdsFlagsOffset = 8, kDdsPixelFormatSizeOffset = 76,
             kDdsPixelFormatFlagsOffset = 80, kDdsFourCCOffset = 84, kDdsCaps2Offset = 112;
const uint32_t kDdsPixelFormatBytes = 32;
// Header flags: the mip count is meant, the image has depth.
const uint32_t kDdsdMipMapCount = 0x20000, kDdsdDepth = 0x800000;
// Pixel format flag: the FourCC names the format.
const uint32_t kDdpfFourCC = 0x4;
// Second caps: a cube map, a volume texture.
const uint32_t kDdsCaps2CubeMap = 0x200, kDdsCaps2Volume = 0x200000;
// D3DX's mip filter carries the count of DDS levels to skip in these bits.
const DWORD kSkipDdsLevelsMask = 0x1F, kSkipDdsLevelsShift = 26;

uint32_t Read32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool IsPowerOfTwo(uint32_t n)
{
    // Clearing the lowest set bit leaves zero for a single bit: 8 & 7 is 0, 12 & 11 is 8. Zero
    // would pass that test, hence its own check.
    return n != 0 && (n & (n - 1)) == 0;
}

uint32_t FullChainLength(uint32_t width, uint32_t height)
{
    // Follows the longer side down to 1: 256x64 gives 9 levels.
    uint32_t levels = 1;
    for (uint32_t side = std::max(width, height); side > 1; side /= 2)
        ++levels;
    return levels;
}

// Whether D3DX, asked for this side, keeps the image's own (a power of two).
bool TakesSide(UINT asked, uint32_t side)
{
    // Zero and D3DX_DEFAULT round up to a power of two, so they keep the side only because the
    // caller has already refused other sides.
    return asked == side || asked == 0 || asked == D3DX_DEFAULT || asked == D3DX_DEFAULT_NONPOW2 ||
           asked == D3DX_FROM_FILE;
}

// The level count D3DX would give the texture, 0 when only D3DX can say.
uint32_t LevelsToCopy(const DdsImageHeader& header, UINT mipLevels)
{
    const uint32_t stored = header.bMipCountMeant ? std::max<uint32_t>(header.mipCount, 1) : 1;
    if (mipLevels == D3DX_FROM_FILE)
        return stored;
    // A full chain was asked for: a 256x256 image storing 9 levels gives 9, one storing 5 gives 0
    // because the rest must be generated.
    if (mipLevels == 0 || mipLevels == D3DX_DEFAULT)
        return stored == FullChainLength(header.width, header.height) ? stored : 0;
    return mipLevels <= stored ? mipLevels : 0;
}
} // namespace

// Writes *pHeader only on success. A format other than DXT1 to DXT5 still succeeds, with
// blockFormat left as the struct starts it.
bool ReadDdsImageHeader(const void* pData, size_t size, DdsImageHeader* pHeader)
{
    const unsigned char* p = static_cast<const unsigned char*>(pData);
    // The size test comes before the first read of the data.
    if (!p || !pHeader || size < kDdsHeaderBytes || std::memcmp(p, "DDS ", 4) != 0 ||
        Read32(p + kDdsHeaderSizeOffset) != kDdsHeaderBytes - 4)
        return false;
    DdsImageHeader header;
    const uint32_t flags = Read32(p + kDdsFlagsOffset);
    header.width = Read32(p + kDdsWidthOffset);
    header.height = Read32(p + kDdsHeightOffset);
    header.mipCount = Read32(p + kDdsMipCountOffset);
    header.bMipCountMeant = (flags & kDdsdMipMapCount) != 0;
    header.bCubeOrVolume =
        (flags & kDdsdDepth) || (Read32(p + kDdsCaps2Offset) & (kDdsCaps2CubeMap | kDdsCaps2Volume));
    const char fourCC3 = static_cast<char>(p[kDdsFourCCOffset + 3]);
    if (std::memcmp(p + kDdsFourCCOffset, "DXT", 3) == 0 && fourCC3 >= '1' && fourCC3 <= '5' &&
        Read32(p + kDdsPixelFormatSizeOffset) == kDdsPixelFormatBytes &&
        (Read32(p + kDdsPixelFormatFlagsOffset) & kDdpfFourCC))
        header.blockFormat = static_cast<D3DFORMAT>(MAKEFOURCC('D', 'X', 'T', fourCC3));
    header.dataBytes = size - kDdsHeaderBytes;
    *pHeader = header;
    return true;
}

uint64_t DdsBlockLevelBytes(uint32_t width, uint32_t height, D3DFORMAT blockFormat)
{
    const uint64_t blockBytes = blockFormat == D3DFMT_DXT1 ? 8 : 16;
    // Sides round up to whole 4x4 blocks, so a 1x1 DXT1 level still takes 8 bytes. The cast makes
    // the product 64 bits wide.
    return static_cast<uint64_t>((width + 3) / 4) * ((height + 3) / 4) * blockBytes;
}

bool CreateTextureFromDdsLevels(IDirect3DDevice9* pDevice, const D3DCAPS9& caps, const void* pData, size_t size,
                                UINT width, UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                DWORD mipFilter, IDirect3DTexture9** ppTexture, HRESULT* pResult)
{
    DdsImageHeader header;
    if (!pDevice || !ppTexture || !pResult || !ReadDdsImageHeader(pData, size, &header))
        return false;
    // Everything D3DX would convert, scale, round up or generate is left to it.
    if (header.blockFormat == D3DFMT_UNKNOWN || header.bCubeOrVolume || header.width > kMaxDdsSide ||
        header.height > kMaxDdsSide || !IsPowerOfTwo(header.width) || !IsPowerOfTwo(header.height) ||
        header.width % 4 != 0 || header.height % 4 != 0)
        return false;
    if (!TakesSide(width, header.width) || !TakesSide(height, header.height))
        return false;
    if (format != D3DFMT_UNKNOWN && format != D3DFMT_FROM_FILE && format != header.blockFormat)
        return false;
    // The copy needs LockRect, which a plain default-pool texture refuses.
    if (usage != 0 || (pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM))
        return false;
    // D3DX_DEFAULT has all bits set and would read as 31 levels to skip, so it is excluded first.
    if (mipFilter != D3DX_DEFAULT && ((mipFilter >> kSkipDdsLevelsShift) & kSkipDdsLevelsMask) != 0)
        return false;
    const uint32_t levels = LevelsToCopy(header, mipLevels);
    if (levels == 0)
        return false;
    // Sums the levels the copy will read: 8x8 DXT1 with 4 levels needs 32 + 8 + 8 + 8 = 56 bytes.
    // Longer data is accepted.
    uint64_t needed = 0;
    for (uint32_t i = 0, w = header.width, h = header.height; i < levels; ++i)
    {
        needed += DdsBlockLevelBytes(w, h, header.blockFormat);
        w = std::max<uint32_t>(w / 2, 1);
        h = std::max<uint32_t>(h / 2, 1);
    }
    if (needed > header.dataBytes)
        return false;

    // D3DX fits the texture to what the device takes (its largest side,
    // square textures only, no mipmaps on old hardware): those stay with it.
    if (header.width > caps.MaxTextureWidth ||
        header.height > caps.MaxTextureHeight ||
        ((caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) && header.width != header.height) ||
        (levels > 1 && !(caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP)))
        return false;

    IDirect3DTexture9* pTexture = nullptr;
    HRESULT hr = pDevice->CreateTexture(header.width, header.height, levels, 0, header.blockFormat, pool, &pTexture,
                                        nullptr);
    if (FAILED(hr) || !pTexture)
        return false; // D3DX may still find a format or size the device takes.
    const unsigned char* pLevel = static_cast<const unsigned char*>(pData) + kDdsHeaderBytes;
    for (uint32_t i = 0, w = header.width, h = header.height; i < levels && SUCCEEDED(hr); ++i)
    {
        // A height of 4 gives one row of blocks: 512 bytes for DXT1 at width 256.
        const size_t rowBytes = static_cast<size_t>(DdsBlockLevelBytes(w, 4, header.blockFormat));
        const uint32_t rows = (h + 3) / 4;
        D3DLOCKED_RECT locked = {};
        hr = pTexture->LockRect(i, &locked, nullptr, 0);
        if (SUCCEEDED(hr))
        {
            // Copied row by row because Pitch may exceed rowBytes; the image itself has no padding
            // between rows.
            for (uint32_t row = 0; row < rows; ++row)
                std::memcpy(static_cast<unsigned char*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch,
                            pLevel + row * rowBytes, rowBytes);
            pTexture->UnlockRect(i);
        }
        pLevel += static_cast<size_t>(rows) * rowBytes;
        w = std::max<uint32_t>(w / 2, 1);
        h = std::max<uint32_t>(h / 2, 1);
    }
    // A failed lock drops the partly filled texture. The caller then gets null and the error with
    // a true return, so D3DX is not tried.
    if (FAILED(hr))
    {
        pTexture->Release();
        pTexture = nullptr;
    }
    *ppTexture = pTexture;
    *pResult = hr;
    return true;
}
