// The panel's keyboard and its style; the drawing is in TuningPanelDraw.cpp.
#include "Engine/TuningControl.h"

#include <windows.h>

namespace
{
const unsigned kKeyBackspace = 8;
const unsigned kKeyTab = 9;
const unsigned kKeyEnter = 13;
const unsigned kKeyDelete = 46;
const unsigned kKeyNumpadPlus = 107;
const unsigned kKeyNumpadMinus = 109;
const unsigned kKeyF5 = 116;
const unsigned kKeyF6 = 117;
const unsigned kKeyMinus = 189;
const unsigned kKeyPeriod = 190;

bool IsDown(int nVirtualKey)
{
    return (GetKeyState(nVirtualKey) & 0x8000) != 0;
}
} // namespace

TuningControl::CPanelStyle TuningControl::GetPanelStyle(const std::string& prefix)
{
    auto colour = [&](const char* pszName) {
        const std::string name = prefix + ".Colors." + pszName;
        return CPanelColour{GetValue(name + ".r"), GetValue(name + ".g"), GetValue(name + ".b"), 1.0f};
    };
    CPanelStyle style;
    style.m_ActiveAdd = colour("ActiveAdd");
    style.m_BranchesColor = colour("Branches");
    style.m_LeavesColor = colour("Leaves");
    style.m_ValuesColor = colour("Values");
    style.m_DetailsColor = colour("Details");
    style.m_BackgroundColor = colour("BackgroundColor");
    style.m_PathColor = colour("Path");
    style.m_FilterColor = colour("Filter");
    style.m_bEnableBackground = GetValue(prefix + ".EnableBackground") != 0.0f;
    style.m_fBackgroundDisplX = GetValue(prefix + ".BackgroundDispl.x");
    style.m_fBackgroundDisplY = GetValue(prefix + ".BackgroundDispl.y");
    style.m_fFontScale = GetValue(prefix + ".FontScale", 1.0f);
    style.m_nTabShift = static_cast<int>(GetValue(prefix + ".TabShift"));
    style.m_fPosX = GetValue(prefix + ".Pos.x");
    style.m_fPosY = GetValue(prefix + ".Pos.y");
    style.m_nShowedParametersDispl = static_cast<int>(GetValue(prefix + ".ShowedParametersDispl"));
    return style;
}

void TuningControl::OpenAll(bool bOpen)
{
    m_Root.OpenAll(bOpen);
    m_iCurrentRow = 0;
    MoveSelection(0);
}

bool TuningControl::OnKey(unsigned nKey)
{
    float& enableDraw = GetValue("Tuning.EnableDraw");
    if (enableDraw == 0.0f && nKey != 'X')
        return false;

    if (IsDown(VK_CONTROL))
    {
        char c;
        if ((nKey >= 'A' && nKey <= 'Z') || (nKey >= '0' && nKey <= '9'))
            c = static_cast<char>(nKey);
        else if (nKey == kKeyPeriod)
            c = '.';
        else if (nKey == kKeyMinus)
            c = '_';
        else
            return false;
        m_pVisibleFilter->AddChar(c);
        MoveSelection(0);
        return true;
    }

    CLeaf* pLeaf = m_pCurrentNode && m_pCurrentNode->IsLeaf() ? static_cast<CLeaf*>(m_pCurrentNode) : nullptr;
    // The ordinary parameter's row or a value row of an open vector, not a
    // vector's head row.
    CLeaf* pValueRow = pLeaf && m_iCurrentValue >= 0 ? pLeaf : nullptr;
    auto announce = [&](CLeaf* p) { OnValueChanged(p->GetFirstValue().m_fValue, m_strCurrentName); };
    auto reselect = [&]() {
        std::vector<std::string> parts = m_pPathResolver->Split(m_strCurrentName);
        SelectParameter(parts, m_iCurrentValue);
    };

    if (IsDown(VK_SHIFT))
    {
        if (nKey != kKeyDelete || !m_pCurrentNode)
            return false;
        if (pValueRow && pValueRow->IsVector())
        {
            pValueRow->RemoveValue(m_iCurrentValue);
            announce(pValueRow);
        }
        else
        {
            m_pCurrentNode->Hide();
        }
        MoveSelection(0);
        return true;
    }

    switch (nKey)
    {
    case 'A':
        MoveSelection(1);
        return true;
    case 'Q':
        MoveSelection(-1);
        return true;
    case kKeyTab:
        if (!m_pCurrentNode || (pLeaf && !(pLeaf->IsVector() && m_iCurrentValue < 0)))
            return false;
        m_pCurrentNode->SetOpen(!m_pCurrentNode->IsOpen());
        MoveSelection(0);
        return true;
    case kKeyF5:
    case kKeyF6:
        OpenAll(nKey == kKeyF5);
        return true;
    case 'W':
    case 'S':
        if (!pValueRow)
            return false;
        pValueRow->ChangeValue(m_iCurrentValue, nKey == 'W' ? 1 : -1);
        announce(pValueRow);
        return true;
    case 'E':
    case 'D':
        if (!pLeaf)
            return false;
        pLeaf->ChangeStep(nKey == 'E' ? 1 : -1);
        return true;
    case 'N':
        if (!pValueRow)
            return false;
        pValueRow->SetShowLabel(m_iCurrentValue, !pValueRow->IsShowLabel(m_iCurrentValue));
        announce(pValueRow);
        return true;
    case kKeyEnter:
        if (!pValueRow)
            return false;
        pValueRow->GetValues()[m_iCurrentValue]->ApplyCandidate();
        announce(pValueRow);
        return true;
    case kKeyNumpadPlus:
        if (!pLeaf || !pLeaf->IsVector() || !pLeaf->IsOpen())
            return false;
        pLeaf->InsertValue(m_iCurrentValue);
        announce(pLeaf);
        MoveSelection(1);
        return true;
    case kKeyBackspace:
        m_pVisibleFilter->Backspace();
        reselect();
        return true;
    case kKeyDelete:
        m_pVisibleFilter->Clear();
        reselect();
        return true;
    case 'I':
        m_bShowDetails = !m_bShowDetails;
        return true;
    case 'X':
        enableDraw = enableDraw == 0.0f ? 1.0f : 0.0f;
        OnValueChanged(enableDraw, "Tuning.EnableDraw");
        return true;
    case 'Z':
    {
        float& background = GetValue("Tuning.EnableBackground");
        background = background == 0.0f ? 1.0f : 0.0f;
        return true;
    }
    default:
        break;
    }

    // Typed characters of a number go into the selected value's candidate.
    char c = 0;
    if (nKey >= '0' && nKey <= '9')
        c = static_cast<char>(nKey);
    else if (nKey == kKeyNumpadMinus || nKey == kKeyMinus)
        c = '-';
    else if (nKey == kKeyPeriod)
        c = '.';
    if (!c || !pValueRow)
        return false;
    pValueRow->GetValues()[m_iCurrentValue]->AddCandidateChar(c);
    return true;
}
