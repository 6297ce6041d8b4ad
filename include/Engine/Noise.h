// Three-dimensional gradient noise (improved noise with the reference
// permutation) for flickering and drifting animation.
#pragma once

// About -1..1; 0 at every whole-number point; period 256 in each coordinate.
float PerlinNoise(float x, float y, float z);

// Fills the doubled permutation table; PerlinNoise does this on first use.
void InitPerlinNoise();
