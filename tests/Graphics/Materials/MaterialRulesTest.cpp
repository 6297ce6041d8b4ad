// What materials and texture loading decide without drawing: dropping the
// top levels of compressed images (and refusing malformed ones without
// reading past their bytes), map records without images, the effect a set of
// maps selects, mix modes from metadata, static overrides and the
// compiled-effect cache, copies that keep to themselves, OmniPass pass
// counting, and tuning bindings that go with their material. A stand-alone recording device stands in for the device.
#include "Engine/DeviceStateManager.h"
#include "Engine/EffectManager.h"
#include "Engine/Material.h"
#include "Engine/ScenePack.h"
#include "Engine/SceneTextureCache.h"
#include "Engine/ShaderLights.h"
#include "Engine/Storage.h"
#include "Engine/TextureLoading.h"
#include "Engine/TuningControl.h"
#include "Harness/DdsBytes.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/LogCapture.h"
#include "Harness/RecordingDevice.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Bytes whose last one lies right before a page the process may not touch:
// a read one byte past the data faults and ends the test program.
class CGuardedBytes
{
public:
    // Allocates whole pages for the data plus one more, locks that last page, and places the data
    // so that it ends exactly at the lock. With 4096-byte pages, 90 bytes start at offset 4006 of
    // the first page. An empty input still gets a data page, and its pointer then sits on the
    // locked page, so even the first read faults.
    explicit CGuardedBytes(const std::vector<unsigned char>& bytes)
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        const size_t page = info.dwPageSize;
        // Rounds up to whole pages: 4096 bytes need one page, 4097 need two.
        const size_t dataPages = bytes.empty() ? 1 : (bytes.size() + page - 1) / page;
        m_pBase = static_cast<unsigned char*>(
            VirtualAlloc(nullptr, (dataPages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(m_pBase + dataPages * page, page, PAGE_NOACCESS, &old);
        m_pData = m_pBase + dataPages * page - bytes.size();
        if (!bytes.empty())
            std::memcpy(m_pData, bytes.data(), bytes.size());
        m_nSize = bytes.size();
    }
    // The destructor frees the pages, so a copy would free them twice.
    CGuardedBytes(const CGuardedBytes&) = delete;
    CGuardedBytes& operator=(const CGuardedBytes&) = delete;
    // Releasing a reservation takes the address VirtualAlloc returned and a size of 0, which is
    // why m_pBase is kept beside m_pData.
    ~CGuardedBytes() { VirtualFree(m_pBase, 0, MEM_RELEASE); }

    // The result borrows the guarded memory and is valid only while this object lives.
    TextureImageData Image() const
    {
        TextureImageData image;
        image.m_pData = m_pData;
        image.m_nSize = static_cast<unsigned>(m_nSize);
        return image;
    }

private:
    unsigned char* m_pBase;
    unsigned char* m_pData;
    size_t m_nSize;
};

// Goes through memcpy because the data is placed by its end, not its start, so a field may lie at
// an address that is not a multiple of four.
uint32_t Get32(const void* pData, size_t at)
{
    uint32_t value;
    std::memcpy(&value, static_cast<const unsigned char*>(pData) + at, 4);
    return value;
}

using TestHarness::DxtLevelBytes;
using TestHarness::MakeDds;
using TestHarness::Put32;

// Offsets count from the start of the file, including the four-byte signature: height at 12, width
// at 16, level count at 28, FourCC at 84, and the pixel data from 128 on.
TEST(TextureDataRules, CompressedImagesLoseWholeTopLevels)
{
    struct Case
    {
        const char* pszFourCC;
        uint32_t side, levels;
        int drop;
        // The number of bytes the dropped levels occupied, which is how much shorter the result
        // has to be.
        size_t shorter;
        uint32_t newSide, newLevels;
    };
    // A level takes one block per 4 x 4 texels, 8 bytes for DXT1 and 16 for DXT3 and DXT5. A DXT5
    // side of 1024 has 256 * 256 blocks, or 1048576 bytes; DXT1 takes half. The last row asks for
    // nine levels of a five-level image: the top four go, 256 + 64 + 16 + 16 bytes, and the 1 x 1
    // level stays.
    const Case cases[] = {
        {"DXT5", 1024, 11, 1, 1048576, 512, 10},
        {"DXT1", 1024, 11, 1, 524288, 512, 10},
        {"DXT3", 1024, 11, 2, 1048576 + 262144, 256, 9},
        // Levels below 4 x 4 still take a whole block.
        {"DXT1", 8, 4, 3, 32 + 8 + 8, 1, 1},
        // Never past the last level.
        {"DXT5", 16, 5, 9, 256 + 64 + 16 + 16, 1, 1},
    };
    for (const Case& c : cases)
    {
        const std::vector<unsigned char> original = MakeDds(c.pszFourCC, c.side, c.levels);
        CGuardedBytes guarded(original);
        // A successful skip returns a pointer into this vector, so it has to live as long as the
        // result is read.
        std::vector<unsigned char> storage;
        const TextureImageData result = SkipDdsMipLevels(guarded.Image(), c.drop, &storage);
        SCOPED_TRACE(std::string(c.pszFourCC) + " " + std::to_string(c.side));
        ASSERT_EQ(result.m_nSize, original.size() - c.shorter);
        ASSERT_EQ(result.m_pData, storage.data());
        EXPECT_EQ(Get32(result.m_pData, 12), c.newSide);
        EXPECT_EQ(Get32(result.m_pData, 16), c.newSide);
        EXPECT_EQ(Get32(result.m_pData, 28), c.newLevels);
        // The format must survive the rewritten header, since only the sides and the level count
        // change their meaning.
        EXPECT_EQ(Get32(result.m_pData, 84), Get32(original.data(), 84));
        // The remaining levels must follow the header directly, byte for byte as they lay behind
        // the dropped ones.
        EXPECT_EQ(std::memcmp(static_cast<const unsigned char*>(result.m_pData) + 128,
                              original.data() + 128 + c.shorter, original.size() - 128 - c.shorter),
                  0);
    }
}

TEST(TextureDataRules, MalformedImagesComeBackUntouchedWithoutAReadPastTheirBytes)
{
    // Each case owns its bytes; the loop copies them against a locked page, so a header field read
    // before the size is checked ends the run.
    struct Case
    {
        const char* pszWhat;
        std::vector<unsigned char> bytes;
        int drop;
    };
    std::vector<unsigned char> wrongHeaderSize = MakeDds("DXT5", 64, 4);
    // Offset 4 holds the header's own size, which is 124 in a DDS file.
    Put32(wrongHeaderSize, 4, 200);
    std::vector<unsigned char> zeroWidth = MakeDds("DXT5", 64, 4);
    Put32(zeroWidth, 16, 0);
    std::vector<unsigned char> zeroHeight = MakeDds("DXT5", 64, 4);
    Put32(zeroHeight, 12, 0);
    // Sides of 2^30 give 2^28 * 2^28 = 2^56 blocks. In 32-bit arithmetic that product wraps to 0,
    // and a skip of 0 bytes would look acceptable.
    std::vector<unsigned char> huge = MakeDds("DXT1", 64, 4);
    Put32(huge, 12, 0x40000000);
    Put32(huge, 16, 0x40000000);
    std::vector<unsigned char> notDxt = MakeDds("DXT5", 64, 4);
    std::memcpy(notDxt.data() + 84, "DX10", 4);
    std::vector<unsigned char> notDds = MakeDds("DXT5", 64, 4);
    notDds[0] = 'X';
    // Images the level arithmetic does not describe: six faces of two
    // levels each, a volume, formats that are not DXT1 to DXT5, and a mip
    // count whose flag says it is not meant.
    std::vector<unsigned char> cubeMap = MakeDds("DXT1", 4, 2, 6 * (8 + 8));
    Put32(cubeMap, 112, 0x200 | 0xFC00);
    std::vector<unsigned char> volume = MakeDds("DXT5", 16, 3);
    // Marks the image as a volume in three places: the depth flag in the header flags, a depth of
    // 4 at offset 24, and the volume bit at offset 112.
    Put32(volume, 8, 0x000A1007 | 0x800000);
    Put32(volume, 24, 4);
    Put32(volume, 112, 0x200000);
    std::vector<unsigned char> noFourCCFlag = MakeDds("DXT5", 64, 4);
    // The text DXT5 is still at offset 84, but without the FourCC flag at offset 80 it does not
    // name the format.
    Put32(noFourCCFlag, 80, 0x40);
    std::vector<unsigned char> oddPixelFormatSize = MakeDds("DXT5", 64, 4);
    Put32(oddPixelFormatSize, 76, 24);
    std::vector<unsigned char> countNotMeant = MakeDds("DXT5", 64, 4);
    // Clears the mip count flag and leaves the count of 4 in place, so a reader that looks at the
    // count alone would be misled.
    Put32(countNotMeant, 8, 0x000A1007 & ~0x20000u);
    const std::vector<unsigned char> whole = MakeDds("DXT5", 64, 4);
    // Two rows turn on their data size of 4096 bytes. A DXT5 top level of side 1024 needs 1048576
    // bytes, far past the end. One of side 64 needs 16 * 16 * 16 = 4096, which fits exactly but
    // leaves no data for the second level.
    const Case cases[] = {
        {"truncated header", std::vector<unsigned char>(whole.begin(), whole.begin() + 90), 1},
        {"header alone", std::vector<unsigned char>(whole.begin(), whole.begin() + 128), 1},
        {"wrong header size", wrongHeaderSize, 1},
        {"zero width", zeroWidth, 1},
        {"zero height", zeroHeight, 1},
        {"sides no texture has", huge, 1},
        {"skip past the end", MakeDds("DXT5", 1024, 11, 4096), 1},
        {"nothing left after the skip", MakeDds("DXT5", 64, 2, 4096), 1},
        {"not compressed", notDxt, 1},
        {"not a DDS file", notDds, 1},
        {"cube map", cubeMap, 1},
        {"volume texture", volume, 1},
        {"DXT0", MakeDds("DXT0", 64, 4), 1},
        {"no FourCC flag", noFourCCFlag, 1},
        {"pixel format of another size", oddPixelFormatSize, 1},
        {"mip count without its flag", countNotMeant, 1},
        {"one level only", MakeDds("DXT5", 64, 1), 1},
        {"no levels to drop", MakeDds("DXT5", 64, 4), 0},
    };
    for (const Case& c : cases)
    {
        CGuardedBytes guarded(c.bytes);
        std::vector<unsigned char> storage;
        const TextureImageData result = SkipDdsMipLevels(guarded.Image(), c.drop, &storage);
        // The very pointer that went in has to come back, not a copy, and storage has to stay
        // empty, so callers can use the result without asking whether a skip took place.
        EXPECT_EQ(result.m_pData, guarded.Image().m_pData) << c.pszWhat;
        EXPECT_EQ(result.m_nSize, c.bytes.size()) << c.pszWhat;
        EXPECT_TRUE(storage.empty()) << c.pszWhat;
    }
}

ScenePack::TextureMap MapRecord(const std::string& type, int addressModes, int channel,
                                const std::vector<std::string>& textures)
{
    ScenePack::TextureMap record;
    record.set_typename_(type);
    record.set_addressmodes(addressModes);
    record.set_texcoordchannel(channel);
    for (const std::string& texture : textures)
        record.add_texture(texture);
    return record;
}

// Everything that needs a device here gets a stand-alone recording one: it
// takes every call and draws nothing.
class MaterialRulesTest : public testing::Test
{
protected:
    // The device comes first because the state manager is bound to it and made the singleton that
    // materials then reach.
    void SetUp() override
    {
        m_pDevice = std::make_unique<TestHarness::CRecordingDevice>();
        GraphicsTest::FreshStateManager(m_pDevice.get());
    }
    // Runs before the fixture's members are destroyed, so the singleton is withdrawn while the
    // device still exists.
    void TearDown() override { CDeviceStateManager::SetInstance(nullptr); }

    // GetTechnique is called first because it makes the material choose its effect; the effect's
    // name is read only when that choice gave a technique.
    static std::string EffectOf(Material& material)
    {
        return material.GetTechnique() ? material.GetEffect().GetName() : "(none)";
    }
    // 0xDEADBEEF means the material has no such override, which keeps a missing entry apart from
    // an entry of 0.
    static DWORD Override(const Material& material, const std::string& name)
    {
        auto it = material.GetVariableOverrides().find(name);
        return it == material.GetVariableOverrides().end() ? 0xDEADBEEF : it->second.value;
    }
    // Looks through the first pass and reads the state's value from its variable, so the result is
    // what the variable holds now. The technique must not be null; a state the pass does not set
    // gives 0xDEADBEEF.
    static DWORD PassRenderState(Technique* pTechnique, D3DRENDERSTATETYPE state)
    {
        for (const Pass::StateEntry& e : pTechnique->GetPass(0)->GetRenderStates())
            if (e.state == static_cast<DWORD>(state))
                return e.variable->GetDWORD();
        return 0xDEADBEEF;
    }
    // The record lists no texture maps, so the diffuse map is marked present by hand; otherwise no
    // effect for a diffuse map would match. A null text leaves the record without metadata.
    static std::unique_ptr<Material> FromMetadata(const std::string& name, const char* pszMetadata)
    {
        ScenePack::Material record;
        record.set_name(name);
        if (pszMetadata)
            record.set_metadata(pszMetadata);
        auto pMaterial = std::make_unique<Material>(record, TextureImageMap(), nullptr);
        pMaterial->SetMapPresent(MapId::Diffuse, true);
        return pMaterial;
    }

    std::unique_ptr<TestHarness::CRecordingDevice> m_pDevice;
};

TEST_F(MaterialRulesTest, RecordsWithoutImagesSetNamesAddressingAndChannels)
{
    struct Case
    {
        int addressModes;
        D3DTEXTUREADDRESS u, v;
    };
    // The packed value has to come back unchanged from GetAddressModes as well as decoded into one
    // mode per axis.
    for (const Case& c : {Case{0x24, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP}, Case{0x01, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP},
                          Case{0x3C, D3DTADDRESS_BORDER, D3DTADDRESS_BORDER}})
    {
        DiffuseMap map;
        // The channel is kept in 16 bits: 0x10003 loses its upper half and becomes 3.
        map.Load(MapRecord("Diffuse", c.addressModes, 0x10003, {}), TextureImageMap(), nullptr, "Pack/");
        EXPECT_EQ(map.GetName(), "Unloaded");
        EXPECT_EQ(map.GetFrameCount(), 0u);
        EXPECT_EQ(map.GetAddressU(), c.u);
        EXPECT_EQ(map.GetAddressV(), c.v);
        EXPECT_EQ(map.GetTexCoordIndex(), 3);
        EXPECT_EQ(map.GetAddressModes(), c.addressModes);
    }

    // An image neither the pack nor the storage holds is left out; without a
    // cache nothing would own the textures, so nothing is loaded.
    CSceneTextureCache cache(m_pDevice.get());
    LogCapture log;
    AlphaMap alpha;
    alpha.Load(MapRecord("Alpha", 0, 1, {"gone.png", "gone2.png"}), TextureImageMap(), &cache, "");
    // The name is taken from the first listed image even though it could not be loaded, and both
    // failures are reported, so one missing frame does not end the search.
    EXPECT_EQ(alpha.GetName(), "gone.png");
    EXPECT_EQ(alpha.GetFrameCount(), 0u);
    // True with a frame count of 0: the flag says that the map went through loading with a cache,
    // not that it found an image.
    EXPECT_TRUE(alpha.HasCreatedTextures());
    EXPECT_TRUE(log.HasLine("FAILED to find and load texture: gone.png")) << log.Text();
    EXPECT_TRUE(log.HasLine("FAILED to find and load texture: gone2.png")) << log.Text();
    EXPECT_EQ(cache.GetCachedTextureCount(), 0u);

    // A second capture, so the messages of the missing images above cannot satisfy the check.
    LogCapture noCache;
    LightMap light;
    light.Load(MapRecord("Light", 0, 0, {"lit.png"}), TextureImageMap(), nullptr, "");
    EXPECT_EQ(light.GetFrameCount(), 0u);
    EXPECT_TRUE(noCache.Contains("Error in ")) << noCache.Text();

    EXPECT_EQ(MapIdFromName("DiffuseAlpha"), MapId::DiffuseAlpha);
    EXPECT_EQ(MapIdFromName("EnvAlpha"), MapId::EnvAlpha);
    // Map names are compared with their case, so a lower-case name falls to Other.
    EXPECT_EQ(MapIdFromName("diffuse"), MapId::Other);
}

// Each case marks slots as present and lets the default pattern pick the effect. The choice is
// made on first use, so the slots have to be set before EffectOf is called.
TEST_F(MaterialRulesTest, TheMapsPresentChooseTheEffect)
{
    struct Case
    {
        std::vector<int> slots;
        const char* pszEffect;
    };
    const Case cases[] = {
        {{}, "BasicNothing"},
        {{MapId::Diffuse}, "BasicDiffuse"},
        // A DiffuseAlpha map is offered as a diffuse map.
        {{MapId::DiffuseAlpha}, "BasicDiffuse"},
        {{MapId::Diffuse, MapId::Alpha}, "BasicDiffuseAlpha"},
        {{MapId::Diffuse, MapId::Diffuse2}, "BasicDiffuseOmni"},
        {{MapId::Bump}, "(none)"},
        {{MapId::Diffuse, MapId::DiffuseAlpha}, "(none)"},
    };
    for (const Case& c : cases)
    {
        Material material;
        material.SetName("Probe");
        for (int slot : c.slots)
            material.SetMapPresent(slot, true);
        EXPECT_EQ(EffectOf(material), c.pszEffect);
    }

    Material bump;
    bump.SetName("Stone");
    bump.SetMapPresent(MapId::Bump, true);
    LogCapture log;
    // The first request tries to choose an effect, fails, and logs the pattern with the maps it
    // looked for. A count of 0 lets a draw loop run no pass at all, and Apply answers E_FAIL.
    EXPECT_EQ(bump.GetPassCount(), 0);
    EXPECT_TRUE(log.HasLine("Stone: FAILED to find suitable effect \"Basic.*\" with maps: Bump")) << log.Text();
    EXPECT_EQ(bump.Apply(m_pDevice.get(), 0), E_FAIL);
    // Not tried again until something changes.
    LogCapture again;
    // The failed choice is remembered, so a material drawn in each frame does not fill the log.
    EXPECT_EQ(bump.GetPassCount(), 0);
    EXPECT_EQ(again.Text(), "");

    // Slots the loader does not fill are refused by name.
    ScenePack::Material record;
    record.set_name("Glass");
    *record.add_texturemap() = MapRecord("Projection", 0, 0, {"p.png"});
    *record.add_texturemap() = MapRecord("Specular", 0, 0, {"s.png"});
    // Starts before the constructor because that is where the records are read and refused. A
    // refused map leaves no bit in the mask, so it has no say in choosing an effect.
    LogCapture refused;
    Material glass(record, TextureImageMap(), nullptr);
    EXPECT_TRUE(refused.HasLine("ERROR: material Glass, unknown map id Projection")) << refused.Text();
    EXPECT_TRUE(refused.HasLine("ERROR: material Glass, unknown map id Specular")) << refused.Text();
    EXPECT_EQ(glass.GetPresentMapsMask(), 0u);
}

TEST_F(MaterialRulesTest, MetadataMixModesAreReadAndBadMetadataIsReportedNotThrown)
{
    // Type and index are the overrides expected afterwards, with 0xDEADBEEF for none. An empty log
    // text means that nothing may be logged.
    struct Case
    {
        const char* pszMetadata;
        const char* pszEffect;
        DWORD type, index;
        const char* pszLog;
    };
    // A fractional index is cut, 2.9 to 2, and true counts as 1. A mode that is unknown, in the
    // wrong case or not a text falls back to type 1 with a message and still selects the mixing
    // effect. An index of the wrong kind becomes 0 and leaves the mode alone. Metadata that is not
    // an object, or lacks the mode, changes nothing and logs nothing.
    const Case cases[] = {
        {R"({"diffuseMixMode": "SCREEN"})", "MatDiffMix_Diffuse", 5, 0, ""},
        {R"({"diffuseMixMode": "ADD", "diffuseMixIndex": 2.9})", "MatDiffMix_Diffuse", 3, 2, ""},
        {R"({"diffuseMixMode": "OVERLAY", "diffuseMixIndex": true})", "MatDiffMix_Diffuse", 2, 1, ""},
        {R"({"diffuseMixMode": "screen"})", "MatDiffMix_Diffuse", 1, 0,
         "Error: Unknown color mix mode: screen in material M."},
        {R"({"diffuseMixMode": 4})", "MatDiffMix_Diffuse", 1, 0,
         "Error: color mix mode of material M is not a text."},
        {R"({"diffuseMixMode": "COLOR", "diffuseMixIndex": "one"})", "MatDiffMix_Diffuse", 4, 0,
         "Error: color mix index of material M is not a number."},
        {R"([{"diffuseMixMode": "SCREEN"}])", "BasicDiffuse", 0xDEADBEEF, 0xDEADBEEF, ""},
        {R"({"other": 1})", "BasicDiffuse", 0xDEADBEEF, 0xDEADBEEF, ""},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<Material> pMaterial = FromMetadata("M", c.pszMetadata);
        // The capture starts after construction, so the expected messages come from choosing the
        // effect in the next line, not from reading the record. That choice also writes the
        // overrides, so it has to precede the two checks on them.
        LogCapture log;
        EXPECT_EQ(EffectOf(*pMaterial), c.pszEffect) << c.pszMetadata;
        EXPECT_EQ(Override(*pMaterial, "MatDiffMixType"), c.type) << c.pszMetadata;
        EXPECT_EQ(Override(*pMaterial, "MatDiffMixIndex"), c.index) << c.pszMetadata;
        if (*c.pszLog)
        {
            EXPECT_TRUE(log.HasLine(c.pszLog)) << c.pszMetadata << "\n" << log.Text();
        }
        else
        {
            EXPECT_EQ(log.Text(), "") << c.pszMetadata;
        }
    }

    LogCapture log;
    // Text that does not parse is reported while the material is constructed, hence a capture
    // opened before it. The material then behaves as if it had no metadata.
    std::unique_ptr<Material> pBroken = FromMetadata("Broken", "{\"diffuseMixMode\": ");
    EXPECT_TRUE(log.HasLine("Error: metadata of material Broken is not valid JSON; it is ignored.")) << log.Text();
    EXPECT_EQ(EffectOf(*pBroken), "BasicDiffuse");
}

TEST_F(MaterialRulesTest, StaticValuesExpandTheMetaEffectAndShareBuildsPerCombination)
{
    std::unique_ptr<Material> pFirst = FromMetadata("First", R"({"diffuseMixMode": "MULTIPLY"})");
    ASSERT_NE(pFirst->GetTechnique(), nullptr);
    EXPECT_EQ(pFirst->GetTechnique()->GetName(), "Mix1");
    EXPECT_EQ(PassRenderState(pFirst->GetTechnique(), D3DRS_TEXTUREFACTOR), 0xFFFF0000u);

    // The cache key holds the values the text read and that the material has
    // (it reads Shade too, which the material does not set).
    EffectManager* pManager = EffectManager::GetInstance(Storage::CMainStorage::GetInstance());
    // MULTIPLY is type 1 and the diffuse map uses channel 0. Leaving out either value, or adding
    // Shade, would make a different key and the lookup would miss.
    const CompiledEffectValues key = {{"DiffuseTexCoordIndex", 0}, {"MatDiffMixType", 1}};
    Effect* pBuilt = pManager->FindCompiledEffect("MATDIFFMIXDIFFUSE.XML", key);
    ASSERT_NE(pBuilt, nullptr);
    EXPECT_EQ(pBuilt->GetTechnique(0)->GetName(), "Mix1");

    std::unique_ptr<Material> pSecond = FromMetadata("Second", R"({"diffuseMixMode": "MULTIPLY"})");
    EXPECT_EQ(pSecond->GetTechnique()->GetName(), "Mix1");
    // The same pointer as before shows that the second material reused the build instead of
    // replacing it in the cache.
    EXPECT_EQ(pManager->FindCompiledEffect("MATDIFFMIXDIFFUSE.XML", key), pBuilt) << "built again";

    std::unique_ptr<Material> pThird = FromMetadata("Third", R"({"diffuseMixMode": "SCREEN"})");
    EXPECT_EQ(pThird->GetTechnique()->GetName(), "Mix5");
    EXPECT_EQ(PassRenderState(pThird->GetTechnique(), D3DRS_TEXTUREFACTOR), 0xFF0000FFu);
    // Read again after the third material was expanded: a different combination must not touch the
    // technique the first one draws with.
    EXPECT_EQ(PassRenderState(pFirst->GetTechnique(), D3DRS_TEXTUREFACTOR), 0xFFFF0000u);

    // A static value marks the material for a new expansion only when it
    // changes; other values never do.
    EXPECT_FALSE(pThird->IsDirty());
    // SCREEN already stored 5, so this write changes nothing and the expansion stays valid.
    pThird->SetVariable("MatDiffMixType", 5);
    EXPECT_FALSE(pThird->IsDirty());
    pThird->SetVariable("SomethingElse", 7);
    EXPECT_FALSE(pThird->IsDirty());
    pThird->SetVariable("Shade", 1);
    EXPECT_TRUE(pThird->IsDirty());
    // Asking a dirty material for its technique expands it again, and with Shade at 1 the blue
    // drops from 0xFF to 0x7F.
    EXPECT_EQ(PassRenderState(pThird->GetTechnique(), D3DRS_TEXTUREFACTOR), 0xFF00007Fu);

    // The coordinate channel a meta text read is watched while drawing.
    pThird->GetDiffuseMap()->SetTexCoordChannel(2);
    // This pass still succeeds with the old expansion; Apply notices the new channel and marks the
    // material. The next GetTechnique expands it for channel 2, so the technique has to be fetched
    // again and not kept from before.
    EXPECT_EQ(pThird->Apply(m_pDevice.get(), 0), S_OK);
    EXPECT_TRUE(pThird->IsDirty());
    Technique* pTechnique = pThird->GetTechnique();
    ASSERT_NE(pTechnique, nullptr);
    DWORD coordinates = 0xDEADBEEF;
    for (const Pass::StageStateEntry& e : pTechnique->GetPass(0)->GetTextureStageStates())
        if (e.type == D3DTSS_TEXCOORDINDEX)
            coordinates = e.variable->GetDWORD();
    EXPECT_EQ(coordinates, 2u);
}

TEST_F(MaterialRulesTest, ACopyKeepsToItselfAndPlainEffectsKeepTheirValues)
{
    // Set before any effect is chosen: the plain effect keeps it.
    Material source;
    source.SetName("Source");
    source.SetEffectPattern("Tint.*");
    source.SetVariable("TintColour", 0xFFFF0000);
    // Chooses the effect and hands it the value set above, which until then only the material
    // knew.
    source.BindVariables();
    ASSERT_NE(source.GetTechnique(), nullptr);
    EXPECT_EQ(PassRenderState(source.GetTechnique(), D3DRS_TEXTUREFACTOR), 0xFFFF0000u);

    Material copy(source, "Copy");
    EXPECT_EQ(copy.GetName(), "Copy");
    // A copy starts out dirty, so it gets a technique of its own instead of going on with its
    // source's.
    EXPECT_TRUE(copy.IsDirty());
    copy.SetVariable("TintColour", 0xFF00FF00);
    copy.BindVariables();
    ASSERT_NE(copy.GetTechnique(), nullptr);
    EXPECT_NE(copy.GetTechnique(), source.GetTechnique());
    EXPECT_EQ(PassRenderState(copy.GetTechnique(), D3DRS_TEXTUREFACTOR), 0xFF00FF00u);
    // The source is bound again after the copy was given green. If both wrote to one shared
    // technique, the source would now read green or the copy would have read red.
    source.BindVariables();
    EXPECT_EQ(PassRenderState(source.GetTechnique(), D3DRS_TEXTUREFACTOR), 0xFFFF0000u);

    // A new choice of effect binds the kept values to the new technique.
    source.SetEffectPattern("TintNothing");
    source.BindVariables();
    EXPECT_EQ(PassRenderState(source.GetTechnique(), D3DRS_TEXTUREFACTOR), 0xFFFF0000u);

    // A meta copy expands for its own static values; the source's expansion
    // and maps stay as they were.
    std::unique_ptr<Material> pFlame = FromMetadata("Flame", R"({"diffuseMixMode": "SCREEN"})");
    pFlame->GetDiffuseMap()->SetFrameRate(4.0f);
    ASSERT_NE(pFlame->GetTechnique(), nullptr);
    // Made after the source has been expanded, so the copy must neither reuse that expansion nor
    // change it.
    Material flame01(*pFlame, "Flame01");
    flame01.SetVariable("Shade", 1);
    flame01.SetMapFrameRate(12, MapId::Diffuse);
    ASSERT_NE(flame01.GetTechnique(), nullptr);
    EXPECT_EQ(PassRenderState(flame01.GetTechnique(), D3DRS_TEXTUREFACTOR), 0xFF00007Fu);
    EXPECT_EQ(PassRenderState(pFlame->GetTechnique(), D3DRS_TEXTUREFACTOR), 0xFF0000FFu);
    // An entry of 0, not the mark for a missing one: the source has its own Shade, and setting the
    // copy's to 1 did not reach it.
    EXPECT_EQ(Override(*pFlame, "Shade"), 0u);
    EXPECT_EQ(pFlame->GetDiffuseMap()->GetFrameRate(), 4.0f);
    EXPECT_EQ(flame01.GetDiffuseMap()->GetFrameRate(), 12.0f);
    EXPECT_EQ(flame01.GetMetadata(), pFlame->GetMetadata());
    EXPECT_TRUE(flame01.IsMapPresent(MapId::Diffuse));
    // The lookup by slot must lead to the copy's own map. Pointers taken over from the source
    // would lead to the source's map and let the copy change it.
    EXPECT_EQ(flame01.GetMap(MapId::Diffuse), flame01.GetDiffuseMap());
}

// Lights as the slotted-light source hands them out.
class CFakeLight : public CShaderLight
{
public:
    const D3DXVECTOR3* GetPosition() override { return &m_Position; }
    const D3DLIGHT9& GetD3DLight() const override { return m_Light; }
    void GetDirection(D3DXVECTOR3* pOut) const override { *pOut = D3DXVECTOR3(0, 0, -1); }
    float GetCullingRange() const override { return 100.0f; }
    float GetShaderAttenuationSmooth() const override { return 0.0f; }

    D3DXVECTOR3 m_Position = D3DXVECTOR3(0, 0, 0);
    D3DLIGHT9 m_Light = {};
};

// Lights are picked by slot number, not by their place in the list: slots 2 and 5 take pLights[2]
// and pLights[5], so the array must reach past the highest slot.
void EnableSlots(CDeviceStateManager* pCache, std::initializer_list<DWORD> slots, const D3DLIGHT9* pLights)
{
    for (DWORD slot : slots)
    {
        pCache->SetLight(slot, &pLights[slot]);
        pCache->LightEnable(slot, TRUE);
    }
}

// Asks the state cache for the value, so a test can check what Apply set there without a device
// that draws.
DWORD RenderState(D3DRENDERSTATETYPE state)
{
    return CDeviceStateManager::GetInstance()->GetRenderState(state);
}

TEST_F(MaterialRulesTest, OmniPassDrawsTheAmbientEffectThenOncePerEnabledLight)
{
    Material omni;
    omni.SetName("Omni");
    omni.SetMapPresent(MapId::Diffuse, true);
    omni.SetMapPresent(MapId::Diffuse2, true);
    // This bias is shared by all materials, so the test sets another value before it goes on and
    // does not leave -0.5 behind.
    SetMultipassDepthBias(-0.5f);
    ASSERT_NE(omni.GetTechnique(), nullptr);
    EXPECT_TRUE(omni.IsOmniPass());
    ASSERT_NE(omni.GetAmbientTechnique(), nullptr);
    EXPECT_EQ(omni.GetEffect().GetAmbientEffect()->GetName(), "BasicDiffuse");
    EXPECT_EQ(omni.GetPassCount(), 1) << "ambient only without lights";

    D3DLIGHT9 lights[8] = {};
    // Each light's x equals its slot number, so the position found in the shader tells which light
    // a pass was given.
    for (int i = 0; i < 8; ++i)
        lights[i].Position = D3DVECTOR{float(i), 0.0f, 0.0f};
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    EnableSlots(pCache, {2, 5}, lights);
    // One ambient pass and one for each enabled light: 1 + 2 = 3. Pass 1 takes slot 2, pass 2
    // takes slot 5, and a pass past the end has slot -1.
    ASSERT_EQ(omni.GetPassCount(), 3);
    MaterialEffect& effect = omni.GetEffect();
    EXPECT_EQ(effect.LightSlotForPass(1), 2);
    EXPECT_EQ(effect.LightSlotForPass(2), 5);
    EXPECT_EQ(effect.LightSlotForPass(3), -1);
    // Kept across the loop, since each Apply writes the current light into this same variable.
    const EffectVariablePtr position = omni.GetTechnique()->GetVariables().at("LightPosition").variable;
    const float depthBias = -0.5f;
    DWORD biasBits;
    std::memcpy(&biasBits, &depthBias, 4);
    struct Expected
    {
        DWORD zWrite, depthBias;
        float lightX;
    };
    // The ambient pass writes depth without a bias. The light passes draw the same surface again,
    // so they leave depth alone and use the bias. The -1 in the first row is not compared, because
    // the ambient pass has no light.
    const Expected expected[] = {{TRUE, 0, -1.0f}, {FALSE, biasBits, 2.0f}, {FALSE, biasBits, 5.0f}};
    for (int pass = 0; pass < 3; ++pass)
    {
        ASSERT_EQ(omni.Apply(m_pDevice.get(), pass), S_OK);
        EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), expected[pass].zWrite) << pass;
        EXPECT_EQ(RenderState(D3DRS_DEPTHBIAS), expected[pass].depthBias) << pass;
        if (pass > 0)
        {
            EXPECT_EQ(position->GetVector()[0], expected[pass].lightX) << pass;
        }
    }
    SetMultipassDepthBias(0.001f);

