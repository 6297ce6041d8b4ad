/*
 * Turns a pack's plain structs into a protobuf scene and returns its serialized bytes.
 * SerializePack walks images, materials, objects and cameras in list order, and small setters fill
 * the nested messages. Vertices and indices become raw byte strings instead of repeated fields.
 * Objects and cameras get their name, parent and single-key transform from the same helper. Meshes
 * refer to materials by name, and that link is not checked here.
 */
#include "ScenePacks.h"

#include "Scene.pb.h"

#include <cstdio>
#include <cstring>

namespace FireContent
{

namespace
{
void SetColor(ScenePack::Color* c, float r, float g, float b, float a)
{
    c->set_r(r);
    c->set_g(g);
    c->set_b(b);
    c->set_a(a);
}

// Appends to the message, so it must run once per matrix: a second call would leave 32 values.
void SetMatrix(ScenePack::Matrix* out, const float* m)
{
    for (int i = 0; i < 16; ++i)
        out->add_values(m[i]);
}

void SetObject(ScenePack::ObjectProperties* out, const std::string& name, const Matrix4& transform)
{
    out->set_name(name);
    out->set_parentname("Scene Root");
    out->set_animtimestart(0);
    out->set_animtimeend(0);
    ScenePack::MatrixFrame* key = out->add_matrixframe();
    key->set_time(0);
    SetMatrix(key->mutable_matrix(), transform.m);
}

// Copies the value's bytes as they lie in memory, so the pack takes the byte order of the machine
// that builds it.
template <typename T> void Append(std::string& bytes, T value)
{
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.append(raw, sizeof(T));
}

void SetMesh(ScenePack::Mesh* out, const PackMesh& mesh)
{
    out->set_materialname(mesh.material);
    out->set_vertexformat(mesh.vertexFormat);
    out->set_numvertices(int(mesh.vertices.size()));
    std::string vertices;
    for (const PackVertex& v : mesh.vertices)
    {
        // Position, normal and first texture set make 32 bytes per vertex, or 40 with the second
        // set, and the reader depends on this order. A quad of four vertices with one set takes
        // 128 bytes, and its six 16-bit indices take 12.
        for (float f : {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z, v.u0, v.v0})
            Append(vertices, f);
        if (mesh.vertexFormat == kFvfTwoSets)
        {
            Append(vertices, v.u1);
            Append(vertices, v.v1);
        }
    }
    out->set_vertices(vertices);
    out->set_numindices(int(mesh.indices.size()));
    std::string indices;
    for (uint16_t i : mesh.indices)
        Append(indices, i);
    out->set_indices(indices);
}
} // namespace

std::string SerializePack(const PackContent& pack)
{
    ScenePack::Scene scene;
    for (const GeneratedImage& image : pack.images)
    {
        ScenePack::TextureImage* out = scene.add_textureimage();
        out->set_name(image.name);
        out->set_data(std::string(image.dds.begin(), image.dds.end()));
    }
    for (const PackMaterial& material : pack.materials)
    {
        ScenePack::Material* out = scene.add_material();
        out->set_name(material.name);
        // The scene's ambient is white and there are no lights: a white
        // ambient reflectance shows each texture as it is.
        SetColor(out->mutable_diffuse(), 1, 1, 1, 1);
        SetColor(out->mutable_ambient(), 1, 1, 1, 1);
        SetColor(out->mutable_specular(), 0, 0, 0, 1);
        SetColor(out->mutable_emissive(), 0, 0, 0, 1);
        out->set_power(0);
        out->set_twosided(false);
        out->set_alpharef(material.alphaRef);
        for (const PackTextureMap& map : material.maps)
        {
            ScenePack::TextureMap* m = out->add_texturemap();
            // typename is a C++ keyword, so protobuf ends the accessor with an underscore.
            m->set_typename_(map.type);
            m->set_addressmodes(map.addressModes);
            m->set_texcoordchannel(map.texCoordChannel);
            m->set_width(map.width);
            m->set_height(map.height);
            for (const std::string& t : map.textures)
                m->add_texture(t);
        }
    }
    for (const PackObject& object : pack.objects)
    {
        ScenePack::GeomObject* out = scene.add_geomobject();
        SetObject(out->mutable_object(), object.name, object.transform);
        // An object without a mesh is still written, with its name and transform but no mesh
        // frame.
        if (object.hasMesh)
        {
            ScenePack::MeshFrame* frame = out->add_meshframe();
            frame->set_time(0);
            SetMesh(frame->add_mesh(), object.mesh);
        }
    }
    for (const PackCamera& camera : pack.cameras)
    {
        ScenePack::Camera* out = scene.add_camera();
        SetObject(out->mutable_object(), camera.name, camera.transform);
        SetMatrix(out->mutable_projectionmatrix(), camera.projection);
    }
    // Written on the 0..255 scale; the renderer clamps it to white.
    SetColor(scene.mutable_environment()->mutable_ambient(), 203, 223, 254, 1);
    return scene.SerializeAsString();
}

// Styles count from 0 but file numbers from 1, so style 2 gets the number 03.
std::string PartsPackName(int style)
{
    char name[32];
    std::snprintf(name, sizeof(name), "TORVELLA_PARTS%02d.SSS", style + 1);
    return name;
}

} // namespace FireContent
