// The tuning panel's keys: selection, opening, value edits, labels, typed
// numbers, vector values, hiding and the name filter. Ctrl and Shift are held
// through the thread's keyboard state, which GetKeyState reads.
#include "Engine/TuningControl.h"
#include "Harness/HeldKey.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
const unsigned kTab = 9, kEnter = 13, kDelete = 46, kBackspace = 8, kNumpadPlus = 107, kPeriod = 190, kF5 = 116,
               kF6 = 117;

using TestEnv::CHeldKey;

class RecordingHandler : public TuningControl::CChangeHandler
{
public:
    void OnTuningChanged(const std::string& name, const float& value) override
    {
        m_Calls.push_back(name + "=" + std::to_string(value));
    }
    std::vector<std::string> m_Calls;
};

class TuningPanelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string path = TestEnv::RunPath("torvella_panel.txt");
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("Tuning.EnableDraw 1\n"
                   "Particles.Fire1.ParticleSize 0.5 0.01 <0, 1>\n"
                   "Particles.Fire1.Count 5 10 <0, 100> (int)\n"
                   "Particles.Fire1.Mode 1 {Off = 0} {On = 1}\n"
                   "Particles.Fire1.Rates[] 1; 2; 3\n"
                   "Particles.Fire1.Single[] 4\n"
                   "Particles.Smoke.Density 0.3 0.1 <0, 20>\n"
                   "Sound.Volume 50 (int)\n",
                   f);
        std::fclose(f);
        ASSERT_TRUE(m_Tuning.LoadFile(path, TuningControl::CStructLoader::ParseKeepDisabled));
        m_Tuning.SetChangeHandler(&m_Handler);
    }

    void Select(const std::vector<std::string>& parts, int nValue = 0) { m_Tuning.SelectParameter(parts, nValue); }
    TuningControl::CLeaf* Leaf(const std::string& name)
    {
        return m_Tuning.GetRoot().FindLeafByPath(
            TuningControl::CPathResolver(&m_Tuning.GetRoot()).Split(name));
    }
    std::string Shown(const std::string& name, size_t nIndex = 0)
    {
        return Leaf(name)->GetValueAt(nIndex).ToString();
    }
    void Keys(const std::vector<unsigned>& keys)
    {
        for (unsigned k : keys)
            m_Tuning.OnKey(k);
    }

    TuningControl m_Tuning;
    RecordingHandler m_Handler;
};

TEST_F(TuningPanelTest, OnlyXWorksWhileThePanelIsOff)
{
    m_Tuning.GetValue("Tuning.EnableDraw") = 0;
    const int row = m_Tuning.GetCurrentRow();
    EXPECT_FALSE(m_Tuning.OnKey('A'));
    EXPECT_FALSE(m_Tuning.OnKey(kF5));
    EXPECT_EQ(m_Tuning.GetCurrentRow(), row);
    EXPECT_TRUE(m_Tuning.OnKey('X'));
    EXPECT_EQ(m_Tuning.GetValue("Tuning.EnableDraw"), 1.0f);
    EXPECT_EQ(m_Handler.m_Calls, std::vector<std::string>{"Tuning.EnableDraw=1.000000"});
    EXPECT_TRUE(m_Tuning.OnKey('A'));
    EXPECT_EQ(m_Tuning.GetCurrentRow(), row + 1);
}

TEST_F(TuningPanelTest, SelectionOpensAndCloses)
{
    m_Tuning.OpenAll(false);
    EXPECT_EQ(m_Tuning.GetCurrentRow(), 0);
    EXPECT_EQ(m_Tuning.GetRoot().GetRowCount(), 4); // the root stays open
    Keys({kF5});
    const int all = m_Tuning.GetRoot().GetRowCount();
    EXPECT_GT(all, 8);
    Keys({'A', 'A'});
    EXPECT_EQ(m_Tuning.GetCurrentRow(), 2);
    Keys({'Q', 'Q', 'Q'});
    EXPECT_EQ(m_Tuning.GetCurrentRow(), 0);

    // Tab on a branch closes and opens it; on an ordinary parameter nothing.
    Select({"Particles"}, -1);
    ASSERT_FALSE(m_Tuning.GetCurrentNode()->IsLeaf());
    Keys({kTab});
    EXPECT_FALSE(m_Tuning.GetCurrentNode()->IsOpen());
    EXPECT_LT(m_Tuning.GetRoot().GetRowCount(), all);
    Keys({kTab});
    EXPECT_EQ(m_Tuning.GetRoot().GetRowCount(), all);
    Select({"Sound", "Volume"});
    EXPECT_FALSE(m_Tuning.OnKey(kTab));
    Keys({kF6});
    EXPECT_EQ(m_Tuning.GetRoot().GetRowCount(), 4);
}

