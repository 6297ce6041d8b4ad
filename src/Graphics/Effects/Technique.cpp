/*
 * Holds the passes of one technique together with the named variables they use, and routes values
 * set by name to those variables. AddVariable fills m_Variables and notes in m_PassUsage which
 * passes use a name; the setters by name then find the variable through SetByName, and ApplyPass
 * applies one pass. Copying clones the variables and rebinds the passes to the clones, while
 * moving takes everything over as it is. Tuning binds single vector components to outside
 * controls, whose changes come back through SetTunedComponent.
 */
#include "Engine/Technique.h"

#include "Engine/Log.h"
#include "Engine/TuningControl.h"

#include <tuple>
#include <utility>

namespace
{
// Main thread only, like everything that builds techniques.
int g_nNextTechniqueId = 1;

int TakeTechniqueId()
{
    return g_nNextTechniqueId++;
}
} // namespace

Technique::Technique() : m_nId(TakeTechniqueId())
{
}

// The delegated constructor takes one id and CopyFrom takes another: with the counter at 5, the
// copy ends up with id 6 and the next technique gets 7.
Technique::Technique(const Technique& other) : Technique()
{
    CopyFrom(other);
}

// The id travels along and no Rebind is needed, because the moved containers hand over the same
// EffectVariable objects the passes already use.
Technique::Technique(Technique&& other) noexcept
    : m_nId(other.m_nId), m_Passes(std::move(other.m_Passes)), m_Variables(std::move(other.m_Variables)),
      m_PassUsage(std::move(other.m_PassUsage)), m_Name(std::move(other.m_Name)),
      m_EffectName(std::move(other.m_EffectName)), m_PassHook(std::move(other.m_PassHook))
{
}

Technique& Technique::operator=(Technique&& other) noexcept
{
    if (this != &other)
    {
        m_nId = other.m_nId;
        m_Passes = std::move(other.m_Passes);
        m_Variables = std::move(other.m_Variables);
        m_PassUsage = std::move(other.m_PassUsage);
        m_Name = std::move(other.m_Name);
        m_EffectName = std::move(other.m_EffectName);
        m_PassHook = std::move(other.m_PassHook);
    }
    return *this;
}

Technique& Technique::CopyFrom(const Technique& other)
{
    // Without this check, clearing m_Variables below would empty the source too.
    if (this == &other)
        return *this;
    // The copied passes still point at the other technique's variables until
    // they are rebound below.
    m_Passes = other.m_Passes;
    m_Name = other.m_Name;
    m_EffectName = other.m_EffectName;
    m_PassHook = other.m_PassHook;
    m_PassUsage = other.m_PassUsage;

    m_Variables.clear();
    for (const auto& [name, entry] : other.m_Variables)
    {
        VariableEntry& copy = m_Variables[name];
        // A new EffectVariable is made instead of sharing the pointer, so the two techniques do
        // not write to the same object. An entry without a variable still keeps its tuning names.
        if (entry.variable)
            copy.variable = std::make_shared<EffectVariable>(*entry.variable);
        for (int c = 0; c < 4; ++c)
            copy.tuningNames[c] = entry.tuningNames[c];
    }
    // Has to follow the loop above, since Rebind needs this technique's own variables to be
    // complete.
    for (Pass& pass : m_Passes)
        pass.Rebind(m_Variables);
    m_nId = TakeTechniqueId();
    return *this;
}

// m_EffectName and m_PassHook survive, so variables added afterwards still receive the effect
// name.
void Technique::Clear()
{
    m_Name.clear();
    m_Passes.clear();
    m_Variables.clear();
    m_PassUsage.clear();
    m_nId = TakeTechniqueId();
}

void Technique::SetEffectName(const char* pszEffectName)
{
    m_EffectName = pszEffectName ? pszEffectName : "";
    for (auto& [name, entry] : m_Variables)
        if (entry.variable)
            entry.variable->SetEffectName(m_EffectName.c_str());
}

// The pointer leads into m_Passes, so it must not be kept across CopyFrom, Clear or a move.
Pass* Technique::GetPass(int index)
{
    return index >= 0 && index < GetPassCount() ? &m_Passes[static_cast<size_t>(index)] : nullptr;
}

void Technique::ApplyPass(int index)
{
    // The hook runs before the index is looked up. It is therefore called even for an index out of
    // range, and a hook that changes the passes leaves no stale Pass pointer behind.
    if (m_PassHook)
        m_PassHook(this);
    if (Pass* pPass = GetPass(index))
        pPass->Apply();
}

void Technique::AddVariable(const std::string& name, int passIndex, const std::string& tuningX,
                            const std::string& tuningY, const std::string& tuningZ, const std::string& tuningW)
{
    // The tuning names count only for the call that creates the entry. Adding one name for pass 0
    // and then for pass 2 gives a single variable whose usage holds both passes.
    if (m_Variables.find(name) == m_Variables.end())
    {
        VariableEntry& entry = m_Variables[name];
        entry.variable = std::make_shared<EffectVariable>(name.c_str(), m_EffectName.c_str());
        entry.tuningNames[0] = tuningX;
        entry.tuningNames[1] = tuningY;
        entry.tuningNames[2] = tuningZ;
        entry.tuningNames[3] = tuningW;
    }
    m_PassUsage[name].insert(passIndex);
}

