/*
 * Turns technique texts into lists of Direct3D 9 states and textures, picks the first technique
 * the device accepts, and sends its passes through the device state cache. ParseControlTechniques
 * reads tokens and lets each technique fill its passes, making a variable for every placeholder in
 * a known statement. ValidateControlTechniques then tries copies in list order. Later calls set
 * variables, which overwrite entries in the passes, and ApplyPass sends the result. Variables find
 * their entries by pass and entry position, so those positions must not shift after parsing.
 */
#include "Engine/ControlTechnique.h"

#include "Engine/DeviceStateManager.h"
#include "Engine/Log.h"

#include <dxerr9.h>

#include <algorithm>
#include <limits>
#include <map>

namespace
{
bool IsNameCharacter(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Leading decimal digits, 0 without any (so "1a" is 1); saturates rather than
// overflowing.
DWORD LeadingNumber(const std::string& token)
{
    // Kept in 64 bits so one more digit cannot overflow before the clamp: from 4294967295 the next
    // step gives at most 42949672959, which is cut back to 4294967295.
    unsigned long long value = 0;
    for (char c : token)
    {
        if (c < '0' || c > '9')
            break;
        value = std::min<unsigned long long>(value * 10 + static_cast<unsigned>(c - '0'), 0xFFFFFFFFull);
    }
    return static_cast<DWORD>(value);
}

// "0x" and up to eight hexadecimal digits; false for anything else.
bool ParseHex(const std::string& token, DWORD* pValue)
{
    // The length limits leave one to eight digits after the prefix, so the value fits a DWORD and
    // a bare 0x is refused.
    if (token.size() < 3 || token.size() > 10 || token[0] != '0' || (token[1] != 'x' && token[1] != 'X'))
        return false;
    DWORD value = 0;
    for (size_t i = 2; i < token.size(); ++i)
    {
        const char c = token[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = value * 16 + static_cast<DWORD>(digit);
    }
    *pValue = value;
    return true;
}

// A value word for the state numbered nState: the first table entry of that
// name whose kind fits, else a number. Words that are neither read as 0, as
// the texts always had it; only a hexadecimal number that is not one fails.
bool ResolveValue(const std::string& token, int nState, DWORD* pValue)
{
    const std::string upper = ControlToUpper(token);
    // An entry of kind -1 fits every state, any other kind only the state with that number, so one
    // word can have different values in different states. The order of the table counts, as the
    // first fit wins.
    for (const ControlStateValue& entry : g_ControlStateValues)
        if (entry.m_Name == upper && (entry.m_nKind == -1 || entry.m_nKind == nState))
        {
            *pValue = entry.m_Value;
            return true;
        }
    // Without this branch 0x10 would reach LeadingNumber, which stops at the x and gives 0.
    if (upper.size() >= 2 && upper[0] == '0' && upper[1] == 'X')
        return ParseHex(token, pValue);
    *pValue = LeadingNumber(token);
    return true;
}

// A position from 0 up overwrites that entry, AddEntry appends unless an equal plain entry exists,
// and AddPlaceholder appends without looking. The result is the entry's position, or -1 for a
// position past the end or an unknown mode. Both mode constants have to be negative, or they would
// be taken for positions.
template <class Entry, class Same> int SetEntry(std::vector<Entry>& list, Entry entry, int nIndex, Same same)
{
    if (nIndex >= 0)
    {
        if (static_cast<size_t>(nIndex) >= list.size())
            return -1;
        // The flag stays with the slot, since the setters pass it as false. A placeholder that
        // lost it could be matched by a later AddEntry and shared with a plain statement.
        entry.m_bPlaceholder = list[nIndex].m_bPlaceholder;
        list[nIndex] = entry;
        return nIndex;
    }
    if (nIndex == CControlPass::AddEntry)
    {
        // Placeholders are left out of the search because their value can change later and would
        // change the plain statement with it.
        for (size_t i = 0; i < list.size(); ++i)
            if (!list[i].m_bPlaceholder && same(list[i], entry))
                return static_cast<int>(i);
    }
    else if (nIndex != CControlPass::AddPlaceholder)
        return -1;
    entry.m_bPlaceholder = nIndex == CControlPass::AddPlaceholder;
    list.push_back(entry);
    return static_cast<int>(list.size() - 1);
}

enum class StatementKind
{
    None,
    RenderState,
    StageState,
    SamplerState,
    Texture,
};

// The number is left untouched for Texture and for unknown words, so the caller has to initialise
// it.
StatementKind FindStatement(const std::string& token, int* pNumber)
{
    const std::string upper = ControlToUpper(token);
    for (const ControlStateName& name : g_ControlRenderStateNames)
        if (name.m_Name == upper)
        {
            *pNumber = name.m_nNumber;
            return StatementKind::RenderState;
        }
    for (const ControlStateName& name : g_ControlStageStateNames)
        if (name.m_Name == upper)
        {
            *pNumber = name.m_nNumber;
            return StatementKind::StageState;
        }
    const auto sampler = g_ControlSamplerStateNames.find(upper);
    if (sampler != g_ControlSamplerStateNames.end())
    {
        *pNumber = sampler->second;
        return StatementKind::SamplerState;
    }
    if (ControlCompareNoCase(token, "Texture") == 0)
        return StatementKind::Texture;
    return StatementKind::None;
}

std::string NotFound(const char* pszToken)
{
    return std::string("\"") + pszToken + "\" not found";
}
} // namespace

// Returns a run of letters, digits and underscores, or one other character by itself; an empty
// string means the end of the stream. Texture[1]=NULL; comes out as seven tokens: Texture, [, 1,
// ], =, NULL and the semicolon.
std::string ReadControlToken(std::istream& stream)
{
    std::string token;
    for (;;)
    {
        const int c = stream.get();
        if (c == std::char_traits<char>::eof())
            break;
        if (IsBlank(c))
        {
            if (!token.empty())
                break;
            continue;
        }
        if (IsNameCharacter(c))
        {
            token += static_cast<char>(c);
            continue;
        }
        if (!token.empty())
        {
            // The character that ended the name is put back, as it may be a token of its own or
            // the start of a comment.
            stream.unget();
            break;
        }
        if (c == '/' && stream.peek() == '/')
        {
            // A comment runs to the end of its line, however long.
            stream.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            continue;
        }
        token = static_cast<char>(c);
        break;
    }
    return token;
}

int CControlPass::SetRenderState(D3DRENDERSTATETYPE state, DWORD value, int nIndex)
{
    return SetEntry(m_RenderStates, ControlRenderStateEntry{state, value, false}, nIndex,
                    [](const ControlRenderStateEntry& a, const ControlRenderStateEntry& b) {
                        return a.m_State == b.m_State && a.m_Value == b.m_Value;
                    });
}

int CControlPass::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value, int nIndex)
{
    return SetEntry(m_StageStates, ControlStageStateEntry{stage, type, value, false}, nIndex,
                    [](const ControlStageStateEntry& a, const ControlStageStateEntry& b) {
                        return a.m_Stage == b.m_Stage && a.m_Type == b.m_Type && a.m_Value == b.m_Value;
                    });
}

int CControlPass::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value, int nIndex)
{
    return SetEntry(m_SamplerStates, ControlSamplerStateEntry{sampler, type, value, false}, nIndex,
                    [](const ControlSamplerStateEntry& a, const ControlSamplerStateEntry& b) {
                        return a.m_Sampler == b.m_Sampler && a.m_Type == b.m_Type && a.m_Value == b.m_Value;
                    });
}

