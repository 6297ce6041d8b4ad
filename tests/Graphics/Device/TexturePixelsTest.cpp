// Texel layouts on plain rows, and the texture operations on scratch-pool
// textures of a real device (the scratch pool takes every format, the
// compressed and three-byte ones included, whatever the driver renders).
#include "Engine/ResourceManager.h"
#include "Engine/TexturePixels.h"

#include "Harness/LogCapture.h"
#include "Harness/SuiteDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace
{
// ---------------------------------------------------------------- rows

struct ReadCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must not occur twice.
    const char* name;
    D3DFORMAT format;
    std::vector<uint8_t> row; // texel 0 then texel 1
    unsigned x;
    // Expected channels from 0 to 1. A format without alpha bits is expected to give 0 for alpha,
    // not 1.
    float r, g, b, a;
};

class ReadTexelTest : public testing::TestWithParam<ReadCase>
{
};

TEST_P(ReadTexelTest, ReadsChannelsOfTheLayout)
{
    const ReadCase& c = GetParam();
    // No layout yields -1, so a channel that ReadTexel leaves unwritten shows up as a failure.
    D3DXCOLOR colour(-1, -1, -1, -1);
    ReadTexel(c.row.data(), c.format, c.x, colour);
    EXPECT_NEAR(colour.r, c.r, 1e-6f);
    EXPECT_NEAR(colour.g, c.g, 1e-6f);
    EXPECT_NEAR(colour.b, c.b, 1e-6f);
    EXPECT_NEAR(colour.a, c.a, 1e-6f);
}

// Two-byte texels are easiest to check as words. E0 07 is 0x07E0, all six green bits, so 63 / 63 =
// 1. 70 F8 is 0xF870: alpha 15, red 8, green 7, blue 0. E3 40 is 0x40E3: alpha 0x40, then 111 000
// 11, full red and blue. The bump formats land in colour channels as unsigned numbers: U in red, V
// in green, L in blue, so 0xFC1F has U = 31, V = 0 and L = 63.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ReadTexelTest,
    testing::Values(
        // Bytes are little-endian: B, G, R, A.
        ReadCase{"A8R8G8B8", D3DFMT_A8R8G8B8, {0x00, 0x80, 0xFF, 0x0A, 0, 0, 0, 0}, 0, 1, 128 / 255.f, 0, 10 / 255.f},
        ReadCase{"X8R8G8B8XAsAlpha", D3DFMT_X8R8G8B8, {0, 0, 0, 0, 0x33, 0x22, 0x11, 0xFF}, 1, 0x11 / 255.f,
                 0x22 / 255.f, 0x33 / 255.f, 1},
        // Three bytes a texel: texel 1 starts at byte 3.
        ReadCase{"R8G8B8SecondTexel", D3DFMT_R8G8B8, {1, 2, 3, 0x30, 0x20, 0x10, 0, 0}, 1, 0x10 / 255.f,
                 0x20 / 255.f, 0x30 / 255.f, 0},
        ReadCase{"R5G6B5", D3DFMT_R5G6B5, {0xE0, 0x07, 0, 0}, 0, 0, 1, 0, 0},
        ReadCase{"A1R5G5B5", D3DFMT_A1R5G5B5, {0x1F, 0x80, 0, 0}, 0, 0, 0, 1, 1},
        ReadCase{"X1R5G5B5Red", D3DFMT_X1R5G5B5, {0x00, 0x7C, 0, 0}, 0, 1, 0, 0, 0},
        ReadCase{"A4R4G4B4", D3DFMT_A4R4G4B4, {0x70, 0xF8, 0, 0}, 0, 8 / 15.f, 7 / 15.f, 0, 1},
        ReadCase{"A8R3G3B2", D3DFMT_A8R3G3B2, {0xE3, 0x40, 0, 0}, 0, 1, 0, 1, 0x40 / 255.f},
        ReadCase{"V8U8", D3DFMT_V8U8, {0x40, 0xFF, 0, 0}, 0, 0x40 / 255.f, 1, 0, 0},
        ReadCase{"L6V5U5", D3DFMT_L6V5U5, {0x1F, 0xFC, 0, 0}, 0, 1, 0, 1, 0}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(TexelRows, FormatOutsideTheTableIsNeitherReadNorWritten)
{
    for (D3DFORMAT format : {D3DFMT_L8, D3DFMT_A16B16G16R16F, D3DFMT_DXT1, D3DFMT_A8B8G8R8})
    {
        // Eight bytes, enough for one texel of the widest format in the list.
        std::vector<uint8_t> row = {1, 2, 3, 4, 5, 6, 7, 8};
        const std::vector<uint8_t> before = row;
        // Values that no default would produce. They must come back exactly, since an unknown
        // format leaves the caller's colour as it was.
        D3DXCOLOR colour(0.25f, 0.5f, 0.75f, 1.0f);
        ReadTexel(row.data(), format, 0, colour);
        EXPECT_EQ(colour, D3DXCOLOR(0.25f, 0.5f, 0.75f, 1.0f)) << format;
        WriteTexel(row.data(), format, 0, D3DXCOLOR(0, 0, 0, 0));
        EXPECT_EQ(row, before) << format;
        EXPECT_FALSE(IsTexelFormatSupported(format));
    }
}

TEST(TexelRows, WriteKeepsAlphaAndTheNeighbours)
{
    // The write touches only the colour fields of its own texel.
    std::vector<uint8_t> row = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    // Writing cuts off instead of rounding: 0.5 * 255 = 127.5 becomes 0x7F. The bytes are in the
    // order B, G, R, and the fourth stays 0x44 although the colour has alpha 0.
    WriteTexel(row.data(), D3DFMT_A8R8G8B8, 0, D3DXCOLOR(1, 0, 0.5f, 0));
    EXPECT_EQ(row, (std::vector<uint8_t>{0x7F, 0x00, 0xFF, 0x44, 0x55, 0x66, 0x77, 0x88}));

    std::vector<uint8_t> rgb = {0xAA, 0xAA, 0xAA, 0xBB, 0xBB, 0xBB, 0xCC, 0xCC};
    // The dangerous case is a four-byte write: it would also change the first 0xBB, which belongs
    // to the next texel.
    WriteTexel(rgb.data(), D3DFMT_R8G8B8, 0, D3DXCOLOR(1, 0, 0, 0));
    EXPECT_EQ(rgb, (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xBB, 0xBB, 0xBB, 0xCC, 0xCC}));

    std::vector<uint8_t> bump = {0xFF, 0xFF, 0, 0};
    WriteTexel(bump.data(), D3DFMT_L6V5U5, 0, D3DXCOLOR(0, 0, 0, 0)); // U, V and L: all 16 bits
    EXPECT_EQ(bump, (std::vector<uint8_t>{0, 0, 0, 0}));
}