    // Per-light drawing without a pass to repeat is refused at set-up.
    Material hollow;
    hollow.SetName("Hollow");
    hollow.SetMapPresent(MapId::Diffuse3, true);
    LogCapture log;
    EXPECT_EQ(hollow.GetPassCount(), 0);
    EXPECT_TRUE(log.HasLine("Error: OmniPass technique without passes in effect BasicHollowOmni")) << log.Text();
    // An effect refused at set-up must also refuse to draw: asking for a light pass gives E_FAIL
    // and no slot, instead of reaching for the pass it lacks.
    EXPECT_EQ(hollow.Apply(m_pDevice.get(), 1), E_FAIL);
    EXPECT_EQ(hollow.GetEffect().LightSlotForPass(1), -1);
}

TEST_F(MaterialRulesTest, EachMaterialExpandsItsOwnCopyOfAMetaAmbientEffect)
{
    std::unique_ptr<Material> materials[2];
    for (int i = 0; i < 2; ++i)
    {
        materials[i] = std::make_unique<Material>();
        materials[i]->SetName("Lit" + std::to_string(i));
        materials[i]->SetMapPresent(MapId::Diffuse, true);
        materials[i]->SetMapPresent(MapId::Light, true);
        materials[i]->SetAmbientEffectPattern("Ambient.*");
        // The materials differ only in their light channel, 1 and 2, and the meta text names its
        // technique after it. Two materials sharing one expansion would show the same name.
        materials[i]->GetMap(MapId::Light)->SetTexCoordChannel(static_cast<unsigned short>(i + 1));
    }
    for (int i = 0; i < 2; ++i)
    {
        Technique* pAmbient = materials[i]->GetAmbientTechnique();
        ASSERT_NE(pAmbient, nullptr) << i;
        EXPECT_EQ(pAmbient->GetName(), "Ambient" + std::to_string(i + 1));
    }
    EXPECT_EQ(materials[0]->GetEffect().GetName(), "BasicDiffuseLightOmni");
    // The effect the manager hands out is a pattern that materials copy before expanding. It has
    // to stay unbuilt, or the first material's channel would be fixed for the others.
    Effect* pShared = EffectManager::GetInstance(Storage::CMainStorage::GetInstance())
                          ->FindEffect({"Diffuse", "Light"}, "Ambient.*");
    ASSERT_NE(pShared, nullptr);
    EXPECT_FALSE(pShared->IsBuilt());
    EXPECT_EQ(pShared->GetTechniqueCount(), 0);

    // A material that draws with that effect itself expands it for its own
    // channel, not for one of the materials above.
    Material direct;
    direct.SetName("Direct");
    direct.SetMapPresent(MapId::Diffuse, true);
    direct.SetMapPresent(MapId::Light, true);
    direct.SetEffectPattern("Ambient.*");
    direct.GetMap(MapId::Light)->SetTexCoordChannel(3);
    ASSERT_NE(direct.GetTechnique(), nullptr);
    EXPECT_EQ(direct.GetTechnique()->GetName(), "Ambient3");
}

