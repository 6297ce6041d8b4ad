/*
 * Compares the compiled pack schema with a written-out table, then drives ParseScenePack with
 * whole, damaged, oversized and odd byte streams, and ends with the copies into Direct3D structs.
 * Most parse tests go through ParseBytes, which returns the result and can hand back the logged
 * text. Good packs come from MakeSmallScene; bytes that the generated classes would not write are
 * joined from raw tags and Field output. Whole scenes are compared by serializing both sides,
 * which covers fields no test names.
 */
#include "ScenePackTestSupport.h"

#include "Engine/ScenePack.h"

#include <gtest/gtest.h>

#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/stubs/logging.h>

#include <functional>
#include <string>

using namespace ScenePackTesting;
using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

namespace
{
// The name is repeated as plain text in kFailedLine, so the two must change together.
const char kPackName[] = "torvella_test.sss";
const char kFailedLine[] = "FAILED to parse scene file: torvella_test.sss\n";

// Parses through a stream that hands out few bytes at a time, so fields
// cross buffer boundaries; what the parse logged goes to *pLogged.
bool ParseBytes(const std::string& bytes, ScenePack::Scene* pScene, std::string* pLogged = nullptr,
                int nBlockSize = 7)
{
    // The stream points into bytes without copying them. At 7 bytes a block even a color's 20
    // bytes are spread over several blocks.
    google::protobuf::io::ArrayInputStream input(bytes.data(), static_cast<int>(bytes.size()), nBlockSize);
    bool bParsed = false;
    // LoggedBy runs the lambda before it returns, so bParsed is set by the time it is read below.
    const std::string logged = LoggedBy([&] { bParsed = ParseScenePack(&input, kPackName, pScene); });
    if (pLogged)
        *pLogged = logged;
    return bParsed;
}

const char* LabelName(const FieldDescriptor* pField)
{
    switch (pField->label())
    {
    case FieldDescriptor::LABEL_OPTIONAL: return "optional";
    case FieldDescriptor::LABEL_REQUIRED: return "required";
    // Stands for the one label left, LABEL_REPEATED.
    default: return "repeated";
    }
}

// "name number label type, ..." in declaration order.
std::string DescribeFields(const Descriptor* pMessage)
{
    std::string text;
    for (int i = 0; i < pMessage->field_count(); ++i)
    {
        const FieldDescriptor* pField = pMessage->field(i);
        if (i)
            text += ", ";
        text += pField->name() + " " + std::to_string(pField->number()) + " " + LabelName(pField) + " ";
        // A field has a message type, an enum type or neither; both getters return null when they
        // don't apply. Scalars therefore fall through to type_name(), which gives words such as
        // "int32".
        if (pField->message_type())
            text += pField->message_type()->name();
        else if (pField->enum_type())
            text += pField->enum_type()->name();
        else
            text += pField->type_name();
        // Packing changes the bytes written, so it is part of the text. The table's plain "values
        // 1 repeated float" thus also demands that matrix values are not packed.
        if (pField->is_packed())
            text += " packed";
    }
    return text;
}
} // namespace

