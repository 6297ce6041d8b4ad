// A material's maps, its choice of effect and technique, and how it applies
// one pass, OmniPass lighting included.
#include "Engine/MaterialEffect.h"

#include "Engine/DeviceStateManager.h"
#include "Engine/EffectManager.h"
#include "Engine/Log.h"
#include "Engine/Material.h"
#include "Engine/ScenePack.h"
#include "Engine/ShaderLights.h"
#include "Engine/Storage.h"

#include <cstring>

// Read by ApplyLightPass for the passes after the first.
float g_MultipassDepthBias = 0.001f;

namespace
{
// The names under which present slots are offered to FindEffect, in the order of the maps in
// ResetMapSlots. Slot 7, the combined diffuse and alpha map, also offers "Diffuse", so effects
// that ask for a diffuse map accept it.
const char* const kSlotNames[MaterialEffect::SlotCount] = {"Diffuse",     "Diffuse2", "Diffuse3",   "Bump",
                                                           "Environment", "Alpha",    "Light",      "Diffuse",
                                                           "EnvironmentAlpha", "Projection", "Specular"};
// LightVariable below indexes m_LightVariables in this order, so the two must change together.
const char* const kLightVariableNames[8] = {"LightPosition",         "LightMaterialDiffuse", "LightMaterialAmbient",
                                            "LightMaterialSpecular", "LightRangeValues",     "LightAttenuations",
                                            "LightRange",            "ShaderLightParameters"};
enum LightVariable
{
    LightPositionVar,
    LightMaterialDiffuseVar,
    LightMaterialAmbientVar,
    LightMaterialSpecularVar,
    LightRangeValuesVar,
    LightAttenuationsVar,
};

DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

EffectManager* Manager()
{
    return EffectManager::GetInstance(Storage::CMainStorage::GetInstance());
}

void LogOfferedNames(const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        LogPrintf(&g_Log, " %s", name.c_str());
    LogPrintf(&g_Log, "\n");
}

// Skips a variable that is absent or of another type, so a technique may declare just the light
// variables it needs.
void SetVectorIfVector(const EffectVariablePtr& variable, const D3DXVECTOR4& value)
{
    if (variable && (variable->GetType() == TVUndefined || variable->GetType() == TVVector))
        variable->SetVector(value);
}

// Material colour times light colour for each channel: 0.5 and 0.8 give 0.4.
D3DXVECTOR4 Product(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b)
{
    return D3DXVECTOR4(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}
} // namespace

void SetMultipassDepthBias(float bias)
{
    g_MultipassDepthBias = bias;
}

MaterialEffect::MaterialEffect(Material* pOwner)
    : m_pOwner(pOwner), m_Clock(1.0f, GetGlobalTimer()->GetTime(), GetGlobalTimer())
{
    // The slots must point at the maps before LoadMaps reaches the maps through them.
    ResetMapSlots();
}

MaterialEffect::~MaterialEffect() = default;

// Copies settings and maps, but makes anew or clears what points into the source: the technique,
// the slots and the variable bindings. The result is not ready, so SetupTechnique has to run
// before it can draw.
MaterialEffect& MaterialEffect::operator=(const MaterialEffect& other)
{
    if (this == &other)
        return *this;
    Effect::operator=(other);
    m_bEffectFound = other.m_bEffectFound;
    m_bNewlySelected = other.m_bNewlySelected;
    m_EffectPattern = other.m_EffectPattern;
    // The same technique of this copy's list.
    m_pTechnique = nullptr;
    MaterialEffect& source = const_cast<MaterialEffect&>(other);
    // The technique is found by address in the source's list and taken by index from this one,
    // which relies on both lists having the same order.
    for (int i = 0; i < source.GetTechniqueCount(); ++i)
        if (source.GetTechnique(i) == other.m_pTechnique)
            m_pTechnique = GetTechnique(i);
    m_pDevice = other.m_pDevice;
    // Still the source's owner; the copying constructor of Material corrects it with SetOwner.
    m_pOwner = other.m_pOwner;
    m_Clock.CopyStateFrom(source.m_Clock);
    m_Slots = other.m_Slots;

    m_DiffuseMap = other.m_DiffuseMap;
    m_Diffuse2Map = other.m_Diffuse2Map;
    m_Diffuse3Map = other.m_Diffuse3Map;
    m_BumpMap = other.m_BumpMap;
    m_EnvironmentMap = other.m_EnvironmentMap;
    m_AlphaMap = other.m_AlphaMap;
    m_LightMap = other.m_LightMap;
    m_DiffuseAlphaMap = other.m_DiffuseAlphaMap;
    m_EnvironmentAlphaMap = other.m_EnvironmentAlphaMap;
    m_ProjectionMap = other.m_ProjectionMap;
    m_SpecularMap = other.m_SpecularMap;

    // Bindings point into the source's techniques; a copy that wrote through
    // them would change what the source draws. They are made again at the
    // copy's own set-up.
    ClearBindings();
    m_bOmniPass = other.m_bOmniPass;
    // A separate ambient effect for the copy, so that changes to one do not reach the other.
    m_pAmbientEffect = other.m_pAmbientEffect ? std::make_shared<Effect>(*other.m_pAmbientEffect) : nullptr;
    m_AmbientTechnique.CopyFrom(other.m_AmbientTechnique);
    m_AmbientPattern = other.m_AmbientPattern;
    for (int i = 0; i < LightArrayCount; ++i)
        m_LightArrays[i] = other.m_LightArrays[i];
    m_bReady = false;
    m_bTexCoordChanged = other.m_bTexCoordChanged;
    m_TexCoordCells = other.m_TexCoordCells;
    m_SelectedTechniqueName = other.m_SelectedTechniqueName;
    // The copied slots still point at the source's maps. This turns them to this object's maps and
    // keeps the presence flags.
    ResetMapSlots();
    return *this;
}

void MaterialEffect::ClearBindings()
{
    for (MapVariableBinding& binding : m_MapBindings)
        binding = MapVariableBinding();
    m_SemanticBindings.clear();
    for (EffectVariablePtr& variable : m_LightVariables)
        variable.reset();
    ClearAmbientBindings();
}

void MaterialEffect::ClearAmbientBindings()
{
    m_AmbientDiffuse = MapVariableBinding();
    m_AmbientLight = MapVariableBinding();
    m_AmbientEnvironment = MapVariableBinding();
    m_AmbientBump = MapVariableBinding();
    m_AmbientEnvironmentAlpha = MapVariableBinding();
    m_AmbientTextureFactor.reset();
}

// Ties each slot index to its map in the order of kSlotNames. Presence flags are not touched, so
// it can be called again at any time.
void MaterialEffect::ResetMapSlots()
{
    Map* const maps[SlotCount] = {&m_DiffuseMap,      &m_Diffuse2Map,         &m_Diffuse3Map,    &m_BumpMap,
                                  &m_EnvironmentMap,  &m_AlphaMap,            &m_LightMap,       &m_DiffuseAlphaMap,
                                  &m_EnvironmentAlphaMap, &m_ProjectionMap,   &m_SpecularMap};
    m_Slots.resize(SlotCount);
    for (int i = 0; i < SlotCount; ++i)
    {
        m_Slots[i].name = kSlotNames[i];
        m_Slots[i].pMap = maps[i];
    }
}

// Gives null for a slot out of range, which SetMapFrameRate relies on.
Map* MaterialEffect::GetMap(int slot) const
{
    return slot >= 0 && slot < SlotCount ? m_Slots[slot].pMap : nullptr;
}

// A map counts as present if loading gave it at least one frame. Maps are handled in record order,
// so an alpha map can be combined with the diffuse map only if the diffuse map came before it.
void MaterialEffect::LoadMaps(const ScenePack::Material& record, const TextureImageMap& images,
                              CSceneTextureCache* pScene)
{
    for (const ScenePack::TextureMap& map : record.texturemap())
    {
        const MapId::Value id = MapIdFromName(map.typename_());
        if (!Material::IsMapTypeEnabled(id))
            continue;
        switch (id)
        {
        case MapId::Diffuse:
        case MapId::Diffuse2:
        case MapId::Diffuse3:
        case MapId::Bump:
        case MapId::Light:
        case MapId::EnvAlpha:
            m_Slots[id].pMap->Load(map, images, pScene, "");
            m_Slots[id].bPresent = m_Slots[id].pMap->GetFrameCount() > 0;
            break;
        case MapId::Environment:
            m_EnvironmentMap.Load(map, images, pScene, "");
            // An environment map also counts when it has a texture but no frames.
            m_Slots[id].bPresent = m_EnvironmentMap.GetFrameCount() > 0 || m_EnvironmentMap.GetTexture();
            break;
        case MapId::Alpha:
            // A Diffuse map marked for it takes the alpha into one texture.
            if (m_Slots[MapId::Diffuse].bPresent && (m_DiffuseMap.GetAddressModes() & 2) != 0)
            {
                // The combined map takes over from the plain diffuse slot. Its slot still offers
                // the name "Diffuse", so the choice of effect continues to see a diffuse map.
                m_DiffuseAlphaMap.LoadCombined(map, images, pScene, &m_DiffuseMap);
                m_Slots[MapId::Diffuse].bPresent = false;
                m_Slots[MapId::DiffuseAlpha].bPresent = m_DiffuseAlphaMap.GetFrameCount() > 0;
            }
            else
            {
                m_AlphaMap.Load(map, images, pScene, "");
                m_Slots[id].bPresent = m_AlphaMap.GetFrameCount() > 0;
            }
            break;
        case MapId::DiffuseAlpha:
            m_DiffuseAlphaMap.LoadCombined(map, images, pScene, nullptr);
            m_Slots[id].bPresent = m_DiffuseAlphaMap.GetFrameCount() > 0;
            break;
        default:
            LogPrintf(&g_Log, "ERROR: material %s, unknown map id %s\n", record.name().c_str(),
                      map.typename_().c_str());
            break;
        }
    }
}

// Offers the names of the present maps together with the pattern, and copies the effect found into
// this object, leaving the manager's own unchanged. If none is found, the previous effect stays
// but is not ready.
void MaterialEffect::SelectEffect()
{
    m_bOmniPass = false;
    std::vector<std::string> offered;
    for (const MapSlot& slot : m_Slots)
        if (slot.bPresent)
            offered.push_back(slot.name);
    const Effect* pFound = Manager()->FindEffect(offered, m_EffectPattern.c_str());
    if (pFound)
    {
        m_bEffectFound = true;
        m_bNewlySelected = true;
        Effect::operator=(*pFound);
        // The assignment replaced the techniques, so the old pointer must not be used any more.
        m_pTechnique = nullptr;
        if (IsMeta())
            GetMetaText()->Parse();
        // Otherwise SelectTechniqueByName would take a name chosen in the previous effect as
        // already selected and return early.
        m_SelectedTechniqueName.clear();
    }
    else
    {
        LogPrintf(&g_Log, "%s: FAILED to find suitable effect \"%s\" with maps:", m_pOwner->GetName().c_str(),
                  m_EffectPattern.c_str());
        LogOfferedNames(offered);
    }
    m_bReady = false;
}

void MaterialEffect::Reselect()
{
    if (!m_pDevice)
        m_pDevice = CDeviceStateManager::GetInstance()->GetDevice();
    SelectEffect();
}

// Forgets the technique as well, because callers use this after the technique list has been
// replaced.
void MaterialEffect::MarkNotReady()
{
    m_bReady = false;
    m_pTechnique = nullptr;
}

// Takes the first technique, binds its variables and applies its passes once between PushStates
// and PopStates. Only this successful path sets m_bReady. Without a found effect nothing happens.
void MaterialEffect::SetupTechnique()
{
    if (!m_bEffectFound)
        return;
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    pCache->PushStates();
    if (GetTechniqueCount() == 0)
    {
        LogPrintf(&g_Log, "Can't find valid technique in selected effect %s\n%s", GetName().c_str(), "");
        m_bReady = false;
    }
    else if (GetTechnique(0)->GetName() == "OmniPass" && GetTechnique(0)->GetPassCount() == 0)
    {
        // Its light passes are counted in passes of the technique: without
        // any there is nothing to repeat per light.
        LogPrintf(&g_Log, "Error: OmniPass technique without passes in effect %s\n", GetName().c_str());
        m_pTechnique = nullptr;
        m_bReady = false;
    }
    else
    {
        m_pTechnique = GetTechnique(0);
        BindMapVariables();
        m_SemanticBindings.clear();
        BindSemanticVariables(m_pTechnique, m_SemanticBindings);
        if (m_pTechnique->GetName() == "OmniPass")
        {
            // Set before GetPassCount below, which counts light and ambient passes only when this
            // flag is set.
            m_bOmniPass = true;
            BindLightVariables();
            SelectAmbientEffect();
            CShaderLightSource* pLights = pCache->GetCurrentLightManager();
            if (pLights && pLights->HasLights())
                SetLightVariables(0);
        }
        else
        {
            // Removes the ambient passes left by an earlier OmniPass effect.
            m_AmbientTechnique.Clear();
        }
        UpdateSemanticVariables(0);
        // For OmniPass this counts all lights and the ambient passes and can exceed the
        // technique's own passes, hence the null test in the loop.
        const int passes = GetPassCount();
        UpdateMapVariables(0);
        for (int i = 0; i < passes; ++i)
            if (Pass* pPass = m_pTechnique->GetPass(i))
                pPass->Apply();
        m_bReady = true;
    }
    pCache->PopStates();
}

// OmniPass draws the ambient passes and then all passes of the technique for each enabled light: 2
// passes, 3 lights and 1 ambient pass make 7. Without a technique the answer is 1.
int MaterialEffect::GetPassCount()
{
    if (!m_pTechnique)
        return 1;
    const int passes = m_pTechnique->GetPassCount();
    if (!m_bOmniPass)
        return passes;
    return passes * CDeviceStateManager::GetInstance()->GetEnabledLightCount() + m_AmbientTechnique.GetPassCount();
}

// The map variables are written before the pass is applied, so that it works with the values for
// this pass and its light.
void MaterialEffect::ApplyPass(int pass)
{
    RefreshTexCoordCells();
    UpdateMapVariables(LightSlotForPass(pass));
    if (m_bOmniPass)
    {
        ApplyLightPass(pass);
        return;
    }
    if (m_pTechnique)
        if (Pass* pPass = m_pTechnique->GetPass(pass))
            pPass->Apply();
}

// Turns a pass number into the device slot of its light, counting enabled lights only. With 1
// ambient pass, 2 passes per light and lights in slots 0 and 3, pass 3 has index (3 - 1) / 2 = 1
// and so gives slot 3. Returns -1 if no light fits.
int MaterialEffect::LightSlotForPass(int pass)
{
    const int passes = m_pTechnique ? m_pTechnique->GetPassCount() : 0;
    if (passes <= 0)
        return -1;
    const int ambient = m_bOmniPass ? m_AmbientTechnique.GetPassCount() : 0;
    const int index = (pass - ambient) / passes;
    if (index < 0)
        return -1;
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    int enabled = 0;
    // The counter advances for enabled lights alone, because && skips the increment for the
    // others.
    for (DWORD slot = 0; slot < CDeviceStateManager::LightCount; ++slot)
        if (pCache->IsLightEnabled(slot) && enabled++ == index)
            return static_cast<int>(slot);
    return -1;
}

// Gives the pass within the technique, which repeats for each light: with 1 ambient pass and 2
// technique passes, passes 1, 2, 3, 4 become 0, 1, 0, 1. Ambient passes keep their number.
int MaterialEffect::TechniquePassIndex(int pass)
{
    const int ambient = m_AmbientTechnique.GetPassCount();
    const int passes = m_pTechnique ? m_pTechnique->GetPassCount() : 0;
    if (m_bOmniPass && pass >= ambient && passes > 0)
        return (pass - ambient) % passes;
    return pass;
}

// Ambient passes come first, then the passes of each light. If no light belongs to the pass, this
// is logged and the pass is applied with the light variables as they are.
void MaterialEffect::ApplyLightPass(int pass)
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    if (pass < m_AmbientTechnique.GetPassCount())
    {
        ApplyAmbientPass(pCache, pass);
    }
    else
    {
        const int slot = LightSlotForPass(pass);
        if (slot < 0)
            LogPrintf(&g_Log,
                      "FAILED to setup advanced lighting technique: can't find any light source for material %s.\n",
                      m_pOwner->GetName().c_str());
        else
            SetLightVariables(slot);
        if (m_pTechnique)
            if (Pass* pPass = m_pTechnique->GetPass(TechniquePassIndex(pass)))
                pPass->Apply();
    }
    // Later passes add light onto what the first one laid down.
    pCache->SetRenderState(D3DRS_ZWRITEENABLE, pass == 0 ? TRUE : FALSE);
    pCache->SetRenderState(D3DRS_DEPTHBIAS, pass == 0 ? FloatBits(0.0f) : FloatBits(g_MultipassDepthBias));
}

