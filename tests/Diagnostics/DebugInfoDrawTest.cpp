// The collector's meshes on the real device (buffer growth and reuse, what
// one draw call covers) and everything it collects drawn over a plain scene
// and read back: world lines, wire boxes, translucent arrows, screen lines,
// texts, labels and the console's timed messages; and the font the collector
// finds without a font file.
#include "Engine/DebugInfo.h"
#include "Engine/DeviceStateManager.h"
#include "Harness/DebugCollectorFont.h"
#include "Harness/LogCapture.h"
#include "Harness/SuiteDevice.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
const UINT kSize = 64;
const D3DCOLOR kBackground = 0x000040;

class DebugInfoDrawTest : public TestHarness::CSuiteDeviceTest<kSize>
{
protected:
    void SetUp() override
    {
        CSuiteDeviceTest::SetUp();
        TestHarness::MakeCollectorWithFont();
        m_pDebug = CDebugInfo::GetInstance();
        ASSERT_GT(m_pDebug->GetLineHeight(), 0);
        // Looking along +z from the origin, eight units across the picture:
        // eight pixels to the unit, x right and y up from the centre.
        D3DXMATRIX view, projection;
        D3DXMatrixIdentity(&view);
        D3DXMatrixOrthoLH(&projection, 8.0f, 8.0f, 1.0f, 100.0f);
        m_pManager->SetTransform(D3DTS_VIEW, &view);
        m_pManager->SetTransform(D3DTS_PROJECTION, &projection);
    }
    void TearDown() override
    {
        CDebugInfo::DestroyInstance();
        CSuiteDeviceTest::TearDown();
    }

    // The plain scene, the collector over it, and the picture.
    std::vector<D3DCOLOR> DrawFrame()
    {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
        m_pDevice->BeginScene();
        m_pDebug->Render();
        m_pDevice->EndScene();
        return Screen();
    }

    static D3DCOLOR At(const std::vector<D3DCOLOR>& pixels, int x, int y) { return pixels[y * kSize + x]; }
    // Whether some pixel within the radius of (x, y) passes the test.
    static bool AnyNear(const std::vector<D3DCOLOR>& pixels, int x, int y, int radius,
                        const std::function<bool(D3DCOLOR)>& test)
    {
        for (int j = y - radius; j <= y + radius; ++j)
            for (int i = x - radius; i <= x + radius; ++i)
                if (i >= 0 && j >= 0 && i < static_cast<int>(kSize) && j < static_cast<int>(kSize) &&
                    test(At(pixels, i, j)))
                    return true;
        return false;
    }
    static bool Is(D3DCOLOR c, int r, int g, int b, int tolerance = 6)
    {
        return std::abs(static_cast<int>((c >> 16) & 0xFF) - r) <= tolerance &&
               std::abs(static_cast<int>((c >> 8) & 0xFF) - g) <= tolerance &&
               std::abs(static_cast<int>(c & 0xFF) - b) <= tolerance;
    }

    CDebugInfo* m_pDebug = nullptr;
};

TEST_F(DebugInfoDrawTest, MeshBuffersGrowByAFifthAndAreKeptAcrossFrames)
{
    CDebugInfo::LineMesh mesh;
    mesh.Reserve(10, 10);
    EXPECT_EQ(mesh.GetVertexCapacity(), 12);
    EXPECT_EQ(mesh.GetIndexCapacity(), 12);
    const std::shared_ptr<CManagedVertexBuffer> first = mesh.GetVertexBuffer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetSize(), 12u * sizeof(DebugVertex));
    EXPECT_TRUE(first->IsOwnBuffer());
    mesh.Reserve(12, 12);
    EXPECT_EQ(mesh.GetVertexBuffer(), first);
    mesh.Reserve(13, 13);
    EXPECT_EQ(mesh.GetVertexCapacity(), 15);
    EXPECT_EQ(mesh.GetIndexCapacity(), 15);
    EXPECT_NE(mesh.GetVertexBuffer(), first);

    // A frame that needs no more than the capacity reuses the buffers.
    const std::shared_ptr<CManagedVertexBuffer> grown = mesh.GetVertexBuffer();
    mesh.Clear();
    for (UINT i = 0; i < 14; ++i)
        mesh.AddIndex(static_cast<UINT>(mesh.AddVertex(DebugVertex{0, 0, 10, 0xFFFFFFFF})));
    mesh.Draw();
    EXPECT_EQ(mesh.GetVertexBuffer(), grown);
}

