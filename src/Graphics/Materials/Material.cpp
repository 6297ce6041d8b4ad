/*
 * Keeps a material's colours, render flags, metadata and variable overrides, and brings them to
 * the device through the effect it owns. Changes that affect the effect raise m_bDirty, and the
 * next Apply or getter runs UpdateEffect, which selects an effect, expands its script if it has
 * one and sets up a technique. Apply then writes the override values into that technique and
 * applies one pass. An override that the script reads is static: changing it forces a new
 * expansion, while other overrides are simply bound again.
 */
#include "Engine/Material.h"

#include "Engine/DeviceStateManager.h"
#include "Engine/EffectManager.h"
#include "Engine/Log.h"
#include "Engine/ScenePack.h"
#include "Engine/Storage.h"
#include "Engine/StringUtils.h"
#include "Engine/TuningControl.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Read by CompileMetaEffect, which then also writes each fresh expansion to a file.
bool g_bDumpCompiledMetaEffects = false;

// A script that names new variables on every run would never settle.
const int kMaxExpansionRuns = 64;

// Holds only the types that were switched explicitly. Being a local static, the table is built on
// first use and is ready even for calls made during static initialisation.
std::map<MapId::Value, bool>& MapTypeTable()
{
    static std::map<MapId::Value, bool> s_Table;
    return s_Table;
}

// The numbers reach the effect as MatDiffMixType. Names must match exactly, so "add" is not found.
const std::map<std::string, DWORD>& MixModes()
{
    static const std::map<std::string, DWORD> s_Modes = {
        {"MULTIPLY", 1}, {"OVERLAY", 2}, {"ADD", 3}, {"COLOR", 4}, {"SCREEN", 5}};
    return s_Modes;
}

EffectManager* Manager()
{
    return EffectManager::GetInstance(Storage::CMainStorage::GetInstance());
}