// Writes the maps into the ambient technique's variables through separate bindings, then applies
// the pass. Bump and environment alpha count only together with an environment map, as in
// SelectAmbientEffect.
void MaterialEffect::ApplyAmbientPass(CDeviceStateManager* pCache, int pass)
{
    // The combined map goes first; both feed the same diffuse variable. Frames are tested here
    // instead of the presence flags.
    if (m_DiffuseAlphaMap.GetFrameCount() > 0)
        m_AmbientDiffuse.Update(&m_DiffuseAlphaMap, true);
    else if (m_DiffuseMap.GetFrameCount() > 0)
        m_AmbientDiffuse.Update(&m_DiffuseMap, true);
    if (m_Slots[MapId::Light].bPresent)
        m_AmbientLight.Update(&m_LightMap, true);
    if (m_Slots[MapId::Environment].bPresent)
    {
        m_AmbientEnvironment.Update(&m_EnvironmentMap, true);
        if (m_Slots[MapId::Bump].bPresent)
            m_AmbientBump.Update(&m_BumpMap, true);
        if (m_Slots[MapId::EnvAlpha].bPresent)
            m_AmbientEnvironmentAlpha.Update(&m_EnvironmentAlphaMap, true);
    }
    if (m_AmbientTextureFactor)
    {
        const EffectVariableType type = m_AmbientTextureFactor->GetType();
        // The ambient render state is read at each pass, so a change of ambient colour shows
        // without a new set-up.
        if (type == TVUndefined || type == TVDWORD)
            m_AmbientTextureFactor->SetDWORD(pCache->GetRenderState(D3DRS_AMBIENT));
    }
    if (Pass* pPass = m_AmbientTechnique.GetPass(pass))
        pPass->Apply();
    // Set after the pass to override it: the first stage takes the texture factor as its second
    // colour argument, and fixed-function lighting is off.
    pCache->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    pCache->SetRenderState(D3DRS_LIGHTING, FALSE);
}

