// Bitmap fonts and cached text on the real device: parsing (and refusing)
// "fnt0" data, layout with kerning and clipping, buffer reservation, the
// default font, and the drawn pixels of both built-in fonts.
#include "Engine/CachedText.h"
#include "Engine/Font.h"
#include "FontTestUtil.h"
#include "Harness/GlyphCheck.h"
#include "Harness/RecordingDevice.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

using FontTest::GlyphRecord;
using FontTest::MakeFnt0;
using FontTest::PairRecord;

namespace
{
// Exercises font loading and cached text on a real Direct3D device. AddText queues runs, Rebuild
// or the first Draw turns them into quads, and the tests read those quads back through this
// 28-byte vertex layout, which has to match what the engine writes. FontFixture works with a tiny
// font of known metrics so that positions can be calculated by hand, while FontScreenshot draws
// the font resources and compares lit pixels with the glyph boxes. Tests that put process-wide
// singletons in a special state drop them again before they end.
struct TextVertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};

// A (advance 20) and V (advance 18, x offset 1) with the pair A, V: -2.
std::vector<BYTE> AvFont()
{
    // The three cells do not overlap in the atlas: A covers x 0 to 16, V 16 to 30 and the dash 32
    // to 40. The two kerning pairs have different amounts, so a parser that swapped first and
    // second would be noticed.
    return MakeFnt0('0', 30,
                    {{'A', 0, 2, 0, 0, 16, 20, 20}, {'V', 1, 3, 16, 0, 14, 20, 18}, {'-', 0, 0, 32, 0, 8, 4, 10}},
                    {{'A', 'V', -2}, {'V', 'A', -3}});
}

class FontFixture : public FontTest::DeviceFixture
{
protected:
    void SetUp() override
    {
        // The base class has to come first because loading a font creates its texture, which needs
        // the device.
        FontTest::DeviceFixture::SetUp();
        const std::vector<BYTE> file = AvFont();
        ASSERT_TRUE(m_AvFont.LoadFromMemory(file.data(), static_cast<uint32_t>(file.size())));
    }

    // Each quad takes four vertices, so quad n starts at index 4 * n. Call it after a Rebuild or
    // Draw, and fetch the pointer again after the next one, since the buffer may have been
    // replaced.
    const TextVertex* Vertices(CachedText& text) const
    {
        return reinterpret_cast<const TextVertex*>(text.GetVertices()->GetData(false));
    }

    Font m_AvFont;
};

TEST_F(FontFixture, ParsesGlyphsKerningAndAtlas)
{
    Font& font = m_AvFont;
    EXPECT_EQ(font.GetLineHeight(), 30);
    ASSERT_NE(font.GetTexture(), nullptr);
    const Font::Glyph& v = font.GetGlyph('V');
    EXPECT_TRUE(v.m_bDefined);
    // Corners are texture coordinates over the 64-pixel atlas. V's cell starts at 16 and is 14
    // wide, hence 16 / 64 and 30 / 64; corners 0, 2 and 3 are top-left, bottom-right and
    // bottom-left.
    EXPECT_FLOAT_EQ(v.m_Corners[0].x, 16 / 64.f);
    EXPECT_FLOAT_EQ(v.m_Corners[2].x, 30 / 64.f);
    EXPECT_FLOAT_EQ(v.m_Corners[2].y, 20 / 64.f);
    EXPECT_FLOAT_EQ(v.m_Corners[3].x, 16 / 64.f);
    // Kerning is stored with the first glyph of a pair and keyed by the second, so V holds the
    // amount for a following A.
    EXPECT_EQ(v.m_Kerning.at('A'), -3);
    EXPECT_EQ(font.GetGlyph('A').m_Kerning.at('V'), -2);
    EXPECT_FALSE(font.GetGlyph('B').m_bDefined);
}

