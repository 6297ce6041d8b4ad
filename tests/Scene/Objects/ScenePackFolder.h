// Packs built in code for the scene tests: written into the run folder, which
// sits at the front of the storage chain while a test runs, so the scene
// reads them by name as it reads the shipped ones.
#pragma once

#include "MeshTestSupport.h"
#include "SceneTestSupport.h"

#include "Engine/ScenePack.h"
#include "Engine/Storage.h"
#include "Harness/WineTestEnv.h"

#include <windows.h>

#include <fstream>
#include <string>

namespace SceneTesting
{
class CPackFolder
{
public:
    CPackFolder()
    {
        m_Storage.SetRoot(TestEnv::RunFolder().c_str());
        Storage::CMainStorage::GetInstance()->AddStorage(&m_Storage, true);
    }
    CPackFolder(const CPackFolder&) = delete;
    CPackFolder& operator=(const CPackFolder&) = delete;
    ~CPackFolder() { Storage::CMainStorage::GetInstance()->RemoveStorage(&m_Storage); }

    // Bytes of the pack, serialized even when required fields are missing.
    static void Write(const std::string& name, const ScenePack::Scene& pack)
    {
        std::string bytes;
        pack.SerializePartialToString(&bytes);
        WriteBytes(name, bytes);
    }
    static void WriteBytes(const std::string& name, const std::string& bytes)
    {
        std::ofstream file(TestEnv::RunPath(name), std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static void MakeFolder(const std::string& name) { CreateDirectoryA(TestEnv::RunPath(name).c_str(), nullptr); }

private:
    Storage::CDiskStorage m_Storage;
};

inline ScenePack::Color* SetColour(ScenePack::Color* pColour, float r, float g, float b, float a = 1.0f)
{
    pColour->set_r(r);
    pColour->set_g(g);
    pColour->set_b(b);
    pColour->set_a(a);
    return pColour;
}

inline void AddImage(ScenePack::Scene* pPack, const std::string& name)
{
    ScenePack::TextureImage* pImage = pPack->add_textureimage();
    pImage->set_name(name);
    pImage->set_data("not an image: no map names it");
}

inline ScenePack::Material* AddMaterial(ScenePack::Scene* pPack, const std::string& name)
{
    ScenePack::Material* pMaterial = pPack->add_material();
    pMaterial->set_name(name);
    SetColour(pMaterial->mutable_diffuse(), 1, 1, 1);
    SetColour(pMaterial->mutable_ambient(), 1, 1, 1);
    SetColour(pMaterial->mutable_specular(), 0, 0, 0);
    SetColour(pMaterial->mutable_emissive(), 0, 0, 0);
    pMaterial->set_power(0);
    pMaterial->set_twosided(false);
    return pMaterial;
}

// An object at the position; with a quad mesh of half-size s unless s is 0.
inline ScenePack::GeomObject* AddObject(ScenePack::Scene* pPack, const std::string& name, const std::string& parent,
                                        const D3DXVECTOR3& at = D3DXVECTOR3(0, 0, 0), float s = 0.0f,
                                        const std::string& material = "Plain")
{
    ScenePack::GeomObject* pObject = pPack->add_geomobject();
    std::vector<std::vector<ScenePack::Mesh>> frames;
    if (s > 0.0f)
        frames.push_back({MeshTesting::QuadMesh(-s, -s, s, s, material)});
    *pObject = MeshTesting::MakeObject(name, frames);
    ScenePack::ObjectProperties* pProperties = pObject->mutable_object();
    if (!parent.empty())
        pProperties->set_parentname(parent);
    SetRecordMatrix(pProperties->mutable_matrixframe(0)->mutable_matrix(), Translation(at.x, at.y, at.z));
    return pObject;
}

inline ScenePack::Light* AddLight(ScenePack::Scene* pPack, const std::string& name)
{
    ScenePack::Light* pLight = pPack->add_light();
    *pLight->mutable_object() = MakeObjectRecord(name, {{0, Translation(0, 10, 0)}});
    pLight->set_type(ScenePack::Light::POINT);
    SetColour(pLight->mutable_diffuse(), 1, 0.5f, 0.25f);
    SetColour(pLight->mutable_specular(), 1, 1, 1);
    SetColour(pLight->mutable_ambient(), 0, 0, 0);
    pLight->set_range(100);
    pLight->set_attenconst(1);
    return pLight;
}

// A camera at the eye looking at the point, with a 90 degree view at 1:1.
inline ScenePack::Camera* AddCamera(ScenePack::Scene* pPack, const std::string& name,
                                    const D3DXVECTOR3& eye = D3DXVECTOR3(0, 0, -20),
                                    const D3DXVECTOR3& at = D3DXVECTOR3(0, 0, 0))
{
    ScenePack::Camera* pCamera = pPack->add_camera();
    *pCamera->mutable_object() = MakeObjectRecord(name, {{0, LookAtWorld(eye, at, D3DXVECTOR3(0, 1, 0))}});
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1.0f, 1.0f, 1000.0f);
    SetRecordMatrix(pCamera->mutable_projectionmatrix(), projection);
    return pCamera;
}
} // namespace SceneTesting
