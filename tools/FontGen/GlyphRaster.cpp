#include "GlyphRaster.h"

#include "PairKerning.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace
{
// Empty columns and rows between cells, so that linear filtering of one glyph
// never picks up its neighbour.
constexpr int kCellGap = 2;

struct FtLibrary
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FtLibrary()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

std::vector<uint8_t> ReadGpos(FT_Face face)
{
    FT_ULong length = 0;
    const FT_ULong tag = FT_MAKE_TAG('G', 'P', 'O', 'S');
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0)
        return {};
    std::vector<uint8_t> bytes(length);
    if (FT_Load_Sfnt_Table(face, tag, 0, bytes.data(), &length) != 0)
        return {};
    return bytes;
}

struct Rendered
{
    AtlasGlyph glyph;
    std::vector<uint8_t> pixels; // glyph.width × glyph.height
};
} // namespace

std::vector<std::pair<uint8_t, uint16_t>> CodePageCharacters(int codePage)
{
    std::vector<std::pair<uint8_t, uint16_t>> set;
    for (int c = 32; c <= 126; ++c)
        set.emplace_back(uint8_t(c), uint16_t(c));
    for (int c = 192; c <= 255; ++c)
    {
        // Code page 1252 holds Latin-1 there; 1251 the 64 letters А..я in order.
        const uint16_t unit = codePage == 1251 ? uint16_t(0x0410 + c - 192) : uint16_t(c);
        set.emplace_back(uint8_t(c), unit);
    }
    return set;
}

BitmapFont RasteriseFont(const FontRequest& request)
{
    FtLibrary ft;
    if (FT_Init_FreeType(&ft.library) != 0)
        throw std::runtime_error("FreeType did not start");
    if (request.hinted)
    {
        // The classic interpreter snaps stems to whole pixels in both
        // directions; at small sizes that keeps point-sampled text crisp.
        FT_UInt version = TT_INTERPRETER_VERSION_35;
        FT_Property_Set(ft.library, "truetype", "interpreter-version", &version);
    }
    if (FT_New_Face(ft.library, request.fontPath.c_str(), 0, &ft.face) != 0)
        throw std::runtime_error("cannot read the font " + request.fontPath);
    FT_Face face = ft.face;

    // Size the face so that its vertical extent makes exactly the line height:
    // ascender to descender, or for full-line cells the tallest accent to the
    // deepest descent of the characters drawn, with a pixel to spare at each
    // edge for rounding, so that no glyph is cut by its cell.
    double top = face->ascender, bottom = face->descender, margin = 0;
    if (request.fullCells)
    {
        for (const auto& character : request.characters)
        {
            const FT_UInt index = FT_Get_Char_Index(face, character.second);
            if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0)
                continue;
            FT_BBox box;
            FT_Outline_Get_CBox(&face->glyph->outline, &box);
            top = std::max(top, double(box.yMax));
            bottom = std::min(bottom, double(box.yMin));
        }
        margin = 1;
    }
    const double pixelsPerEm = (request.lineHeight - 2 * margin) * face->units_per_EM / (top - bottom);
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(pixelsPerEm * 64)), 72, 72) != 0)
        throw std::runtime_error("cannot size the font");
    const double scale = pixelsPerEm / face->units_per_EM;

    BitmapFont font;
    font.lineHeight = request.lineHeight;
    font.base = int(std::lround(top * scale + margin));
    font.atlasWidth = font.atlasHeight = request.atlasSize;
    font.coverage.assign(size_t(request.atlasSize) * request.atlasSize, 0);

    const FT_Int32 loadFlags = FT_LOAD_DEFAULT | (request.hinted ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_LIGHT);
    std::vector<Rendered> rendered;
    std::vector<FT_UInt> indices;
    for (const auto& [code, unit] : request.characters)
    {
        const FT_UInt index = FT_Get_Char_Index(face, unit);
        if (index == 0)
            throw std::runtime_error("the font has no glyph for U+" + std::to_string(unit));
        if (FT_Load_Glyph(face, index, loadFlags) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            throw std::runtime_error("cannot render U+" + std::to_string(unit));
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        Rendered r;
        r.glyph.code = code;
        r.glyph.unicode = unit;
        r.glyph.xAdvance = int((slot->advance.x + 32) >> 6);
        const int bw = int(bitmap.width), bh = int(bitmap.rows);
        int dx = 0, dy = 0; // where the bitmap lands in the cell
        if (request.fullCells)
        {
            // The quad starts at the pen and spans the line; a glyph reaching
            // left of the pen is moved onto it rather than cut.
            dx = std::max(slot->bitmap_left, 0);
            dy = font.base - slot->bitmap_top;
            r.glyph.width = std::max(dx + bw, 1);
            r.glyph.height = font.lineHeight;
        }
        else
        {
            r.glyph.xOffset = slot->bitmap_left;
            r.glyph.yOffset = font.base - slot->bitmap_top;
            r.glyph.width = bw;
            r.glyph.height = bh;
        }
        if (dy < 0 || dy + bh > r.glyph.height)
            ++font.cutGlyphs;
        r.pixels.assign(size_t(r.glyph.width) * r.glyph.height, 0);
        for (int y = 0; y < bh; ++y)
        {
            const int ty = y + dy;
            if (ty < 0 || ty >= r.glyph.height)
                continue; // accents above the ascender of a full cell are cut
            for (int x = 0; x < bw && x + dx < r.glyph.width; ++x)
                r.pixels[size_t(ty) * r.glyph.width + x + dx] = bitmap.buffer[y * bitmap.pitch + x];
        }
        rendered.push_back(std::move(r));
        indices.push_back(index);
    }

    // Cells left to right in code order, a new row when one is full.
    int penX = 0, penY = 0, rowHeight = 0;
    for (Rendered& r : rendered)
    {
        if (penX + r.glyph.width > request.atlasSize)
        {
            penX = 0;
            penY += rowHeight + kCellGap;
            rowHeight = 0;
        }
        if (penY + r.glyph.height > request.atlasSize)
            throw std::runtime_error("the glyphs do not fit a " + std::to_string(request.atlasSize) + " pixel atlas");
        r.glyph.x = penX;
        r.glyph.y = penY;
        for (int y = 0; y < r.glyph.height; ++y)
            std::copy_n(&r.pixels[size_t(y) * r.glyph.width], r.glyph.width,
                        &font.coverage[size_t(penY + y) * request.atlasSize + penX]);
        penX += r.glyph.width + kCellGap;
        rowHeight = std::max(rowHeight, r.glyph.height);
        font.glyphs.push_back(r.glyph);
    }

    const PairKerning kerning(ReadGpos(face));
    for (size_t a = 0; a < rendered.size(); ++a)
    {
        for (size_t b = 0; b < rendered.size(); ++b)
        {
            const int amount = int(std::lround(kerning.Get(indices[a], indices[b]) * scale));
            if (amount != 0)
                font.kerning.push_back({rendered[a].glyph.unicode, rendered[b].glyph.unicode, amount});
        }
    }
    std::sort(font.kerning.begin(), font.kerning.end(),
              [](const KerningPair& l, const KerningPair& r)
              { return l.first != r.first ? l.first < r.first : l.second < r.second; });
    return font;
}
