#pragma once

// Noise and random numbers for the generators. Everything here is a pure
// function of its arguments and a seed: no global state, no std::rand, no
// library distributions whose output differs between standard libraries.

#include <cstdint>

namespace FireContent
{

uint32_t Hash32(uint32_t x);
uint32_t Hash(int32_t a, int32_t b, int32_t c, uint32_t seed);
// 0..1 from a hash.
float HashUnit(int32_t a, int32_t b, int32_t c, uint32_t seed);

// A small deterministic generator (splitmix64) for placing things.
class Rng
{
public:
    explicit Rng(uint64_t seed) : m_State(seed) {}
    uint64_t NextU64();
    float Unit(); // [0, 1)
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
    int Int(int lo, int hiInclusive);

private:
    uint64_t m_State;
};

// Gradient noise in about [-1, 1]. The lattice repeats every `period` cells
// on each axis, which makes textures tile and flipbooks loop: a coordinate
// that moves by whole periods over a loop comes back to the same picture.
struct Period3
{
    int x = 256, y = 256, z = 256;
};

float PerlinPeriodic(float x, float y, float z, const Period3& period, uint32_t seed);

// Sum of `octaves` layers, each twice the frequency and half the amplitude
// of the last; periods double with the frequency so tiling survives. The
// result is normalised to about [-1, 1].
float FbmPeriodic(float x, float y, float z, Period3 period, int octaves, uint32_t seed, float gain = 0.5f);

// Cellular noise on a grid of cells that repeats every periodX x periodY
// cells: distances to the nearest and second-nearest feature point, and the
// id of the nearest cell (stable, for colouring a cell on its own).
struct CellSample
{
    float f1 = 1e9f, f2 = 1e9f;
    uint32_t id = 0;
    float nearestX = 0, nearestY = 0; // feature point of the nearest cell, in cell units

    // Takes in a feature point at distance d: it becomes the nearest or the
    // second-nearest when it is nearer than those so far.
    void Offer(float d, uint32_t cellId, float x, float y)
    {
        if (d < f1)
        {
            f2 = f1;
            f1 = d;
            id = cellId;
            nearestX = x;
            nearestY = y;
        }
        else if (d < f2)
            f2 = d;
    }
};

CellSample CellularPeriodic(float x, float y, int periodX, int periodY, uint32_t seed, float jitter = 0.85f);

} // namespace FireContent
