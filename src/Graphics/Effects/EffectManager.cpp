/*
 * Finds effects in the XML files of a storage and keeps them up to date when the files change. The
 * first lookup scans the storage once; each file is then parsed for its name and condition
 * textures only, and its effect is built when first asked for. Lookups return plain pointers to
 * effects the manager's files own, which stay valid until the file is reloaded. UpdateEffectFiles
 * reloads changed files, drops the compiled effects and tells the observers, which register
 * themselves with the single manager when constructed.
 */
#include "Engine/EffectManager.h"

#include "Engine/EffectLoader.h"
#include "Engine/Log.h"
#include "Engine/Storage.h"
#include "Engine/StringUtils.h"

#include <pugixml.hpp>

#include <cstring>
#include <regex>

namespace
{
// Owned here; null before the first GetInstance and again after DestroyInstance.
EffectManager* g_pEffectManager = nullptr;

// Made with the first manager, after everything the manager's constructor
// made first (the main storage, the script context), so that a manager still
// alive at exit goes before them.
void RegisterExitOwner()
{
    static struct ExitOwner
    {
        // If the manager has already been destroyed the pointer is null, and deleting null does
        // nothing.
        ~ExitOwner() { EffectManager::DestroyInstance(); }
    } s_Owner;
}

// The whole file, from its start; null for an empty file. A file too large
// for an effect document is not read: null, with its size.
const void* FileBytes(Storage::IStorageFile* pFile, size_t* pSize)
{
    const uint32_t size = pFile->GetSize();
    if (size > EffectLoader::MaxDocumentBytes)
    {
        *pSize = size;
        return nullptr;
    }
    // EffectFile reads the same open file in Load and again in GetEffect, so the position has to
    // be set back.
    pFile->Seek(0);
    const void* pBytes = pFile->GetBuffer(size);
    *pSize = pBytes ? size : 0;
    return pBytes;
}

// A file larger than any effect document is read by nothing: it would only
// cost its readers' time.
bool IsTooLarge(size_t size, const std::string& fileName)
{
    if (size <= EffectLoader::MaxDocumentBytes)
        return false;
    LogPrintf(&g_Log, "Error: effect file %s is larger than %u bytes; not loaded\n", fileName.c_str(),
              static_cast<unsigned>(EffectLoader::MaxDocumentBytes));
    return true;
}

// Element names of effect documents ignore letter case, here as in the loader.
pugi::xml_node ChildNamed(const pugi::xml_node& parent, const char* pszName)
{
    // Without a match the result is an empty node, on which pugixml gives an empty value and no
    // children, so callers need no check of their own.
    for (pugi::xml_node child : parent.children())
        if (child.type() == pugi::node_element && _stricmp(child.name(), pszName) == 0)
            return child;
    return pugi::xml_node();
}

// As a meta effect when the bytes hold Lua blocks, else through the effect
// loader, whose messages are logged under the file name. False when the
// loader found no effect document.
bool LoadEffect(const void* pBytes, size_t size, const std::string& fileName, CLuaState* pLuaState, Effect* pEffect)
{
    pEffect->GetMetaText()->SetLuaState(pLuaState);
    pEffect->SetFileName(fileName);
    // A file over the limit arrives as a null pointer with its real size, so this has to come
    // before the bytes are used.
    if (IsTooLarge(size, fileName))
        return false;
    if (pEffect->SetMetaText(static_cast<const char*>(pBytes), static_cast<int>(size)))
        return true;
    EffectLoader loader;
    const bool bLoaded = loader.LoadFromMemory(pBytes, size, pEffect);
    LogEffectLoaderMessages(FormatString("Messages on load effect file %s:\n", fileName.c_str()), loader.GetMessages());
    return bLoaded;
}
} // namespace

void EffectUpdateManager::AddObserver(EffectUpdateObserver* pObserver)
{
    m_Observers.push_back(pObserver);
}

void EffectUpdateManager::RemoveObserver(EffectUpdateObserver* pObserver)
{
    m_Observers.remove(pObserver);
}

void EffectUpdateManager::NotifyObservers(const std::weak_ptr<Effect>& effect)
{
    // The loop runs over a copy, so a callback that adds or removes an observer does not disturb
    // the iteration. One added during the round is first called in the next.
    const std::list<EffectUpdateObserver*> observers = m_Observers;
    for (EffectUpdateObserver* pObserver : observers)
        pObserver->OnEffectUpdate(effect);
}

EffectUpdateObserver::EffectUpdateObserver()
{
    EffectManager::GetInstance(Storage::CMainStorage::GetInstance())->AddObserver(this);
}

// A copy has to register its own address, which copying the members would not do, so it goes
// through the default constructor.
EffectUpdateObserver::EffectUpdateObserver(const EffectUpdateObserver&) : EffectUpdateObserver()
{
}

EffectUpdateObserver::~EffectUpdateObserver()
{
    // Peeks instead of calling GetInstance, so an observer that outlives the manager does not
    // create a new one.
    if (EffectManager* pManager = EffectManager::PeekInstance())
        pManager->RemoveObserver(this);
}