// Returns null for an unknown name. The pointer belongs to the technique and is good only while
// that technique exists.
EffectVariable* VariableOf(Technique* pTechnique, const std::string& name)
{
    auto it = pTechnique->GetVariables().find(name);
    return it == pTechnique->GetVariables().end() ? nullptr : it->second.variable.get();
}

TEST_F(MaterialRulesTest, MapVariablesAreWrittenAtBindingAndThenOnlyWhenTheMapChanges)
{
    Material material;
    material.SetName("Bound");
    material.SetMapPresent(MapId::DiffuseAlpha, true);
    // An opacity of 128 is 0x80 and ends up in the top byte of the texture factor, giving
    // 0x80000000. The factor is checked after Apply, while the channel is there as soon as the
    // technique is bound.
    material.GetDiffuseAlphaMap()->SetOpacity(128);
    material.GetDiffuseAlphaMap()->SetTexCoordChannel(1);
    ASSERT_NE(material.GetTechnique(), nullptr);
    Technique* pTechnique = material.GetTechnique();
    // The DiffuseAlpha slot feeds the "Diffuse" variables and the factor.
    EXPECT_EQ(VariableOf(pTechnique, "DiffuseTexCoordIndex")->GetDWORD(), 1u);
    EXPECT_EQ(VariableOf(pTechnique, "DiffuseAddressU")->GetDWORD(), static_cast<DWORD>(D3DTADDRESS_WRAP));
    ASSERT_EQ(material.Apply(m_pDevice.get(), 0), S_OK);
    EXPECT_EQ(VariableOf(pTechnique, "TextureFactor")->GetDWORD(), 0x80000000u);

    // A marker written behind the material's back: 99 survives the next Apply only if the address
    // mode is not written again for an unchanged map. Setting new modes on the map then replaces
    // it.
    VariableOf(pTechnique, "DiffuseAddressU")->SetDWORD(99);
    ASSERT_EQ(material.Apply(m_pDevice.get(), 0), S_OK);
    EXPECT_EQ(VariableOf(pTechnique, "DiffuseAddressU")->GetDWORD(), 99u) << "written again without a change";
    material.GetDiffuseAlphaMap()->SetAddressModes(D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR);
    ASSERT_EQ(material.Apply(m_pDevice.get(), 0), S_OK);
    EXPECT_EQ(VariableOf(pTechnique, "DiffuseAddressU")->GetDWORD(), static_cast<DWORD>(D3DTADDRESS_CLAMP));
    EXPECT_EQ(VariableOf(pTechnique, "DiffuseAddressV")->GetDWORD(), static_cast<DWORD>(D3DTADDRESS_MIRROR));

    // A meta text reading DiffuseTexCoordIndex reads the DiffuseAlpha slot's
    // cell when that slot is the diffuse one.
    MaterialEffect& effect = material.GetEffect();
    // Binding fills the null pointer with the address of the material's own cell. The comparison
    // of addresses matters: a pointer to a copy would hold the same 1 now but miss later changes.
    LuaVariableMap variables = {{"DiffuseTexCoordIndex", nullptr}};
    ASSERT_TRUE(effect.BindTexCoordIndexVariable(*variables.begin()));
    ASSERT_EQ(effect.GetTexCoordCells().count(MapId::DiffuseAlpha), 1u);
    EXPECT_EQ(variables.begin()->second, &effect.GetTexCoordCells().at(MapId::DiffuseAlpha));
    EXPECT_EQ(*variables.begin()->second, 1u);
    LuaVariableMap other = {{"LightTexCoordIndex", nullptr}};
    // This material has no light map, so that name is not bound.
    EXPECT_FALSE(effect.BindTexCoordIndexVariable(*other.begin()));
}

