#pragma once

#include "Raster.h"

namespace FireContent
{

// Molten glow that tiles in both directions: bright veins between darker,
// cooler crusts. The renderer multiplies it with a second, reversed copy at
// twice the density and doubles the result, so its mid-tones sit around
// one half and the veins near full.
Raster MakeLavaTile();

} // namespace FireContent
