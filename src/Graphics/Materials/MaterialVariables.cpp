// The variables a material writes into its technique before every pass: the
// engine's semantic values, six per map slot, and the coordinate cells that
// meta effects read; and the normalization cube map.
#include "Engine/MaterialEffect.h"

#include "Engine/DXUtil.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/Log.h"
#include "Engine/MapCamera.h"
#include "Engine/ShaderLights.h"

#include <dxerr9.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

// Null until a pass first needs the cube, when WriteSemantic calls CreateNormalizationCubeMap.
// This pointer holds the reference that ReleaseNormalizationCubeMap gives up, and other code
// borrows it.
IDirect3DCubeTexture9* g_pNormalizationCubeMap = nullptr;
// Latches a failed creation or fill so that later passes don't retry and log it again. Only
// ReleaseNormalizationCubeMap clears it here.
bool g_bNormalizationCubeMapFailed = false;

namespace
{
// Used both to create the texture and to bound the loops that fill it. The two must agree, or the
// fill would leave texels unwritten or run past the locked surface.
const unsigned kCubeEdge = 256;

// Keys are matched exactly, case included, against the technique's variable names. A semantic
// added here also needs a case in WriteSemantic or WriteLightSemantic; without one its variable is
// bound but nothing is written to it.
const std::map<std::string, SemanticId>& SemanticNames()
{
    static const std::map<std::string, SemanticId> s_Names = {
        {"WorldViewProjectionMatrix", SemWorldViewProjectionMatrix},
        {"ViewProjectionMatrix", SemViewProjectionMatrix},
        {"WorldViewMatrix", SemWorldViewMatrix},
        {"WorldMatrix", SemWorldMatrix},
        {"InverseWorldMatrix", SemInverseWorldMatrix},
        {"EyePosition", SemEyePosition},
        {"TextureFactor", SemTextureFactor},
        {"InverseTransposeWorldMatrix", SemInverseTransposeWorldMatrix},
        {"NormalizationCubeMap", SemNormalizationCubeMap},
        {"LightPosition", SemLightPosition},
        {"LightRangeValues", SemLightRangeValues},
        {"LightMaterialAmbient", SemLightMaterialAmbient},
        {"LightMaterialDiffuse", SemLightMaterialDiffuse},
        {"LightMaterialSpecular", SemLightMaterialSpecular},
        {"MaterialDiffuse", SemMaterialDiffuse},
        {"EnvironmentType", SemEnvironmentType},
        {"InverseTransposeWorldViewMatrix", SemInverseTransposeWorldViewMatrix},
        {"SpecularType", SemSpecularType},
        {"InverseTransposeViewMatrix", SemInverseTransposeViewMatrix},
        {"FogColor", SemFogColor},
        {"FogDensity", SemFogDensity},
        {"FogLinearParameters", SemFogLinearParameters},
        {"Ambient", SemAmbient},
        {"AmbientColor", SemAmbientColor},
        {"LightRange", SemLightRange},
        {"LightDirection", SemLightDirection},
        {"ShaderLightParameters", SemShaderLightParameters},
        {"Time", SemTime},
        {"ProjectionMatrix", SemProjectionMatrix},
        {"ViewMatrix", SemViewMatrix},
        {"DepthBias", SemDepthBias},
        {"ClipPlane", SemClipPlane},
    };
    return s_Names;
}

// The position in this table is a contract: MapVariableBinding uses it as the index into
// m_Variables and as the bit number in m_Flags, and Update writes a different map property for
// each index. Reordering it would send values to the wrong variables.
const char* const kMapVariableSuffixes[6] = {"", "TexCoordIndex", "TransformMatrix", "TransformFlags", "AddressU",
                                             "AddressV"};

// 1/x, or 0 where x is too small to divide by: a constant of inf or NaN
// would spread through every shader value it touches.
float SafeReciprocal(float x)
{
    return std::fabs(x) < 1.1920929e-7f ? 0.0f : 1.0f / x;
}

// Direct3D 9 keeps float render states as raw bits in a DWORD, so 0x3F800000 means 1.0. A plain
// cast would convert the integer to a huge number instead; memcpy reinterprets the bits without
// breaking aliasing rules.
float FloatFromBits(DWORD bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Turns a packed ARGB colour into RGBA floats from 0 to 1, with alpha moved from the top byte to
// w. 0x80FF0000 becomes about (1, 0, 0, 0.502).
D3DXVECTOR4 Unpack(D3DCOLOR colour)
{
    const float k = 1.0f / 255.0f;
    return D3DXVECTOR4(((colour >> 16) & 0xFF) * k, ((colour >> 8) & 0xFF) * k, (colour & 0xFF) * k,
                       ((colour >> 24) & 0xFF) * k);
}

// D3DX builds matrices for row vectors; the semantics are handed over transposed, in column-vector
// form. That is why the inverse-transpose semantics below pass a bare Inverse(): the two
// transposes cancel out.
D3DXMATRIX Transposed(const D3DXMATRIX& m)
{
    D3DXMATRIX t;
    D3DXMatrixTranspose(&t, &m);
    return t;
}

// D3DXMatrixInverse returns null for a singular matrix, such as a world matrix scaled to zero on
// one axis. Identity then stands in, so the shader doesn't get an uninitialized matrix.
D3DXMATRIX Inverse(const D3DXMATRIX& m)
{
    D3DXMATRIX inverse;
    if (!D3DXMatrixInverse(&inverse, nullptr, &m))
        D3DXMatrixIdentity(&inverse);
    return inverse;
}

void SetMatrix(EffectVariable* pVariable, const D3DXMATRIX& m)
{
    pVariable->SetMatrix(static_cast<const float*>(m));
}

void SetVector(EffectVariable* pVariable, const D3DXVECTOR4& v)
{
    pVariable->SetVector(static_cast<const float*>(v));
}

D3DXVECTOR4 RangeValues(const D3DLIGHT9& light)
{
    return D3DXVECTOR4(light.Attenuation0, light.Attenuation1, light.Attenuation2,
                       0.04f * SafeReciprocal(light.Attenuation1));
}

// Adds the global ambient to the light's own before scaling by the material. With material 0.5,
// global 0.2 and light 0.4, a channel comes to 0.3. Nothing is clamped, so bright inputs can go
// above 1.
D3DXVECTOR4 AmbientTerm(const D3DMATERIAL9& m, const D3DXVECTOR4& ambient, const D3DCOLORVALUE& light)
{
    return D3DXVECTOR4(m.Ambient.r * (ambient.x + light.r), m.Ambient.g * (ambient.y + light.g),
                       m.Ambient.b * (ambient.z + light.b), 0.0f);
}

// Range 100 and smooth 50 give ratio 100 / 50 + 1 = 3 and the result (-0.01, -0.02, 3, 0.333). A
// smooth of 0 makes its reciprocal 0, so the ratio falls back to 1 rather than becoming infinite.
D3DXVECTOR4 ShaderLightParameters(float range, float smooth)
{
    const float ratio = range * SafeReciprocal(smooth) + 1.0f;
    return D3DXVECTOR4(-SafeReciprocal(range), -SafeReciprocal(smooth), ratio, SafeReciprocal(ratio));
}

D3DXVECTOR4 Direction(CShaderLight* pLight)
{
    D3DXVECTOR3 direction;
    pLight->GetDirection(&direction);
    return D3DXVECTOR4(direction.x, direction.y, direction.z, 0.0f);
}

} // namespace

// What every binding of one pass reads, fetched once per pass.
struct MaterialEffect::Frame
{
    CDeviceStateManager* pCache;
    // May be null; the material read and the clip plane read both check it first.
    IDirect3DDevice9* pDevice;
    D3DXMATRIX world, view, projection;
    D3DMATERIAL9 material;
    // Says whether firstLight holds a real light. When it is false, WriteLightSemantic uses a
    // zeroed light or skips the write, depending on the semantic.
    bool bHasFirstLight;
    D3DLIGHT9 firstLight;
    // May be null, in which case the array forms and the per-light single forms write nothing.
    CShaderLightSource* pLights;
};

// Looks up the map name joined to each suffix, so "Diffuse" finds "Diffuse",
// "DiffuseTexCoordIndex" and so on. Earlier bindings are dropped first, which means that binding
// to a null technique simply unbinds the map.
void MapVariableBinding::Bind(Technique* pTechnique, const std::string& mapName)
{
    m_Flags = 0;
    for (int i = 0; i < 6; ++i)
    {
        m_Variables[i].reset();
        if (!pTechnique)
            continue;
        auto it = pTechnique->GetVariables().find(mapName + kMapVariableSuffixes[i]);
        if (it == pTechnique->GetVariables().end() || !it->second.variable)
            continue;
        // Bit i mirrors m_Variables[i]: a technique with only the texture and the coordinate index
        // gives 1 | 2 = 3. A zero lets Update leave at once.
        m_Flags |= static_cast<BYTE>(1 << i);
        m_Variables[i] = it->second.variable;
    }
}

// Writes the map's properties only when the map reports a change, which spares unchanged maps the
// work on each pass. bForce is for variables that have just been bound: they have received nothing
// yet, even if the map itself is unchanged.
void MapVariableBinding::Update(Map* pMap, bool bForce)
{
    if (!pMap || m_Flags == 0)
        return;
    if (!pMap->HasChanged() && !bForce)
        return;
    if (m_Variables[0])
    {
        IDirect3DBaseTexture9* pTexture = pMap->GetTexture();
        m_Variables[0]->SetTexture(pTexture);
    }
    if (m_Variables[1])
        m_Variables[1]->SetDWORD(static_cast<DWORD>(pMap->GetTexCoordIndex()));
    if (m_Variables[2])
        m_Variables[2]->SetMatrix(static_cast<const float*>(*pMap->GetTransformMatrix()));
    if (m_Variables[3])
        m_Variables[3]->SetDWORD(static_cast<DWORD>(pMap->GetTextureTransformFlags()));
    if (m_Variables[4])
        m_Variables[4]->SetDWORD(static_cast<DWORD>(pMap->GetAddressU()));
    if (m_Variables[5])
        m_Variables[5]->SetDWORD(static_cast<DWORD>(pMap->GetAddressV()));
}

// Appends to the list and never empties it, so one list can serve several techniques;
// BindAmbientMapVariables adds the ambient technique's variables to m_SemanticBindings this way.
// Clearing stale entries is up to the callers.
void MaterialEffect::BindSemanticVariables(Technique* pTechnique, std::vector<SemanticBinding>& bindings)
{
    if (!pTechnique)
        return;
    const Technique::VariableTable& variables = pTechnique->GetVariables();
    for (const auto& name : SemanticNames())
    {
        auto it = variables.find(name.first);
        if (it != variables.end() && it->second.variable)
            bindings.push_back(SemanticBinding{it->second.variable, name.second});
    }
}

// Takes one snapshot of transforms, material and lights, then writes every binding from it, so
// that all variables of a pass agree with each other. The early return avoids querying the device
// for techniques without semantics.
void MaterialEffect::UpdateSemanticVariables(int lightSlot)
{
    if (m_SemanticBindings.empty())
        return;
    Frame frame;
    frame.pCache = CDeviceStateManager::GetInstance();
    frame.pDevice = frame.pCache->GetDevice();
    frame.world = *frame.pCache->GetTransform(D3DTS_WORLD);
    frame.view = *frame.pCache->GetTransform(D3DTS_VIEW);
    frame.projection = *frame.pCache->GetTransform(D3DTS_PROJECTION);
    // Zeroed first because without a device nothing else fills it, and the light terms multiply by
    // it.
    std::memset(&frame.material, 0, sizeof(frame.material));
    if (frame.pDevice)
        frame.pDevice->GetMaterial(&frame.material);
    std::memset(&frame.firstLight, 0, sizeof(frame.firstLight));
    frame.bHasFirstLight = FindFirstEnabledLight(frame.pCache, &frame.firstLight);
    frame.pLights = frame.pCache->GetCurrentLightManager();
    for (SemanticBinding& binding : m_SemanticBindings)
        WriteSemantic(binding, lightSlot, frame);
}

// Handles the semantics that don't depend on a light and passes the rest to WriteLightSemantic
// through the default case. Values come from the pass's Frame, the cached render states or the
// material's own maps and clock.
void MaterialEffect::WriteSemantic(SemanticBinding& binding, int lightSlot, Frame& frame)
{
    EffectVariable* pVariable = binding.variable.get();
    CDeviceStateManager* pCache = frame.pCache;
    switch (binding.id)
    {
    case SemWorldViewProjectionMatrix:
        // With row vectors the leftmost matrix applies first, so the product has to run world,
        // view, projection before it is transposed.
        SetMatrix(pVariable, Transposed(frame.world * frame.view * frame.projection));
        break;
    case SemViewProjectionMatrix:
        SetMatrix(pVariable, Transposed(frame.view * frame.projection));
        break;
    case SemWorldViewMatrix:
        SetMatrix(pVariable, Transposed(frame.world * frame.view));
        break;
    case SemWorldMatrix:
        SetMatrix(pVariable, Transposed(frame.world));
        break;
    case SemInverseWorldMatrix:
        SetMatrix(pVariable, Transposed(Inverse(frame.world)));
        break;
    case SemEyePosition:
    {
        // Without an active camera, or a position from it, the eye is placed at the origin.
        D3DXVECTOR4 eye(0, 0, 0, 0);
        if (g_pActiveMapCamera)
            if (const D3DXVECTOR3* pPosition = g_pActiveMapCamera->GetPosition())
                eye = D3DXVECTOR4(pPosition->x, pPosition->y, pPosition->z, 0.0f);
        SetVector(pVariable, eye);
        break;
    }
    case SemTextureFactor:
    {
        // Opacity comes from the diffuse map if present, else the projection map, else the
        // diffuse-alpha map, which is the fallback even when its slot is empty. It lands in the
        // alpha byte with RGB left at zero: an opacity of 128 gives 0x80000000.
        DiffuseMap* pMap = &m_DiffuseAlphaMap;
        if (m_Slots[MapId::Diffuse].bPresent)
            pMap = &m_DiffuseMap;
        else if (m_Slots[MapId::Projection].bPresent)
            pMap = &m_ProjectionMap;
        pVariable->SetDWORD(static_cast<DWORD>(pMap->GetOpacity()) << 24);
        break;
    }
    case SemInverseTransposeWorldMatrix:
        SetMatrix(pVariable, Inverse(frame.world));
        break;
    case SemNormalizationCubeMap:
    {
        // After a failure the variable is left as it was, and creation isn't tried again until the
        // flag is cleared.
        if (g_bNormalizationCubeMapFailed)
            break;
        if (!g_pNormalizationCubeMap)
            CreateNormalizationCubeMap();
        IDirect3DBaseTexture9* pCube = g_pNormalizationCubeMap;
        pVariable->SetTexture(pCube);
        break;
    }
    case SemMaterialDiffuse:
        SetVector(pVariable, D3DXVECTOR4(frame.material.Diffuse.r, frame.material.Diffuse.g,
                                         frame.material.Diffuse.b, frame.material.Diffuse.a));
        break;
    case SemEnvironmentType:
        pVariable->SetDWORD(m_EnvironmentMap.GetCubeTexture() ? 3 : 2);
        break;
    case SemInverseTransposeWorldViewMatrix:
        SetMatrix(pVariable, Inverse(frame.world * frame.view));
        break;
    case SemSpecularType:
        pVariable->SetDWORD(m_SpecularMap.GetCubeTexture() ? 3 : 2);
        break;
    case SemInverseTransposeViewMatrix:
        SetMatrix(pVariable, Inverse(frame.view));
        break;
    case SemFogColor:
        SetVector(pVariable, Unpack(pCache->GetRenderState(D3DRS_FOGCOLOR)));
        break;
    case SemFogDensity:
    {
        const float density = FloatFromBits(pCache->GetRenderState(D3DRS_FOGDENSITY));
        SetVector(pVariable, D3DXVECTOR4(density, density, density, density));
        break;
    }
    case SemFogLinearParameters:
    {
        const float start = FloatFromBits(pCache->GetRenderState(D3DRS_FOGSTART));
        const float end = FloatFromBits(pCache->GetRenderState(D3DRS_FOGEND));
        // Linear fog is (end - distance) / (end - start), so the shader gets the reciprocal and
        // the end and needs no division. Start 50 and end 150 give (0.01, 150): at distance 100
        // the factor is 0.5. Equal start and end give a reciprocal of 0.
        SetVector(pVariable, D3DXVECTOR4(SafeReciprocal(end - start), end, 0.0f, 0.0f));
        break;
    }
    case SemAmbient:
        // The packed colour goes out as it is; AmbientColor below sends the same render state
        // unpacked to floats.
        pVariable->SetDWORD(pCache->GetRenderState(D3DRS_AMBIENT));
        break;
    case SemAmbientColor:
        SetVector(pVariable, Unpack(pCache->GetRenderState(D3DRS_AMBIENT)));
        break;
    case SemTime:
    {
        const float time = static_cast<float>(m_Clock.GetTime());
        SetVector(pVariable, D3DXVECTOR4(time, time, time, time));
        break;
    }
    case SemProjectionMatrix:
        SetMatrix(pVariable, Transposed(frame.projection));
        break;
    case SemViewMatrix:
        SetMatrix(pVariable, Transposed(frame.view));
        break;
    case SemDepthBias:
        SetVector(pVariable, D3DXVECTOR4(FloatFromBits(pCache->GetRenderState(D3DRS_DEPTHBIAS)), 0.0f, 0.0f, 0.0f));
        break;
    case SemClipPlane:
    {
        // The plane used when user clip plane 0 is off. Its dot product with any point whose w is
        // 1 is 1, so a shader that clips on negative values keeps everything.
        D3DXVECTOR4 plane(0.0f, 0.0f, 0.0f, 1.0f);
        // Bit 0 of D3DRS_CLIPPLANEENABLE stands for plane 0, the only one passed on; other enabled
        // planes are ignored here.
        if ((pCache->GetRenderState(D3DRS_CLIPPLANEENABLE) & 1) && frame.pDevice)
            frame.pDevice->GetClipPlane(0, static_cast<float*>(plane));
        SetVector(pVariable, plane);
        break;
    }
    default:
        WriteLightSemantic(binding, lightSlot, frame);
        break;
    }
}

// Sends the first count entries of a scratch array that the caller has already filled. A count
// above the variable's capacity is cut down to it: 10 values for an array of 8 send 8, with one
// log line per binding.
void MaterialEffect::WriteLightArray(SemanticBinding& binding, LightArray array, unsigned count)
{
    EffectVariable* pVariable = binding.variable.get();
    const unsigned capacity = pVariable->GetArrayCapacity();
    if (count > capacity)
    {
        // The shader takes no more than it declares; saying so every frame
        // would bury the log.
        if (!binding.bTooBigReported)
            LogPrintf(&g_Log, "Error: constant float4 vector array too big (%u > %u) [%s: %s]\n", count, capacity,
                      pVariable->GetEffectName().c_str(), pVariable->GetName().c_str());
        binding.bTooBigReported = true;
        count = capacity;
    }
    // Pass count, not the vector's size: the scratch array never shrinks and may hold entries from
    // an earlier, larger write. An empty vector has no element 0 to point at, hence the null,
    // which can only go with a count of 0.
    pVariable->SetVectorArray(m_LightArrays[array].empty() ? nullptr : &m_LightArrays[array][0].x, count);
}

// The variable's declared type picks the path. A vector array gets the slotted lights of the light
// manager; a single vector gets either the first enabled device light or the light in lightSlot,
// depending on the semantic.
void MaterialEffect::WriteLightSemantic(SemanticBinding& binding, int lightSlot, Frame& frame)
{
    EffectVariable* pVariable = binding.variable.get();
    const bool bArray = pVariable->GetType() == TVVectorArray;
    const D3DMATERIAL9& m = frame.material;
    const D3DXVECTOR4 ambient = Unpack(frame.pCache->GetRenderState(D3DRS_AMBIENT));

    if (bArray)
    {
        CShaderLightSource* pLights = frame.pLights;
        if (!pLights)
            return;
        const unsigned lights = static_cast<unsigned>(pLights->GetSlottedLightCount());
        const unsigned capacity = pVariable->GetArrayCapacity();
        // Fills count entries, using `none` for those past the last slotted light. With capacity 8
        // and 3 lights, a count of capacity writes 3 real entries and 5 fillers, so lights from an
        // earlier pass don't linger in the shader. The lambdas capture by reference, which works
        // because they run before this call returns.
        auto fill = [&](LightArray array, unsigned count, auto valueOf, const D3DXVECTOR4& none) {
            std::vector<D3DXVECTOR4>& values = m_LightArrays[array];
            if (values.size() < count)
                values.resize(count);
            for (unsigned i = 0; i < count; ++i)
                values[i] = i < lights ? valueOf(pLights->GetSlottedLight(i)) : none;
            WriteLightArray(binding, array, count);
        };
        const D3DXVECTOR4 zero(0, 0, 0, 0);
        switch (binding.id)
        {
        case SemLightPosition:
            // Unused entries are placed at FLT_MAX, far from any geometry, rather than at the
            // origin, where they would look like real lights.
            fill(ArrayPosition, capacity, [](CShaderLight* pLight) {
                const D3DXVECTOR3* p = pLight->GetPosition();
                return D3DXVECTOR4(p->x, p->y, p->z, 0.0f);
            }, D3DXVECTOR4(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f));
            break;
        case SemLightRangeValues:
            // With no slotted lights the array is not written and keeps its earlier contents.
            if (lights > 0)
                fill(ArrayRangeValues, lights, [](CShaderLight* pLight) { return RangeValues(pLight->GetD3DLight()); },
                     zero);
            break;
        case SemLightMaterialAmbient:
            // The count here is the number of lights, not the capacity: entries past the last
            // light are not padded, and having more lights than the shader declares is logged by
            // WriteLightArray.
            fill(ArrayMaterialAmbient, lights, [&](CShaderLight* pLight) {
                return AmbientTerm(m, ambient, pLight->GetD3DLight().Ambient);
            }, zero);
            break;
        case SemLightMaterialDiffuse:
            fill(ArrayMaterialDiffuse, capacity, [&](CShaderLight* pLight) {
                const D3DCOLORVALUE& d = pLight->GetD3DLight().Diffuse;
                return D3DXVECTOR4(m.Diffuse.r * d.r, m.Diffuse.g * d.g, m.Diffuse.b * d.b, 1.0f);
            }, zero);
            break;
        case SemLightMaterialSpecular:
            // Taking the minimum up front drops surplus lights without the log message that the
            // ambient and range arrays would cause.
            fill(ArrayMaterialSpecular, std::min(capacity, lights), [&](CShaderLight* pLight) {
                const D3DCOLORVALUE& s = pLight->GetD3DLight().Specular;
                return D3DXVECTOR4(m.Specular.r * s.r, m.Specular.g * s.g, m.Specular.b * s.b, m.Specular.a * s.a);
            }, zero);
            break;
        case SemLightRange:
            fill(ArrayRange, capacity, [](CShaderLight* pLight) {
                const float r = pLight->GetCullingRange();
                return D3DXVECTOR4(r, r, r, 0.0f);
            }, zero);
            break;
        case SemLightDirection:
            fill(ArrayDirection, capacity, [](CShaderLight* pLight) { return Direction(pLight); }, zero);
            break;
        case SemShaderLightParameters:
            fill(ArrayShaderParameters, std::min(capacity, lights), [](CShaderLight* pLight) {
                return ShaderLightParameters(pLight->GetCullingRange(), pLight->GetShaderAttenuationSmooth());
            }, zero);
            break;
        default:
            break;
        }
        return;
    }

    // Single forms: the first enabled device light for a plain material (an
    // OmniPass material writes these per light pass), the pass's light for
    // the others.
    const D3DLIGHT9& light = frame.firstLight;
    D3DLIGHT9 none;
    std::memset(&none, 0, sizeof(none));
    const D3DLIGHT9& l = frame.bHasFirstLight ? light : none;
    switch (binding.id)
    {
    case SemLightPosition:
        if (!m_bOmniPass && frame.bHasFirstLight)
            SetVector(pVariable, D3DXVECTOR4(l.Position.x, l.Position.y, l.Position.z, 0.0f));
        // Returns even when nothing was written, so in an OmniPass material these five semantics
        // never fall through to the per-slot code below.
        return;
    case SemLightRangeValues:
        if (!m_bOmniPass && frame.bHasFirstLight)
            SetVector(pVariable, RangeValues(l));
        return;
    case SemLightMaterialAmbient:
        if (!m_bOmniPass)
            SetVector(pVariable, AmbientTerm(m, ambient, l.Ambient));
        return;
    case SemLightMaterialDiffuse:
        if (!m_bOmniPass)
            SetVector(pVariable, D3DXVECTOR4(m.Diffuse.r * l.Diffuse.r, m.Diffuse.g * l.Diffuse.g,
                                             m.Diffuse.b * l.Diffuse.b, 1.0f));
        return;
    case SemLightMaterialSpecular:
        if (!m_bOmniPass)
            SetVector(pVariable, D3DXVECTOR4(3.3f * m.Specular.r * l.Specular.r, 3.3f * m.Specular.g * l.Specular.g,
                                             3.3f * m.Specular.b * l.Specular.b, 3.3f * m.Specular.a * l.Specular.a));
        return;
    default:
        break;
    }

    // A negative slot means the pass has no light of its own. That, a missing light manager or a
    // slot past the last light leaves the variable untouched.
    if (lightSlot < 0 || !frame.pLights ||
        static_cast<size_t>(lightSlot) >= frame.pLights->GetSlottedLightCount())
        return;
    CShaderLight* pLight = frame.pLights->GetSlottedLight(static_cast<size_t>(lightSlot));
    const float range = pLight->GetCullingRange();
    switch (binding.id)
    {
    case SemLightRange:
        // The range fills all four components here, whereas the array form sets w to 0.
        SetVector(pVariable, D3DXVECTOR4(range, range, range, range));
        break;
    case SemLightDirection:
        SetVector(pVariable, Direction(pLight));
        break;
    case SemShaderLightParameters:
        SetVector(pVariable, ShaderLightParameters(range, pLight->GetShaderAttenuationSmooth()));
        break;
    default:
        break;
    }
}

// Binds every slot, present or not, then pushes the present maps' values with force, since the new
// variables hold none of them yet. Each map is updated before its binding, which reads the map's
// properties.
void MaterialEffect::BindMapVariables()
{
    for (int i = 0; i < SlotCount; ++i)
        m_MapBindings[i].Bind(m_pTechnique, m_Slots[i].name);
    for (int i = 0; i < SlotCount; ++i)
    {
        if (!m_Slots[i].bPresent)
            continue;
        m_Slots[i].pMap->Update(m_pDevice, i);
        m_MapBindings[i].Update(m_Slots[i].pMap, true);
    }
}

// The per-pass counterpart of BindMapVariables: only maps that report a change are rewritten,
// while the semantic values are written on every call.
void MaterialEffect::UpdateMapVariables(int lightSlot)
{
    for (int i = 0; i < SlotCount; ++i)
    {
        if (!m_Slots[i].bPresent)
            continue;
        m_Slots[i].pMap->Update(m_pDevice, i);
        m_MapBindings[i].Update(m_Slots[i].pMap, false);
    }
    UpdateSemanticVariables(lightSlot);
}

// Wires the ambient technique to the maps that are present. Old bindings are cleared first,
// because a slot that has become empty is skipped below and would otherwise keep its former
// variables.
void MaterialEffect::BindAmbientMapVariables()
{
    ClearAmbientBindings();
    // Either diffuse slot feeds the variables named "Diffuse", so the ambient technique needs no
    // separate names for the alpha variant.
    if (m_Slots[MapId::Diffuse].bPresent || m_Slots[MapId::DiffuseAlpha].bPresent)
        m_AmbientDiffuse.Bind(&m_AmbientTechnique, "Diffuse");
    if (m_Slots[MapId::Light].bPresent)
        m_AmbientLight.Bind(&m_AmbientTechnique, "Light");
    auto factor = m_AmbientTechnique.GetVariables().find("TextureFactor");
    if (factor != m_AmbientTechnique.GetVariables().end())
        m_AmbientTextureFactor = factor->second.variable;
    if (m_Slots[MapId::Environment].bPresent)
    {
        m_AmbientEnvironment.Bind(&m_AmbientTechnique, "Environment");
        // Bump and environment alpha are bound only along with an environment map; without one
        // they stay unbound even if their slots are filled.
        if (m_Slots[MapId::Bump].bPresent)
            m_AmbientBump.Bind(&m_AmbientTechnique, "Bump");
        if (m_Slots[MapId::EnvAlpha].bPresent)
            m_AmbientEnvironmentAlpha.Bind(&m_AmbientTechnique, "EnvironmentAlpha");
    }
    BindSemanticVariables(&m_AmbientTechnique, m_SemanticBindings);
}

// Points a meta effect's variable at a cell owned by the material instead of copying the number,
// so RefreshTexCoordCells can change what it reads later without binding again. For a slot named
// "Bump" the entry must be called "BumpTexCoordIndex". Returns false, with the entry unchanged, if
// no present slot matches.
bool MaterialEffect::BindTexCoordIndexVariable(LuaVariableMap::value_type& entry)
{
    bool bMatched = false;
    for (int i = 0; i < SlotCount; ++i)
    {
        if (!m_Slots[i].bPresent || entry.first != m_Slots[i].name + "TexCoordIndex")
            continue;
        DWORD& cell = m_TexCoordCells[i];
        cell = static_cast<DWORD>(m_Slots[i].pMap->GetTexCoordIndex());
        entry.second = &cell;
        bMatched = true;
    }
    return bMatched;
}

// Visits only slots that BindTexCoordIndexVariable gave a cell, and each of them must still have
// its map. The changed flag is raised when a value differs and is never lowered here, so its
// reader has to reset it.
void MaterialEffect::RefreshTexCoordCells()
{
    for (auto& cell : m_TexCoordCells)
    {
        const DWORD value = static_cast<DWORD>(m_Slots[cell.first].pMap->GetTexCoordIndex());
        if (value == cell.second)
            continue;
        cell.second = value;
        m_bTexCoordChanged = true;
    }
}

bool FindFirstEnabledLight(CDeviceStateManager* pCache, D3DLIGHT9* pOut)
{
    // The lowest enabled slot decides: if reading that light fails, the result is false and later
    // slots are not tried.
    for (DWORD slot = 0; slot < CDeviceStateManager::LightCount; ++slot)
        if (pCache->IsLightEnabled(slot))
            return SUCCEEDED(pCache->GetLight(slot, pOut));
    return false;
}

// Creates the cube and stores it in the global, then fills it. Both failure paths set the failed
// flag, which keeps WriteSemantic from calling this on every pass.
bool CreateNormalizationCubeMap()
{
    IDirect3DCubeTexture9* pCube = nullptr;
    // One mip level, so filling level 0 of each face completes the texture. The managed pool keeps
    // a system-memory copy, which lets the surfaces be locked and the contents outlive a device
    // reset.
    const HRESULT hr = CDeviceStateManager::GetInstance()->CreateDeviceCubeTexture(
        kCubeEdge, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &pCube, nullptr);
    if (FAILED(hr) || !pCube)
    {
        LogPrintf(&g_Log, "Failed to create normalization cube map: %s\n", DXGetErrorString9A(hr));
        g_bNormalizationCubeMapFailed = true;
        return false;
    }
    // Must be set before the fill, which works on the global and would report success without
    // doing anything if it were null.
    g_pNormalizationCubeMap = pCube;
    if (!FillNormalizationCubeMap())
    {
        g_bNormalizationCubeMapFailed = true;
        return false;
    }
    return true;
}

// Stores in each texel the unit vector that points from the cube's centre towards it, so a shader
// can normalize a vector by a lookup. Having no cube counts as success, since there is nothing to
// fill.
bool FillNormalizationCubeMap()
{
    if (!g_pNormalizationCubeMap)
        return true;
    for (int face = 0; face < 6; ++face)
    {
        IDirect3DSurface9* pSurface = nullptr;
        HRESULT hr = g_pNormalizationCubeMap->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 0, &pSurface);
        D3DLOCKED_RECT locked = {};
        // hr carries a failure from either call into the single check below; the surface is
        // non-null there only if the lock was what failed, and then it still has to be released.
        if (SUCCEEDED(hr))
            hr = pSurface->LockRect(&locked, nullptr, 0);
        if (FAILED(hr))
        {
            LogPrintf(&g_Log, "Failed to lock normalization cube map surface: %s\n", DXGetErrorString9A(hr));
            if (pSurface)
                pSurface->Release();
            return false;
        }
        for (unsigned r = 0; r < kCubeEdge; ++r)
        {
            // Rows are stepped by Pitch, which the driver may make larger than the 256 * 4 = 1024
            // bytes of texels.
            DWORD* pRow = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(r) * locked.Pitch);
            // Maps rows 0 to 255 onto -1 up to about 0.992: row 128 gives exactly 0, and +1 is
            // never reached. Columns work the same way.
            const float t = static_cast<float>(r) / kCubeEdge * 2.0f - 1.0f;
            for (unsigned c = 0; c < kCubeEdge; ++c)
            {
                const float s = static_cast<float>(c) / kCubeEdge * 2.0f - 1.0f;
                D3DXVECTOR3 d;
                // Each face fixes its major axis at +1 or -1 and assigns s and t by Direct3D's
                // cube face orientation. A wrong sign would mirror that face and leave seams at
                // its edges.
                switch (face)
                {
                case D3DCUBEMAP_FACE_POSITIVE_X: d = D3DXVECTOR3(1.0f, -t, -s); break;
                case D3DCUBEMAP_FACE_NEGATIVE_X: d = D3DXVECTOR3(-1.0f, -t, s); break;
                case D3DCUBEMAP_FACE_POSITIVE_Y: d = D3DXVECTOR3(s, 1.0f, t); break;
                case D3DCUBEMAP_FACE_NEGATIVE_Y: d = D3DXVECTOR3(s, -1.0f, -t); break;
                case D3DCUBEMAP_FACE_POSITIVE_Z: d = D3DXVECTOR3(s, -t, 1.0f); break;
                default: d = D3DXVECTOR3(-s, -t, -1.0f); break;
                }
                D3DXVec3Normalize(&d, &d);
                using DXUtil::ColourByte;
                // Components from -1 to 1 are squeezed into 0 to 1 to fit colour bytes, so a
                // shader has to undo it with 2 * c - 1. The direction (0, 0, 1) is stored as (0.5,
                // 0.5, 1), with x in red, y in green and z in blue.
                pRow[c] = static_cast<DWORD>(ColourByte(d.x * 0.5f + 0.5f)) << 16 |
                          static_cast<DWORD>(ColourByte(d.y * 0.5f + 0.5f)) << 8 | ColourByte(d.z * 0.5f + 0.5f);
            }
        }
        pSurface->UnlockRect();
        // GetCubeMapSurface adds a reference for each face, and an unreleased one would keep the
        // texture alive after ReleaseNormalizationCubeMap.
        pSurface->Release();
    }
    return true;
}

// Returns the pointer without adding a reference and without creating the cube, so it can be null,
// and callers must not release it.
IDirect3DCubeTexture9* GetNormalizationCubeMap()
{
    return g_pNormalizationCubeMap;
}

// Can be called repeatedly or with no cube. Clearing the pointer and the failed flag returns to
// the initial state, so the next pass that needs the cube builds it afresh, even after an earlier
// failure.
void ReleaseNormalizationCubeMap()
{
    if (g_pNormalizationCubeMap)
        g_pNormalizationCubeMap->Release();
    g_pNormalizationCubeMap = nullptr;
    g_bNormalizationCubeMapFailed = false;
}