// Combines the light from the state cache with the material currently set on the device, so the
// shader receives finished products. Without a device the material stays zero and the products are
// black.
void MaterialEffect::SetLightVariables(int lightSlot)
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    D3DLIGHT9 light = {};
    pCache->GetLight(static_cast<DWORD>(lightSlot), &light);
    D3DMATERIAL9 material = {};
    if (IDirect3DDevice9* pDevice = pCache->GetDevice())
        pDevice->GetMaterial(&material);
    // The test avoids a division by zero: a linear attenuation of 0.02 gives 2, and 0 gives 0.
    const float range1 = light.Attenuation1 != 0.0f ? 0.04f / light.Attenuation1 : 0.0f;
    SetVectorIfVector(m_LightVariables[LightPositionVar],
                      D3DXVECTOR4(light.Position.x, light.Position.y, light.Position.z, 0.0f));
    SetVectorIfVector(m_LightVariables[LightMaterialDiffuseVar], Product(material.Diffuse, light.Diffuse));
    SetVectorIfVector(m_LightVariables[LightMaterialAmbientVar], Product(material.Ambient, light.Ambient));
    SetVectorIfVector(m_LightVariables[LightMaterialSpecularVar], Product(material.Specular, light.Specular));
    SetVectorIfVector(m_LightVariables[LightRangeValuesVar],
                      D3DXVECTOR4(light.Attenuation0, light.Attenuation1, light.Attenuation2, range1));
    SetVectorIfVector(m_LightVariables[LightAttenuationsVar],
                      D3DXVECTOR4(light.Attenuation0, light.Attenuation1, light.Attenuation2, 0.0f));
}

