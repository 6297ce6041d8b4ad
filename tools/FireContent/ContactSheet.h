#pragma once

// Contact sheets: a grid of thumbnails of one image set, composited the way
// the renderer shows them, so a person can judge the content without it.

#include "Raster.h"

#include <string>
#include <vector>

namespace FireContent
{

enum class Presentation
{
    Additive,     // colour times alpha over black: how flames and lava add light
    OverBackdrop, // blended by alpha over a grey checkerboard: cut-outs and masks
    Opaque,       // colour alone
    AlphaOnly,    // the alpha channel as grey
};

// Box-filtered reduction to width x height.
Raster Downscale(const Raster& image, int width, int height);

// The image as it would look under the given presentation (alpha becomes 1).
Raster Present(const Raster& image, Presentation how);

// Places the pictures on a dark page, `columns` to a row, each reduced to
// tileWidth x tileHeight, with a small gap.
Raster MakeSheet(const std::vector<Raster>& tiles, int columns, int tileWidth, int tileHeight);

// The picture repeated columns x rows times, to show seams of tileable images.
Raster Repeat(const Raster& image, int columns, int rows);

} // namespace FireContent
