#include "Engine/TuningTree.h"

#include "Engine/FailedCheck.h"
#include "Engine/Log.h"
#include "Engine/StringUtils.h"
#include "Engine/TuningGrammar.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>

namespace Tuning
{
namespace
{
const float kFloatEpsilon = 1.1920929e-7f;
const float kBoolThreshold = 1e-10f;
const int kDefaultPrecision = -5;
// The steps a control file can hold: it writes them with ten decimals, and
// its reader refuses numbers past the float range.
const int kMinStep = -10;
const int kMaxStep = 38;

double PowerOfTen(int nExponent)
{
    return std::pow(10.0, nExponent);
}

std::string UpperCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}
} // namespace

int TruncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX) + 1.0)
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN) - 1.0)
        return INT_MIN;
    return static_cast<int>(value);
}

std::string ChildName(const std::string& parentName, const std::string& key)
{
    return parentName.empty() ? key : parentName + "." + key;
}

void CDescription::Reset()
{
    m_nStep = 0;
    m_nPrecision = kDefaultPrecision;
    m_fMax = 0.0f;
    m_bHasMax = false;
    m_fMin = 0.0f;
    m_bHasMin = false;
    m_Labels.clear();
    m_Type = Float;
    m_bVector = false;
    m_bDisabled = false;
}

void CDescription::Normalise()
{
    if (m_Type == Int)
    {
        m_nStep = std::max(m_nStep, 0);
        m_nPrecision = std::max(m_nPrecision, 0);
    }
    else if (m_Type == Bool)
    {
        m_nStep = 0;
        m_nPrecision = 0;
    }
}

CValue::CValue(float fValue, const CDescription* pDescription, bool bLabelsEnabled)
    : m_fSaved(fValue), m_fValue(fValue), m_bUsed(false), m_pDescription(pDescription), m_bShowLabel(false),
      m_bLabelsEnabled(bLabelsEnabled)
{
    m_bShowLabel = bLabelsEnabled && FindLabel() >= 0;
}

float& CValue::Use()
{
    m_bUsed = true;
    return m_fValue;
}

float CValue::ClampedValue(float fValue) const
{
    // Steps and typed numbers can overflow; an infinity would be saved as a
    // word that the control file does not accept.
    fValue = std::max(-FLT_MAX, std::min(FLT_MAX, fValue));
    if (m_pDescription->m_bHasMin)
        fValue = std::max(m_pDescription->m_fMin, fValue);
    if (m_pDescription->m_bHasMax)
        fValue = std::min(m_pDescription->m_fMax, fValue);
    if (m_pDescription->m_Type == Bool)
        fValue = std::fabs(fValue) > kBoolThreshold ? 1.0f : 0.0f;
    return fValue;
}

void CValue::SetValue(float fValue)
{
    m_fValue = ClampedValue(fValue);
}

void CValue::Clamp()
{
    m_fValue = ClampedValue(m_fValue);
}

bool CValue::GetBool() const
{
    return std::fabs(m_fValue) > kBoolThreshold;
}

bool CValue::IsChanged() const
{
    return std::fabs(m_fSaved - m_fValue) > kFloatEpsilon;
}

bool CValue::EqualsWithinPrecision(float x) const
{
    return std::fabs(static_cast<double>(m_fValue) - x) < 0.5 * PowerOfTen(m_pDescription->m_nPrecision);
}

int CValue::FindLabel() const
{
    const std::vector<CLabel>& labels = m_pDescription->m_Labels;
    for (size_t i = 0; i < labels.size(); ++i)
        if (EqualsWithinPrecision(labels[i].m_fValue))
            return static_cast<int>(i);
    return -1;
}

