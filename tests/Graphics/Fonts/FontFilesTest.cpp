// The generated bitmap fonts as the renderer receives them: resources whose
// records fit the file, whose glyph codes and kerning pairs land on defined
// glyphs in their code page, and whose atlas D3DX reads as a TGA with ink in
// every cell.
#include <gtest/gtest.h>

#include <d3dx9.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Checks the font resources linked into the test program by parsing their bytes directly, without
// going through the engine's own font class. FindData locates a resource in the running module,
// ParseFnt0 splits a "fnt0" one into metrics, kerning pairs and a pointer to its image, and the
// parameterised tests compare those parts with the table of expected values. The last test takes a
// text description instead and reads it line by line with sscanf. Resource memory stays mapped as
// long as the module does, so the pointers kept here need no release.
struct Resource
{
    const uint8_t* data = nullptr;
    DWORD size = 0;
};

// A name that is not found gives null data with size 0. Callers either assert on the pointer or
// hand the result to ParseFnt0, whose size test refuses it before any byte is read.
Resource FindData(const char* pszName)
{
    Resource r;
    HRSRC hResource = FindResourceA(nullptr, pszName, RT_RCDATA);
    HGLOBAL hData = hResource ? LoadResource(nullptr, hResource) : nullptr;
    if (hData)
    {
        r.data = static_cast<const uint8_t*>(LockResource(hData));
        r.size = SizeofResource(nullptr, hResource);
    }
    return r;
}

// Copies through memcpy because the records are read from a raw byte pointer; a cast to int32_t*
// would depend on alignment and break the aliasing rules.
int32_t Int32At(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

struct Glyph
{
    uint8_t code;
    int32_t xOffset, yOffset, x, y, width, height, xAdvance;
};

struct Pair
{
    uint16_t first, second;
    int32_t amount;
};

struct Fnt0
{
    int32_t lineHeight = 0, atlasWidth = 0, atlasHeight = 0;
    uint32_t imageSize = 0;
    std::vector<Glyph> glyphs;
    std::vector<Pair> pairs;
    const uint8_t* image = nullptr;
};

// Reads the file as the renderer's parser does; false when its parts do not
// add up to the resource's size.
bool ParseFnt0(const Resource& r, Fnt0* font)
{
    // The size test has to come first: it keeps the magic and mode reads inside the 32-byte header
    // and also stops a null pointer, which comes with size 0.
    if (r.size < 32 || std::memcmp(r.data, "fnt0", 4) != 0 || r.data[4] != '0')
        return false;
    font->lineHeight = Int32At(r.data + 8);
    font->atlasWidth = Int32At(r.data + 12);
    font->atlasHeight = Int32At(r.data + 16);
    font->imageSize = uint32_t(Int32At(r.data + 20));
    // Counts go through uint32_t and are then widened to 64 bits, so the sum below cannot wrap.
    // 0x08000000 glyphs of 32 bytes, for instance, would come to 0 in 32-bit arithmetic and look
    // like an empty table.
    const uint64_t glyphs = uint32_t(Int32At(r.data + 24)), pairs = uint32_t(Int32At(r.data + 28));
    // Equality, not "at most": spare bytes after the image are refused as well, and once it holds,
    // both loops and the image stay within the resource.
    if (32 + 32 * glyphs + 8 * pairs + font->imageSize != r.size)
        return false;
    const uint8_t* p = r.data + 32;
    // Only the first byte of the code field is taken, and bytes 1 to 3 of the record are skipped;
    // the seven integers then start at offset 4 and fill the 32-byte record.
    for (uint64_t i = 0; i < glyphs; ++i, p += 32)
        font->glyphs.push_back({p[0], Int32At(p + 4), Int32At(p + 8), Int32At(p + 12), Int32At(p + 16),
                                Int32At(p + 20), Int32At(p + 24), Int32At(p + 28)});
    for (uint64_t i = 0; i < pairs; ++i, p += 8)
    {
        Pair pair;
        std::memcpy(&pair.first, p, 2);
        std::memcpy(&pair.second, p + 2, 2);
        pair.amount = Int32At(p + 4);
        font->pairs.push_back(pair);
    }
    // Both loops have moved p past their tables, so it now stands on the image, and the size
    // equation guarantees that exactly imageSize bytes follow.
    font->image = p;
    return true;
}

// Gives -1 for a character the code page lacks. No glyph code is negative, so looking the result
// up in a set of codes then counts 0 and fails the test. Best-fit mapping is turned off because it
// would quietly replace a missing letter with a similar one.
int ToCodePageByte(uint16_t unit, UINT codePage)
{
    char c = 0;
    BOOL bDefaultUsed = FALSE;
    const wchar_t w = wchar_t(unit);
    if (WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, &w, 1, &c, 1, nullptr, &bDefaultUsed) != 1 || bDefaultUsed)
        return -1;
    // Without the cast to unsigned char, a byte such as 0xF1 could come back as -15 where char is
    // signed and match no glyph.
    return static_cast<unsigned char>(c);
}

