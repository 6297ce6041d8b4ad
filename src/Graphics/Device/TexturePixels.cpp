/*
 * Reads, writes, copies and fills the texels of Direct3D 9 surfaces and textures on the CPU. A
 * format is first looked up in a small table of bit layouts, and a format outside it is refused or
 * ignored. Whole-surface work then locks the memory, finds each row through the pitch, and loads a
 * texel as an integer, changes its bit fields and stores it back. Colours pass between formats as
 * floats, nominally 0 to 1. Plain colour writes leave alpha alone; alpha is set separately, either
 * from brightness or from a given value.
 */
#include "Engine/TexturePixels.h"

#include "Engine/Log.h"

#include <cstdint>
#include <cstring>

namespace
{
// One channel as a bit field of the texel; 0 bits: the layout lacks it.
struct Channel
{
    uint8_t shift;
    uint8_t bits;
};

// Describes one texel as a little-endian integer: its size in bytes and where each channel sits.
// In the 565 layout, for example, red is five bits from bit 11, so pure red is 0xF800.
struct TexelLayout
{
    unsigned bytes;
    Channel red, green, blue, alpha;
};

const Channel kNone = {0, 0};

// The X bits of the X formats serve as alpha, so that a copy into them keeps
// whatever was there and brightness alpha can still be stored. The bump
// formats are handled as unsigned fields, U as red and V as green.
const TexelLayout kLayout8888 = {4, {16, 8}, {8, 8}, {0, 8}, {24, 8}};
const TexelLayout kLayout888 = {3, {16, 8}, {8, 8}, {0, 8}, kNone};
const TexelLayout kLayout565 = {2, {11, 5}, {5, 6}, {0, 5}, kNone};
const TexelLayout kLayout1555 = {2, {10, 5}, {5, 5}, {0, 5}, {15, 1}};
const TexelLayout kLayout4444 = {2, {8, 4}, {4, 4}, {0, 4}, {12, 4}};
const TexelLayout kLayout8332 = {2, {5, 3}, {2, 3}, {0, 2}, {8, 8}};
const TexelLayout kLayoutV8U8 = {2, {0, 8}, {8, 8}, kNone, kNone};
// The six luminance bits are carried in the blue channel, so they survive a copy between two
// surfaces of this format.
const TexelLayout kLayoutL6V5U5 = {2, {0, 5}, {5, 5}, {10, 6}, kNone};

// Returns a pointer into the constant table, so callers can keep it and must not free it. The X
// and A variants of a format share a layout and are treated alike from here on.
const TexelLayout* FindLayout(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return &kLayout8888;
    case D3DFMT_R8G8B8:
        return &kLayout888;
    case D3DFMT_R5G6B5:
        return &kLayout565;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return &kLayout1555;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        return &kLayout4444;
    case D3DFMT_A8R3G3B2:
        return &kLayout8332;
    case D3DFMT_V8U8:
        return &kLayoutV8U8;
    case D3DFMT_L6V5U5:
        return &kLayoutL6V5U5;
    default:
        return nullptr;
    }
}

uint32_t FieldMax(Channel c)
{
    // Five bits give 31 and zero bits give 0. GetChannel divides by this value, so it has to rule
    // out an absent channel first.
    return (1u << c.bits) - 1u;
}

// Texels are little-endian; unaligned rows (3-byte texels) are read bytewise.
uint32_t LoadTexel(const void* pRow, const TexelLayout& layout, unsigned x)
{
    // Starts at zero because two- and three-byte layouts fill only the low bytes, and the rest
    // must not hold leftovers.
    uint32_t texel = 0;
    std::memcpy(&texel, static_cast<const BYTE*>(pRow) + static_cast<size_t>(x) * layout.bytes, layout.bytes);
    return texel;
}

void StoreTexel(void* pRow, const TexelLayout& layout, unsigned x, uint32_t texel)
{
    // Only the layout's own bytes are written, so the next texel is untouched: with 3-byte texels,
    // x = 5 writes bytes 15 to 17 of the row.
    std::memcpy(static_cast<BYTE*>(pRow) + static_cast<size_t>(x) * layout.bytes, &texel, layout.bytes);
}

