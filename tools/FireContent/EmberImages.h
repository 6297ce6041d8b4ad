#pragma once

#include "Raster.h"

namespace FireContent
{

// Where the ember bed lies on the hearth floor, in scene units (200 to the
// metre): the image "Carbons01.dds" covers this rectangle once, u from left
// to right and v from the back (largest y) to the front.
namespace EmberBed
{
const float kLeft = -130.0f, kRight = 130.0f;
const float kFront = -105.0f, kBack = 105.0f;
} // namespace EmberBed

// The ember bed under the logs: a heap of charcoal lumps of many sizes with
// shadowed gaps between them, glowing orange-yellow in the gaps and on the
// lumps under the logs, dull red towards the edges and black at the rim,
// with grey-white ash on the cooler lumps. Alpha gives the bed a ragged
// outline. Nothing in it repeats: it covers the bed once.
Raster MakeEmberBed();

// How much of the moving lava glow the bed takes at each point, as alpha
// over the whole bed at the given size (the logs' atlas carries it as the
// mask of the embers' lava layer): the glowing gaps and hot lumps of the
// same heap, strongest under the logs, nothing on cold lumps or past the
// rim.
Raster MakeEmberGlowMask(int width, int height);

} // namespace FireContent