// Puts a two-byte texel together with the low byte first; the row needs at least two bytes.
uint16_t Word(const std::vector<uint8_t>& row)
{
    return static_cast<uint16_t>(row[0] | row[1] << 8);
}

TEST(TexelRows, ConvertsBetweenFormatsKeepingTheDestinationAlpha)
{
    // 255, 128, 0 with alpha 10 into 4-4-4-4 with alpha 15: 15, 7, 0, alpha stays.
    D3DXCOLOR colour;
    const uint8_t argb[] = {0x00, 0x80, 0xFF, 0x0A};
    ReadTexel(argb, D3DFMT_A8R8G8B8, 0, colour);
    std::vector<uint8_t> dest = {0x00, 0xF0};
    // Each channel is scaled to 15 and cut off: 128 / 255 * 15 = 7.53 becomes 7. The source alpha
    // of 10 is ignored and the F already in the destination stays.
    WriteTexel(dest.data(), D3DFMT_A4R4G4B4, 0, colour);
    EXPECT_EQ(Word(dest), 0xFF70);

    // Full 6-bit green into X8R8G8B8 gives 255 and keeps the X byte.
    const uint8_t green[] = {0xE0, 0x07};
    ReadTexel(green, D3DFMT_R5G6B5, 0, colour);
    std::vector<uint8_t> xrgb = {0x12, 0x34, 0x56, 0x9A};
    // 63 / 63 reads as exactly 1 and so writes 255. A plain shift of the six bits would reach only
    // 252.
    WriteTexel(xrgb.data(), D3DFMT_X8R8G8B8, 0, colour);
    EXPECT_EQ(xrgb, (std::vector<uint8_t>{0x00, 0xFF, 0x00, 0x9A}));
}

// ------------------------------------------------------------ textures