TEST(ScenePackSchema, MessagesFieldsAndLabels)
{
    // Entries stand in the schema's declaration order, because entry i is compared with message i
    // of the file. Gaps in the numbers count too: GeomObject goes from 1 to 3, and a later test
    // uses the free number 2 as an unknown field.
    const struct
    {
        const char* message;
        const char* fields;
    } kSchema[] = {
        {"Scene", "textureImage 1 repeated TextureImage, material 2 repeated Material, geomObject 3 repeated "
                  "GeomObject, light 4 repeated Light, camera 5 repeated Camera, environment 6 optional "
                  "Environment, metadata 7 optional string"},
        {"Environment", "ambient 1 optional Color, ambientExcludedObject 2 repeated string"},
        {"Material", "name 1 required string, diffuse 2 required Color, ambient 3 required Color, specular 4 "
                     "required Color, emissive 5 required Color, power 6 required float, twoSided 7 required "
                     "bool, alphaRef 8 optional int32, textureMap 9 repeated TextureMap, metadata 10 optional "
                     "string"},
        {"TextureMap", "typeName 1 required string, addressModes 2 optional int32, texCoordChannel 3 required "
                       "int32, width 4 optional int32, height 5 optional int32, texture 6 repeated string, "
                       "metadata 7 optional string"},
        {"TextureImage", "name 1 required string, data 2 required bytes"},
        {"GeomObject", "object 1 required ObjectProperties, meshFrame 3 repeated MeshFrame"},
        {"Matrix", "values 1 repeated float"},
        {"ObjectProperties", "name 1 required string, parentName 2 optional string, animTimeStart 3 optional "
                             "int32, animTimeEnd 4 optional int32, matrixFrame 5 repeated MatrixFrame, metadata "
                             "6 optional string"},
        {"MatrixFrame", "time 1 required int32, matrix 2 required Matrix"},
        {"MeshFrame", "time 1 required int32, mesh 2 repeated Mesh"},
        {"Mesh", "materialName 1 optional string, vertexFormat 2 optional int32, numVertices 3 required int32, "
                 "vertices 4 required bytes, numIndices 5 optional int32, indices 6 optional bytes, bone 7 "
                 "repeated Bone, metadata 8 optional string"},
        {"Bone", "name 1 required string, index 2 required int32"},
        {"Light", "object 1 required ObjectProperties, type 2 required Type, diffuse 3 required Color, "
                  "specular 4 required Color, ambient 5 required Color, range 6 optional float, falloff 7 "
                  "optional float, attenConst 8 optional float, attenLinear 9 optional float, attenQuad 10 "
                  "optional float, theta 11 optional float, phi 12 optional float, excludedObject 13 repeated "
                  "string"},
        {"Camera", "object 1 required ObjectProperties, projectionMatrix 2 required Matrix"},
        {"Color", "r 1 required float, g 2 required float, b 3 required float, a 4 required float"},
    };

    const google::protobuf::FileDescriptor* pFile = ScenePack::Scene::descriptor()->file();
    EXPECT_EQ(pFile->name(), "Scene.proto");
    EXPECT_EQ(pFile->package(), "ScenePack");
    // Stops the test on a mismatch, since the loop indexes both the table and the file's messages
    // up to 14.
    ASSERT_EQ(pFile->message_type_count(), 15);
    for (int i = 0; i < 15; ++i)
    {
        SCOPED_TRACE(kSchema[i].message);
        EXPECT_EQ(pFile->message_type(i)->full_name(), std::string("ScenePack.") + kSchema[i].message);
        EXPECT_EQ(DescribeFields(pFile->message_type(i)), kSchema[i].fields);
    }

    const google::protobuf::EnumDescriptor* pType = ScenePack::Light_Type_descriptor();
    // With the values 0 to 2 taken, 3 is the first number outside the enumeration, which the light
    // type tests below rely on.
    ASSERT_EQ(pType->value_count(), 3);
    EXPECT_EQ(pType->FindValueByName("POINT")->number(), 0);
    EXPECT_EQ(pType->FindValueByName("SPOT")->number(), 1);
    EXPECT_EQ(pType->FindValueByName("DIRECTIONAL")->number(), 2);
}

// The first bytes of a pack: image record, its name, its data.
TEST(ScenePackSchema, PackStartsWithTheFirstImageRecord)
{
    ScenePack::Scene scene;
    ScenePack::TextureImage* pImage = scene.add_textureimage();
    pImage->set_name("Carbons01.dds");
    pImage->set_data("DDS ");
    // A tag is the field number times 8 plus the wire type, and type 2 means a length follows:
    // field 1 gives 0A, field 2 gives 12. The name takes 2 + 13 bytes and the data 2 + 4, so the
    // pack starts 0A 15 0A 0D.
    const std::string expected = Field(0x0A, Field(0x0A, "Carbons01.dds") + Field(0x12, "DDS "));
    EXPECT_EQ(scene.SerializeAsString(), expected);
}

TEST(ScenePackParse, ZeroBytesIsAnEmptyScene)
{
    // Starts from a filled scene, so the test also shows that a parse clears what the scene held
    // before.
    ScenePack::Scene scene = MakeSmallScene();
    std::string logged;
    ASSERT_TRUE(ParseBytes(std::string(), &scene, &logged));
    // Sizes can't be negative, so a sum of zero means that each list is empty.
    EXPECT_EQ(scene.textureimage_size() + scene.material_size() + scene.geomobject_size() + scene.light_size() +
                  scene.camera_size(),
              0);
    EXPECT_FALSE(scene.has_environment());
    EXPECT_EQ(logged, "");
}

