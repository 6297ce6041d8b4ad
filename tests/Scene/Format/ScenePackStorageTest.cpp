/*
 * Checks the loading of scene packs in two layers. The first tests run StorageFileInputStream over
 * a file in memory and look at its pieces, its position and its behaviour at the end or after a
 * failed read. The later ones load packs by name from CMainStorage through LoadScenePack and pass
 * the records to the validation functions. A missing pack gives no scene, whereas a damaged one
 * gives a scene with what could be read, and the parse flag and the log tell the difference. A
 * pack that parses may still hold a record that validation refuses.
 */
#include "ScenePackTestSupport.h"

#include "Engine/ScenePackValidation.h"
#include "Engine/Storage.h"
#include "Engine/StorageFileInputStream.h"

#include <gtest/gtest.h>

#include <google/protobuf/stubs/logging.h>

#include <functional>
#include <string>

using ScenePackTesting::LoggedBy;

namespace
{
// A file of given bytes; reads may be made to fail from some offset on, as a
// disk file cut while open would.
class StringFile : public Storage::CMemoryFile
{
public:
    // The base class is constructed before m_Bytes, so the data can be handed to it only in the
    // body. The default limit lets every read here through.
    explicit StringFile(std::string bytes, uint32_t nFailFrom = UINT32_MAX) : m_Bytes(std::move(bytes)),
                                                                             m_nFailFrom(nFailFrom)
    {
        SetData(reinterpret_cast<const unsigned char*>(m_Bytes.data()), static_cast<uint32_t>(m_Bytes.size()));
    }
    // A read that would pass the limit fails as a whole and leaves the position alone, even if
    // some of its bytes lie before the limit. With a limit of 3, a read of 3 bytes from the start
    // succeeds and one of 4 returns 0.
    int Read(void* pBuffer, unsigned size) override
    {
        if (Tell() + size > m_nFailFrom)
            return 0;
        return CMemoryFile::Read(pBuffer, size);
    }

private:
    std::string m_Bytes;
    uint32_t m_nFailFrom;
};

// The term i / 251 breaks the period of 256 that i * 7 has in a byte: byte 0 is 0 and byte 256 is
// 1. A piece taken from the wrong offset therefore shows in a comparison.
std::string Pattern(size_t nSize)
{
    std::string bytes(nSize, '\0');
    for (size_t i = 0; i < nSize; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}
} // namespace

TEST(StorageFileInputStream, HandsOutTheFileInBufferSizedPieces)
{
    // Five bytes more than one buffer, so that the file needs a second, short piece.
    const std::string bytes = Pattern(StorageFileInputStream::BufferSize + 5);
    StringFile file(bytes);
    StorageFileInputStream input(&file);
    const void* pData = nullptr;
    int nSize = 0;
    ASSERT_TRUE(input.Next(&pData, &nSize));
    ASSERT_EQ(nSize, StorageFileInputStream::BufferSize);
    EXPECT_EQ(std::string(static_cast<const char*>(pData), 16), bytes.substr(0, 16));

    input.BackUp(3);
    EXPECT_EQ(input.ByteCount(), StorageFileInputStream::BufferSize - 3);
    ASSERT_TRUE(input.Next(&pData, &nSize));
    // The second piece is the 3 bytes given back and the 5 left in the file, together 8. The
    // string is built from nSize, so the comparison checks the length as well.
    EXPECT_EQ(std::string(static_cast<const char*>(pData), nSize), bytes.substr(bytes.size() - 8));
    EXPECT_EQ(input.ByteCount(), static_cast<int64_t>(bytes.size()));
    EXPECT_FALSE(input.Next(&pData, &nSize));
}

// The buffer is cleared without being written (fresh system pages): what a
// short file leaves of it reads as zero, and it is aligned for wide copies.
TEST(StorageFileInputStream, BufferBeyondTheFileIsZeroAndAligned)
{
    StringFile file(Pattern(100));
    StorageFileInputStream input(&file);
    const void* pData = nullptr;
    int nSize = 0;
    ASSERT_TRUE(input.Next(&pData, &nSize));
    ASSERT_EQ(nSize, 100);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pData) % 32, 0u);
    const unsigned char* pBytes = static_cast<const unsigned char*>(pData);
    size_t nonZero = 0;
    // A step just below the page size of 4096 touches each page of the rest without reading every
    // byte. It can miss the very last one, which is checked on its own below.
    for (size_t i = 100; i < static_cast<size_t>(StorageFileInputStream::BufferSize); i += 4093)
        nonZero += pBytes[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    EXPECT_EQ(pBytes[StorageFileInputStream::BufferSize - 1], 0);
}

