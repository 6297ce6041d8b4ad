// The effect instance every material embeds: the material's eleven texture
// maps in named slots, its own copy of the effect chosen from the effect
// manager by the maps present and a name pattern, the technique chosen, and
// the variables it writes before every pass: per-map variables, the
// engine's semantic values (transforms, camera, fog, lights, material) and
// the texture-coordinate cells that meta effects read. A technique named
// "OmniPass" draws an ambient effect first and then its passes once per
// enabled light.
#pragma once

#include "Engine/Effect.h"
#include "Engine/LuaState.h"
#include "Engine/TexMap.h"
#include "Engine/Timer.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CDeviceStateManager;
class Material;
namespace ScenePack
{
class Material;
}

// The engine values an effect names by variable; there is no id 19.
enum SemanticId
{
    SemWorldViewProjectionMatrix = 0,
    SemViewProjectionMatrix = 1,
    SemWorldViewMatrix = 2,
    SemWorldMatrix = 3,
    SemInverseWorldMatrix = 4,
    SemEyePosition = 5,
    SemTextureFactor = 6,
    SemInverseTransposeWorldMatrix = 7,
    SemNormalizationCubeMap = 8,
    SemLightPosition = 9,
    SemLightRangeValues = 10,
    SemLightMaterialAmbient = 11,
    SemLightMaterialDiffuse = 12,
    SemLightMaterialSpecular = 13,
    SemMaterialDiffuse = 14,
    SemEnvironmentType = 15,
    SemInverseTransposeWorldViewMatrix = 16,
    SemSpecularType = 17,
    SemInverseTransposeViewMatrix = 18,
    SemFogColor = 20,
    SemFogDensity = 21,
    SemFogLinearParameters = 22,
    SemAmbient = 23,
    SemAmbientColor = 24,
    SemLightRange = 25,
    SemLightDirection = 26,
    SemShaderLightParameters = 27,
    SemTime = 28,
    SemProjectionMatrix = 29,
    SemViewMatrix = 30,
    SemDepthBias = 31,
    SemClipPlane = 32,
};

struct SemanticBinding
{
    EffectVariablePtr variable;
    SemanticId id;
    // An array longer than the variable takes is reported once per binding.
    bool bTooBigReported = false;
};

// The six variables of one map a technique may declare: texture, coordinate
// channel, texture matrix, transform flags and the two address modes.
class MapVariableBinding
{
public:
    enum Flag
    {
        TextureBit = 1,
        TexCoordIndexBit = 2,
        TransformMatrixBit = 4,
        TransformFlagsBit = 8,
        AddressUBit = 16,
        AddressVBit = 32,
    };

    MapVariableBinding() = default;
    // The variables of the technique named mapName, mapName +
    // "TexCoordIndex" and so on; a name it does not declare stays unbound.
    void Bind(Technique* pTechnique, const std::string& mapName);
    // Writes the map's values when the map reports a change or when forced.
    void Update(Map* pMap, bool bForce);
    BYTE GetFlags() const { return m_Flags; }
    EffectVariable* GetVariable(int index) const { return m_Variables[index].get(); }

private:
    BYTE m_Flags = 0;
    EffectVariablePtr m_Variables[6];
};

class MaterialEffect : public Effect
{
public:
    static constexpr int SlotCount = 11;

    struct MapSlot
    {
        std::string name;
        Map* pMap = nullptr;
        bool bPresent = false;
    };

    explicit MaterialEffect(Material* pOwner);
    MaterialEffect(const MaterialEffect&) = delete;
    // Every member, the maps by value. The chosen technique and the slots'
    // map pointers still point at the source's until the owner selects again
    // and calls ResetMapSlots.
    MaterialEffect& operator=(const MaterialEffect& other);
    ~MaterialEffect();

    // One map per texture-map record, in record order; an Alpha record after
    // a Diffuse record marked for it joins the Diffuse map as one
    // DiffuseAlpha map.
    void LoadMaps(const ScenePack::Material& record, const TextureImageMap& images, CSceneTextureCache* pScene);
    void ResetMapSlots();