std::string CValue::ToString() const
{
    if (!m_Candidate.empty())
        return m_Candidate;
    if (m_bShowLabel)
    {
        int nLabel = FindLabel();
        return nLabel >= 0 ? m_pDescription->m_Labels[nLabel].m_Name : std::string("--Undefined--");
    }
    switch (m_pDescription->m_Type)
    {
    case Float:
        return FormatString("%.10f", m_fValue);
    case Int:
        return FormatString("%i", GetInt());
    case Bool:
        return GetBool() ? "true" : "false";
    }
    ReportFailedCheck("Utils/TuningControl", 501u);
    return std::string();
}

std::string CValue::ToStringFloat() const
{
    return FormatString("%.10f", m_fValue);
}

bool CValue::SetShowLabel(bool bShow)
{
    m_bShowLabel = bShow && !m_pDescription->m_Labels.empty();
    return m_bShowLabel;
}

bool CValue::ApplyCandidate()
{
    if (m_Candidate.empty())
        return false;
    double value = 0.0;
    bool bWhole = false;
    if (ParseCandidateNumber(m_Candidate, &value, &bWhole))
        SetValue(ToFloatWithinRange(value));
    m_Candidate.clear();
    m_bShowLabel = false;
    return bWhole;
}

// ---- CLeaf

int CLeaf::GetRowCount() const
{
    if (!IsVisible())
        return 0;
    if (m_Description.m_bVector && m_bOpen)
        return 1 + static_cast<int>(m_Values.size());
    return 1;
}

CRow CLeaf::GetRow(int nRow, const std::string& name)
{
    CRow row;
    row.m_pNode = this;
    row.m_nIndex = m_Description.m_bVector ? nRow - 1 : 0;
    row.m_Name = name;
    return row;
}

void CLeaf::Write(std::string& out, const std::string& name) const
{
    if (m_Description.m_bDisabled || !m_Values[0]->m_bUsed)
        out += "#";
    out += name;
    if (m_Description.m_bVector)
        out += "[]";
    for (size_t i = 0; i < m_Values.size(); ++i)
        out += FormatString(i == 0 ? " %.10f" : "; %.10f", m_Values[i]->m_fValue);
    if (m_Description.m_nStep != 0)
        out += FormatString(" %.10f", PowerOfTen(m_Description.m_nStep));
    if (m_Description.m_bHasMin || m_Description.m_bHasMax)
    {
        out += " <";
        if (m_Description.m_bHasMin)
            out += FormatString("%.10f", m_Description.m_fMin);
        out += ", ";
        if (m_Description.m_bHasMax)
            out += FormatString("%.10f", m_Description.m_fMax);
        out += ">";
    }
    if (m_Description.m_Type == Float && m_Description.m_nPrecision != kDefaultPrecision)
        out += " (" + std::to_string(m_Description.m_nPrecision) + ")";
    else if (m_Description.m_Type == Int)
        out += " (int)";
    else if (m_Description.m_Type == Bool)
        out += " (bool)";
    for (const CLabel& label : m_Description.m_Labels)
        out += " {" + label.m_Name + " = " + FormatString("%f", label.m_fValue) + "}";
    out += "\n";
}

void CLeaf::WriteState(std::string& out, const std::string& name) const
{
    if (m_Description.m_bVector && m_bOpen)
        out += "%" + name + "[] \n";
}

void CLeaf::AppendSlot()
{
    if (!m_Retired.empty())
    {
        m_Values.push_back(std::move(m_Retired.back()));
        m_Retired.pop_back();
    }
    else
    {
        m_Values.push_back(std::make_unique<CValue>(0.0f, &m_Description, true));
    }
}

void CLeaf::RetireLastSlot()
{
    m_Retired.push_back(std::move(m_Values.back()));
    m_Values.pop_back();
}

void CLeaf::SetDescription(const CDescription& description, const std::vector<float>& values)
{
    m_Description = description;
    m_Description.Normalise();
    // A parameter always has a value.
    const size_t nCount = values.empty() ? 1 : values.size();
    while (m_Values.size() < nCount)
        AppendSlot();
    while (m_Values.size() > nCount)
        RetireLastSlot();
    for (size_t i = 0; i < nCount; ++i)
        *m_Values[i] = CValue(values.empty() ? 0.0f : values[i], &m_Description, true);
}

