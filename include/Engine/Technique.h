// An ordered list of passes and the table of named effect variables the
// passes read. Copies are deep: a copy has variables of its own, so a material
// can write its copy without touching the effect's technique.
#pragma once

#include "Engine/EffectVariable.h"
#include "Engine/Pass.h"

#include <d3d9.h>

#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class TuningControl;

class Technique
{
public:
    typedef EffectVariableEntry VariableEntry;
    typedef EffectVariableTable VariableTable;
    typedef std::function<void(Technique*)> PassHook;

    Technique();
    Technique(const Technique& other);
    // Moving relocates the same technique: it keeps its id.
    Technique(Technique&& other) noexcept;
    Technique& operator=(const Technique& other) { return CopyFrom(other); }
    Technique& operator=(Technique&& other) noexcept;
    ~Technique() = default;

    // Deep copy with a new id; copying onto itself changes nothing. Private
    // literal variables stay shared, since nothing writes them after loading.
    Technique& CopyFrom(const Technique& other);
    // No name, passes or variables, and a new id.
    void Clear();

    // Changes on construction, copy and Clear, so that code keeping state per
    // technique can tell that the technique it bound to was rebuilt.
    int GetId() const { return m_nId; }

    void SetName(const std::string& name) { m_Name = name; }
    std::string GetName() const { return m_Name; }
    // Also stamps every variable in the table.
    void SetEffectName(const char* pszEffectName);
    const std::string& GetEffectName() const { return m_EffectName; }

    void AddPass(const Pass& pass) { m_Passes.push_back(pass); }
    int GetPassCount() const { return static_cast<int>(m_Passes.size()); }
    // Null outside 0 .. GetPassCount() - 1.
    Pass* GetPass(int index);
    // Calls the pass hook, then applies the pass when the index is valid.
    void ApplyPass(int index);
    void SetPassHook(const PassHook& hook) { m_PassHook = hook; }

    // Declares a variable for a pass: the first mention creates it with the
    // component tuning names, later ones only add the pass index.
    void AddVariable(const std::string& name, int passIndex, const std::string& tuningX, const std::string& tuningY,
                     const std::string& tuningZ, const std::string& tuningW);
    // Never fails: a missing entry is created (no tuning names).
    VariableEntry& GetVariable(const std::string& name);
    const VariableTable& GetVariables() const { return m_Variables; }

    // By name, without creating: a missing name is logged and changes nothing.
    void SetDWORD(const std::string& name, DWORD value);
    void SetVector(const std::string& name, const float values[4]);
    void SetMatrix(const std::string& name, const float values[16]);
    void SetTexture(const std::string& name, IDirect3DBaseTexture9* pTexture);
    void SetMatrixArray(const std::string& name, const float* pData, unsigned count);
    void SetVectorArray(const std::string& name, const float* pData, unsigned count);

    bool IsVariableUsedInPass(int passIndex, const std::string& name) const;
    bool IsVariableUsed(const std::string& name) const;
    bool NeedsTangents() const;

    void DumpVariables() const;

    // Binds one tuning parameter, prefix + tuning name, per tunable vector
    // component. The setter writes the component into the variable of that
    // name in the material's current technique (material->GetTechnique(),
    // which brings a material marked for update up to date first), so values
    // reach the copy the material draws with even after it was rebuilt.
    // Returns the names bound: the material must unbind them before it goes.
    template <class TMaterial>
    std::vector<std::string> RegisterMaterialTuning(TMaterial* pMaterial, TuningControl* pTuning,
                                                    const std::string& prefix)
    {
        return RegisterComponentTuning(pTuning, prefix,
                                       [pMaterial]() -> Technique* { return pMaterial->GetTechnique(); });
    }
    // The same, writing into this technique; it must outlive the bindings.
    void RegisterTuning(TuningControl* pTuning, const std::string& prefix);

private:
    template <class TValue, class TSetter> void SetByName(const std::string& name, TValue value, TSetter setter);
    std::vector<std::string> RegisterComponentTuning(TuningControl* pTuning, const std::string& prefix,
                                                     const std::function<Technique*()>& target);
    static void SetTunedComponent(Technique* pTechnique, const std::string& name, int component, float value);

    int m_nId;
    std::vector<Pass> m_Passes;
    VariableTable m_Variables;
    std::unordered_map<std::string, std::set<int>> m_PassUsage;
    std::string m_Name;
    std::string m_EffectName;
    PassHook m_PassHook;
};
