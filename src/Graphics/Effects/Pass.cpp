/*
 * Collects the states, textures, transforms, shaders and constants of one rendering pass and sends
 * them to the device through the state cache. Entries refer to shared variables and not to fixed
 * values, so Apply uses what the variables hold at that moment. Where the caller gives no variable
 * for a state, texture or transform, a private one is made, which lets Apply read those entries
 * without a null check. Rebind exchanges variables by name, and match variables choose among
 * several shaders.
 */
#include "Engine/Pass.h"

#include "Engine/DeviceStateManager.h"

#include <algorithm>

namespace
{
EffectVariablePtr LiteralDWORD(const char* pszName, DWORD value, const EffectVariablePtr& variable)
{
    // A given variable wins, and the literal value is then ignored.
    if (variable)
        return variable;
    auto pLiteral = std::make_shared<EffectVariable>(pszName, "");
    pLiteral->SetDWORD(value);
    return pLiteral;
}

EffectVariablePtr OrPrivate(const char* pszName, const EffectVariablePtr& variable)
{
    // The private variable has no kind yet, unlike the one LiteralDWORD makes.
    return variable ? variable : std::make_shared<EffectVariable>(pszName, "");
}

EffectVariablePtr LiteralCopy(const char* pszName, const EffectVariable& literal)
{
    auto pLiteral = std::make_shared<EffectVariable>(pszName, "");
    *pLiteral = literal;
    return pLiteral;
}

void Rebound(EffectVariablePtr& variable, const EffectVariableTable& table)
{
    if (!variable)
        return;
    auto it = table.find(variable->GetName());
    // A name that is missing from the table, or has an empty entry there, keeps its present
    // variable. Entries that hold a variable therefore still hold one after Rebind.
    if (it != table.end() && it->second.variable)
        variable = it->second.variable;
}

bool Matches(const Pass::ShaderEntry& entry)
{
    // An entry without a match variable fits in every case, so it hides the entries after it. With
    // entries for 0 and 1 and a variable holding 1, the second is taken.
    return !entry.matchVariable || entry.matchVariable->GetDWORD() == entry.matchValue;
}

template <class SetConstant> void SendConstants(const std::vector<Pass::ConstantEntry>& constants, SetConstant set)
{
    for (const Pass::ConstantEntry& c : constants)
    {
        // The constant methods that take a variable store it as given, so it can be null here,
        // unlike in the state lists.
        if (!c.variable)
            continue;
        const EffectVariable& v = *c.variable;
        switch (c.kind)
        {
        case ShaderConstantKind::Float4:
            set(c.firstRegister, v.GetVector(), 1u);
            break;
        // The last argument counts registers of four floats, so a matrix takes 4 and an array of 3
        // matrices takes 12.
        case ShaderConstantKind::Matrix:
            set(c.firstRegister, v.GetMatrix(), 4u);
            break;
        case ShaderConstantKind::MatrixArray:
            // An array not yet set sends nothing, and its registers keep their earlier contents.
            if (v.GetMatrixArray() && v.GetMatrixArrayCount())
                set(c.firstRegister, v.GetMatrixArray(), 4u * v.GetMatrixArrayCount());
            break;
        case ShaderConstantKind::MatrixArray4x3:
        case ShaderConstantKind::Float4Array:
            // The count is already in vectors, hence in registers, and is passed without a factor
            // for both kinds.
            if (v.GetVectorArray() && v.GetVectorArrayCount())
                set(c.firstRegister, v.GetVectorArray(), v.GetVectorArrayCount());
            break;
        }
    }
}
} // namespace

void Pass::AddTextureStageState(int stage, D3DTEXTURESTAGESTATETYPE type, DWORD value,
                                const EffectVariablePtr& variable)
{
    m_TextureStageStates.push_back(
        {stage, static_cast<DWORD>(type), LiteralDWORD("LocalTextureStageState", value, variable)});
}

void Pass::AddSamplerState(int sampler, D3DSAMPLERSTATETYPE type, DWORD value, const EffectVariablePtr& variable)
{
    m_SamplerStates.push_back({sampler, static_cast<DWORD>(type), LiteralDWORD("LocalSamplerState", value, variable)});
}

