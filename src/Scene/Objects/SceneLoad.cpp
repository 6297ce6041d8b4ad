/*
 * Builds materials, lights, geometry and cameras from a scene pack and hangs the objects in the
 * scene's tree. Parsing and loading meet in the cache m_ParsedPacks: a pack parsed ahead is taken
 * from there, otherwise Load parses it first. While a load runs, a loose-texture folder is
 * attached to the global storage chain. The build order is fixed, because geometry needs the
 * ambient colour and the lights, and parents are resolved once every object of the pack exists.
 * Objects the scene does not accept under their name are set aside.
 */
#include "Engine/Scene.h"

#include "Engine/Camera.h"
#include "Engine/DXUtil.h"
#include "Engine/GeomObject.h"
#include "Engine/Light.h"
#include "Engine/Log.h"
#include "Engine/Material.h"
#include "Engine/ScenePack.h"
#include "Engine/Storage.h"
#include "Engine/StringUtils.h"
#include "Engine/TexMap.h"

#include <windows.h>

#include <algorithm>
#include <list>
#include <map>

namespace
{
const size_t kMaxLoggedName = 200;

// The folder of the running program, with a trailing separator.
std::string ProgramFolder()
{
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // Zero means the call failed, and a result of MAX_PATH means the path was cut to fit; neither
    // can be used to derive a folder.
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    std::string folder(path, length);
    const size_t slash = folder.find_last_of("\\/");
    // The + 1 keeps the separator: "C:\Game\run.exe" has its last one at index 7, so the first 8
    // characters, "C:\Game\", are returned.
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

bool IsFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would also accept a
    // path that does not exist.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The loose-texture folder joins the end of the storage chain for one load
// and leaves it again, whatever happens in between.
class CTextureFolderStorage
{
public:
    explicit CTextureFolderStorage(const std::string& folder)
    {
        if (folder.empty() || !IsFolder(folder))
            return;
        m_Storage.SetRoot(folder.c_str());
        Storage::CMainStorage::GetInstance()->AddStorage(&m_Storage, false);
        m_bAdded = true;
    }
    // The storage chain is given the address of m_Storage, so a copy would carry m_bAdded for a
    // storage that was not added under its own address.
    CTextureFolderStorage(const CTextureFolderStorage&) = delete;
    CTextureFolderStorage& operator=(const CTextureFolderStorage&) = delete;
    ~CTextureFolderStorage()
    {
        if (m_bAdded)
            Storage::CMainStorage::GetInstance()->RemoveStorage(&m_Storage);
    }

private:
    Storage::CDiskStorage m_Storage;
    bool m_bAdded = false;
};
} // namespace

// Ambient settings of one pack, filled in LoadPack before the geometry is built. Alpha stays at 1
// because the pack's ambient colour is read as r, g and b only.
struct Scene::SceneEnvironment
{
    bool m_bHasAmbient = false;
    float r = 0, g = 0, b = 0, a = 1.0f;
    std::vector<std::string> m_ExcludedNames;