TEST(ScenePackParse, SmallPackReadsBackWhole)
{
    const ScenePack::Scene original = MakeSmallScene();
    ScenePack::Scene scene;
    ASSERT_TRUE(ParseBytes(original.SerializeAsString(), &scene));
    // Equal bytes cover each field that was set; the counts below make a failure easier to place.
    EXPECT_EQ(scene.SerializeAsString(), original.SerializeAsString());
    EXPECT_EQ(scene.textureimage_size(), 1);
    EXPECT_EQ(scene.material_size(), 1);
    // Two objects: the quad with a mesh and the placeholder without one.
    EXPECT_EQ(scene.geomobject_size(), 2);
    EXPECT_EQ(scene.light_size(), 1);
    EXPECT_EQ(scene.camera_size(), 1);
    EXPECT_EQ(scene.light(0).type(), ScenePack::Light::SPOT);
    EXPECT_TRUE(scene.IsInitialized());
}

// Hands out the same 1 MiB record (the scene's metadata, which each copy
// replaces) a given number of times, so the total grows without memory.
class RepeatedRecordStream : public google::protobuf::io::ZeroCopyInputStream
{
public:
    explicit RepeatedRecordStream(int nCount) : m_nLeft(nCount)
    {
        // One tag byte, three length bytes and 1048572 characters make exactly 1048576 bytes.
        // Three length bytes are enough because the length is below 2 to the power 21.
        const int kRecordBytes = 1 << 20;
        m_Record = Field(0x3A, std::string(kRecordBytes - 4, 'm'));
    }
    bool Next(const void** ppData, int* pnSize) override
    {
        // A returned tail comes first, before a new record is counted. It always ends at the
        // record's end, so its start is found by stepping back from there, even if part of the
        // same tail is returned twice.
        if (m_nBackedUp)
        {
            *ppData = m_Record.data() + m_Record.size() - m_nBackedUp;
            *pnSize = m_nBackedUp;
            m_nBackedUp = 0;
            return true;
        }
        // Returning false is how the stream reports its end.
        if (m_nLeft == 0)
            return false;
        --m_nLeft;
        *ppData = m_Record.data();
        *pnSize = static_cast<int>(m_Record.size());
        // Counted when a record is first handed out. The tail served again above adds nothing
        // here, as ByteCount already takes off what was backed up and regains it once m_nBackedUp
        // is zero.
        m_nBytes += *pnSize;
        return true;
    }
    // By the stream contract this follows a Next and gives back no more than that call handed out.
    void BackUp(int nCount) override { m_nBackedUp = nCount; }
    bool Skip(int) override { return false; }
    int64_t ByteCount() const override { return m_nBytes - m_nBackedUp; }

    // Next hands out pointers into this string, so it must not change while the stream is in use.
    // It is public for the size check in the test.
    std::string m_Record;

private:
    int m_nLeft;
    int m_nBackedUp = 0;
    int64_t m_nBytes = 0;
};

// 640 MiB is the most a pack may hold; the runtime's own default differs.
TEST(ScenePackParse, TotalLimitIs640MiB)
{
    // Keeps the protobuf runtime's own messages off the output while it lives; the program log is
    // not affected.
    google::protobuf::LogSilencer quietRuntime;
    for (int nMiB : {640, 641})
    {
        SCOPED_TRACE(nMiB);
        RepeatedRecordStream input(nMiB);
        // The count of records equals the count of MiB only if this size is exact.
        ASSERT_EQ(input.m_Record.size(), 1u << 20);
        ScenePack::Scene scene;
        // 640 records end exactly on the limit and must parse; one record more must fail.
        EXPECT_EQ(ParseScenePack(&input, kPackName, &scene), nMiB == 640);
        // Holds for the failing run too: the metadata must still be a whole value, not one cut at
        // the limit.
        EXPECT_EQ(scene.metadata().size(), (1u << 20) - 4);
    }
}

struct MalformedCase
{
    const char* name;
    // A function rather than a string, so the bytes are built when the test runs and not while the
    // list of cases is set up.
    std::function<std::string()> bytes;
};

