/*
 * Turns a rasterised BitmapFont into file contents held in memory, and draws a proof sheet from
 * the same records. MakeFnt0 embeds the TGA that MakeAtlasTga builds, while MakeTextFnt merely
 * names its atlas, so the caller has to write that image under the same name. WriteContactSheet
 * works the other way round: it looks glyphs up by Unicode value and lays text out with their
 * offsets, advances and kerning, which makes wrong metrics visible. The functions share no state,
 * and a failed write is reported by std::runtime_error.
 */
#include "FontFiles.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

namespace
{
// Low byte first, built by shifts so that the host's byte order does not matter: 0x1234 becomes 34
// 12.
void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// UTF-8 to code points; enough for the sample texts written in this tool.
std::vector<uint32_t> DecodeUtf8(const std::string& text)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();)
    {
        const uint8_t c = uint8_t(text[i]);
        // The lead byte gives the number of continuation bytes, and the shifted mask strips its
        // length bits. For é, C3 A9: extra is 1, C3 & 1F is 3, and 3 << 6 | 29 gives E9.
        const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        // The size check stops a sequence cut off by the end of the string from reading past it.
        for (int k = 1; k <= extra && i + k < text.size(); ++k)
            cp = cp << 6 | (uint8_t(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

struct Rgb
{
    uint8_t r, g, b;
};

// Does no clipping: x and y must lie inside the image. The 127 rounds to nearest, so 32 blended
// towards 255 at alpha 128 gives 36831 / 255 = 144; alpha 0 leaves the pixel as it was and 255
// replaces it.
void Blend(std::vector<uint8_t>& image, int width, int x, int y, Rgb colour, uint8_t alpha)
{
    uint8_t* p = &image[(size_t(y) * width + x) * 3];
    const uint8_t c[3] = {colour.r, colour.g, colour.b};
    for (int k = 0; k < 3; ++k)
        p[k] = uint8_t((p[k] * (255 - alpha) + c[k] * alpha + 127) / 255);
}
} // namespace

std::vector<uint8_t> MakeAtlasTga(const BitmapFont& font)
{
    std::vector<uint8_t> tga(18, 0);
    tga[2] = 2; // uncompressed true colour
    tga[12] = uint8_t(font.atlasWidth);
    tga[13] = uint8_t(font.atlasWidth >> 8);
    tga[14] = uint8_t(font.atlasHeight);
    tga[15] = uint8_t(font.atlasHeight >> 8);
    tga[16] = 32;
    tga[17] = 0x28; // 8 alpha bits, rows from the top
    tga.reserve(tga.size() + font.coverage.size() * 4);
    for (uint8_t alpha : font.coverage)
    {
        tga.insert(tga.end(), {255, 255, 255, alpha});
    }
    return tga;
}

// The header takes 32 bytes, each glyph 32 and each kerning pair 8, so with 159 glyphs the atlas
// starts at byte 5120 plus 8 per pair.
std::vector<uint8_t> MakeFnt0(const BitmapFont& font)
{
    const std::vector<uint8_t> image = MakeAtlasTga(font);
    std::vector<uint8_t> out = {'f', 'n', 't', '0', '0', 0, 0, 0};
    PutU32(out, uint32_t(font.lineHeight));
    PutU32(out, uint32_t(font.atlasWidth));
    PutU32(out, uint32_t(font.atlasHeight));
    PutU32(out, uint32_t(image.size()));
    PutU32(out, uint32_t(font.glyphs.size()));
    PutU32(out, uint32_t(font.kerning.size()));
    for (const AtlasGlyph& g : font.glyphs)
    {
        // Single-byte mode: the code page byte, then three bytes not read.
        PutU32(out, g.code);
        // The order here is the file's, not that of the struct. Negative offsets go out as two's
        // complement, -1 as FF FF FF FF.
        for (int v : {g.xOffset, g.yOffset, g.x, g.y, g.width, g.height, g.xAdvance})
            PutU32(out, uint32_t(v));
    }
    // Kerning pairs are UTF-16 whatever the glyph codes are: the reader
    // converts them to the system's code page.
    for (const KerningPair& k : font.kerning)
    {
        PutU16(out, k.first);
        PutU16(out, k.second);
        PutU32(out, uint32_t(k.amount));
    }
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

std::string MakeTextFnt(const BitmapFont& font, const std::string& face, const std::string& atlasFile)
{
    std::string text;
    // snprintf cuts a record at 255 characters, so face has to stay short; the atlas name is
    // appended as a string and has no such limit.
    char line[256];
    std::snprintf(line, sizeof line,
                  "info face=\"%s\" size=%d bold=0 italic=0 charset=\"\" unicode=0 stretchH=100 smooth=1 aa=1 "
                  "padding=0,0,0,0 spacing=2,2\n",
                  face.c_str(), font.lineHeight);
    text += line;
    std::snprintf(line, sizeof line, "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0\n",
                  font.lineHeight, font.base, font.atlasWidth, font.atlasHeight);
    text += line;
    text += "page id=0 file=\"" + atlasFile + "\"\n";
    text += "chars count=" + std::to_string(font.glyphs.size()) + "\n";
    for (const AtlasGlyph& g : font.glyphs)
    {
        std::snprintf(line, sizeof line,
                      "char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=0 chnl=15\n",
                      g.code, g.x, g.y, g.width, g.height, g.xOffset, g.yOffset, g.xAdvance);
        text += line;
    }
    text += "kernings count=" + std::to_string(font.kerning.size()) + "\n";
    // These are UTF-16 units, whereas the char ids above are code page bytes; the two agree for
    // ASCII.
    for (const KerningPair& k : font.kerning)
    {
        std::snprintf(line, sizeof line, "kerning first=%d second=%d amount=%d\n", k.first, k.second, k.amount);
        text += line;
    }
    return text;
}

void WriteContactSheet(const std::string& path, const BitmapFont& font, const std::vector<std::string>& samples)
{
    const int margin = 8, lineStep = font.lineHeight + 4;
    const int width = std::max(font.atlasWidth, 1200) + 2 * margin;
    const int height = font.atlasHeight + 3 * margin + int(samples.size()) * lineStep;
    std::vector<uint8_t> image(size_t(width) * height * 3);
    for (size_t i = 0; i < image.size(); i += 3)
    {
        image[i] = 32;
        image[i + 1] = 32;
        image[i + 2] = 40;
    }
    // The atlas: cells shaded so that their extent shows, glyphs in white.
    for (const AtlasGlyph& g : font.glyphs)
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                Blend(image, width, margin + g.x + x, margin + g.y + y, {60, 70, 110}, 255);
    // Has to follow the shading, which is opaque and would paint over the glyphs.
    for (int y = 0; y < font.atlasHeight; ++y)
        for (int x = 0; x < font.atlasWidth; ++x)
            Blend(image, width, margin + x, margin + y, {255, 255, 255},
                  font.coverage[size_t(y) * font.atlasWidth + x]);

    // Points into font.glyphs, which stays unchanged while the sheet is drawn.
    std::map<uint32_t, const AtlasGlyph*> byUnicode;
    for (const AtlasGlyph& g : font.glyphs)
        byUnicode[g.unicode] = &g;
    std::map<std::pair<uint32_t, uint32_t>, int> kerning;
    for (const KerningPair& k : font.kerning)
        kerning[{k.first, k.second}] = k.amount;

    int top = font.atlasHeight + 2 * margin;
    for (const std::string& sample : samples)
    {
        int pen = 0;
        uint32_t previous = 0;
        for (uint32_t cp : DecodeUtf8(sample))
        {
            const auto found = byUnicode.find(cp);
            // A skipped character moves neither the pen nor previous, so its neighbours are kerned
            // against each other.
            if (found == byUnicode.end())
                continue;
            const AtlasGlyph& g = *found->second;
            const auto pair = kerning.find({previous, cp});
            const int k = previous && pair != kerning.end() ? pair->second : 0;
            // Kerning shifts this glyph and, through the pen, everything after it: with k -2 and
            // an advance of 20 the pen moves 18.
            const int left = margin + pen + g.xOffset + k;
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x)
                {
                    const int px = left + x, py = top + g.yOffset + y;
                    // Lines are not wrapped; what runs past the sheet's edge is dropped.
                    if (px >= 0 && px < width && py >= 0 && py < height)
                        Blend(image, width, px, py, {255, 200, 120},
                              font.coverage[size_t(g.y + y) * font.atlasWidth + g.x + x]);
                }
            pen += k + g.xAdvance;
            previous = cp;
        }
        top += lineStep;
    }

    // libpng's simplified API needs the version set before the call; it returns 0 on failure and
    // leaves the reason in message.
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = uint32_t(width);
    png.height = uint32_t(height);
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.data(), width * 3, nullptr))
        throw std::runtime_error("cannot write " + path + ": " + png.message);
}

void WriteFile(const std::string& path, const void* data, size_t size)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(static_cast<const char*>(data), std::streamsize(size));
    // A failed open also shows here, since the stream keeps its error state through the write.
    if (!file)
        throw std::runtime_error("cannot write " + path);
}
