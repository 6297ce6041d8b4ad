/*
 * Builds scenes through the generated classes and, where those refuse a value, by joining wire
 * bytes by hand. MakeSmallScene is the common base: it fills its records with the Set helpers, and
 * SerializeWithLightType rewrites its light using Field and Varint. LoggedBy is separate and works
 * on the shared g_Log, taking the text that was added during one call.
 */
#include "ScenePackTestSupport.h"

#include "Engine/Log.h"
#include "Engine/ScenePackValidation.h"

#include <regex>

namespace ScenePackTesting
{
void SetColor(ScenePack::Color* pColor, float r, float g, float b, float a)
{
    pColor->set_r(r);
    pColor->set_g(g);
    pColor->set_b(b);
    pColor->set_a(a);
}

void SetMatrix(ScenePack::Matrix* pMatrix, bool bCounting)
{
    // Lets the function be used on a filled matrix without ending up with 32 values.
    pMatrix->clear_values();
    // In a 4 by 4 matrix the diagonal sits at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        pMatrix->add_values(bCounting ? static_cast<float>(i) : (i % 5 == 0 ? 1.0f : 0.0f));
}

void SetObject(ScenePack::ObjectProperties* pObject, const std::string& name)
{
    pObject->set_name(name);
    pObject->set_parentname("Scene Root");
    pObject->set_animtimestart(0);
    pObject->set_animtimeend(0);
    // Appends, so a second call on the same object would leave two keys at time 0.
    ScenePack::MatrixFrame* pKey = pObject->add_matrixframe();
    pKey->set_time(0);
    SetMatrix(pKey->mutable_matrix());
}

void SetMesh(ScenePack::Mesh* pMesh, uint32_t fvf, int nVertices, const std::vector<uint16_t>& indices)
{
    pMesh->set_materialname("Material 01");
    pMesh->set_vertexformat(static_cast<int32_t>(fvf));
    pMesh->set_numvertices(nVertices);
    // The count times the stride of the format: 4 vertices of 0x112 take 4 * 32 = 128 bytes.
    pMesh->set_vertices(std::string(static_cast<size_t>(nVertices) * GetScenePackVertexSize(fvf), '\0'));
    pMesh->set_numindices(static_cast<int32_t>(indices.size()));
    std::string bytes;
    for (uint16_t index : indices)
    {
        // Low byte first, so index 258 becomes 02 01.
        bytes += static_cast<char>(index & 0xFF);
        bytes += static_cast<char>(index >> 8);
    }
    pMesh->set_indices(bytes);
}

ScenePack::Scene MakeSmallScene()
{
    ScenePack::Scene scene;

    ScenePack::TextureImage* pImage = scene.add_textureimage();
    pImage->set_name("Lava01.dds");
    // The length is given because the literal contains zero bytes, where it would otherwise end.
    pImage->set_data(std::string("DDS \x7C\0\0\0", 8));

    ScenePack::Material* pMaterial = scene.add_material();
    pMaterial->set_name("Material 01");
    SetColor(pMaterial->mutable_diffuse(), 1, 1, 1, 1);
    SetColor(pMaterial->mutable_ambient(), 0.5f, 0.5f, 0.5f, 1);
    SetColor(pMaterial->mutable_specular(), 0, 0, 0, 1);
    SetColor(pMaterial->mutable_emissive(), 0, 0, 0, 1);
    pMaterial->set_power(0);
    pMaterial->set_twosided(false);
    pMaterial->set_alpharef(0);
    ScenePack::TextureMap* pMap = pMaterial->add_texturemap();
    pMap->set_typename_("Diffuse");
    pMap->set_addressmodes(40);
    pMap->set_texcoordchannel(0);
    pMap->set_width(128);
    pMap->set_height(128);
    pMap->add_texture("Lava01.dds");

    ScenePack::GeomObject* pQuad = scene.add_geomobject();
    SetObject(pQuad->mutable_object(), "Quad01");
    ScenePack::MeshFrame* pFrame = pQuad->add_meshframe();
    pFrame->set_time(0);
    SetMesh(pFrame->add_mesh(), 0x112, 4, {0, 1, 2, 2, 1, 3});

    SetObject(scene.add_geomobject()->mutable_object(), "Dummy01");

    ScenePack::Light* pLight = scene.add_light();
    SetObject(pLight->mutable_object(), "Omni01");
    // An unset type reads as POINT, the first value, so a type lost on the way would show.
    pLight->set_type(ScenePack::Light::SPOT);
    SetColor(pLight->mutable_diffuse(), 1, 0.5f, 0.25f, 1);
    SetColor(pLight->mutable_specular(), 1, 1, 1, 1);
    SetColor(pLight->mutable_ambient(), 0, 0, 0, 1);
    pLight->set_range(100);
    pLight->add_excludedobject("Dummy01");

    ScenePack::Camera* pCamera = scene.add_camera();
    SetObject(pCamera->mutable_object(), "Camera01");
    SetMatrix(pCamera->mutable_projectionmatrix(), true);

    SetColor(scene.mutable_environment()->mutable_ambient(), 203, 223, 254, 1);
    return scene;
}
std::string SerializeWithLightType(int nType)
{
    ScenePack::Scene scene = MakeSmallScene();
    ScenePack::Light light = scene.light(0);
    // The light is taken out here and added again behind the other records; the wire format lets
    // fields come in any order.
    scene.clear_light();
    light.clear_type();
    // 22 is the tag of the scene's field 4 and 10 that of the light's field 2, a varint. A
    // negative type is widened to 64 bits and takes ten bytes.
    return scene.SerializeAsString() + Field(0x22, light.SerializePartialAsString() + "\x10" + Varint(nType));
}

std::string Varint(uint64_t value)
{
    std::string bytes;
    // Runs at least once, so zero still gives one byte.
    do
    {
        const uint8_t byte = value & 0x7F;
        value >>= 7;
        // The high bit says that more bytes follow: 300 becomes AC 02.
        bytes += static_cast<char>(value ? byte | 0x80 : byte);
    } while (value);
    return bytes;
}

std::string Field(uint8_t tag, const std::string& payload)
{
    return std::string(1, static_cast<char>(tag)) + Varint(payload.size()) + payload;
}
std::string LoggedBy(const std::function<void()>& call)
{
    // Matches a stamp at the start of the text or after a line break, and the $1 below puts that
    // break back.
    static const std::regex kStamp("(^|\n)[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{4} - ");
    // The log may only grow during the call, since the text is cut from this position.
    const size_t nBefore = g_Log.GetText().size();
    call();
    return std::regex_replace(g_Log.GetText().substr(nBefore), kStamp, "$1");
}
} // namespace ScenePackTesting
