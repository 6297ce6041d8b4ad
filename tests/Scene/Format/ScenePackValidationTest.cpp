/*
 * Runs the record checks over good records and over copies with one thing changed, then over
 * thousands of randomly damaged packs. ExpectCheck is the common path of the table tests: copy,
 * change, check, then compare the result and the log. The last part parses each damaged pack,
 * passes its records to the checks and lets OutOfBoundsCounter walk the accepted ones as a reader
 * would, expecting no read outside the data. A change to what the scene code reads therefore needs
 * the same change in that counter.
 */
#include "ScenePackTestSupport.h"

#include "Engine/ScenePackValidation.h"

#include <gtest/gtest.h>

#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/stubs/logging.h>

#include <d3dx9.h>

#include <functional>
#include <random>
#include <string>

using namespace ScenePackTesting;

namespace
{
const char kRefused[] = "Refused scene record ";

// One row of a table test: change alters a fresh copy of the good record, and valid is the answer
// expected afterwards.
template <typename Record>
struct RecordCase
{
    const char* name;
    std::function<void(Record&)> change;
    bool valid;
};

// Runs one check over a changed copy of a good record: a refusal writes
// exactly one line naming the record, an acceptance writes nothing.
template <typename Record>
void ExpectCheck(const RecordCase<Record>& c, const Record& good, const std::function<bool(const Record&)>& check,
                 const char* pszRecordName)
{
    SCOPED_TRACE(c.name);
    // Works on a copy, so no case sees the changes of the one before.
    Record record = good;
    c.change(record);
    bool bValid = false;
    const std::string logged = LoggedBy([&] { bValid = check(record); });
    EXPECT_EQ(bValid, c.valid);
    if (c.valid)
    {
        EXPECT_EQ(logged, "");
        return;
    }
    EXPECT_NE(logged.find(std::string(kRefused) + pszRecordName + ": "), std::string::npos) << logged;
    // The first line break must also be the last character, which allows a single line.
    EXPECT_EQ(logged.find('\n'), logged.size() - 1) << logged;
}

// nAt counts indices, not bytes, and both bytes must already be there. Position 5 is bytes 10 and
// 11, the last index of the quad.
void SetIndexBytes(ScenePack::Mesh& mesh, size_t nAt, uint16_t index)
{
    std::string& bytes = *mesh.mutable_indices();
    bytes[2 * nAt] = static_cast<char>(index & 0xFF);
    bytes[2 * nAt + 1] = static_cast<char>(index >> 8);
}
} // namespace

TEST(ScenePackValidation, VertexSizeMatchesTheDirect3DRules)
{
    // Covers the position types, normals, colors, blend weights and texture set sizes one after
    // another and in mixtures, because each adds its own share to the stride.
    const DWORD kFormats[] = {
        0x112, 0x212, 0x002, 0x102, 0x142, 0x1C2, 0x1E2, 0x004, 0x104, 0x006, 0x008, 0x00A, 0x00C, 0x00E,
        0x100C | 0x112, 0x4002, 0x4102,
        0x112 | (1 << 16),               // set 0 with three floats
        0x212 | (2 << 18),               // set 1 with four floats
        0x312 | (3 << 20),               // set 2 with one float
        0x812 | 0xFFFF0000u,             // eight sets, every one a single float
    };
    for (DWORD fvf : kFormats)
    {
        SCOPED_TRACE(fvf);
        // Direct3D's own helper is the yardstick. For 0x112 both give 12 bytes of position, 12 of
        // normal and 8 of texture coordinates, 32 in all; with three floats in set 0 it is 36.
        EXPECT_EQ(GetScenePackVertexSize(fvf), D3DXGetFVFVertexSize(fvf));
    }
    // No position, or more sets than a vertex can have.
    for (DWORD fvf : {DWORD(0), DWORD(0x110), DWORD(0x4004), DWORD(0x912), DWORD(0xF12)})
        EXPECT_EQ(GetScenePackVertexSize(fvf), 0u) << fvf;
}

