#include "Engine/DebugInfo.h"

#include "Engine/Log.h"
#include "Engine/VectorMath.h"

namespace
{
DebugVertex MakeVertex(const D3DXVECTOR3& p, D3DCOLOR colour)
{
    return DebugVertex{p.x, p.y, p.z, colour};
}

} // namespace

using VectorMath::Cross;
using VectorMath::Normalized;

CDebugInfo::CDebugInfo()
{
    if (!m_Font.LoadFromFile(FontFile) && !m_Font.LoadFromFile(FallbackFontFile))
        LogPrintf(&g_Log, "CDebugInfo: FAILED to find any fonts\n");
    m_Texts.SetFont(&m_Font);
    m_ImmediateText.SetFont(&m_Font);
}

void CDebugInfo::AddLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& colour)
{
    const D3DCOLOR c = ToD3DColor(colour);
    m_Lines.push_back(MakeVertex(from, c));
    m_Lines.push_back(MakeVertex(to, c));
}

void CDebugInfo::AddTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                             const D3DXCOLOR& colour)
{
    const D3DCOLOR packed = ToD3DColor(colour);
    m_Triangles.push_back(MakeVertex(a, packed));
    m_Triangles.push_back(MakeVertex(b, packed));
    m_Triangles.push_back(MakeVertex(c, packed));
}

void CDebugInfo::AddBox(const D3DXVECTOR3& centre, const D3DXVECTOR3& size, const D3DXMATRIX& matrix,
                        const D3DXCOLOR& colour)
{
    // Corners 0-3 form the face at -z, 4-7 the face at +z, in the same order
    // around, so that corner i and i + 4 are joined.
    static const float kSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const D3DXVECTOR3 half = size * 0.5f;
    D3DXVECTOR3 corners[8];
    for (int i = 0; i < 8; ++i)
    {
        const D3DXVECTOR3 local(kSigns[i % 4][0] * half.x, kSigns[i % 4][1] * half.y, i < 4 ? -half.z : half.z);
        D3DXVec3TransformNormal(&corners[i], &local, &matrix);
        corners[i] += centre;
    }
    for (int i = 0; i < 4; ++i)
    {
        AddLine(corners[i], corners[(i + 1) % 4], colour);
        AddLine(corners[4 + i], corners[4 + (i + 1) % 4], colour);
        AddLine(corners[i], corners[4 + i], colour);
    }
}

void CDebugInfo::AddArrow(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& colour)
{
    const D3DXVECTOR3 d = Normalized(to - from);
    // An arrow along z would give a zero cross product with z.
    const D3DXVECTOR3 u = Normalized(Cross(d, d.z < 0.99f ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(0, 1, 0)));
    const D3DXVECTOR3 v = Normalized(Cross(d, u));
    const float s = 0.099999994f;
    const D3DXVECTOR3 tip = to + d;
    AddTriangle(to - 0.5f * u, to + 0.5f * u, tip, colour);
    AddTriangle(to - 0.5f * v, to + 0.5f * v, tip, colour);
    AddTriangle(from - s * u, from + s * u, to + s * u, colour);
    AddTriangle(to + s * u, to - s * u, from - s * u, colour);
    AddTriangle(from - s * v, from + s * v, to + s * v, colour);
    AddTriangle(to + s * v, to - s * v, from - s * v, colour);
}

void CDebugInfo::AddText(unsigned x, unsigned y, const std::string& text, const D3DXCOLOR& colour, bool bImmediate)
{
    const D3DXVECTOR2 position(static_cast<float>(x), static_cast<float>(y));
    if (!bImmediate)
    {
        m_Texts.AddText(text, position, colour, 1.0f);
        return;
    }
    m_ImmediateText.Clear();
    m_ImmediateText.AddText(text, position, colour, 1.0f);
    m_ImmediateText.Draw();
}

void CDebugInfo::AddAlignedText(unsigned x, unsigned y, float alignX, float alignY, const std::string& text,
                                const D3DXCOLOR& colour, bool bImmediate)
{
    const D3DXVECTOR2 position(static_cast<float>(x), static_cast<float>(y));
    const D3DXVECTOR2 alignment(alignX, alignY);
    if (!bImmediate)
    {
        m_Texts.AddTextAligned(text.c_str(), position, alignment, colour, 1.0f);
        return;
    }
    m_ImmediateText.Clear();
    m_ImmediateText.AddTextAligned(text.c_str(), position, alignment, colour, 1.0f);
    m_ImmediateText.Draw();
}

int CDebugInfo::GetTextWidth(const std::string& text)
{
    return static_cast<int>(m_Texts.GetTextWidth(text.c_str(), 1.0f));
}

void CDebugInfo::Clear()
{
    m_Lines.clear();
    m_Triangles.clear();
    m_Texts.Clear();
}

void CDebugInfo::SetConsole(int x, int y, int lineHeight)
{
    m_nConsoleX = x;
    m_nConsoleY = y;
    m_nConsoleLineHeight = lineHeight;
    m_nConsoleNextY = y;
}
