#include "LavaImages.h"

#include "FireColor.h"
#include "Noise.h"

#include <algorithm>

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
            // Warp the cells so the crust plates are not polygons.
            float wx = FbmPeriodic(u * 3, v * 3, 0.5f, Period3{3, 3, 4}, 4, seed);
            float wy = FbmPeriodic(u * 3, v * 3, 3.5f, Period3{3, 3, 4}, 4, seed + 5);
            CellSample coarse = CellularPeriodic(u * 4 + 0.6f * wx, v * 4 + 0.6f * wy, 4, 4, seed + 9);
            CellSample fine = CellularPeriodic(u * 9 + 0.9f * wy, v * 9 + 0.9f * wx, 9, 9, seed + 10);
            // Veins come and go along their length, and the fine ones are
            // fainter: a network of cracks, not a tiled floor.
            float strength = 0.5f + 0.5f * FbmPeriodic(u * 6, v * 6, 2.5f, Period3{6, 6, 4}, 3, seed + 17);
            float vein = SmoothStep(0.3f, 0.0f, coarse.f2 - coarse.f1) * (0.45f + 0.7f * strength);
            vein = std::max(vein, SmoothStep(0.16f, 0.0f, fine.f2 - fine.f1) * 0.8f * strength * strength);
            float mottle = FbmPeriodic(u * 8, v * 8, 1.5f, Period3{8, 8, 8}, 4, seed + 13);
            float swell = FbmPeriodic(u * 2, v * 2, 5.5f, Period3{2, 2, 8}, 2, seed + 19);
            float heat = 0.34f + 0.12f * mottle + 0.1f * swell + 0.5f * Clamp01(vein);
            Color col = FireLight(Clamp01(heat), 1.25f);
            col.a = 1.0f;
            out.At(x, y) = col;
        }
    return out;
}

} // namespace FireContent