TEST(StorageFileInputStream, SkipsUpToTheEndAndNoFurther)
{
    StringFile file(Pattern(100));
    StorageFileInputStream input(&file);
    // A refused skip moves neither the stream nor the file: 101 is one byte more than the file
    // has, and the position is still 0 afterwards. The skips of 60 and 40 then end exactly at the
    // end, which is allowed.
    EXPECT_FALSE(input.Skip(101));
    EXPECT_FALSE(input.Skip(-1));
    EXPECT_EQ(input.ByteCount(), 0);
    EXPECT_EQ(file.Tell(), 0u);
    ASSERT_TRUE(input.Skip(60));
    ASSERT_TRUE(input.Skip(40));
    EXPECT_EQ(input.ByteCount(), 100);
    const void* pData = nullptr;
    int nSize = 0;
    EXPECT_FALSE(input.Next(&pData, &nSize));
}

// A read that comes up short ends the stream; it never hands out bytes the
// file did not give.
TEST(StorageFileInputStream, ShortReadEndsTheStream)
{
    const std::string pack = ScenePack::Scene().SerializeAsString() + std::string("\x3A\x04meta", 6);
    // The stream asks for more than 3 bytes at once, so its first read already fails. The bytes
    // before the limit are not handed out either, and a second call does not revive the stream.
    StringFile file(pack, 3);
    StorageFileInputStream input(&file);
    const void* pData = nullptr;
    int nSize = 0;
    EXPECT_FALSE(input.Next(&pData, &nSize));
    EXPECT_FALSE(input.Next(&pData, &nSize));
    EXPECT_EQ(input.ByteCount(), 0);
}

class ScenePackResourceTest : public testing::Test
{
protected:
    Storage::CMainStorage m_Storage;
};

TEST_F(ScenePackResourceTest, SmallPackIsFoundAndWhole)
{
    bool bParsed = false;
    std::unique_ptr<ScenePack::Scene> pScene;
    const std::string logged = LoggedBy([&] { pScene = LoadScenePack(&m_Storage, "small.sss", &bParsed); });
    ASSERT_TRUE(pScene);
    EXPECT_TRUE(bParsed);
    EXPECT_EQ(logged, "");
    // The counts are asserted, not just expected, because the lines below index into these lists.
    ASSERT_EQ(pScene->textureimage_size(), 1);
    EXPECT_EQ(pScene->textureimage(0).data().substr(0, 4), "DDS ");
    ASSERT_EQ(pScene->material_size(), 1);
    ASSERT_EQ(pScene->geomobject_size(), 2);
    ASSERT_EQ(pScene->light_size(), 1);
    ASSERT_EQ(pScene->camera_size(), 1);

    EXPECT_TRUE(ValidateScenePackMaterial(pScene->material(0)));
    for (const ScenePack::GeomObject& object : pScene->geomobject())
        EXPECT_TRUE(ValidateScenePackGeomObject(object)) << object.object().name();
    EXPECT_TRUE(ValidateScenePackLight(pScene->light(0)));
    EXPECT_TRUE(ValidateScenePackCamera(pScene->camera(0)));

    D3DMATRIX world;
    CopyScenePackMatrix(&world, pScene->geomobject(0).object().matrixframe(0).matrix());
    // The translation stands in the fourth row, as Direct3D's row vectors need it. A transposed
    // copy would have it in _14 and _34.
    EXPECT_EQ(world._41, 10.0f);
    EXPECT_EQ(world._43, 30.0f);
    D3DMATRIX projection;
    CopyScenePackMatrix(&projection, pScene->camera(0).projectionmatrix());
    // A perspective matrix has _34 = 1 and _44 = 0, the reverse of the identity, so a matrix left
    // at identity would fail here.
    EXPECT_EQ(projection._34, 1.0f);
    EXPECT_EQ(projection._44, 0.0f);
    const D3DCOLORVALUE diffuse = CopyScenePackColor(pScene->light(0).diffuse());
    EXPECT_EQ(diffuse.g, 0.5f);
    EXPECT_EQ(pScene->geomobject(0).meshframe(0).mesh(0).vertices().size(), 96u);
}