TEST_F(DebugInfoDrawTest, OneDrawCallCoversOnlyWholePrimitives)
{
    struct Case
    {
        const char* name;
        int vertices;
        int indices;
        bool triangles;
        int drawn; // primitives, -1 for no draw call
    };
    const Case cases[] = {
        {"vertices without indices", 3, 0, false, -1},
        {"one index of a line", 2, 1, false, -1},
        {"three line indices", 3, 3, false, 1},
        {"four triangle indices", 4, 4, true, 1},
        {"six triangle indices", 6, 6, true, 2},
    };
    for (const Case& c : cases)
    {
        CDebugInfo::LineMesh lines;
        CDebugInfo::TriangleMesh triangles;
        for (int i = 0; i < c.vertices; ++i)
        {
            const DebugVertex v{static_cast<float>(i), 0, 10, 0xFFFFFFFF};
            c.triangles ? triangles.AppendVertex(v) : lines.AppendVertex(v);
        }
        for (int i = 0; i < c.indices; ++i)
            c.triangles ? triangles.AddIndex(static_cast<UINT>(i)) : lines.AddIndex(static_cast<UINT>(i));
        m_pDevice->ClearCalls();
        c.triangles ? triangles.Draw() : lines.Draw();
        const std::vector<TestHarness::DeviceCall> draws = m_pDevice->CallsOf("DrawIndexedPrimitive");
        if (c.drawn < 0)
        {
            EXPECT_TRUE(draws.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(draws.size(), 1u) << c.name;
        EXPECT_EQ(draws[0].args[0], static_cast<uint64_t>(c.triangles ? D3DPT_TRIANGLELIST : D3DPT_LINELIST))
            << c.name;
        EXPECT_EQ(draws[0].args[3], static_cast<uint64_t>(c.vertices)) << c.name;
        EXPECT_EQ(draws[0].args[5], static_cast<uint64_t>(c.drawn)) << c.name;
    }
}

TEST_F(DebugInfoDrawTest, LinesBoxesArrowsAndTextsAreDrawnOverTheScene)
{
    // A red line across the top quarter: y = 3 is pixel row 8.
    m_pDebug->AddLine(D3DXVECTOR3(-3.5f, 3, 10), D3DXVECTOR3(3.5f, 3, 10), D3DXCOLOR(1, 0, 0, 1));
    // A white box around (-2, -2): its left edge at x = -3 is pixel column 8.
    m_pDebug->AddAlignedBox(2, 2, 2, D3DXVECTOR3(-2, -2, 10), D3DXCOLOR(1, 1, 1, 1));
    // A half-transparent green arrow up at x = 2, head from y = -1.5 to -0.5.
    m_pDebug->AddArrow(D3DXVECTOR3(2, -3.5f, 10), D3DXVECTOR3(2, -1.5f, 10), D3DXCOLOR(0, 1, 0, 0.5f));
    // A yellow screen line along pixel row 60.
    m_pDebug->AddScreenLine(0, 60, 63, 60, D3DXCOLOR(1, 1, 0, 1));
    m_pDebug->AddText(2, 14, "WWW", D3DXCOLOR(1, 1, 1, 1), false);
    const std::vector<D3DCOLOR> pixels = DrawFrame();

    EXPECT_TRUE(Is(At(pixels, 40, 40), 0, 0, 0x40)) << std::hex << At(pixels, 40, 40);
    EXPECT_TRUE(AnyNear(pixels, 32, 8, 1, [](D3DCOLOR c) { return Is(c, 255, 0, 0); }));
    EXPECT_TRUE(AnyNear(pixels, 8, 48, 1, [](D3DCOLOR c) { return Is(c, 255, 255, 255); }));
    // Inside the box the scene shows through.
    EXPECT_TRUE(Is(At(pixels, 16, 48), 0, 0, 0x40));
    // The arrow's head blends half green over the blue.
    EXPECT_TRUE(Is(At(pixels, 48, 42), 0, 128, 32, 8)) << std::hex << At(pixels, 48, 42);
    EXPECT_TRUE(AnyNear(pixels, 30, 60, 1, [](D3DCOLOR c) { return Is(c, 255, 255, 0); }));
    // The text's glyphs are white somewhere in its box, and only there.
    int white = 0;
    for (int y = 14; y < 14 + m_pDebug->GetLineHeight(); ++y)
        for (int x = 2; x < 2 + m_pDebug->GetTextWidth("WWW"); ++x)
            white += Is(At(pixels, x, y), 255, 255, 255, 40);
    EXPECT_GT(white, 5);

    // Clearing empties the frame: the next one is the scene alone.
    m_pDebug->Clear();
    const std::vector<D3DCOLOR> cleared = DrawFrame();
    for (D3DCOLOR c : cleared)
        ASSERT_EQ(c, kBackground);
}

// A screensaver's working folder holds no font file: the collector draws with
// the program's own and has no failure to report.
TEST_F(DebugInfoDrawTest, WithoutFontFilesTheCollectorDrawsWithTheProgramsFont)
{
    LogCapture log;
    m_pDebug = TestHarness::MakeCollectorIn(TestEnv::RunPath("NoFontFiles"));
    EXPECT_FALSE(log.Contains("FAILED to find any fonts")) << log.Text();
    EXPECT_EQ(m_pDebug->GetLineHeight(), 16);

    m_pDebug->AddText(2, 14, "WWW", D3DXCOLOR(1, 1, 1, 1), false);
    const std::vector<D3DCOLOR> pixels = DrawFrame();
    int white = 0;
    for (int y = 14; y < 14 + m_pDebug->GetLineHeight(); ++y)
        for (int x = 2; x < 2 + m_pDebug->GetTextWidth("WWW"); ++x)
            white += Is(At(pixels, x, y), 255, 255, 255, 40);
    EXPECT_GT(white, 5);
}

TEST_F(DebugInfoDrawTest, RenderingLeavesTheDeviceStatesAsItFoundThem)
{
    m_pManager->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_pManager->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_pManager->SetRenderState(D3DRS_LIGHTING, TRUE);
    m_pDebug->AddLine(D3DXVECTOR3(0, 0, 10), D3DXVECTOR3(1, 1, 10), D3DXCOLOR(1, 0, 0, 1));
    m_pDebug->AddArrow(D3DXVECTOR3(0, 0, 10), D3DXVECTOR3(1, 0, 10), D3DXCOLOR(1, 0, 0, 0.5f));
    DrawFrame();
    DWORD value = 0;
    Device()->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(TRUE));
    Device()->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(FALSE));
    Device()->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, static_cast<DWORD>(TRUE));
}