TEST_F(FontFixture, RefusesDataThatDoesNotFitItsHeader)
{
    Font font;
    const std::vector<BYTE> good = AvFont();
    ASSERT_TRUE(font.LoadFromMemory(good.data(), static_cast<uint32_t>(good.size())));
    // Remembered so that each refused load can be shown to leave the earlier font, texture
    // included, in place.
    IDirect3DTexture9* pTexture = font.GetTexture();

    // Returns a copy of the good file with one 32-bit header field overwritten, so each case
    // breaks a single rule.
    auto withField = [&](size_t offset, uint32_t value) {
        std::vector<BYTE> bytes = good;
        std::memcpy(bytes.data() + offset, &value, sizeof(value));
        return bytes;
    };
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
    };
    // The large counts are picked to wrap in 32 bits: 0x08000000 glyphs of 32 bytes come to
    // exactly 2^32, which is 0, and 0xFFFFFFFF pairs of 8 bytes also overflow. The changed magic
    // reads "fnt1" in memory, and 31 bytes is one short of the header.
    const Case cases[] = {
        {"short", std::vector<BYTE>(good.begin(), good.begin() + 31)},
        {"magic", withField(0, 0x31746E66)},
        {"atlas width 0", withField(12, 0)},
        {"atlas height negative", withField(16, 0xFFFFFFFF)},
        {"image past the end", withField(20, static_cast<uint32_t>(good.size()))},
        {"glyphs past the end", withField(24, 0x08000000)},
        {"pairs past the end", withField(28, 0xFFFFFFFF)},
        {"truncated image", std::vector<BYTE>(good.begin(), good.end() - 1)},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(font.LoadFromMemory(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()))) << c.name;
        // A load has to check everything before it changes anything; a parser that filled in
        // fields as it went would show up in these three lines.
        EXPECT_EQ(font.GetLineHeight(), 30) << c.name;
        EXPECT_EQ(font.GetTexture(), pTexture) << c.name;
        EXPECT_TRUE(font.GetGlyph('A').m_bDefined) << c.name;
    }
    // A null pointer is refused even with a size that would pass the header test, and so are a
    // file and a resource that do not exist.
    EXPECT_FALSE(font.LoadFromMemory(nullptr, 100));
    EXPECT_FALSE(font.LoadFromFile("no such font.fnt"));
    EXPECT_FALSE(font.LoadFromResource("NO SUCH FONT"));
}

TEST_F(FontFixture, Utf16CodesBecomeAnsiBytes)
{
    // One code unit that the test system's ANSI code page holds.
    const bool bCyrillic = GetACP() == 1251;
    // 0x0441 is byte 0xF1 in code page 1251, and 0x00E9 is byte 0xE9 in 1252. The byte differs
    // from the low half of the unit in the Cyrillic case, so plain truncation would fail there.
    const uint16_t unit = bCyrillic ? 0x0441 : 0x00E9;
    const char byte = static_cast<char>(bCyrillic ? 0xF1 : 0xE9);
    Font font;
    // The unit is also the first member of a kerning pair, so the pair table has to be converted
    // in the same way as the glyph table.
    const std::vector<BYTE> file = MakeFnt0('1', 30, {{unit, 0, 0, 0, 0, 8, 8, 9}}, {{unit, 'A', 4}});
    ASSERT_TRUE(font.LoadFromMemory(file.data(), static_cast<uint32_t>(file.size())));
    EXPECT_TRUE(font.GetGlyph(byte).m_bDefined);
    EXPECT_EQ(font.GetGlyph(byte).m_Kerning.at('A'), 4);
}