// Without a technique all the pointers are cleared, so that SetLightVariables cannot write through
// old ones.
void MaterialEffect::BindLightVariables()
{
    for (int i = 0; i < 8; ++i)
        m_LightVariables[i] = m_pTechnique ? m_pTechnique->GetVariable(kLightVariableNames[i]).variable : nullptr;
}

// Chooses the effect for the ambient passes from the maps they use. A meta effect is expanded and
// built here, and its first technique is copied for drawing.
void MaterialEffect::SelectAmbientEffect()
{
    std::vector<std::string> offered;
    if (m_Slots[MapId::Diffuse].bPresent || m_Slots[MapId::DiffuseAlpha].bPresent)
        offered.push_back("Diffuse");
    if (m_Slots[MapId::Light].bPresent)
        offered.push_back("Light");
    if (m_Slots[MapId::Environment].bPresent)
    {
        offered.push_back("Environment");
        if (m_Slots[MapId::Bump].bPresent)
            offered.push_back("Bump");
        if (m_Slots[MapId::EnvAlpha].bPresent)
            offered.push_back("EnvironmentAlpha");
    }
    const Effect* pFound = Manager()->FindEffect(offered, m_AmbientPattern.c_str());
    if (!pFound)
    {
        LogPrintf(&g_Log, "%s: FAILED to find suitable ambient effect \"%s\" with maps:",
                  m_pOwner->GetName().c_str(), m_AmbientPattern.c_str());
        LogOfferedNames(offered);
        m_pAmbientEffect.reset();
        return;
    }

    // A private copy, because expanding and building would otherwise alter the effect held by the
    // manager.
    std::shared_ptr<Effect> pAmbient = std::make_shared<Effect>(*pFound);
    if (pAmbient->IsMeta())
    {
        const DWORD bump = static_cast<DWORD>(m_BumpMap.GetTexCoordIndex());
        const DWORD light = static_cast<DWORD>(m_LightMap.GetTexCoordIndex());
        const DWORD environmentAlpha = static_cast<DWORD>(m_EnvironmentAlphaMap.GetTexCoordIndex());
        // The map holds addresses of the locals above, so it must not be used after this block.
        LuaVariableMap variables = {{"BumpTexCoordIndex", &bump},
                                    {"LightTexCoordIndex", &light},
                                    {"EnvironmentAlphaTexCoordIndex", &environmentAlpha}};
        CLuaMetaText* pMetaText = pAmbient->GetMetaText();
        pMetaText->Parse();
        g_LuaCurrentFileName = pAmbient->GetFileName();
        pMetaText->Update(&variables);
        pAmbient->BuildFromMetaText();
    }
    if (pAmbient->GetTechniqueCount() == 0)
    {
        // Without a technique there are no ambient passes to draw.
        LogPrintf(&g_Log, "%s: ambient effect %s has no technique\n", m_pOwner->GetName().c_str(),
                  pAmbient->GetName().c_str());
        m_pAmbientEffect.reset();
        m_AmbientTechnique.Clear();
        return;
    }
    m_pAmbientEffect = pAmbient;
    // The technique is copied before its variables are bound in the next step.
    m_AmbientTechnique.CopyFrom(*pAmbient->GetTechnique(0));
    BindAmbientMapVariables();
}