TEST_F(TuningPanelTest, StepsValuesAndTheStep)
{
    Select({"Particles", "Fire1", "Count"});
    ASSERT_EQ(m_Tuning.GetCurrentName(), "Particles.Fire1.Count");
    Keys({'W'});
    EXPECT_EQ(m_Tuning.GetValue("Particles.Fire1.Count"), 15.0f);
    EXPECT_EQ(m_Handler.m_Calls.back(), "Particles.Fire1.Count=15.000000");
    Keys({'D', 'W'});
    EXPECT_EQ(m_Tuning.GetValue("Particles.Fire1.Count"), 16.0f);
    Keys({'D', 'S'}); // an integer never steps below 1
    EXPECT_EQ(m_Tuning.GetValue("Particles.Fire1.Count"), 15.0f);
    Keys({'E', 'W'});
    EXPECT_EQ(m_Tuning.GetValue("Particles.Fire1.Count"), 25.0f);
    // 'S' stops at the lower limit.
    Keys({'E', 'S'});
    EXPECT_EQ(m_Tuning.GetValue("Particles.Fire1.Count"), 0.0f);
}

TEST_F(TuningPanelTest, LabelsWrapBothWays)
{
    Select({"Particles", "Fire1", "Mode"});
    // 'N' switches between the label and the number.
    const bool bLabelFirst = Shown("Particles.Fire1.Mode") == "On";
    Keys({'N'});
    EXPECT_EQ(Shown("Particles.Fire1.Mode"), bLabelFirst ? "1.0000000000" : "On");
    if (bLabelFirst)
        Keys({'N'});
    ASSERT_EQ(Shown("Particles.Fire1.Mode"), "On");
    Keys({'W'});
    EXPECT_EQ(Shown("Particles.Fire1.Mode"), "Off");
    EXPECT_EQ(m_Tuning.GetValue("Particles.Fire1.Mode"), 0.0f);
    Keys({'S'});
    EXPECT_EQ(Shown("Particles.Fire1.Mode"), "On");
    Keys({'S'});
    EXPECT_EQ(Shown("Particles.Fire1.Mode"), "Off");
}

TEST_F(TuningPanelTest, TypedNumbersApplyOnEnter)
{
    Select({"Particles", "Smoke", "Density"});
    Keys({'1', '2', kPeriod, '5'});
    EXPECT_EQ(Shown("Particles.Smoke.Density"), "12.5");
    EXPECT_FLOAT_EQ(m_Tuning.GetValue("Particles.Smoke.Density"), 0.3f);
    Keys({kEnter});
    EXPECT_FLOAT_EQ(m_Tuning.GetValue("Particles.Smoke.Density"), 12.5f);
    Keys({'3', '0', kEnter});
    EXPECT_FLOAT_EQ(m_Tuning.GetValue("Particles.Smoke.Density"), 20.0f);

    // Not on a branch.
    Select({"Particles"}, -1);
    EXPECT_FALSE(m_Tuning.OnKey('7'));
    EXPECT_FALSE(m_Tuning.OnKey('W'));
}

TEST_F(TuningPanelTest, VectorValuesInsertAndRemove)
{
    Select({"Particles", "Fire1", "Rates"}, -1);
    EXPECT_FALSE(m_Tuning.OnKey(kNumpadPlus)); // closed
    Keys({kTab, 'A', 'A'});
    ASSERT_EQ(m_Tuning.GetCurrentValue(), 1);
    {
        CHeldKey shift(VK_SHIFT);
        Keys({kDelete});
    }
    EXPECT_EQ(m_Tuning.GetValues("Particles.Fire1.Rates"), (std::vector<float>{1, 3}));
    EXPECT_EQ(m_Tuning.GetCurrentValue(), 1);
    Keys({kNumpadPlus});
    EXPECT_EQ(m_Tuning.GetValues("Particles.Fire1.Rates"), (std::vector<float>{1, 3, 0}));
    EXPECT_EQ(m_Tuning.GetCurrentValue(), 2);

    Select({"Particles", "Fire1", "Single"}, -1);
    Keys({kTab, 'A'});
    ASSERT_EQ(m_Tuning.GetCurrentValue(), 0);
    {
        CHeldKey shift(VK_SHIFT);
        Keys({kDelete});
    }
    EXPECT_EQ(m_Tuning.GetValues("Particles.Fire1.Single"), std::vector<float>{4});
}

