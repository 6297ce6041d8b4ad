// The small technique language of the fixed-function control effects. A text
// holds techniques ("tech name { ... }"), a technique passes ("pass name
// { ... }"), a pass statements that set render states, texture-stage states,
// sampler states and stage textures:
//
//   tech t0 { pass p0 { TextureFactor=<ATF>; ColorOp[0]=Modulate; Texture[0]=<Diff>; } }
//
// A value in angle brackets is a placeholder that the effect fills before each
// draw. The first technique, in text order, that the device validates is the
// one an effect uses; richer set-ups come first, plain fallbacks last.
#pragma once

#include <d3d9.h>

#include <istream>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// A state name of the language and the Direct3D number it stands for.
struct ControlStateName
{
    ControlStateName(const char* pszName, int nNumber);

    std::string m_Name; // upper case
    int m_nNumber;
};

// A value name. Its kind is the number of the state it is meant for, -1 for
// every state; kinds are plain numbers, so an entry serves every state family
// whose state has that number.
struct ControlStateValue
{
    ControlStateValue(const char* pszName, int nKind, DWORD value);

    std::string m_Name; // upper case
    int m_nKind;
    DWORD m_Value;
};

extern const ControlStateName g_ControlRenderStateNames[20];
extern const ControlStateName g_ControlStageStateNames[9];
extern const std::unordered_map<std::string, int> g_ControlSamplerStateNames;
// Searched in order: the first entry of a name whose kind fits wins.
extern const ControlStateValue g_ControlStateValues[107];

std::string ControlToUpper(const std::string& text);
// -1, 0 or 1: byte by byte on the upper-case bytes, then by length.
int ControlCompareNoCase(const std::string& a, const std::string& b);

// The next token: a run of letters, digits and underscores, or any other
// single printable character; "//" starts a comment to the end of the line.
// Empty at the end of the text.
std::string ReadControlToken(std::istream& stream);

namespace ControlVariableType
{
enum Value
{
    Texture = 0,
    TextureStageState = 1,
    RenderState = 2,
    SamplerState = 3,
};
}

// A placeholder: the entry of a pass it fills.
class CVariable
{
public:
    CVariable(const std::string& name, int nPass, int nEntry) : m_Name(name), m_nPass(nPass), m_nEntry(nEntry) {}
    virtual ~CVariable() = default;
    virtual int GetType() const = 0;
    // A copy of the same class, owned by the caller.
    virtual CVariable* Clone() const = 0;

    std::string m_Name; // as written, case kept
    int m_nPass;
    int m_nEntry; // in the list of its kind in that pass
};

class CVariableTexture : public CVariable
{
public:
    CVariableTexture(const std::string& name, int nPass, int nEntry, DWORD stage)
        : CVariable(name, nPass, nEntry), m_Stage(stage)
    {
    }
    int GetType() const override { return ControlVariableType::Texture; }
    CVariable* Clone() const override { return new CVariableTexture(*this); }

    DWORD m_Stage;
};

class CVariableRenderState : public CVariable
{
public:
    CVariableRenderState(const std::string& name, int nPass, int nEntry, D3DRENDERSTATETYPE state)
        : CVariable(name, nPass, nEntry), m_State(state)
    {
    }
    int GetType() const override { return ControlVariableType::RenderState; }
    CVariable* Clone() const override { return new CVariableRenderState(*this); }

    D3DRENDERSTATETYPE m_State;
    DWORD m_Value = 0;
};

class CVariableTextureStageState : public CVariable
{
public:
    CVariableTextureStageState(const std::string& name, int nPass, int nEntry, D3DTEXTURESTAGESTATETYPE type,
                               DWORD stage)
        : CVariable(name, nPass, nEntry), m_Type(type), m_Stage(stage)
    {
    }
    int GetType() const override { return ControlVariableType::TextureStageState; }
    CVariable* Clone() const override { return new CVariableTextureStageState(*this); }

    D3DTEXTURESTAGESTATETYPE m_Type;
    DWORD m_Stage;
    DWORD m_Value = 0;
};

class CVariableSamplerState : public CVariable
{
public:
    CVariableSamplerState(const std::string& name, int nPass, int nEntry, D3DSAMPLERSTATETYPE type, DWORD sampler)
        : CVariable(name, nPass, nEntry), m_Type(type), m_Sampler(sampler)
    {
    }
    int GetType() const override { return ControlVariableType::SamplerState; }
    CVariable* Clone() const override { return new CVariableSamplerState(*this); }

    D3DSAMPLERSTATETYPE m_Type;
    DWORD m_Sampler;
    DWORD m_Value = 0;
};

struct ControlRenderStateEntry
{
    D3DRENDERSTATETYPE m_State;
    DWORD m_Value;
    bool m_bPlaceholder;
};

struct ControlStageStateEntry
{
    DWORD m_Stage;
    D3DTEXTURESTAGESTATETYPE m_Type;
    DWORD m_Value;
    bool m_bPlaceholder;
};

