// The tree of tunable parameters: branches for the parts of dotted names,
// leaves for the parameters with their description and values, the rows the
// on-screen panel walks, and the control-file line each parameter writes.
// TuningControl (Engine/TuningControl.h) names these types as its own members,
// e.g. TuningControl::CLeaf.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CachedText;

namespace Tuning
{
enum EValueType
{
    Float = 0,
    Int = 1,
    Bool = 2
};

// Truncated toward zero and held inside the int range; NaN gives 0.
int TruncateToInt(double value);

struct CLabel
{
    std::string m_Name;
    float m_fValue = 0.0f;
};

// How a parameter is stepped, limited, typed and shown. Steps and precisions
// are power-of-ten exponents.
struct CDescription
{
    CDescription() { Reset(); }
    void Reset();
    // Integer and boolean parameters never step or compare below 1.
    void Normalise();

    int m_nStep;
    int m_nPrecision;
    float m_fMax;
    bool m_bHasMax;
    float m_fMin;
    bool m_bHasMin;
    std::vector<CLabel> m_Labels;
    EValueType m_Type;
    bool m_bVector;
    bool m_bDisabled;
};

// One value of a parameter: as loaded, as now, and how the panel shows it.
class CValue
{
public:
    CValue(float fValue, const CDescription* pDescription, bool bLabelsEnabled);

    float& Use();
    void SetValue(float fValue);
    void Clamp();

    float GetFloat() const { return m_fValue; }
    int GetInt() const { return TruncateToInt(m_fValue); }
    bool GetBool() const;
    float GetSaved() const { return m_fSaved; }
    bool IsUsed() const { return m_bUsed; }
    bool IsChanged() const;
    bool EqualsWithinPrecision(float x) const;
    int FindLabel() const;

    std::string ToString() const;
    std::string ToStringFloat() const;

    bool SetShowLabel(bool bShow);
    void AddCandidateChar(char c) { m_Candidate += c; }
    // Applies the typed text as a number; true only when all of it was one.
    bool ApplyCandidate();

    float m_fSaved;
    float m_fValue;
    bool m_bUsed;
    const CDescription* m_pDescription;
    bool m_bShowLabel;
    bool m_bLabelsEnabled;
    std::string m_Candidate;

private:
    float ClampedValue(float fValue) const;
};

// How the on-screen panel looks, read from the "Tuning." parameters each
// frame (TuningControl::GetPanelStyle).
struct CPanelColour
{
    float r, g, b, a;
};

struct CPanelStyle
{
    CPanelColour m_ActiveAdd;
    CPanelColour m_BranchesColor;
    CPanelColour m_LeavesColor;
    CPanelColour m_ValuesColor;
    CPanelColour m_DetailsColor;
    CPanelColour m_BackgroundColor;
    CPanelColour m_FilterColor;
    CPanelColour m_PathColor;
    bool m_bEnableBackground;
    float m_fBackgroundDisplX;
    float m_fBackgroundDisplY;
    int m_nTabShift;
    float m_fFontScale;
    float m_fPosX;
    float m_fPosY;
    int m_nShowedParametersDispl;
};

class CNode;

struct CRow
{
    CNode* m_pNode = nullptr;
    int m_nIndex = 0;
    std::string m_Name;
};

// Nodes live by value in their parent's lists and die with them.
class CNode
{
public:
    virtual bool IsLeaf() const = 0;
    virtual void SetOpen(bool bOpen) { m_bOpen = bOpen; }
    virtual bool IsOpen() const { return m_bOpen; }
    virtual int GetRowCount() const = 0;
    virtual CRow GetRow(int nRow, const std::string& name) = 0;
    // Appends the control-file lines of this node (and below) to the text.
    virtual void Write(std::string& out, const std::string& name) const = 0;
    virtual void WriteState(std::string& out, const std::string& name) const = 0;
    virtual bool IsHidden() const = 0;
    virtual bool IsVisible() const = 0;
    virtual void Hide() = 0;
    virtual void SetFilterMatch(bool bMatch) = 0;

    void SetCurrent(bool bCurrent) { m_bCurrent = bCurrent; }
    bool IsCurrent() const { return m_bCurrent; }

    bool m_bOpen = false;
    bool m_bCurrent = false;

protected:
    CNode() = default;
    CNode(const CNode&) = default;
    ~CNode() = default;
};

class CLeaf : public CNode
{
public:
    CLeaf() = default;
    CLeaf(const CLeaf&) = delete;
    CLeaf& operator=(const CLeaf&) = delete;