// The atlas is expected to be square, so atlasSize serves as both its width and its height.
struct FontCase
{
    const char* resource;
    int lineHeight;
    int atlasSize;
    UINT codePage;
};

// GoogleTest finds this overload through the argument's type and prints the resource name for a
// parameter instead of its raw bytes.
void PrintTo(const FontCase& c, std::ostream* os)
{
    *os << c.resource;
}

const FontCase kFonts[] = {{"NEWFONT.FNT", 43, 512, 1252}, {"RUSFONT.FNT", 43, 512, 1251}, {"SMALLFONT.FNT", 16, 256, 1252}};

class Fnt0FileTest : public testing::TestWithParam<FontCase>
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use m_Font
    // without checking it again.
    void SetUp() override
    {
        const Resource r = FindData(GetParam().resource);
        ASSERT_NE(r.data, nullptr);
        ASSERT_TRUE(ParseFnt0(r, &m_Font));
    }

    Fnt0 m_Font;
};

TEST_P(Fnt0FileTest, GlyphsSpanTheLineAndStayInTheAtlas)
{
    const FontCase& c = GetParam();
    EXPECT_EQ(m_Font.lineHeight, c.lineHeight);
    EXPECT_EQ(m_Font.atlasWidth, c.atlasSize);
    EXPECT_EQ(m_Font.atlasHeight, c.atlasSize);
    std::set<int> codes;
    for (const Glyph& g : m_Font.glyphs)
    {
        SCOPED_TRACE(int(g.code));
        codes.insert(g.code);
        EXPECT_EQ(g.xOffset, 0);
        EXPECT_EQ(g.yOffset, 0);
        // Each cell is as tall as the line and has no offsets, so a glyph's vertical placement is
        // already part of its atlas picture.
        EXPECT_EQ(g.height, c.lineHeight);
        EXPECT_GT(g.xAdvance, 0);
        EXPECT_TRUE(g.x >= 0 && g.width > 0 && g.x + g.width <= c.atlasSize);
        EXPECT_TRUE(g.y >= 0 && g.y + g.height <= c.atlasSize);
    }
    std::set<int> expected;
    for (int code = 32; code <= 126; ++code)
        expected.insert(code);
    for (int code = 192; code <= 255; ++code)
        expected.insert(code);
    EXPECT_EQ(codes, expected);
    // 32 to 126 are 95 codes and 192 to 255 are 64, together 159. The set hides repeats, so this
    // count on the list is what rules out a code defined twice.
    EXPECT_EQ(m_Font.glyphs.size(), 159u);
}

