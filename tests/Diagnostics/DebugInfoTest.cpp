// The debug collector: one instance, shapes broken into lines and triangles,
// colours packed, immediate texts kept apart from the frame's texts; and the
// list of objects the picker can reach.
#include "Engine/CachedText.h"
#include "Engine/DebugInfo.h"
#include "Engine/Font.h"
#include "Engine/ObjectInformation.h"
#include "Harness/DebugCollectorFont.h"
#include "Harness/LogCapture.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
// Indexes without a bounds check, so a test must know the list is long enough before it reads a
// vertex. Most tests that read by position assert the size first.
D3DXVECTOR3 At(const std::vector<DebugVertex>& vertices, size_t i)
{
    return D3DXVECTOR3(vertices[i].x, vertices[i].y, vertices[i].z);
}

// Compares axis by axis within 1e-5 rather than exactly, because the shapes come out of cross
// products and normalised directions that leave rounding in the last digits.
void ExpectVectorNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// PeekInstance reports the collector without making one, while GetInstance makes it on demand. The
// first check therefore needs a process in which nothing has asked for the collector yet; a test
// that ran earlier and left an instance behind would fail it.
TEST(DebugInfo, OneCollectorForEveryone)
{
    EXPECT_EQ(CDebugInfo::PeekInstance(), nullptr);
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    EXPECT_EQ(CDebugInfo::GetInstance(), pDebug);
    EXPECT_EQ(CDebugInfo::PeekInstance(), pDebug);
}

// Neither a file in the working folder nor a font of this program: the
// collector says so once and works on without texts.
TEST(DebugInfo, WithoutAnyFontTheCollectorSaysSo)
{
    // The capture has to stand before the collector is made, because the message about fonts is
    // written while the collector is being set up and would be missed afterwards.
    LogCapture log;
    CDebugInfo* pDebug = TestHarness::MakeCollectorIn(TestEnv::RunPath("NoFonts"));
    EXPECT_EQ(log.CountLine("CDebugInfo: FAILED to find any fonts"), 1) << log.Text();
    // Without a font the measurements fall back to zero instead of failing, so layout code may
    // still call them.
    EXPECT_EQ(pDebug->GetLineHeight(), 0);
    EXPECT_EQ(pDebug->GetTextWidth("WWW"), 0);
}

// One arrow is 6 triangles of 3 vertices, so the first arrow fills vertices 0 to 17 and the second
// starts at 18. Both begin with a triangle of the head: two base corners, then the tip.
TEST(DebugInfo, ArrowsAreSixTrianglesWithAHeadOneUnitLong)
{
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    pDebug->Clear();
    // Along z the cross direction comes from the y axis, elsewhere from z.
    pDebug->AddArrow(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 5), D3DXCOLOR(1, 0, 0, 1));
    pDebug->AddArrow(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(5, 0, 0), D3DXCOLOR(0, 1, 0, 1));
    const std::vector<DebugVertex>& triangles = pDebug->GetTriangles();
    ASSERT_EQ(triangles.size(), 2u * 6u * 3u);
    // Here y crossed with z gives x, so the base corners lie half a unit to either side in x at
    // the arrow's end, z = 5, and the tip lies one unit beyond it at z = 6.
    ExpectVectorNear(At(triangles, 0), D3DXVECTOR3(0.5f, 0, 5));
    ExpectVectorNear(At(triangles, 1), D3DXVECTOR3(-0.5f, 0, 5));
    ExpectVectorNear(At(triangles, 2), D3DXVECTOR3(0, 0, 6));
    ExpectVectorNear(At(triangles, 18), D3DXVECTOR3(5, 0.5f, 0));
    ExpectVectorNear(At(triangles, 20), D3DXVECTOR3(6, 0, 0));
    // Packed colours put alpha in the top byte, then red, green and blue: opaque red is FF FF 00
    // 00.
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
    // A quarter turn about z swaps the x and y extents. The size (2, 4, 6) has half sizes (1, 2,
    // 3), which become 2 in x, 1 in y and 3 in z, measured from the centre at x = 10.
    D3DXMatrixRotationZ(&turn, D3DX_PI / 2);
    turn._41 = 1000; // the matrix only turns; the centre places
    pDebug->AddBox(D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(2, 4, 6), turn, D3DXCOLOR(1, 1, 1, 1));
    const std::vector<DebugVertex>& lines = pDebug->GetLines();
    // Twelve edges with two ends each; corners are repeated, not shared between edges.
    ASSERT_EQ(lines.size(), 24u);
    // Every corner of the turned box, each reached by three edges.
    std::vector<D3DXVECTOR3> corners;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const D3DXVECTOR3 p = At(lines, i);
        EXPECT_NEAR(std::fabs(p.x - 10), 2.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(p.y), 1.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(p.z), 3.0f, 1e-4f);
        // Two ends count as one corner when they are less than a thousandth apart (1e-6 squared),
        // so rounding in the rotation does not split a corner in two.
        auto same = [&](const D3DXVECTOR3& q) {
            const D3DXVECTOR3 d = p - q;
            return D3DXVec3LengthSq(&d) < 1e-6f;
        };
        if (std::none_of(corners.begin(), corners.end(), same))
            corners.push_back(p);
    }
    // The checks above leave just eight possible positions, one for each choice of signs, so
    // finding eight different ones means that no corner was left out.
    EXPECT_EQ(corners.size(), 8u);
    // Lines of one edge never join a corner to itself or run diagonally.
    for (size_t i = 0; i < lines.size(); i += 2)
    {
        const D3DXVECTOR3 d = At(lines, i + 1) - At(lines, i);
        // Adds up the axes on which the two ends differ. 0 would be an edge of no length, 2 a
        // diagonal across a face and 3 a diagonal through the box; a true edge gives 1, since a
        // quarter turn keeps edges parallel to the axes.
        const int axes = (std::fabs(d.x) > 1e-4f) + (std::fabs(d.y) > 1e-4f) + (std::fabs(d.z) > 1e-4f);
        EXPECT_EQ(axes, 1) << i / 2;
    }
    pDebug->Clear();
}

