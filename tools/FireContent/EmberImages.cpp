#include "EmberImages.h"

namespace FireContent
{

Raster MakeEmberBed()
{
    return Raster(2048, 512, Color(0.2f, 0.1f, 0.05f, 1));
}

} // namespace FireContent
