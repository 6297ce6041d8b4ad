#pragma once

#include "Raster.h"

namespace FireContent
{

Raster MakeEmberBed();

} // namespace FireContent
