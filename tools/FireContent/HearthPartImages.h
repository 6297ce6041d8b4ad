#pragma once

// The atlas of one hearth style, 2048 x 2048: the back wall of the fire
// box, the arch around the opening, the front of the fire grate and plain
// metal for the grate's other pieces. The grate and arch materials test
// alpha at 50, so the gaps between the grate's bars are cut out by alpha.

#include "Raster.h"

namespace FireContent
{

enum class HearthStyle
{
    Rustic = 0,      // fieldstone and wrought iron
    Traditional = 1, // red brick and a black grate
    Victorian = 2,   // cast iron with relief ornament
};

namespace PartsAtlas
{
using Rect = AtlasRect;

const int kSize = 2048;
// Opaque; x across the wall, y from its top down to the hearth floor.
const Rect kBackWall{0, 0, 2048, 1024};
// A band: x along the arch from one foot to the other, y from the
// opening's edge (top of the region) outwards.
const Rect kArch{0, 1024, 2048, 512};
// The grate's front seen straight on: bars and rails, gaps transparent.
const Rect kGrateFront{0, 1536, 2048, 256};
// Solid metal for the grate's rails, legs and fire dogs.
const Rect kMetal{0, 1792, 2048, 256};
} // namespace PartsAtlas

Raster MakeHearthParts(HearthStyle style);

} // namespace FireContent