class TexturePixelsTest : public TestHarness::CSuiteDeviceTest<64>
{
protected:
    // The textures go before the base tears down, as they belong to its device.
    void TearDown() override
    {
        for (IDirect3DTexture9* p : m_Textures)
            p->Release();
        CSuiteDeviceTest::TearDown();
    }

    // The fixture owns the result and releases it in TearDown, so tests must not. A failed
    // creation is reported without stopping the test and returns null.
    IDirect3DTexture9* Texture(UINT width, UINT height, UINT levels, D3DFORMAT format)
    {
        IDirect3DTexture9* p = nullptr;
        HRESULT hr = Device()->CreateTexture(width, height, levels, 0, format, D3DPOOL_SCRATCH, &p, nullptr);
        EXPECT_EQ(hr, D3D_OK) << "CreateTexture " << format;
        if (p)
            m_Textures.push_back(p);
        return p;
    }

    // Every byte of every level, so that "nothing written" can be checked.
    static std::vector<uint8_t> Bytes(IDirect3DTexture9* p)
    {
        // Whole pitches are copied, padding included, so a write past the last texel of a row is
        // noticed too.
        std::vector<uint8_t> bytes;
        for (DWORD i = 0; i < p->GetLevelCount(); ++i)
        {
            D3DSURFACE_DESC desc;
            D3DLOCKED_RECT lr;
            p->GetLevelDesc(i, &desc);
            if (FAILED(p->LockRect(i, &lr, nullptr, D3DLOCK_READONLY)))
                continue;
            // Rows of blocks for DXT, rows of texels otherwise: one pitch each.
            const bool bBlocks = desc.Format >= D3DFMT_DXT1 && desc.Format <= D3DFMT_DXT5;
            // A row of blocks covers four texel rows, rounded up: a height of 8 gives 2 rows, and
            // the levels of height 2 and 1 still take one.
            const UINT rows = bBlocks ? (desc.Height + 3) / 4 : desc.Height;
            for (UINT y = 0; y < rows; ++y)
            {
                const uint8_t* pRow = static_cast<const uint8_t*>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch;
                bytes.insert(bytes.end(), pRow, pRow + lr.Pitch);
            }
            p->UnlockRect(i);
        }
        return bytes;
    }

    // Sets each texel of one level to the low bytes of value. The format may have four bytes at
    // most, as more would be read past value; for DXT the size is 0 and nothing is written.
    static void Fill(IDirect3DTexture9* p, DWORD level, uint32_t value)
    {
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT lr;
        p->GetLevelDesc(level, &desc);
        ASSERT_EQ(p->LockRect(level, &lr, nullptr, 0), D3D_OK);
        const UINT bytes = static_cast<UINT>(GetBytesPerPixel(desc.Format));
        for (UINT y = 0; y < desc.Height; ++y)
        {
            // Texels are addressed through the pitch, since a row may be longer in memory than
            // width times texel size.
            for (UINT x = 0; x < desc.Width; ++x)
            {
                std::memcpy(static_cast<uint8_t*>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch + x * bytes, &value,
                            bytes);
            }
        }
        p->UnlockRect(level);
    }

    static uint32_t At(IDirect3DTexture9* p, DWORD level, UINT x, UINT y)
    {
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT lr;
        p->GetLevelDesc(level, &desc);
        // Starts at 0 so that the upper bytes stay clear for formats of one to three bytes. A
        // failed lock also returns 0.
        uint32_t value = 0;
        if (SUCCEEDED(p->LockRect(level, &lr, nullptr, D3DLOCK_READONLY)))
        {
            const UINT bytes = static_cast<UINT>(GetBytesPerPixel(desc.Format));
            std::memcpy(&value, static_cast<const uint8_t*>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch + x * bytes,
                        bytes);
            p->UnlockRect(level);
        }
        return value;
    }

    // One reference for each texture that Texture() made.
    std::vector<IDirect3DTexture9*> m_Textures;
    LogCapture m_Log;
};