TEST(ScenePackValidation, Mesh)
{
    ScenePack::Mesh good;
    // A quad of 4 * 32 = 128 vertex bytes and 6 * 2 = 12 index bytes. The cases below change
    // either a count or the bytes, so that the two no longer agree.
    SetMesh(&good, 0x112, 4, {0, 1, 2, 2, 1, 3});
    using Mesh = ScenePack::Mesh;
    // Sizes must match exactly, so one byte too many is refused like one too few. Claiming 5
    // vertices asks for 160 bytes where 128 are present, and 9 indices ask for 18 where 12 are.
    // The vertex count stops at 65535. An index must stay below the count: with 4 vertices, index
    // 3 passes and 4 is refused.
    const RecordCase<Mesh> kCases[] = {
        {"Good", [](Mesh&) {}, true},
        {"NoIndices", [](Mesh& m) { m.clear_numindices(); m.clear_indices(); }, true},
        {"TwoTextureSets", [](Mesh& m) { SetMesh(&m, 0x212, 3, {0, 1, 2}); }, true},
        {"BlendFormat", [](Mesh& m) { SetMesh(&m, 0x100C | 0x112, 3, {0, 1, 2}); }, true},
        {"NoVertexFormat", [](Mesh& m) { m.clear_vertexformat(); }, false},
        {"FormatWithoutPosition", [](Mesh& m) { m.set_vertexformat(0x110); }, false},
        {"NineTextureSets", [](Mesh& m) { m.set_vertexformat(0x912); }, false},
        // Blend data is split off by the position type: any size will do.
        {"OneBlendWeight", [](Mesh& m) { SetMesh(&m, 0x006, 3, {0, 1, 2}); }, true},
        {"PreTransformed", [](Mesh& m) { SetMesh(&m, 0x104, 3, {0, 1, 2}); }, true},
        {"MoreVerticesThanIndicesReach", [](Mesh& m) { SetMesh(&m, 0x002, 65536, {0, 1, 2}); }, false},
        {"AllVerticesIndicesReach", [](Mesh& m) { SetMesh(&m, 0x002, 65535, {0, 1, 65534}); }, true},
        {"VertexBytesShort", [](Mesh& m) { m.mutable_vertices()->pop_back(); }, false},
        {"VertexBytesLong", [](Mesh& m) { m.mutable_vertices()->push_back('\0'); }, false},
        {"VerticesMissing", [](Mesh& m) { m.clear_vertices(); }, false},
        {"MoreVerticesClaimed", [](Mesh& m) { m.set_numvertices(5); }, false},
        {"NegativeVertexCount", [](Mesh& m) { m.set_numvertices(-4); }, false},
        {"HugeVertexCount", [](Mesh& m) { m.set_numvertices(0x7FFFFFFF); }, false},
        {"IndexBytesShort", [](Mesh& m) { m.mutable_indices()->pop_back(); }, false},
        {"IndicesMissing", [](Mesh& m) { m.clear_indices(); }, false},
        {"MoreIndicesClaimed", [](Mesh& m) { m.set_numindices(9); }, false},
        {"IndexCountNotTriangles", [](Mesh& m) { SetMesh(&m, 0x112, 4, {0, 1, 2, 3}); }, false},
        {"NegativeIndexCount", [](Mesh& m) { m.set_numindices(-6); }, false},
        {"IndexAtVertexCount", [](Mesh& m) { SetIndexBytes(m, 5, 4); }, false},
        {"IndexFarOut", [](Mesh& m) { SetIndexBytes(m, 0, 0xFFFF); }, false},
    };
    // The check takes the object's name and a number besides the mesh, so a lambda supplies them.
    // The name has to come back in the log line.
    for (const RecordCase<Mesh>& c : kCases)
        ExpectCheck<Mesh>(c, good, [](const Mesh& m) { return ValidateScenePackMesh(m, "Log01", 0); }, "Log01");
}

