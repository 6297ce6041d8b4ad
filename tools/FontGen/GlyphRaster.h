// Rasterising a character set of a TrueType font into one glyph atlas.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AtlasGlyph
{
    uint8_t code = 0;     // byte of the font's code page
    uint16_t unicode = 0; // the same character as a UTF-16 code unit
    int x = 0, y = 0;     // cell in the atlas
    int width = 0, height = 0;
    int xOffset = 0, yOffset = 0; // quad relative to the pen and the line top
    int xAdvance = 0;
};

struct KerningPair
{
    uint16_t first = 0, second = 0; // UTF-16 code units
    int amount = 0;                 // pixels
};

struct BitmapFont
{
    int lineHeight = 0;
    int base = 0; // baseline below the line top
    int atlasWidth = 0, atlasHeight = 0;
    std::vector<uint8_t> coverage; // atlasWidth × atlasHeight, antialiased
    std::vector<AtlasGlyph> glyphs;
    std::vector<KerningPair> kerning;
    int cutGlyphs = 0; // glyphs reaching above or below a full-line cell
};

struct FontRequest
{
    std::string fontPath;
    int lineHeight = 0;                                   // pixels from the ascender to the descender
    int atlasSize = 0;                                    // square atlas, pixels
    bool fullCells = false;                               // every cell spans the line: offsets 0, height = line height
    bool hinted = false;                                  // full hinting for small sizes, light hinting otherwise
    std::vector<std::pair<uint8_t, uint16_t>> characters; // code and its UTF-16 unit
};

// Throws std::runtime_error when the font cannot be read or the atlas is too small.
BitmapFont RasteriseFont(const FontRequest& request);

// The 159 characters of the built-in fonts: 32..126 and 192..255 of a code page.
std::vector<std::pair<uint8_t, uint16_t>> CodePageCharacters(int codePage);
