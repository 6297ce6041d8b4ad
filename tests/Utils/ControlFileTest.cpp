#include "Engine/TuningControl.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string ResourceText()
{
    HRSRC hInfo = FindResourceA(nullptr, MAKEINTRESOURCEA(106), "CONTROLFILE");
    if (!hInfo)
        return std::string();
    const char* pText = static_cast<const char*>(LockResource(LoadResource(nullptr, hInfo)));
    return std::string(pText, SizeofResource(nullptr, hInfo));
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t nStart = 0;
    for (size_t nEnd; (nEnd = text.find('\n', nStart)) != std::string::npos; nStart = nEnd + 1)
        lines.push_back(text.substr(nStart, nEnd - nStart));
    lines.push_back(text.substr(nStart));
    return lines;
}

bool IsParameterLine(const std::string& line)
{
    return !line.empty() && line[0] != '%' && line[0] != '(';
}

std::string NameOf(const std::string& line)
{
    size_t nStart = line[0] == '#' ? 1 : 0;
    return line.substr(nStart, line.find(' ') - nStart);
}

// The built-in file writes six decimals, the saver ten: compare numbers at six.
std::string AtSixDecimals(const std::string& text)
{
    static const std::regex number("-?[0-9]+\\.[0-9]+");
    std::string result;
    std::sregex_iterator end;
    size_t nLast = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), number); it != end; ++it)
    {
        char szNumber[64];
        std::snprintf(szNumber, sizeof(szNumber), "%.6f", static_cast<float>(std::atof(it->str().c_str())));
        result += text.substr(nLast, it->position() - nLast) + szNumber;
        nLast = it->position() + it->length();
    }
    return result + text.substr(nLast);
}

std::string TempPath(const char* pszName)
{
    return TestEnv::RunPath(pszName);
}

TEST(ControlFileTest, HasItsLines)
{
    const std::vector<std::string> lines = SplitLines(ResourceText());
    ASSERT_EQ(lines.size(), 528u);
    size_t nParameters = 0;
    for (const std::string& line : lines)
        nParameters += IsParameterLine(line) ? 1 : 0;
    EXPECT_EQ(nParameters, 520u);
    EXPECT_EQ(lines[520], "%AirRefraction ");
    EXPECT_EQ(lines[526], "(Particles.Fire1.ParticleSize) ");
    EXPECT_EQ(lines[527], "");
}

TEST(ControlFileTest, LoadsWithEveryParameter)
{
    TuningControl control;
    ASSERT_TRUE(control.LoadControlFile());
    for (const std::string& line : SplitLines(ResourceText()))
    {
        if (IsParameterLine(line))
        {
            EXPECT_TRUE(control.HasParameter(NameOf(line))) << line;
        }
    }

    // Disabled until asked for; asking gives the value as written.
    TuningControl::CLeaf* pLeaf = control.GetRoot().FindLeafByPath({"Particles", "Sparkle5", "ParticleSize"});
    ASSERT_NE(pLeaf, nullptr);
    EXPECT_TRUE(pLeaf->GetDescription().m_bDisabled);
    EXPECT_EQ(control.GetValue("Particles.Sparkle5.ParticleSize"), 120.0f);
    EXPECT_FALSE(pLeaf->GetDescription().m_bDisabled);

    const TuningControl::CDescription& pos =
        control.GetRoot().FindLeafByPath({"Tuning", "Pos", "y"})->GetDescription();
    EXPECT_EQ(pos.m_Type, Tuning::Int);
    EXPECT_EQ(pos.m_nStep, 1);
    EXPECT_TRUE(pos.m_bHasMin && !pos.m_bHasMax);

    EXPECT_FALSE(control.HasParameter("Particles.Sparkle0.StartPosX"));
    EXPECT_TRUE(control.HasParameter("Particles.Sparkle0.NoiseAngleVelMin"));
}

TEST(ControlFileTest, PanelStartsOnTheSelectedParameter)
{
    TuningControl control;
    ASSERT_TRUE(control.LoadControlFile());
    EXPECT_EQ(control.GetCurrentName(), "Particles.Fire1.ParticleSize");
    for (const std::vector<std::string>& path : std::vector<std::vector<std::string>>{
             {"AirRefraction"}, {"Particles"}, {"Particles", "Crack"}, {"Particles", "Fire1"}, {"Flames", "Big"},
             {"Flames", "Small"}})
    {
        EXPECT_TRUE(control.GetRoot().FindBranchByPath(path)->m_bOpen) << path.back();
    }
    EXPECT_FALSE(control.GetRoot().FindBranch("Flames")->m_bOpen);
}

// Written back (every unmarked parameter asked for once, as the program
// does), the file comes out as it went in, but in tree order: "Log_lava.04"
// joins its branch after "Log_lava.03".
TEST(ControlFileTest, WritesBackTheSameText)
{
    const std::string original = ResourceText();
    TuningControl control;
    ASSERT_TRUE(control.LoadControlFile());
    for (const std::string& line : SplitLines(original))
        if (IsParameterLine(line) && line[0] != '#')
            control.GetValue(NameOf(line));

    const std::string path = TempPath("torvella_controlfile.txt");
    ASSERT_TRUE(control.SaveFile(path));
    std::ifstream in(path);
    std::stringstream written;
    written << in.rdbuf();
    in.close();
    DeleteFileA(path.c_str());
    DeleteFileA((path + ".bak1").c_str());

    std::string expected = original;
    const size_t nLog4 = expected.find("Log_lava.04.");
    const std::string log4Block = expected.substr(nLog4, expected.find("#ControlledCamera") - nLog4);
    expected.erase(nLog4, log4Block.size());
    expected.insert(expected.find("Lava.MixerTex1AnimX"), log4Block);

    EXPECT_EQ(AtSixDecimals(written.str()), expected);
}
} // namespace