float GetChannel(uint32_t texel, Channel c)
{
    if (c.bits == 0)
        return 0.0f;
    return static_cast<float>((texel >> c.shift) & FieldMax(c)) / static_cast<float>(FieldMax(c));
}

// The integer part of value × maximum, masked to the field. Values are
// bounded first so that the conversion to an integer is always defined.
uint32_t SetField(uint32_t texel, Channel c, float scaled)
{
    if (c.bits == 0)
        return texel;
    const float kBound = 1073741824.0f;
    // Written as a negated comparison so that NaN, which fails every ordering test, is caught here
    // too. The bound is 2^30, whose low bits are zero, so NaN and huge values end up as 0 in the
    // field.
    if (!(scaled > -kBound))
        scaled = -kBound;
    if (scaled > kBound)
        scaled = kBound;
    // Fractions are dropped and excess bits are masked, not saturated. In an 8-bit field 0.5
    // scales to 127.5 and stores 127, while 2.0 scales to 510 and stores 254. Callers that need
    // clamping must do it beforehand.
    const uint32_t field = static_cast<uint32_t>(static_cast<int32_t>(scaled)) & FieldMax(c);
    return (texel & ~(FieldMax(c) << c.shift)) | (field << c.shift);
}

uint32_t SetChannel(uint32_t texel, Channel c, float value)
{
    return SetField(texel, c, value * static_cast<float>(FieldMax(c)));
}

// Brightness as alpha: the mean of the three channels, with the
// single-precision third so that white gives the full maximum.
uint32_t SetBrightnessAlpha(uint32_t texel, const TexelLayout& layout, float red, float green, float blue)
{
    // Red 1, green 0.5 and blue 0 have a mean of 0.5, which stores 127 in an 8-bit alpha. A layout
    // without alpha gets its texel back unchanged.
    return SetField(texel, layout.alpha, ((red + green) + blue) * 0.33333334f * static_cast<float>(FieldMax(layout.alpha)));
}

// Sets all four members of the colour. A channel the layout lacks reads as 0, so alpha from a 565
// texel is 0, not 1.
void ReadWithLayout(const void* pRow, const TexelLayout& layout, unsigned x, D3DXCOLOR& colour)
{
    const uint32_t texel = LoadTexel(pRow, layout, x);
    colour.r = GetChannel(texel, layout.red);
    colour.g = GetChannel(texel, layout.green);
    colour.b = GetChannel(texel, layout.blue);
    colour.a = GetChannel(texel, layout.alpha);
}

void WriteWithLayout(void* pRow, const TexelLayout& layout, unsigned x, const D3DXCOLOR& colour)
{
    // The old texel is loaded because alpha is not written here: colour.a is ignored and the
    // stored alpha bits must survive.
    uint32_t texel = LoadTexel(pRow, layout, x);
    texel = SetChannel(texel, layout.red, colour.r);
    texel = SetChannel(texel, layout.green, colour.g);
    texel = SetChannel(texel, layout.blue, colour.b);
    StoreTexel(pRow, layout, x, texel);
}

BYTE* RowOf(const D3DLOCKED_RECT& locked, unsigned y)
{
    // The pitch is the distance between rows in bytes and can exceed width times texel size, so
    // rows must not be treated as contiguous.
    return static_cast<BYTE*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch;
}

// Writes colour (from colourAt(x, y)) and brightness alpha into every texel
// of a locked rectangle.
template <class ColourAt>
void FillLocked(const D3DLOCKED_RECT& locked, const TexelLayout& layout, unsigned width, unsigned height,
                ColourAt colourAt)
{
    // Goes column by column: every y of one x comes before the next x. A colour function that
    // keeps state sees its calls in this order.
    for (unsigned x = 0; x < width; ++x)
    {
        for (unsigned y = 0; y < height; ++y)
        {
            const D3DXVECTOR3 c = colourAt(x, y);
            BYTE* pRow = RowOf(locked, y);
            uint32_t texel = LoadTexel(pRow, layout, x);
            texel = SetChannel(texel, layout.red, c.x);
            texel = SetChannel(texel, layout.green, c.y);
            texel = SetChannel(texel, layout.blue, c.z);
            // Alpha comes from the colour as supplied, before it is cut down to the bit fields,
            // unlike BrightnessToAlphaLocked, which works from stored channels.
            texel = SetBrightnessAlpha(texel, layout, c.x, c.y, c.z);
            StoreTexel(pRow, layout, x, texel);
        }
    }
}

