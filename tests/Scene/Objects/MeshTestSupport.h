// Helpers of the mesh and geometric-object tests: vertex blobs and mesh
// records built in code, and a scene that only holds what objects ask of it.
#pragma once

#include "Engine/Material.h"
#include "Engine/SceneLinks.h"
#include "Engine/SceneObject.h"
#include "Engine/ScenePack.h"

#include <d3dx9.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace MeshTesting
{
// Position, normal, one texture set: the format 0x112 of the shipped packs.
struct Vertex112
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

template <class T> std::string Bytes(const std::vector<T>& items)
{
    std::string bytes(items.size() * sizeof(T), '\0');
    if (!items.empty())
        std::memcpy(&bytes[0], items.data(), bytes.size());
    return bytes;
}

inline ScenePack::Mesh MakeMesh(DWORD fvf, const std::string& vertexBytes, int nVertices,
                                const std::vector<uint16_t>& indices, const std::string& material = "Plain")
{
    ScenePack::Mesh mesh;
    mesh.set_materialname(material);
    mesh.set_vertexformat(static_cast<int32_t>(fvf));
    mesh.set_numvertices(nVertices);
    mesh.set_vertices(vertexBytes);
    mesh.set_numindices(static_cast<int32_t>(indices.size()));
    mesh.set_indices(Bytes(indices));
    return mesh;
}

// A quad in the plane z from (x0, y0) to (x1, y1), facing -z; u runs along
// +x, v along -y. Triangles 0 2 1 and 1 2 3.
inline std::vector<Vertex112> QuadVertices(float x0, float y0, float x1, float y1, float z = 0.0f)
{
    return {{x0, y0, z, 0, 0, -1, 0, 1},
            {x1, y0, z, 0, 0, -1, 1, 1},
            {x0, y1, z, 0, 0, -1, 0, 0},
            {x1, y1, z, 0, 0, -1, 1, 0}};
}

inline const std::vector<uint16_t>& QuadIndices()
{
    static const std::vector<uint16_t> s_Indices = {0, 2, 1, 1, 2, 3};
    return s_Indices;
}

inline ScenePack::Mesh QuadMesh(float x0, float y0, float x1, float y1, const std::string& material = "Plain",
                                float z = 0.0f)
{
    return MakeMesh(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, Bytes(QuadVertices(x0, y0, x1, y1, z)), 4,
                    QuadIndices(), material);
}

// A geometric-object record: name, identity key, the frames as given.
inline ScenePack::GeomObject MakeObject(const std::string& name, const std::vector<std::vector<ScenePack::Mesh>>& frames,
                                        int frameStepMs = 1000)
{
    ScenePack::GeomObject record;
    ScenePack::ObjectProperties* pObject = record.mutable_object();
    pObject->set_name(name);
    ScenePack::MatrixFrame* pKey = pObject->add_matrixframe();
    pKey->set_time(0);
    const D3DXMATRIX identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    for (int i = 0; i < 16; ++i)
        pKey->mutable_matrix()->add_values(static_cast<const float*>(identity)[i]);
    for (size_t f = 0; f < frames.size(); ++f)
    {
        ScenePack::MeshFrame* pFrame = record.add_meshframe();
        pFrame->set_time(static_cast<int32_t>(f) * frameStepMs);
        for (const ScenePack::Mesh& mesh : frames[f])
            *pFrame->add_mesh() = mesh;
    }
    return record;
}

// What objects ask of a scene: materials by name (the ones added through
// AddMaterial are owned), objects by name, name patterns.
class CFakeScene : public CObjectScene
{
public:
    Material* GetMaterial(const std::string& name) override
    {
        auto it = m_Materials.find(name);
        return it == m_Materials.end() ? nullptr : it->second;
    }
    void AddMaterial(const std::string& name, Material* pMaterial) override
    {
        m_Materials[name] = pMaterial;
        m_Owned.emplace_back(pMaterial);
    }
    bool MatchesNamePattern(const std::string& name) override
    {
        for (const std::string& pattern : m_Patterns)
            if (std::regex_match(name, std::regex(pattern)))
                return true;
        return false;
    }
    Object* FindObject(const std::string& name) override
    {
        auto it = m_Objects.find(name);
        return it == m_Objects.end() ? nullptr : it->second;
    }
    void AddObject(Object* pObject) override
    {
        m_Added.push_back(pObject);
        m_Objects[pObject->GetName()] = pObject;
    }

    std::map<std::string, Material*> m_Materials;
    std::vector<std::unique_ptr<Material>> m_Owned;
    std::map<std::string, Object*> m_Objects;
    std::vector<Object*> m_Added;
    std::vector<std::string> m_Patterns;
};
} // namespace MeshTesting