TEST_F(MaterialRulesTest, AReloadedEffectMarksOnlyTheMaterialsThatDrawWithIt)
{
    Material tint;
    tint.SetName("Tint");
    tint.SetEffectPattern("Tint.*");
    tint.SetVariable("TintColour", 0xFF0000FF);
    tint.BindVariables();
    ASSERT_FALSE(tint.IsDirty());

    EffectManager* pManager = EffectManager::GetInstance(Storage::CMainStorage::GetInstance());
    // A new object that shares nothing but its name with a loaded effect, so the material can
    // recognise its own effect by name alone.
    auto pOther = std::make_shared<Effect>();
    pOther->SetName("BasicDiffuse");
    pManager->NotifyObservers(pOther);
    EXPECT_FALSE(tint.IsDirty());
    auto pReloaded = std::make_shared<Effect>();
    pReloaded->SetName("TintNothing");
    pManager->NotifyObservers(pReloaded);
    EXPECT_TRUE(tint.IsDirty());
    // The new binding has to hand the kept colour to the technique again; a reload must not bring
    // back the effect's own value.
    tint.BindVariables();
    EXPECT_EQ(PassRenderState(tint.GetTechnique(), D3DRS_TEXTUREFACTOR), 0xFF0000FFu);
}

TEST_F(MaterialRulesTest, TuningReachesTheMaterialWhileItLivesAndNothingAfterwards)
{
    TuningControl tuning;
    // On a page of its own that goes with it: a binding left behind would
    // reach into memory that faults.
    void* pPage = VirtualAlloc(nullptr, sizeof(Material), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(pPage, nullptr);
    // Built in place on that page, so the destructor has to be called by hand before the page is
    // freed.
    Material* pTuned = new (pPage) Material;
    pTuned->SetName("Tuned");
    pTuned->SetEffectPattern("TunedNothing");
    // Registered twice, as after a rebuilt effect: the second replaces the first.
    pTuned->RegisterTuningVariables(&tuning, "Mat.");
    pTuned->RegisterTuningVariables(&tuning, "Mat.");
    ASSERT_NE(pTuned->GetTechnique(), nullptr);
    EXPECT_TRUE(tuning.HasParameter("Mat.Glow"));
    // Stores the value in the control; the call after it passes the change on to the bound
    // variable.
    tuning.GetValue("Mat.Glow") = 0.5f;
    tuning.OnValueChanged(0.5f, "Mat.Glow");
    EXPECT_EQ(pTuned->GetTechnique()->GetVariable("Glow").variable->GetVector()[2], 0.5f);

    // The destructor has to remove the bindings from the control, which outlives the material. The
    // two calls at the end would otherwise write to the freed page and fault.
    pTuned->~Material();
    VirtualFree(pPage, 0, MEM_RELEASE);
    tuning.OnValueChanged(0.25f, "Mat.Glow");
    tuning.NotifyAll();
}

TEST_F(MaterialRulesTest, ExpandedMetaEffectsAreDumpedBesideTheLogUnderASafeName)
{
    const std::string logFile = g_Log.m_FileName;
    // The dump folder is derived from the log's path, so a log name in the run directory directs
    // the output there.
    g_Log.m_FileName = TestEnv::RunPath("material.log");
    SetDumpCompiledMetaEffects(true);
    std::unique_ptr<Material> pOdd = FromMetadata("Odd", R"({"diffuseMixMode": "COLOR"})");
    // Swapping Diffuse for Diffuse2 selects another effect, one whose name cannot serve as a file
    // name as it stands.
    pOdd->SetMapPresent(MapId::Diffuse, false);
    pOdd->SetMapPresent(MapId::Diffuse2, true);
    // The expansion, and with it the dump, happens inside this call, so both settings must be in
    // place before it. They are put back before the first assertion, since a failing one leaves
    // the test at once.
    Technique* pTechnique = pOdd->GetTechnique();
    SetDumpCompiledMetaEffects(false);
    g_Log.m_FileName = logFile;
    ASSERT_NE(pTechnique, nullptr);
    EXPECT_EQ(pTechnique->GetName(), "Odd4");

    // The two dots from the effect's name stay inside a single file name, joined by underscores,
    // so the file lands in the dump folder and not above it.
    std::ifstream dump(TestEnv::RunPath("CompiledMetaEffects\\MatDiffMix_.._Odd_Name.xml"), std::ios::binary);
    ASSERT_TRUE(dump.good());
    std::stringstream text;
    text << dump.rdbuf();
    // COLOR is type 4, so finding Odd4 shows that the file holds the expanded text and not the
    // meta text it was made from.
    EXPECT_NE(text.str().find("<Name>Odd4</Name>"), std::string::npos) << text.str();
}
} // namespace
