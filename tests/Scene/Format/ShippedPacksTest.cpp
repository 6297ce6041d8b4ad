// The four packs the renderer ships, found through the storage chain by the
// names the hearth asks for, checked against the structure the renderer
// relies on and against where the hearth expects its pieces.

#include "Engine/ScenePack.h"
#include "Engine/ScenePackValidation.h"
#include "Engine/Storage.h"
#include "Engine/StringUtils.h"

#include <gtest/gtest.h>

#include <d3dx9math.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace
{
// The totals can be rebuilt from the tests below. Images: 4 single ones plus 3 flame sets of 61 +
// 30 frames, so 4 + 273 = 277. Objects: 109 flames, 8 logs and glow layers, 3 single meshes and 34
// placeholders, so 154.
const int kMainImages = 277, kMainMaterials = 14, kMainObjects = 154, kMainCameras = 2;

std::unique_ptr<ScenePack::Scene> Load(const std::string& name)
{
    Storage::CMainStorage storage;
    bool bParsed = false;
    std::unique_ptr<ScenePack::Scene> pScene = LoadScenePack(&storage, name.c_str(), &bParsed);
    // The checks are EXPECT because gtest's ASSERT macros can only return from void functions. A
    // pack that is not found therefore comes back as null, and the fixture's SetUp stops the
    // tests.
    EXPECT_TRUE(pScene) << name << " not found";
    EXPECT_TRUE(bParsed) << name << " did not parse whole";
    return pScene;
}

// Adds up the records of all five kinds, so a pack with one image, two materials and three objects
// gives 6.
int ProgressSum(const ScenePack::Scene& scene)
{
    return scene.textureimage_size() + scene.material_size() + scene.geomobject_size() + scene.camera_size() +
           scene.light_size();
}

// Linear search by exact, case-sensitive name. The returned pointer points into the scene and is
// valid only as long as the scene lives; null means no such object.
const ScenePack::GeomObject* FindObject(const ScenePack::Scene& scene, const std::string& name)
{
    for (const ScenePack::GeomObject& object : scene.geomobject())
        if (object.object().name() == name)
            return &object;
    return nullptr;
}

const ScenePack::Material* FindMaterial(const ScenePack::Scene& scene, const std::string& name)
{
    for (const ScenePack::Material& material : scene.material())
        if (material.name() == name)
            return &material;
    return nullptr;
}

// Needs an object with at least one mesh frame holding a mesh. Placeholder objects have none, so
// callers must pick their objects by name or check meshframe_size first.
const ScenePack::Mesh& FirstMesh(const ScenePack::GeomObject& object)
{
    return object.meshframe(0).mesh(0);
}

// Copies four bytes in the machine's own order, which on Windows matches the little-endian DDS
// header. memcpy allows any alignment, but nothing is bounds-checked: the caller must hold at
// least at + 4 bytes.
uint32_t Get32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Uses the object's own first matrix and follows no parent. That is enough because
// ExpectShippedConventions requires every object to hang directly under "Scene Root" and to have
// exactly one matrix frame.
D3DXMATRIX WorldMatrix(const ScenePack::ObjectProperties& object)
{
    D3DXMATRIX m;
    CopyScenePackMatrix(&m, object.matrixframe(0).matrix());
    return m;
}

// What every shipped pack holds to, whatever its content.
void ExpectShippedConventions(const ScenePack::Scene& scene)
{
    // An ASSERT that fails in this helper leaves only the helper; the calling test records the
    // failure and carries on with its next statement.
    EXPECT_EQ(scene.light_size(), 0);
    EXPECT_FALSE(scene.has_metadata());
    ASSERT_TRUE(scene.has_environment());
    const ScenePack::Color& ambient = scene.environment().ambient();
    // Red, green and blue are stored on a 0 to 255 scale while alpha is 1.0. These whole numbers
    // are exact in a float, so plain equality works.
    EXPECT_EQ(ambient.r(), 203.0f);
    EXPECT_EQ(ambient.g(), 223.0f);
    EXPECT_EQ(ambient.b(), 254.0f);
    EXPECT_EQ(ambient.a(), 1.0f);
    EXPECT_EQ(scene.environment().ambientexcludedobject_size(), 0);

    for (const ScenePack::TextureImage& image : scene.textureimage())
    {
        const std::string& dds = image.data();
        // A DDS file starts with a 4-byte magic and a 124-byte header, 128 bytes in all. This has
        // to be an ASSERT, since the reads at fixed offsets below depend on that length.
        ASSERT_GE(dds.size(), 128u) << image.name();
        EXPECT_EQ(dds.substr(0, 4), "DDS ") << image.name();
        // Offset 28 holds the mip map count. Both 0 and 1 mean that only the full-size picture is
        // present.
        EXPECT_LE(Get32(dds, 28), 1u) << image.name() << " carries mip maps";
    }
    for (const ScenePack::Material& material : scene.material())
    {
        EXPECT_TRUE(ValidateScenePackMaterial(material)) << material.name();
        EXPECT_TRUE(material.has_alpharef()) << material.name();
        EXPECT_FALSE(material.twosided()) << material.name();
        EXPECT_EQ(material.power(), 0.0f) << material.name();
        EXPECT_FALSE(material.has_metadata()) << material.name();
    }
    std::set<std::string> names;
    for (const ScenePack::GeomObject& object : scene.geomobject())
    {
        const ScenePack::ObjectProperties& p = object.object();
        EXPECT_TRUE(ValidateScenePackGeomObject(object)) << p.name();
        // insert reports false for a name already in the set. Unique names matter because
        // FindObject returns the first match and would hide a second object of the same name.
        EXPECT_TRUE(names.insert(p.name()).second) << p.name() << " twice";
        EXPECT_EQ(p.parentname(), "Scene Root") << p.name();
        EXPECT_TRUE(p.has_animtimestart() && p.has_animtimeend()) << p.name();
        EXPECT_EQ(p.animtimestart(), 0);
        EXPECT_EQ(p.animtimeend(), 0);
        ASSERT_EQ(p.matrixframe_size(), 1) << p.name();
        EXPECT_EQ(p.matrixframe(0).time(), 0);
        EXPECT_FALSE(p.has_metadata()) << p.name();
        // With no more than one mesh frame per object, the sum of meshframe_size over a pack
        // equals the number of objects that have a mesh; the main pack test counts that way.
        ASSERT_LE(object.meshframe_size(), 1) << p.name();
        // Placeholders carry only a matrix and have no mesh to check.
        if (object.meshframe_size() == 0)
            continue;
        EXPECT_EQ(object.meshframe(0).time(), 0);
        ASSERT_EQ(object.meshframe(0).mesh_size(), 1) << p.name();
        const ScenePack::Mesh& mesh = FirstMesh(object);
        EXPECT_TRUE(mesh.has_materialname() && mesh.has_vertexformat() && mesh.has_numindices() &&
                    mesh.has_indices())
            << p.name();
        // A mesh refers to its material by name, so the name must resolve within the same pack.
        EXPECT_NE(FindMaterial(scene, mesh.materialname()), nullptr) << p.name() << ": " << mesh.materialname();
        EXPECT_EQ(mesh.bone_size(), 0);
        EXPECT_FALSE(mesh.has_metadata());
    }
}

struct MeshFacts
{
    int format, vertices, triangles;
};

MeshFacts Facts(const ScenePack::GeomObject& object)
{
    const ScenePack::Mesh& mesh = FirstMesh(object);
    // Three indices make one triangle, so a quad with 6 indices counts as 2. The integer division
    // drops any remainder.
    return {mesh.vertexformat(), mesh.numvertices(), mesh.numindices() / 3};
}

// Holds the parsed scenes in static members that the tests only read. gtest runs the suite set-up
// once for this suite and once more for the derived ShippedPartsPacks, which shares the same
// statics, so tear-down must free them and leave them null between the two.
class ShippedPacks : public testing::Test
{
protected:
    // Parsed once per suite: the main pack is 15 MB.
    static void SetUpTestSuite()
    {
        // release hands ownership to the raw static pointer; TearDownTestSuite deletes it.
        s_pMain = Load("torvella_main.sss").release();
        // The array counts from 0 and the file names from 1, padded to two digits: index 0 loads
        // "torvella_parts01.sss".
        for (int i = 0; i < 3; ++i)
            s_pParts[i] = Load(FormatString("torvella_parts%.2i.sss", i + 1)).release();
    }
    static void TearDownTestSuite()
    {
        delete s_pMain;
        s_pMain = nullptr;
        for (ScenePack::Scene*& p : s_pParts)
        {
            delete p;
            p = nullptr;
        }
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, which is why the tests
        // dereference these pointers without checking them again.
        ASSERT_TRUE(s_pMain);
        for (ScenePack::Scene* p : s_pParts)
            ASSERT_TRUE(p);
    }

    static ScenePack::Scene* s_pMain;
    static ScenePack::Scene* s_pParts[3];
};

ScenePack::Scene* ShippedPacks::s_pMain = nullptr;
ScenePack::Scene* ShippedPacks::s_pParts[3] = {};

TEST_F(ShippedPacks, MainPackHasItsRecordCounts)
{
    const ScenePack::Scene& main = *s_pMain;
    EXPECT_EQ(main.textureimage_size(), kMainImages);
    EXPECT_EQ(main.material_size(), kMainMaterials);
    EXPECT_EQ(main.geomobject_size(), kMainObjects);
    EXPECT_EQ(main.camera_size(), kMainCameras);
    // 277 images + 14 materials + 154 objects + 2 cameras + 0 lights = 447.
    EXPECT_EQ(ProgressSum(main), 447);
    ExpectShippedConventions(main);

    int withMesh = 0;
    for (const ScenePack::GeomObject& object : main.geomobject())
        withMesh += object.meshframe_size();
    // The 154 objects less the 34 placeholders without a mesh.
    EXPECT_EQ(withMesh, 120);

    // The name the hearth uses when it only counts the records finds the
    // same pack.
    std::unique_ptr<ScenePack::Scene> pCounted = Load("torvella_main.SSS");
    ASSERT_TRUE(pCounted);
    EXPECT_EQ(ProgressSum(*pCounted), 447);
}

TEST_F(ShippedPacks, MainPackFileBeginsWithTheEmberImage)
{
    Storage::CMainStorage storage;
    Storage::IStorageFile* pFile = storage.OpenFile("torvella_main.sss");
    ASSERT_NE(pFile, nullptr);
    // Sized to the expected prefix: 6 + 13 + 4 + 4 = 27 bytes. Zero filling gives any bytes a
    // short read leaves untouched a defined value for the comparison.
    char head[27] = {};
    ASSERT_NE(pFile->Read(head, sizeof(head)), 0);
    storage.CloseFile(pFile);
    // The literal is split on purpose. A hex escape takes in every hex digit that follows, so
    // "\x0D" joined to "Carbons01.dds" would swallow the C, and "\x40" joined to "DDS " would
    // swallow the D.
    const std::string expected("\x0A\x93\x81\x40\x0A\x0D"
                               "Carbons01.dds"
                               "\x12\x80\x81\x40"
                               "DDS ",
                               27);
    EXPECT_EQ(std::string(head, sizeof(head)), expected);
}

TEST_F(ShippedPacks, MainPackImagesHaveTheirSizesAndFormats)
{
    struct Expected
    {
        uint32_t width, height;
        const char* fourcc;
    };
    // The keys are case-sensitive: "Lava01.dds" and "lava01.dds" are two separate images, and both
    // must be present.
    std::map<std::string, Expected> expected = {{"Carbons01.dds", {2048, 512, "DXT3"}},
                                                {"Main01.dds", {1024, 1024, "DXT3"}},
                                                {"Lava01.dds", {128, 128, "DXT3"}},
                                                {"lava01.dds", {128, 128, "DXT3"}}};
    for (int set = 1; set <= 3; ++set)
    {
        // Both loops include their upper bound, giving 61 big and 30 small frames per set, the
        // same counts the flame materials list as textures.
        for (int frame = 0; frame <= 60; ++frame)
            expected[FormatString("fb%02d_%02d.dds", set, frame)] = {256, 256, "DXT5"};
        for (int frame = 0; frame <= 29; ++frame)
            expected[FormatString("fs%02d_%02d.dds", set, frame)] = {64, 128, "DXT5"};
    }
    ASSERT_EQ(expected.size(), size_t(kMainImages));
    size_t totalBytes = 0;
    for (const ScenePack::TextureImage& image : s_pMain->textureimage())
    {
        auto it = expected.find(image.name());
        ASSERT_NE(it, expected.end()) << image.name();
        const std::string& dds = image.data();
        // In a DDS header the height at offset 12 comes before the width at 16, and the
        // four-character format code stands at 84.
        EXPECT_EQ(Get32(dds, 16), it->second.width) << image.name();
        EXPECT_EQ(Get32(dds, 12), it->second.height) << image.name();
        EXPECT_EQ(dds.substr(84, 4), it->second.fourcc) << image.name();
        totalBytes += dds.size();
        // Erasing each match makes a repeated image name fail the lookup above, and whatever is
        // left at the end is an image the pack lacks.
        expected.erase(it);
    }
    EXPECT_TRUE(expected.empty());
    // DXT3 and DXT5 take one byte per pixel. The pixels come to 2 x 1048576 + 2 x 16384 + 183 x
    // 65536 + 90 x 8192 = 14860288, and 277 headers of 128 bytes bring that to 14895744.
    EXPECT_EQ(totalBytes, 14895744u);
}

TEST_F(ShippedPacks, MainPackMaterialsCarryTheirMaps)
{
    struct Map
    {
        const char* type;
        int channel, address, frames;
        // Null means the loop below does not compare the first texture's name. The flame materials
        // use it, as their names depend on the set number.
        const char* first;
    };
    struct Expected
    {
        std::string name;
        std::vector<Map> maps;
    };
    std::vector<Expected> expected = {{"Carbons 01", {{"DiffuseAlpha", 0, 0, 1, "Carbons01.dds"}}}};
    // The two maps read different texture coordinate channels, so meshes drawn with this material
    // need two sets of coordinates.
    const std::vector<Map> lava = {{"Diffuse", 1, 0, 1, "lava01.dds"}, {"Alpha", 0, 0, 1, "Main01.dds"}};
    expected.push_back({"Carbons_lava 01", lava});
    for (int i = 1; i <= 4; ++i)
        expected.push_back({FormatString("Log_lava %02d", i), lava});
    for (int i = 1; i <= 3; ++i)
        expected.push_back({FormatString("Flamebig %02d", i), {{"DiffuseAlpha", 0, 40, 61, nullptr}}});
    for (int i = 1; i <= 3; ++i)
        expected.push_back({FormatString("Flamesmall %02d", i), {{"DiffuseAlpha", 0, 40, 30, nullptr}}});
    expected.push_back({"Main 01", {{"DiffuseAlpha", 0, 0, 1, "Main01.dds"}}});
    expected.push_back({"Material #0", {{"Diffuse", 0, 0, 1, "Lava01.dds"}}});

    // Materials are looked up by name, so their order in the pack is free. The 14 names here, with
    // the count checked in MainPackHasItsRecordCounts, leave no room for an extra one.
    for (const Expected& e : expected)
    {
        const ScenePack::Material* pMaterial = FindMaterial(*s_pMain, e.name);
        ASSERT_NE(pMaterial, nullptr) << e.name;
        EXPECT_EQ(pMaterial->alpharef(), 0) << e.name;
        ASSERT_EQ(pMaterial->texturemap_size(), int(e.maps.size())) << e.name;
        for (size_t i = 0; i < e.maps.size(); ++i)
        {
            const ScenePack::TextureMap& map = pMaterial->texturemap(int(i));
            EXPECT_EQ(map.typename_(), e.maps[i].type) << e.name;
            EXPECT_EQ(map.texcoordchannel(), e.maps[i].channel) << e.name;
            EXPECT_EQ(map.addressmodes(), e.maps[i].address) << e.name;
            ASSERT_EQ(map.texture_size(), e.maps[i].frames) << e.name;
            if (e.maps[i].first)
            {
                EXPECT_EQ(map.texture(0), e.maps[i].first) << e.name;
            }
        }
    }
    // A flame set's frames in playing order, its number in the material's.
    const ScenePack::TextureMap& big2 = FindMaterial(*s_pMain, "Flamebig 02")->texturemap(0);
    EXPECT_EQ(big2.texture(0), "fb02_00.dds");
    EXPECT_EQ(big2.texture(60), "fb02_60.dds");
    EXPECT_EQ(FindMaterial(*s_pMain, "Flamesmall 03")->texturemap(0).texture(29), "fs03_29.dds");
}

TEST_F(ShippedPacks, MainPackObjectsHaveTheirFormatsAndCounts)
{
    for (const char* prefix : {"Flamebig%02d", "Flamesmall%02d"})
        for (int i = 1; i <= (prefix[5] == 'b' ? 50 : 59); ++i)
        {
            // The loop bound tells the prefixes apart by their sixth character, 'b' in "Flamebig"
            // and 's' in "Flamesmall", which gives 50 big and 59 small flames.
            const std::string name = FormatString(prefix, i);
            const ScenePack::GeomObject* pFlame = FindObject(*s_pMain, name);
            ASSERT_NE(pFlame, nullptr) << name;
            MeshFacts f = Facts(*pFlame);
            EXPECT_EQ(f.format, 0x112) << name;
            EXPECT_EQ(f.vertices, 4) << name;
            EXPECT_EQ(f.triangles, 2) << name;
        }
    for (const char* prefix : {"Log%02d", "Log_lava%02d"})
    {
        int vertices = 0, triangles = 0;
        for (int i = 1; i <= 4; ++i)
        {
            const ScenePack::GeomObject* pLog = FindObject(*s_pMain, FormatString(prefix, i));
            ASSERT_NE(pLog, nullptr) << FormatString(prefix, i);
            MeshFacts f = Facts(*pLog);
            // As a Direct3D vertex format 0x212 is a position, a normal and two coordinate pairs:
            // 12 + 12 + 8 + 8 = 40 bytes, the stride the camera view test uses. 0x112 has one pair
            // and takes 32.
            EXPECT_EQ(f.format, 0x212);
            vertices += f.vertices;
            triangles += f.triangles;
        }
        // The totals are over all four pieces, and the logs and their glow layers must reach the
        // same ones.
        EXPECT_EQ(vertices, 502) << prefix;
        EXPECT_EQ(triangles, 688) << prefix;
    }
    struct Single
    {
        const char* name;
        int format, vertices, triangles;
    };
    // "Airplane01" is a grid of 104 x 59 = 6136 vertices. Its 103 x 58 cells of two triangles each
    // make 11948.
    for (const Single& s : {Single{"Carbons01", 0x112, 4, 2}, Single{"Carbons_lava01", 0x212, 4, 2},
                            Single{"Airplane01", 0x112, 6136, 11948}})
    {
        const ScenePack::GeomObject* pObject = FindObject(*s_pMain, s.name);
        ASSERT_NE(pObject, nullptr) << s.name;
        MeshFacts f = Facts(*pObject);
        EXPECT_EQ(f.format, s.format) << s.name;
        EXPECT_EQ(f.vertices, s.vertices) << s.name;
        EXPECT_EQ(f.triangles, s.triangles) << s.name;
    }

    std::vector<std::string> placeholders = {"Dummy01", "Dummy02", "Dummy_meter01", "Dummy_meter02", "Dummy_sparcle01"};
    for (int i = 1; i <= 20; ++i)
        placeholders.push_back(FormatString("Dummy_crack%02d", i));
    for (int i = 1; i <= 9; ++i)
        placeholders.push_back(FormatString("Dummy_smoke%02d", i));
    // 5 named dummies + 20 cracks + 9 smokes = 34.
    ASSERT_EQ(placeholders.size(), 34u);
    for (const std::string& name : placeholders)
    {
        const ScenePack::GeomObject* pObject = FindObject(*s_pMain, name);
        ASSERT_NE(pObject, nullptr) << name;
        EXPECT_EQ(pObject->meshframe_size(), 0) << name;
    }
}

TEST_F(ShippedPacks, CamerasCarryTheShippedProjection)
{
    ASSERT_EQ(s_pMain->camera_size(), 2);
    EXPECT_EQ(s_pMain->camera(0).object().name(), "Camera01");
    EXPECT_EQ(s_pMain->camera(1).object().name(), "Camera01_rt");
    for (const ScenePack::Camera& camera : s_pMain->camera())
    {
        EXPECT_TRUE(ValidateScenePackCamera(camera));
        D3DXMATRIX p;
        CopyScenePackMatrix(&p, camera.projectionmatrix());
        const float* e = p;
        // Keys are row x 4 + column. Element 5 over element 0 is 4:3, and element 11 makes w equal
        // to view depth. Depth maps to 1.57177 z - 705.21338, which is 0 near z = 448.7 and equals
        // w near z = 1233.4, the near and far planes.
        const std::map<int, float> nonZero = {{0, 7.28368f}, {5, 9.71157f}, {10, 1.57177f}, {11, 1.0f}, {14, -705.21338f}};
        for (int i = 0; i < 16; ++i)
        {
            auto it = nonZero.find(i);
            EXPECT_EQ(e[i], it == nonZero.end() ? 0.0f : it->second) << camera.object().name() << " element " << i;
        }
    }
}

// The renderer's view of a pack camera: the inverse of its world matrix
// with the third row turned round.
D3DXMATRIX ViewProjection(const ScenePack::Camera& camera)
{
    D3DXMATRIX world = WorldMatrix(camera.object());
    // The third row is the camera's own z axis. The projection wants positive depth in front,
    // while the pack camera looks down its negative z, so the axis is reversed. This must happen
    // before the inversion.
    for (int c = 0; c < 4; ++c)
        world.m[2][c] = -world.m[2][c];
    D3DXMATRIX view, projection, result;
    D3DXMatrixInverse(&view, nullptr, &world);
    CopyScenePackMatrix(&projection, camera.projectionmatrix());
    // D3DX multiplies row vectors from the left, so view comes before projection. The call returns
    // the address of result, which is copied out here.
    return *D3DXMatrixMultiply(&result, &view, &projection);
}

// Inside the view volume at 4:3: in front of the near plane, behind the far
// plane, within the picture's edges.
bool InView(const D3DXMATRIX& viewProjection, const D3DXVECTOR3& world)
{
    D3DXVECTOR4 clip;
    D3DXVec3Transform(&clip, &world, &viewProjection);
    // Compares against w instead of dividing by it, so points at or behind the eye are turned away
    // by the first test without a division by zero. Direct3D depth runs from 0 to w, not from -w.
    return clip.w > 0 && clip.z >= 0 && clip.z <= clip.w && clip.x >= -clip.w && clip.x <= clip.w &&
           clip.y >= -clip.w && clip.y <= clip.w;
}

TEST_F(ShippedPacks, HearthStandsInsideTheCameraView)
{
    const D3DXMATRIX viewProjection = ViewProjection(s_pMain->camera(0));
    for (const ScenePack::GeomObject& object : s_pMain->geomobject())
    {
        const std::string& name = object.object().name();
        const D3DXMATRIX world = WorldMatrix(object.object());
        // With row vectors the translation sits in the fourth row.
        const D3DXVECTOR3 origin(world._41, world._42, world._43);
        // rfind with position 0 can match only at the start, so this is a prefix test; "Log" also
        // takes in "Log_lava".
        if (name.rfind("Log", 0) == 0)
        {
            // Every vertex of the logs and their glow layers.
            const ScenePack::Mesh& mesh = FirstMesh(object);
            for (int v = 0; v < mesh.numvertices(); ++v)
            {
                D3DXVECTOR3 local, at;
                // The position is the first 12 bytes of each 40-byte vertex. The step must follow
                // the log meshes' vertex format.
                std::memcpy(&local, mesh.vertices().data() + v * 40, sizeof(local));
                D3DXVec3TransformCoord(&at, &local, &world);
                ASSERT_TRUE(InView(viewProjection, at)) << name << " vertex " << v;
            }
        }
        else if (name.rfind("Flame", 0) == 0 || name.rfind("Dummy_", 0) == 0 || name.rfind("Carbons", 0) == 0)
        {
            // The two meter dummies are not required to be in view. "Dummy01" and "Dummy02" never
            // get here, because the prefix above includes the underscore.
            if (name.rfind("Dummy_meter", 0) == 0)
                continue;
            EXPECT_TRUE(InView(viewProjection, origin)) << name;
        }
    }
}

// The refraction reads the shimmer weight of grid point (column i, row j)
// from vertex (rows - 1 - j) x columns + i of "Airplane01", and places the
// grid between the two corner dummies.
TEST_F(ShippedPacks, ShimmerGridLiesBetweenTheCornerDummies)
{
    // Columns and rows of the grid; their product must equal the vertex count of "Airplane01".
    const int W = 104, H = 59;
    const D3DXMATRIX first = WorldMatrix(FindObject(*s_pMain, "Dummy01")->object());
    const D3DXMATRIX second = WorldMatrix(FindObject(*s_pMain, "Dummy02")->object());
    const ScenePack::GeomObject& plane = *FindObject(*s_pMain, "Airplane01");
    const D3DXMATRIX world = WorldMatrix(plane.object());
    const ScenePack::Mesh& mesh = FirstMesh(plane);
    float lowest = 1e30f, highest = -1e30f;
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i)
        {
            D3DXVECTOR3 local, at;
            // Rows are stored last first. Point (0, 0) is vertex 58 x 104 = 6032, at byte 193024,
            // and point (103, 58) is vertex 103. The step of 32 bytes fits format 0x112.
            std::memcpy(&local, mesh.vertices().data() + ((H - 1 - j) * W + i) * 32, sizeof(local));
            D3DXVec3TransformCoord(&at, &local, &world);
            // Columns run evenly along x and rows along z, from the first dummy to the second: i =
            // 0 must land on first._41 and i = 103 on second._41, within 0.01.
            EXPECT_NEAR(at.x, first._41 + (second._41 - first._41) * i / (W - 1), 0.01f) << i << ", " << j;
            EXPECT_NEAR(at.z, first._43 + (second._43 - first._43) * j / (H - 1), 0.01f) << i << ", " << j;
            // The local height is tracked because it carries the weight; its spread over the whole
            // grid is judged after the loop.
            lowest = std::min(lowest, local.y);
            highest = std::max(highest, local.y);
        }
    EXPECT_GT(highest - lowest, 1.0f) << "a flat grid carries no shimmer weights";
    EXPECT_EQ(first._42, second._42);

    // The grid is drawn through the scene camera over the whole picture:
    // its corners lie between the near and the far plane, and it covers
    // the picture's height.
    const D3DXMATRIX viewProjection = ViewProjection(s_pMain->camera(0));
    for (const D3DXMATRIX* pCorner : {&first, &second})
    {
        D3DXVECTOR4 clip;
        D3DXVECTOR3 at(pCorner->_41, pCorner->_42, pCorner->_43);
        D3DXVec3Transform(&clip, &at, &viewProjection);
        EXPECT_GT(clip.z, 0.0f);
        // Together with the check above this also proves w positive, so the division below is
        // sound.
        EXPECT_LT(clip.z, clip.w);
        // The absolute value lets a corner lie at the top or the bottom edge, or beyond it. 0.999
        // rather than 1 leaves room for rounding.
        EXPECT_GE(std::fabs(clip.y / clip.w), 0.999f);
    }

    const D3DXMATRIX meter1 = WorldMatrix(FindObject(*s_pMain, "Dummy_meter01")->object());
    const D3DXMATRIX meter2 = WorldMatrix(FindObject(*s_pMain, "Dummy_meter02")->object());
    D3DXVECTOR3 apart(meter2._41 - meter1._41, meter2._42 - meter1._42, meter2._43 - meter1._43);
    EXPECT_GT(D3DXVec3Length(&apart), 0.0f);
}

