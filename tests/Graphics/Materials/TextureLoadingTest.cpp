// Texture loading on the real device: images from the pack, from the storage
// chain and from the scene's cache, sizes by the record and the size
// modifier, compressed images that load smaller, alpha made from brightness,
// colour joined with alpha, cube maps built from faces and shared by name,
// and the half-size retry of a refused large texture.
#include "Engine/DeviceStateManager.h"
#include "Engine/Material.h"
#include "Engine/ResourceManager.h"
#include "Engine/ScenePack.h"
#include "Engine/SceneTextureCache.h"
#include "Engine/Storage.h"
#include "Engine/TextureLoading.h"
#include "Engine/TexturePixels.h"
#include "Harness/DeviceFixture.h"
#include "Harness/LogCapture.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// The result is the bytes of a whole BMP file, so the same helper feeds both the pack records and
// the file written to disk.
std::vector<BYTE> Solid(int side, D3DCOLOR colour)
{
    return GraphicsTest::MakeBmp(side, side, colour);
}

D3DSURFACE_DESC TopLevel(IDirect3DTexture9* pTexture)
{
    D3DSURFACE_DESC desc = {};
    pTexture->GetLevelDesc(0, &desc);
    return desc;
}

// Texels of row 0 of a 32-bit level.
std::vector<DWORD> FirstRow(IDirect3DTexture9* pTexture)
{
    // Callers must pass a format of four bytes per texel, because the row is copied as DWORDs. The
    // pitch plays no part as only row 0 is read.
    const D3DSURFACE_DESC desc = TopLevel(pTexture);
    D3DLOCKED_RECT locked = {};
    if (FAILED(pTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return {};
    std::vector<DWORD> row(static_cast<const DWORD*>(locked.pBits), static_cast<const DWORD*>(locked.pBits) + desc.Width);
    pTexture->UnlockRect(0);
    return row;
}

// Reads the first texel of a face's top level, which is enough because the faces are filled with
// one colour. A failed lock gives 0xDEADBEEF; masked to its colour bits that is 0xADBEEF, which
// equals none of the face colours, so the comparison fails instead of passing by chance.
DWORD CubeTexel(IDirect3DCubeTexture9* pCube, D3DCUBEMAP_FACES face)
{
    D3DLOCKED_RECT locked = {};
    if (FAILED(pCube->LockRect(face, 0, &locked, nullptr, D3DLOCK_READONLY)))
        return 0xDEADBEEF;
    const DWORD texel = *static_cast<const DWORD*>(locked.pBits);
    pCube->UnlockRect(face, 0);
    return texel;
}

// Halves both sizes and remembers the names it was asked about.
class CHalvingModifier : public Map::CTextureSizeModifier
{
public:
    // Width and height are changed in place through the pointers: 64 becomes 32, 16 becomes 8. The
    // name is stored first so that a test can check what was asked, and how often.
    void ModifyTextureSize(const std::string& name, unsigned* pWidth, unsigned* pHeight) override
    {
        m_Names.push_back(name);
        *pWidth >>= 1;
        *pHeight >>= 1;
    }
    std::vector<std::string> m_Names;
};

class TextureLoadingTest : public GraphicsTest::TDeviceFixture<64>
{
protected:
    void SetUp() override
    {
        TDeviceFixture::SetUp();
        // The cache is handed the fixture's device, so the base set-up has to run first.
        m_pCache = std::make_unique<CSceneTextureCache>(m_pDevice.get());
    }
    void TearDown() override
    {
        // The modifier is a local of the test body and is already gone here, while the pointer to
        // it is static. Clearing it, and putting the mip level count back to 1, keeps one test's
        // settings out of the next.
        Map::SetTextureSizeModifier(nullptr);
        g_DiffuseMapMipLevels = 1;
        // The cache and the loader's resources are let go before the base class tears the device
        // down.
        m_pCache.reset();
        ReleaseTextureLoaderResources();
        TDeviceFixture::TearDown();
    }

    // The image map keeps the address of the record, not a copy. Adding a name a second time
    // points the map at the newer record.
    void AddImage(const std::string& name, const std::vector<BYTE>& bytes)
    {
        m_Records.emplace_back();
        m_Records.back().set_name(name);
        m_Records.back().set_data(std::string(bytes.begin(), bytes.end()));
        m_Images[name] = &m_Records.back();
    }
    // With side 0 the record carries no width or height at all, which is not the same as a size of
    // 0. The address modes carry loading options as well: the tests below use 1 for thresholded
    // alpha and 2 for joining with an alpha map.
    static ScenePack::TextureMap Record(const char* pszType, const std::vector<std::string>& textures, int side = 0,
                                        int addressModes = 0)
    {
        ScenePack::TextureMap record;
        record.set_typename_(pszType);
        record.set_texcoordchannel(0);
        record.set_addressmodes(addressModes);
        if (side > 0)
        {
            record.set_width(side);
            record.set_height(side);
        }
        for (const std::string& texture : textures)
            record.add_texture(texture);
        return record;
    }
    // An index past the last frame gives null instead of reading beyond the texture array.
    IDirect3DTexture9* Frame(Map& map, size_t index = 0)
    {
        return index < map.GetFrameCount() ? map.GetTextureArray()[index] : nullptr;
    }

    std::unique_ptr<CSceneTextureCache> m_pCache;
    // A deque, because growing it at the end leaves its elements where they are. In a vector, a
    // later AddImage could move the records and leave dangling pointers in m_Images.
    std::deque<ScenePack::TextureImage> m_Records;
    TextureImageMap m_Images;
};

TEST_F(TextureLoadingTest, PackImagesAreCreatedOncePerNameAndKindAndCounted)
{
    AddImage("red.bmp", Solid(8, 0xFFFF0000));
    AddImage("blue.bmp", Solid(8, 0xFF0000FF));
    // Both byte counters belong to objects this test does not own, so it compares differences and
    // not totals.
    const int loadedBefore = m_pManager->GetLoadedTextureBytes();
    const int resourcesBefore = CResourceManager::GetInstance()->GetTextureBytes();

    DiffuseMap first, second;
    first.Load(Record("Diffuse", {"red.bmp", "blue.bmp"}), m_Images, m_pCache.get(), "");
    ASSERT_EQ(first.GetFrameCount(), 2u);
    EXPECT_TRUE(first.HasCreatedTextures());
    // The mask drops the top byte, since these checks are about colour only and the texture may
    // have no alpha channel.
    EXPECT_EQ(FirstRow(Frame(first, 0))[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(FirstRow(Frame(first, 1))[0] & 0xFFFFFF, 0x0000FFu);
    second.Load(Record("Diffuse", {"red.bmp"}), m_Images, m_pCache.get(), "");
    EXPECT_EQ(Frame(second), Frame(first));
    // The frame came out of the cache, so this map made nothing itself even though it shows a
    // texture.
    EXPECT_FALSE(second.HasCreatedTextures());

    // The same image as another kind of map is another texture.
    AlphaMap alpha;
    alpha.Load(Record("Alpha", {"red.bmp"}), m_Images, m_pCache.get(), "");
    ASSERT_EQ(alpha.GetFrameCount(), 1u);
    EXPECT_NE(Frame(alpha), Frame(first));
    // Three entries: red and blue as diffuse, red again as alpha. The second diffuse request for
    // red added none.
    EXPECT_EQ(m_pCache->GetCachedTextureCount(), 3u);
    EXPECT_EQ(m_pCache->FindCachedTexture("red.bmp", MapId::Alpha), Frame(alpha));

    const int bytes = GetTextureMemorySize(Frame(first, 0)) + GetTextureMemorySize(Frame(first, 1)) +
                      GetTextureMemorySize(Frame(alpha));
    // Three textures are summed for four requested frames. Counting the shared red one again would
    // make the difference too large.
    EXPECT_EQ(m_pManager->GetLoadedTextureBytes() - loadedBefore, bytes);
    EXPECT_EQ(CResourceManager::GetInstance()->GetTextureBytes() - resourcesBefore, bytes);
}

TEST_F(TextureLoadingTest, TheStorageChainAndTheSizeModifierAreConsulted)
{
    const std::string path = TestEnv::RunPath("chain.bmp");
    {
        const std::vector<BYTE> bytes = Solid(16, 0xFF00FF00);
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before a map loads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    Storage::CDiskStorage folder;
    folder.SetRoot(TestEnv::RunFolder().c_str());
    Storage::CMainStorage::GetInstance()->AddStorage(&folder, false);

    DiffuseMap plain;
    // No image was added to m_Images, so the name can be found only through the storage chain.
    plain.Load(Record("Diffuse", {"chain.bmp"}), m_Images, m_pCache.get(), "");
    ASSERT_EQ(plain.GetFrameCount(), 1u);
    EXPECT_EQ(TopLevel(Frame(plain)).Width, 16u);

    CHalvingModifier modifier;
    Map::SetTextureSizeModifier(&modifier);
    LightMap light;
    // The record asks for 16 and the modifier makes it 8. Using another kind of map matters: a
    // second diffuse request for the plain name could be answered with the 16-wide texture already
    // cached.
    light.Load(Record("Light", {"chain.bmp"}, 16), m_Images, m_pCache.get(), "Pack/");
    ASSERT_EQ(light.GetFrameCount(), 1u);
    EXPECT_EQ(TopLevel(Frame(light)).Width, 8u);
    EXPECT_EQ(TopLevel(Frame(light)).Height, 8u);
    // One entry means it was asked once, and with the bare name. The prefix shows up in the cache
    // key, checked next.
    EXPECT_EQ(modifier.m_Names, std::vector<std::string>{"chain.bmp"});
    EXPECT_EQ(m_pCache->FindCachedTexture("Pack/chain.bmp", MapId::Light), Frame(light));

    // The main storage outlives this test and was given the address of a local, so the folder is
    // taken out before it goes out of scope.
    Storage::CMainStorage::GetInstance()->RemoveStorage(&folder);
}

TEST_F(TextureLoadingTest, CompressedImagesThatLoadSmallerDropTheirTopLevelsFirst)
{
    // A 64 x 64 DXT5 image with all seven levels; the top level's blocks are
    // red, the next level's green, so the texture shows which one it got.
    const BYTE red[16] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    const BYTE green[16] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0};
    // A DDS file starts with a 4-byte magic and a 124-byte header, 128 bytes together. Fields that
    // are not written below stay zero.
    std::vector<BYTE> dds(128);
    std::memcpy(dds.data(), "DDS ", 4);
    // Among these are the height, the width, the byte size of the top level and the level count.
    // At 64 x 64 there are 16 x 16 blocks of 16 bytes, which gives the 4096.
    const uint32_t header[] = {124, 0x000A1007, 64, 64, 4096, 0, 7};
    std::memcpy(dds.data() + 4, header, sizeof(header));
    const uint32_t pixelFormat[] = {32, 4};
    std::memcpy(dds.data() + 76, pixelFormat, sizeof(pixelFormat));
    std::memcpy(dds.data() + 84, "DXT5", 4);
    const uint32_t caps = 0x401008;
    std::memcpy(dds.data() + 108, &caps, 4);
    // The sides run 64, 32, 16, 8, 4, 2, 1 and need 256, 64, 16, 4, 1, 1 and 1 blocks. The inner
    // max keeps one block for sides below 4, where the division gives 0.
    for (unsigned side = 64, level = 0; level < 7; side = std::max(side / 2, 1u), ++level)
        for (unsigned block = 0; block < std::max(side / 4, 1u) * std::max(side / 4, 1u); ++block)
            dds.insert(dds.end(), level == 0 ? red : green, (level == 0 ? red : green) + 16);
    AddImage("lava.dds", dds);

    CHalvingModifier modifier;
    Map::SetTextureSizeModifier(&modifier);
    // Zero asks for a full mip chain, so the level count below can show that just one level was
    // dropped.
    g_DiffuseMapMipLevels = 0;
    DiffuseMap map;
    map.Load(Record("Diffuse", {"lava.dds"}, 64), m_Images, m_pCache.get(), "");
    ASSERT_EQ(map.GetFrameCount(), 1u);
    const D3DSURFACE_DESC desc = TopLevel(Frame(map));
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Format, D3DFMT_DXT5);
    // From 32 down to 1 there are six levels, one fewer than in the file.
    EXPECT_EQ(Frame(map)->GetLevelCount(), 6u);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(Frame(map)->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Had the 64-wide level been scaled to 32, the first block would be red.
    EXPECT_EQ(std::memcmp(locked.pBits, green, 16), 0) << "the top level was scaled down instead of dropped";
    Frame(map)->UnlockRect(0);
}

TEST_F(TextureLoadingTest, AlphaMapsOfImagesWithoutAlphaTakeItFromBrightness)
{
    // Black, nearly black (mean 3), grey (128) and red (mean 85).
    AddImage("mask.bmp", GraphicsTest::MakeBmp(4, 1, {0xFF000000, 0xFF030303, 0xFF808080, 0xFFFF0000}));
    AlphaMap alpha;
    // The expected alpha is the mean of the three colour channels: pure red gives 255 / 3 = 85.
    alpha.Load(Record("Alpha", {"mask.bmp"}), m_Images, m_pCache.get(), "");
    ASSERT_EQ(alpha.GetFrameCount(), 1u);
    EXPECT_EQ(TopLevel(Frame(alpha)).Format, D3DFMT_A8R8G8B8);
    std::vector<DWORD> alphas;
    for (DWORD texel : FirstRow(Frame(alpha)))
        alphas.push_back(texel >> 24);
    EXPECT_EQ(alphas, (std::vector<DWORD>{0, 3, 128, 85}));

    // Bit 0 of the address modes asks for all or nothing.
    DiffuseAlphaMap thresholded;
    thresholded.Load(Record("DiffuseAlpha", {"mask.bmp"}, 0, 1), m_Images, m_pCache.get(), "");
    ASSERT_EQ(thresholded.GetFrameCount(), 1u);
    alphas.clear();
    for (DWORD texel : FirstRow(Frame(thresholded)))
        alphas.push_back(texel >> 24);
    // Red's 85 becomes 255 and 3 becomes 0, so the cut lies between those two and not at half
    // brightness.
    EXPECT_EQ(alphas, (std::vector<DWORD>{0, 0, 255, 255}));
}

TEST_F(TextureLoadingTest, ADiffuseMapMarkedForItJoinsTheAlphaMapThatFollowsIt)
{
    AddImage("red.bmp", Solid(4, 0xFFFF0000));
    AddImage("grey.bmp", Solid(4, 0xFF808080));
    AddImage("small.bmp", Solid(2, 0xFF808080));
    struct Case
    {
        bool bDiffuseFirst;
        unsigned presentMask;
    };
    // Order decides. Diffuse followed by alpha leaves a single joined map and neither of the two
    // separate ones; alpha followed by diffuse leaves both separate, although the diffuse record
    // carries the same mark.
    for (const Case& c : {Case{true, 1u << MapId::DiffuseAlpha}, Case{false, (1u << MapId::Diffuse) | (1u << MapId::Alpha)}})
    {
        ScenePack::Material record;
        record.set_name("Log");
        const ScenePack::TextureMap diffuse = Record("Diffuse", {"red.bmp"}, 0, 2);
        const ScenePack::TextureMap alpha = Record("Alpha", {"grey.bmp"});
        *record.add_texturemap() = c.bDiffuseFirst ? diffuse : alpha;
        *record.add_texturemap() = c.bDiffuseFirst ? alpha : diffuse;
        Material material(record, m_Images, m_pCache.get());
        EXPECT_EQ(material.GetPresentMapsMask(), c.presentMask) << c.bDiffuseFirst;
        if (!c.bDiffuseFirst)
            continue;
        DiffuseAlphaMap* pJoined = material.GetDiffuseAlphaMap();
        EXPECT_EQ(pJoined->GetName(), "red.bmpgrey.bmp");
        ASSERT_EQ(pJoined->GetFrameCount(), 1u);
        // Alpha 0x80 is the brightness of the grey image, and the colour is that of the red one.
        EXPECT_EQ(FirstRow(pJoined->GetTextureArray()[0])[0], 0x80FF0000u);
    }

    DiffuseMap colour;
    colour.Load(Record("Diffuse", {"red.bmp"}), m_Images, m_pCache.get(), "");
    DiffuseAlphaMap joined;
    LogCapture log;
    // Called directly, so the diffuse record needs no mark. The 2 x 2 alpha image cannot be laid
    // over the 4 x 4 colour, and the message gives the alpha map's size first.
    joined.LoadCombined(Record("Alpha", {"small.bmp"}), m_Images, m_pCache.get(), &colour);
    EXPECT_TRUE(log.Contains("Can't combine two textures: 'red.bmpsmall.bmp' and 'red.bmp'. There are have "
                             "different sizes: (2, 2) and (4, 4).\n"))
        << log.Text();
}

TEST_F(TextureLoadingTest, FaceImagesBuildOneCubeThatLaterMapsOfTheNameShare)
{
    // Six different colours, in the order of the D3DCUBEMAP_FACES values, so that a swapped or
    // repeated face is noticed.
    const D3DCOLOR colours[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    std::vector<std::string> faces;
    for (int i = 0; i < 6; ++i)
    {
        faces.push_back("sky" + std::to_string(i) + ".bmp");
        AddImage(faces.back(), Solid(4, colours[i]));
    }
    IDirect3DCubeTexture9* pCube = nullptr;
    {
        EnvironmentMap first;
        first.Load(Record("Environment", faces, 4), m_Images, m_pCache.get(), "");
        pCube = first.GetCubeTexture();
        ASSERT_NE(pCube, nullptr);
        EXPECT_TRUE(first.IsCubeComplete());
        EXPECT_EQ(first.GetTexture(), pCube);
        EXPECT_EQ(first.GetFrameCount(), 1u) << "the first face is a plain texture too";
        for (int face = 0; face < 6; ++face)
            EXPECT_EQ(CubeTexel(pCube, static_cast<D3DCUBEMAP_FACES>(face)) & 0xFFFFFF, colours[face] & 0xFFFFFF)
                << face;
        // The registry files the cube under the name of its first face.
        EXPECT_EQ(FindEnvironmentCubeMap("sky0.bmp"), pCube);
        // Release returns the count that remains, so this pair reads the count and leaves it
        // unchanged.
        pCube->AddRef();
        EXPECT_EQ(pCube->Release(), 2u) << "held by the map and by the registry";
    }
    // The registry keeps the cube for the maps that come later.
    pCube->AddRef();
    EXPECT_EQ(pCube->Release(), 1u);
    // Earlier calls are forgotten so that the count below covers the second map alone.
    m_pDevice->ClearCalls();
    EnvironmentMap second;
    second.Load(Record("Environment", faces, 4), m_Images, m_pCache.get(), "");
    EXPECT_EQ(second.GetCubeTexture(), pCube);
    EXPECT_EQ(m_pDevice->CountCalls("CreateCubeTexture"), 0u);
    EXPECT_EQ(CubeTexel(second.GetCubeTexture(), D3DCUBEMAP_FACE_NEGATIVE_Z) & 0xFFFFFF, 0xFF00FFu);

    // With seven images the first is only a plain texture.
    std::vector<std::string> seven = {"sky5.bmp"};
    seven.insert(seven.end(), faces.begin(), faces.end());
    EnvironmentMap withPlain;
    withPlain.Load(Record("Environment", seven, 4), m_Images, m_pCache.get(), "Room/");
    ASSERT_NE(withPlain.GetCubeTexture(), nullptr);
    EXPECT_NE(withPlain.GetCubeTexture(), pCube);
    // Red is sky0, the second image of the list. If the faces were counted from the first image,
    // this one would show the magenta of sky5.
    EXPECT_EQ(CubeTexel(withPlain.GetCubeTexture(), D3DCUBEMAP_FACE_POSITIVE_X) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(FirstRow(withPlain.GetTextureArray()[0])[0] & 0xFFFFFF, 0xFF00FFu);
}

TEST_F(TextureLoadingTest, ALargeTextureTheDeviceRefusesIsTriedAgainAtHalfSize)
{
    AddImage("big.bmp", Solid(4, 0xFF404040));
    // The next CreateTexture call fails and later ones go through. The size comes from the
    // record's 2048, not from the 4 x 4 image, so the retry asks for 1024.
    m_pDevice->Script("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 1);
    LogCapture log;
    DiffuseMap map;
    map.Load(Record("Diffuse", {"big.bmp"}, 2048), m_Images, m_pCache.get(), "");
    ASSERT_EQ(map.GetFrameCount(), 1u);
    EXPECT_EQ(TopLevel(Frame(map)).Width, 1024u);
    EXPECT_TRUE(log.Contains("Error loading texture big.bmp: ")) << log.Text();
    EXPECT_TRUE(log.Contains("Trying to load half sized texture: SUCCEEDED\n")) << log.Text();

    // Two failures cover the full-size attempt and the retry. The map is a light map because the
    // diffuse texture of this name is already cached and could be handed out without any creation.
    m_pDevice->Script("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 2);
    LogCapture failed;
    LightMap light;
    light.Load(Record("Light", {"big.bmp"}, 2048), m_Images, m_pCache.get(), "");
    // When both attempts fail the map is left without frames, not with a null one.
    EXPECT_EQ(light.GetFrameCount(), 0u);
    EXPECT_TRUE(failed.Contains("Trying to load half sized texture: FAILED\nError: ")) << failed.Text();
}
} // namespace