Technique::VariableEntry& Technique::GetVariable(const std::string& name)
{
    // Creates the variable on demand but records no pass usage, so IsVariableUsed can still answer
    // false for it.
    VariableEntry& entry = m_Variables[name];
    if (!entry.variable)
        entry.variable = std::make_shared<EffectVariable>(name.c_str(), m_EffectName.c_str());
    return entry;
}

template <class TValue, class TSetter> void Technique::SetByName(const std::string& name, TValue value, TSetter setter)
{
    auto it = m_Variables.find(name);
    if (it == m_Variables.end() || !it->second.variable)
    {
        LogPrintf(&g_Log, "Error: Can't find variable \"%s\" in effect \"%s\"\n", name.c_str(), m_EffectName.c_str());
        return;
    }
    setter(*it->second.variable, value);
}

void Technique::SetDWORD(const std::string& name, DWORD value)
{
    SetByName(name, value, [](EffectVariable& v, DWORD x) { v.SetDWORD(x); });
}

void Technique::SetVector(const std::string& name, const float values[4])
{
    SetByName(name, values, [](EffectVariable& v, const float* x) { v.SetVector(x); });
}

void Technique::SetMatrix(const std::string& name, const float values[16])
{
    SetByName(name, values, [](EffectVariable& v, const float* x) { v.SetMatrix(x); });
}

void Technique::SetTexture(const std::string& name, IDirect3DBaseTexture9* pTexture)
{
    SetByName(name, pTexture, [](EffectVariable& v, IDirect3DBaseTexture9* x) { v.SetTexture(x); });
}

void Technique::SetMatrixArray(const std::string& name, const float* pData, unsigned count)
{
    // SetByName forwards a single value, so the count reaches the variable through the capture.
    SetByName(name, pData, [count](EffectVariable& v, const float* x) { v.SetMatrixArray(x, count); });
}

void Technique::SetVectorArray(const std::string& name, const float* pData, unsigned count)
{
    SetByName(name, pData, [count](EffectVariable& v, const float* x) { v.SetVectorArray(x, count); });
}

bool Technique::IsVariableUsedInPass(int passIndex, const std::string& name) const
{
    auto it = m_PassUsage.find(name);
    return it != m_PassUsage.end() && it->second.count(passIndex) != 0;
}

bool Technique::IsVariableUsed(const std::string& name) const
{
    return m_PassUsage.find(name) != m_PassUsage.end();
}

bool Technique::NeedsTangents() const
{
    for (const Pass& pass : m_Passes)
        if (pass.NeedsTangents())
            return true;
    return false;
}

void Technique::DumpVariables() const
{
    LogPrintf(&g_Log, "Variables========================= \n");
    for (const auto& [name, entry] : m_Variables)
    {
        LogPrintf(&g_Log, ">>> %s >>>", name.c_str());
        if (entry.variable)
            entry.variable->Print();
        LogPrintf(&g_Log, "\n");
    }
    LogPrintf(&g_Log, "================================== \n");
}

void Technique::RegisterTuning(TuningControl* pTuning, const std::string& prefix)
{
    // The bound setters keep this pointer, so the technique must stay alive at the same address
    // while pTuning can call them.
    RegisterComponentTuning(pTuning, prefix, [this]() { return this; });
}

std::vector<std::string> Technique::RegisterComponentTuning(TuningControl* pTuning, const std::string& prefix,
                                                            const std::function<Technique*()>& target)
{
    std::vector<std::string> bound;
    if (!pTuning)
        return bound;
    // Collected first: binding calls each setter at once, and a setter that
    // brings its material up to date may rebuild the technique being walked.
    std::vector<std::tuple<std::string, int, std::string>> components;
    for (const auto& [name, entry] : m_Variables)
        for (int c = 0; c < 4; ++c)
            if (!entry.tuningNames[c].empty())
                components.emplace_back(name, c, entry.tuningNames[c]);
    for (const auto& [name, c, tuningName] : components)
    {
        bound.push_back(prefix + tuningName);
        pTuning->Bind(bound.back(), [target, name = name, c = c](float value) {
            // The target is asked again on each change, so a technique that was replaced meanwhile
            // can be found anew.
            SetTunedComponent(target(), name, c, value);
        });
    }
    return bound;
}

void Technique::SetTunedComponent(Technique* pTechnique, const std::string& name, int component, float value)
{
    if (!pTechnique || !pTechnique->IsVariableUsed(name))
        return;
    auto it = pTechnique->m_Variables.find(name);
    if (it == pTechnique->m_Variables.end() || !it->second.variable)
        return;
    EffectVariable& variable = *it->second.variable;
    float vector[4] = {variable.GetVector()[0], variable.GetVector()[1], variable.GetVector()[2],
                       variable.GetVector()[3]};
    // Changes one component and keeps the rest: (1, 2, 3, 4) with component 2 set to 9 becomes (1,
    // 2, 9, 4). The component must lie between 0 and 3.
    vector[component] = value;
    variable.SetVector(vector);
}
