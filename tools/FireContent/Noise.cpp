/*
 * Hashes integer lattice coordinates and a seed into repeatable numbers, and builds smooth and
 * cellular noise from them. The gradient noise wraps the corners around a sample to the period,
 * hashes each into a slope and blends the eight results; the fractal sum calls it once per octave.
 * The cellular noise hashes wrapped cells into feature points instead. The sequential generator
 * stands apart and carries its own state.
 */
#include "Noise.h"

#include <cmath>

namespace FireContent
{

uint32_t Hash32(uint32_t x)
{
    // A well-mixed integer finaliser (lowbias32).
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

uint32_t Hash(int32_t a, int32_t b, int32_t c, uint32_t seed)
{
    // Mix the coordinates in with odd multipliers and rotations, then one
    // finaliser: good enough for lattice gradients, and the noise spends
    // most of its time here.
    uint32_t h = seed * 0x9e3779b9U + 0x7f4a7c15U;
    // Each line rotates left by 13 bits (13 + 19 = 32) before the next coordinate enters, so the
    // order of a, b and c counts. The cast takes negative coordinates modulo 2^32.
    h = ((h ^ uint32_t(a) * 0x85ebca6bU) << 13 | (h ^ uint32_t(a) * 0x85ebca6bU) >> 19) * 5U + 0xe6546b64U;
    h = ((h ^ uint32_t(b) * 0xc2b2ae35U) << 13 | (h ^ uint32_t(b) * 0xc2b2ae35U) >> 19) * 5U + 0xe6546b64U;
    h = ((h ^ uint32_t(c) * 0x27d4eb2fU) << 13 | (h ^ uint32_t(c) * 0x27d4eb2fU) >> 19) * 5U + 0xe6546b64U;
    return Hash32(h);
}

float HashUnit(int32_t a, int32_t b, int32_t c, uint32_t seed)
{
    // A float holds 24 bits exactly, so the top 24 give at most 16777215/16777216; scaling all 32
    // could round up to 1.
    return float(Hash(a, b, c, seed) >> 8) * (1.0f / 16777216.0f);
}

uint64_t Rng::NextU64()
{
    uint64_t z = (m_State += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

float Rng::Unit()
{
    return float(NextU64() >> 40) * (1.0f / 16777216.0f);
}

int Rng::Int(int lo, int hiInclusive)
{
    // The span counts both ends: Int(2, 5) adds a remainder of 0 to 3 to 2. hiInclusive must not
    // be below lo.
    return lo + int(NextU64() % uint64_t(hiInclusive - lo + 1));
}

namespace
{
int Wrap(int i, int period)
{
    // The remainder keeps the sign of i: -1 % 4 is -1, which becomes 3.
    int m = i % period;
    return m < 0 ? m + period : m;
}

float Fade(float t)
{
    // Slope and curvature are zero at 0 and 1, so neighbouring cells join without a crease.
    return t * t * t * (t * (t * 6 - 15) + 10);
}

float Grad(uint32_t h, float x, float y, float z)
{
    // The twelve edge directions of a cube (and four repeats), as in
    // improved noise.
    switch (h & 15)
    {
    case 0: return x + y;
    case 1: return -x + y;
    case 2: return x - y;
    case 3: return -x - y;
    case 4: return x + z;
    case 5: return -x + z;
    case 6: return x - z;
    case 7: return -x - z;
    case 8: return y + z;
    case 9: return -y + z;
    case 10: return y - z;
    case 11: return -y - z;
    case 12: return x + y;
    case 13: return -y + z;
    case 14: return -x + y;
    default: return -y - z;
    }
}
} // namespace

float PerlinPeriodic(float x, float y, float z, const Period3& p, uint32_t seed)
{
    float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    int ix = int(fx), iy = int(fy), iz = int(fz);
    float dx = x - fx, dy = y - fy, dz = z - fz;
    // With period 4, x = 3.5 lies between corners 3 and 0, so the last cell meets the first. The
    // offsets dx, dy and dz come from the unwrapped coordinates.
    int x0 = Wrap(ix, p.x), x1 = Wrap(ix + 1, p.x);
    int y0 = Wrap(iy, p.y), y1 = Wrap(iy + 1, p.y);
    int z0 = Wrap(iz, p.z), z1 = Wrap(iz + 1, p.z);
    float u = Fade(dx), v = Fade(dy), w = Fade(dz);

    auto g = [&](int a, int b, int c, float ox, float oy, float oz) {
        return Grad(Hash(a, b, c, seed), ox, oy, oz);
    };
    float n000 = g(x0, y0, z0, dx, dy, dz);
    float n100 = g(x1, y0, z0, dx - 1, dy, dz);
    float n010 = g(x0, y1, z0, dx, dy - 1, dz);
    float n110 = g(x1, y1, z0, dx - 1, dy - 1, dz);
    float n001 = g(x0, y0, z1, dx, dy, dz - 1);
    float n101 = g(x1, y0, z1, dx - 1, dy, dz - 1);
    float n011 = g(x0, y1, z1, dx, dy - 1, dz - 1);
    float n111 = g(x1, y1, z1, dx - 1, dy - 1, dz - 1);

    float nx00 = n000 + u * (n100 - n000);
    float nx10 = n010 + u * (n110 - n010);
    float nx01 = n001 + u * (n101 - n001);
    float nx11 = n011 + u * (n111 - n011);
    float nxy0 = nx00 + v * (nx10 - nx00);
    float nxy1 = nx01 + v * (nx11 - nx01);
    return nxy0 + w * (nxy1 - nxy0);
}

float FbmPeriodic(float x, float y, float z, Period3 p, int octaves, uint32_t seed, float gain)
{
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o)
    {
        sum += amp * PerlinPeriodic(x, y, z, p, seed + uint32_t(o) * 1013U);
        norm += amp;
        amp *= gain;
        x *= 2;
        y *= 2;
        z *= 2;
        p.x *= 2;
        p.y *= 2;
        p.z *= 2;
    }
    // Three octaves at gain 0.5 give norm 1 + 0.5 + 0.25 = 1.75. octaves must be at least 1, or
    // this is zero divided by zero.
    return sum / norm;
}

CellSample CellularPeriodic(float x, float y, int periodX, int periodY, uint32_t seed, float jitter)
{
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    CellSample s;
    // With the jitter below 1 the nearest two points lie in the 3 x 3 cells
    // around the sample (all but never for the second one).
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
        {
            int cx = Wrap(ix + i, periodX), cy = Wrap(iy + j, periodY);
            uint32_t h = Hash(cx, cy, 0, seed);
            // The hash takes the wrapped cell but the position the unwrapped one, so distances
            // stay right across the seam. Jitter 0.85 keeps a point within 0.425 of its cell's
            // centre on each axis.
            float px = float(ix + i) + 0.5f + (float(h & 0xffff) / 65536.0f - 0.5f) * jitter;
            float py = float(iy + j) + 0.5f + (float(h >> 16) / 65536.0f - 0.5f) * jitter;
            s.Offer(std::sqrt((px - x) * (px - x) + (py - y) * (py - y)), Hash32(h), px, py);
        }
    return s;
}

} // namespace FireContent
