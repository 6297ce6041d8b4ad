// The text-format font: its description records, the generated test font
// loaded from resources and files, and what it draws on the real device.
#include "Engine/ImmediateFont.h"
#include "FontTestUtil.h"
#include "Harness/RecordingDevice.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace
{
// Tests the font that is described by text lines instead of binary records. The first two tests
// feed ParseDescription literal strings and need no device; the others create the font from these
// two resources, or from copies on disk, then draw with it and look at pixels or recorded device
// calls. Glyph lines depend on the atlas size from an earlier "common" line, so the order of lines
// in a description matters.
const WORD kDescriptionId = 201;
const WORD kTextureId = 202;

TEST(ImmediateFontDescription, CommonAndCharLines)
{
    ImmediateFont font;
    // The text mixes both line endings and includes "info", "chars" and "kerning" lines, which
    // must be passed over without disturbing the lines that count.
    font.ParseDescription("info face=\"x\" size=32\r\n"
                          "common lineHeight=40 base=36 scaleW=256 scaleH=128 pages=1 packed=0\n"
                          "chars count=2\n"
                          "char id=65 x=64 y=32 width=16 height=20 xoffset=1 yoffset=9 xadvance=18 page=0 chnl=15\n"
                          "char id=300 x=1 y=1 width=1 height=1 xoffset=1 yoffset=1 xadvance=1 page=0\n"
                          "char id=66 x=1 y=1 width=1 height=1 xoffset=1 yoffset=1 xadvance=1\n"
                          "kerning first=65 second=66 amount=-1\n");
    // The stored base is the file's value less 6: 36 - 6 = 30. It is also the height until
    // SetHeight is called.
    EXPECT_EQ(font.GetBase(), 30u);
    EXPECT_FLOAT_EQ(font.GetHeight(), 30.0f);
    const ImmediateFont::Glyph& a = font.GetGlyph('A');
    // Positions and sizes become fractions of the atlas: 64 / 256 across and 32 / 128 down both
    // give 0.25.
    EXPECT_FLOAT_EQ(a.u, 0.25f);
    EXPECT_FLOAT_EQ(a.v, 0.25f);
    EXPECT_FLOAT_EQ(a.textureWidth, 16 / 256.f);
    EXPECT_FLOAT_EQ(a.textureHeight, 20 / 128.f);
    EXPECT_FLOAT_EQ(a.yOffset, 2.0f);
    EXPECT_FLOAT_EQ(a.xAdvance, 18.0f);
    // Eight values, or an id past 255: nothing changes.
    EXPECT_FLOAT_EQ(font.GetGlyph('B').xAdvance, 0.0f);
    // 300 & 0xFF is 44. A parser that cut the id to a byte would have given glyph 44 an advance of
    // 1.
    EXPECT_FLOAT_EQ(font.GetGlyph(300 & 0xFF).xAdvance, 0.0f);

    font.SetHeight(15);
    // The scale is the wanted height over the base, 15 / 30. Two advances of 18 at half size then
    // make the width 18.
    EXPECT_FLOAT_EQ(font.GetScale(), 0.5f);
    EXPECT_EQ(font.GetTextWidth("AA"), 18u);
}

TEST(ImmediateFontDescription, NothingToDivideByIsSkipped)
{
    // Glyphs before any usable "common" line, and a base below 6.
    ImmediateFont font;
    // The first glyph comes before any atlas size and the second after a width of 0. Both would
    // divide by zero, so their lines must leave the glyphs untouched.
    font.ParseDescription("char id=65 x=64 y=32 width=16 height=20 xoffset=1 yoffset=9 xadvance=18 page=0\n"
                          "common lineHeight=40 base=36 scaleW=0 scaleH=128 pages=1\n"
                          "char id=66 x=64 y=32 width=16 height=20 xoffset=1 yoffset=9 xadvance=18 page=0\n"
                          "common lineHeight=4 base=4 scaleW=64 scaleH=64 pages=1\n");
    EXPECT_FLOAT_EQ(font.GetGlyph('A').xAdvance, 0.0f);
    EXPECT_FLOAT_EQ(font.GetGlyph('B').xAdvance, 0.0f);
    // 4 - 6 would wrap to a huge number in unsigned arithmetic, so the base stops at 0. SetHeight
    // then has nothing to divide by and leaves the scale at 1.
    EXPECT_EQ(font.GetBase(), 0u);
    font.SetHeight(15);
    EXPECT_FLOAT_EQ(font.GetScale(), 1.0f);
}

class ImmediateFontTest : public FontTest::DeviceFixture
{
};

TEST_F(ImmediateFontTest, LoadsTheTestFontFromResourcesAndFiles)
{
    ImmediateFont fromResource;
    ASSERT_EQ(fromResource.CreateFromResource(Device(), kDescriptionId, kTextureId), S_OK);
    // Read before the second font is created, so it covers a single 256 × 256 texture at 4 bytes a
    // texel.
    const int loaded = CDeviceStateManager::GetInstance()->GetLoadedTextureBytes();
    EXPECT_EQ(loaded, 256 * 256 * 4);
    EXPECT_GT(fromResource.GetGlyph('W').xAdvance, 0.0f);
    EXPECT_EQ(fromResource.GetBase(), 20u); // base 26 in the file

    // The same files on disk, by base name.
    const std::string base = TestEnv::RunPath("ImmediateFontTest");
    // Writes the two resources out under one base name. CreateFromFile is given the name without
    // extensions and adds them itself.
    for (const auto& part : {std::make_pair(kDescriptionId, ".fnt"), std::make_pair(kTextureId, ".tga")})
    {
        HRSRC h = FindResourceA(nullptr, MAKEINTRESOURCEA(part.first), RT_RCDATA);
        ASSERT_NE(h, nullptr);
        // Binary mode keeps the C library from changing line ends or bytes of the picture.
        FILE* f = std::fopen((base + part.second).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(LockResource(LoadResource(nullptr, h)), 1, SizeofResource(nullptr, h), f);
        std::fclose(f);
    }
    ImmediateFont fromFile;
    ASSERT_EQ(fromFile.CreateFromFile(Device(), base.c_str()), S_OK);
    EXPECT_EQ(fromFile.GetTextWidth("Torvella"), fromResource.GetTextWidth("Torvella"));

    ImmediateFont missing;
    EXPECT_TRUE(FAILED(missing.CreateFromFile(Device(), (base + "Missing").c_str())));
    // Here the texture id is good and only the description is missing, so failure must not depend
    // on the texture.
    EXPECT_TRUE(FAILED(missing.CreateFromResource(Device(), 999, kTextureId)));
}

TEST_F(ImmediateFontTest, DrawsTextOverItsBackgroundBox)
{
    ImmediateFont font;
    ASSERT_EQ(font.CreateFromResource(Device(), kDescriptionId, kTextureId), S_OK);
    const unsigned x = 40, y = 60;
    const unsigned width = font.GetTextWidth("Hearth");
    // One past the last row of the box: the box reaches a pixel below the text height, so rows up
    // to bottom - 1 are covered.
    const unsigned bottom = static_cast<unsigned>(y + font.GetHeight() + 1);
    // The first pass has a fully transparent background and must leave the corner black; the
    // second must show the box.
    for (float alpha : {0.0f, 0.5f})
    {
        font.SetBackgroundColor(D3DCOLOR_ARGB(static_cast<int>(alpha * 255), 0, 0, 255));
        font.SetColor(D3DXCOLOR(1, 1, 1, 1));
        ASSERT_EQ(Device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        ASSERT_EQ(Device()->BeginScene(), D3D_OK);
        font.DrawText(x, y, "Hearth");
        Device()->EndScene();
        const std::vector<D3DCOLOR> pixels = Screen();
        auto blue = [&](unsigned px, unsigned py) { return pixels[py * Width + px] & 0xFF; };
        if (alpha == 0.0f)
        {
            EXPECT_EQ(blue(x - 2, y - 1), 0u);
            continue;
        }
        // Corners of the box, 2 pixels left and right, 1 above and below.
        EXPECT_NEAR(static_cast<int>(blue(x - 2, y - 1)), 127, 2);
        EXPECT_NEAR(static_cast<int>(blue(x + width + 1, bottom - 1)), 127, 2);
        // One pixel further out on the left, on the right and below, the screen is still black,
        // which fixes the size of the box from outside as well.
        EXPECT_EQ(blue(x - 3, y), 0u);
        EXPECT_EQ(blue(x + width + 2, y + 2), 0u);
        EXPECT_EQ(blue(x, bottom), 0u);
        // White text inside the box.
        int white = 0;
        // The box adds only blue, so a strong red channel can come only from the white text.
        for (unsigned py = y; py < bottom; ++py)
            for (unsigned px = x; px < x + width; ++px)
                white += (pixels[py * Width + px] & 0xFF0000) > 0xC00000 ? 1 : 0;
        EXPECT_GT(white, 50);
    }
}

TEST_F(ImmediateFontTest, LongTextIsCutToTheBuffer)
{
    // The fixture's own recorder, with the test's fresh cache bound to it:
    // both outlive the test, so that what the cache still holds goes out
    // through a live device at its end.
    TestHarness::CRecordingDevice& recorder = *m_pDevice;
    ImmediateFont font;
    // The font is created on the recorder, so its draw calls pass through the log on their way to
    // the device.
    ASSERT_EQ(font.CreateFromResource(&recorder, kDescriptionId, kTextureId), S_OK);
    const std::string text(250, 'i');
    recorder.ClearCalls();
    ASSERT_EQ(Device()->BeginScene(), D3D_OK);
    font.DrawText(0, 0, text.c_str());
    Device()->EndScene();
    const auto draws = recorder.CallsOf("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    // 800 vertices are 200 quads and 400 triangles are the same 200, so 50 of the 250 characters
    // are left out, and the rest go out in a single call.
    EXPECT_EQ(draws[0].args[3], 800u); // vertices
    EXPECT_EQ(draws[0].args[5], 400u); // triangles
    // DrawText has to undo whatever state levels it opened, also when the text is cut.
    EXPECT_EQ(CDeviceStateManager::GetInstance()->GetLevel(), 0);
}
} // namespace
