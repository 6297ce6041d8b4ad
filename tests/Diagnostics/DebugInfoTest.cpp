// The debug collector: one instance, shapes broken into lines and triangles,
// colours packed, immediate texts kept apart from the frame's texts; and the
// list of objects the picker can reach.
#include "Engine/CachedText.h"
#include "Engine/DebugInfo.h"
#include "Engine/Font.h"
#include "Engine/ObjectInformation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
D3DXVECTOR3 At(const std::vector<DebugVertex>& vertices, size_t i)
{
    return D3DXVECTOR3(vertices[i].x, vertices[i].y, vertices[i].z);
}

void ExpectVectorNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

TEST(DebugInfo, OneCollectorForEveryone)
{
    EXPECT_EQ(CDebugInfo::PeekInstance(), nullptr);
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    EXPECT_EQ(CDebugInfo::GetInstance(), pDebug);
    EXPECT_EQ(CDebugInfo::PeekInstance(), pDebug);
}

TEST(DebugInfo, ArrowsAreSixTrianglesWithAHeadOneUnitLong)
{
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    pDebug->Clear();
    // Along z the cross direction comes from the y axis, elsewhere from z.
    pDebug->AddArrow(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 5), D3DXCOLOR(1, 0, 0, 1));
    pDebug->AddArrow(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(5, 0, 0), D3DXCOLOR(0, 1, 0, 1));
    const std::vector<DebugVertex>& triangles = pDebug->GetTriangles();
    ASSERT_EQ(triangles.size(), 2u * 6u * 3u);
    ExpectVectorNear(At(triangles, 0), D3DXVECTOR3(0.5f, 0, 5));
    ExpectVectorNear(At(triangles, 1), D3DXVECTOR3(-0.5f, 0, 5));
    ExpectVectorNear(At(triangles, 2), D3DXVECTOR3(0, 0, 6));
    ExpectVectorNear(At(triangles, 18), D3DXVECTOR3(5, 0.5f, 0));
    ExpectVectorNear(At(triangles, 20), D3DXVECTOR3(6, 0, 0));
    EXPECT_EQ(triangles[0].colour, 0xFFFF0000u);
    EXPECT_EQ(triangles[18].colour, 0xFF00FF00u);
    pDebug->Clear();
    EXPECT_TRUE(pDebug->GetTriangles().empty());
}

TEST(DebugInfo, BoxesAreTwelveEdgesTurnedAroundTheirCentre)
{
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    pDebug->Clear();
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, D3DX_PI / 2);
    turn._41 = 1000; // the matrix only turns; the centre places
    pDebug->AddBox(D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(2, 4, 6), turn, D3DXCOLOR(1, 1, 1, 1));
    const std::vector<DebugVertex>& lines = pDebug->GetLines();
    ASSERT_EQ(lines.size(), 24u);
    // Every corner of the turned box, each reached by three edges.
    std::vector<D3DXVECTOR3> corners;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const D3DXVECTOR3 p = At(lines, i);
        EXPECT_NEAR(std::fabs(p.x - 10), 2.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(p.y), 1.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(p.z), 3.0f, 1e-4f);
        auto same = [&](const D3DXVECTOR3& q) {
            const D3DXVECTOR3 d = p - q;
            return D3DXVec3LengthSq(&d) < 1e-6f;
        };
        if (std::none_of(corners.begin(), corners.end(), same))
            corners.push_back(p);
    }
    EXPECT_EQ(corners.size(), 8u);
    // Lines of one edge never join a corner to itself or run diagonally.
    for (size_t i = 0; i < lines.size(); i += 2)
    {
        const D3DXVECTOR3 d = At(lines, i + 1) - At(lines, i);
        const int axes = (std::fabs(d.x) > 1e-4f) + (std::fabs(d.y) > 1e-4f) + (std::fabs(d.z) > 1e-4f);
        EXPECT_EQ(axes, 1) << i / 2;
    }
    pDebug->Clear();
}

TEST(DebugInfo, ColoursAreClampedAndRounded)
{
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    pDebug->Clear();
    pDebug->AddLine(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1), D3DXCOLOR(1.5f, -0.2f, 0.5f, 1.0f));
    ASSERT_EQ(pDebug->GetLines().size(), 2u);
    EXPECT_EQ(pDebug->GetLines()[0].colour, 0xFFFF0080u);
    EXPECT_EQ(pDebug->GetLines()[1].colour, 0xFFFF0080u);
    pDebug->Clear();
}

TEST(DebugInfo, ImmediateTextsHoldOneTextApartFromTheFrame)
{
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    pDebug->Clear();
    pDebug->AddText(10, 20, "Deferred", D3DXCOLOR(1, 1, 1, 1), false);
    pDebug->AddText(30, 40, "First", D3DXCOLOR(1, 1, 1, 1), true);
    pDebug->AddAlignedText(50, 60, 0.0f, 0.0f, "Second", D3DXCOLOR(1, 0, 0, 1), true);
    ASSERT_EQ(pDebug->GetTexts().GetRuns().size(), 1u);
    EXPECT_EQ(pDebug->GetTexts().GetRuns().front().m_Text, "Deferred");
    const std::list<CachedText::Run>& immediate = pDebug->GetImmediateText().GetRuns();
    ASSERT_EQ(immediate.size(), 1u);
    EXPECT_EQ(immediate.front().m_Text, "Second");
    EXPECT_EQ(immediate.front().m_fX, 50.5f);
    pDebug->Clear();
    EXPECT_TRUE(pDebug->GetTexts().GetRuns().empty());
}

class CInformation : public CObjectInformation
{
public:
    std::string GetName() override { return "Object"; }
    int GetVertexCount() override { return 0; }
    int GetFaceCount() override { return 0; }
    D3DXVECTOR3 GetPosition() const override { return D3DXVECTOR3(0, 0, 0); }
    bool HitTest(unsigned, unsigned, float*) override { return false; }
    bool IsVisible() override { return true; }
};

TEST(ObjectInformation, EveryObjectIsListedForAsLongAsItLives)
{
    const std::list<CObjectInformation*>& listed = Font::GetDefault()->m_ObjectInformation;
    const size_t before = listed.size();
    {
        CInformation first;
        EXPECT_TRUE(first.IsPickable());
        CInformation copy(first);
        ASSERT_EQ(listed.size(), before + 2);
        EXPECT_EQ(listed.back(), &copy);
    }
    EXPECT_EQ(listed.size(), before);
}
} // namespace
