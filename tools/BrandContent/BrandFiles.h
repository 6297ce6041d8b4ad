#pragma once

// The file forms of the brand pictures: a baseline JPEG without chroma
// subsampling (the loading screen loads it through D3DX) and a Windows icon
// file with several sizes (32-bit DIBs with alpha, PNG for 256 pixels).

#include "Raster.h"

#include <cstdint>
#include <string>
#include <vector>

namespace BrandContent
{

bool WriteJpeg(const std::string& path, const FireContent::Raster& image, int quality);

// The icon file of the pictures, each square and at most 256 pixels.
std::vector<uint8_t> MakeIconFile(const std::vector<FireContent::Raster>& sizes);

bool WriteBinary(const std::string& path, const std::vector<uint8_t>& bytes);

// The desktop picture of the wallpaper's overlay placement: a square 24-bit
// BMP of one colour (0xRRGGBB), the overlay's key, so that the hearth shows
// wherever the desktop shows the picture.
std::vector<uint8_t> MakeKeyColourBitmap(int size, uint32_t rgb);

} // namespace BrandContent