TEST(ScenePackValidation, GeomObject)
{
    ScenePack::GeomObject good;
    SetObject(good.mutable_object(), "Flame01");
    // Two frames, at times 0 and 40, because the rules that compare frames need more than one.
    for (int f = 0; f < 2; ++f)
    {
        ScenePack::MeshFrame* pFrame = good.add_meshframe();
        pFrame->set_time(f * 40);
        SetMesh(pFrame->add_mesh(), 0x112, 4, {0, 1, 2, 2, 1, 3});
    }
    using Object = ScenePack::GeomObject;
    // An object without mesh frames is a valid placeholder, but one without a transform key is
    // not. Keys must have 16 matrix values and rising times. Later frames must match the first in
    // meshes and vertices, and an object with several frames needs normals.
    const RecordCase<Object> kCases[] = {
        {"TwoFrames", [](Object&) {}, true},
        {"Placeholder", [](Object& o) { o.clear_meshframe(); }, true},
        {"NoTransformKey", [](Object& o) { o.mutable_object()->clear_matrixframe(); }, false},
        {"KeyMatrixShort",
         [](Object& o) { o.mutable_object()->mutable_matrixframe(0)->mutable_matrix()->clear_values(); }, false},
        {"SecondKeyMatrixLong",
         [](Object& o) {
             ScenePack::MatrixFrame* pKey = o.mutable_object()->add_matrixframe();
             SetMatrix(pKey->mutable_matrix());
             // Brings the matrix to 17 values; too many are refused as well as too few.
             pKey->mutable_matrix()->add_values(1);
         },
         false},
        {"SecondKeyLater",
         [](Object& o) {
             ScenePack::MatrixFrame* pKey = o.mutable_object()->add_matrixframe();
             // Later than the first key at time 0, so the pair is in order.
             pKey->set_time(40);
             SetMatrix(pKey->mutable_matrix());
         },
         true},
        {"SecondKeyAtTheSameTime",
         [](Object& o) { SetMatrix(o.mutable_object()->add_matrixframe()->mutable_matrix()); }, false},
        {"SecondKeyEarlier",
         [](Object& o) {
             // The first key moves to 40, and the key added next has no time set and reads as 0,
             // so time runs backwards.
             o.mutable_object()->mutable_matrixframe(0)->set_time(40);
             SetMatrix(o.mutable_object()->add_matrixframe()->mutable_matrix());
         },
         false},
        {"BadMeshInLaterFrame", [](Object& o) { o.mutable_meshframe(1)->mutable_mesh(0)->set_numindices(3); }, false},
        {"LaterFrameFewerVertices",
         [](Object& o) { SetMesh(o.mutable_meshframe(1)->mutable_mesh(0), 0x112, 3, {0, 1, 2}); }, false},
        {"LaterFrameFewerMeshes", [](Object& o) { o.mutable_meshframe(1)->clear_mesh(); }, false},
        {"AnimatedWithoutNormals",
         [](Object& o) {
             // Changes both frames alike, so they still match each other and the missing normal is
             // the one thing wrong. Format 0x102 holds a position and a texture set.
             for (ScenePack::MeshFrame& frame : *o.mutable_meshframe())
                 SetMesh(frame.mutable_mesh(0), 0x102, 4, {0, 1, 2});
         },
         false},
        {"SingleFrameWithoutNormals",
         [](Object& o) {
             // Leaves one frame, so the same format without normals becomes acceptable.
             o.mutable_meshframe()->RemoveLast();
             SetMesh(o.mutable_meshframe(0)->mutable_mesh(0), 0x102, 4, {0, 1, 2});
         },
         true},
    };
    for (const RecordCase<Object>& c : kCases)
        ExpectCheck<Object>(c, good, ValidateScenePackGeomObject, "Flame01");
}

TEST(ScenePackValidation, LightTypeOutsideTheEnumerationIsRefused)
{
    // The three valid types, the first number above them, a negative one and one far outside.
    for (int nType : {0, 1, 2, 3, -1, 1000})
    {
        SCOPED_TRACE(nType);
        ScenePack::Scene scene;
        google::protobuf::LogSilencer quietRuntime;
        const std::string bytes = SerializeWithLightType(nType);
        // Without a block size the whole pack arrives as one block.
        google::protobuf::io::ArrayInputStream packInput(bytes.data(), static_cast<int>(bytes.size()));
        const bool bInRange = nType >= 0 && nType <= 2;
        EXPECT_EQ(ParseScenePack(&packInput, "lights.sss", &scene), bInRange);
        // Must hold even when the parse failed, because the light is read below in both cases.
        ASSERT_EQ(scene.light_size(), 1);
        // A type out of range was put among the unknown fields, so the check sees a light without
        // a type and has to refuse it by itself.
        const std::string logged = LoggedBy([&] { EXPECT_EQ(ValidateScenePackLight(scene.light(0)), bInRange); });
        EXPECT_EQ(logged.find(std::string(kRefused) + "Omni01: ") != std::string::npos, !bInRange);
    }
}

