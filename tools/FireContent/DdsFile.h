#pragma once

// DDS files as the renderer's texture loader takes them: one DXT-compressed
// level, no mip maps (the renderer makes its own levels when it wants them).

#include "Raster.h"

#include <cstdint>
#include <string>
#include <vector>

namespace FireContent
{

enum class DxtFormat
{
    Dxt3, // explicit 4-bit alpha: masks and cut-outs with hard steps
    Dxt5, // interpolated alpha: the soft edges of flames
};

const size_t kDdsHeaderBytes = 128; // "DDS " and the 124-byte header

// The complete file. Width and height must be multiples of 4. `spread`
// compresses bands of the image on all cores (for large single images;
// callers that already run one image per core pass false).
std::vector<uint8_t> EncodeDds(const Raster& image, DxtFormat format, bool spread = true);

// Decodes a file EncodeDds wrote (DXT3 or DXT5, one level). Returns an
// empty raster for anything else.
Raster DecodeDds(const std::vector<uint8_t>& file);

bool WriteBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool ReadBinaryFile(const std::string& path, std::vector<uint8_t>& bytes);

} // namespace FireContent