TEST_F(FontFixture, WidthAndLayoutApplyKerning)
{
    Font& font = m_AvFont;
    CachedText text;
    text.SetFont(&font);
    // A advances 20, the pair takes 2 and V advances 18: (20 - 2 + 18) * 2 = 72.
    EXPECT_FLOAT_EQ(text.GetTextWidth("AV", 2), 72.0f);
    // An undefined byte adds nothing; the width looks up A's pair with it.
    EXPECT_FLOAT_EQ(text.GetTextWidth("AxV", 1), 38.0f);
    // No characters give width 0.
    EXPECT_FLOAT_EQ(text.GetTextWidth("", 1), 0.0f);

    // AddText returns the run's scaled width, the same 72 as GetTextWidth gives for this string.
    EXPECT_EQ(text.AddText("AV", D3DXVECTOR2(10.7f, 20.2f), D3DXCOLOR(1, 1, 1, 1), 2), 72);
    text.AddText("AxV", D3DXVECTOR2(-0.3f, 0), D3DXCOLOR(0.5f, 1.2f, -0.1f, 1), 1);
    text.Rebuild();
    // Two quads for each run: the undefined x takes no slot, so V of the second run is quad 3 and
    // starts at vertex 12.
    ASSERT_EQ(text.GetQuadCount(), 4);
    const std::list<CachedText::Run>& runs = text.GetRuns();
    // Positions are rounded down and then moved by half a pixel: 10.7 becomes 10.5 and 20.2
    // becomes 20.5.
    EXPECT_EQ(runs.front().m_fX, 10.5f);
    EXPECT_EQ(runs.front().m_fY, 20.5f);
    // The negative start tells rounding down from truncation: -0.3 goes to -1 + 0.5 = -0.5, where
    // truncation would give 0.5.
    EXPECT_EQ(runs.back().m_fX, -0.5f);
    EXPECT_EQ(runs.back().m_fY, 0.5f);

    const TextVertex* v = Vertices(text);
    // V of the first run: x + (20 - 2 + 1) * 2, top y + 3 * 2; its corners in
    // the order top-left, top-right, bottom-right, bottom-left.
    EXPECT_FLOAT_EQ(v[4].x, 10.5f + 38.0f);
    EXPECT_FLOAT_EQ(v[4].y, 20.5f + 6.0f);
    // The quad is V's 14 × 20 cell at scale 2, so 28 wide here and 40 high in the next check.
    EXPECT_FLOAT_EQ(v[5].x, 10.5f + 38.0f + 28.0f);
    EXPECT_FLOAT_EQ(v[6].y, 20.5f + 6.0f + 40.0f);
    EXPECT_FLOAT_EQ(v[7].x, 10.5f + 38.0f);
    EXPECT_FLOAT_EQ(v[5].u, 30 / 64.f);
    // The layout skips the undefined byte and keeps the A, V pair.
    EXPECT_FLOAT_EQ(v[12].x, -0.5f + 20 - 2 + 1);
    // Channels are clamped and rounded: 0.5 becomes 0x80, 1.2 stops at 0xFF and -0.1 at 0. The
    // first run's white shows that colour belongs to the run.
    EXPECT_EQ(v[12].colour, D3DCOLOR(0xFF80FF00));
    EXPECT_EQ(v[0].colour, D3DCOLOR(0xFFFFFFFF));
}

TEST_F(FontFixture, ClipRectanglesDropOrKeepGlyphs)
{
    Font& font = m_AvFont;
    // "-" quads 8 wide every 10 pixels from x 75.5: the third spans 95.5 to
    // 103.5 across the right edge, the rest lie beyond it. A second run's
    // dash at 0.5 follows.
    struct Case
    {
        bool bOuter;
        int outerRight;
        int quads;
        float thirdLeft;
    };
    // Without an outer rectangle the crossing dash is dropped, leaving 2 + 1 quads. An outer right
    // edge of 104 still contains 103.5, so the dash stays and there are 3 + 1. An edge of 103 does
    // not contain it, and the count is 3 again.
    for (const Case& c : {Case{false, 0, 3, 0.5f}, Case{true, 104, 4, 95.5f}, Case{true, 103, 3, 0.5f}})
    {
        CachedText text;
        text.SetFont(&font);
        text.SetClipRect(0, 0, 100, 20);
        if (c.bOuter)
            text.SetOuterClipRect(0, 0, c.outerRight, 20);
        text.AddText(std::string(6, '-'), D3DXVECTOR2(75, 0), D3DXCOLOR(1, 1, 1, 1), 1);
        text.AddText("-", D3DXVECTOR2(0, 0), D3DXCOLOR(1, 1, 1, 1), 1);
        text.Rebuild();
        EXPECT_EQ(text.GetQuadCount(), c.quads) << c.outerRight;
        // A dropped glyph's slot is taken by the next visible one.
        EXPECT_FLOAT_EQ(Vertices(text)[8].x, c.thirdLeft) << c.outerRight;
    }
}

