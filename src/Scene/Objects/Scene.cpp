/*
 * Holds the objects, materials and lights of a scene by name and connects them to the managers
 * that draw, light, occlude and cull them. AddObject links an object to the managers its type
 * needs, and RemoveObject undoes these links. The scene deletes what is still registered when it
 * is destroyed. Octree calls are passed on to the octree manager, whose tree reflects the objects
 * present at the last BuildOctree. Tuning connects named values to lights and materials through
 * callbacks.
 */
#include "Engine/Scene.h"

#include "Engine/Camera.h"
#include "Engine/ControlledCamera.h"
#include "Engine/GeomObject.h"
#include "Engine/Light.h"
#include "Engine/Log.h"
#include "Engine/Material.h"
#include "Engine/Mesh.h"
#include "Engine/Occluders.h"
#include "Engine/Octree.h"
#include "Engine/ScenePack.h"
#include "Engine/TuningControl.h"

#include <algorithm>
#include <regex>

namespace
{
bool MatchesWhole(const std::string& text, const std::string& expression)
{
    try
    {
        // The whole text has to match: "Box" does not accept "Box01", but "Box.*" does.
        return std::regex_match(text, std::regex(expression, std::regex::ECMAScript));
    }
    catch (const std::regex_error&)
    {
        LogPrintf(&g_Log, "Error: bad regular expression \"%s\"\n", expression.c_str());
        return false;
    }
}

// Every object and material walk compiles its expression once.
template <class TMap, class TFn> void ForEachMatching(TMap& map, const std::string& expression, const TFn& fn)
{
    std::regex pattern;
    try
    {
        pattern = std::regex(expression, std::regex::ECMAScript);
    }
    catch (const std::regex_error&)
    {
        LogPrintf(&g_Log, "Error: bad regular expression \"%s\"\n", expression.c_str());
        // With a bad expression fn is not called at all.
        return;
    }
    // fn must not remove the entry it is given, for instance through RemoveObject, because the
    // loop still stands on it.
    for (auto& entry : map)
        if (std::regex_match(entry.first, pattern))
            fn(entry.second);
}
} // namespace

std::string MakeTuningName(const std::string& name)
{
    std::string result = name;
    // Dots separate the levels of a tuning name, so "Lamp 1.a" becomes "Lamp_1_a". Names that
    // differ only in these characters end up the same.
    std::replace(result.begin(), result.end(), ' ', '_');
    std::replace(result.begin(), result.end(), '.', '_');
    return result;
}

Scene::Scene(IDirect3DDevice9* pDevice)
    : CSceneTextureCache(pDevice), m_pRoot(new GeomObject("SceneRoot")), m_pLightManager(new CLightManager),
      m_pOccluderManager(new COccluderManager), m_pOctreeManager(new COctreeManager(this))
{
}

Scene::~Scene()
{
    // Each entry is deleted on its own, so one object or material must not be registered under two
    // names.
    for (auto& entry : m_Objects)
        delete entry.second;
    for (Object* pObject : m_RefusedObjects)
        delete pObject;
    for (auto& entry : m_Materials)
        delete entry.second;
    for (Material* pMaterial : m_DisplacedMaterials)
        delete pMaterial;
    // A manager handed in through SetLightManager belongs to the caller and is left alone.
    if (m_bOwnsLightManager)
        delete m_pLightManager;
    // The root is not in m_Objects and needs its own delete.
    delete m_pRoot;
    delete m_pOccluderManager;
    delete m_pOctreeManager;
}

Material* Scene::GetMaterial(const std::string& name)
{
    auto it = m_Materials.find(name);
    return it == m_Materials.end() ? nullptr : it->second;
}

void Scene::AddMaterial(const std::string& name, Material* pMaterial)
{
    // A new name yields a null entry here. A replaced material is not deleted but kept until the
    // scene ends, so pointers given out earlier stay valid.
    Material*& pEntry = m_Materials[name];
    if (pEntry && pEntry != pMaterial)
        m_DisplacedMaterials.push_back(pEntry);
    pEntry = pMaterial;
}

Material* Scene::GetMaterialByIndex(int index)
{
    auto it = m_Materials.begin();
    // The index must lie within the map, as nothing checks it. It follows the map's order, so
    // adding a material can shift it.
    std::advance(it, index);
    return it->second;
}