// Only alpha changes. With the one-bit alpha of the 1555 layout, truncation means the bit is set
// for full white alone, since any smaller mean falls below 1.
void BrightnessToAlphaLocked(const D3DLOCKED_RECT& locked, const TexelLayout& layout, unsigned width,
                             unsigned height)
{
    for (unsigned y = 0; y < height; ++y)
    {
        BYTE* pRow = RowOf(locked, y);
        for (unsigned x = 0; x < width; ++x)
        {
            const uint32_t texel = LoadTexel(pRow, layout, x);
            StoreTexel(pRow, layout, x,
                       SetBrightnessAlpha(texel, layout, GetChannel(texel, layout.red),
                                          GetChannel(texel, layout.green), GetChannel(texel, layout.blue)));
        }
    }
}

// The surface's layout, or null when its format is outside the table.
const TexelLayout* SurfaceLayout(IDirect3DSurface9* pSurface, D3DSURFACE_DESC& desc)
{
    // When this fails desc is not filled in, so callers use it only after getting a layout back.
    if (!pSurface || FAILED(pSurface->GetDesc(&desc)))
        return nullptr;
    return FindLayout(desc.Format);
}

const TexelLayout* TextureLayout(IDirect3DTexture9* pTexture)
{
    D3DSURFACE_DESC desc;
    // Level 0 is enough, as all levels of a texture share one format.
    if (!pTexture || FAILED(pTexture->GetLevelDesc(0, &desc)))
        return nullptr;
    return FindLayout(desc.Format);
}

bool IsDxtFormat(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

// Colours are indexed [x][y], so the outer vector holds columns. A 4 x 2 level needs at least four
// columns of at least two entries; anything beyond that is ignored.
bool CoversLevel(const std::vector<std::vector<D3DXVECTOR3>>& colours, unsigned width, unsigned height)
{
    if (colours.size() < width)
        return false;
    for (unsigned x = 0; x < width; ++x)
    {
        if (colours[x].size() < height)
            return false;
    }
    return true;
}

// Calls fill(level, locked rectangle, width, height) for each level of the
// texture that could be locked; a level that cannot is skipped.
template <class Fill> void ForEachLockedLevel(IDirect3DTexture9* pTexture, Fill fill)
{
    const DWORD levels = pTexture->GetLevelCount();
    for (DWORD i = 0; i < levels; ++i)
    {
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT locked;
        if (FAILED(pTexture->GetLevelDesc(i, &desc)) || FAILED(pTexture->LockRect(i, &locked, nullptr, 0)))
            continue;
        // The rectangle is valid only during this call, because the level is unlocked straight
        // afterwards.
        fill(i, locked, desc.Width, desc.Height);
        pTexture->UnlockRect(i);
    }
}
} // namespace

bool IsTexelFormatSupported(D3DFORMAT format)
{
    return FindLayout(format) != nullptr;
}

// An unsupported format leaves the colour as it was, so callers should initialise it or ask
// IsTexelFormatSupported first.
void ReadTexel(const void* pRow, D3DFORMAT format, unsigned x, D3DXCOLOR& colour)
{
    if (const TexelLayout* pLayout = FindLayout(format))
        ReadWithLayout(pRow, *pLayout, x, colour);
}

void WriteTexel(void* pRow, D3DFORMAT format, unsigned x, const D3DXCOLOR& colour)
{
    if (const TexelLayout* pLayout = FindLayout(format))
        WriteWithLayout(pRow, *pLayout, x, colour);
}

