#include "LavaImages.h"

namespace FireContent
{

Raster MakeLavaTile()
{
    return Raster(128, 128, Color(0.2f, 0.1f, 0.05f, 1));
}

} // namespace FireContent