TEST_F(TexturePixelsTest, CopyKeepsDestinationAlphaOnEveryLevel)
{
    IDirect3DTexture9* pSource = Texture(8, 8, 4, D3DFMT_R5G6B5);
    IDirect3DTexture9* pDest = Texture(8, 8, 4, D3DFMT_A8R8G8B8);
    for (DWORD i = 0; i < 4; ++i)
    {
        // In 5-6-5 the red field starts at bit 11, so each level gets its own red and a copy from
        // the wrong level would show.
        Fill(pSource, i, 0x07E0 | (i << 11)); // green, and the level in red
        Fill(pDest, i, 0x5A000000);
    }
    EXPECT_TRUE(CopyTextureLevels(pDest, pSource));
    EXPECT_EQ(At(pDest, 0, 7, 7), 0x5A00FF00u);
    // Level 3 has red 3 of 31: 3 * 255 / 31 = 24.7, cut to 24 or 0x18, giving 0x5A18FF00. The
    // alpha 0x5A is the destination's own.
    EXPECT_EQ(At(pDest, 3, 0, 0), 0x5A00FF00u | (3 * 255 / 31) << 16);
}

TEST_F(TexturePixelsTest, CopyOfUnequalTexturesCopiesTheCommonPartAndFails)
{
    // 3 levels against 5: the three common levels are copied.
    IDirect3DTexture9* pSource = Texture(16, 16, 3, D3DFMT_X8R8G8B8);
    IDirect3DTexture9* pDest = Texture(16, 16, 5, D3DFMT_X8R8G8B8);
    for (DWORD i = 0; i < 3; ++i)
        Fill(pSource, i, 0x00123456);
    // False means that the two did not match, not that nothing was done. A caller cannot take it
    // for an untouched destination.
    EXPECT_FALSE(CopyTextureLevels(pDest, pSource));
    // Level 2 is 4 x 4, so (3, 3) is its last texel. Level 3 has no counterpart in the source and
    // keeps its 0.
    EXPECT_EQ(At(pDest, 2, 3, 3), 0x00123456u);
    EXPECT_EQ(At(pDest, 3, 0, 0), 0u);

    // Top levels of 8×4 and 4×8: the 4×4 corner is copied.
    IDirect3DTexture9* pWide = Texture(8, 4, 1, D3DFMT_A8R8G8B8);
    IDirect3DTexture9* pTall = Texture(4, 8, 1, D3DFMT_A8R8G8B8);
    Fill(pWide, 0, 0xFFABCDEF);
    EXPECT_FALSE(CopyTextureLevels(pTall, pWide));
    // The colour arrives but the source's alpha of 0xFF does not. Row 4 lies below the wide
    // texture's four rows and stays as it was.
    EXPECT_EQ(At(pTall, 0, 3, 3), 0x00ABCDEFu);
    EXPECT_EQ(At(pTall, 0, 3, 4), 0u);
}

TEST_F(TexturePixelsTest, CompressedOrForeignSourceIsRefused)
{
    IDirect3DTexture9* pDest = Texture(8, 8, 1, D3DFMT_A8R8G8B8);
    // A pattern with four different bytes, so that a change to any channel, alpha included, alters
    // the copy taken next.
    Fill(pDest, 0, 0x11223344);
    const std::vector<uint8_t> before = Bytes(pDest);

    IDirect3DTexture9* pDxt = Texture(8, 8, 1, D3DFMT_DXT5);
    EXPECT_FALSE(CopyTextureLevels(pDest, pDxt));
    EXPECT_TRUE(m_Log.Contains("FAILED to read info from DXT texture!\n")) << m_Log.Text();

    IDirect3DTexture9* pFloat = Texture(8, 8, 1, D3DFMT_A16B16G16R16F);
    EXPECT_FALSE(CopyTextureLevels(pDest, pFloat));
    EXPECT_EQ(Bytes(pDest), before);
}

TEST_F(TexturePixelsTest, AlphaFromBrightness)
{
    struct Case
    {
        D3DFORMAT format;
        uint32_t texel, expected;
    };
    // Alpha becomes the mean of the three channels, cut off: (255 + 0 + 0) / 3 = 85 = 0x55. With a
    // single alpha bit only full white reaches 1; in 0x7FFE blue is 30 of 31, the mean falls just
    // short and the bit stays 0. The last two formats have no alpha and must keep their value.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 0x00FFFFFF, 0xFFFFFFFF},
        {D3DFMT_A8R8G8B8, 0x00FF0000, 0x55FF0000},
        {D3DFMT_A1R5G5B5, 0x7FFF, 0xFFFF},
        {D3DFMT_A1R5G5B5, 0x7FFE, 0x7FFE},
        {D3DFMT_R5G6B5, 0xFFFF, 0xFFFF},
        {D3DFMT_V8U8, 0x1234, 0x1234},
    };
    for (const Case& c : cases)
    {
        IDirect3DTexture9* p = Texture(4, 4, 3, c.format);
        for (DWORD i = 0; i < 3; ++i)
            Fill(p, i, c.texel);
        SetAlphaFromBrightness(p);
        EXPECT_EQ(At(p, 0, 1, 2), c.expected) << c.format;
        // Level 2 is the single texel at the end of the chain; it shows that the work does not
        // stop at the top level.
        EXPECT_EQ(At(p, 2, 0, 0), c.expected) << c.format;
    }
}

