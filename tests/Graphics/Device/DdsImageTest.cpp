// Plain DDS images copied straight into textures: every texture made that way
// must hold what D3DX makes of the same file and arguments, level by level,
// and every case D3DX would treat otherwise must be left to it.
#include "Engine/DdsImage.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/ResourceManager.h"

#include "Harness/DdsBytes.h"
#include "Harness/SuiteDevice.h"

#include <d3dx9.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using TestHarness::MakeRectDds;
using TestHarness::Put32;

class DdsImageTest : public TestHarness::CSuiteDeviceTest<64>
{
protected:
    // Returns a copy, which a test can alter to stand for a weaker device without touching the
    // real one.
    D3DCAPS9 Caps() const
    {
        D3DCAPS9 caps = {};
        Device()->GetDeviceCaps(&caps);
        return caps;
    }

    // Level count, then each level's description and rows of blocks.
    static std::string Contents(IDirect3DTexture9* pTexture)
    {
        // Headings and raw block bytes go into one string, so a single comparison covers level
        // count, sizes, formats, pools and pixels.
        std::string out = std::to_string(pTexture->GetLevelCount()) + " levels";
        for (DWORD level = 0; level < pTexture->GetLevelCount(); ++level)
        {
            D3DSURFACE_DESC desc = {};
            pTexture->GetLevelDesc(level, &desc);
            out += "|" + std::to_string(desc.Width) + "x" + std::to_string(desc.Height) + " format " +
                   std::to_string(desc.Format) + " pool " + std::to_string(desc.Pool) + ":";
            D3DLOCKED_RECT locked = {};
            // A level that cannot be locked ends the text with a marker. Two textures that both
            // fail this way would still compare equal up to that level.
            if (FAILED(pTexture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
                return out + "unlockable";
            // DXT1 stores a 4 by 4 block in 8 bytes, DXT2 to DXT5 in 16.
            const size_t blockBytes = desc.Format == D3DFMT_DXT1 ? 8 : 16;
            // Sides are rounded up to whole blocks, so a level 2 texels wide still has one block
            // per row: (2 + 3) / 4 = 1.
            const size_t rowBytes = ((desc.Width + 3) / 4) * blockBytes;
            // Copies only the used part of each row; the padding up to the pitch has no defined
            // contents and could differ between equal textures.
            for (UINT row = 0; row < (desc.Height + 3) / 4; ++row)
                out.append(static_cast<const char*>(locked.pBits) + row * locked.Pitch, rowBytes);
            pTexture->UnlockRect(level);
        }
        return out;
    }
};

// The first numbers describe the stored file, the asked ones are the arguments given to both
// loaders. The two differ where the file holds more levels than are wanted or where a D3DX
// constant takes the value from the file.
struct SameAsD3DXCase
{
    const char* name;
    const char* fourCC;
    uint32_t width, height, levels;
    UINT askedWidth, askedHeight, askedLevels;
    D3DFORMAT askedFormat;
    D3DPOOL pool;
};

TEST_F(DdsImageTest, CopiedLevelsMatchWhatD3DXMakes)
{
    // The stored counts are full chains where the name says so: 64 by 64 halves down to 1 by 1 in
    // 7 levels, 32 by 32 in 6, and 16 by 8 in 5.
    const SameAsD3DXCase cases[] = {
        {"one DXT5 level, size as stored", "DXT5", 64, 32, 1, 64, 32, 1, D3DFMT_UNKNOWN, D3DPOOL_MANAGED},
        {"one DXT1 level, sizes from the file", "DXT1", 32, 16, 1, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN,
         D3DPOOL_MANAGED},
        {"first of a full chain", "DXT5", 64, 64, 7, 64, 64, 1, D3DFMT_DXT5, D3DPOOL_MANAGED},
        {"three of a full chain", "DXT3", 32, 32, 6, 32, 32, 3, D3DFMT_UNKNOWN, D3DPOOL_MANAGED},
        {"full chain by default", "DXT1", 16, 8, 5, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_UNKNOWN,
         D3DPOOL_MANAGED},
        {"levels from the file, system memory", "DXT2", 16, 16, 3, D3DX_FROM_FILE, D3DX_FROM_FILE, D3DX_FROM_FILE,
         D3DFMT_FROM_FILE, D3DPOOL_SYSTEMMEM},
    };
    for (const SameAsD3DXCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> dds = MakeRectDds(c.fourCC, c.width, c.height, c.levels);
        IDirect3DTexture9* pExpected = nullptr;
        // D3DX's own result is the reference, made from the same bytes and arguments, so no
        // expected pixels need to be written down here.
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(Device(), dds.data(), static_cast<UINT>(dds.size()),
                                                      c.askedWidth, c.askedHeight, c.askedLevels, 0, c.askedFormat,
                                                      c.pool, D3DX_FILTER_TRIANGLE, D3DX_DEFAULT, 0, nullptr,
                                                      nullptr, &pExpected),
                  D3D_OK);
        IDirect3DTexture9* pCopied = nullptr;
        // Preset to a failure, so the D3D_OK checked below must come from the call. The return
        // value says only whether the copy took the case on; the outcome itself is in hr.
        HRESULT hr = E_FAIL;
        ASSERT_TRUE(CreateTextureFromDdsLevels(Device(), Caps(), dds.data(), dds.size(), c.askedWidth,
                                               c.askedHeight, c.askedLevels, 0, c.askedFormat, c.pool, D3DX_DEFAULT,
                                               &pCopied, &hr));
        ASSERT_EQ(hr, D3D_OK);
        ASSERT_NE(pCopied, nullptr);
        EXPECT_EQ(Contents(pCopied), Contents(pExpected));
        pCopied->Release();
        pExpected->Release();
    }
}

// Each case differs from a file that could be copied in one respect, so a refusal points at one
// condition. Refusing means returning false with the texture pointer and hr untouched, which lets
// the caller go on to D3DX.
TEST_F(DdsImageTest, WhatD3DXWouldConvertScaleOrGenerateIsLeftToIt)
{
    struct Case
    {
        const char* name;
        std::vector<unsigned char> dds;
        UINT width, height, levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
        DWORD mipFilter;
    };
    std::vector<Case> cases;
    const std::vector<unsigned char> plain = MakeRectDds("DXT5", 32, 32, 1);
    cases.push_back({"more levels than stored", plain, 32, 32, 3, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT});
    cases.push_back({"full chain asked, one level stored", plain, 32, 32, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                     D3DPOOL_MANAGED, D3DX_DEFAULT});
    cases.push_back({"smaller size asked", plain, 16, 16, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT});
    cases.push_back({"another format asked", plain, 32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT});
    cases.push_back({"a usage", plain, 32, 32, 1, D3DUSAGE_DYNAMIC, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT});
    cases.push_back({"default pool", plain, 32, 32, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT});
    // The size and level count alone would allow a copy; the request to skip one stored level is
    // packed into the mip filter argument, so that must be examined too.
    cases.push_back({"levels to skip in the mip filter", MakeRectDds("DXT5", 32, 32, 6), 32, 32, 1, 0, D3DFMT_UNKNOWN,
                     D3DPOOL_MANAGED, D3DX_SKIP_DDS_MIP_LEVELS(1, D3DX_FILTER_BOX)});
    cases.push_back({"sides not a power of two", MakeRectDds("DXT5", 24, 16, 1), 24, 16, 1, 0, D3DFMT_UNKNOWN,
                     D3DPOOL_MANAGED, D3DX_DEFAULT});
    cases.push_back({"side below one block", MakeRectDds("DXT1", 2, 2, 1), 2, 2, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                     D3DX_DEFAULT});
    // The three levels need 128, 32 and 8 bytes: 16, 4 and 1 blocks of 8. With 7 bytes for the
    // last one the data ends a single byte early, and copying would read past it.
    cases.push_back({"last level cut short", MakeRectDds("DXT1", 16, 16, 3, 128 + 32 + 7), 16, 16, 3, 0,
                     D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT});
    std::vector<unsigned char> cube = MakeRectDds("DXT1", 16, 16, 1, 6 * 128);
    // Offset 112 is the header's second capability field: 0x200 marks a cube map and 0xFC00 all
    // six faces. The data is sized for six faces of 128 bytes, so the flags and not a shortage
    // must cause the refusal.
    Put32(cube, 112, 0x200 | 0xFC00);
    cases.push_back({"cube map", cube, 16, 16, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT});
    std::vector<unsigned char> uncompressed = MakeRectDds("DXT5", 16, 16, 1);
    // The FourCC lies at offset 84. DXT0 differs from the accepted codes only in its digit, so a
    // check of the first three letters would not be enough.
    std::memcpy(uncompressed.data() + 84, "DXT0", 4);
    cases.push_back({"not a DXT1-5 FourCC", uncompressed, 16, 16, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                     D3DX_DEFAULT});
    std::vector<unsigned char> noFourCC = plain;
    // Offset 80 holds the pixel format flags. 0x40 says RGB in place of the FourCC flag, so the
    // DXT5 code still in the file must be ignored.
    Put32(noFourCC, 80, 0x40);
    cases.push_back({"no FourCC flag", noFourCC, 32, 32, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT});
    std::vector<unsigned char> badHeader = plain;
    // Offset 4, right after the magic number, holds the header's size, which must be 124.
    Put32(badHeader, 4, 100);
    cases.push_back({"header size not 124", badHeader, 32, 32, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT});
    // The magic number and header take 128 bytes together; with 100 the later fields must not be
    // read.
    cases.push_back({"shorter than a header", std::vector<unsigned char>(plain.begin(), plain.begin() + 100), 32, 32,
                     1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* pTexture = nullptr;
        // S_FALSE is neither the success nor the failure a real attempt would report, so finding
        // it unchanged proves hr was not written.
        HRESULT hr = S_FALSE;
        EXPECT_FALSE(CreateTextureFromDdsLevels(Device(), Caps(), c.dds.data(), c.dds.size(), c.width, c.height,
                                                c.levels, c.usage, c.format, c.pool, c.mipFilter, &pTexture, &hr));
        EXPECT_EQ(pTexture, nullptr);
        EXPECT_EQ(hr, S_FALSE);
    }

    // Devices whose limits would make D3DX fit the texture.
    D3DCAPS9 squareOnly = Caps();
    // Each set of capabilities starts from the real device's and changes one limit, so that this
    // limit alone can cause the refusal.
    squareOnly.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
    D3DCAPS9 narrow = Caps();
    narrow.MaxTextureWidth = 16;
    D3DCAPS9 noMipmaps = Caps();
    noMipmaps.TextureCaps &= ~D3DPTEXTURECAPS_MIPMAP;
    struct LimitCase
    {
        const char* name;
        D3DCAPS9 caps;
        std::vector<unsigned char> dds;
        UINT levels;
    };
    // Every file here holds the levels asked for, and the sizes are taken from the file, so only
    // the capabilities speak against copying. The last case asks for 3 of 6 stored levels, since a
    // single level would need no mipmap support.
    const LimitCase limits[] = {
        {"square textures only", squareOnly, MakeRectDds("DXT5", 32, 16, 1), 1},
        {"wider than the device takes", narrow, MakeRectDds("DXT5", 32, 32, 1), 1},
        {"no mipmaps", noMipmaps, MakeRectDds("DXT5", 32, 32, 6), 3},
    };
    for (const LimitCase& c : limits)
    {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* pTexture = nullptr;
        HRESULT hr = S_FALSE;
        EXPECT_FALSE(CreateTextureFromDdsLevels(Device(), c.caps, c.dds.data(), c.dds.size(), D3DX_DEFAULT,
                                                D3DX_DEFAULT, c.levels, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                D3DX_DEFAULT, &pTexture, &hr));
        EXPECT_EQ(pTexture, nullptr);
    }
}

// The device layer's loader takes the direct copy where it can and D3DX
// everywhere else, counting both the same way. Which way a texture came is
// told by what the device was asked: the copy only creates the texture,
// while D3DX first looks at the device (its Direct3D object, display mode and
// capabilities) to fit the texture to it.
TEST_F(DdsImageTest, StateManagerLoadsBothWaysAndCountsThem)
{
    // Reduces the log to call names in order; what is compared is which calls were made, not their
    // arguments.
    auto deviceCalls = [this] {
        std::vector<std::string> names;
        for (const TestHarness::DeviceCall& call : m_pDevice->Calls())
            names.push_back(call.name);
        return names;
    };
    const std::vector<unsigned char> dds = MakeRectDds("DXT5", 32, 32, 1);
    // Counts are compared as differences from here, so textures loaded earlier do not matter.
    const int before = m_pManager->GetLoadedTextureBytes();
    IDirect3DTexture9* pCopied = nullptr;
    // Cleared right before the load, so that the log holds its calls alone.
    m_pDevice->ClearCalls();
    ASSERT_EQ(m_pManager->CreateTextureFromFileInMemoryEx(dds.data(), static_cast<UINT>(dds.size()), 32, 32, 1, 0,
                                                          D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE,
                                                          D3DX_DEFAULT, 0, nullptr, nullptr, &pCopied),
              D3D_OK);
    // The list must match exactly: a single extra device call before or after the creation fails
    // the check.
    EXPECT_EQ(deviceCalls(), std::vector<std::string>{"CreateTexture"}) << "the plain image was not copied";
    const int copiedBytes = GetTextureMemorySize(pCopied);
    // Without this, a size of 0 on both sides would let the count below pass with nothing counted.
    EXPECT_GT(copiedBytes, 0);
    EXPECT_EQ(m_pManager->GetLoadedTextureBytes() - before, copiedBytes);
    IDirect3DTexture9* pGenerated = nullptr;
    m_pDevice->ClearCalls();
    // The same one-level file, now asked for three levels: two would have to be generated, which
    // the copy refuses.
    ASSERT_EQ(m_pManager->CreateTextureFromFileInMemoryEx(dds.data(), static_cast<UINT>(dds.size()), 32, 32, 3, 0,
                                                          D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE,
                                                          D3DX_DEFAULT, 0, nullptr, nullptr, &pGenerated),
              D3D_OK);
    EXPECT_EQ(pGenerated->GetLevelCount(), 3u);
    const std::vector<std::string> generatedCalls = deviceCalls();
    // Only the presence of this call is required, since the rest of what D3DX asks the device is
    // its own affair.
    EXPECT_NE(std::find(generatedCalls.begin(), generatedCalls.end(), "GetDirect3D"), generatedCalls.end())
        << "the levels to generate were not left to D3DX: " << testing::PrintToString(generatedCalls);
    // Both textures are still held, and the total must be the sum of their sizes, each counted
    // once whichever way it was loaded.
    EXPECT_EQ(m_pManager->GetLoadedTextureBytes() - before, copiedBytes + GetTextureMemorySize(pGenerated));
    pGenerated->Release();
    pCopied->Release();
}
} // namespace
