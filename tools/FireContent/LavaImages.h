#pragma once

#include "Raster.h"

namespace FireContent
{

// The heat that moves through the glowing cracks, tiling in both
// directions: soft patches of hotter and cooler glow, no shapes of its own.
// The cracks themselves are the masks the lava layers are drawn through; the
// renderer multiplies this picture with a second, reversed copy at twice the
// density and doubles the result, so where a hot patch of one copy meets a
// hot patch of the other the cracks flare orange-yellow, and as the two
// copies drift apart the glow dies back to dull red, patch by patch.
Raster MakeLavaTile();

} // namespace FireContent