TEST(DebugInfo, ColoursAreClampedAndRounded)
{
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    pDebug->Clear();
    // Red 1.5 is cut to 1 and becomes FF, green -0.2 is cut to 0, and blue 0.5 * 255 = 127.5
    // rounds up to 128, which is 80 in hex. Plain truncation would give 7F.
    pDebug->AddLine(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1), D3DXCOLOR(1.5f, -0.2f, 0.5f, 1.0f));
    ASSERT_EQ(pDebug->GetLines().size(), 2u);
    EXPECT_EQ(pDebug->GetLines()[0].colour, 0xFFFF0080u);
    EXPECT_EQ(pDebug->GetLines()[1].colour, 0xFFFF0080u);
    pDebug->Clear();
}

// The last argument chooses the list: false adds to the frame's texts, true sets the immediate
// text. A second immediate text replaces the first, so that list stays at one run however many are
// added.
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
    // The run stores x half a unit further right than asked: 50 with an alignment of 0 becomes
    // 50.5.
    EXPECT_EQ(immediate.front().m_fX, 50.5f);
    pDebug->Clear();
    EXPECT_TRUE(pDebug->GetTexts().GetRuns().empty());
}

// Distance of every line end from the centre, for round shapes.
void ExpectAllAtDistance(const std::vector<DebugVertex>& vertices, const D3DXVECTOR3& centre, float radius)
{
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const D3DXVECTOR3 d = At(vertices, i) - centre;
        EXPECT_NEAR(D3DXVec3Length(&d), radius, 1e-4f) << i;
    }
}