TEST_F(FontFixture, BuffersGrowByTheSlackAndRunsWaitForARebuild)
{
    Font& font = m_AvFont;
    CachedText text;
    text.SetFont(&font);
    text.AddText(std::string(37, 'A'), D3DXVECTOR2(0, 0), D3DXCOLOR(1, 1, 1, 1), 1);
    // Adding text only queues it; no buffer exists until the first draw.
    EXPECT_EQ(text.GetCapacity(), 0);
    text.Draw();
    // The buffers are made for the 37 characters needed plus 1000 spare. In bytes that is four
    // 28-byte vertices and six 16-bit indices for each character.
    EXPECT_EQ(text.GetCapacity(), 1037);
    EXPECT_EQ(text.GetVertices()->GetSize(), 1037u * 4 * 28);
    EXPECT_EQ(text.GetIndices()->GetSize(), 1037u * 6 * 2);

    // Added after a draw without Clear: not drawn until a rebuild.
    text.AddText("AV", D3DXVECTOR2(0, 40), D3DXCOLOR(1, 1, 1, 1), 1);
    text.Draw();
    EXPECT_EQ(text.GetQuadCount(), 37);
    text.Rebuild();
    // The rebuild lays out all queued runs, old and new: 37 + 2.
    EXPECT_EQ(text.GetQuadCount(), 39);

    text.Clear();
    // Exactly as many characters as the buffers hold, so they must be kept.
    text.AddText(std::string(1037, 'A'), D3DXVECTOR2(0, 0), D3DXCOLOR(1, 1, 1, 1), 1);
    // Holding a reference keeps the old buffer alive, so a new one cannot reuse its address and
    // pass the comparison by chance.
    std::shared_ptr<CManagedVertexBuffer> pBefore = text.GetVertices();
    text.Draw();
    EXPECT_EQ(text.GetVertices(), pBefore);
    text.AddText("A", D3DXVECTOR2(0, 0), D3DXCOLOR(1, 1, 1, 1), 1);
    text.Rebuild();
    // One character more than fits makes 1038 needed, and the new capacity is 1038 + 1000.
    EXPECT_EQ(text.GetCapacity(), 2038);
}

// Indices are 16 bits wide, so at most 65536 vertices can be addressed, which is 16384 quads. The
// 20000 characters ask for more, and both the capacity and the quad count have to stop at the
// limit.
TEST_F(FontFixture, TextBeyondTheIndexRangeIsCut)
{
    Font& font = m_AvFont;
    CachedText text;
    text.SetFont(&font);
    text.AddText(std::string(20000, 'A'), D3DXVECTOR2(0, 0), D3DXCOLOR(1, 1, 1, 1), 0.01f);
    text.Draw();
    EXPECT_EQ(text.GetCapacity(), CachedText::MaxCharacters);
    EXPECT_EQ(text.GetQuadCount(), CachedText::MaxCharacters);
    const WORD* pIndices = reinterpret_cast<const WORD*>(text.GetIndices()->GetData(false));
    const size_t count = text.GetIndices()->GetSize() / sizeof(WORD);
    // The last quad still has its own four vertices, no wrapped index.
    EXPECT_EQ(pIndices[count - 2], 65535);
    EXPECT_EQ(pIndices[count - 1], 65532);
    // A second draw of the same runs keeps the buffers.
    std::shared_ptr<CManagedVertexBuffer> pBefore = text.GetVertices();
    // Text that is cut always asks for more than the capacity. If growth were decided by the
    // requested count, each such draw would create new buffers.
    text.Clear();
    text.AddText(std::string(20000, 'A'), D3DXVECTOR2(0, 0), D3DXCOLOR(1, 1, 1, 1), 0.01f);
    text.Draw();
    EXPECT_EQ(text.GetVertices(), pBefore);
}