class ScenePackMalformedTest : public testing::TestWithParam<MalformedCase>
{
};

TEST_P(ScenePackMalformedTest, FailsAndLogs)
{
    ScenePack::Scene scene;
    std::string logged;
    google::protobuf::LogSilencer quietRuntime;
    EXPECT_FALSE(ParseBytes(GetParam().bytes(), &scene, &logged));
    // The whole text is compared, so a second line or a missing one fails as well.
    EXPECT_EQ(logged, kFailedLine);
}

// Gives nDepth start tags and then as many end tags, so the first end tag closes the innermost
// group: depth 2 is 7B 7B 7C 7C. The tests expect 50 levels to parse and 101 to fail.
std::string GroupsNested(int nDepth)
{
    // Unknown groups of field 15 (start tag 7B, end tag 7C) inside each other.
    return std::string(nDepth, '\x7B') + std::string(nDepth, '\x7C');
}

// The raw cases, byte by byte: 0A 7F announces 127 bytes of image record but four follow. 0E is
// field 1 with wire type 6, which does not exist. 0A 02 0C 00 is an image record of two bytes
// whose first is an end-group tag for field 1 that no start tag opened.
INSTANTIATE_TEST_SUITE_P(
    Packs, ScenePackMalformedTest,
    testing::Values(
        MalformedCase{"Truncated",
                      [] {
                          // The pack ends with the alpha of the environment color, a four-byte
                          // float, so cutting three bytes stops in the middle of that value.
                          std::string bytes = MakeSmallScene().SerializeAsString();
                          return bytes.substr(0, bytes.size() - 3);
                      }},
        MalformedCase{"LengthPastTheEnd", [] { return std::string("\x0A\x7F\x0A\x02", 4) + "ab"; }},
        MalformedCase{"BadWireType", [] { return MakeSmallScene().SerializeAsString() + "\x0E"; }},
        MalformedCase{"EndGroupWithoutStart", [] { return std::string("\x0A\x02\x0C\x00", 4); }},
        MalformedCase{"MissingRequiredField",
                      [] {
                          ScenePack::Scene scene = MakeSmallScene();
                          scene.mutable_material(0)->mutable_diffuse()->clear_a();
                          // The partial form writes the scene although a required field is
                          // missing; the plain form expects a complete message.
                          return scene.SerializePartialAsString();
                      }},
        MalformedCase{"LightTypeOutOfRange",
                      [] { return SerializeWithLightType(3); }},
        MalformedCase{"NestedTooDeep", [] { return GroupsNested(101); }}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST(ScenePackParse, MissingRequiredFieldKeepsWhatWasRead)
{
    ScenePack::Scene original = MakeSmallScene();
    original.mutable_material(0)->mutable_diffuse()->clear_a();
    ScenePack::Scene scene;
    google::protobuf::LogSilencer quietRuntime;
    ASSERT_FALSE(ParseBytes(original.SerializePartialAsString(), &scene));
    // Both sides lack the alpha, hence the partial form. Equal bytes mean that the records after
    // the incomplete material were read as well, so the missing field is found only once the pack
    // has been taken in.
    EXPECT_EQ(scene.SerializePartialAsString(), original.SerializePartialAsString());
}

TEST(ScenePackParse, LightTypeOutOfRangeGoesToUnknownFields)
{
    ScenePack::Scene scene;
    google::protobuf::LogSilencer quietRuntime;
    ASSERT_FALSE(ParseBytes(SerializeWithLightType(3), &scene));
    ASSERT_EQ(scene.light_size(), 1);
    const ScenePack::Light& light = scene.light(0);
    // The type is a required field, so leaving it unset is what makes the parse fail.
    EXPECT_FALSE(light.has_type());
    // The unknown value stays with the light it came from, not with the scene.
    const google::protobuf::UnknownFieldSet& unknown = light.GetReflection()->GetUnknownFields(light);
    // Must hold before field(0) is read below.
    ASSERT_EQ(unknown.field_count(), 1);
    EXPECT_EQ(unknown.field(0).number(), 2);
    EXPECT_EQ(unknown.field(0).varint(), 3u);
}

TEST(ScenePackParse, ZeroTagEndsThePack)
{
    const std::string bytes = MakeSmallScene().SerializeAsString();
    ScenePack::Scene scene;
    // The zero byte is built by count, because a literal holding just a zero byte would add
    // nothing. The bytes after it are no valid field, so success shows that they are not read.
    ASSERT_TRUE(ParseBytes(bytes + std::string(1, '\0') + "\xFF\xFF garbage", &scene));
    EXPECT_EQ(scene.SerializeAsString(), bytes);
}

TEST(ScenePackParse, NestingWithinTheLimitParses)
{
    ScenePack::Scene scene;
    EXPECT_TRUE(ParseBytes(GroupsNested(50), &scene));
}

TEST(ScenePackParse, MatrixPackedOrNotGivesTheSameValues)
{
    std::string elements;
    std::string packedFloats;
    for (int i = 0; i < 16; ++i)
    {
        const float value = i * 0.5f;
        // Takes the float's bytes as they lie in memory, which matches the wire format on a
        // little-endian machine.
        std::string raw(reinterpret_cast<const char*>(&value), 4);
        // 0D is field 1 with wire type 5, a four-byte value, and is repeated before each element.
        elements += "\x0D" + raw;
        packedFloats += raw;
    }
    ScenePack::Matrix plain;
    ScenePack::Matrix packed;
    ASSERT_TRUE(plain.ParseFromString(elements));
    // The same field number with wire type 2: one tag 0A, the length 40 hex for 64 bytes, then the
    // floats without tags between them.
    ASSERT_TRUE(packed.ParseFromString(Field(0x0A, packedFloats)));
    ASSERT_EQ(packed.values_size(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(packed.values(i), plain.values(i));
    // Written element by element, as the packs carry it.
    EXPECT_EQ(packed.SerializeAsString(), elements);
}

TEST(ScenePackParse, UnknownFieldIsKeptAndWrittenBack)
{
    ScenePack::GeomObject object;
    SetObject(object.mutable_object(), "Log01");
    // Field 2 is not in GeomObject's schema. It goes at the end because unknown fields are written
    // after the known ones; elsewhere the bytes would not compare equal.
    const std::string withField2 = object.SerializeAsString() + Field(0x12, "kept");
    ScenePack::GeomObject parsed;
    ASSERT_TRUE(parsed.ParseFromString(withField2));
    EXPECT_EQ(parsed.SerializeAsString(), withField2);
}

TEST(ScenePackCopy, ColorInChannelOrder)
{
    ScenePack::Color record;
    // Four different values, so that swapped channels show. Each is exact in binary, which allows
    // comparing without a tolerance.
    SetColor(&record, 0.25f, 0.5f, 0.75f, 1);
    D3DCOLORVALUE color = {};
    EXPECT_EQ(CopyScenePackColor(&color, record), &color);
    EXPECT_EQ(color.r, 0.25f);
    EXPECT_EQ(color.g, 0.5f);
    EXPECT_EQ(color.b, 0.75f);
    EXPECT_EQ(color.a, 1.0f);
    // The second overload returns the color by value instead of filling one.
    const D3DCOLORVALUE copy = CopyScenePackColor(record);
    EXPECT_EQ(copy.b, 0.75f);
}

TEST(ScenePackCopy, MatrixRowByRowAndNeverPastSixteen)
{
    // The guard lies right behind the 64 bytes of the matrix, so a copy that runs on would write
    // into it first.
    struct
    {
        D3DMATRIX matrix;
        float guard[4];
    } target = {};
    ScenePack::Matrix record;
    SetMatrix(&record, true);
    EXPECT_EQ(CopyScenePackMatrix(&target.matrix, record), &target.matrix);
    EXPECT_EQ(target.matrix._12, 1.0f);
    EXPECT_EQ(target.matrix._21, 4.0f);
    // Value i belongs in row i / 4 and column i % 4, counted from zero. Value 14 is thus row 3,
    // column 2, which the one-based member names call _43.
    EXPECT_EQ(target.matrix._43, 14.0f);
    EXPECT_EQ(target.matrix._44, 15.0f);

    // Makes 20 values. A copy without a bound would put these four 99s into the zeroed guard.
    for (int i = 0; i < 4; ++i)
        record.add_values(99.0f);
    CopyScenePackMatrix(&target.matrix, record);
    for (float guard : target.guard)
        EXPECT_EQ(guard, 0.0f);
}
