// What the tuning panel draws: the rows of the window around the selection,
// branch and parameter rows, the details and the path line as runs of text,
// and a screenshot of the panel with a line in the Cyrillic font whose text
// pixels must lie where the glyph metrics put them.
#include "Engine/CachedText.h"
#include "Engine/Font.h"
#include "Engine/TuningControl.h"
#include "Harness/GlyphCheck.h"
#include "Harness/SuiteDevice.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace
{
const UINT kWidth = 640, kHeight = 640;

// The built-in control file's look, with the rows a little smaller.
TuningControl::CPanelStyle BuiltInStyle(float fontScale)
{
    TuningControl::CPanelStyle s;
    s.m_ActiveAdd = {0.79f, 0.65f, 0.65f, 1};
    s.m_BranchesColor = {0.64f, 0.4f, 0, 1};
    s.m_LeavesColor = {0.16f, 0.6f, 0.05f, 1};
    s.m_ValuesColor = {0.4f, 0.22f, 0.5f, 1};
    s.m_DetailsColor = {0.18f, 0.22f, 0.51f, 1};
    s.m_BackgroundColor = {0, 0, 0, 1};
    s.m_PathColor = {0.7f, 0.2f, 0, 1};
    s.m_FilterColor = {0.8f, 0.7f, 0.5f, 1};
    s.m_bEnableBackground = true;
    s.m_fBackgroundDisplX = 3;
    s.m_fBackgroundDisplY = 5;
    s.m_nTabShift = 15;
    s.m_fFontScale = fontScale;
    s.m_fPosX = 10;
    s.m_fPosY = 240;
    s.m_nShowedParametersDispl = 7;
    return s;
}

class TuningPanelDrawTest : public TestHarness::CSuiteDeviceTest<kWidth>
{
protected:
    void SetUp() override
    {
        CSuiteDeviceTest::SetUp();
        ASSERT_TRUE(m_Font.LoadFromResource("NEWFONT.FNT"));
        m_Text.SetFont(&m_Font);
    }

    void Load(const std::string& text)
    {
        const std::string path = TestEnv::RunPath("torvella_panel_draw.txt");
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
        ASSERT_TRUE(m_Tuning.LoadFile(path, TuningControl::CStructLoader::ParseKeepDisabled));
    }

    // Run texts in order, and the runs' y by row.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const CachedText::Run& run : m_Text.GetRuns())
            texts.push_back(run.m_Text);
        return texts;
    }
    const CachedText::Run* FindRun(const std::string& text) const
    {
        for (const CachedText::Run& run : m_Text.GetRuns())
        {
            if (run.m_Text == text)
                return &run;
        }
        return nullptr;
    }

    Font m_Font;
    CachedText m_Text;
    TuningControl m_Tuning;
};

TEST_F(TuningPanelDrawTest, WindowOfRowsAroundTheSelection)
{
    // The root, branch P and 28 parameters: 30 rows; the selection on row 20.
    std::string lines;
    for (int i = 0; i < 28; ++i)
        lines += "P.L" + std::to_string(10 + i) + " " + std::to_string(i) + "\n";
    Load(lines);
    m_Tuning.OpenAll(true);
    ASSERT_EQ(m_Tuning.GetRoot().GetRowCount(), 30);
    m_Tuning.MoveSelection(20);
    ASSERT_EQ(m_Tuning.GetCurrentName(), "P.L28");

    const TuningControl::CPanelStyle style = BuiltInStyle(1.0f);
    m_Tuning.DrawPanel(m_Text, style);
    const int line = m_Font.GetLineHeight();
    std::set<float> rows;
    std::set<std::string> names;
    for (const CachedText::Run& run : m_Text.GetRuns())
    {
        rows.insert(run.m_fY);
        names.insert(run.m_Text);
    }
    // Fifteen rows and the path line two lines above the first.
    EXPECT_EQ(rows.size(), 16u);
    EXPECT_EQ(*rows.begin(), 240.5f - 9 * line);
    EXPECT_EQ(*std::next(rows.begin()), 240.5f - 7 * line);
    EXPECT_EQ(*rows.rbegin(), 240.5f + 7 * line);
    ASSERT_NE(FindRun("L28"), nullptr);
    EXPECT_EQ(FindRun("L28")->m_fY, 240.5f);
    EXPECT_TRUE(names.count("L21")); // row 13
    EXPECT_TRUE(names.count("L35")); // row 27
    EXPECT_FALSE(names.count("L20"));
    EXPECT_FALSE(names.count("L36"));
    ASSERT_NE(FindRun("L21"), nullptr);
    EXPECT_EQ(FindRun("L21")->m_fX, 10.5f + 2 * 15);
    EXPECT_EQ(FindRun("L21")->m_fY, 240.5f - 7 * line);
}

