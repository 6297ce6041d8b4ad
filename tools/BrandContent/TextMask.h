#pragma once

// A line of text as antialiased coverage, set with FreeType from a font file.

#include <cstdint>
#include <string>
#include <vector>

namespace BrandContent
{

struct TextMask
{
    int width = 0, height = 0;
    int baseline = 0;              // rows from the top to the baseline
    std::vector<float> coverage;   // width × height, 0..1
    float At(int x, int y) const { return coverage[size_t(y) * width + x]; }
};

// Sets `text` (ASCII) at `pixelSize` with `tracking` extra pixels between
// letters, kerned by the font's own table when it has one. Throws
// std::runtime_error when the font cannot be read.
TextMask SetText(const std::string& fontPath, const std::string& text, int pixelSize, float tracking);

} // namespace BrandContent