// The table holds calls, not results: the lambdas run later in the loop, one per cleared
// collector. They capture pDebug and white by reference, so both must outlive the table.
TEST(DebugInfo, ShapesBreakIntoLines)
{
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    const D3DXCOLOR white(1, 1, 1, 1);
    struct Case
    {
        const char* name;
        std::function<void()> add;
        size_t lines;
    };
    // A grid needs one line more than its cells in each direction, so 2 columns and 1 row give 3 +
    // 2, and a zero in either count gives no lines at all. The sphere's 120 lines equal three
    // circles of 40. The two cylinders differ by 160 lines, the share of the spokes.
    const Case cases[] = {
        {"grid of 2 columns and 1 row", [&] { pDebug->AddGrid(4, 2, D3DXVECTOR3(0, 0, 0), 2, 1, white); }, 3 + 2},
        {"grid without columns", [&] { pDebug->AddGrid(4, 2, D3DXVECTOR3(0, 0, 0), 0, 1, white); }, 0},
        {"grid without rows", [&] { pDebug->AddGrid(4, 2, D3DXVECTOR3(0, 0, 0), 3, 0, white); }, 0},
        {"circle", [&] { pDebug->AddCircle(1, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), white); }, 40},
        {"sphere", [&] { pDebug->AddSphere(1, D3DXVECTOR3(0, 0, 0), white); }, 120},
        {"diamond", [&] { pDebug->AddDiamond(2, D3DXVECTOR3(0, 0, 0), white); }, 12},
        {"aligned box", [&] { pDebug->AddAlignedBox(1, 2, 3, D3DXVECTOR3(0, 0, 0), white); }, 12},
        {"cone", [&] { pDebug->AddCone(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 2, 1, white); }, 21 + 20},
        {"cylinder with both spokes",
         [&] { pDebug->AddCylinder(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), 2, 1, 0, true, true, white); },
         80 * 5},
        {"cylinder without spokes",
         [&] { pDebug->AddCylinder(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), 2, 1, 0, false, false, white); },
         80 * 3},
    };
    for (const Case& c : cases)
    {
        pDebug->Clear();
        c.add();
        EXPECT_EQ(pDebug->GetLines().size(), 2 * c.lines) << c.name;
        // The mesh behind the lines must grow in step with the vertex list, with two indices for a
        // line; a shape that fed one and not the other would show up here.
        EXPECT_EQ(pDebug->GetLineMesh().GetIndexCount(), 2 * c.lines) << c.name;
    }
    // The grid's lines: x = -2, 0, 2 across y -1..1, then y = -1, 1.
    pDebug->Clear();
    pDebug->AddGrid(4, 2, D3DXVECTOR3(0, 0, 5), 2, 1, white);
    // Vertices 2 and 3 are the second line, x = 0. The three upright lines take vertices 0 to 5
    // and y = -1 takes 6 and 7, so 8 and 9 are the line at y = 1.
    ExpectVectorNear(At(pDebug->GetLines(), 2), D3DXVECTOR3(0, -1, 5));
    ExpectVectorNear(At(pDebug->GetLines(), 3), D3DXVECTOR3(0, 1, 5));
    ExpectVectorNear(At(pDebug->GetLines(), 8), D3DXVECTOR3(-2, 1, 5));
    ExpectVectorNear(At(pDebug->GetLines(), 9), D3DXVECTOR3(2, 1, 5));
    pDebug->Clear();
}

TEST(DebugInfo, CirclesConesAndArrowsStayWholeWhicheverWayTheyFace)
{
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    const D3DXVECTOR3 centre(1, 2, 3);
    // Circles around any normal, pointing down or slanted too, are round at
    // the radius asked.
    for (const D3DXVECTOR3& normal : {D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(0.6f, 0, 0.8f),
                                      D3DXVECTOR3(0, 3, 0)})
    {
        pDebug->Clear();
        // The normal (0, 3, 0) is three units long on purpose: the normal's length must not scale
        // the circle, so its radius is still 2.
        pDebug->AddCircle(2, centre, normal, D3DXCOLOR(1, 1, 1, 1));
        ExpectAllAtDistance(pDebug->GetLines(), centre, 2);
    }
    // A cone along y, down or up, still has a rim.
    for (const D3DXVECTOR3& direction : {D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, -1, 0)})
    {
        pDebug->Clear();
        pDebug->AddCone(centre, direction, 2, 1, D3DXCOLOR(1, 1, 1, 1));
        // The second end of the first line is a rim point.
        const D3DXVECTOR3 rim = At(pDebug->GetLines(), 1) - centre;
        // The rim point is 1 away from the position given, which matches the last size argument. A
        // cross direction that collapsed to zero along y would put it on the position itself.
        EXPECT_NEAR(D3DXVec3Length(&rim), 1.0f, 1e-4f);
    }
    // An arrow pointing straight down has a head as wide as one pointing up.
    pDebug->Clear();
    pDebug->AddArrow(D3DXVECTOR3(0, 0, 5), D3DXVECTOR3(0, 0, 0), D3DXCOLOR(1, 0, 0, 1));
    const std::vector<DebugVertex>& triangles = pDebug->GetTriangles();
    ASSERT_EQ(triangles.size(), 6u * 3u);
    // The first two vertices are the base corners of the head, half a unit to either side, so they
    // are 1 apart. The tip goes one unit past the end at z = 0, to z = -1.
    const D3DXVECTOR3 across = At(triangles, 1) - At(triangles, 0);
    EXPECT_NEAR(D3DXVec3Length(&across), 1.0f, 1e-5f);
    ExpectVectorNear(At(triangles, 2), D3DXVECTOR3(0, 0, -1));
    pDebug->Clear();
}

