// A loaded scene: the objects, materials, lights and cameras of its packs.
// It owns every object filed in it, every material and the textures its packs
// created, keeps the root under which every object hangs, the current camera,
// the light manager, the occluder and static-object managers and the list of
// drawable parts, and answers lookups by name. Packs are read through the
// storage chain (SceneLoad.cpp); the scene's own per-frame pass draws every
// part in render-queue order (SceneRender.cpp).
#pragma once

#include "Engine/EffectUpdateObserver.h"
#include "Engine/RenderQueue.h"
#include "Engine/SceneLinks.h"
#include "Engine/SceneTextureCache.h"

#include <d3d9.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Camera;
class CLightManager;
class COccluderManager;
class COctreeManager;
class GeomObject;
class Light;
class Material;
class Object;
class TuningControl;

namespace ScenePack
{
class Scene;
}

// The name with every blank and '.' turned into '_', for tuning names.
std::string MakeTuningName(const std::string& name);

class Scene : public CSceneTextureCache, public CObjectScene, public EffectUpdateObserver
{
public:
    // Told after every item a pack load turns into part of the scene, so a
    // loading screen can advance.
    class CLoadingProgressHandler
    {
    public:
        virtual void OnLoadingProgress(int itemIndex, int itemTotal) = 0;

    protected:
        ~CLoadingProgressHandler() = default;
    };

    typedef std::map<std::string, Object*> ObjectMap;
    typedef std::map<std::string, Material*> MaterialMap;

    // The device is not owned. Creates the root "SceneRoot", its own light
    // manager, the occluder manager (occlusion off) and the octree manager
    // (culling on, nothing static).
    explicit Scene(IDirect3DDevice9* pDevice);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene() override;

    // Loading (SceneLoad.cpp). ParseSceneFile reads the pack through the
    // storage chain and keeps it for Load under exactly that name; it returns
    // the pack's item count (0 when no storage holds it). Load turns the pack
    // into materials, lights, objects and cameras, reporting after each item.
    int ParseSceneFile(const std::string& packName);
    void Load(const std::string& packName, CLoadingProgressHandler* pHandler);
    int GetItemCount() const { return m_nItemCount; }
    size_t GetParsedPackCount() const { return m_ParsedPacks.size(); }
    // Where the pack's loose-texture folder is looked for: beside the folder
    // storage that holds the pack, or beside the program for packs among its
    // resources. Empty when the name would lead outside that folder.
    static std::string GetTextureFolder(const std::string& packName);

    // CObjectScene.
    Material* GetMaterial(const std::string& name) override;
    void AddMaterial(const std::string& name, Material* pMaterial) override;
    bool MatchesNamePattern(const std::string& name) override;
    Object* FindObject(const std::string& name) override { return GetObject(name, 3); }
    // Refuses (logged) an object whose name is taken; a refused object stays
    // the caller's and is left attached to nothing of the scene.
    void AddObject(Object* pObject) override;

    // Takes the object out of every list of the scene (names, parts, lights,
    // occluders, static objects) and from its parent; it is not deleted.
    void RemoveObject(Object* pObject);

    IDirect3DTexture9* GetCachedTexture(const std::string& name, int mapId) const
    {
        return FindCachedTexture(name, mapId);
    }
    int GetMaterialCount() const { return static_cast<int>(m_Materials.size()); }
    // In name order; the index must be below the count.
    Material* GetMaterialByIndex(int index);

    // Type 3 stands for any kind.
    Object* GetObject(const std::string& name, int type);
    GeomObject* GetGeomObject(const std::string& name);
    Camera* GetCamera(const std::string& name);
    Light* GetLight(const std::string& name);

    // Every object (material) whose whole name matches the expression, in
    // name order.
    void ForEachObject(const std::string& regex, const std::function<void(Object*)>& fn);
    template <class T>
    void ForEachObjectWithParam(const std::string& regex, const std::function<void(Object*, T)>& fn, T param)
    {
        ForEachObject(regex, [&fn, param](Object* pObject) { fn(pObject, param); });
    }
    void ForEachMaterial(const std::string& regex, const std::function<void(Material*)>& fn);
    void ForEachMaterial(const std::string& regex, void (*pfn)(Material*));

    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetName() const { return m_Name; }