TEST_F(ScenePackResourceTest, EmptyPackIsAnEmptyScene)
{
    bool bParsed = false;
    std::unique_ptr<ScenePack::Scene> pScene = LoadScenePack(&m_Storage, "empty.sss", &bParsed);
    ASSERT_TRUE(pScene);
    // Zero bytes are a valid protobuf message, so an empty pack counts as parsed. That sets it
    // apart from a missing one, which gives a null scene.
    EXPECT_TRUE(bParsed);
    EXPECT_EQ(pScene->ByteSizeLong(), 0u);
}

TEST_F(ScenePackResourceTest, MissingPackYieldsNothing)
{
    std::unique_ptr<ScenePack::Scene> pScene;
    const std::string logged = LoggedBy([&] { pScene = LoadScenePack(&m_Storage, "nowhere.sss"); });
    EXPECT_FALSE(pScene);
    EXPECT_EQ(logged, "");
}

struct BadPack
{
    const char* name;
    bool parses;
    // What must still be there after the load, and refused by the checks.
    std::function<void(const ScenePack::Scene&)> check;
};

class ScenePackBadResourceTest : public testing::TestWithParam<BadPack>
{
protected:
    Storage::CMainStorage m_Storage;
};

TEST_P(ScenePackBadResourceTest, IsRefusedAndLogged)
{
    const BadPack& pack = GetParam();
    // Mutes the messages of the protobuf runtime for this test.
    google::protobuf::LogSilencer quietRuntime;
    // Starts as the opposite of what is expected, so the comparison holds only if the load really
    // sets the flag.
    bool bParsed = !pack.parses;
    std::unique_ptr<ScenePack::Scene> pScene;
    std::string logged = LoggedBy([&] { pScene = LoadScenePack(&m_Storage, pack.name, &bParsed); });
    ASSERT_TRUE(pScene);
    EXPECT_EQ(bParsed, pack.parses);
    EXPECT_EQ(logged, pack.parses ? "" : "FAILED to parse scene file: " + std::string(pack.name) + "\n");
    pack.check(*pScene);
}

INSTANTIATE_TEST_SUITE_P(
    Resources, ScenePackBadResourceTest,
    testing::Values(
        BadPack{"truncated.sss", false,
                [](const ScenePack::Scene& scene) {
                    // Everything before the cut environment is kept.
                    EXPECT_EQ(scene.camera_size(), 1);
                    EXPECT_TRUE(ValidateScenePackCamera(scene.camera(0)));
                }},
        BadPack{"length_past_end.sss", false, [](const ScenePack::Scene&) {}},
        BadPack{"bad_wire_type.sss", false,
                [](const ScenePack::Scene& scene) { EXPECT_EQ(scene.metadata(), "ok"); }},
        BadPack{"no_twosided.sss", false,
                [](const ScenePack::Scene& scene) {
                    // The parse reports failure over the unset field, yet the material and the
                    // texture stay in the scene. A caller has to look at the flag or validate the
                    // records; the presence of a record proves nothing.
                    ASSERT_EQ(scene.material_size(), 1);
                    EXPECT_FALSE(scene.material(0).has_twosided());
                    EXPECT_EQ(scene.textureimage_size(), 1);
                }},
        BadPack{"light_type3.sss", false,
                [](const ScenePack::Scene& scene) {
                    ASSERT_EQ(scene.light_size(), 1);
                    // The light is kept with its type unset, and validation refuses it for its own
                    // part. Only the start of the message is compared, so the wording of the
                    // reason may change.
                    EXPECT_FALSE(scene.light(0).has_type());
                    const std::string logged = LoggedBy([&] { EXPECT_FALSE(ValidateScenePackLight(scene.light(0))); });
                    EXPECT_EQ(logged.rfind("Refused scene record Omni01: ", 0), 0u) << logged;
                }},
        BadPack{"bad_index.sss", true,
                [](const ScenePack::Scene& scene) {
                    // The only pack here that parses: its encoding is sound and just the content
                    // is wrong. With 3 vertices the valid numbers are 0 to 2, and the index at
                    // position 2 names 3. Only validation can find that.
                    ASSERT_EQ(scene.geomobject_size(), 1);
                    const std::string logged =
                        LoggedBy([&] { EXPECT_FALSE(ValidateScenePackGeomObject(scene.geomobject(0))); });
                    EXPECT_EQ(logged, "Refused scene record Tri01: mesh 0: index 2 names vertex 3 of 3\n");
                }}),
    [](const testing::TestParamInfo<BadPack>& info) {
        // Test names may hold only letters, digits and underscores, so the name is cut at the dot:
        // "bad_index.sss" becomes bad_index.
        std::string name = info.param.name;
        return name.substr(0, name.find('.'));
    });
