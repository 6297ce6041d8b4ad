#pragma once

// The particle sprites of the hearth: the glowing spark the ember and crack
// systems draw additively, and the smoke puff the smoke columns blend over
// the scene. Colour and alpha are separate: the renderer multiplies them.

#include "Raster.h"

namespace FireContent
{

// A hot point of burning wood: a yellow-white core in an orange halo that
// fades to nothing well inside the square, so the rotated quad shows no edge.
Raster MakeSparkSprite(int size);

// A soft, billowing grey puff, translucent, densest near the middle and
// fading to nothing towards the rim.
Raster MakeSmokePuff(int size, uint32_t seed);

// Pictures for judging the sprites as the renderer uses them: a burst of
// sparks rising, cooling and dimming over a dark hearth, and a smoke column
// of overlapping puffs that widen and fade as they rise, over a dark chimney
// with firelight at its foot.
Raster PreviewSparks(const Raster& spark, int width, int height);
Raster PreviewSmoke(const Raster& puff, int width, int height);

} // namespace FireContent