    // Hooks run with true just before and false just after each material,
    // light, object and camera of a matching name is made while loading. A
    // second hook under the same expression text replaces the first.
    void AddLoadHook(const std::string& regex, const std::function<void(bool)>& fn);
    void RunLoadHooks(const std::string& itemName, bool bBefore);
    void AddNamePattern(const std::string& regex);

    // Lights and cameras.
    // The manager is not owned; every light of the scene joins it.
    void SetLightManager(CLightManager* pManager);
    CLightManager* GetLightManager() const { return m_pLightManager; }
    void EnableAllLights();
    void DisableAllLights();
    const std::vector<Light*>& GetLights() const { return m_Lights; }
    Camera* GetCurrentCamera() const { return m_pCurrentCamera; }
    void SetCurrentCamera(Camera* pCamera) { m_pCurrentCamera = pCamera; }
    void UseControlledCamera();
    D3DCOLOR GetAmbientColor() const { return m_AmbientColor; }

    // Tuning of lights and materials under the prefix.
    void RegisterTuning(TuningControl* pTuning, const std::string& prefix);
    void RegisterLightTuning(const std::string& prefix, TuningControl* pTuning);
    void RegisterMaterialTuning(const std::string& prefix, TuningControl* pTuning);
    void OnEffectUpdate(const std::weak_ptr<Effect>& effect) override;

    // Static objects and occlusion.
    // mode 1 builds eight children per node, 2 four; depth levels below the
    // root. Building again replaces the tree.
    void BuildOctree(int mode, int depth);
    void RemoveStaticObject(GeomObject* pObject);
    void RemoveStaticObject(Object* pObject);
    void AddExcludedStaticObject(GeomObject* pObject);
    void AddExcludedStaticObject(const std::string& name);
    void SetOctreeCulling(bool bOn);
    void CullStaticObjects();
    int CountCulledStaticObjects() const;
    void EnableOcclusion();
    void DisableOcclusion();
    void DrawOctreeDebug();
    void DumpStaticObjects();

    // The per-frame pass (SceneRender.cpp): hierarchy, camera, culling,
    // lights, then every part drawn in key order. Update does the same
    // without drawing.
    void Render();
    void Update();

    // Contents.
    const ObjectMap& GetObjectMap() const { return m_Objects; }
    GeomObject* GetRootObject() const { return m_pRoot; }
    std::vector<RenderQueueObjectPart*>& GetRenderList() { return m_RenderList.GetParts(); }
    COccluderManager* GetOccluderManager() const { return m_pOccluderManager; }
    COctreeManager* GetOctreeManager() const { return m_pOctreeManager; }

private:
    struct SceneEnvironment;

    void LoadPack(const std::string& packName, ScenePack::Scene& pack, CLoadingProgressHandler* pHandler);
    // The parent a newly loaded object hangs under; the root for a parent
    // that is the object itself or one of its descendants (logged).
    Object* ResolveParent(Object* pObject, const std::multimap<std::string, Object*>& newObjects);
    // An object Load made that the scene refused: kept until the scene goes
    // (other new objects may point at it) but out of every list.
    void KeepRefused(Object* pObject);

    ObjectMap m_Objects;
    GeomObject* m_pRoot;
    MaterialMap m_Materials;
    std::vector<Light*> m_Lights;
    Camera* m_pCurrentCamera = nullptr;
    bool m_bOwnsLightManager = true;
    CLightManager* m_pLightManager;
    D3DCOLOR m_AmbientColor = 0;
    std::map<std::string, std::function<void(bool)>> m_LoadHooks;
    COccluderManager* m_pOccluderManager;
    COctreeManager* m_pOctreeManager;
    RenderQueue m_RenderList;
    std::unordered_map<std::string, std::unique_ptr<ScenePack::Scene>> m_ParsedPacks;
    int m_nItemCount = 0;
    TuningControl* m_pTuning = nullptr;
    std::string m_Name;
    std::vector<std::string> m_NamePatterns;
    // Displaced materials and refused objects: meshes and other objects may
    // still point at them, so they live as long as the scene.
    std::vector<Material*> m_DisplacedMaterials;
    std::vector<Object*> m_RefusedObjects;
};
