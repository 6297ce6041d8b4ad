// The files made from a rasterised font: the binary "fnt0" font with its
// embedded atlas, the text font description with a separate atlas, and a
// contact sheet to look at.
#pragma once

#include "GlyphRaster.h"

#include <cstdint>
#include <string>
#include <vector>

// Uncompressed 32-bit TGA, top-left origin: white texels whose alpha is the
// glyph coverage, so the text takes the vertex colour and fades at the edges.
std::vector<uint8_t> MakeAtlasTga(const BitmapFont& font);

// "fnt0": header, glyph records, kerning pairs, then the TGA atlas.
std::vector<uint8_t> MakeFnt0(const BitmapFont& font);

// Text description, one line per record ("info", "common", "page", "char", "kerning").
std::string MakeTextFnt(const BitmapFont& font, const std::string& face, const std::string& atlasFile);

// PNG: the atlas over a dark ground with its cells shaded, and sample lines
// laid out from the glyph records and kerning pairs as the renderer does.
// samples are UTF-8; characters the font lacks are left out.
void WriteContactSheet(const std::string& path, const BitmapFont& font, const std::vector<std::string>& samples);

void WriteFile(const std::string& path, const void* data, size_t size);