TEST_F(DebugInfoDrawTest, LabelsInFrontAreDrawnLineByLine)
{
    m_pDebug->SetConsole(0, 0, 9);
    m_pDebug->AddLabel(D3DXVECTOR3(-2, 1, 10), "Two\nlines", D3DXCOLOR(1, 0, 0, 1), 1.0f);
    m_pDebug->AddLabel(D3DXVECTOR3(0, 0, -10), "Behind", D3DXCOLOR(1, 1, 1, 1), 1.0f);
    const std::vector<D3DCOLOR> pixels = DrawFrame();
    const std::list<CachedText::Run>& runs = m_pDebug->GetLabelText().GetRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs.front().m_Text, "Two");
    EXPECT_EQ(runs.back().m_Text, "lines");
    EXPECT_FLOAT_EQ(runs.back().m_fY - runs.front().m_fY, 9.0f);
    // The label's position, (-2, 1), is pixel (16, 24).
    int red = 0;
    for (int y = 24; y < 24 + 18; ++y)
        for (int x = 16; x < 40; ++x)
            red += Is(At(pixels, x, y), 255, 0, 0, 60);
    EXPECT_GT(red, 5);
}

TEST_F(DebugInfoDrawTest, TimedMessagesPrintAtTheConsoleOverABlackBackground)
{
    m_pDebug->SetConsole(36, 20, 10);
    // Nothing at the console: no background.
    std::vector<D3DCOLOR> pixels = DrawFrame();
    EXPECT_EQ(At(pixels, 33, 18), kBackground);

    m_pDebug->AddTimedMessage(0.0f, "gone %d", 1);
    m_pDebug->AddTimedMessage(5.0f, "%s", "Hi");
    m_pDebug->Clear();
    pixels = DrawFrame();
    ASSERT_EQ(m_pDebug->GetTimedMessages().size(), 1u);
    EXPECT_EQ(m_pDebug->GetTimedMessages()[0].m_Text, "Hi");
    EXPECT_EQ(m_pDebug->GetConsoleNextY(), 30);
    EXPECT_EQ(m_pDebug->GetConsoleWidth(), m_pDebug->GetTextWidth("Hi"));
    // The background reaches 5 pixels beyond the text's left and top.
    EXPECT_EQ(At(pixels, 32, 16), 0u);
    EXPECT_EQ(At(pixels, 30, 16), kBackground);
    // It keeps its width after a shorter message.
    m_pDebug->AddTimedMessage(5.0f, "I");
    m_pDebug->Clear();
    DrawFrame();
    EXPECT_EQ(m_pDebug->GetConsoleWidth(), m_pDebug->GetTextWidth("Hi"));
}
} // namespace