TEST_F(TuningPanelDrawTest, BranchesParametersDetailsAndPath)
{
    Load("Particles.Fire1.ParticleSize 0.5 0.01 <0, 1>\n"
         "Particles.Fire1.Count 5 (int)\n"
         "Particles.Fire1.Flag 1 (bool)\n"
         "Particles.Fire1.Rates[] 1; 2\n");
    m_Tuning.OpenAll(false);
    m_Tuning.GetValue("Tuning.EnableDraw") = 1;
    const TuningControl::CPanelStyle style = BuiltInStyle(1.0f);
    m_Tuning.DrawPanel(m_Text, style);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"", "- ", " --------", "+ ", "Particles", "+ ", "Tuning"}));

    m_Tuning.SelectParameter({"Particles", "Fire1", "ParticleSize"}, 0);
    m_Tuning.SelectParameter({"Particles", "Fire1", "Rates"}, -1);
    m_Tuning.OnKey(9); // open the vector
    m_Tuning.SelectParameter({"Particles", "Fire1", "ParticleSize"}, 0);
    {
        BYTE state[256];
        GetKeyboardState(state);
        state[VK_CONTROL] = 0x80;
        SetKeyboardState(state);
        for (unsigned k : {'F', 'I', 'R', 'E'})
            m_Tuning.OnKey(k);
        state[VK_CONTROL] = 0;
        SetKeyboardState(state);
    }
    m_Text.Clear();
    m_Tuning.DrawPanel(m_Text, style);
    const std::vector<std::string> expected = {
        "Particles.Fire1.ParticleSize", " (FIRE)",
        "- ", " --------", "- ", "Particles", "- ", "Fire1",
        "", "ParticleSize", " = ", "0.5000000000", " ", "(0.0100000000 [0.0000000000 - 1.0000000000])",
        "", "Count", " = ", "5", " ", "(..)",
        "", "Flag", " = ", "true", " ",
        "- ", "Rates", " ", "(..)",
        "[", "0", "] = ", "1.0000000000",
        "[", "1", "] = ", "2.0000000000"};
    EXPECT_EQ(Texts(), expected);

    // The selected row's texts carry the active colour; the blank does not.
    const CachedText::Run* pName = FindRun("ParticleSize");
    ASSERT_NE(pName, nullptr);
    EXPECT_FLOAT_EQ(pName->m_Colour.r, 0.95f);
    EXPECT_FLOAT_EQ(pName->m_Colour.g, 1.0f);
    EXPECT_FLOAT_EQ(FindRun("Count")->m_Colour.r, 0.16f);
    EXPECT_FLOAT_EQ(FindRun(" (FIRE)")->m_Colour.r, 0.8f);
    EXPECT_FLOAT_EQ(FindRun("Particles.Fire1.ParticleSize")->m_Colour.r, 0.7f);
    EXPECT_EQ(FindRun("Fire1")->m_fX, 10.5f + 2 * 15 + m_Text.GetTextWidth("- ", 1));

    m_Tuning.OnKey('I');
    m_Text.Clear();
    m_Tuning.DrawPanel(m_Text, style);
    EXPECT_TRUE(FindRun("(..)"));
    EXPECT_FALSE(FindRun("(0.0100000000 [0.0000000000 - 1.0000000000])"));
}