TEST(DebugInfo, ConsoleLinesAreFormattedCutAndDroppedEachFrame)
{
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    pDebug->Clear();
    EXPECT_FALSE(pDebug->HasConsoleLines());
    pDebug->AddConsoleLine("Object: %s", "Log01");
    // The text is far longer than the limit and must be cut to exactly MaxFormattedLength
    // characters, not dropped and not written past the end of the buffer.
    pDebug->AddConsoleLine("%s", std::string(5000, 'x').c_str());
    EXPECT_TRUE(pDebug->HasConsoleLines());
    ASSERT_EQ(pDebug->GetConsoleLineCount(), 2u);
    EXPECT_EQ(pDebug->GetConsoleLines().front(), "Object: Log01");
    EXPECT_EQ(pDebug->GetConsoleLines().back(), std::string(CDebugInfo::MaxFormattedLength, 'x'));
    pDebug->AddTimedMessage(1.0f, "%s", std::string(3000, 'y').c_str());
    EXPECT_EQ(pDebug->GetTimedMessages().back().m_Text.size(), CDebugInfo::MaxFormattedLength);
    pDebug->Clear();
    EXPECT_FALSE(pDebug->HasConsoleLines());
    EXPECT_EQ(pDebug->GetConsoleLineCount(), 0u);
    // Timed messages count down in the drawing, not with the frame.
    EXPECT_EQ(pDebug->GetTimedMessages().size(), 1u);
}

TEST(DebugInfo, GraphsDrawTheNewestValuesThatFitInsideTheirFrame)
{
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    pDebug->Clear();
    for (int i = 1; i <= 10; ++i)
        pDebug->AddGraphValue("fps", static_cast<float>(i));
    // Six pixels wide: four columns of values, newest at the right.
    pDebug->AddGraph(100, 50, 6, 12, "fps", 2.0f, D3DXCOLOR(0, 1, 0, 1), D3DXCOLOR(1, 1, 1, 1));
    const std::vector<DebugScreenVertex>& lines = pDebug->GetScreenLines();
    // Four value lines and four frame lines, two vertices each. The values come first in the list,
    // newest first, which the indices below depend on.
    ASSERT_EQ(lines.size(), 2u * (4 + 4));
    // mid = 50 + 1 + 10 / 2 = 56; the newest value 10 reaches 20 above it.
    EXPECT_EQ(lines[0].x, 104.0f);
    EXPECT_EQ(lines[0].y, 56.0f);
    EXPECT_EQ(lines[1].y, 36.0f);
    EXPECT_EQ(lines[6].x, 101.0f);
    // The fourth newest of 1 to 10 is 7, scaled by 2 to 14 pixels above the middle line.
    EXPECT_EQ(lines[7].y, 56.0f - 2.0f * 7.0f);
    // These vertices are already in screen space; an rhw of 1 leaves them without perspective.
    EXPECT_EQ(lines[0].rhw, 1.0f);
    ASSERT_EQ(pDebug->GetTexts().GetRuns().size(), 1u);
    // A graph without values is its name and frame.
    pDebug->Clear();
    pDebug->AddGraph(0, 0, 20, 20, "none", 1.0f, D3DXCOLOR(0, 1, 0, 1), D3DXCOLOR(1, 1, 1, 1));
    EXPECT_EQ(pDebug->GetScreenLines().size(), 2u * 4);
    EXPECT_TRUE(pDebug->GetGraph("none").empty());
    pDebug->Clear();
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
    // A reference to the live list, not a copy, so its size follows the objects as they come and
    // go.
    const std::list<CObjectInformation*>& listed = Font::GetDefault()->m_ObjectInformation;
    const size_t before = listed.size();
    {
        CInformation first;
        EXPECT_TRUE(first.IsPickable());
        // The copy constructor has to list the new object too. A copy is an entry of its own at
        // the end of the list, and leaving the block takes both entries out again.
        CInformation copy(first);
        ASSERT_EQ(listed.size(), before + 2);
        EXPECT_EQ(listed.back(), &copy);
    }
    EXPECT_EQ(listed.size(), before);
}
} // namespace