bool Scene::MatchesNamePattern(const std::string& name)
{
    for (const std::string& pattern : m_NamePatterns)
        if (MatchesWhole(name, pattern))
            return true;
    return false;
}

void Scene::AddNamePattern(const std::string& regex)
{
    m_NamePatterns.push_back(regex);
}

void Scene::AddObject(Object* pObject)
{
    if (!pObject)
        return;
    const std::string& name = pObject->GetName();
    // A second object of the same name is turned down before anything is linked, and the first one
    // stays.
    if (m_Objects.count(name))
    {
        LogPrintf(&g_Log, "ERROR: object \"%s\" already exists in the scene!\n", name.c_str());
        return;
    }
    m_Objects[name] = pObject;

    // "bb_tree" becomes a billboard, and "bb2_tree" one without the axis setting. The flag must be
    // set before BuildOctree, which leaves billboards out of the static objects.
    if (name.compare(0, 3, "bb_") == 0)
        pObject->SetBillboard();
    else if (name.compare(0, 4, "bb2_") == 0)
    {
        pObject->SetBillboard();
        pObject->ClearAxisBillboard();
    }
    if (!pObject->GetParent())
        m_pRoot->AddChild(pObject);

    if (pObject->GetType() == ObjectType::GeomObject)
    {
        GeomObject* pGeom = static_cast<GeomObject*>(pObject);
        // Meshes must be present by now: an object without them gets no place in the render list
        // and is not linked to the occluder manager.
        if (pGeom->GetMeshCount() > 0)
        {
            m_RenderList.Add(pGeom);
            for (size_t m = 0; m < pGeom->GetMeshCount(); ++m)
                pGeom->GetMesh(static_cast<unsigned>(m))->SetOccluderManager(m_pOccluderManager);
            // The word may stand anywhere in the name, with this exact case. Such an object only
            // supplies a shape that hides others and is not shown itself.
            if (name.find("Occluder") != std::string::npos)
            {
                m_pOccluderManager->AddOccluder(pGeom);
                pGeom->SetVisible(false, false);
                pGeom->ClearOcclusionTest();
            }
        }
    }
    else if (pObject->GetType() == ObjectType::Light)
    {
        Light* pLight = static_cast<Light*>(pObject);
        // The light gets its device before it is enabled, and slots are renumbered once it is in
        // the manager's list.
        pLight->SetDevice(GetDevice());
        pLight->Enable();
        m_pLightManager->AddLight(pLight);
        m_pLightManager->RenumberSlots();
        m_Lights.push_back(pLight);
    }
}

void Scene::RemoveObject(Object* pObject)
{
    if (!pObject)
        return;
    // The search goes by pointer, so another object under the same name is left in place. The
    // links below are undone even if the object is not in the map. It is not deleted here; from
    // now on it belongs to the caller.
    auto it = std::find_if(m_Objects.begin(), m_Objects.end(),
                           [pObject](const ObjectMap::value_type& entry) { return entry.second == pObject; });
    if (it != m_Objects.end())
        m_Objects.erase(it);
    if (Object* pParent = pObject->GetParent())
        pParent->RemoveChild(pObject);
    // The current camera is a plain pointer and would dangle once the caller deletes the object.
    if (m_pCurrentCamera == pObject)
        m_pCurrentCamera = nullptr;

    if (pObject->GetType() == ObjectType::GeomObject)
    {
        GeomObject* pGeom = static_cast<GeomObject*>(pObject);
        m_RenderList.Remove(pGeom);
        m_pOccluderManager->RemoveOccluder(pGeom);
        m_pOctreeManager->RemoveStaticObject(pGeom);
        // Links are cleared only if they still lead to this scene's managers, so one set by
        // another owner survives.
        if (pGeom->GetOctreeManager() == m_pOctreeManager)
            pGeom->SetOctreeManager(nullptr);
        for (size_t m = 0; m < pGeom->GetMeshCount(); ++m)
        {
            Mesh* pMesh = pGeom->GetMesh(static_cast<unsigned>(m));
            if (pMesh->GetOccluderManager() == m_pOccluderManager)
                pMesh->SetOccluderManager(nullptr);
        }
    }
    else if (pObject->GetType() == ObjectType::Light)
    {
        Light* pLight = static_cast<Light*>(pObject);
        // The scene and the light manager keep separate lists, and the light has to leave both
        // before the slots are renumbered.
        m_Lights.erase(std::remove(m_Lights.begin(), m_Lights.end(), pLight), m_Lights.end());
        std::vector<Light*>& managed = m_pLightManager->GetLights();
        managed.erase(std::remove(managed.begin(), managed.end(), pLight), managed.end());
        m_pLightManager->RenumberSlots();
    }
}