TEST_P(Fnt0FileTest, KerningPairsJoinDefinedGlyphsOfTheCodePage)
{
    std::set<int> codes;
    for (const Glyph& g : m_Font.glyphs)
        codes.insert(g.code);
    EXPECT_GT(m_Font.pairs.size(), 100u);
    for (const Pair& pair : m_Font.pairs)
    {
        SCOPED_TRACE(std::to_string(pair.first) + " " + std::to_string(pair.second));
        EXPECT_NE(pair.amount, 0);
        // Integer division makes the limit 43 / 4 = 10 pixels for the two large fonts and 16 / 4 =
        // 4 for the small one.
        EXPECT_LE(std::abs(pair.amount), m_Font.lineHeight / 4);
        // Pairs hold UTF-16 units while glyph records hold code page bytes, so both members are
        // converted before the lookup.
        EXPECT_EQ(codes.count(ToCodePageByte(pair.first, GetParam().codePage)), 1u);
        EXPECT_EQ(codes.count(ToCodePageByte(pair.second, GetParam().codePage)), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, Fnt0FileTest, testing::ValuesIn(kFonts));

using FontAtlasTest = testing::TestWithParam<FontCase>;

TEST_P(FontAtlasTest, IsATgaWithWhiteInkInEveryGlyphCell)
{
    Fnt0 font;
    ASSERT_TRUE(ParseFnt0(FindData(GetParam().resource), &font));
    D3DXIMAGE_INFO info;
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(font.image, font.imageSize, &info), D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_TGA);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(int(info.Width), font.atlasWidth);
    EXPECT_EQ(int(info.Height), font.atlasHeight);

    // Uncompressed, 32 bits, rows from the top: the texels follow the 18-byte
    // header as B, G, R, A.
    const uint8_t* header = font.image;
    // These are fatal because the loop below indexes raw bytes. An id length of 0 in header[0] is
    // what puts the first texel right at offset 18.
    ASSERT_EQ(header[0], 0);
    ASSERT_EQ(header[2], 2);
    ASSERT_EQ(header[16], 32);
    ASSERT_EQ(header[17], 0x28);
    // A 512 × 512 atlas must be 18 + 4 * 262144 = 1048594 bytes, which leaves no room for a footer
    // and covers each texel inside the atlas.
    ASSERT_EQ(font.imageSize, 18u + 4u * info.Width * info.Height);
    const uint8_t* texels = font.image + 18;
    for (const Glyph& g : font.glyphs)
    {
        int inkiest = 0;
        bool bWhite = true;
        for (int y = g.y; y < g.y + g.height; ++y)
        {
            for (int x = g.x; x < g.x + g.width; ++x)
            {
                const uint8_t* t = texels + 4 * (size_t(y) * info.Width + x);
                inkiest = std::max(inkiest, int(t[3]));
                // Colour is tested on transparent texels too: shape lives in alpha alone, so
                // filtering at a glyph's edge cannot mix in a darker colour.
                bWhite = bWhite && t[0] == 255 && t[1] == 255 && t[2] == 255;
            }
        }
        EXPECT_TRUE(bWhite) << "glyph " << int(g.code);
        if (g.code == ' ')
            EXPECT_EQ(inkiest, 0);
        else
            EXPECT_GT(inkiest, 128) << "glyph " << int(g.code);
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontAtlasTest, testing::ValuesIn(kFonts));

TEST(TextFontTest, DescriptionReadsWithTheTextFontFormats)
{
    const Resource description = FindData("TESTFONT.FNT");
    ASSERT_NE(description.data, nullptr);
    // The resource has no terminating zero to rely on, so the string is built with its explicit
    // size.
    std::istringstream in(std::string(reinterpret_cast<const char*>(description.data), description.size));
    unsigned lineHeight = 0, base = 0, scaleW = 0, scaleH = 0;
    int pages = 0;
    std::set<int> ids;
    std::string line;
    while (std::getline(in, line))
    {
        int id, x, y, width, height, xOffset, yOffset, xAdvance, page;
        // sscanf returns how many fields it converted, so 5 means a complete "common" line. Lines
        // that match neither format in full are passed over.
        if (std::sscanf(line.c_str(), "common lineHeight=%u base=%u scaleW=%u scaleH=%u pages=%i", &lineHeight, &base,
                        &scaleW, &scaleH, &pages) == 5)
            continue;
        if (std::sscanf(line.c_str(),
                        "char id=%i x=%i y=%i width=%i height=%i xoffset=%i yoffset=%i xadvance=%i page=%i", &id, &x,
                        &y, &width, &height, &xOffset, &yOffset, &xAdvance, &page) != 9)
            continue;
        // scaleW stays 0 until the "common" line is read, so a glyph line that came earlier stops
        // the test here.
        ASSERT_EQ(scaleW, 256u) << "the common line comes before the glyphs";
        EXPECT_TRUE(ids.insert(id).second) << id;
        // The sign checks run before the conversion to unsigned. Unlike the cells of the binary
        // fonts, a width or height of 0 is accepted.
        EXPECT_TRUE(x >= 0 && width >= 0 && unsigned(x + width) <= scaleW) << id;
        EXPECT_TRUE(y >= 0 && height >= 0 && unsigned(y + height) <= scaleH) << id;
        EXPECT_GT(xAdvance, 0) << id;
    }
    // 126 - 32 + 1 = 95, so 95 distinct ids with these two ends leave no gap between them.
    EXPECT_EQ(ids.size(), 95u);
    EXPECT_EQ(*ids.begin(), 32);
    EXPECT_EQ(*ids.rbegin(), 126);
    EXPECT_GT(base, 6u) << "the reader keeps base - 6 as the text height";

    const Resource atlas = FindData("TESTFONT.TGA");
    ASSERT_NE(atlas.data, nullptr);
    D3DXIMAGE_INFO info;
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(atlas.data, atlas.size, &info), D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_TGA);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(info.Width, scaleW);
    EXPECT_EQ(info.Height, scaleH);
}
} // namespace