// One row of expectations per parts pack. style is the index into s_pParts, and objects must be
// listed in the order the pack stores them, since the test compares them by position.
struct PartsCase
{
    int style;
    const char* image;
    const char* frontMaterial;
    const char* wallMaterial;
    const char* objects[3];
};

class ShippedPartsPacks : public ShippedPacks, public testing::WithParamInterface<PartsCase>
{
};

TEST_P(ShippedPartsPacks, HoldTheStylesThreePieces)
{
    const PartsCase& c = GetParam();
    const ScenePack::Scene& parts = *s_pParts[c.style];
    ExpectShippedConventions(parts);
    // 1 image + 2 materials + 3 objects; no cameras or lights.
    EXPECT_EQ(ProgressSum(parts), 6);
    EXPECT_EQ(parts.camera_size(), 0);

    ASSERT_EQ(parts.textureimage_size(), 1);
    EXPECT_EQ(parts.textureimage(0).name(), c.image);
    const std::string& dds = parts.textureimage(0).data();
    EXPECT_EQ(Get32(dds, 12), 2048u);
    EXPECT_EQ(Get32(dds, 16), 2048u);
    EXPECT_EQ(dds.substr(84, 4), "DXT3");

    ASSERT_EQ(parts.material_size(), 2);
    const ScenePack::Material& front = parts.material(0);
    const ScenePack::Material& wall = parts.material(1);
    EXPECT_EQ(front.name(), c.frontMaterial);
    EXPECT_EQ(wall.name(), c.wallMaterial);
    // The front material, used by grate and arch, has a reference of 50, while the back wall's is
    // 0.
    EXPECT_EQ(front.alpharef(), 50);
    EXPECT_EQ(wall.alpharef(), 0);
    EXPECT_EQ(front.texturemap(0).typename_(), "DiffuseAlpha");
    EXPECT_EQ(wall.texturemap(0).typename_(), "Diffuse");
    for (const ScenePack::Material* pMaterial : {&front, &wall})
    {
        ASSERT_EQ(pMaterial->texturemap_size(), 1);
        EXPECT_EQ(pMaterial->texturemap(0).addressmodes(), 40);
        EXPECT_EQ(pMaterial->texturemap(0).texture(0), c.image);
    }

    // Keyed by the first letter of the object name: back wall, grate, arch. Only the grate varies,
    // with 125 vertices and 133 triangles in style 0 against 20 and 18 in the others.
    const std::map<char, MeshFacts> byKind = {{'B', {0x112, 4, 2}},
                                              {'G', {0x112, c.style == 0 ? 125 : 20, c.style == 0 ? 133 : 18}},
                                              {'A', {0x112, 14, 12}}};
    ASSERT_EQ(parts.geomobject_size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const ScenePack::GeomObject& object = parts.geomobject(i);
        ASSERT_EQ(object.object().name(), c.objects[i]);
        MeshFacts f = Facts(object);
        // at throws on an unknown letter, so every object name in the cases must start with B, G
        // or A.
        const MeshFacts& e = byKind.at(c.objects[i][0]);
        EXPECT_EQ(f.format, e.format) << c.objects[i];
        EXPECT_EQ(f.vertices, e.vertices) << c.objects[i];
        EXPECT_EQ(f.triangles, e.triangles) << c.objects[i];
        // The back wall takes the plain material, grate and arch the
        // alpha-tested one.
        EXPECT_EQ(FirstMesh(object).materialname(), c.objects[i][0] == 'B' ? c.wallMaterial : c.frontMaterial);
    }
}

// The piece order differs from pack to pack, for example back wall first in style 0 and last in
// style 1, so a new row must copy the order of its own file.
INSTANTIATE_TEST_SUITE_P(
    Styles, ShippedPartsPacks,
    testing::Values(PartsCase{0, "Parts_01.dds", "Arc_grid_rustic 01", "Backwall_rustic 01", {"Back01", "Grid01", "Arc01"}},
                    PartsCase{1, "Parts_02.dds", "Arc_grid_traditional 01", "Backwall_traditional 01",
                              {"Arc02", "Grid02", "Back02"}},
                    PartsCase{2, "Parts_03.dds", "Arc_grid_victorian 01", "Backwall_victorian 01",
                              {"Back03", "Arc03", "Grid03"}}));
} // namespace
