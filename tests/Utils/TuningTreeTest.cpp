#include "Engine/TuningTree.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace Tuning;

CDescription Describe(EValueType type = Float)
{
    CDescription d;
    d.m_Type = type;
    return d;
}

std::string LineOf(CLeaf& leaf, const std::string& name)
{
    std::string out;
    leaf.Write(out, name);
    return out;
}

struct LineCase
{
    const char* name;
    CDescription description;
    std::vector<float> values;
    bool used;
    const char* expected;
};

CDescription With(void (*fill)(CDescription&))
{
    CDescription d;
    fill(d);
    return d;
}

class LeafLineTest : public testing::TestWithParam<LineCase>
{
};

TEST_P(LeafLineTest, WritesTheControlFileLine)
{
    const LineCase& c = GetParam();
    CBranch root;
    root.SetRoot();
    CLeaf* pLeaf = root.CreateLeaf({"P"}, c.description, c.values);
    if (c.used)
        pLeaf->GetValueAt(0).Use();
    EXPECT_EQ(LineOf(*pLeaf, "Particles.Fire1.ParticleSize"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LeafLineTest,
    testing::Values(
        LineCase{"UsedWithStep", With([](CDescription& d) { d.m_nStep = 3; }), {3},
                 true, "Particles.Fire1.ParticleSize 3.0000000000 1000.0000000000\n"},
        LineCase{"NeverUsed", CDescription(), {3}, false, "#Particles.Fire1.ParticleSize 3.0000000000\n"},
        LineCase{"Disabled", With([](CDescription& d) { d.m_bDisabled = true; }), {1},
                 true, "#Particles.Fire1.ParticleSize 1.0000000000\n"},
        LineCase{"SmallStep", With([](CDescription& d) { d.m_nStep = -2; }), {0},
                 true, "Particles.Fire1.ParticleSize 0.0000000000 0.0100000000\n"},
        LineCase{"LowerLimitOnly", With([](CDescription& d) { d.m_bHasMin = true; }), {1},
                 true, "Particles.Fire1.ParticleSize 1.0000000000 <0.0000000000, >\n"},
        LineCase{"UpperLimitOnly",
                 With([](CDescription& d) {
                     d.m_bHasMax = true;
                     d.m_fMax = 1;
                 }),
                 {1}, true, "Particles.Fire1.ParticleSize 1.0000000000 <, 1.0000000000>\n"},
        LineCase{"Precision", With([](CDescription& d) { d.m_nPrecision = -3; }), {1},
                 true, "Particles.Fire1.ParticleSize 1.0000000000 (-3)\n"},
        LineCase{"IntWithLabels",
                 With([](CDescription& d) {
                     d.m_Type = Int;
                     d.m_Labels = {{"Off", 0}, {"On", 1}};
                 }),
                 {1}, true, "Particles.Fire1.ParticleSize 1.0000000000 (int) {Off = 0.000000} {On = 1.000000}\n"},
        LineCase{"Bool", With([](CDescription& d) { d.m_Type = Bool; }), {1},
                 true, "Particles.Fire1.ParticleSize 1.0000000000 (bool)\n"},
        LineCase{"Vector", With([](CDescription& d) { d.m_bVector = true; }), {1, 2.5f},
                 true, "Particles.Fire1.ParticleSize[] 1.0000000000; 2.5000000000\n"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(TuningTreeTest, EmptyBranchIsHiddenRootIsNot)
{
    CBranch root;
    root.SetRoot();
    EXPECT_TRUE(root.IsVisible());
    EXPECT_FALSE(root.IsHidden());
    EXPECT_EQ(root.GetRowCount(), 1);
    EXPECT_EQ(root.GetRow(0, "").m_pNode, &root);

    root.m_Branches.emplace_back(std::piecewise_construct, std::forward_as_tuple("Empty"), std::forward_as_tuple());
    CBranch& empty = root.m_Branches.back().second;
    EXPECT_TRUE(empty.IsHidden());
    EXPECT_FALSE(empty.IsVisible());
    EXPECT_EQ(empty.GetRowCount(), 0);
}

TEST(TuningTreeTest, VectorRows)
{
    CBranch root;
    root.SetRoot();
    root.SetOpen(true);
    CDescription d;
    d.m_bVector = true;
    CLeaf* pLeaf = root.CreateLeaf({"A", "v"}, d, {1, 2, 3});
    root.CreateLeaf({"A", "s"}, CDescription(), {5});
    root.FindBranch("A")->SetOpen(true);

    EXPECT_EQ(pLeaf->GetRowCount(), 1);
    pLeaf->SetOpen(true);
    EXPECT_EQ(pLeaf->GetRowCount(), 4);
    // Rows: 0 root, 1 A, 2 A.v head, 3..5 its values, 6 A.s.
    EXPECT_EQ(root.GetRowCount(), 7);
    CRow head = root.GetRow(2, "");
    EXPECT_EQ(head.m_pNode, pLeaf);
    EXPECT_EQ(head.m_nIndex, -1);
    EXPECT_EQ(head.m_Name, "A.v");
    EXPECT_EQ(root.GetRow(5, "").m_nIndex, 2);
    EXPECT_EQ(root.GetRow(6, "").m_Name, "A.s");
    EXPECT_EQ(root.GetRow(7, "").m_pNode, nullptr);

    EXPECT_EQ(root.FindRow({"A", "v"}, 1), 4);
    EXPECT_EQ(root.FindRow({"A", "s"}, 0), 6);
    pLeaf->Hide();
    EXPECT_EQ(root.FindRow({"A", "v"}, 1), INT_MIN);
}

TEST(TuningTreeTest, IntStepNeverBelowOne)
{
    CBranch root;
    CLeaf* pLeaf = root.CreateLeaf({"I"}, Describe(Int), {4});
    pLeaf->ChangeStep(-1);
    EXPECT_EQ(pLeaf->GetDescription().m_nStep, 0);
    pLeaf->ChangeStep(+1);
    pLeaf->ChangeValue(0, 1);
    EXPECT_EQ(pLeaf->GetValueAt(0).m_fValue, 14.0f);
}

TEST(TuningTreeTest, LabelSteppingWrapsAround)
{
    CBranch root;
    CDescription d;
    d.m_Labels = {{"Low", 1}, {"Mid", 2}, {"High", 3}};
    CLeaf* pLeaf = root.CreateLeaf({"L"}, d, {1});
    ASSERT_TRUE(pLeaf->IsShowLabel(0));
    EXPECT_EQ(pLeaf->GetValueAt(0).ToString(), "Low");
    pLeaf->ChangeValue(0, -1);
    EXPECT_EQ(pLeaf->GetValueAt(0).ToString(), "High");
    pLeaf->ChangeValue(0, +1);
    EXPECT_EQ(pLeaf->GetValueAt(0).ToString(), "Low");

    pLeaf->GetValueAt(0).m_fValue = 7;
    EXPECT_EQ(pLeaf->GetValueAt(0).ToString(), "--Undefined--");
    pLeaf->ChangeValue(0, +1);
    EXPECT_EQ(pLeaf->GetValueAt(0).ToString(), "Low");

    // Labels gone under a value that still shows one: plain stepping.
    pLeaf->SetDescriptionKeepValues(CDescription());
    pLeaf->ChangeValue(0, +1);
    EXPECT_EQ(pLeaf->GetValueAt(0).m_fValue, 2.0f);
}

TEST(TuningTreeTest, BoolFromFileKeepsItsValueUntilChanged)
{
    CBranch root;
    CLeaf* pLeaf = root.CreateLeaf({"B"}, Describe(Bool), {0.5f});
    EXPECT_EQ(pLeaf->GetValueAt(0).m_fValue, 0.5f);
    EXPECT_EQ(pLeaf->GetValueAt(0).ToString(), "true");
    pLeaf->ChangeValue(0, -1);
    EXPECT_EQ(pLeaf->GetValueAt(0).m_fValue, 1.0f);
    pLeaf->ChangeValue(0, -1);
    EXPECT_EQ(pLeaf->GetValueAt(0).m_fValue, 0.0f);
    pLeaf->ChangeValue(0, +1);
    EXPECT_EQ(pLeaf->GetValueAt(0).ToString(), "true");
}

TEST(TuningTreeTest, ClampingUpperLimitWins)
{
    CBranch root;
    CDescription d;
    d.m_bHasMin = d.m_bHasMax = true;
    d.m_fMin = 5;
    d.m_fMax = 2;
    CLeaf* pLeaf = root.CreateLeaf({"C"}, d, {10});
    EXPECT_EQ(pLeaf->GetValueAt(0).m_fValue, 10.0f);
    pLeaf->GetValueAt(0).Clamp();
    EXPECT_EQ(pLeaf->GetValueAt(0).m_fValue, 2.0f);
}

TEST(TuningTreeTest, VectorEditsKeepAtLeastOneValue)
{
    CBranch root;
    CDescription d;
    d.m_bVector = true;
    CLeaf* pLeaf = root.CreateLeaf({"V"}, d, {1});
    pLeaf->RemoveValue(0);
    EXPECT_EQ(pLeaf->GetValueCount(), 1u);
    pLeaf->InsertValue(-1);
    pLeaf->InsertValue(1);
    ASSERT_EQ(pLeaf->GetValueCount(), 3u);
    EXPECT_EQ(pLeaf->GetValueAt(0).m_fValue, 0.0f);
    EXPECT_EQ(pLeaf->GetValueAt(1).m_fValue, 1.0f);
    EXPECT_EQ(pLeaf->GetValueAt(2).m_fValue, 0.0f);
    pLeaf->RemoveValue(0);
    EXPECT_EQ(pLeaf->GetValueAt(0).m_fValue, 1.0f);
}

TEST(TuningTreeTest, CandidateText)
{
    CBranch root;
    CDescription d;
    d.m_bHasMax = true;
    d.m_fMax = 10;
    CLeaf* pLeaf = root.CreateLeaf({"T"}, d, {1});
    CValue& value = pLeaf->GetValueAt(0);
    for (char c : std::string("12.5"))
        value.AddCandidateChar(c);
    EXPECT_EQ(value.ToString(), "12.5");
    EXPECT_TRUE(value.ApplyCandidate());
    EXPECT_EQ(value.m_fValue, 10.0f);
    for (char c : std::string("3x"))
        value.AddCandidateChar(c);
    EXPECT_FALSE(value.ApplyCandidate());
    EXPECT_EQ(value.m_fValue, 3.0f);
    EXPECT_TRUE(value.m_Candidate.empty());
    EXPECT_FALSE(value.ApplyCandidate());
}

// Whatever the panel does, a value stays finite and a step stays one that
// the control file can hold, so that a save loads back.
TEST(TuningTreeTest, PanelEditsStayInsideTheFloatRange)
{
    CBranch root;
    CLeaf* pLeaf = root.CreateLeaf({"F"}, Describe(), {0});
    CValue& value = pLeaf->GetValueAt(0);
    struct Typed
    {
        const char* text;
        bool whole;
        float expected;
    };
    for (const Typed& typed : {Typed{"1e39", true, FLT_MAX}, Typed{"-1e400", true, -FLT_MAX},
                               Typed{"3.4028235e38", true, FLT_MAX}, Typed{"5e38x", false, FLT_MAX}})
    {
        for (const char* p = typed.text; *p; ++p)
            value.AddCandidateChar(*p);
        EXPECT_EQ(value.ApplyCandidate(), typed.whole) << typed.text;
        EXPECT_EQ(value.m_fValue, typed.expected) << typed.text;
    }

    for (int i = 0; i < 100; ++i)
        pLeaf->ChangeStep(+1);
    EXPECT_EQ(pLeaf->GetDescription().m_nStep, 38);
    pLeaf->ChangeValue(0, +1);
    EXPECT_EQ(value.m_fValue, FLT_MAX);
    value.SetValue(-FLT_MAX);
    pLeaf->ChangeValue(0, -1);
    EXPECT_EQ(value.m_fValue, -FLT_MAX);
    EXPECT_EQ(LineOf(*pLeaf, "F").find("inf"), std::string::npos) << LineOf(*pLeaf, "F");
    for (int i = 0; i < 100; ++i)
        pLeaf->ChangeStep(-1);
    EXPECT_EQ(pLeaf->GetDescription().m_nStep, -10);
    EXPECT_NE(LineOf(*pLeaf, "F").find(" 0.0000000001"), std::string::npos) << LineOf(*pLeaf, "F");
}

TEST(TuningTreeTest, IntegerShowsHugeValuesAtTheIntLimits)
{
    CBranch root;
    CLeaf* pLeaf = root.CreateLeaf({"I"}, Describe(Int), {3e38f});
    EXPECT_EQ(pLeaf->GetValueAt(0).GetInt(), INT_MAX);
    EXPECT_EQ(pLeaf->GetValueAt(0).ToString(), "2147483647");
    pLeaf->GetValueAt(0).SetValue(-3e38f);
    EXPECT_EQ(pLeaf->GetValueAt(0).ToString(), "-2147483648");
    pLeaf->GetValueAt(0).SetValue(-7.9f);
    EXPECT_EQ(pLeaf->GetValueAt(0).GetInt(), -7);
    EXPECT_EQ(TruncateToInt(std::nan("")), 0);
}

TEST(TuningTreeTest, FilterOpensBranchesAboveMatches)
{
    CBranch root;
    root.SetRoot();
    root.CreateLeaf({"Particles", "Fire1", "Size"}, CDescription(), {1});
    root.CreateLeaf({"Particles", "Smoke", "Size"}, CDescription(), {1});
    root.CreateLeaf({"Flames", "Rate"}, CDescription(), {1});
    root.ApplyFilter({"FIRE", "SIZE"});
    CBranch* pParticles = root.FindBranch("Particles");
    EXPECT_TRUE(pParticles->FindBranch("Fire1")->IsVisible());
    EXPECT_FALSE(pParticles->FindBranch("Smoke")->IsVisible());
    EXPECT_FALSE(root.FindBranch("Flames")->IsVisible());
    EXPECT_TRUE(pParticles->IsOpen());
    EXPECT_TRUE(pParticles->FindBranch("Fire1")->IsOpen());

    root.ClearOpenByFilter();
    root.ApplyFilter({});
    EXPECT_TRUE(root.FindBranch("Flames")->IsVisible());
    EXPECT_FALSE(pParticles->IsOpen());
}
} // namespace
