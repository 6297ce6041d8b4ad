#pragma once

#include "Raster.h"

namespace FireContent
{

Raster MakeLogAtlas();

} // namespace FireContent