void CLeaf::SetDescriptionKeepValues(const CDescription& description)
{
    m_Description = description;
    m_Description.Normalise();
    for (auto& pValue : m_Values)
        pValue->m_pDescription = &m_Description;
}

void CLeaf::ChangeValue(int nIndex, int nDelta)
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_Values.size())
        return;
    CValue& value = *m_Values[nIndex];
    const int nLabels = static_cast<int>(m_Description.m_Labels.size());
    if (value.m_bShowLabel && nLabels > 0)
    {
        int nLabel = ((value.FindLabel() + nDelta) % nLabels + nLabels) % nLabels;
        value.SetValue(m_Description.m_Labels[nLabel].m_fValue);
        return;
    }
    const float fStep = static_cast<float>(PowerOfTen(m_Description.m_nStep));
    value.SetValue(value.m_fValue + static_cast<float>(nDelta) * fStep);
}

void CLeaf::ChangeStep(int nDelta)
{
    m_Description.m_nStep = std::max(kMinStep, std::min(kMaxStep, m_Description.m_nStep + nDelta));
    m_Description.Normalise();
}

void CLeaf::InsertValue(int nIndex)
{
    const size_t nAt = nIndex < 0 ? 0 : std::min(static_cast<size_t>(nIndex) + 1, m_Values.size());
    AppendSlot();
    for (size_t i = m_Values.size() - 1; i > nAt; --i)
        *m_Values[i] = *m_Values[i - 1];
    *m_Values[nAt] = CValue(0.0f, &m_Description, true);
}

void CLeaf::RemoveValue(int nIndex)
{
    if (m_Values.size() < 2 || nIndex < 0 || static_cast<size_t>(nIndex) >= m_Values.size())
        return;
    for (size_t i = nIndex; i + 1 < m_Values.size(); ++i)
        *m_Values[i] = *m_Values[i + 1];
    RetireLastSlot();
}

void CLeaf::SetShowLabel(int nIndex, bool bShow)
{
    if (nIndex >= 0 && static_cast<size_t>(nIndex) < m_Values.size())
        m_Values[nIndex]->SetShowLabel(bShow);
}

bool CLeaf::IsShowLabel(int nIndex) const
{
    return nIndex >= 0 && static_cast<size_t>(nIndex) < m_Values.size() && m_Values[nIndex]->m_bShowLabel;
}

bool CLeaf::HasChanges() const
{
    if (!m_bFilterMatch)
        return false;
    for (const auto& pValue : m_Values)
        if (pValue->IsChanged())
            return true;
    return false;
}

const std::vector<std::unique_ptr<CValue>>& CLeaf::GetValues()
{
    m_Description.m_bDisabled = false;
    return m_Values;
}

CValue& CLeaf::GetFirstValue()
{
    m_Description.m_bDisabled = false;
    return *m_Values[0];
}

float& CLeaf::UseFirst()
{
    m_Description.m_bDisabled = false;
    return m_Values[0]->Use();
}

std::vector<float> CLeaf::UseAll()
{
    m_Description.m_bDisabled = false;
    std::vector<float> values;
    for (auto& pValue : m_Values)
        values.push_back(pValue->Use());
    return values;
}

// ---- CBranch

void CBranch::SetOpen(bool bOpen)
{
    m_bOpen = bOpen;
    ClearOpenByFilter();
}

bool CBranch::IsOpen() const
{
    return m_bOpen || HasOpenByFilter();
}

int CBranch::GetRowCount() const
{
    if (!IsVisible())
        return 0;
    if (!IsOpen())
        return 1;
    int nRows = 1;
    for (const auto& child : m_Branches)
        nRows += child.second.GetRowCount();
    for (const auto& child : m_Leaves)
        nRows += child.second.GetRowCount();
    return nRows;
}