    // The first effect whose name matches the pattern and whose condition is
    // the set of maps present, copied; a failure keeps the effect there is.
    void SelectEffect();
    // Chooses the first technique, binds every variable, sets every pass
    // once on the device and makes the effect ready.
    void SetupTechnique();
    void SelectAmbientEffect();
    void BindLightVariables();
    // Device state cache, then SelectEffect.
    void Reselect();
    bool SelectTechniqueByName(const char* pszName);
    void EnableOmniPass() { m_bOmniPass = true; }

    // 1 without a technique; P passes, or P per enabled light plus the
    // ambient passes for an OmniPass material.
    int GetPassCount();
    void ApplyPass(int pass);
    void ApplyLightPass(int pass);
    void ApplyAmbientPass(CDeviceStateManager* pCache, int pass);
    void SetLightVariables(int lightSlot);
    // The device slot of the light a pass draws with; -1 for none.
    int LightSlotForPass(int pass);
    int TechniquePassIndex(int pass);

    // Semantic and map variables.
    void BindSemanticVariables(Technique* pTechnique, std::vector<SemanticBinding>& bindings);
    void UpdateSemanticVariables(int lightSlot);
    void BindMapVariables();
    void UpdateMapVariables(int lightSlot);
    void BindAmbientMapVariables();
    // Points a Lua variable named after a present map slot + "TexCoordIndex"
    // at that slot's coordinate cell; false for any other name.
    bool BindTexCoordIndexVariable(LuaVariableMap::value_type& entry);
    void RefreshTexCoordCells();

    bool HasFlaggedPass() const;
    void SetMapFrameRate(unsigned framesPerSecond, int slot);
    void SetMapPresent(int slot, bool bPresent);
    bool IsMapPresent(int slot) const;
    bool HasAlphaMap() const;
    unsigned GetPresentMapsMask() const;
    void SetEffectPattern(const char* pszPattern) { m_EffectPattern = pszPattern ? pszPattern : ""; }
    void SetAmbientEffectPattern(const char* pszPattern) { m_AmbientPattern = pszPattern ? pszPattern : ""; }
    const std::string& GetEffectPattern() const { return m_EffectPattern; }
    const std::string& GetAmbientEffectPattern() const { return m_AmbientPattern; }
    void SetOwner(Material* pOwner) { m_pOwner = pOwner; }
    void SetDevice(IDirect3DDevice9* pDevice) { m_pDevice = pDevice; }
    IDirect3DDevice9* GetDevice() const { return m_pDevice; }

    Technique* GetChosenTechnique() const { return m_pTechnique; }
    bool IsOmniPass() const { return m_bOmniPass; }
    // The material's own copy of the ambient effect, built for its maps.
    const Effect* GetAmbientEffect() const { return m_pAmbientEffect.get(); }
    Technique* GetAmbientTechnique() { return &m_AmbientTechnique; }
    CTimer* GetTimer() { return &m_Clock; }
    const std::vector<SemanticBinding>& GetSemanticBindings() const { return m_SemanticBindings; }
    const std::map<int, DWORD>& GetTexCoordCells() const { return m_TexCoordCells; }

    Map* GetMap(int slot) const;
    const MapSlot& GetSlot(int slot) const { return m_Slots[slot]; }
    DiffuseMap* GetDiffuseMap() { return &m_DiffuseMap; }
    DiffuseMap* GetDiffuse2Map() { return &m_Diffuse2Map; }
    DiffuseMap* GetDiffuse3Map() { return &m_Diffuse3Map; }
    DiffuseMap* GetBumpMap() { return &m_BumpMap; }
    EnvironmentMap* GetEnvironmentMap() { return &m_EnvironmentMap; }
    AlphaMap* GetAlphaMap() { return &m_AlphaMap; }
    LightMap* GetLightMap() { return &m_LightMap; }
    DiffuseAlphaMap* GetDiffuseAlphaMap() { return &m_DiffuseAlphaMap; }
    AlphaMap* GetEnvironmentAlphaMap() { return &m_EnvironmentAlphaMap; }
    ProjectionMap* GetProjectionMap() { return &m_ProjectionMap; }
    EnvironmentMap* GetSpecularMap() { return &m_SpecularMap; }

