#pragma once

// The logs' atlas "Main01.dds", 1024 x 1024. Its upper half holds the wood
// the logs show; its lower half repeats that wood with the glow mask in
// alpha, each region exactly kMaskOffsetY pixels below the wood it masks,
// so a lava layer mapped like its log plus that offset glows only where the
// log's charred surface is cracked. The embers' lava layer takes its mask
// from kEmberMask, the same glow field as the ember bed at a quarter of its
// size.

#include "Raster.h"

namespace FireContent
{

namespace LogAtlas
{
using Rect = AtlasRect;

const int kSize = 1024;
// Bark around the log: x runs along the log, y once around it from the back
// over the top, the front and the underside; the region repeats seamlessly
// in both directions. The firelight on each side of a log is drawn in.
const Rect kBark{0, 0, 1024, 256};
// Scene units of log along one repeat of the bark, and round a log of
// middling girth once round the bark's height.
const float kBarkLength = 314.0f;
const float kGirth = 72.0f;
// The bark's first rows once more, below it.
const Rect kBarkMargin{0, 256, 1024, 128};
// Four sawn ends (end grain with rings and radial checks), one per log;
// transparent outside the disc.
const Rect kEndGrain[4] = {{0, 384, 128, 128}, {128, 384, 128, 128}, {256, 384, 128, 128}, {384, 384, 128, 128}};
// Charcoal for small burnt pieces.
const Rect kCharcoal{512, 384, 512, 128};
const int kMaskOffsetY = 512;
// Glow mask of the ember bed (alpha), four times as wide as high.
const Rect kEmberMask{512, 896, 512, 128};
} // namespace LogAtlas

Raster MakeLogAtlas();

} // namespace FireContent