TEST_F(TexturePixelsTest, FillsFromColoursAndCallback)
{
    IDirect3DTexture9* p = Texture(4, 2, 2, D3DFMT_A8R8G8B8);
    // Indexed by column first, colours[x][y]: four columns of two entries for a texture 4 wide and
    // 2 high.
    std::vector<std::vector<D3DXVECTOR3>> colours(4, std::vector<D3DXVECTOR3>(2, D3DXVECTOR3(0, 0, 0)));
    colours[3][1] = D3DXVECTOR3(1, 1, 1);
    colours[1][0] = D3DXVECTOR3(1, 0, 0);
    EXPECT_TRUE(FillTextureFromColours(p, colours));
    EXPECT_EQ(At(p, 0, 3, 1), 0xFFFFFFFFu);
    EXPECT_EQ(At(p, 0, 1, 0), 0x55FF0000u);
    // Level 1 is 2 x 1, and its texel (1, 0) takes colours[1][0]. The array is not scaled down, so
    // a smaller level shows the top left corner of the picture.
    EXPECT_EQ(At(p, 1, 1, 0), 0x55FF0000u); // smaller levels take the same x, y

    FillTextureFromCallback(p, [](unsigned level, unsigned x, unsigned y) {
        return D3DXVECTOR3(level ? 1.0f : 0.0f, x / 3.0f, y ? 1.0f : 0.0f);
    });
    // Level 0 at (3, 1) gives (0, 1, 1). The alpha is again the mean, 2 / 3 * 255 = 170 = 0xAA.
    // Level 1 at (0, 0) gives (1, 0, 0) and so 0x55.
    EXPECT_EQ(At(p, 0, 3, 1), 0xAA00FFFFu);
    EXPECT_EQ(At(p, 1, 0, 0), 0x55FF0000u);
}

TEST_F(TexturePixelsTest, ColourArrayShortOfTheTextureIsRefusedUnwritten)
{
    IDirect3DTexture9* p = Texture(4, 4, 1, D3DFMT_A8R8G8B8);
    Fill(p, 0, 0x01020304);
    const std::vector<uint8_t> before = Bytes(p);
    const D3DXVECTOR3 white(1, 1, 1);

    // Two ways to be short: three columns for a width of 4, and four columns of which the third
    // has only three entries. Checking the outer size alone would miss the second.
    std::vector<std::vector<D3DXVECTOR3>> tooFewColumns(3, std::vector<D3DXVECTOR3>(4, white));
    std::vector<std::vector<D3DXVECTOR3>> ragged(4, std::vector<D3DXVECTOR3>(4, white));
    ragged[2].resize(3);
    for (const auto* pColours : {&tooFewColumns, &ragged})
    {
        // The whole array has to be checked before the first write. Noticing the short column on
        // reaching it would leave the texture half filled.
        EXPECT_FALSE(FillTextureFromColours(p, *pColours));
        EXPECT_EQ(Bytes(p), before);
        IDirect3DSurface9* pSurface = nullptr;
        ASSERT_EQ(p->GetSurfaceLevel(0, &pSurface), D3D_OK);
        // The surface version follows the same rule but answers with an HRESULT.
        EXPECT_EQ(FillSurfaceFromColours(pSurface, *pColours), E_INVALIDARG);
        pSurface->Release();
        EXPECT_EQ(Bytes(p), before);
    }
}