    bool IsLeaf() const override { return true; }
    int GetRowCount() const override;
    CRow GetRow(int nRow, const std::string& name) override;
    void Write(std::string& out, const std::string& name) const override;
    void WriteState(std::string& out, const std::string& name) const override;
    bool IsHidden() const override { return m_Description.m_bDisabled; }
    bool IsVisible() const override { return !m_Description.m_bDisabled && m_bFilterMatch; }
    void Hide() override { m_Description.m_bDisabled = true; }
    void SetFilterMatch(bool bMatch) override { m_bFilterMatch = bMatch; }

    // Replaces description and values; the values are not in use afterwards.
    void SetDescription(const CDescription& description, const std::vector<float>& values);
    void SetDescriptionKeepValues(const CDescription& description);
    const CDescription& GetDescription() const { return m_Description; }

    void ChangeValue(int nIndex, int nDelta);
    void ChangeStep(int nDelta);
    void InsertValue(int nIndex);
    void RemoveValue(int nIndex);
    void SetShowLabel(int nIndex, bool bShow);
    bool IsShowLabel(int nIndex) const;
    bool HasChanges() const;
    // Panel rows from row nRow at tree depth nDepth; only the rows within the
    // style's window around nSelectedRow are drawn. Drawing builds into the
    // framework library with the fonts.
    void Draw(CachedText& text, const CPanelStyle& style, int nRow, int nDepth, std::string name,
              int nSelectedRow, bool bDetails);
    // "(step [min - max])" with details, "(..)" without; nothing for Bool.
    int DrawDetails(CachedText& text, const CPanelStyle& style, int x, int y, const CPanelColour& colour,
                    bool bDetails);

    bool IsVector() const { return m_Description.m_bVector; }
    void SetCurrentIndex(int nIndex) { m_nCurrentIndex = nIndex; }
    int GetCurrentIndex() const { return m_nCurrentIndex; }
    size_t GetValueCount() const { return m_Values.size(); }
    CValue& GetValueAt(size_t nIndex) { return *m_Values[nIndex]; }

    // The program asking for a parameter enables it.
    const std::vector<std::unique_ptr<CValue>>& GetValues();
    CValue& GetFirstValue();
    float& UseFirst();
    std::vector<float> UseAll();

    bool m_bFilterMatch = true;

private:
    // A new value slot at the end, reusing a retired one when there is one.
    void AppendSlot();
    void RetireLastSlot();

    CDescription m_Description;
    // Each value has its own fixed place: code holds references to values
    // (TuningControl::GetValue) while the panel inserts and removes values and
    // control files are loaded again. Edits shift the contents between the
    // places; places no longer needed are kept in m_Retired, never freed.
    std::vector<std::unique_ptr<CValue>> m_Values;
    std::vector<std::unique_ptr<CValue>> m_Retired;
    int m_nCurrentIndex = 0;
};

class CBranch : public CNode
{
public:
    CBranch() = default;
    CBranch(const CBranch&) = delete;
    CBranch& operator=(const CBranch&) = delete;

    bool IsLeaf() const override { return false; }
    void SetOpen(bool bOpen) override;
    bool IsOpen() const override;
    int GetRowCount() const override;
    CRow GetRow(int nRow, const std::string& name) override;
    void Write(std::string& out, const std::string& name) const override;
    void WriteState(std::string& out, const std::string& name) const override;
    bool IsHidden() const override;
    bool IsVisible() const override;
    void Hide() override;
    void SetFilterMatch(bool bMatch) override;

    void SetRoot() { m_bRoot = true; }
    bool IsRoot() const { return m_bRoot; }

    CBranch* FindBranch(const std::string& key);
    CLeaf* FindLeaf(const std::string& key);
    CLeaf* FindLeafByPath(const std::vector<std::string>& parts);
    CBranch* FindBranchByPath(const std::vector<std::string>& parts);
    CLeaf* CreateLeaf(const std::vector<std::string>& parts, const CDescription& description,
                      const std::vector<float>& values);

    bool HasChanges() const;
    void Draw(CachedText& text, const CPanelStyle& style, int nRow, int nDepth, std::string name,
              int nSelectedRow, bool bDetails);
    void OpenAll(bool bOpen);
    void OpenPath(const std::vector<std::string>& parts);
    int FindRow(const std::vector<std::string>& parts, int nValueIndex) const;
    void ClearCurrent();
    void ClearOpenByFilter();
    bool HasOpenByFilter() const;
    void ApplyFilter(const std::vector<std::string>& words);

    // Children in visiting order: branches, then leaves, each as inserted.
    std::list<std::pair<std::string, CBranch>> m_Branches;
    std::list<std::pair<std::string, CLeaf>> m_Leaves;
    bool m_bRoot = false;
    bool m_bOpenByFilter = false;
};

// Dotted name of a child: its key, after the parent's name and a dot.
std::string ChildName(const std::string& parentName, const std::string& key);
} // namespace Tuning