EffectFile::EffectFile(const char* pszFileName, Storage::IStorage* pStorage, CLuaState* pLuaState)
    : m_pStorage(pStorage), m_pLuaState(pLuaState), m_FileName(pszFileName ? pszFileName : "")
{
    // The time is taken before the file is read, so a change made during loading is still noticed
    // by HasChanged.
    m_nFileTime = m_pStorage ? m_pStorage->GetFileTime(m_FileName.c_str()) : 0;
    Load();
}

EffectFile::~EffectFile()
{
    CloseFile();
}

void EffectFile::CloseFile()
{
    // m_pFile is only ever set through m_pStorage, so the storage is present whenever a file is
    // open.
    if (m_pFile)
        m_pStorage->CloseFile(m_pFile);
    m_pFile = nullptr;
}

// Reads the name and condition anew and drops the built effect, so the next GetEffect builds it
// again and weak pointers to the old one expire. The file time is not touched; HasChanged has
// already stored it.
void EffectFile::Load()
{
    // The file stays open: the effect is built from its bytes on first use.
    CloseFile();
    m_EffectName.clear();
    m_ConditionTextures.clear();
    m_pEffect.reset();
    m_pFile = m_pStorage ? m_pStorage->OpenFile(m_FileName.c_str()) : nullptr;
    if (!m_pFile)
    {
        LogPrintf(&g_Log, "Error: can't open effect file %s\n", m_FileName.c_str());
        return;
    }
    size_t size = 0;
    const void* pBytes = FileBytes(m_pFile, &size);
    if (IsTooLarge(size, m_FileName))
    {
        CloseFile();
        return;
    }
    pugi::xml_document document;
    // A meta effect's Lua may not be XML: what was read before it still holds
    // the Name and the Condition.
    document.load_buffer(pBytes, size, pugi::parse_default, pugi::encoding_auto);
    // pugixml's default parsing leaves out the XML declaration, comments and document type, so the
    // first child is the root element.
    const pugi::xml_node effect = document.first_child();
    m_EffectName = ChildNamed(effect, "Name").child_value();
    for (pugi::xml_node texture : ChildNamed(effect, "Condition").children())
        if (texture.type() == pugi::node_element && _stricmp(texture.name(), "Texture") == 0)
            m_ConditionTextures.push_back(texture.child_value());
}

std::weak_ptr<Effect> EffectFile::GetEffect()
{
    // An effect is kept even when loading fails, so the result is never empty and a bad file is
    // not tried again until Load resets it.
    if (!m_pEffect)
    {
        m_pEffect = std::make_shared<Effect>();
        size_t size = 0;
        const void* pBytes = m_pFile ? FileBytes(m_pFile, &size) : nullptr;
        LoadEffect(pBytes, size, m_FileName, m_pLuaState, m_pEffect.get());
    }
    return m_pEffect;
}

bool EffectFile::MatchesCondition(const std::vector<std::string>& textures) const
{
    return IsSameTextureSet(m_ConditionTextures, textures);
}

// Stores the new time, so a change is reported once and the caller has to reload then. A time of 0
// never counts as a change, which leaves the effect already loaded in place.
bool EffectFile::HasChanged()
{
    const int64_t time = m_pStorage ? m_pStorage->GetFileTime(m_FileName.c_str()) : 0;
    if (time == 0 || time == m_nFileTime)
        return false;
    m_nFileTime = time;
    return true;
}

// pStorage matters only for the call that creates the manager; later calls ignore it.
EffectManager* EffectManager::GetInstance(Storage::CMainStorage* pStorage)
{
    if (!g_pEffectManager)
    {
        g_pEffectManager = new EffectManager(pStorage ? pStorage : Storage::CMainStorage::GetInstance());
        RegisterExitOwner();
    }
    return g_pEffectManager;
}

EffectManager* EffectManager::PeekInstance()
{
    return g_pEffectManager;
}

void EffectManager::DestroyInstance()
{
    EffectManager* pManager = g_pEffectManager;
    // Cleared before the delete, so an observer destroyed along with the manager finds none
    // through PeekInstance and does not call into it.
    g_pEffectManager = nullptr;
    delete pManager;
}

EffectManager::EffectManager(Storage::CMainStorage* pStorage)
    : EffectManager(pStorage ? pStorage->GetResourceStorage() : static_cast<Storage::IStorage*>(nullptr))
{
}

EffectManager::EffectManager(Storage::IStorage* pStorage) : m_pStorage(pStorage)
{
    SetLuaLibraryStorage(pStorage);
    AddLuaLibraryPattern("?.lua");
    AddLuaLibraryPattern("?");
    m_LuaState.SetVariableTableName("Variable");
    m_LuaState.RegisterFunction(LuaPrintToLog, "PrintToLog");
    m_LuaState.RegisterFunction(LoadLuaLibraries, "require");
    m_LuaState.RegisterFunction(LuaPrint, "print");
}

EffectManager::~EffectManager()
{
    // Emptied in the destructor's body, while the Lua state and the effect files still exist.
    m_CompiledEffects.clear();
    // The library storage is shared by all managers, so it is reset only if it is still this
    // one's.
    if (GetLuaLibraryStorage() == m_pStorage)
        SetLuaLibraryStorage(nullptr);
}

