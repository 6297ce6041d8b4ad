// A named, typed value slot through which the renderer feeds an effect:
// materials, meshes and tuning write into it, every pass that names it reads
// it when it sets the device. One object is shared by everything that names
// it, so a value written once reaches every pass.
#pragma once

#include <d3d9.h>

#include <memory>
#include <string>
#include <unordered_map>

enum EffectVariableType
{
    TVUndefined = 0,
    TVDWORD = 1,
    TVVector = 2,
    TVMatrix = 3,
    TVTexture = 4,
    TVMatrixArray = 5,
    TVVectorArray = 6,
};

class EffectVariable
{
public:
    EffectVariable(const char* pszName, const char* pszEffectName);

    // The first scalar kind ever assigned fixes the variable's kind: a later
    // assignment of another kind is ignored without a word.
    void SetDWORD(DWORD value);
    // x, y, z, w.
    void SetVector(const float values[4]);
    // Row-major, _11 to _44, as the shader-constant calls take it.
    void SetMatrix(const float values[16]);
    // Not reference-counted: the texture's owner keeps it alive.
    void SetTexture(IDirect3DBaseTexture9* const& pTexture);

    // The data is borrowed, not copied: passes read through the pointer at
    // every application, so the caller keeps it alive and current. count is in
    // elements (float4x4, float4); more than the capacity is logged and cut.
    // These set the array kind whatever the variable held before.
    void SetMatrixArray(const float* pData, unsigned count);
    void SetVectorArray(const float* pData, unsigned count);

    // Each slot is separate storage; a slot never assigned reads as its start
    // value (0, zero vector, identity, null).
    EffectVariableType GetType() const { return m_Type; }
    DWORD GetDWORD() const { return m_Value; }
    const float* GetVector() const { return m_Vector; }
    const float* GetMatrix() const { return m_Matrix; }
    IDirect3DBaseTexture9* const& GetTexture() const { return m_pTexture; }
    const float* GetMatrixArray() const { return m_pMatrixArray; }
    unsigned GetMatrixArrayCount() const { return m_nMatrixArrayCount; }
    const float* GetVectorArray() const { return m_pVectorArray; }
    unsigned GetVectorArrayCount() const { return m_nVectorArrayCount; }
    std::string GetName() const { return m_Name; }
    const std::string& GetEffectName() const { return m_EffectName; }

    // Elements the shader constant bound to this variable declares; arrays
    // longer than this are cut. Set by the effect loader.
    void SetArrayCapacity(unsigned capacity) { m_nArrayCapacity = capacity; }
    unsigned GetArrayCapacity() const { return m_nArrayCapacity; }

    void SetEffectName(const char* pszEffectName);

    // Writes the value to the log (no line break after the last line).
    void Print() const;

private:
    bool TakesKind(EffectVariableType type);

    DWORD m_Value = 0;
    float m_Vector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_Matrix[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                          0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    IDirect3DBaseTexture9* m_pTexture = nullptr;
    EffectVariableType m_Type = TVUndefined;
    std::string m_Name;
    std::string m_EffectName;
    const float* m_pMatrixArray = nullptr;
    unsigned m_nMatrixArrayCount = 0;
    const float* m_pVectorArray = nullptr;
    unsigned m_nVectorArrayCount = 0;
    unsigned m_nArrayCapacity = 0;
};

typedef std::shared_ptr<EffectVariable> EffectVariablePtr;

// A technique's named variable with the tuning parameter names of its vector
// components x, y, z, w (empty: the component is not tunable).
struct EffectVariableEntry
{
    EffectVariablePtr variable;
    std::string tuningNames[4];
};

// Variables by name, as a technique keeps them and passes rebind to them.
typedef std::unordered_map<std::string, EffectVariableEntry> EffectVariableTable;