// Returns true only if it switched. A null or unknown name, or the name selected last, returns
// false and keeps the current technique. If two techniques share a name, the first is taken.
bool MaterialEffect::SelectTechniqueByName(const char* pszName)
{
    if (!m_bEffectFound || !pszName || m_SelectedTechniqueName == pszName)
        return false;
    for (int i = 0; i < GetTechniqueCount(); ++i)
    {
        Technique* pTechnique = GetTechnique(i);
        if (pTechnique->GetName() != pszName)
            continue;
        m_pTechnique = pTechnique;
        BindMapVariables();
        // The old entries belong to the previous technique, so the list is emptied before it is
        // filled again.
        m_SemanticBindings.clear();
        BindSemanticVariables(m_pTechnique, m_SemanticBindings);
        m_SelectedTechniqueName = pszName;
        return true;
    }
    return false;
}

// Reports whether the chosen technique needs tangents; false while none is chosen.
bool MaterialEffect::HasFlaggedPass() const
{
    return m_pTechnique && m_pTechnique->NeedsTangents();
}

void MaterialEffect::SetMapFrameRate(unsigned framesPerSecond, int slot)
{
    if (Map* pMap = GetMap(slot))
        pMap->SetFrameRate(static_cast<float>(framesPerSecond));
}

// Changes the flag alone. The effect is not selected again until the caller asks for it, as
// Material::SetMapPresent does by raising m_bDirty.
void MaterialEffect::SetMapPresent(int slot, bool bPresent)
{
    if (slot >= 0 && slot < SlotCount)
        m_Slots[slot].bPresent = bPresent;
}

bool MaterialEffect::IsMapPresent(int slot) const
{
    return slot >= 0 && slot < SlotCount && m_Slots[slot].bPresent;
}

// The alpha may come as a map of its own or combined with the diffuse map.
bool MaterialEffect::HasAlphaMap() const
{
    return m_Slots[MapId::DiffuseAlpha].bPresent || m_Slots[MapId::Alpha].bPresent;
}

// Bit i stands for slot i: with Diffuse (0) and Bump (3) present the mask is 1 + 8 = 9.
unsigned MaterialEffect::GetPresentMapsMask() const
{
    unsigned mask = 0;
    for (int i = 0; i < SlotCount; ++i)
        if (m_Slots[i].bPresent)
            mask |= 1u << i;
    return mask;
}

// Reading clears the flag, so one change makes Material::Apply ask for one new expansion, not one
// for each pass.
bool MaterialEffect::TakeTexCoordChanged()
{
    const bool bChanged = m_bTexCoordChanged;
    m_bTexCoordChanged = false;
    return bChanged;
}