void EffectManager::ScanEffectFiles()
{
    // Once: the effects handed out so far stay where they are.
    if (m_bScanned)
        return;
    m_bScanned = true;
    std::vector<std::string> names;
    if (m_pStorage)
        m_pStorage->FindFiles(".*\\.xml", &names);
    for (const std::string& name : names)
        m_EffectFiles.push_back(std::make_unique<EffectFile>(name.c_str(), m_pStorage, &m_LuaState));
}

// With a material set name the prefixed pattern is tried on all files before the plain one: set
// "winter" and pattern "Stone.*" look for "winter\.Stone.*" first. The expression must match the
// whole effect name, and the first file that also fits the textures wins.
Effect* EffectManager::FindEffect(const std::vector<std::string>& textures, const char* pszNamePattern)
{
    ScanEffectFiles();
    if (!pszNamePattern)
        return nullptr;
    std::vector<std::string> patterns;
    if (!m_MaterialSetName.empty())
        patterns.push_back(m_MaterialSetName + "\\." + pszNamePattern);
    patterns.push_back(pszNamePattern);
    for (const std::string& pattern : patterns)
    {
        std::regex expression;
        try
        {
            // The material set name is part of the expression, so special characters in it act as
            // such. Either pattern being malformed ends the search.
            expression = std::regex(pattern, std::regex::ECMAScript);
        }
        catch (const std::regex_error&)
        {
            LogPrintf(&g_Log, "Error: bad effect name pattern \"%s\"\n", pattern.c_str());
            return nullptr;
        }
        for (const std::unique_ptr<EffectFile>& file : m_EffectFiles)
            if (std::regex_match(file->GetEffectName(), expression) && file->MatchesCondition(textures))
                return file->GetEffect().lock().get();
    }
    return nullptr;
}

Effect* EffectManager::GetEffectByName(const char* pszName)
{
    ScanEffectFiles();
    if (!pszName)
        return nullptr;
    // Compares names exactly, the one with the set prefix first, and does not look at the
    // condition textures.
    for (const std::string& name : {m_MaterialSetName + "." + pszName, std::string(pszName)})
        for (const std::unique_ptr<EffectFile>& file : m_EffectFiles)
            if (file->GetEffectName() == name)
                return file->GetEffect().lock().get();
    return nullptr;
}

// The map owns the result, which is valid until the entry is replaced or UpdateEffectFiles empties
// the map.
Effect* EffectManager::FindCompiledEffect(const std::string& fileName, const CompiledEffectValues& values)
{
    auto it = m_CompiledEffects.find({fileName, values});
    return it == m_CompiledEffects.end() ? nullptr : it->second.get();
}

void EffectManager::AddCompiledEffect(const std::string& fileName, const CompiledEffectValues& values,
                                      const Effect& effect)
{
    // Copied before the entry it may replace goes.
    auto pCopy = std::make_unique<Effect>(effect);
    m_CompiledEffects[{fileName, values}] = std::move(pCopy);
}

void EffectManager::SetMaterialSetName(const std::string& name)
{
    if (!m_MaterialSetName.empty())
        LogPrintf(&g_Log, "EffectManager::SetMaterialSetName(): Material set name is already set. Loaded materials "
                          "won't be changed.\n");
    // The new name is used by later lookups even after the warning; effects already handed out
    // stay as they are.
    m_MaterialSetName = name;
}

// Builds an effect that belongs to the caller alone: it is not in the list of files, so
// UpdateEffectFiles does not reload it.
std::shared_ptr<Effect> EffectManager::LoadEffectFile(const char* pszName)
{
    Storage::IStorageFile* pFile = m_pStorage && pszName ? m_pStorage->OpenFile(pszName) : nullptr;
    if (!pFile)
    {
        LogPrintf(&g_Log, "Error: can't open effect file %s\n", pszName ? pszName : "");
        return nullptr;
    }
    auto pEffect = std::make_shared<Effect>();
    size_t size = 0;
    const void* pBytes = FileBytes(pFile, &size);
    // pszName is not null here, since without a name no file was opened.
    const bool bLoaded = LoadEffect(pBytes, size, pszName, &m_LuaState, pEffect.get());
    m_pStorage->CloseFile(pFile);
    return bLoaded ? pEffect : nullptr;
}

void EffectManager::UpdateEffectFiles()
{
    std::vector<EffectFile*> changed;
    for (const std::unique_ptr<EffectFile>& file : m_EffectFiles)
    {
        if (!file->HasChanged())
            continue;
        changed.push_back(file.get());
        LogPrintf(&g_Log, "Update effect file: %s\n", file->GetEffectName().c_str());
    }
    // All compiled effects go when any file has changed, and before the first reload, so an
    // observer called below cannot be given one made from the old files.
    if (!changed.empty())
        m_CompiledEffects.clear();
    for (EffectFile* pFile : changed)
    {
        pFile->Load();
        // GetEffect builds the effect right away, so observers receive one made from the new file.
        NotifyObservers(pFile->GetEffect());
    }
}