TEST_F(TuningPanelTest, ShiftDeleteHidesAParameter)
{
    Select({"Sound", "Volume"});
    {
        CHeldKey shift(VK_SHIFT);
        EXPECT_FALSE(m_Tuning.OnKey('W'));
        Keys({kDelete});
    }
    EXPECT_TRUE(Leaf("Sound.Volume")->IsHidden());
    std::string text;
    Leaf("Sound.Volume")->Write(text, "Sound.Volume");
    EXPECT_EQ(text.substr(0, 1), "#");
}

TEST_F(TuningPanelTest, FilterKeepsTheParameterSelected)
{
    m_Tuning.OpenAll(false);
    {
        CHeldKey control(VK_CONTROL);
        Keys({'F', 'I', 'R', 'E'});
    }
    EXPECT_EQ(m_Tuning.GetFilter().GetText(), "FIRE");
    EXPECT_TRUE(Leaf("Particles.Fire1.ParticleSize")->IsVisible());
    EXPECT_FALSE(Leaf("Particles.Smoke.Density")->IsVisible());
    EXPECT_FALSE(Leaf("Sound.Volume")->IsVisible());
    // The branches above the match open; the match itself opens by Tab.
    Keys({'A', 'A'});
    ASSERT_EQ(m_Tuning.GetCurrentName(), "Particles.Fire1");
    Keys({kTab, 'A'});
    EXPECT_EQ(m_Tuning.GetCurrentName(), "Particles.Fire1.ParticleSize");
    Keys({kBackspace});
    EXPECT_EQ(m_Tuning.GetFilter().GetText(), "FIR");
    EXPECT_EQ(m_Tuning.GetCurrentName(), "Particles.Fire1.ParticleSize");
    Keys({kDelete});
    EXPECT_EQ(m_Tuning.GetFilter().GetText(), "");
    EXPECT_EQ(m_Tuning.GetCurrentName(), "Particles.Fire1.ParticleSize");
    EXPECT_FALSE(Leaf("Sound.Volume")->IsHidden());

    {
        CHeldKey control(VK_CONTROL);
        Keys({kPeriod});
    }
    EXPECT_EQ(m_Tuning.GetFilter().GetText(), ".");
    EXPECT_TRUE(Leaf("Sound.Volume")->IsVisible());
}

TEST_F(TuningPanelTest, DetailsAndBackgroundSwitches)
{
    EXPECT_TRUE(m_Tuning.IsShowDetails());
    Keys({'I'});
    EXPECT_FALSE(m_Tuning.IsShowDetails());
    const size_t calls = m_Handler.m_Calls.size();
    Keys({'Z'});
    EXPECT_EQ(m_Tuning.GetValue("Tuning.EnableBackground"), 1.0f);
    Keys({'Z'});
    EXPECT_EQ(m_Tuning.GetValue("Tuning.EnableBackground"), 0.0f);
    EXPECT_EQ(m_Handler.m_Calls.size(), calls);
}

TEST_F(TuningPanelTest, StyleComesFromTheParameters)
{
    m_Tuning.GetValue("Tuning.Colors.Leaves.g") = 0.6f;
    m_Tuning.GetValue("Tuning.TabShift") = 15.7f;
    const TuningControl::CPanelStyle style = m_Tuning.GetPanelStyle("Tuning");
    EXPECT_FLOAT_EQ(style.m_LeavesColor.g, 0.6f);
    EXPECT_EQ(style.m_LeavesColor.a, 1.0f);
    EXPECT_EQ(style.m_nTabShift, 15);
    EXPECT_EQ(style.m_fFontScale, 1.0f);
    EXPECT_FALSE(style.m_bEnableBackground);
    EXPECT_TRUE(m_Tuning.HasParameter("Tuning.Colors.Path.r"));
}
} // namespace