// Converts through float colour, leaving the destination's alpha bits in place. A 5-bit 16 becomes
// 16 / 31 and lands in an 8-bit channel as 131. True means that both surfaces had equal dimensions
// and everything was copied.
bool CopySurface(IDirect3DSurface9* pDestination, IDirect3DSurface9* pSource)
{
    D3DSURFACE_DESC destDesc, sourceDesc;
    const TexelLayout* pDestLayout = SurfaceLayout(pDestination, destDesc);
    const TexelLayout* pSourceLayout = SurfaceLayout(pSource, sourceDesc);
    // A source that cannot be read would leave nothing defined to write.
    if (!pDestLayout || !pSourceLayout)
        return false;

    D3DLOCKED_RECT dest, source;
    if (FAILED(pDestination->LockRect(&dest, nullptr, 0)))
    {
        LogPrintf(&g_Log, "FAILED to lock destination texture!\n");
        return false;
    }
    if (FAILED(pSource->LockRect(&source, nullptr, 0)))
    {
        LogPrintf(&g_Log, "FAILED to lock source texture!\n");
        // The destination is already locked at this point and must be released before leaving.
        pDestination->UnlockRect();
        return false;
    }

    // Only the common upper-left part is copied, without scaling. A 128 x 32 source and a 64 x 64
    // destination share 64 x 32 texels, and the result is then false although those were written.
    const unsigned width = destDesc.Width < sourceDesc.Width ? destDesc.Width : sourceDesc.Width;
    const unsigned height = destDesc.Height < sourceDesc.Height ? destDesc.Height : sourceDesc.Height;
    for (unsigned y = 0; y < height; ++y)
    {
        const BYTE* pSourceRow = RowOf(source, y);
        BYTE* pDestRow = RowOf(dest, y);
        for (unsigned x = 0; x < width; ++x)
        {
            D3DXCOLOR colour;
            ReadWithLayout(pSourceRow, *pSourceLayout, x, colour);
            WriteWithLayout(pDestRow, *pDestLayout, x, colour);
        }
    }
    pSource->UnlockRect();
    pDestination->UnlockRect();
    return destDesc.Width == sourceDesc.Width && destDesc.Height == sourceDesc.Height;
}

bool CopyTextureLevels(IDirect3DTexture9* pDestination, IDirect3DTexture9* pSource)
{
    if (!pDestination || !pSource)
        return false;
    D3DSURFACE_DESC sourceDesc;
    if (FAILED(pSource->GetLevelDesc(0, &sourceDesc)))
        return false;
    if (IsDxtFormat(sourceDesc.Format))
    {
        LogPrintf(&g_Log, "FAILED to read info from DXT texture!\n");
        return false;
    }

    const DWORD destLevels = pDestination->GetLevelCount();
    const DWORD sourceLevels = pSource->GetLevelCount();
    // Differing level counts make the result false from the start, yet the shared levels are still
    // copied: 10 against 8 levels copies 8.
    bool bResult = destLevels == sourceLevels;
    const DWORD count = destLevels < sourceLevels ? destLevels : sourceLevels;
    for (DWORD i = 0; i < count; ++i)
    {
        // Both start as null so that the cleanup below releases only what was obtained, even if
        // just the first call succeeds. GetSurfaceLevel adds a reference that has to be given
        // back.
        IDirect3DSurface9* pDestSurface = nullptr;
        IDirect3DSurface9* pSourceSurface = nullptr;
        if (SUCCEEDED(pDestination->GetSurfaceLevel(i, &pDestSurface)) &&
            SUCCEEDED(pSource->GetSurfaceLevel(i, &pSourceSurface)))
            bResult = CopySurface(pDestSurface, pSourceSurface) && bResult;
        else
            bResult = false;
        if (pSourceSurface)
            pSourceSurface->Release();
        if (pDestSurface)
            pDestSurface->Release();
    }
    return bResult;
}

void SetAlphaFromBrightness(IDirect3DTexture9* pTexture)
{
    const TexelLayout* pLayout = TextureLayout(pTexture);
    // Layouts without alpha leave early, which spares locking levels that would not change.
    if (!pLayout || pLayout->alpha.bits == 0)
        return;
    ForEachLockedLevel(pTexture, [&](DWORD, const D3DLOCKED_RECT& locked, unsigned width, unsigned height) {
        BrightnessToAlphaLocked(locked, *pLayout, width, height);
    });
}