TEST_F(TuningPanelDrawTest, ScreenshotShowsTextWhereTheGlyphsSay)
{
    Load("Tuning.EnableDraw 1\n"
         "Particles.Fire1.ParticleSize 0.5 0.01 <0, 1>\n"
         "Particles.Fire1.Count 5 (int)\n"
         "Particles.Smoke.Density 0.3 0.1 <0, 20>\n"
         "Sound.Volume 50 (int)\n");
    m_Tuning.OpenAll(true);
    m_Tuning.SelectParameter({"Particles", "Fire1", "Count"}, 0);
    const TuningControl::CPanelStyle style = BuiltInStyle(0.5f);

    Font cyrillic;
    ASSERT_TRUE(cyrillic.LoadFromResource("RUSFONT.FNT"));
    CachedText line;
    line.SetFont(&cyrillic);
    line.AddText("\xCE\xF7\xE0\xE3 \xE3\xEE\xF0\xE8\xF2", D3DXVECTOR2(20, 420), D3DXCOLOR(1, 0.8f, 0.2f, 1), 1);

    IDirect3DDevice9* pDevice = Device();
    ASSERT_EQ(pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 96), 1.0f, 0), D3D_OK);
    ASSERT_EQ(pDevice->BeginScene(), D3D_OK);
    m_Tuning.DrawPanel(m_Text, style);
    m_Text.Draw();
    line.Draw();
    pDevice->EndScene();
    const std::vector<D3DCOLOR> pixels = Screen();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
    IDirect3DSurface9* pBack = nullptr;
    if (SUCCEEDED(pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBack)))
    {
        const std::string file = TestEnv::ScreensFolder() + "\\TuningPanel.png";
        D3DXSaveSurfaceToFileA(file.c_str(), D3DXIFF_PNG, pBack, nullptr, nullptr);
        pBack->Release();
    }

    // Lit: red or green well above the blue clear colour and the black boxes.
    auto isLit = [](D3DCOLOR c) { return ((c >> 16) & 0xFF) > 60 || ((c >> 8) & 0xFF) > 60; };
    std::vector<GlyphCheck::GlyphBox> boxes = GlyphCheck::GlyphBoxes(m_Text);
    const size_t panelBoxes = boxes.size();
    const std::vector<GlyphCheck::GlyphBox> lineBoxes = GlyphCheck::GlyphBoxes(line);
    boxes.insert(boxes.end(), lineBoxes.begin(), lineBoxes.end());
    const GlyphCheck::Ink ink = GlyphCheck::CountInk(pixels, kWidth, boxes, isLit);
    EXPECT_EQ(ink.stray, 0);
    int inked = 0, bright = 0;
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        const D3DXCOLOR& c = boxes[i].colour;
        if (boxes[i].c == ' ' || (c.r < 0.35f && c.g < 0.35f))
            continue;
        ++bright;
        inked += ink.perBox[i] > 0 ? 1 : 0;
    }
    EXPECT_GT(panelBoxes, 60u);
    EXPECT_EQ(inked, bright);

    // The selected row's background box: black inside its margin, the clear
    // colour beyond it.
    const CachedText::Run* pRow = FindRun("Count");
    ASSERT_NE(pRow, nullptr);
    const UINT y = static_cast<UINT>(pRow->m_fY) + 2;
    const int rowX = static_cast<int>(style.m_fPosX) + 3 * style.m_nTabShift;
    EXPECT_EQ(pixels[y * kWidth + rowX - 2], 0u);
    EXPECT_EQ(pixels[y * kWidth + rowX - 5], 0x000060u);
    EXPECT_EQ(pixels[y * kWidth + kWidth - 5], 0x000060u);
}
} // namespace
