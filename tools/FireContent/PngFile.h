#pragma once

#include "Raster.h"

#include <string>

namespace FireContent
{

// Writes the colour channels as an 8-bit RGB PNG (contact sheets are
// already composited, so alpha would only confuse a viewer).
bool WritePngRgb(const std::string& path, const Raster& image);

// Writes all four channels as an 8-bit RGBA PNG (content the renderer loads,
// whose alpha it blends with).
bool WritePngRgba(const std::string& path, const Raster& image);

} // namespace FireContent