TEST(ScenePackValidation, LightCameraAndMaterial)
{
    // The good records of the three tables come from this scene, so the names expected in the log
    // are those that MakeSmallScene gives them.
    const ScenePack::Scene small = MakeSmallScene();
    using Light = ScenePack::Light;
    const RecordCase<Light> kLights[] = {
        {"Good", [](Light&) {}, true},
        {"NoTransformKey", [](Light& l) { l.mutable_object()->clear_matrixframe(); }, false},
    };
    for (const RecordCase<Light>& c : kLights)
        ExpectCheck<Light>(c, small.light(0), ValidateScenePackLight, "Omni01");

    using Camera = ScenePack::Camera;
    // With the projection cleared, reading it gives an empty matrix, and removing one value leaves
    // 15. Both fall short of 16.
    const RecordCase<Camera> kCameras[] = {
        {"Good", [](Camera&) {}, true},
        {"NoProjection", [](Camera& c) { c.clear_projectionmatrix(); }, false},
        {"ProjectionShort", [](Camera& c) { c.mutable_projectionmatrix()->mutable_values()->RemoveLast(); }, false},
        {"NoTransformKey", [](Camera& c) { c.mutable_object()->clear_matrixframe(); }, false},
    };
    for (const RecordCase<Camera>& c : kCameras)
        ExpectCheck<Camera>(c, small.camera(0), ValidateScenePackCamera, "Camera01");

    using Material = ScenePack::Material;
    // A map must carry its width and height, but zero is a valid size. What counts is whether the
    // field is present, and that it is not negative. The last case adds a second map, so looking
    // at the first alone is not enough.
    const RecordCase<Material> kMaterials[] = {
        {"Good", [](Material&) {}, true},
        {"NoMaps", [](Material& m) { m.clear_texturemap(); }, true},
        {"ZeroSize", [](Material& m) { m.mutable_texturemap(0)->set_width(0); }, true},
        {"NoWidth", [](Material& m) { m.mutable_texturemap(0)->clear_width(); }, false},
        {"NoHeight", [](Material& m) { m.mutable_texturemap(0)->clear_height(); }, false},
        {"NegativeHeight", [](Material& m) { m.mutable_texturemap(0)->set_height(-1); }, false},
        {"SecondMapWithoutSize", [](Material& m) { m.add_texturemap()->set_typename_("Alpha"); }, false},
    };
    for (const RecordCase<Material>& c : kMaterials)
        ExpectCheck<Material>(c, small.material(0), ValidateScenePackMaterial, "Material 01");
}

// Names come from the pack: a refusal shows them escaped and cut, on the one
// line of its own message.
TEST(ScenePackValidation, NamesAreEscapedInTheLog)
{
    struct NameCase
    {
        std::string name;
        std::string shown;
    };
    // Control bytes and 7F are shown as a backslash, an x and two hex digits, so a line break in a
    // name can't begin a log line of its own. A backslash is doubled, which keeps a real one apart
    // from an escape. Bytes from 80 up pass unchanged, as the accented letter shows. Of 300
    // characters 200 are kept, followed by three dots.
    const NameCase kCases[] = {
        {"Log\n01", "Log\\x0A01"},
        {"Fake\r\n12:00:00:0000 - Refused", "Fake\\x0D\\x0A12:00:00:0000 - Refused"},
        {"Esc\x1B[2J\x7F", "Esc\\x1B[2J\\x7F"},
        {"C:\\Logs", "C:\\\\Logs"},
        {std::string("Nul\0After", 9), "Nul\\x00After"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},
        {std::string(300, 'x'), std::string(200, 'x') + "..."},
    };
    for (const NameCase& c : kCases)
    {
        SCOPED_TRACE(c.shown);
        ScenePack::ObjectProperties object;
        object.set_name(c.name);
        // The object has a name and nothing else, so it is refused for its missing key. The whole
        // line is compared, including its end.
        EXPECT_EQ(LoggedBy([&] { EXPECT_FALSE(ValidateScenePackObject(object)); }),
                  std::string(kRefused) + c.shown + ": no transform key\n");

        ScenePack::Material material;
        material.set_name("Bark");
        // Here the odd text is the type name of a map inside a plainly named material, so the
        // second place where pack text enters a message is tested too.
        material.add_texturemap()->set_typename_(c.name);
        EXPECT_EQ(LoggedBy([&] { EXPECT_FALSE(ValidateScenePackMaterial(material)); }),
                  std::string(kRefused) + "Bark: texture map " + c.shown + " without a size\n");
    }
}

namespace
{
// The consumer's side: walks a record the way the scene code reads it and
// counts every read that would fall outside the record's data.
class OutOfBoundsCounter
{
public:
    // Counts just the reads that would miss the data, so zero is the good result.
    int m_nReads = 0;

