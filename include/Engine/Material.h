// A scene material: the surface every mesh part is drawn with. It carries the
// fixed-function colours, culling and alpha reference, up to eleven texture
// maps and its own copy of an effect chosen by the maps it carries (the
// embedded MaterialEffect). On top of the effect it keeps named DWORD
// overrides; those marked static feed the Lua text of a meta effect, so that
// one meta effect becomes a concrete effect per combination of values, shared
// between materials through the effect manager's compiled-effect cache. The
// only metadata it reads is a diffuse colour-mix mode, which switches it to
// the "MatDiffMix" effects.
//
// Everything that depends on the effect is done lazily: construction records
// the data and marks the material dirty, and whatever needs the effect brings
// it up to date first.
#pragma once

#include "Engine/EffectUpdateObserver.h"
#include "Engine/LuaState.h"
#include "Engine/MaterialEffect.h"

#include <nlohmann/json.hpp>

#include <d3d9.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CSceneTextureCache;
class TuningControl;
namespace ScenePack
{
class Material;
}

class Material : public EffectUpdateObserver
{
public:
    struct VariableOverride
    {
        // The technique's variable once bound, or one of the material's own
        // for a static value set before any binding.
        EffectVariablePtr variable;
        bool bStatic = false;
        DWORD value = 0;
        bool bOwnVariable = false;
        // Set through SetVariable: the value is the material's, not a default.
        bool bValueSet = false;
    };

    // White diffuse and ambient, everything else zero; two-sided.
    Material();
    // From a pack's record: colours, flags, metadata and maps (through the
    // scene's texture cache and the pack's images). No effect is chosen yet.
    Material(const ScenePack::Material& record, const TextureImageMap& images, CSceneTextureCache* pScene);
    // A copy under a new name, with its own copy of the effect, its own maps
    // (sharing the textures) and its own overrides.
    Material(const Material& source, const std::string& newName);
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;
    ~Material() override;

    // E_FAIL with nothing set when the material has no usable effect.
    HRESULT Apply(IDirect3DDevice9* pDevice, int pass);
    int GetPassCount();
    // Whether a pass of the technique chosen so far needs tangents (no update).
    bool HasFlaggedPass() const { return m_Effect.HasFlaggedPass(); }
    void UpdateEffect();
    Technique* GetTechnique();
    Technique* GetAmbientTechnique();

    void SetVariable(const char* pszName, DWORD value);
    void BindVariables();
    // Binds the tunable components of the chosen technique under the prefix,
    // in place of the material's earlier bindings. The bindings go with the
    // material: the tuning control must outlive it.
    void RegisterTuningVariables(TuningControl* pTuning, const std::string& prefix);
    const std::map<std::string, VariableOverride>& GetVariableOverrides() const { return m_Overrides; }
    const LuaVariableMap& GetLuaVariables() const { return m_LuaVariables; }

    void SetMapFrameRate(unsigned framesPerSecond, int mapSlot) { m_Effect.SetMapFrameRate(framesPerSecond, mapSlot); }
    void SetMapPresent(int slot, bool bPresent);
    bool IsMapPresent(int slot) const { return m_Effect.IsMapPresent(slot); }
    bool HasAlphaMap() const { return m_Effect.HasAlphaMap(); }
    unsigned GetPresentMapsMask() const { return m_Effect.GetPresentMapsMask(); }
    void SetEffectPattern(const char* pszPattern);
    void SetAmbientEffectPattern(const char* pszPattern);
    bool IsOmniPass() const { return m_Effect.IsOmniPass(); }
    const std::string& GetEffectPattern() const { return m_Effect.GetEffectPattern(); }
    CTimer* GetTimer() { return m_Effect.GetTimer(); }
    bool SelectTechniqueByName(const char* pszName) { return m_Effect.SelectTechniqueByName(pszName); }
    // The map of a slot 0 to 10.
    Map* GetMap(int slot) const { return m_Effect.GetMap(slot); }
    DiffuseMap* GetDiffuseMap() { return m_Effect.GetDiffuseMap(); }
    DiffuseAlphaMap* GetDiffuseAlphaMap() { return m_Effect.GetDiffuseAlphaMap(); }
    MaterialEffect& GetEffect() { return m_Effect; }
    const MaterialEffect& GetEffect() const { return m_Effect; }

    void SetAlphaRef(DWORD alphaRef) { m_AlphaRef = alphaRef; }
    DWORD GetAlphaRef() const { return m_AlphaRef; }
    // A copy: meshes and the hearth keep names of their own.
    std::string GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    const D3DMATERIAL9& GetD3DMaterial() const { return m_D3DMaterial; }
    void SetD3DMaterial(const D3DMATERIAL9& material) { m_D3DMaterial = material; }
    bool IsTwoSided() const { return m_bTwoSided; }
    void SetTwoSided(bool bTwoSided) { m_bTwoSided = bTwoSided; }
    bool IsDirty() const { return m_bDirty; }
    const nlohmann::json& GetMetadata() const { return m_Metadata; }

    // Steps of UpdateEffect.
    void ApplyDiffuseMixMode();
    void CompileMetaEffect();

    void OnEffectUpdate(const std::weak_ptr<Effect>& effect) override;

    void DumpToLog() const;
    // Map types that loading skips; a type never set counts as enabled.
    static void EnableMapType(MapId::Value id, bool bEnable);
    static bool IsMapTypeEnabled(MapId::Value id);

private:
    void CopyFrom(const Material& source);
    // After a set-up: overrides bound to an earlier technique bind again.
    void ReleaseTechniqueVariables();
    VariableOverride& StaticOverride(const std::string& name);
    void DumpCompiledMetaEffect();
    void UnbindTuning();

    D3DMATERIAL9 m_D3DMaterial;
    std::string m_Name;
    bool m_bTwoSided = true;
    MaterialEffect m_Effect;
    DWORD m_AlphaRef = 0;
    std::map<std::string, VariableOverride> m_Overrides;
    LuaVariableMap m_LuaVariables;
    bool m_bDirty = true;
    nlohmann::json m_Metadata;
    // Where the material's tuning bindings are and their names; a copy of
    // the material has none.
    TuningControl* m_pTuning = nullptr;
    std::vector<std::string> m_TuningNames;
};

// Writes every expanded meta effect into "CompiledMetaEffects" beside the log
// (off at start).
void SetDumpCompiledMetaEffects(bool bDump);