// The name as a regular expression that matches it alone (material names may
// hold any character).
std::string EscapeForRegex(const std::string& name)
{
    std::string escaped;
    for (const char c : name)
    {
        // strchr also finds the terminating zero of its list, so a zero character in a name must
        // be excluded first. "a.b" becomes "a\.b".
        if (c != '\0' && std::strchr("\\^$.|?*+()[]{}", c))
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace

void SetDumpCompiledMetaEffects(bool bDump)
{
    g_bDumpCompiledMetaEffects = bDump;
}

Material::Material() : m_Effect(this)
{
    std::memset(&m_D3DMaterial, 0, sizeof(m_D3DMaterial));
    m_D3DMaterial.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    m_D3DMaterial.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
}

// Takes colours, flags and maps from the pack record. The effect itself is not chosen here;
// m_bDirty leaves that to the first use.
Material::Material(const ScenePack::Material& record, const TextureImageMap& images, CSceneTextureCache* pScene)
    : m_Effect(this)
{
    std::memset(&m_D3DMaterial, 0, sizeof(m_D3DMaterial));
    m_Name = record.name();
    m_D3DMaterial.Diffuse = CopyScenePackColor(record.diffuse());
    m_D3DMaterial.Ambient = CopyScenePackColor(record.ambient());
    m_D3DMaterial.Specular = CopyScenePackColor(record.specular());
    m_D3DMaterial.Emissive = CopyScenePackColor(record.emissive());
    m_D3DMaterial.Power = record.power();
    if (record.has_metadata())
    {
        // Pack data: a text that does not parse is reported, not thrown.
        m_Metadata = nlohmann::json::parse(record.metadata(), nullptr, false);
        if (m_Metadata.is_discarded())
        {
            LogPrintf(&g_Log, "Error: metadata of material %s is not valid JSON; it is ignored.\n", m_Name.c_str());
            // Replaced by null, so that later is_object tests skip it like missing metadata.
            m_Metadata = nullptr;
        }
    }
    m_AlphaRef = record.has_alpharef() ? static_cast<DWORD>(record.alpharef()) : 0;
    m_bTwoSided = record.has_twosided() && record.twosided();
    m_Effect.LoadMaps(record, images, pScene);
    m_bDirty = true;
}

// CopyFrom also takes over the source's name and, inside the effect, its owner pointer, so both
// are set again afterwards. Selecting the effect anew gives the copy techniques of its own.
Material::Material(const Material& source, const std::string& newName) : EffectUpdateObserver(), m_Effect(this)
{
    CopyFrom(source);
    if (!m_Effect.GetDevice())
        m_Effect.SetDevice(CDeviceStateManager::GetInstance()->GetDevice());
    m_Effect.SetOwner(this);
    m_Effect.SelectEffect();
    m_Effect.ResetMapSlots();
    m_Name = newName;
    m_bDirty = true;
}

// Without this the tuning control would keep callbacks into a destroyed material.
Material::~Material()
{
    UnbindTuning();
}

void Material::CopyFrom(const Material& source)
{
    m_D3DMaterial = source.m_D3DMaterial;
    m_Name = source.m_Name;
    m_bTwoSided = source.m_bTwoSided;
    m_Effect = source.m_Effect;
    m_AlphaRef = source.m_AlphaRef;
    m_Overrides = source.m_Overrides;
    for (auto& entry : m_Overrides)
    {
        VariableOverride& o = entry.second;
        // A value of the source's own stays the copy's own; a variable of
        // the source's technique is bound again to the copy's technique.
        if (o.bOwnVariable && o.variable)
            o.variable = std::make_shared<EffectVariable>(*o.variable);
        else
            o.variable.reset();
    }
    // The pointers target the source's storage; the copy's first update
    // builds its own.
    m_LuaVariables.clear();
    m_bDirty = source.m_bDirty;
    m_Metadata = source.m_Metadata;
}

// Applies one pass, and fails if no effect is ready after the update. A null pDevice skips the
// fixed-function material but not the rest.
HRESULT Material::Apply(IDirect3DDevice9* pDevice, int pass)
{
    if (m_bDirty)
        UpdateEffect();
    if (!m_Effect.IsReady())
        return E_FAIL;
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    if (pDevice)
        pCache->SetMaterial(&m_D3DMaterial);
    // Set before the pass is applied, so that the pass can still override them.
    pCache->SetRenderState(D3DRS_ALPHAREF, m_AlphaRef);
    pCache->SetRenderState(D3DRS_CULLMODE, m_bTwoSided ? D3DCULL_NONE : D3DCULL_CCW);
    BindVariables();
    m_Effect.ApplyPass(pass);
    if (m_Effect.TakeTexCoordChanged())
    {
        // The meta text read the old channels: expand it again.
        m_Effect.GetMetaText()->ClearResult();
        // This pass is already applied, so the rebuild waits for the next call.
        m_bDirty = true;
    }
    return S_OK;
}

// For an OmniPass effect the count depends on the lights enabled at the moment, so it can change
// between calls without the material being dirty. 0 means that there is nothing to draw with.
int Material::GetPassCount()
{
    if (m_bDirty)
        UpdateEffect();
    return m_Effect.IsReady() ? m_Effect.GetPassCount() : 0;
}

// The order matters. ApplyDiffuseMixMode may select another effect and sets variables that the
// script reads, CompileMetaEffect turns the script into techniques, and SetupTechnique picks among
// them. The flag is cleared last because SetVariable can raise it on the way.
void Material::UpdateEffect()
{
    if (!m_Effect.GetDevice())
        m_Effect.SetDevice(CDeviceStateManager::GetInstance()->GetDevice());
    m_Effect.SelectEffect();
    ApplyDiffuseMixMode();
    CompileMetaEffect();
    m_Effect.SetupTechnique();
    ReleaseTechniqueVariables();
    m_bDirty = false;
}

// Drops pointers into techniques that the update has replaced; BindVariables finds them again by
// name. Own variables do not depend on a technique and stay.
void Material::ReleaseTechniqueVariables()
{
    for (auto& entry : m_Overrides)
        if (!entry.second.bOwnVariable)
            entry.second.variable.reset();
}

// May rebuild the effect, so a pointer from an earlier call should not be kept across changes to
// the material.
Technique* Material::GetTechnique()
{
    if (m_bDirty)
        UpdateEffect();
    return m_Effect.IsReady() ? m_Effect.GetChosenTechnique() : nullptr;
}

Technique* Material::GetAmbientTechnique()
{
    if (m_bDirty)
        UpdateEffect();
    return m_Effect.IsReady() && m_Effect.IsOmniPass() ? m_Effect.GetAmbientTechnique() : nullptr;
}

// A value that is not static just waits for the next BindVariables. For a static one, going from 3
// to 4 makes the material dirty, while setting 3 again costs nothing.
void Material::SetVariable(const char* pszName, DWORD value)
{
    if (!pszName)
        return;
    VariableOverride& o = m_Overrides[pszName];
    const DWORD old = o.value;
    o.value = value;
    o.bValueSet = true;
    if (!o.bStatic || old == value)
        return;
    m_bDirty = true;
    if (!o.variable)
    {
        o.variable = std::make_shared<EffectVariable>(pszName, "");
        o.bOwnVariable = true;
    }
}

void Material::BindVariables()
{
    // Values go to the technique the material draws with, not to one an
    // update is about to replace.
    if (m_bDirty)
        UpdateEffect();
    for (auto& entry : m_Overrides)
    {
        VariableOverride& o = entry.second;
        if (!o.variable)
        {
            if (m_Effect.IsReady() && m_Effect.GetChosenTechnique())
                o.variable = m_Effect.GetChosenTechnique()->GetVariable(entry.first).variable;
        }
        // The type test keeps an override from overwriting a variable of the same name that holds
        // something else, such as a vector.
        if (o.variable && (o.variable->GetType() == TVUndefined || o.variable->GetType() == TVDWORD))
            o.variable->SetDWORD(o.value);
    }
}

void Material::RegisterTuningVariables(TuningControl* pTuning, const std::string& prefix)
{
    if (m_bDirty)
        UpdateEffect();
    // Registered again after its effect was rebuilt: the new bindings replace
    // the old instead of adding to them.
    UnbindTuning();
    if (!pTuning || !m_Effect.IsReady() || !m_Effect.GetChosenTechnique())
        return;
    // The returned names are what UnbindTuning removes later. If there are any, pTuning must stay
    // alive until then.
    m_TuningNames = m_Effect.GetChosenTechnique()->RegisterMaterialTuning(this, pTuning, prefix);
    if (!m_TuningNames.empty())
        m_pTuning = pTuning;
}

void Material::UnbindTuning()
{
    // The bindings call back into this material.
    if (m_pTuning && !m_TuningNames.empty())
    {
        // One pattern covers all names: "a.x" and "a.y" give "a\.x|a\.y". Unescaped, the dot would
        // also match other names.
        std::string pattern;
        for (const std::string& name : m_TuningNames)
            pattern += (pattern.empty() ? "" : "|") + EscapeForRegex(name);
        m_pTuning->Unbind(pattern);
    }
    m_pTuning = nullptr;
    m_TuningNames.clear();
}

// The present maps decide which effect is found, so a real change needs a new selection.
void Material::SetMapPresent(int slot, bool bPresent)
{
    if (m_Effect.IsMapPresent(slot) == bPresent)
        return;
    m_Effect.SetMapPresent(slot, bPresent);
    m_bDirty = true;
}

void Material::SetEffectPattern(const char* pszPattern)
{
    m_Effect.SetEffectPattern(pszPattern);
    m_bDirty = true;
}

void Material::SetAmbientEffectPattern(const char* pszPattern)
{
    m_Effect.SetAmbientEffectPattern(pszPattern);
    m_bDirty = true;
}

// Marks the variable as read by the script. CompileMetaEffect stores the address of the entry's
// value, so entries must not move while m_LuaVariables refers to them.
Material::VariableOverride& Material::StaticOverride(const std::string& name)
{
    VariableOverride& o = m_Overrides[name];
    o.bStatic = true;
    return o;
}

void Material::ApplyDiffuseMixMode()
{
    if (!m_Metadata.is_object())
        return;
    auto mode = m_Metadata.find("diffuseMixMode");
    if (mode == m_Metadata.end())
        return;
    // The pattern stays set, so the next update finds such an effect directly and skips this
    // second selection.
    if (m_Effect.GetName().find("MatDiffMix") == std::string::npos)
    {
        m_Effect.SetEffectPattern("MatDiffMix.*");
        if (!m_Effect.GetDevice())
            m_Effect.SetDevice(CDeviceStateManager::GetInstance()->GetDevice());
        m_Effect.SelectEffect();
    }
    // Marked static before the SetVariable calls below, because SetVariable gives only static
    // overrides a variable of their own.
    StaticOverride("MatDiffMixType");
    StaticOverride("MatDiffMixIndex");

    // A mode that is unknown or not a text is logged and falls back to 1, MULTIPLY.
    DWORD type = 1;
    if (!mode->is_string())
    {
        LogPrintf(&g_Log, "Error: color mix mode of material %s is not a text.\n", m_Name.c_str());
    }
    else
    {
        const std::string text = mode->get<std::string>();
        auto found = MixModes().find(text);
        if (found != MixModes().end())
            type = found->second;
        else
            LogPrintf(&g_Log, "Error: Unknown color mix mode: %s in material %s.\n", text.c_str(), m_Name.c_str());
    }
    SetVariable("MatDiffMixType", type);

    DWORD index = 0;
    auto indexValue = m_Metadata.find("diffuseMixIndex");
    if (indexValue != m_Metadata.end())
    {
        // Booleans give 0 or 1 and fractions are cut, so 2.7 gives 2. Infinite, undefined and too
        // large numbers are refused before the cast, whose result would not be defined for them.
        if (indexValue->is_boolean())
            index = indexValue->get<bool>() ? 1 : 0;
        else if (indexValue->is_number_integer())
            index = static_cast<DWORD>(indexValue->get<long long>());
        else if (indexValue->is_number_float() && std::isfinite(indexValue->get<double>()) &&
                 std::fabs(indexValue->get<double>()) < 2147483648.0)
            index = static_cast<DWORD>(static_cast<long long>(indexValue->get<double>()));
        else
            LogPrintf(&g_Log, "Error: color mix index of material %s is not a number.\n", m_Name.c_str());
    }
    SetVariable("MatDiffMixIndex", index);
}

void Material::CompileMetaEffect()
{
    // A plain effect has nothing to expand; the overrides stay for the
    // technique's variables of the same names.
    if (!m_Effect.IsMeta())
        return;
    // Another script may read other variables, so the collected list and the static marks start
    // afresh.
    if (m_Effect.IsNewlySelected())
    {
        m_LuaVariables.clear();
        for (auto& entry : m_Overrides)
            entry.second.bStatic = false;
        m_Effect.ClearNewlySelected();
    }

    CLuaMetaText* pMetaText = m_Effect.GetMetaText();
    if (!pMetaText->IsUpdated())
    {
        m_Effect.ResetBuilt();
        // Each run reports the variables it missed; they are registered and the script runs again.
        // If it reads B only once A is known, the first run finds A, the second finds B and the
        // third completes.
        for (int run = 0;; ++run)
        {
            g_LuaCurrentFileName = m_Effect.GetFileName();
            const CLuaMetaText::UpdateResult result = pMetaText->Update(&m_LuaVariables);
            if (result.missingVariables.empty())
                break;
            if (run == kMaxExpansionRuns)
            {
                LogPrintf(&g_Log, "Error: meta effect %s keeps reading new variables; expansion stopped.\n",
                          m_Effect.GetName().c_str());
                break;
            }
            for (const std::string& name : result.missingVariables)
            {
                VariableOverride& o = StaticOverride(name);
                LuaVariableMap::value_type& entry = *m_LuaVariables.emplace(name, nullptr).first;
                // BindTexCoordIndexVariable is asked first, and an override's value serves only if
                // it declines. A name with neither keeps a null pointer and is left out of the
                // cache key below.
                if (!m_Effect.BindTexCoordIndexVariable(entry) && (o.variable || o.bValueSet))
                    entry.second = &o.value;
            }
        }
        if (g_bDumpCompiledMetaEffects)
            DumpCompiledMetaEffect();
    }

    if (m_Effect.IsBuilt())
        return;
    // The file name and the values the script read form the cache key, so materials that agree in
    // both share one build.
    CompiledEffectValues values;
    for (const auto& entry : m_LuaVariables)
        if (entry.second)
            values[entry.first] = *entry.second;
    EffectManager* pManager = Manager();
    const std::string fileName = m_Effect.GetFileName();
    if (const Effect* pCached = pManager->FindCompiledEffect(fileName, values))
    {
        // The cast assigns just the Effect part; this material's maps, slots and owner stay
        // untouched.
        static_cast<Effect&>(m_Effect) = *pCached;
    }
    else
    {
        m_Effect.BuildFromMetaText();
        pManager->AddCompiledEffect(fileName, values, m_Effect);
    }
    // The techniques were replaced, so the chosen one is forgotten until SetupTechnique picks
    // again.
    m_Effect.MarkNotReady();
}

void Material::DumpCompiledMetaEffect()
{
    const std::string folder = GetLogFolder() + "CompiledMetaEffects";
    // Fails harmlessly if the folder exists already.
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string path = folder + "\\" + MakeSafeFileName(m_Effect.GetName()) + ".xml";
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile)
        return;
    const std::string& text = m_Effect.GetMetaText()->GetResult();
    std::fwrite(text.data(), 1, text.size(), pFile);
    std::fclose(pFile);
}

// Reacts if the updated effect has the name of this material's effect or of its ambient effect.
// The rebuild itself waits for the next use.
void Material::OnEffectUpdate(const std::weak_ptr<Effect>& effect)
{
    std::shared_ptr<Effect> pUpdated = effect.lock();
    if (!pUpdated)
        return;
    const std::string name = pUpdated->GetName();
    const Effect* pAmbient = m_Effect.GetAmbientEffect();
    if (name != m_Effect.GetName() && !(pAmbient && name == pAmbient->GetName()))
        return;
    m_bDirty = true;
    for (auto& entry : m_Overrides)
    {
        // Own variables go as well, unlike in ReleaseTechniqueVariables. The override values
        // remain and are bound again later.
        entry.second.variable.reset();
        entry.second.bOwnVariable = false;
    }
}

void Material::DumpToLog() const
{
    // Each number is a slot index of MaterialEffect, so it must follow the slot order there; the
    // list itself is sorted by name.
    static const std::pair<const char*, int> kNames[] = {
        {"Alpha", 5},        {"Bump", 3},     {"Diffuse", 0},     {"Diffuse2", 1},   {"Diffuse3", 2},  {"DiffuseAlpha", 7},
        {"EnvAlpha", 8},     {"Environment", 4}, {"Light", 6},    {"Projection", 9}, {"Specular", 10}};
    LogPrintf(&g_Log, "Material: %s\n", m_Name.c_str());
    LogPrintf(&g_Log, "Maps: ");
    bool bFirst = true;
    for (const auto& name : kNames)
    {
        if (!m_Effect.IsMapPresent(name.second))
            continue;
        LogPrintf(&g_Log, bFirst ? "%s" : ", %s", name.first);
        bFirst = false;
    }
    LogPrintf(&g_Log, "\n");
}

// Shared by all materials. LoadMaps asks this table while loading, so maps loaded earlier are not
// affected.
void Material::EnableMapType(MapId::Value id, bool bEnable)
{
    MapTypeTable()[id] = bEnable;
}

// A type that was never switched counts as enabled.
bool Material::IsMapTypeEnabled(MapId::Value id)
{
    auto it = MapTypeTable().find(id);
    return it == MapTypeTable().end() || it->second;
}