int CControlPass::SetTexture(DWORD stage, IDirect3DBaseTexture9* pTexture, int nIndex)
{
    return SetEntry(m_Textures, ControlTextureEntry{stage, pTexture, false}, nIndex,
                    [](const ControlTextureEntry& a, const ControlTextureEntry& b) {
                        return a.m_Stage == b.m_Stage && a.m_pTexture == b.m_pTexture;
                    });
}

// Works through the shared state cache, not the device passed in. Entries go out in list order, so
// of two values for one state the later one stands. Placeholder entries are sent too, with 0 or
// null until their variable is set.
void CControlPass::Apply(IDirect3DDevice9* /*pDevice*/) const
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    for (const ControlRenderStateEntry& e : m_RenderStates)
        pCache->SetRenderState(e.m_State, e.m_Value);
    for (const ControlStageStateEntry& e : m_StageStates)
        pCache->SetTextureStageState(e.m_Stage, e.m_Type, e.m_Value);
    for (const ControlSamplerStateEntry& e : m_SamplerStates)
        pCache->SetSamplerState(e.m_Sampler, e.m_Type, e.m_Value);
    for (const ControlTextureEntry& e : m_Textures)
        pCache->SetTexture(e.m_Stage, e.m_pTexture);
}

// Compares names exactly, case included, and returns the first match or null.
CVariable* FindControlVariable(const std::string& name, const std::vector<CVariable*>& variables)
{
    for (CVariable* pVariable : variables)
        if (pVariable->m_Name == name)
            return pVariable;
    return nullptr;
}

