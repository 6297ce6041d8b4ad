#pragma once

#include "Raster.h"

namespace FireContent
{

enum class HearthStyle
{
    Rustic = 0,      // fieldstone and wrought iron
    Traditional = 1, // red brick and a black grate
    Victorian = 2,   // cast iron with relief ornament
};

Raster MakeHearthParts(HearthStyle style);

} // namespace FireContent