Object* Scene::GetObject(const std::string& name, int type)
{
    auto it = m_Objects.find(name);
    if (it == m_Objects.end())
        return nullptr;
    // ObjectType::Object accepts any type; otherwise a mismatch gives null. The typed getters
    // below rely on this for their casts.
    return type == ObjectType::Object || it->second->GetType() == type ? it->second : nullptr;
}

GeomObject* Scene::GetGeomObject(const std::string& name)
{
    return static_cast<GeomObject*>(GetObject(name, ObjectType::GeomObject));
}

Camera* Scene::GetCamera(const std::string& name)
{
    return static_cast<Camera*>(GetObject(name, ObjectType::Camera));
}

Light* Scene::GetLight(const std::string& name)
{
    return static_cast<Light*>(GetObject(name, ObjectType::Light));
}

void Scene::ForEachObject(const std::string& regex, const std::function<void(Object*)>& fn)
{
    ForEachMatching(m_Objects, regex, fn);
}

void Scene::ForEachMaterial(const std::string& regex, const std::function<void(Material*)>& fn)
{
    ForEachMatching(m_Materials, regex, fn);
}

void Scene::ForEachMaterial(const std::string& regex, void (*pfn)(Material*))
{
    ForEachMatching(m_Materials, regex, pfn);
}

void Scene::AddLoadHook(const std::string& regex, const std::function<void(bool)>& fn)
{
    // The expression is the key, so a second hook with the same text replaces the first.
    m_LoadHooks[regex] = fn;
}

void Scene::RunLoadHooks(const std::string& itemName, bool bBefore)
{
    for (auto& entry : m_LoadHooks)
        if (MatchesWhole(itemName, entry.first))
            entry.second(bBefore);
}

void Scene::SetLightManager(CLightManager* pManager)
{
    // The old manager may be deleted before the new one is used, so pManager must not be the one
    // the scene owns. It must not be null either.
    if (m_bOwnsLightManager)
        delete m_pLightManager;
    m_bOwnsLightManager = false;
    m_pLightManager = pManager;
    // The new manager starts without the scene's lights, so they are handed over again before
    // numbering.
    for (Light* pLight : m_Lights)
        m_pLightManager->AddLight(pLight);
    m_pLightManager->RenumberSlots();
}

void Scene::EnableAllLights()
{
    for (Light* pLight : m_Lights)
        pLight->Enable();
    // One renumbering after the loop covers all the lights.
    m_pLightManager->RenumberSlots();
}

void Scene::DisableAllLights()
{
    for (Light* pLight : m_Lights)
        pLight->Disable();
    m_pLightManager->RenumberSlots();
}

void Scene::UseControlledCamera()
{
    m_pCurrentCamera = CControlledCamera::GetInstance(m_pCurrentCamera);
}

void Scene::RegisterTuning(TuningControl* pTuning, const std::string& prefix)
{
    // Kept so that OnEffectUpdate can register the materials again.
    m_pTuning = pTuning;
    RegisterLightTuning(prefix, pTuning);
    RegisterMaterialTuning(prefix, pTuning);
}