TEST_F(FontFixture, EmptyTextDrawsNothingAndTouchesNoState)
{
    TestHarness::CRecordingDevice recorder(Device());
    // The state manager is bound to the recorder, so state changes made through it are logged
    // along with draw calls.
    GraphicsTest::FreshStateManager(&recorder);
    Font& font = m_AvFont;
    CachedText text;
    text.SetFont(&font);
    EXPECT_EQ(text.AddText("", D3DXVECTOR2(5, 5), D3DXCOLOR(1, 1, 1, 1), 1), 0);
    // The empty string is still stored as a run, so the early exit in Draw cannot depend on the
    // run list being empty.
    EXPECT_EQ(text.GetRuns().size(), 1u);
    // Drops whatever the set-up recorded, so the log checked below holds only what Draw did.
    recorder.ClearCalls();
    text.Draw();
    EXPECT_TRUE(recorder.Calls().empty());
    EXPECT_EQ(text.GetCapacity(), 0);
    // The recorder is a local object. The managers used with it are dropped here so that no later
    // test finds one that still refers to it.
    CVertexBufferManager::DestroyInstance();
    CIndexBufferManager::DestroyInstance();
    CDeviceStateManager::SetInstance(nullptr);
}

TEST_F(FontFixture, DefaultFontFallsBackToTheBuiltInOneAndReloadsFromTheFolder)
{
    // The working folder has no NewFont.fnt, as in the system folder.
    char szOld[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, szOld);
    // The default font is looked up by a relative name, so the working folder decides whether a
    // file or the built-in font is used. It is put back straight after the call.
    SetCurrentDirectoryA(TestEnv::RunFolder().c_str());
    DeleteFileA("NewFont.fnt");
    CDefaultText* pDefault = Font::GetDefault();
    SetCurrentDirectoryA(szOld);

    ASSERT_NE(pDefault, nullptr);
    // A second call returns the same object instead of loading again.
    EXPECT_EQ(Font::GetDefault(), pDefault);
    EXPECT_EQ(pDefault->m_Font.GetLineHeight(), 43);
    EXPECT_NE(pDefault->m_Font.GetTexture(), nullptr);
    EXPECT_TRUE(pDefault->m_Font.GetGlyph('W').m_bDefined);
    EXPECT_EQ(pDefault->m_Text.GetFont(), &pDefault->m_Font);
    EXPECT_EQ(pDefault->m_nPickedIndex, -1);

    // Reloading reads the font file the folder holds now.
    const std::string path = TestEnv::RunPath("NewFont.fnt");
    const std::vector<BYTE> file = AvFont();
    FILE* pFile = std::fopen(path.c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    // This file has a line height of 30 against the built-in font's 43, so the height alone tells
    // which one is loaded.
    std::fwrite(file.data(), 1, file.size(), pFile);
    std::fclose(pFile);
    SetCurrentDirectoryA(TestEnv::RunFolder().c_str());
    pDefault->ReloadFont();
    SetCurrentDirectoryA(szOld);
    DeleteFileA(path.c_str());
    EXPECT_EQ(pDefault->m_Font.GetLineHeight(), 30);
    // Reloading changes the font in place, so the text's pointer to it stays valid.
    EXPECT_EQ(pDefault->m_Text.GetFont(), &pDefault->m_Font);
    // Drops the shared instance, which now holds the small test font, while the device still
    // exists; the next user gets a new one.
    singleton<CDefaultText>::DestroyInstance();
}

TEST_F(FontFixture, DrawRectBlendsOneColour)
{
    ASSERT_EQ(Device()->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0), D3D_OK);
    ASSERT_EQ(Device()->BeginScene(), D3D_OK);
    // The four numbers are left, top, right and bottom edges, not a size: pixel (49, 39) is
    // covered, while x 50 and y 40 are already outside.
    Font::DrawRect(nullptr, 10, 20, 50, 40, 1, 0, 0, 0.5f);
    Device()->EndScene();
    const std::vector<D3DCOLOR> pixels = Screen();
    auto at = [&](UINT x, UINT y) { return pixels[y * Width + x]; };
    const D3DCOLOR inside = at(30, 30);
    // Half red over blue gives 0.5 * 255, about 128, in both channels; the tolerance of 2 leaves
    // room for the device's rounding.
    EXPECT_NEAR(static_cast<int>((inside >> 16) & 0xFF), 128, 2);
    EXPECT_NEAR(static_cast<int>(inside & 0xFF), 128, 2);
    EXPECT_EQ(at(10, 20), inside);
    EXPECT_EQ(at(49, 39), inside);
    EXPECT_EQ(at(50, 30), 0x0000FFu);
    EXPECT_EQ(at(30, 40), 0x0000FFu);
    EXPECT_EQ(at(9, 30), 0x0000FFu);
}