void Pass::AddRenderState(D3DRENDERSTATETYPE state, DWORD value, const EffectVariablePtr& variable)
{
    m_RenderStates.push_back({static_cast<DWORD>(state), LiteralDWORD("LocalRenderState", value, variable)});
}

void Pass::AddTexture(int stage, const EffectVariablePtr& variable)
{
    EffectVariablePtr p = variable;
    if (!p)
    {
        p = std::make_shared<EffectVariable>("LocalTexture", "");
        // Setting null fixes the kind as texture, and Apply then unbinds whatever the stage held.
        p->SetTexture(nullptr);
    }
    m_Textures.push_back({static_cast<DWORD>(stage), p});
}

void Pass::AddTransform(D3DTRANSFORMSTATETYPE type, const EffectVariablePtr& variable)
{
    m_Transforms.push_back({static_cast<DWORD>(type), OrPrivate("LocalTransformationVariable", variable)});
}

void Pass::AddPixelShader(IDirect3DPixelShader9* pShader, DWORD matchValue, const EffectVariablePtr& matchVariable)
{
    // Both shader lists share one entry type; the two empty fields are the vertex shader and its
    // declaration.
    ShaderEntry entry{matchValue, matchVariable, CComRef<IDirect3DPixelShader9>(pShader), {}, {}};
    m_PixelShaders.push_back(std::move(entry));
}

void Pass::AddVertexShader(IDirect3DVertexShader9* pShader, IDirect3DVertexDeclaration9* pDeclaration,
                           DWORD matchValue, const EffectVariablePtr& matchVariable)
{
    ShaderEntry entry{matchValue, matchVariable, {}, CComRef<IDirect3DVertexShader9>(pShader),
                      CComRef<IDirect3DVertexDeclaration9>(pDeclaration)};
    m_VertexShaders.push_back(std::move(entry));
}

void Pass::AddPixelShaderConstant(unsigned firstRegister, ShaderConstantKind kind, unsigned arraySize,
                                  const EffectVariablePtr& variable)
{
    m_PixelShaderConstants.push_back({firstRegister, kind, variable, arraySize});
}

void Pass::AddVertexShaderConstant(unsigned firstRegister, ShaderConstantKind kind, unsigned arraySize,
                                   const EffectVariablePtr& variable)
{
    m_VertexShaderConstants.push_back({firstRegister, kind, variable, arraySize});
}

void Pass::AddPixelShaderConstant(unsigned firstRegister, ShaderConstantKind kind, const EffectVariable& literal)
{
    // The literal is copied into a variable of this pass, so the caller may reuse its own object
    // for the next constant.
    m_PixelShaderConstants.push_back({firstRegister, kind, LiteralCopy("LocalPixelShaderConstant", literal), 0});
}

void Pass::AddVertexShaderConstant(unsigned firstRegister, ShaderConstantKind kind, const EffectVariable& literal)
{
    m_VertexShaderConstants.push_back({firstRegister, kind, LiteralCopy("LocalVertexShaderConstant", literal), 0});
}

void Pass::SetVertexComponents(const std::vector<std::string>& names)
{
    static const char* const kNames[VertexComponentCount] = {"Position", "Normal", "TexCoord", "Tangent",
                                                             "Binormal"};
    for (const std::string& name : names)
    {
        auto it = std::find(std::begin(kNames), std::end(kNames), name);
        size_t index = it == std::end(kNames) ? 0 : static_cast<size_t>(it - std::begin(kNames));
        // The index follows kNames, so TexCoord sets flag 2. Flags add up over several calls until
        // Clear resets them.
        m_VertexComponents[index] = true;
    }
}

void Pass::Rebind(const EffectVariableTable& table)
{
    for (auto* pList : {&m_TextureStageStates, &m_SamplerStates})
        for (StageStateEntry& e : *pList)
            Rebound(e.variable, table);
    for (auto* pList : {&m_RenderStates, &m_Textures, &m_Transforms})
        for (StateEntry& e : *pList)
            Rebound(e.variable, table);
    // Here the variable that selects the shader is exchanged; the shader objects themselves stay.
    for (auto* pList : {&m_PixelShaders, &m_VertexShaders})
        for (ShaderEntry& e : *pList)
            Rebound(e.matchVariable, table);
    for (auto* pList : {&m_PixelShaderConstants, &m_VertexShaderConstants})
        for (ConstantEntry& e : *pList)
            Rebound(e.variable, table);
}

