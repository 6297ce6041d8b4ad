// Drawing of the tuning panel: rows of bitmap-font text around the selected
// row, with optional background rectangles. Texts go into the caller's
// CachedText and are drawn with it later; rectangles are drawn at once, so
// they end up under the texts.
#include "Engine/CachedText.h"
#include "Engine/Font.h"
#include "Engine/StringUtils.h"
#include "Engine/TuningControl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Tuning
{
namespace
{
D3DXCOLOR ToColour(const CPanelColour& c)
{
    return D3DXCOLOR(c.r, c.g, c.b, c.a);
}

CPanelColour Active(const CPanelColour& c, const CPanelStyle& style, bool bActive)
{
    if (!bActive)
        return c;
    return {std::min(1.0f, c.r + style.m_ActiveAdd.r), std::min(1.0f, c.g + style.m_ActiveAdd.g),
            std::min(1.0f, c.b + style.m_ActiveAdd.b), 1.0f};
}

int LineHeight(CachedText& text)
{
    return text.GetFont() ? text.GetFont()->GetLineHeight() : 0;
}

int RowX(const CPanelStyle& style, int nDepth)
{
    return static_cast<int>(static_cast<float>(style.m_nTabShift * nDepth) + style.m_fPosX);
}

// The selected row always stands at the panel's position; the list scrolls
// around it.
int RowY(CachedText& text, const CPanelStyle& style, int nRow, int nSelectedRow)
{
    return static_cast<int>(static_cast<float>((nRow - nSelectedRow) * LineHeight(text)) * style.m_fFontScale +
                            style.m_fPosY);
}

bool InWindow(const CPanelStyle& style, int nRow, int nSelectedRow)
{
    return std::abs(nRow - nSelectedRow) <= style.m_nShowedParametersDispl;
}

int AddText(CachedText& text, const CPanelStyle& style, const std::string& s, int x, int y, const CPanelColour& c)
{
    return text.AddText(s, D3DXVECTOR2(static_cast<float>(x), static_cast<float>(y)), ToColour(c),
                        style.m_fFontScale);
}

void DrawRowBackground(CachedText& text, const CPanelStyle& style, int x, int y, int nEnd)
{
    if (!style.m_bEnableBackground)
        return;
    const CPanelColour& c = style.m_BackgroundColor;
    Font::DrawRect(nullptr, static_cast<int>(static_cast<float>(x) - style.m_fBackgroundDisplX),
                   static_cast<int>(static_cast<float>(y) - style.m_fBackgroundDisplY),
                   static_cast<int>(static_cast<float>(nEnd) + style.m_fBackgroundDisplX),
                   static_cast<int>(static_cast<float>(y) + static_cast<float>(LineHeight(text)) * style.m_fFontScale +
                                    style.m_fBackgroundDisplY),
                   c.r, c.g, c.b, c.a);
}

int DrawTuningRow(CachedText& text, const CPanelStyle& style, const std::string& prefix, const std::string& name,
                  int x, int y, const CPanelColour& colour)
{
    int width = AddText(text, style, prefix, x, y, colour);
    width += AddText(text, style, name, x + width, y, colour);
    DrawRowBackground(text, style, x, y, x + width);
    return width;
}

// A number as the parameter's values show it, labels aside.
std::string FormatAsType(double value, EValueType type)
{
    return type == Int ? FormatString("%i", TruncateToInt(value)) : FormatString("%.10f", value);
}
} // namespace

void CBranch::Draw(CachedText& text, const CPanelStyle& style, int nRow, int nDepth, std::string name,
                   int nSelectedRow, bool bDetails)
{
    if (!IsVisible())
        return;
    if (InWindow(style, nRow, nSelectedRow))
    {
        DrawTuningRow(text, style, IsOpen() ? "- " : "+ ", name, RowX(style, nDepth),
                      RowY(text, style, nRow, nSelectedRow), Active(style.m_BranchesColor, style, m_bCurrent));
    }
    if (!IsOpen())
        return;
    int nChildRow = nRow + 1;
    for (auto& child : m_Branches)
    {
        child.second.Draw(text, style, nChildRow, nDepth + 1, child.first, nSelectedRow, bDetails);
        nChildRow += child.second.GetRowCount();
    }
    for (auto& child : m_Leaves)
    {
        child.second.Draw(text, style, nChildRow, nDepth + 1, child.first, nSelectedRow, bDetails);
        nChildRow += child.second.GetRowCount();
    }
}

void CLeaf::Draw(CachedText& text, const CPanelStyle& style, int nRow, int nDepth, std::string name,
                 int nSelectedRow, bool bDetails)
{
    if (!IsVisible())
        return;
    const int x = RowX(style, nDepth);
    if (InWindow(style, nRow, nSelectedRow))
    {
        const int y = RowY(text, style, nRow, nSelectedRow);
        const bool bVector = m_Description.m_bVector;
        const bool bActive = m_bCurrent && m_nCurrentIndex == (bVector ? -1 : 0);
        const CPanelColour leaves = Active(style.m_LeavesColor, style, bActive);
        int width = DrawTuningRow(text, style, bVector ? (IsOpen() ? "- " : "+ ") : "", name, x, y, leaves);
        if (!bVector)
        {
            width += AddText(text, style, " = ", x + width, y, leaves);
            width += AddText(text, style, m_Values[0]->ToString(), x + width, y,
                             Active(style.m_ValuesColor, style, bActive));
        }
        width += AddText(text, style, " ", x + width, y, style.m_LeavesColor);
        width += DrawDetails(text, style, x + width, y, Active(style.m_DetailsColor, style, bActive),
                             bDetails && bActive);
        DrawRowBackground(text, style, x, y, x + width);
    }
    if (!m_Description.m_bVector || !IsOpen())
        return;
    for (size_t i = 0; i < m_Values.size(); ++i)
    {
        const int nValueRow = nRow + 1 + static_cast<int>(i);
        if (!InWindow(style, nValueRow, nSelectedRow))
            continue;
        const int valueX = x + style.m_nTabShift;
        const int y = RowY(text, style, nValueRow, nSelectedRow);
        const bool bActive = m_bCurrent && m_nCurrentIndex == static_cast<int>(i);
        const CPanelColour leaves = Active(style.m_LeavesColor, style, bActive);
        int width = AddText(text, style, "[", valueX, y, leaves);
        width += AddText(text, style, FormatString("%i", static_cast<int>(i)), valueX + width, y, leaves);
        width += AddText(text, style, "] = ", valueX + width, y, leaves);
        width += AddText(text, style, m_Values[i]->ToString(), valueX + width, y,
                         Active(style.m_ValuesColor, style, bActive));
        DrawRowBackground(text, style, valueX, y, valueX + width);
    }
}

int CLeaf::DrawDetails(CachedText& text, const CPanelStyle& style, int x, int y, const CPanelColour& colour,
                       bool bDetails)
{
    if (m_Description.m_Type == Bool)
        return 0;
    std::string details = "(";
    if (bDetails)
    {
        // The step as a power of ten in double, so that 0.01 reads as such.
        details += FormatAsType(std::pow(10.0, m_Description.m_nStep), m_Description.m_Type);
        if (m_Description.m_bHasMin || m_Description.m_bHasMax)
        {
            details += " [";
            details += m_Description.m_bHasMin ? FormatAsType(m_Description.m_fMin, m_Description.m_Type) : "..";
            details += " - ";
            details += m_Description.m_bHasMax ? FormatAsType(m_Description.m_fMax, m_Description.m_Type) : "..";
            details += "]";
        }
    }
    else
    {
        details += "..";
    }
    details += ")";
    return AddText(text, style, details, x, y, colour);
}
} // namespace Tuning

void TuningControl::DrawPath(CachedText& text, const CPanelStyle& style)
{
    // Two lines above the first row the window can show.
    const int x = static_cast<int>(style.m_fPosX);
    const int y = static_cast<int>(
        static_cast<float>((-2 - style.m_nShowedParametersDispl) * Tuning::LineHeight(text)) * style.m_fFontScale +
        style.m_fPosY);
    int width = Tuning::AddText(text, style, m_strCurrentName, x, y, style.m_PathColor);
    const std::string& filter = m_pVisibleFilter->GetText();
    if (!filter.empty())
        width += Tuning::AddText(text, style, " (" + filter + ")", x + width, y, style.m_FilterColor);
    Tuning::DrawRowBackground(text, style, x, y, x + width);
}

void TuningControl::DrawPanel(CachedText& text, const CPanelStyle& style)
{
    DrawPath(text, style);
    m_Root.Draw(text, style, 0, 0, " --------", m_iCurrentRow, m_bShowDetails);
}
