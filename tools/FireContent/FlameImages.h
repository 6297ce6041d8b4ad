#pragma once

// Flipbooks of flame tongues. Each frame is sampled from advected noise
// whose lattice repeats in the rising and in the morphing direction; over
// one loop the pattern rises and morphs by whole periods, so the frame after
// the last is the first again and the loop has no jump.

#include "Raster.h"

#include <cstdint>
#include <vector>

namespace FireContent
{

struct FlameTongue
{
    float centre;    // horizontal position, image heights from the middle
    float height;    // tip height, image heights above the bottom
    float halfWidth; // half the width at the widest, image heights
    float lean;      // horizontal drift of the tip, image heights
};

struct FlameStyle
{
    int width = 256, height = 256, frames = 61;
    uint32_t seed = 1;
    std::vector<FlameTongue> tongues;
    float cellsPerHeight = 3.0f; // noise features across the image height
    int riseCells = 8;           // noise cells the pattern rises per loop
    int morphCells = 2;          // noise cells it morphs through per loop
    float warp = 0.22f;          // sideways licking, image heights at the tip
    float breakup = 0.45f;       // how ragged the tips are
    int swayCycles = 1;          // whole-flame sways per loop
    float sway = 0.03f;          // amplitude of the sway, image heights
    float exposure = 1.5f;
};

// The three big sets (256 x 256, 61 frames) and the three small sets
// (64 x 128, 30 frames); index 0..2.
FlameStyle BigFlameStyle(int index);
FlameStyle SmallFlameStyle(int index);

Raster MakeFlameFrame(const FlameStyle& style, int frame);
std::vector<Raster> MakeFlameSet(const FlameStyle& style);

} // namespace FireContent