void Scene::RegisterLightTuning(const std::string& prefix, TuningControl* pTuning)
{
    for (Light* pLight : m_Lights)
    {
        // With the prefix "Scene." a light named "Lamp 1" gets names such as "Scene.Lamp_1.Range".
        const std::string base = prefix + MakeTuningName(pLight->GetName()) + ".";
        const D3DLIGHT9& d3dLight = pLight->GetD3DLight();
        // The light's present settings are passed along with the names, before the callbacks are
        // bound.
        pTuning->GetValue(base + "AttenuationConst", d3dLight.Attenuation0);
        pTuning->GetValue(base + "AttenuationLinear", d3dLight.Attenuation1);
        pTuning->GetValue(base + "AttenuationQuadratic", d3dLight.Attenuation2);
        pTuning->GetValue(base + "Range", pLight->GetCullingRange());
        pTuning->GetValue(base + "Enable", 1.0f);
        // The callbacks hold the raw light pointer, so the light must exist for as long as they
        // can be called.
        pTuning->Bind(base + "AttenuationConst", base + "AttenuationLinear", base + "AttenuationQuadratic",
                      [pLight](float a0, float a1, float a2) { pLight->SetAttenuation(a0, a1, a2); });
        pTuning->Bind(base + "Range", [pLight](float range) { pLight->SetCullingRange(range); });
        pTuning->Bind(base + "ShaderAttenuationSmooth",
                      [pLight](float smooth) { pLight->SetShaderAttenuationSmooth(smooth); });
        pTuning->Bind(base + "Enable", [pLight](float on) {
            // Tuning values are floats, so the switch is on above 0.5.
            if (on > 0.5f)
                pLight->Enable();
            else
                pLight->Disable();
        });

        const std::string colour = base + "Color";
        // One colour drives both diffuse and specular; the values passed here come from the
        // diffuse colour.
        pTuning->GetValue(colour + ".r", d3dLight.Diffuse.r);
        pTuning->GetValue(colour + ".g", d3dLight.Diffuse.g);
        pTuning->GetValue(colour + ".b", d3dLight.Diffuse.b);
        pTuning->Bind(colour + ".r", colour + ".g", colour + ".b", [pLight](float r, float g, float b) {
            pLight->SetDiffuse(r, g, b);
            pLight->SetSpecular(r, g, b);
        });
    }
}

void Scene::RegisterMaterialTuning(const std::string& prefix, TuningControl* pTuning)
{
    for (auto& entry : m_Materials)
        entry.second->RegisterTuningVariables(pTuning, prefix + "Materials." + MakeTuningName(entry.first) + ".");
    // "Scene.Materials.bump_stone_wall.Gloss" maps to "BumpMaterials.stone.Gloss". Materials that
    // share the word after "bump_" therefore share their values.
    pTuning->AddRenameRule(".*Materials\\.[Bb]ump_(.+?)_.+\\.(.+)", "BumpMaterials.\\1.\\2");
}

void Scene::OnEffectUpdate(const std::weak_ptr<Effect>& /*effect*/)
{
    // Nothing happens until RegisterTuning has supplied a control.
    if (!m_pTuning)
        return;
    m_pTuning->NotifyAll();
    // These names agree with the earlier ones when RegisterTuning was also given "Scene." as its
    // prefix.
    RegisterMaterialTuning("Scene.", m_pTuning);
}

void Scene::BuildOctree(int mode, int depth)
{
    // Call this after the objects are added; those added later are not culled until the next
    // build.
    m_pOctreeManager->CollectAndBuild(mode, depth);
}

void Scene::RemoveStaticObject(GeomObject* pObject)
{
    m_pOctreeManager->RemoveStaticObject(pObject);
}

void Scene::RemoveStaticObject(Object* pObject)
{
    m_pOctreeManager->RemoveStaticObject(pObject);
}

void Scene::AddExcludedStaticObject(GeomObject* pObject)
{
    // Exclusions have to be made before BuildOctree to have an effect on it.
    m_pOctreeManager->AddExcludedStaticObject(pObject);
}

void Scene::AddExcludedStaticObject(const std::string& name)
{
    m_pOctreeManager->AddExcludedStaticObject(name);
}

void Scene::SetOctreeCulling(bool bOn)
{
    m_pOctreeManager->SetCullingEnabled(bOn);
}

void Scene::CullStaticObjects()
{
    // Uses the current frustum planes, so the camera has to be set up first.
    m_pOctreeManager->Cull();
}

int Scene::CountCulledStaticObjects() const
{
    return m_pOctreeManager->CountCulled();
}

void Scene::EnableOcclusion()
{
    m_pOccluderManager->SetEnabled(true);
}

void Scene::DisableOcclusion()
{
    // Adding another occluder later switches occlusion on again.
    m_pOccluderManager->SetEnabled(false);
}

void Scene::DrawOctreeDebug()
{
    m_pOctreeManager->DrawDebug();
}

void Scene::DumpStaticObjects()
{
    m_pOctreeManager->DumpStaticObjects();
}