void Pass::Clear()
{
    m_TextureStageStates.clear();
    m_SamplerStates.clear();
    m_RenderStates.clear();
    m_Textures.clear();
    m_Transforms.clear();
    m_PixelShaders.clear();
    m_VertexShaders.clear();
    m_PixelShaderConstants.clear();
    m_VertexShaderConstants.clear();
    m_VertexComponents.fill(false);
}

void Pass::Apply()
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    if (!pCache->GetDevice())
        return;

    for (const StateEntry& e : m_RenderStates)
        pCache->SetRenderState(static_cast<D3DRENDERSTATETYPE>(e.state), e.variable->GetDWORD());

    // Tracks the highest stage that the three loops below touch. It starts at -1, so a pass that
    // uses no stage ends up disabling stage 0.
    int highestStage = -1;
    for (const StageStateEntry& e : m_TextureStageStates)
    {
        pCache->SetTextureStageState(static_cast<DWORD>(e.stage), static_cast<D3DTEXTURESTAGESTATETYPE>(e.type),
                                     e.variable->GetDWORD());
        highestStage = std::max(highestStage, e.stage);
    }
    for (const StageStateEntry& e : m_SamplerStates)
    {
        pCache->SetSamplerState(static_cast<DWORD>(e.stage), static_cast<D3DSAMPLERSTATETYPE>(e.type),
                                e.variable->GetDWORD());
        highestStage = std::max(highestStage, e.stage);
    }
    for (const StateEntry& e : m_Textures)
    {
        pCache->SetTexture(e.state, e.variable->GetTexture());
        highestStage = std::max(highestStage, static_cast<int>(e.state));
    }
    // Fixed-function texturing stops at the first disabled stage, so switching off the one after
    // the last used ends the chain. With stages 0 and 1 in use, stage 2 is disabled and loses its
    // texture. Stage 7 is the last, so nothing follows it.
    if (highestStage < 7)
    {
        const DWORD next = static_cast<DWORD>(highestStage + 1);
        pCache->SetTextureStageState(next, D3DTSS_COLOROP, D3DTOP_DISABLE);
        pCache->SetTextureStageState(next, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        pCache->SetTexture(next, nullptr);
    }

    for (const StateEntry& e : m_Transforms)
        pCache->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(e.state),
                             reinterpret_cast<const D3DMATRIX*>(e.variable->GetMatrix()));

    // The first entry that matches wins, so the order of the AddPixelShader calls matters.
    auto pixel = std::find_if(m_PixelShaders.begin(), m_PixelShaders.end(), Matches);
    if (pixel == m_PixelShaders.end())
    {
        // A null shader returns pixel processing to the fixed-function stages set up above.
        pCache->SetPixelShader(nullptr);
    }
    else
    {
        // Constants are sent just when a shader was chosen, so a pass without one leaves the
        // registers alone.
        SendConstants(m_PixelShaderConstants, [pCache](unsigned reg, const float* pData, unsigned count) {
            pCache->SetPixelShaderConstantF(reg, pData, count);
        });
        pCache->SetPixelShader(pixel->pixelShader.Get());
    }

    auto vertex = std::find_if(m_VertexShaders.begin(), m_VertexShaders.end(), Matches);
    // With no match, the vertex shader and declaration set before this call stay in force, and the
    // vertex constants are not sent.
    if (vertex == m_VertexShaders.end())
        return;
    SendConstants(m_VertexShaderConstants, [pCache](unsigned reg, const float* pData, unsigned count) {
        pCache->SetVertexShaderConstantF(reg, pData, count);
    });
    // A vertex shader computes the coordinates itself: fixed-function texture
    // coordinate routing and transforms left by an earlier draw must not
    // apply.
    for (DWORD stage = 0; stage < CDeviceStateManager::StageCount; ++stage)
    {
        // Coordinate set n goes to stage n, so stage 3 reads set 3.
        pCache->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
        pCache->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
    pCache->SetVertexShader(vertex->vertexShader.Get());
    pCache->SetVertexDeclaration(vertex->declaration.Get());
}