CRow CBranch::GetRow(int nRow, const std::string& name)
{
    if (nRow == 0)
    {
        CRow row;
        row.m_pNode = this;
        row.m_nIndex = -1;
        row.m_Name = name;
        return row;
    }
    int nFirst = 1;
    for (auto& child : m_Branches)
    {
        const int nCount = child.second.GetRowCount();
        if (nRow < nFirst + nCount)
            return child.second.GetRow(nRow - nFirst, ChildName(name, child.first));
        nFirst += nCount;
    }
    for (auto& child : m_Leaves)
    {
        const int nCount = child.second.GetRowCount();
        if (nRow < nFirst + nCount)
            return child.second.GetRow(nRow - nFirst, ChildName(name, child.first));
        nFirst += nCount;
    }
    return CRow();
}

void CBranch::Write(std::string& out, const std::string& name) const
{
    for (const auto& child : m_Branches)
        child.second.Write(out, ChildName(name, child.first));
    for (const auto& child : m_Leaves)
        child.second.Write(out, ChildName(name, child.first));
}

void CBranch::WriteState(std::string& out, const std::string& name) const
{
    if (m_bOpen && !name.empty())
        out += "%" + name + " \n";
    for (const auto& child : m_Branches)
        child.second.WriteState(out, ChildName(name, child.first));
    for (const auto& child : m_Leaves)
        child.second.WriteState(out, ChildName(name, child.first));
}

bool CBranch::IsHidden() const
{
    if (m_bRoot)
        return false;
    for (const auto& child : m_Branches)
        if (!child.second.IsHidden())
            return false;
    for (const auto& child : m_Leaves)
        if (!child.second.IsHidden())
            return false;
    return true;
}

bool CBranch::IsVisible() const
{
    if (m_bRoot)
        return true;
    for (const auto& child : m_Branches)
        if (child.second.IsVisible())
            return true;
    for (const auto& child : m_Leaves)
        if (child.second.IsVisible())
            return true;
    return false;
}

void CBranch::Hide()
{
    for (auto& child : m_Branches)
        child.second.Hide();
    for (auto& child : m_Leaves)
        child.second.Hide();
}

void CBranch::SetFilterMatch(bool bMatch)
{
    for (auto& child : m_Branches)
        child.second.SetFilterMatch(bMatch);
    for (auto& child : m_Leaves)
        child.second.SetFilterMatch(bMatch);
}

CBranch* CBranch::FindBranch(const std::string& key)
{
    for (auto& child : m_Branches)
        if (child.first == key)
            return &child.second;
    return nullptr;
}

CLeaf* CBranch::FindLeaf(const std::string& key)
{
    for (auto& child : m_Leaves)
        if (child.first == key)
            return &child.second;
    return nullptr;
}

CLeaf* CBranch::FindLeafByPath(const std::vector<std::string>& parts)
{
    if (parts.empty())
        return nullptr;
    CBranch* pBranch = this;
    for (size_t i = 0; i + 1 < parts.size() && pBranch; ++i)
        pBranch = pBranch->FindBranch(parts[i]);
    return pBranch ? pBranch->FindLeaf(parts.back()) : nullptr;
}

CBranch* CBranch::FindBranchByPath(const std::vector<std::string>& parts)
{
    CBranch* pBranch = this;
    for (size_t i = 0; i < parts.size() && pBranch; ++i)
        pBranch = pBranch->FindBranch(parts[i]);
    return pBranch;
}

