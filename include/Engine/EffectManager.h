// The owner of the effect library: it knows every effect description file by
// its Name and Condition from a quick scan, builds an effect when it is first
// asked for, finds the effect a material should use for its set of texture
// maps, keeps the Lua interpreter in which meta effects expand, caches the
// effects built from meta effects per set of variable values, and tells its
// observers when an effect was rebuilt from a changed file.
//
// The program's manager reads effect files and Lua libraries from the
// program's own resources only: its texts run scripts and compile shaders, so
// nothing placed in a folder beside the program can reach them.
#pragma once

#include "Engine/Effect.h"
#include "Engine/EffectUpdateObserver.h"
#include "Engine/LuaState.h"

#include <windows.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Storage
{
class IStorage;
class IStorageFile;
class CMainStorage;
} // namespace Storage

class EffectUpdateManager
{
public:
    virtual ~EffectUpdateManager() = default;

    // An observer added twice is told twice.
    virtual void AddObserver(EffectUpdateObserver* pObserver);
    // Removes every registration of the observer.
    virtual void RemoveObserver(EffectUpdateObserver* pObserver);
    // In registration order. An observer may add or remove observers meanwhile;
    // the ones registered when the call began are told.
    virtual void NotifyObservers(const std::weak_ptr<Effect>& effect);

private:
    std::list<EffectUpdateObserver*> m_Observers;
};

// One effect description file of the storage: its Name and Condition from a
// quick scan, the effect built from it on first use.
class EffectFile
{
public:
    // Scans the file.
    EffectFile(const char* pszFileName, Storage::IStorage* pStorage, CLuaState* pLuaState);
    EffectFile(const EffectFile&) = delete;
    EffectFile& operator=(const EffectFile&) = delete;
    ~EffectFile();

    // (Re)reads Name and Condition and drops the built effect. A file that
    // cannot be opened or is no effect document gets an empty name and no
    // condition.
    void Load();
    // Built on first use; an effect without techniques when its file could
    // not be opened or loaded. Meta effects stay unbuilt here.
    std::weak_ptr<Effect> GetEffect();

    const std::string& GetFileName() const { return m_FileName; }
    const std::string& GetEffectName() const { return m_EffectName; }
    const std::vector<std::string>& GetConditionTextures() const { return m_ConditionTextures; }
    // The textures are the condition's, as a set that may hold a name more
    // than once.
    bool MatchesCondition(const std::vector<std::string>& textures) const;
    // Whether the storage reports a newer modification time than at the last
    // look; always false for files whose storage keeps no times (resources).
    bool HasChanged();

private:
    void CloseFile();

    Storage::IStorage* m_pStorage;
    Storage::IStorageFile* m_pFile = nullptr;
    CLuaState* m_pLuaState;
    std::string m_FileName;
    std::string m_EffectName;
    std::vector<std::string> m_ConditionTextures;
    std::shared_ptr<Effect> m_pEffect;
    int64_t m_nFileTime = 0;
};

// The values a meta effect was expanded for.
typedef std::map<std::string, DWORD> CompiledEffectValues;

struct CompiledEffectKey
{
    std::string fileName;
    CompiledEffectValues values;

    // By file name, then by the values as sorted (name, value) sequences.
    bool operator<(const CompiledEffectKey& other) const
    {
        return fileName != other.fileName ? fileName < other.fileName : values < other.values;
    }
};

class EffectManager : public EffectUpdateManager
{
public:
    // The program's manager, reading only the resources of the given main
    // storage; made on the first call (later storages are ignored).
    static EffectManager* GetInstance(Storage::CMainStorage* pStorage);
    static EffectManager* PeekInstance();
    // Deletes the manager; the pointer is cleared first.
    static void DestroyInstance();

    // Reads effect files and Lua libraries from the main storage's resources.
    explicit EffectManager(Storage::CMainStorage* pStorage);
    // Reads them from exactly this storage (tools and tests).
    explicit EffectManager(Storage::IStorage* pStorage);
    EffectManager(const EffectManager&) = delete;
    EffectManager& operator=(const EffectManager&) = delete;
    ~EffectManager() override;

    // The first effect (in storage order) whose name the pattern (ECMAScript,
    // whole name, letter case counts) matches and whose condition is exactly
    // these textures; with a material set name, names of the set are tried
    // first over all files. Null when none fits. The effect lives as long as
    // the manager, unless its file is rebuilt.
    Effect* FindEffect(const std::vector<std::string>& textures, const char* pszNamePattern);
    // By exact name, the material set's form first; null when none.
    Effect* GetEffectByName(const char* pszName);

    // Meta effects built for one set of values. Add stores a copy, replacing
    // one of the same key.
    Effect* FindCompiledEffect(const std::string& fileName, const CompiledEffectValues& values);
    void AddCompiledEffect(const std::string& fileName, const CompiledEffectValues& values, const Effect& effect);

    // A prefix of effect names tried first by FindEffect.
    void SetMaterialSetName(const std::string& name);
    // One file outside the scanned list; null when it could not be loaded.
    std::shared_ptr<Effect> LoadEffectFile(const char* pszName);
    // Rebuilds the files whose storage reports them changed, empties the
    // compiled-effect cache when any did, and tells the observers.
    void UpdateEffectFiles();
    // Lists every ".xml" name of the storage and scans it, once: the lookups
    // call it themselves.
    void ScanEffectFiles();

    CLuaState* GetLuaState() { return &m_LuaState; }
    size_t GetEffectFileCount() const { return m_EffectFiles.size(); }

private:
    std::vector<std::unique_ptr<EffectFile>> m_EffectFiles;
    bool m_bScanned = false;
    Storage::IStorage* m_pStorage;
    CLuaState m_LuaState;
    std::map<CompiledEffectKey, std::unique_ptr<Effect>> m_CompiledEffects;
    std::string m_MaterialSetName;
};
