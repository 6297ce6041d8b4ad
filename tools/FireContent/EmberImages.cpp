#include "EmberImages.h"

#include "FireColor.h"
#include "Noise.h"
#include "Parallel.h"

#include <cmath>

namespace FireContent
{

namespace
{
const uint32_t kSeed = 8803;
// Lumps across and down the bed; the bed is four times as wide as deep.
// Embers are a few centimetres across: about seventy over the hearth's width.
const int kCellsX = 72, kCellsY = 18;

struct Lump
{
    CellSample cell;
    float gap;  // 0 in a gap between lumps, 1 well inside one
    float dome; // 1 at a lump's middle, 0 at its rim
};

Lump LumpAt(float u, float v)
{
    float x = u * kCellsX, y = v * kCellsY;
    float wx = FbmPeriodic(x * 0.25f, y * 0.25f, 0.5f, Period3{kCellsX / 4, kCellsY / 2, 4}, 3, kSeed);
    float wy = FbmPeriodic(x * 0.25f, y * 0.25f, 2.5f, Period3{kCellsX / 4, kCellsY / 2, 4}, 3, kSeed + 3);
    Lump l;
    l.cell = CellularPeriodic(x + 0.9f * wx, y + 0.9f * wy, kCellsX, kCellsY, kSeed + 7, 1.0f);
    l.gap = SmoothStep(0.0f, 0.3f, l.cell.f2 - l.cell.f1);
    l.dome = Clamp01(1.0f - l.cell.f1 / 0.75f);
    return l;
}

// 1 in the bed's middle, falling to 0 beyond its ragged rim.
float BedShape(float u, float v)
{
    float dx = (u - 0.5f) / 0.49f, dy = (v - 0.55f) / 0.46f;
    float e = dx * dx * dx * dx + dy * dy * dy * dy;
    float rim = FbmPeriodic(u * 16, v * 4, 7.5f, Period3{16, 4, 8}, 4, kSeed + 11);
    return SmoothStep(1.0f, 0.55f, e + 0.35f * rim);
}
} // namespace

float EmberGlow(float u, float v)
{
    Lump l = LumpAt(u, v);
    float hot = BedShape(u, v);
    return Clamp01((1.0f - l.gap) * hot * 0.8f);
}

Raster MakeEmberBed()
{
    const int width = 2048, height = 512;
    Raster out(width, height);
    ParallelFor(height, [&](int y) {
        for (int x = 0; x < width; ++x)
        {
            const float u = (float(x) + 0.5f) / width, v = (float(y) + 0.5f) / height;
            Lump l = LumpAt(u, v);
            const float bed = BedShape(u, v);
            const float lumpTone = HashUnit(int(l.cell.id & 0xffff), 1, 0, kSeed);
            const float lumpHeat = HashUnit(int(l.cell.id & 0xffff), 2, 0, kSeed);
            const float grain = FbmPeriodic(u * 256, v * 64, 0.5f, Period3{256, 64, 4}, 3, kSeed + 21);

            // Charcoal: near black, a little brown, lit from above by the fire.
            const float lit = Clamp01(0.55f + (l.cell.nearestY - v * kCellsY) * 0.9f) * l.dome;
            Color charcoal(0.05f + 0.03f * lumpTone, 0.04f + 0.02f * lumpTone, 0.035f + 0.015f * lumpTone);
            charcoal = charcoal.Rgb((0.35f + 0.65f * l.gap) * (0.8f + 0.5f * grain + 1.2f * lit));
            // Some lumps are burnt through to white ash.
            const float ash = SmoothStep(0.78f, 0.95f, lumpTone) * SmoothStep(-0.1f, 0.4f, grain) * l.dome;
            charcoal = Lerp(charcoal, Color(0.42f, 0.4f, 0.38f).Rgb(0.7f + 0.6f * lit), ash * 0.8f);

            // Glow: in the gaps, where the bed is hot; a few lumps glow
            // through, mottled by their own grain. Cooler towards the rim.
            const float zone = 0.5f + 0.5f * FbmPeriodic(u * 12, v * 3, 3.5f, Period3{12, 3, 8}, 3, kSeed + 25);
            const float core = bed * bed * (0.35f + 0.65f * zone);
            // Not every gap is open to the glow below: a patchy field closes
            // some, so the light comes from pockets instead of a net.
            const float open = SmoothStep(-0.15f, 0.35f, FbmPeriodic(u * 40, v * 10, 9.5f, Period3{40, 10, 8}, 3, kSeed + 29));
            float heat = (1.0f - l.gap) * (0.15f + 0.85f * core) * (0.25f + 0.75f * open);
            const float through = SmoothStep(0.8f, 0.97f, lumpHeat) * core;
            heat = std::max(heat, through * (0.45f + 0.35f * grain) * (0.6f + 0.4f * (1.0f - l.dome)));
            heat *= 0.85f + 0.3f * grain;
            Color glow = FireLight(Clamp01(heat), 1.3f);
            charcoal = charcoal.Rgb(1.0f - 0.8f * through);

            Color c(charcoal.r + glow.r, charcoal.g + glow.g, charcoal.b + glow.b);
            c.a = bed;
            out.At(x, y) = c;
        }
    });
    return out;
}

} // namespace FireContent
