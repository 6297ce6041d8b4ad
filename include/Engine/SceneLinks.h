// What geometric objects and their meshes ask of the containers that hold
// them: the scene (materials by name, other objects, name patterns), the
// occluder manager (this frame's occluder volumes) and the static-object
// octree (letting go of an object that starts to move). The containers are
// built above the objects and implement these; a null link means "no such
// container": nothing is occluded and no object is static.
#pragma once

#include <d3dx9.h>

#include <cstddef>
#include <string>

class GeomObject;
class Material;
class Object;

class CObjectScene
{
public:
    // The material of that exact name; null when there is none.
    virtual Material* GetMaterial(const std::string& name) = 0;
    // Stores the material under the name, replacing an entry of that name;
    // the scene owns it from then on.
    virtual void AddMaterial(const std::string& name, Material* pMaterial) = 0;
    // Whether the whole name matches one of the scene's name patterns.
    virtual bool MatchesNamePattern(const std::string& name) = 0;
    // The object of that exact name, of any kind; null when there is none.
    virtual Object* FindObject(const std::string& name) = 0;
    // Files the object in the scene (a second object of a name is refused).
    virtual void AddObject(Object* pObject) = 0;

protected:
    CObjectScene() = default;
    CObjectScene(const CObjectScene&) = default;
    CObjectScene& operator=(const CObjectScene&) = default;
    ~CObjectScene() = default;
};

class COccluderVolumes
{
public:
    // The volumes of this frame, each five planes (inside positive, not
    // normalised); none while occlusion is off.
    virtual size_t GetActiveVolumeCount() = 0;
    virtual const D3DXPLANE* GetActiveVolume(size_t index) = 0;

protected:
    COccluderVolumes() = default;
    COccluderVolumes(const COccluderVolumes&) = default;
    COccluderVolumes& operator=(const COccluderVolumes&) = default;
    ~COccluderVolumes() = default;
};

class CStaticObjectTree
{
public:
    // The object no longer takes part in static culling.
    virtual void RemoveStaticObject(GeomObject* pObject) = 0;

protected:
    CStaticObjectTree() = default;
    CStaticObjectTree(const CStaticObjectTree&) = default;
    CStaticObjectTree& operator=(const CStaticObjectTree&) = default;
    ~CStaticObjectTree() = default;
};
