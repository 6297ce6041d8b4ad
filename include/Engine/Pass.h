// The complete device set-up for one draw call: render, texture-stage and
// sampler states, textures, transforms, shaders with their constants and
// vertex declaration. Every value is taken from an effect variable at the
// moment the pass is applied, so what materials write last is what draws.
#pragma once

#include "Engine/ComRef.h"
#include "Engine/EffectVariable.h"

#include <d3d9.h>

#include <array>
#include <string>
#include <vector>

// How a shader constant's variable is sent (the Type words of effect files).
enum class ShaderConstantKind
{
    Float4 = 0,
    Matrix = 1,
    MatrixArray = 2,
    MatrixArray4x3 = 3,
    Float4Array = 4,
};

// The vertex components a pass requires of the meshes it draws.
enum class VertexComponent
{
    Position = 0,
    Normal = 1,
    TexCoord = 2,
    Tangent = 3,
    Binormal = 4,
};

class Pass
{
public:
    static constexpr size_t VertexComponentCount = 5;

    // Texture-stage and sampler states: type is the D3DTEXTURESTAGESTATETYPE
    // or the D3DSAMPLERSTATETYPE.
    struct StageStateEntry
    {
        int stage;
        DWORD type;
        EffectVariablePtr variable;
    };
    // Render states, textures and transforms: state is the render state, the
    // texture stage or the transform type.
    struct StateEntry
    {
        DWORD state;
        EffectVariablePtr variable;
    };
    // One of several shaders written for the pass: chosen when it has no match
    // variable or the match variable holds the match value. A pixel shader
    // entry has no vertex shader and no declaration, and the other way round.
    struct ShaderEntry
    {
        DWORD matchValue;
        EffectVariablePtr matchVariable;
        CComRef<IDirect3DPixelShader9> pixelShader;
        CComRef<IDirect3DVertexShader9> vertexShader;
        CComRef<IDirect3DVertexDeclaration9> declaration;
    };
    struct ConstantEntry
    {
        unsigned firstRegister;
        ShaderConstantKind kind;
        EffectVariablePtr variable;
        // Elements the constant declares; kept for the loader, not sent.
        unsigned arraySize;
    };

    // An empty variable means a literal: the value goes into a private
    // variable of this entry. With a variable the value is ignored.
    void AddTextureStageState(int stage, D3DTEXTURESTAGESTATETYPE type, DWORD value,
                              const EffectVariablePtr& variable);
    void AddSamplerState(int sampler, D3DSAMPLERSTATETYPE type, DWORD value, const EffectVariablePtr& variable);
    void AddRenderState(D3DRENDERSTATETYPE state, DWORD value, const EffectVariablePtr& variable);
    // Without a variable the stage gets a private null texture.
    void AddTexture(int stage, const EffectVariablePtr& variable);
    // Without a variable the transform is a private identity.
    void AddTransform(D3DTRANSFORMSTATETYPE type, const EffectVariablePtr& variable);
    // The entries take references of their own to the shader and declaration.
    void AddPixelShader(IDirect3DPixelShader9* pShader, DWORD matchValue, const EffectVariablePtr& matchVariable);
    void AddVertexShader(IDirect3DVertexShader9* pShader, IDirect3DVertexDeclaration9* pDeclaration,
                         DWORD matchValue, const EffectVariablePtr& matchVariable);
    void AddPixelShaderConstant(unsigned firstRegister, ShaderConstantKind kind, unsigned arraySize,
                                const EffectVariablePtr& variable);
    void AddVertexShaderConstant(unsigned firstRegister, ShaderConstantKind kind, unsigned arraySize,
                                 const EffectVariablePtr& variable);
    // A literal constant: a private variable takes a copy of literal.
    void AddPixelShaderConstant(unsigned firstRegister, ShaderConstantKind kind, const EffectVariable& literal);
    void AddVertexShaderConstant(unsigned firstRegister, ShaderConstantKind kind, const EffectVariable& literal);

    // Names as declarations write them: "Position", "Normal", "TexCoord",
    // "Tangent", "Binormal"; any other name counts as Position. Flags only
    // ever get set here.
    void SetVertexComponents(const std::vector<std::string>& names);
    bool NeedsVertexComponent(VertexComponent component) const
    {
        return m_VertexComponents[static_cast<size_t>(component)];
    }
    bool NeedsTangents() const { return NeedsVertexComponent(VertexComponent::Tangent); }

    // Points the entries whose variable names are in the table at the table's
    // variables (a technique copy makes its passes read its own variables).
    void Rebind(const EffectVariableTable& table);
    void Clear();

    // Render, texture-stage and sampler states go through the state cache;
    // textures, shaders and constants straight to the device. The stage after
    // the last one used is closed, so stages left by an earlier draw do not
    // blend in.
    void Apply();

    const std::vector<StageStateEntry>& GetTextureStageStates() const { return m_TextureStageStates; }
    const std::vector<StageStateEntry>& GetSamplerStates() const { return m_SamplerStates; }
    const std::vector<StateEntry>& GetRenderStates() const { return m_RenderStates; }
    const std::vector<StateEntry>& GetTextures() const { return m_Textures; }
    const std::vector<StateEntry>& GetTransforms() const { return m_Transforms; }
    const std::vector<ShaderEntry>& GetPixelShaders() const { return m_PixelShaders; }
    const std::vector<ShaderEntry>& GetVertexShaders() const { return m_VertexShaders; }
    const std::vector<ConstantEntry>& GetPixelShaderConstants() const { return m_PixelShaderConstants; }
    const std::vector<ConstantEntry>& GetVertexShaderConstants() const { return m_VertexShaderConstants; }

private:
    std::vector<StageStateEntry> m_TextureStageStates;
    std::vector<StageStateEntry> m_SamplerStates;
    std::vector<StateEntry> m_RenderStates;
    std::vector<StateEntry> m_Textures;
    std::vector<StateEntry> m_Transforms;
    std::vector<ShaderEntry> m_PixelShaders;
    std::vector<ShaderEntry> m_VertexShaders;
    std::vector<ConstantEntry> m_PixelShaderConstants;
    std::vector<ConstantEntry> m_VertexShaderConstants;
    std::array<bool, VertexComponentCount> m_VertexComponents = {};
};