struct ControlSamplerStateEntry
{
    DWORD m_Sampler;
    D3DSAMPLERSTATETYPE m_Type;
    DWORD m_Value;
    bool m_bPlaceholder;
};

struct ControlTextureEntry
{
    DWORD m_Stage;
    IDirect3DBaseTexture9* m_pTexture; // not owned
    bool m_bPlaceholder;
};

// One pass: four lists of entries in the order the statements stand.
class CControlPass
{
public:
    // Index arguments of the setters: an index given out before overwrites
    // that entry; AddEntry reuses an equal plain entry or appends one;
    // AddPlaceholder always appends one of its own, which a plain statement
    // never shares, so that filling it changes nothing else.
    static constexpr int AddEntry = -1;
    static constexpr int AddPlaceholder = -2;

    // Each returns the entry's index, -1 for an index that is no entry.
    int SetRenderState(D3DRENDERSTATETYPE state, DWORD value, int nIndex);
    int SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value, int nIndex);
    int SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value, int nIndex = AddEntry);
    int SetTexture(DWORD stage, IDirect3DBaseTexture9* pTexture, int nIndex);

    // States through the state cache, in list order; textures on the device,
    // every time (a null texture unbinds the stage).
    void Apply(IDirect3DDevice9* pDevice) const;

    int GetTextureCount() const { return static_cast<int>(m_Textures.size()); }
    const std::vector<ControlRenderStateEntry>& GetRenderStates() const { return m_RenderStates; }
    const std::vector<ControlStageStateEntry>& GetStageStates() const { return m_StageStates; }
    const std::vector<ControlSamplerStateEntry>& GetSamplerStates() const { return m_SamplerStates; }
    const std::vector<ControlTextureEntry>& GetTextures() const { return m_Textures; }

private:
    std::vector<ControlRenderStateEntry> m_RenderStates;
    std::vector<ControlStageStateEntry> m_StageStates;
    std::vector<ControlSamplerStateEntry> m_SamplerStates;
    std::vector<ControlTextureEntry> m_Textures;
};

// The first variable of that exact name, or null.
CVariable* FindControlVariable(const std::string& name, const std::vector<CVariable*>& variables);

class CControlTechnique
{
public:
    // Empty: no passes, no variables, no name, not valid.
    CControlTechnique() = default;
    // Copies clone the variables.
    CControlTechnique(const CControlTechnique& other);
    CControlTechnique& operator=(const CControlTechnique& other);
    ~CControlTechnique();

    // Reads one technique from its name to its closing brace. "" when it was
    // read whole (the technique is then valid), else what went wrong; the
    // technique keeps what was read before.
    std::string Parse(std::istream& stream);

    // Whether the device can draw every pass. Tries each pass on the device
    // between a push and a pop of the state cache, and puts back the
    // textures it unbound, so that nothing of the trial stays set.
    bool Validate(IDirect3DDevice9* pDevice);

    int GetPassCount() const { return static_cast<int>(m_Passes.size()); }
    bool IsValid() const { return m_bValid; }
    std::string GetName() const { return m_Name; }
    const std::vector<CControlPass>& GetPasses() const { return m_Passes; }
    const std::vector<CVariable*>& GetVariables() const { return m_Variables; }

    // A pass index out of range applies nothing.
    void ApplyPass(IDirect3DDevice9* pDevice, int nPass) const;

    // Fill a placeholder by its position in the variable list; a position
    // that is no variable (or a variable of another kind) does nothing.
    void SetValue(int nVariable, DWORD value);
    void SetTexture(int nVariable, IDirect3DBaseTexture9* pTexture);
    // The position of the first variable of the name; the variable count
    // when there is none.
    int GetVariableIndex(const std::string& name) const;
    // With index -1 the first variable of the name, else the one at the
    // position; null for none.
    CVariable* GetVariable(const std::string& name, int nIndex) const;
    bool SetTextureVariable(const std::string& name, IDirect3DBaseTexture9* pTexture);
    bool SetStateVariable(const std::string& name, DWORD value);

    // Becomes a copy of the other technique, its variables cloned.
    void Assign(const CControlTechnique& other);

private:
    std::string ParseStatement(std::istream& stream, const std::string& token);
    void ClearVariables();

    std::vector<CControlPass> m_Passes;
    std::vector<CVariable*> m_Variables; // owned
    std::string m_Name;
    bool m_bValid = false;
};

class CControlTechniqueList
{
public:
    void ExcludeTechnique(const std::string& name) { m_Excluded.insert(name); }
    bool IsExcluded(const std::string& name) const { return m_Excluded.count(name) != 0; }

    std::vector<CControlTechnique> m_Techniques;

private:
    std::set<std::string> m_Excluded;
};

// Appends one technique per tech keyword; returns the messages of all, one
// line each. A technique that fails stays in the list, not valid.
std::string ParseControlTechniques(CControlTechniqueList& list, std::istream& stream);

// A copy of the first technique, in text order, that was read whole, is not
// excluded and validates on the device; an empty technique when none does.
CControlTechnique ValidateControlTechniques(const CControlTechniqueList& list, IDirect3DDevice9* pDevice);