CLeaf* CBranch::CreateLeaf(const std::vector<std::string>& parts, const CDescription& description,
                           const std::vector<float>& values)
{
    if (parts.empty())
        return nullptr;
    CBranch* pBranch = this;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        CBranch* pChild = pBranch->FindBranch(parts[i]);
        if (!pChild)
        {
            pBranch->m_Branches.emplace_back(std::piecewise_construct, std::forward_as_tuple(parts[i]),
                                             std::forward_as_tuple());
            pChild = &pBranch->m_Branches.back().second;
        }
        pBranch = pChild;
    }
    CLeaf* pLeaf = pBranch->FindLeaf(parts.back());
    if (!pLeaf)
    {
        pBranch->m_Leaves.emplace_back(std::piecewise_construct, std::forward_as_tuple(parts.back()),
                                       std::forward_as_tuple());
        pLeaf = &pBranch->m_Leaves.back().second;
    }
    pLeaf->SetDescription(description, values);
    return pLeaf;
}

bool CBranch::HasChanges() const
{
    for (const auto& child : m_Branches)
        if (child.second.HasChanges())
            return true;
    for (const auto& child : m_Leaves)
        if (child.second.HasChanges())
            return true;
    return false;
}

void CBranch::OpenAll(bool bOpen)
{
    if (!m_bRoot)
        m_bOpen = bOpen;
    for (auto& child : m_Branches)
        child.second.OpenAll(bOpen);
    for (auto& child : m_Leaves)
        child.second.SetOpen(bOpen);
}

void CBranch::OpenPath(const std::vector<std::string>& parts)
{
    CBranch* pBranch = this;
    for (const std::string& part : parts)
    {
        pBranch = pBranch->FindBranch(part);
        if (!pBranch)
            return;
        pBranch->SetOpen(true);
    }
}

int CBranch::FindRow(const std::vector<std::string>& parts, int nValueIndex) const
{
    if (parts.empty())
        return 0;
    int nSum = 0;
    for (const auto& child : m_Branches)
    {
        if (child.first == parts[0])
        {
            if (!child.second.IsVisible())
                return INT_MIN;
            const int nRow =
                child.second.FindRow(std::vector<std::string>(parts.begin() + 1, parts.end()), nValueIndex);
            return nRow == INT_MIN ? INT_MIN : nRow + nSum + 1;
        }
        nSum += child.second.GetRowCount();
    }
    if (parts.size() > 1)
        return INT_MIN;
    for (const auto& child : m_Leaves)
    {
        if (child.first == parts[0])
        {
            if (!child.second.IsVisible())
                return INT_MIN;
            return child.second.IsVector() ? nValueIndex + nSum + 2 : nSum + 1;
        }
        nSum += child.second.GetRowCount();
    }
    return 0;
}

void CBranch::ClearCurrent()
{
    m_bCurrent = false;
    for (auto& child : m_Branches)
        child.second.ClearCurrent();
    for (auto& child : m_Leaves)
        child.second.SetCurrent(false);
}

void CBranch::ClearOpenByFilter()
{
    m_bOpenByFilter = false;
    for (auto& child : m_Branches)
        child.second.ClearOpenByFilter();
}

bool CBranch::HasOpenByFilter() const
{
    if (m_bOpenByFilter)
        return true;
    for (const auto& child : m_Branches)
        if (child.second.HasOpenByFilter())
            return true;
    return false;
}

void CBranch::ApplyFilter(const std::vector<std::string>& words)
{
    if (words.empty())
    {
        SetFilterMatch(true);
        return;
    }
    const std::string first = UpperCase(words[0]);
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    for (auto& child : m_Branches)
    {
        if (UpperCase(child.first).find(first) != std::string::npos)
        {
            child.second.ApplyFilter(rest);
            if (rest.empty())
                m_bOpenByFilter = true;
        }
        else
        {
            child.second.ApplyFilter(words);
        }
    }
    for (auto& child : m_Leaves)
    {
        const bool bMatch = words.size() == 1 && UpperCase(child.first).find(first) != std::string::npos;
        child.second.SetFilterMatch(bMatch);
        if (bMatch)
            m_bOpenByFilter = true;
    }
}
} // namespace Tuning
