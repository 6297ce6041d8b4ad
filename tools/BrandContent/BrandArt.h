#pragma once

// The product's look: a flame mark of three tongues over two crossed logs,
// the logo (the mark above the product name, warm on black) and the program
// icon (the mark on a dark tile), all painted from shapes at any size.

#include "Raster.h"

#include <string>

namespace BrandContent
{

using FireContent::Color;
using FireContent::Raster;

// The logo of the loading screen: 1024 x 512, opaque, its edges pure black so
// that it melts into the black screen around it.
const int LogoWidth = 1024;
const int LogoHeight = 512;
Raster MakeLogo(const std::string& fontPath);

// The icon at size x size pixels with straight (not premultiplied) alpha.
// Small sizes leave out the logs and the tile's rim, which would only blur.
Raster MakeIcon(int size);

// The mark alone over transparency, `height` pixels high and 0.8 as wide.
Raster MakeMark(int height, bool withLogs);

} // namespace BrandContent