// Each technique owns its variables, so a copy needs clones; shared pointers would be deleted
// twice. The clones fit the copied passes because they hold positions, not addresses.
CControlTechnique::CControlTechnique(const CControlTechnique& other)
    : m_Passes(other.m_Passes), m_Name(other.m_Name), m_bValid(other.m_bValid)
{
    for (const CVariable* pVariable : other.m_Variables)
        m_Variables.push_back(pVariable->Clone());
}

CControlTechnique& CControlTechnique::operator=(const CControlTechnique& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

CControlTechnique::~CControlTechnique()
{
    ClearVariables();
}

void CControlTechnique::ClearVariables()
{
    for (CVariable* pVariable : m_Variables)
        delete pVariable;
    m_Variables.clear();
}

void CControlTechnique::Assign(const CControlTechnique& other)
{
    if (this == &other)
        return;
    // The variables are replaced, not added to: entry positions of an older
    // technique's variables would point into passes that are gone.
    std::vector<CVariable*> variables;
    for (const CVariable* pVariable : other.m_Variables)
        variables.push_back(pVariable->Clone());
    // The old variables go only once every clone exists, so a clone that throws leaves the
    // technique as it was.
    ClearVariables();
    m_Variables = std::move(variables);
    m_Passes = other.m_Passes;
    m_Name = other.m_Name;
    m_bValid = other.m_bValid;
}

// Expects the word Tech to have been read already. An empty result means success; otherwise the
// message tells what was missing or wrong, and the stream stays where reading stopped.
std::string CControlTechnique::Parse(std::istream& stream)
{
    m_Name = ReadControlToken(stream);
    if (ReadControlToken(stream) != "{")
        return NotFound("{");
    // One counter serves the technique and its passes: Tech T { pass P0 { } } goes 1, 2, 1, 0, and
    // only the return to 0 ends the technique.
    int nDepth = 1;
    for (;;)
    {
        const std::string token = ReadControlToken(stream);
        if (token.empty())
            return NotFound("}");
        if (token == "{")
            ++nDepth;
        else if (token == "}")
            --nDepth;
        else if (ControlCompareNoCase(token, "pass") == 0)
            m_Passes.emplace_back();
        else
        {
            const std::string message = ParseStatement(stream, token);
            if (!message.empty())
                return message;
        }
        if (nDepth == 0)
        {
            // Parse sets this nowhere else, so an early return does not mark the technique valid.
            m_bValid = true;
            return std::string();
        }
    }
}

// Reads the rest of one statement and adds it to the latest pass. Nothing is added until the
// semicolon has been read, so a faulty statement leaves no entry or variable behind.
std::string CControlTechnique::ParseStatement(std::istream& stream, const std::string& token)
{
    int nNumber = 0;
    const StatementKind kind = FindStatement(token, &nNumber);
    // Unlisted words vanish one by one: pass names, and statements for states
    // the language has no name for.
    if (kind == StatementKind::None)
        return std::string();
    // The call to m_Passes.back() below needs at least one pass.
    if (m_Passes.empty())
        return NotFound("pass");

    DWORD index = 0;
    if (kind != StatementKind::RenderState)
    {
        if (ReadControlToken(stream) != "[")
            return NotFound("[");
        // A word without leading digits gives index 0.
        index = LeadingNumber(ReadControlToken(stream));
        if (ReadControlToken(stream) != "]")
            return NotFound("]");
    }
    if (ReadControlToken(stream) != "=")
        return NotFound("=");

    std::string value = ReadControlToken(stream);
    std::string placeholder;
    // A value in angle brackets names a variable. The name is kept as written, and later lookups
    // match its case.
    const bool bPlaceholder = value == "<";
    if (bPlaceholder)
    {
        placeholder = ReadControlToken(stream);
        if (ReadControlToken(stream) != ">")
            return NotFound(">");
    }
    DWORD number = 0;
    if (!bPlaceholder && kind != StatementKind::Texture && !ResolveValue(value, nNumber, &number))
        return "\"" + value + "\" is not a number";
    // A value is a single token, so -1 is read as a minus sign and then fails here, because 1 is
    // not a semicolon.
    if (ReadControlToken(stream) != ";")
        return NotFound(";");

    CControlPass& pass = m_Passes.back();
    const int nPass = static_cast<int>(m_Passes.size() - 1);
    // A placeholder gets an entry of its own even when an equal one exists, so setting one
    // variable cannot alter another statement.
    const int nMode = bPlaceholder ? CControlPass::AddPlaceholder : CControlPass::AddEntry;
    switch (kind)
    {
    case StatementKind::RenderState:
    {
        const D3DRENDERSTATETYPE state = static_cast<D3DRENDERSTATETYPE>(nNumber);
        // The variable keeps this position so that SetValue can overwrite the same slot.
        // m_Variables owns the new object, and ClearVariables deletes it.
        const int nEntry = pass.SetRenderState(state, number, nMode);
        if (bPlaceholder)
            m_Variables.push_back(new CVariableRenderState(placeholder, nPass, nEntry, state));
        break;
    }
    case StatementKind::StageState:
    {
        const D3DTEXTURESTAGESTATETYPE type = static_cast<D3DTEXTURESTAGESTATETYPE>(nNumber);
        // The variable keeps stage and type as well, because SetValue rebuilds the whole entry.
        const int nEntry = pass.SetTextureStageState(index, type, number, nMode);
        if (bPlaceholder)
            m_Variables.push_back(new CVariableTextureStageState(placeholder, nPass, nEntry, type, index));
        break;
    }
    case StatementKind::SamplerState:
    {
        const D3DSAMPLERSTATETYPE type = static_cast<D3DSAMPLERSTATETYPE>(nNumber);
        const int nEntry = pass.SetSamplerState(index, type, number, nMode);
        if (bPlaceholder)
            m_Variables.push_back(new CVariableSamplerState(placeholder, nPass, nEntry, type, index));
        break;
    }
    case StatementKind::Texture:
    {
        // The value of a plain texture statement is not read: Texture[1]=NULL;
        // leaves stage 1 without a texture.
        const int nEntry = pass.SetTexture(index, nullptr, nMode);
        if (bPlaceholder)
            m_Variables.push_back(new CVariableTexture(placeholder, nPass, nEntry, index));
        break;
    }
    case StatementKind::None:
        break;
    }
    return std::string();
}

// Applies the passes in turn and asks the device about each, stopping at the first refusal. A
// technique without passes is accepted untried; failing to read the device's limits counts as a
// refusal.
bool CControlTechnique::Validate(IDirect3DDevice9* pDevice)
{
    D3DCAPS9 caps = {};
    const HRESULT hrCaps = pDevice->GetDeviceCaps(&caps);
    if (FAILED(hrCaps))
    {
        LogPrintf(&g_Log, "GetDeviceCaps on tech %s failed(Error: %s)\n", m_Name.c_str(), DXGetErrorString9A(hrCaps));
        return false;
    }
    if (m_Passes.empty())
        return true;

    // Every trial is undone: the states through the cache, the textures by
    // hand (the cache does not put them back). The device holds what the
    // cache has bound once the waiting textures are sent.
    CDeviceStateManager::GetInstance()->CommitStates();
    // Holds the texture found on each stage the passes touch, read once per stage however many
    // entries name it. GetTexture adds a reference, which the last loop gives back.
    std::map<DWORD, IDirect3DBaseTexture9*> bound;
    for (const CControlPass& pass : m_Passes)
        for (const ControlTextureEntry& e : pass.GetTextures())
            if (!bound.count(e.m_Stage))
            {
                IDirect3DBaseTexture9* pTexture = nullptr;
                if (FAILED(pDevice->GetTexture(e.m_Stage, &pTexture)))
                    pTexture = nullptr;
                bound[e.m_Stage] = pTexture;
            }
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    pCache->PushStates();

    // Failures leave the loop by break instead of returning, so PopStates and the texture loop run
    // on every outcome.
    bool bValid = true;
    for (const CControlPass& pass : m_Passes)
    {
        // Every texture entry counts, the ones that bind nothing too.
        if (pass.GetTextureCount() > static_cast<int>(caps.MaxSimultaneousTextures))
        {
            LogPrintf(&g_Log, "Validation technique failed\n");
            bValid = false;
            break;
        }
        // Nothing is reset between passes, so a later pass is tested on top of the states the
        // earlier ones set.
        pass.Apply(pDevice);
        DWORD nPasses = 0;
        const HRESULT hr = pCache->ValidateDevice(&nPasses);
        if (FAILED(hr))
        {
            LogPrintf(&g_Log, "ValidateDevice on tech %s failed(Error: %s)\n", m_Name.c_str(), DXGetErrorString9A(hr));
            bValid = false;
            break;
        }
    }

    pCache->PopStates();
    for (const auto& stage : bound)
    {
        // A null entry empties the stage again. The reference is released only after the texture
        // has been handed back.
        pCache->SetTexture(stage.first, stage.second);
        if (stage.second)
            stage.second->Release();
    }
    return bValid;
}

void CControlTechnique::ApplyPass(IDirect3DDevice9* pDevice, int nPass) const
{
    if (nPass >= 0 && nPass < GetPassCount())
        m_Passes[nPass].Apply(pDevice);
}

// Stores the value in the variable and in its pass entry, in place, so the other positions stay
// right. The device state is not touched until the pass is applied. A bad index or a texture
// variable is ignored.
void CControlTechnique::SetValue(int nVariable, DWORD value)
{
    if (nVariable < 0 || nVariable >= static_cast<int>(m_Variables.size()))
        return;
    CVariable* pVariable = m_Variables[nVariable];
    if (pVariable->m_nPass < 0 || pVariable->m_nPass >= GetPassCount())
        return;
    CControlPass& pass = m_Passes[pVariable->m_nPass];
    // The type decides the cast, so GetType has to agree with the object's real class.
    switch (pVariable->GetType())
    {
    case ControlVariableType::TextureStageState:
    {
        CVariableTextureStageState* p = static_cast<CVariableTextureStageState*>(pVariable);
        p->m_Value = value;
        pass.SetTextureStageState(p->m_Stage, p->m_Type, value, p->m_nEntry);
        break;
    }
    case ControlVariableType::RenderState:
    {
        CVariableRenderState* p = static_cast<CVariableRenderState*>(pVariable);
        p->m_Value = value;
        pass.SetRenderState(p->m_State, value, p->m_nEntry);
        break;
    }
    case ControlVariableType::SamplerState:
    {
        CVariableSamplerState* p = static_cast<CVariableSamplerState*>(pVariable);
        p->m_Value = value;
        pass.SetSamplerState(p->m_Sampler, p->m_Type, value, p->m_nEntry);
        break;
    }
    default:
        break;
    }
}

// The counterpart of SetValue for textures: other kinds of variable are ignored, and only the pass
// entry changes.
void CControlTechnique::SetTexture(int nVariable, IDirect3DBaseTexture9* pTexture)
{
    if (nVariable < 0 || nVariable >= static_cast<int>(m_Variables.size()))
        return;
    const CVariable* pVariable = m_Variables[nVariable];
    if (pVariable->GetType() != ControlVariableType::Texture || pVariable->m_nPass < 0 ||
        pVariable->m_nPass >= GetPassCount())
        return;
    const CVariableTexture* p = static_cast<const CVariableTexture*>(pVariable);
    m_Passes[p->m_nPass].SetTexture(p->m_Stage, pTexture, p->m_nEntry);
}

// A missing name gives the number of variables, not -1, so callers must compare with the size.
// SetValue and SetTexture ignore that index.
int CControlTechnique::GetVariableIndex(const std::string& name) const
{
    for (size_t i = 0; i < m_Variables.size(); ++i)
        if (m_Variables[i]->m_Name == name)
            return static_cast<int>(i);
    return static_cast<int>(m_Variables.size());
}

// Index -1 searches by name; with any other index the name is ignored. The technique keeps
// ownership, so the pointer dies with it or when it is assigned to.
CVariable* CControlTechnique::GetVariable(const std::string& name, int nIndex) const
{
    if (nIndex == -1)
        return FindControlVariable(name, m_Variables);
    if (nIndex < 0 || nIndex >= static_cast<int>(m_Variables.size()))
        return nullptr;
    return m_Variables[nIndex];
}

bool CControlTechnique::SetTextureVariable(const std::string& name, IDirect3DBaseTexture9* pTexture)
{
    const int nIndex = GetVariableIndex(name);
    if (nIndex >= static_cast<int>(m_Variables.size()) ||
        m_Variables[nIndex]->GetType() != ControlVariableType::Texture)
        return false;
    SetTexture(nIndex, pTexture);
    return true;
}

// False means that the name is missing or that its first match is a texture variable; nothing is
// changed then.
bool CControlTechnique::SetStateVariable(const std::string& name, DWORD value)
{
    const int nIndex = GetVariableIndex(name);
    if (nIndex >= static_cast<int>(m_Variables.size()) ||
        m_Variables[nIndex]->GetType() == ControlVariableType::Texture)
        return false;
    SetValue(nIndex, value);
    return true;
}

std::string ParseControlTechniques(CControlTechniqueList& list, std::istream& stream)
{
    std::string messages;
    for (;;)
    {
        const std::string token = ReadControlToken(stream);
        if (token.empty())
            break;
        // Skipping words here also gets past a fault. In Tech A { Texture[0]=NULL; } Parse stops
        // at Texture because no pass is open, and the rest is passed over until the next Tech.
        if (ControlCompareNoCase(token, "Tech") != 0)
            continue;
        // The technique is parsed in place and stays in the list even when it fails.
        list.m_Techniques.emplace_back();
        const std::string message = list.m_Techniques.back().Parse(stream);
        if (!message.empty())
            messages += message + "\n";
    }
    return messages;
}

// Returns the first technique in list order that passes, so preferred ones have to come first. If
// none passes, the result is a default-constructed technique.
CControlTechnique ValidateControlTechniques(const CControlTechniqueList& list, IDirect3DDevice9* pDevice)
{
    for (const CControlTechnique& technique : list.m_Techniques)
    {
        // A technique cut short by a fault in its text is never drawn with.
        if (!technique.IsValid() || list.IsExcluded(technique.GetName()))
            continue;
        CControlTechnique candidate(technique);
        if (candidate.Validate(pDevice))
            return candidate;
    }
    return CControlTechnique();
}
