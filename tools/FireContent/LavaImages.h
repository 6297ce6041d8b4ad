#pragma once

#include "Raster.h"

namespace FireContent
{

Raster MakeLavaTile();

} // namespace FireContent