    D3DCOLOR GetAmbient() const
    {
        using DXUtil::ColourByte;
        return D3DCOLOR_ARGB(ColourByte(a), ColourByte(r), ColourByte(g), ColourByte(b));
    }
    bool IsExcluded(const std::string& name) const
    {
        return std::find(m_ExcludedNames.begin(), m_ExcludedNames.end(), name) != m_ExcludedNames.end();
    }
};

// Derives the loose-texture folder from the pack's name and from the storage that holds the pack.
// An empty result means there is no such folder, and CTextureFolderStorage then adds nothing.
std::string Scene::GetTextureFolder(const std::string& packName)
{
    if (packName.size() < 4)
        return std::string();
    // The last four characters are taken as the extension whatever they are: "ship.abc" gives
    // "ship.textures".
    const std::string folderName = packName.substr(0, packName.size() - 4) + ".textures";
    // The name comes from the caller's pack name: it may not lead out of the
    // folder the pack lies in.
    if (!Storage::CDiskStorage::IsNameInsideRoot(folderName.c_str()))
    {
        LogPrintf(&g_Log, "WARNING: texture folder of scene file %s refused: it lies outside the pack's folder\n",
                  EscapeForLog(packName, kMaxLoggedName).c_str());
        return std::string();
    }
    Storage::CMainStorage* pMain = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* pFile = pMain->OpenFile(packName.c_str());
    if (!pFile)
        return std::string();
    // The pack is opened just to learn which storage serves it, so the owner has to be asked for
    // before the file is closed.
    Storage::IStorage* pOwner = pMain->GetFileOwner(pFile);
    pMain->CloseFile(pFile);
    if (auto* pDisk = dynamic_cast<Storage::CDiskStorage*>(pOwner))
        return pDisk->GetRoot() + folderName;
    if (dynamic_cast<Storage::CResourceStorage*>(pOwner))
        return ProgramFolder() + folderName;
    // A pack inside a container file lies in no folder.
    return std::string();
}

// Parses a pack into the cache without building anything and returns its item count, the total for
// progress reports. Two images, three materials, four geometry objects, a camera and a light give
// 11. Zero is returned for a pack that fails to load and also for one without items; the latter is
// still cached.
int Scene::ParseSceneFile(const std::string& packName)
{
    m_nItemCount = 0;
    std::unique_ptr<ScenePack::Scene> pPack =
        LoadScenePack(Storage::CMainStorage::GetInstance(), packName.c_str(), nullptr);
    if (!pPack)
        return 0;
    m_nItemCount = pPack->textureimage_size() + pPack->material_size() + pPack->geomobject_size() +
                   pPack->camera_size() + pPack->light_size();
    m_ParsedPacks[packName] = std::move(pPack);
    return m_nItemCount;
}

void Scene::Load(const std::string& packName, CLoadingProgressHandler* pHandler)
{
    if (m_Name.empty())
        m_Name = packName;
    // Lives until Load returns, so the folder is in the chain during both parsing and building.
    CTextureFolderStorage textureFolder(GetTextureFolder(packName));

    auto it = m_ParsedPacks.find(packName);
    if (it == m_ParsedPacks.end())
    {
        ParseSceneFile(packName);
        // The parse adds its result to the map, so the lookup is repeated; if the name is still
        // missing, the parse failed.
        it = m_ParsedPacks.find(packName);
    }
    if (it == m_ParsedPacks.end())
    {
        LogPrintf(&g_Log, "FAILED to load scene file: %s\n", EscapeForLog(packName, kMaxLoggedName).c_str());
        return;
    }
    // The cache lets go of the pack whatever the load does with it.
    std::unique_ptr<ScenePack::Scene> pPack = std::move(it->second);
    // From here the local pPack owns the records. It has to outlive LoadPack, which keeps pointers
    // into them while it builds.
    m_ParsedPacks.erase(it);
    LoadPack(packName, *pPack, pHandler);
    // Gives the new objects their world matrices now, without waiting for the next frame.
    m_pRoot->UpdateHierarchy();
}

void Scene::LoadPack(const std::string& /*packName*/, ScenePack::Scene& pack, CLoadingProgressHandler* pHandler)
{
    int nItem = 0;
    // Reports the index before raising it: a pack of 11 items sends 0 to 10, so the handler does
    // not see the total itself as a position.
    auto report = [&]() {
        if (pHandler)
            pHandler->OnLoadingProgress(nItem, m_nItemCount);
        ++nItem;
    };

    TextureImageMap images;
    for (const ScenePack::TextureImage& image : pack.textureimage())
    {
        // Stores a pointer into the pack, not a copy. When two images share a name the later one
        // wins, yet both count as progress.
        images[image.name()] = &image;
        report();
    }

    for (const ScenePack::Material& record : pack.material())
    {
        RunLoadHooks(record.name(), true);
        Material* pMaterial = new Material(record, images, this);
        AddMaterial(pMaterial->GetName(), pMaterial);
        RunLoadHooks(record.name(), false);
        report();
    }

    // Read before the geometry, since each geometry object is checked against the ambient colour
    // and the list of excluded names as it is built.
    SceneEnvironment environment;
    if (pack.has_environment())
    {
        const ScenePack::Environment& record = pack.environment();
        if (record.has_ambient())
        {
            environment.m_bHasAmbient = true;
            environment.r = record.ambient().r();
            environment.g = record.ambient().g();
            environment.b = record.ambient().b();
            m_AmbientColor = environment.GetAmbient();
        }
        for (const std::string& name : record.ambientexcludedobject())
            environment.m_ExcludedNames.push_back(name);
    }

    // A multimap, because names in a pack may repeat and each object must still reach the tree or
    // the refused list.
    std::multimap<std::string, Object*> newObjects;
    std::vector<Light*> packLights;
    for (const ScenePack::Light& record : pack.light())
    {
        const std::string& name = record.object().name();
        RunLoadHooks(name, true);
        Light* pLight = new Light(record);
        newObjects.emplace(name, pLight);
        packLights.push_back(pLight);
        RunLoadHooks(name, false);
        report();
    }

    for (const ScenePack::GeomObject& record : pack.geomobject())
    {
        const std::string& name = record.object().name();
        RunLoadHooks(name, true);
        GeomObject* pObject = new GeomObject(record, this);
        RunLoadHooks(name, false);
        // An object on the exclusion list gets no override here, and neither does any object of a
        // pack without an ambient colour.
        if (environment.m_bHasAmbient && !environment.IsExcluded(name))
            pObject->SetAmbientOverride(m_AmbientColor);
        for (Light* pLight : packLights)
            if (pLight->IsObjectExcluded(name))
                pObject->AddExcludedLight(pLight);
        newObjects.emplace(name, pObject);
        report();
    }

    for (const ScenePack::Camera& record : pack.camera())
    {
        const std::string& name = record.object().name();
        RunLoadHooks(name, true);
        Camera* pCamera = new Camera(record);
        newObjects.emplace(name, pCamera);
        RunLoadHooks(name, false);
        report();
        // The first camera of the pack becomes current if the scene has none. This happens before
        // the scene has accepted it; KeepRefused corrects the choice if it is refused.
        if (!m_pCurrentCamera)
            m_pCurrentCamera = pCamera;
    }

    // Runs in name order, not pack order, so a child can be attached before its parent has a place
    // in the tree. That works because all objects of the pack exist by now.
    for (auto& entry : newObjects)
    {
        Object* pObject = entry.second;
        ResolveParent(pObject, newObjects)->AddChild(pObject);
        AddObject(pObject);
        // If the lookup by name yields another object, the scene did not take this one.
        if (FindObject(pObject->GetName()) != pObject)
            KeepRefused(pObject);
    }
}

// Picks the parent by name: first among the pack's objects, then in the scene, else the root.
// Suppose the new "b" is refused: "a", handled earlier, was hung under it and is moved to the root
// by KeepRefused, while "c", handled later, goes under the scene's own "b".
Object* Scene::ResolveParent(Object* pObject, const std::multimap<std::string, Object*>& newObjects)
{
    const std::string& parentName = pObject->GetParentName();
    Object* pParent = nullptr;
    auto it = newObjects.find(parentName);
    // A new object the scene refused is not part of it: the scene's own
    // object of that name takes its place.
    if (it != newObjects.end() &&
        std::find(m_RefusedObjects.begin(), m_RefusedObjects.end(), it->second) == m_RefusedObjects.end())
        pParent = it->second;
    else
        pParent = FindObject(parentName);
    if (!pParent)
        return m_pRoot;
    // A record naming itself, or a chain of records naming each other, would
    // make the tree a loop that every hierarchy pass follows for ever.
    for (Object* pAncestor = pParent; pAncestor; pAncestor = pAncestor->GetParent())
        if (pAncestor == pObject)
        {
            // If "a" and "b" name each other, "a" goes under "b" first; then "b" finds itself
            // above "a" and goes under the root. Without this fallback AddChild would refuse the
            // link and leave "b" outside the tree.
            LogPrintf(&g_Log, "Error: object \"%s\" names a parent below itself; it is placed under the root\n",
                      EscapeForLog(pObject->GetName(), kMaxLoggedName).c_str());
            return m_pRoot;
        }
    return pParent;
}

void Scene::KeepRefused(Object* pObject)
{
    if (Object* pParent = pObject->GetParent())
        pParent->RemoveChild(pObject);
    // Objects of the same pack that hung themselves under it stay in the
    // scene's tree.
    const std::vector<Object*> children = pObject->GetChildren();
    // Walks a copy, because AddChild removes each child from pObject's own list while the loop
    // runs.
    for (Object* pChild : children)
        m_pRoot->AddChild(pChild);
    // The scene's camera of that name stands in for a refused one.
    if (m_pCurrentCamera == pObject)
        m_pCurrentCamera = GetCamera(pObject->GetName());
    // ResolveParent searches this list, so objects handled later do not choose this one as their
    // parent.
    m_RefusedObjects.push_back(pObject);
}