    // Asks for 16 values however many there are, as a reader filling a 4 by 4 matrix does.
    void Matrix(const ScenePack::Matrix& matrix)
    {
        for (int i = 0; i < 16; ++i)
            Read(i < matrix.values_size());
    }

    void Object(const ScenePack::ObjectProperties& object)
    {
        // One key has to exist, since the object's placement is taken from it.
        Read(object.matrixframe_size() > 0);
        for (const ScenePack::MatrixFrame& key : object.matrixframe())
            Matrix(key.matrix());
    }

    // nBytesPerVertexRead is how far into a vertex the reader goes; a vertex shorter than that
    // counts as a bad read.
    void Mesh(const ScenePack::Mesh& mesh, size_t nBytesPerVertexRead)
    {
        // An unusable format has stride 0, which fails the comparison below even when a single
        // byte is asked for.
        const uint64_t nStride = GetScenePackVertexSize(static_cast<DWORD>(mesh.vertexformat()));
        // A negative count turns into a huge one here and so shows up as a read outside. In 64
        // bits the product with the stride can't wrap round.
        const uint64_t nVertices = static_cast<uint32_t>(mesh.numvertices());
        Read(nStride >= nBytesPerVertexRead);
        if (nVertices > 0)
            Read(nVertices * nStride <= mesh.vertices().size());
        const uint64_t nIndices = static_cast<uint32_t>(mesh.numindices());
        for (uint64_t i = 0; i < nIndices; ++i)
        {
            // Tests the second byte of the index; if that one is inside, the first is too.
            const bool bInside = 2 * i + 1 < mesh.indices().size();
            Read(bInside);
            // One miss is enough. Without the break a damaged count could keep the loop going for
            // billions of turns.
            if (!bInside)
                break;
            // Joins the bytes low one first. The casts keep a byte above 7F from turning negative
            // and filling the upper bits.
            const unsigned nVertex = static_cast<unsigned char>(mesh.indices()[2 * i]) |
                                     static_cast<unsigned char>(mesh.indices()[2 * i + 1]) << 8;
            // Index 4 in a mesh of 4 vertices would already reach past the last one.
            Read(nVertex < nVertices);
        }
    }

    void GeomObject(const ScenePack::GeomObject& object)
    {
        Object(object.object());
        const int nFrames = object.meshframe_size();
        for (int f = 0; f < nFrames; ++f)
        {
            const ScenePack::MeshFrame& frame = object.meshframe(f);
            for (int m = 0; m < frame.mesh_size(); ++m)
            {
                // Device meshes take whole vertices; animation keys read position
                // and normal of every vertex of every frame, and blend them into
                // the first frame's meshes.
                Mesh(frame.mesh(m), nFrames > 1 ? 24 : 1);
                if (nFrames > 1)
                {
                    // Looked up before use, because the first frame's mesh m may be read only if
                    // it exists.
                    const bool bHasFirst = m < object.meshframe(0).mesh_size();
                    Read(bHasFirst);
                    if (bHasFirst)
                        Read(frame.mesh(m).numvertices() == object.meshframe(0).mesh(m).numvertices());
                }
            }
            // The check above catches a later frame with more meshes than the first, and this one
            // a frame with fewer, so the counts have to be equal.
            if (nFrames > 1)
                Read(frame.mesh_size() >= object.meshframe(0).mesh_size());
        }
    }

private:
    // Takes the outcome of a bounds test and touches no data itself.
    void Read(bool bInside)
    {
        if (!bInside)
            ++m_nReads;
    }
};

// Adds an object with two frames to the small scene, whose own objects have one frame or none.
// Without it the comparison between frames would not be reached.
ScenePack::Scene MakeFuzzBase()
{
    ScenePack::Scene scene = MakeSmallScene();
    ScenePack::GeomObject* pFlame = scene.add_geomobject();
    SetObject(pFlame->mutable_object(), "Flame01");
    for (int f = 0; f < 2; ++f)
    {
        ScenePack::MeshFrame* pFrame = pFlame->add_meshframe();
        pFrame->set_time(f * 40);
        // Two texture sets give a stride of 40 bytes, above the 24 that an animated mesh needs.
        SetMesh(pFrame->add_mesh(), 0x212, 3, {0, 1, 2});
    }
    return scene;
}

// Makes one to three changes to the bytes. The random source is passed by reference, so the same
// seed repeats the same damage.
void Mutate(std::string& bytes, std::mt19937& random)
{
    // Gives a number from 0 to n - 1. n must not be zero, as n - 1 would wrap to the largest
    // value.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    const int nChanges = 1 + static_cast<int>(pick(3));
    // Stops once the bytes are gone, because there is no position left to pick.
    for (int i = 0; i < nChanges && !bytes.empty(); ++i)
    {
        const size_t nAt = pick(bytes.size());
        switch (pick(6))
        {
        case 0: bytes[nAt] = static_cast<char>(pick(256)); break;
        case 1: bytes[nAt] = static_cast<char>(pick(4)); break; // small counts and lengths
        // Flips a single bit, which leaves the byte close to what it was.
        case 2: bytes[nAt] ^= static_cast<char>(1 << pick(8)); break;
        // Cuts the pack at that point; a cut at 0 leaves it empty.
        case 3: bytes.resize(nAt); break;
        case 4: bytes.insert(nAt, 1, static_cast<char>(pick(256))); break;
        // Removes up to 8 bytes. Near the end erase takes just what is left.
        default: bytes.erase(nAt, 1 + pick(8)); break;
        }
    }
}
} // namespace

