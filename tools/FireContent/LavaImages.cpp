#include "LavaImages.h"

#include "FireColor.h"
#include "Noise.h"

#include <cmath>

namespace FireContent
{

Raster MakeLavaTile()
{
    const int size = 128;
    const uint32_t seed = 7301;
    Raster out(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float u = (float(x) + 0.5f) / size, v = (float(y) + 0.5f) / size;
            // A few broad patches per tile with a finer ripple on them; the
            // patches are what breathes, so they must be soft.
            float warp = FbmPeriodic(u * 2, v * 2, 4.5f, Period3{2, 2, 4}, 2, seed + 3);
            float patches = FbmPeriodic(u * 3 + 0.4f * warp, v * 3 - 0.4f * warp, 0.5f, Period3{3, 3, 4}, 3, seed);
            float ripple = FbmPeriodic(u * 8, v * 8, 2.5f, Period3{8, 8, 4}, 2, seed + 7);
            float level = Clamp01(0.5f + 0.95f * patches + 0.12f * ripple);
            // Mixed with itself this gives the glow of that heat: each copy
            // carries the square root of half of it.
            Color glow = FireLight(0.08f + 0.68f * std::pow(level, 1.4f), 1.1f);
            out.At(x, y) = Color(std::sqrt(glow.r * 0.5f), std::sqrt(glow.g * 0.5f), std::sqrt(glow.b * 0.5f), 1.0f);
        }
    return out;
}

} // namespace FireContent
