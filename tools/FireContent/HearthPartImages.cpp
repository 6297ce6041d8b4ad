#include "HearthPartImages.h"

namespace FireContent
{

Raster MakeHearthParts(HearthStyle)
{
    return Raster(2048, 2048, Color(0.3f, 0.3f, 0.3f, 1));
}

} // namespace FireContent