class FontScreenshot : public FontTest::DeviceFixture
{
protected:
    // Draws one line with a font resource and checks it from two sides: no lit pixel outside the
    // glyph boxes, and some ink in each box that is not a blank.
    void DrawAndCheck(const char* pszResource, const std::string& line, const char* pszPicture)
    {
        Font font;
        ASSERT_TRUE(font.LoadFromResource(pszResource));
        CachedText text;
        text.SetFont(&font);
        text.AddText(line, D3DXVECTOR2(12, 100), D3DXCOLOR(1, 1, 0, 1), 1);
        ASSERT_EQ(Device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        ASSERT_EQ(Device()->BeginScene(), D3D_OK);
        text.Draw();
        Device()->EndScene();
        const std::vector<D3DCOLOR> pixels = Screen();
        // Saved before the pixel checks, so a run that fails them still leaves a picture to look
        // at.
        SavePicture(pszPicture);
        // Yellow text: lit pixels have red and no blue, and lie in the quads
        // of the glyph metrics; every glyph but the blank shows ink.
        ASSERT_EQ(pixels.size(), static_cast<size_t>(Width * Height));
        const std::vector<GlyphCheck::GlyphBox> boxes = GlyphCheck::GlyphBoxes(text);
        // The blank has a box too, so box i belongs to character i of the line; this holds only if
        // the font defines each character.
        ASSERT_EQ(boxes.size(), line.size());
        // The predicate does two jobs: it checks each pixel it is given for blue, and it counts
        // red of 64 or more as lit, so faint edge pixels are left out.
        const GlyphCheck::Ink ink = GlyphCheck::CountInk(pixels, Width, boxes, [](D3DCOLOR c) {
            EXPECT_LT(c & 0xFF, 8u);
            return ((c >> 16) & 0xFF) >= 64;
        });
        EXPECT_EQ(ink.stray, 0) << pszResource;
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            if (boxes[i].c != ' ')
            {
                EXPECT_GT(ink.perBox[i], 4) << pszResource << " glyph " << i;
            }
        }
    }

    // Saving is only an aid: a failure here does not fail the test. GetBackBuffer adds a
    // reference, which must be released or the surface would stay held.
    void SavePicture(const char* pszName)
    {
        IDirect3DSurface9* pBack = nullptr;
        if (SUCCEEDED(Device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBack)))
        {
            const std::string file = TestEnv::ScreensFolder() + "\\" + pszName;
            D3DXSaveSurfaceToFileA(file.c_str(), D3DXIFF_PNG, pBack, nullptr, nullptr);
            pBack->Release();
        }
    }
};

// "AVAWAY" is in the line because such letters are usually kerned, so boxes and pixels have to
// agree on overlapping advances too.
TEST_F(FontScreenshot, LatinFontDrawsWhereTheMetricsSay)
{
    DrawAndCheck("NEWFONT.FNT", "Torvella AVAWAY fire", "FontLatin.png");
}

TEST_F(FontScreenshot, CyrillicFontDrawsWhereTheMetricsSay)
{
    // "Очаг горит" in code page 1251.
    DrawAndCheck("RUSFONT.FNT", "\xCE\xF7\xE0\xE3 \xE3\xEE\xF0\xE8\xF2", "FontCyrillic.png");
}
} // namespace