// Thousands of damaged copies of a small pack: none may crash the parse, and
// every record the checks let through must be safe to read as the scene code
// reads it.
TEST(ScenePackValidation, MutatedPacksNeverPassAnUnsafeRecord)
{
    const std::string base = MakeFuzzBase().SerializeAsString();
    google::protobuf::LogSilencer quietRuntime;
    int nParseFailures = 0;
    int nRefused = 0;
    int nAccepted = 0;
    for (unsigned nSeed = 1; nSeed <= 4000; ++nSeed)
    {
        // Each round has its own generator, so a seed named in a failure can be run again without
        // the rounds before it.
        std::mt19937 random(nSeed);
        std::string bytes = base;
        Mutate(bytes, random);
        google::protobuf::io::ArrayInputStream input(bytes.data(), static_cast<int>(bytes.size()), 64);
        ScenePack::Scene scene;
        // A failed parse is counted but not skipped. What it read up to that point goes through
        // the checks below like any other record.
        if (!ParseScenePack(&input, "fuzz.sss", &scene))
            ++nParseFailures;

        OutOfBoundsCounter unsafe;
        // The check has already run when its result arrives here. The walk is started for accepted
        // records only, since a refused one may well hold short data.
        auto tally = [&](bool bValid, const std::function<void()>& read) {
            (bValid ? nAccepted : nRefused)++;
            if (bValid)
                read();
        };
        for (const ScenePack::GeomObject& object : scene.geomobject())
            tally(ValidateScenePackGeomObject(object), [&] { unsafe.GeomObject(object); });
        for (const ScenePack::Camera& camera : scene.camera())
            tally(ValidateScenePackCamera(camera), [&] {
                // A camera is read in two places, its transform keys and its projection, and both
                // need full matrices.
                unsafe.Object(camera.object());
                unsafe.Matrix(camera.projectionmatrix());
            });
        for (const ScenePack::Light& light : scene.light())
            tally(ValidateScenePackLight(light), [&] {
                unsafe.Object(light.object());
                // Damage can push the type out of the enumeration, so an accepted light must still
                // have one of its values.
                EXPECT_TRUE(ScenePack::Light_Type_IsValid(light.type()));
            });
        for (const ScenePack::Material& material : scene.material())
            tally(ValidateScenePackMaterial(material), [&] {
                // The sizes are optional fields, so this asks whether they are present, whatever
                // their values.
                for (const ScenePack::TextureMap& map : material.texturemap())
                    EXPECT_TRUE(map.has_width() && map.has_height());
            });
        // Stops at the first bad seed, so that the message names it.
        ASSERT_EQ(unsafe.m_nReads, 0) << "seed " << nSeed;
    }
    // The damage must have reached both the parse and the checks.
    EXPECT_GT(nParseFailures, 100);
    EXPECT_GT(nRefused, 100);
    // If the damage were so heavy that hardly a record passed, the walks above would prove little.
    // This floor makes sure that they ran often.
    EXPECT_GT(nAccepted, 1000);
    std::printf("parse failures %d, records refused %d, accepted %d\n", nParseFailures, nRefused, nAccepted);
}