    bool IsEffectFound() const { return m_bEffectFound; }
    bool IsNewlySelected() const { return m_bNewlySelected; }
    void ClearNewlySelected() { m_bNewlySelected = false; }
    bool IsReady() const { return m_bReady; }
    // Meta expansion replaced the techniques: set up again before drawing.
    void MarkNotReady();
    // Whether a coordinate cell changed during the last pass; clears it.
    bool TakeTexCoordChanged();

private:
    // The light variables' arrays, one per array-capable light name.
    enum LightArray
    {
        ArrayPosition,
        ArrayRangeValues,
        ArrayMaterialAmbient,
        ArrayMaterialDiffuse,
        ArrayMaterialSpecular,
        ArrayRange,
        ArrayDirection,
        ArrayShaderParameters,
        LightArrayCount,
    };
    struct Frame;
    void WriteSemantic(SemanticBinding& binding, int lightSlot, Frame& frame);
    void WriteLightSemantic(SemanticBinding& binding, int lightSlot, Frame& frame);
    void WriteLightArray(SemanticBinding& binding, LightArray array, unsigned count);
    // Drops every binding into the technique's variables (they are made
    // again at the next set-up).
    void ClearBindings();
    void ClearAmbientBindings();

    bool m_bEffectFound = false;
    bool m_bNewlySelected = false;
    std::string m_EffectPattern = "Basic.*";
    Technique* m_pTechnique = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    Material* m_pOwner;
    CLocalTimer m_Clock;
    std::vector<MapSlot> m_Slots;

    DiffuseMap m_DiffuseMap;
    DiffuseMap m_Diffuse2Map;
    DiffuseMap m_Diffuse3Map;
    DiffuseMap m_BumpMap;
    EnvironmentMap m_EnvironmentMap;
    AlphaMap m_AlphaMap;
    LightMap m_LightMap;
    DiffuseAlphaMap m_DiffuseAlphaMap;
    AlphaMap m_EnvironmentAlphaMap;
    ProjectionMap m_ProjectionMap;
    EnvironmentMap m_SpecularMap;

    MapVariableBinding m_MapBindings[SlotCount];
    std::vector<SemanticBinding> m_SemanticBindings;

    bool m_bOmniPass = false;
    // A private copy: expanding a meta effect for this material's coordinate
    // channels must not change what the next material finds in the manager.
    std::shared_ptr<Effect> m_pAmbientEffect;
    Technique m_AmbientTechnique;
    EffectVariablePtr m_LightVariables[8];
    MapVariableBinding m_AmbientDiffuse;
    MapVariableBinding m_AmbientLight;
    MapVariableBinding m_AmbientEnvironment;
    MapVariableBinding m_AmbientBump;
    MapVariableBinding m_AmbientEnvironmentAlpha;
    EffectVariablePtr m_AmbientTextureFactor;
    std::string m_AmbientPattern = "Basic.*";

    std::vector<D3DXVECTOR4> m_LightArrays[LightArrayCount];
    bool m_bReady = false;
    bool m_bTexCoordChanged = false;
    std::map<int, DWORD> m_TexCoordCells;
    std::string m_SelectedTechniqueName;
};

// The depth bias of the OmniPass passes after the first.
extern float g_MultipassDepthBias;
void SetMultipassDepthBias(float bias);

// The first enabled light of the state cache's eight slots.
bool FindFirstEnabledLight(CDeviceStateManager* pCache, D3DLIGHT9* pOut);

// A 256 x 256 cube whose texels are the unit directions through them, for
// normalising vectors in pixel shaders; made on first use, kept until
// device teardown.
extern IDirect3DCubeTexture9* g_pNormalizationCubeMap;
extern bool g_bNormalizationCubeMapFailed;
bool CreateNormalizationCubeMap();
bool FillNormalizationCubeMap();
IDirect3DCubeTexture9* GetNormalizationCubeMap();
// Device teardown: lets go of the cube; the next use makes it again.
void ReleaseNormalizationCubeMap();
