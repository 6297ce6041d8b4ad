#include "LogImages.h"

namespace FireContent
{

Raster MakeLogAtlas()
{
    return Raster(1024, 1024, Color(0.2f, 0.1f, 0.05f, 1));
}

} // namespace FireContent
