// DDS images read straight into textures: the header fields the loaders use,
// and the texture of a plain block-compressed image created with its levels
// copied as they stand, which spares the scene load D3DX's per-image
// requirement checks (each a query of the display mode) for the one case
// where D3DX would copy the bytes unchanged anyway.
#pragma once

#include <d3d9.h>

#include <cstddef>
#include <cstdint>

// What a DDS header says of its image, as read from the file; the checks of
// what the image is are the callers'.
struct DdsImageHeader
{
    uint32_t width = 0, height = 0;
    // The stored mip count, taken whether or not its flag is set.
    uint32_t mipCount = 0;
    bool bMipCountMeant = false;
    // DXT1 to DXT5 named by a FourCC in a 32-byte pixel format; 0 otherwise.
    D3DFORMAT blockFormat = D3DFMT_UNKNOWN;
    // Cube maps and volume textures.
    bool bCubeOrVolume = false;
    // Bytes of pixel data after the header.
    size_t dataBytes = 0;
};

const size_t kDdsHeaderBytes = 128;
const size_t kDdsHeightOffset = 12, kDdsWidthOffset = 16, kDdsMipCountOffset = 28;
// Larger than any texture Direct3D 9 makes; keeps the level arithmetic far
// from overflowing on a header that lies.
const uint32_t kMaxDdsSide = 65536;

// False for anything that is not a DDS file with a sound header size.
bool ReadDdsImageHeader(const void* pData, size_t size, DdsImageHeader* pHeader);

// Bytes of one level of a block-compressed image: whole 4 x 4 blocks, so the
// small levels still take a block each.
uint64_t DdsBlockLevelBytes(uint32_t width, uint32_t height, D3DFORMAT blockFormat);

// Creates the texture D3DXCreateTextureFromFileInMemoryEx would for these
// arguments when the image is a plain 2D DXT1-5 image whose size and format
// are asked for as they stand, with power-of-two sides that are multiples of
// four, no usage, a lockable pool and no more levels than it holds, and the
// device's capabilities (taken once by the caller: asking for them is slow
// under Wine) need no fitting: the levels are copied in unchanged. Returns
// false, having created nothing, for every other case (the caller goes to
// D3DX); *pResult says whether the device made the texture when it returns
// true.
bool CreateTextureFromDdsLevels(IDirect3DDevice9* pDevice, const D3DCAPS9& caps, const void* pData, size_t size,
                                UINT width, UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                DWORD mipFilter, IDirect3DTexture9** ppTexture, HRESULT* pResult);
