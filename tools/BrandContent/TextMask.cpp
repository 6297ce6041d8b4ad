/*
 * Sets one line of text in two passes. The first draws each character with FreeType, keeps a copy
 * of its bitmap and tracks how far the glyphs reach around the start of the baseline. The second
 * makes a mask of just that extent plus a margin and adds the glyphs into it. Positions count x to
 * the right and y downwards from the baseline, so the tops of letters are negative.
 */
#include "TextMask.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace BrandContent
{
namespace
{
// Owns both FreeType handles, so that they are released also when SetText throws halfway. The face
// goes first, because closing the library destroys the faces that belong to it.
struct FtFace
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FtFace()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

struct PlacedGlyph
{
    int left = 0, top = 0; // top-left in the mask, before the margin is added
    int width = 0, rows = 0;
    std::vector<uint8_t> pixels;
};
} // namespace

TextMask SetText(const std::string& fontPath, const std::string& text, int pixelSize, float tracking)
{
    FtFace ft;
    if (FT_Init_FreeType(&ft.library) != 0)
        throw std::runtime_error("FreeType did not start");
    if (FT_New_Face(ft.library, fontPath.c_str(), 0, &ft.face) != 0)
        throw std::runtime_error("cannot read the font " + fontPath);
    if (FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(pixelSize)) != 0)
        throw std::runtime_error("the font has no size " + std::to_string(pixelSize));

    // Unhinted outlines: the logo is big and later scaled, so the letters
    // keep the designer's shapes rather than snapping to this pixel grid.
    std::vector<PlacedGlyph> glyphs;
    // The pen keeps fractions of a pixel and is rounded only when a glyph is placed, so rounding
    // errors do not add up along the line.
    float pen = 0;
    FT_UInt previous = 0;
    int minTop = 0, maxBottom = 0, right = 0;
    for (unsigned char c : text)
    {
        FT_UInt index = FT_Get_Char_Index(ft.face, c);
        if (previous && index && FT_HAS_KERNING(ft.face))
        {
            FT_Vector kern = {};
            FT_Get_Kerning(ft.face, previous, index, FT_KERNING_UNFITTED, &kern);
            // FreeType counts in 64ths of a pixel: a kerning of -96 moves the pen back by 1.5.
            pen += float(kern.x) / 64.0f;
        }
        if (FT_Load_Glyph(ft.face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
            throw std::runtime_error("the font cannot draw a character of " + text);
        const FT_GlyphSlot slot = ft.face->glyph;
        PlacedGlyph g;
        g.left = int(std::lround(pen)) + slot->bitmap_left;
        // FreeType measures the bitmap's top upwards from the baseline, hence the sign.
        g.top = -slot->bitmap_top;
        g.width = int(slot->bitmap.width);
        g.rows = int(slot->bitmap.rows);
        g.pixels.resize(size_t(g.width) * g.rows);
        // The slot is overwritten by the next glyph, so the pixels are copied. They are taken row
        // by row because the pitch can differ from the width.
        for (int y = 0; y < g.rows; ++y)
            std::copy_n(slot->bitmap.buffer + y * slot->bitmap.pitch, g.width, g.pixels.begin() + y * g.width);
        minTop = std::min(minTop, g.top);
        maxBottom = std::max(maxBottom, g.top + g.rows);
        right = std::max(right, g.left + g.width);
        glyphs.push_back(std::move(g));
        pen += float(slot->advance.x) / 64.0f + tracking;
        previous = index;
    }

    const int margin = 2;
    TextMask mask;
    // Becomes negative when a glyph reaches left of the start, and the whole line then shifts
    // right by that much.
    int leftmost = 0;
    for (const PlacedGlyph& g : glyphs)
        leftmost = std::min(leftmost, g.left);
    mask.width = right - leftmost + 2 * margin;
    mask.height = maxBottom - minTop + 2 * margin;
    // With the highest glyph 30 rows above the baseline, minTop is -30 and the baseline lies at
    // row 32.
    mask.baseline = -minTop + margin;
    mask.coverage.assign(size_t(mask.width) * mask.height, 0.0f);
    for (const PlacedGlyph& g : glyphs)
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x)
            {
                float& c = mask.coverage[size_t(mask.baseline + g.top + y) * mask.width + (g.left - leftmost + margin + x)];
                // Neighbouring glyphs may overlap, so their coverage is added and held at 1.
                c = std::min(1.0f, c + g.pixels[size_t(y) * g.width + x] / 255.0f);
            }
    return mask;
}

} // namespace BrandContent