TEST_F(TexturePixelsTest, EmptyCallbackThrowsAndLeavesNothingLocked)
{
    IDirect3DTexture9* p = Texture(4, 4, 1, D3DFMT_A8R8G8B8);
    // Calling an empty std::function throws std::bad_function_call. The exception has to pass
    // through without leaving the level locked.
    EXPECT_THROW(FillTextureFromCallback(p, TexelColourFunction()), std::bad_function_call);
    D3DLOCKED_RECT lr;
    // A level that is still locked cannot be locked again, so this success is the proof.
    ASSERT_EQ(p->LockRect(0, &lr, nullptr, 0), D3D_OK);
    p->UnlockRect(0);
}

TEST_F(TexturePixelsTest, FillSurfaceWritesAllFourChannels)
{
    IDirect3DTexture9* p = Texture(4, 4, 1, D3DFMT_A8R8G8B8);
    IDirect3DSurface9* pSurface = nullptr;
    ASSERT_EQ(p->GetSurfaceLevel(0, &pSurface), D3D_OK);
    EXPECT_EQ(FillSurface(pSurface, D3DXCOLOR(1, 0, 0.5f, 0.5f)), S_OK);
    pSurface->Release();
    // Here alpha is written from the colour, where the copy keeps it: 0.5 becomes 0x7F in both
    // alpha and blue, cut off from 127.5.
    EXPECT_EQ(At(p, 0, 3, 3), 0x7FFF007Fu);
}

TEST_F(TexturePixelsTest, ThreeByteTexturesKeepTheirNeighbours)
{
    IDirect3DTexture9* pSource = Texture(4, 4, 1, D3DFMT_A8R8G8B8);
    IDirect3DTexture9* pDest = Texture(4, 4, 1, D3DFMT_R8G8B8);
    Fill(pSource, 0, 0xFF102030);
    Fill(pDest, 0, 0x00FFFFFF);
    EXPECT_TRUE(CopyTextureLevels(pDest, pSource));
    // A source alpha of 0xFF has no place in a three-byte texel and is dropped. The first and last
    // texels are checked, as an error in the step from texel to texel would grow along the row.
    EXPECT_EQ(At(pDest, 0, 0, 0), 0x102030u);
    EXPECT_EQ(At(pDest, 0, 3, 3), 0x102030u);
    // The row's bytes past the last texel are untouched.
    D3DLOCKED_RECT lr;
    ASSERT_EQ(pDest->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint8_t* pRow = static_cast<const uint8_t*>(lr.pBits);
    if (lr.Pitch > 12)
    {
        EXPECT_EQ(pRow[12], 0xFF);
    }
    pDest->UnlockRect(0);

    IDirect3DSurface9* pSurface = nullptr;
    ASSERT_EQ(pDest->GetSurfaceLevel(0, &pSurface), D3D_OK);
    EXPECT_EQ(FillSurface(pSurface, D3DXCOLOR(0, 1, 0, 1)), S_OK);
    pSurface->Release();
    EXPECT_EQ(At(pDest, 0, 2, 1), 0x00FF00u);
}

TEST_F(TexturePixelsTest, ForeignFormatsAreLeftAlone)
{
    for (D3DFORMAT format : {D3DFMT_L8, D3DFMT_A16B16G16R16F})
    {
        IDirect3DTexture9* p = Texture(4, 4, 1, format);
        const std::vector<uint8_t> before = Bytes(p);
        SetAlphaFromBrightness(p);
        // Large enough for the texture, so the refusal below is due to the format and not to the
        // size of the array.
        std::vector<std::vector<D3DXVECTOR3>> colours(4, std::vector<D3DXVECTOR3>(4, D3DXVECTOR3(1, 1, 1)));
        EXPECT_FALSE(FillTextureFromColours(p, colours));
        FillTextureFromCallback(p, [](unsigned, unsigned, unsigned) { return D3DXVECTOR3(1, 1, 1); });
        IDirect3DSurface9* pSurface = nullptr;
        ASSERT_EQ(p->GetSurfaceLevel(0, &pSurface), D3D_OK);
        // FillSurface names the reason with an error code, while the two alpha functions and the
        // callback fill return nothing; for them the byte comparison at the end is the only
        // evidence.
        EXPECT_EQ(FillSurface(pSurface, D3DXCOLOR(1, 1, 1, 1)), D3DERR_WRONGTEXTUREFORMAT);
        SetSurfaceAlphaFromBrightness(pSurface);
        pSurface->Release();
        EXPECT_EQ(Bytes(p), before) << format;
    }
}
} // namespace