void SetSurfaceAlphaFromBrightness(IDirect3DSurface9* pSurface)
{
    D3DSURFACE_DESC desc;
    const TexelLayout* pLayout = SurfaceLayout(pSurface, desc);
    D3DLOCKED_RECT locked;
    // The order of the tests matters: a null surface yields no layout, so LockRect is never
    // reached through a null pointer.
    if (!pLayout || pLayout->alpha.bits == 0 || FAILED(pSurface->LockRect(&locked, nullptr, 0)))
        return;
    BrightnessToAlphaLocked(locked, *pLayout, desc.Width, desc.Height);
    pSurface->UnlockRect();
}

void FillTextureFromCallback(IDirect3DTexture9* pTexture, const TexelColourFunction& colourAt)
{
    // Refused before any level is locked, so that the throw leaves none locked.
    if (!colourAt)
        throw std::bad_function_call();
    const TexelLayout* pLayout = TextureLayout(pTexture);
    if (!pLayout)
        return;
    ForEachLockedLevel(pTexture, [&](DWORD level, const D3DLOCKED_RECT& locked, unsigned width, unsigned height) {
        // The function receives the level along with x and y, which count texels of that level, so
        // their range shrinks with each smaller level.
        FillLocked(locked, *pLayout, width, height, [&](unsigned x, unsigned y) { return colourAt(level, x, y); });
    });
}

bool FillTextureFromColours(IDirect3DTexture9* pTexture, const std::vector<std::vector<D3DXVECTOR3>>& colours)
{
    D3DSURFACE_DESC top;
    const TexelLayout* pLayout = TextureLayout(pTexture);
    // Checking level 0 is enough for the whole chain, because lower levels are never larger and
    // index the same colours with their own x and y.
    if (!pLayout || FAILED(pTexture->GetLevelDesc(0, &top)) || !CoversLevel(colours, top.Width, top.Height))
        return false;
    ForEachLockedLevel(pTexture, [&](DWORD, const D3DLOCKED_RECT& locked, unsigned width, unsigned height) {
        FillLocked(locked, *pLayout, width, height, [&](unsigned x, unsigned y) { return colours[x][y]; });
    });
    return true;
}

HRESULT FillSurfaceFromColours(IDirect3DSurface9* pSurface, const std::vector<std::vector<D3DXVECTOR3>>& colours)
{
    D3DSURFACE_DESC desc;
    const TexelLayout* pLayout = SurfaceLayout(pSurface, desc);
    if (!pLayout)
        return D3DERR_WRONGTEXTUREFORMAT;
    // Tested before locking, so this return has nothing to unlock, and the unchecked indexing in
    // the fill below stays within the vectors.
    if (!CoversLevel(colours, desc.Width, desc.Height))
        return E_INVALIDARG;
    D3DLOCKED_RECT locked;
    HRESULT hr = pSurface->LockRect(&locked, nullptr, 0);
    if (FAILED(hr))
        return hr;
    FillLocked(locked, *pLayout, desc.Width, desc.Height, [&](unsigned x, unsigned y) { return colours[x][y]; });
    pSurface->UnlockRect();
    return S_OK;
}

// Writes one colour everywhere, including its alpha, which sets it apart from the copy functions.
// A null surface is reported like an unsupported format.
HRESULT FillSurface(IDirect3DSurface9* pSurface, const D3DXCOLOR& colour)
{
    D3DSURFACE_DESC desc;
    const TexelLayout* pLayout = SurfaceLayout(pSurface, desc);
    if (!pLayout)
        return D3DERR_WRONGTEXTUREFORMAT;
    D3DLOCKED_RECT locked;
    HRESULT hr = pSurface->LockRect(&locked, nullptr, 0);
    if (FAILED(hr))
        return hr;
    for (unsigned y = 0; y < desc.Height; ++y)
    {
        BYTE* pRow = RowOf(locked, y);
        for (unsigned x = 0; x < desc.Width; ++x)
        {
            WriteWithLayout(pRow, *pLayout, x, colour);
            // WriteWithLayout skips alpha, so it is added in a second pass over the texel,
            // reloaded to keep the colour just stored. An alpha of 0.5 in a 4-bit field is 7.5 and
            // stores 7; layouts without alpha are left as they are.
            StoreTexel(pRow, *pLayout, x, SetChannel(LoadTexel(pRow, *pLayout, x), pLayout->alpha, colour.a));
        }
    }
    pSurface->UnlockRect();
    return S_OK;
}
