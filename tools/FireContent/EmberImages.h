#pragma once

#include "Raster.h"

namespace FireContent
{

// The ember bed under the logs: charcoal lumps, some white with ash, with
// orange glow in the gaps between them and whole lumps glowing red where the
// bed is hottest. Alpha gives the bed a ragged outline.
Raster MakeEmberBed();

// How strongly the bed glows at (u, v) in 0..1 across the bed: 1 in the
// gaps between lumps, 0 on the lumps' dark tops. The logs' atlas carries
// the same field as the mask of the embers' lava layer.
float EmberGlow(float u, float v);

} // namespace FireContent
