#include "HearthPartImages.h"

#include "Noise.h"
#include "Parallel.h"

#include <cmath>
#include <vector>

namespace FireContent
{

namespace
{
// Surfaces are described by height and colour and lit afterwards by one
// light from the front and above, so relief, joints and bars read as shape.
struct Texel
{
    float height = 0;
    Color albedo;
    float alpha = 1;
    float shine = 0; // metal: a little specular
};

using namespace PartsAtlas;

struct Local
{
    float x, y; // pixels inside the region
    float u, v; // 0..1 across the region
};

// A wall of bricks in running bond; returns the distance into the brick
// (0 in the mortar) and the brick's id.
float BrickDistance(float x, float y, float w, float h, uint32_t& id)
{
    int row = int(std::floor(y / h));
    float shift = (row & 1) ? w * 0.5f : 0.0f;
    int col = int(std::floor((x + shift) / w));
    float lx = x + shift - float(col) * w, ly = y - float(row) * h;
    id = Hash(col, row, 0, 17);
    return std::min(std::min(lx, w - lx), std::min(ly, h - ly));
}

Color Soot(const Color& c, float u, float v, uint32_t seed)
{
    // Darkest where the flames lick: above the middle of the fire.
    float dx = (u - 0.5f) / 0.42f, dy = (v - 0.75f) / 0.9f;
    float plume = std::exp(-(dx * dx + dy * dy));
    float n = FbmPeriodic(u * 8, v * 4, 0.5f, Period3{8, 4, 4}, 4, seed);
    float soot = Clamp01(plume * (0.75f + 0.35f * n));
    return c.Rgb(1.0f - 0.85f * soot);
}

Texel RusticWall(const Local& l)
{
    const uint32_t seed = 301;
    float wx = FbmPeriodic(l.u * 6, l.v * 3, 0.5f, Period3{6, 3, 4}, 3, seed);
    CellSample c = CellularPeriodic(l.u * 14 + 0.4f * wx, l.v * 7 + 0.4f * wx, 14, 7, seed + 1, 0.9f);
    float joint = SmoothStep(0.02f, 0.16f, c.f2 - c.f1);
    float grain = FbmPeriodic(l.u * 90, l.v * 45, 1.5f, Period3{90, 45, 4}, 3, seed + 2);
    float tone = HashUnit(int(c.id & 0xffff), 0, 0, seed);
    Color stone = Lerp(Color(0.42f, 0.39f, 0.35f), Color(0.5f, 0.42f, 0.32f), tone).Rgb(0.75f + 0.25f * grain);
    Color mortar = Color(0.3f, 0.28f, 0.25f).Rgb(0.8f + 0.2f * grain);
    Texel t;
    t.height = joint * (0.6f + 0.4f * Clamp01(1.0f - c.f1)) + 0.05f * grain;
    t.albedo = Soot(Lerp(mortar, stone, joint), l.u, l.v, seed + 3);
    return t;
}

Texel BrickWall(const Local& l)
{
    const uint32_t seed = 401;
    uint32_t id;
    float d = BrickDistance(l.x, l.y, 128.0f, 44.0f, id);
    float grain = FbmPeriodic(l.u * 120, l.v * 60, 1.5f, Period3{120, 60, 4}, 3, seed);
    float tone = HashUnit(int(id & 0xffff), 1, 0, seed);
    Color brick = Lerp(Color(0.5f, 0.2f, 0.13f), Color(0.62f, 0.3f, 0.18f), tone);
    brick = Lerp(brick, Color(0.3f, 0.12f, 0.09f), SmoothStep(0.85f, 1.0f, tone)); // the odd overfired one
    brick = brick.Rgb(0.8f + 0.25f * grain);
    Color mortar = Color(0.55f, 0.52f, 0.47f).Rgb(0.85f + 0.2f * grain);
    float inBrick = SmoothStep(2.0f, 5.0f, d + 1.5f * grain);
    Texel t;
    t.height = inBrick * (0.8f + 0.1f * grain);
    t.albedo = Soot(Lerp(mortar, brick, inBrick), l.u, l.v, seed + 1);
    return t;
}

// A raised moulded frame around a panel, a medallion in its middle and a
// running leaf scroll between: the relief of a cast fireback.
Texel CastIronWall(const Local& l)
{
    const uint32_t seed = 501;
    float x = l.u * 2.0f - 1.0f, y = l.v * 2.0f - 1.0f; // -1..1 across the panel
    float ax = std::fabs(x), ay = std::fabs(y);
    float edge = std::min(1.0f - ax, (1.0f - ay) * 0.5f); // distance to the outer edge
    float h = 0.0f;
    // Frame: a broad raised border with a bead inside it.
    h += SmoothStep(0.0f, 0.02f, edge) * SmoothStep(0.1f, 0.085f, edge) * 0.8f;
    float bead = std::fabs(std::fmod(edge - 0.12f + 10.0f, 0.03f) - 0.015f);
    h += (edge > 0.11f && edge < 0.2f) ? 0.25f * (1.0f - bead / 0.015f) : 0.0f;
    // Medallion: rings and petals around the middle.
    float r = std::sqrt(x * x + 4.0f * y * y * 0.25f);
    float a = std::atan2(y, x);
    float rings = SmoothStep(0.33f, 0.32f, r) * SmoothStep(0.28f, 0.29f, r);
    float petals = SmoothStep(0.27f, 0.1f, r) * (0.5f + 0.5f * std::cos(a * 12.0f)) * SmoothStep(0.03f, 0.08f, r);
    float boss = SmoothStep(0.07f, 0.0f, r);
    h += 0.7f * rings + 0.5f * petals + 0.8f * boss;
    // Leaf scroll in the field between frame and medallion.
    float field = SmoothStep(0.2f, 0.24f, edge) * SmoothStep(0.36f, 0.42f, r);
    float scroll = std::sin(x * 18.0f + 2.0f * std::sin(y * 9.0f)) * std::cos(y * 14.0f - 1.5f * std::cos(x * 7.0f));
    h += field * 0.35f * SmoothStep(0.3f, 0.8f, scroll);
    float pitting = FbmPeriodic(l.u * 200, l.v * 100, 0.5f, Period3{200, 100, 4}, 2, seed);
    Texel t;
    t.height = h + 0.03f * pitting;
    t.albedo = Soot(Color(0.27f, 0.27f, 0.28f).Rgb(0.9f + 0.15f * pitting + 0.25f * h), l.u, l.v, seed + 1);
    t.shine = 0.5f;
    return t;
}

// The room around the hearth has no light but the fire's: the surround is
// lit warm along the opening, most near the fire at the arch's feet, and
// falls off quickly outwards and up towards the crown.
Color Firelit(const Color& albedo, const Local& l)
{
    const float nearFire = 1.0f - 0.45f * std::sin(l.u * kPi);
    const float light = 0.22f + 0.78f * std::exp(-3.0f * l.v) * nearFire;
    return albedo.Tint(Color(1.0f, 0.74f, 0.52f)).Rgb(light);
}

Texel Arch(HearthStyle style, const Local& l)
{
    Texel t;
    float grain = FbmPeriodic(l.u * 160, l.v * 40, 2.5f, Period3{160, 40, 4}, 3, 601);
    if (style == HearthStyle::Rustic)
    {
        // Voussoirs: one ring of rough stones, joints across the band.
        float w = FbmPeriodic(l.u * 4, l.v * 2, 3.5f, Period3{4, 2, 4}, 3, 602);
        CellSample c = CellularPeriodic(l.u * 11 + 0.25f * w, l.v * 0.6f + 0.3f, 11, 1, 603, 0.6f);
        float joint = SmoothStep(0.02f, 0.1f, c.f2 - c.f1);
        float tone = HashUnit(int(c.id & 0xffff), 0, 0, 603);
        // Weathered fieldstone, grey-brown, with dark joints.
        Color stone = Lerp(Color(0.4f, 0.37f, 0.33f), Color(0.46f, 0.39f, 0.31f), tone).Rgb(0.75f + 0.3f * grain);
        t.height = joint * (0.7f + 0.3f * std::sin(l.v * kPi)) + 0.06f * grain;
        t.albedo = Firelit(Lerp(Color(0.16f, 0.15f, 0.13f), stone, joint), l);
        // The outer edge is ragged, each stone standing out on its own.
        float outer = 0.9f + 0.08f * (tone - 0.5f) + 0.03f * w;
        t.alpha = SmoothStep(outer + 0.01f, outer - 0.01f, l.v) * (joint > 0.2f || l.v < 0.85f ? 1.0f : 0.0f);
    }
    else if (style == HearthStyle::Traditional)
    {
        // Two rings of soldier bricks, standing across the band.
        uint32_t id;
        float d = BrickDistance(l.y * 0.3f + 3000.0f, l.x, 76.0f, 48.0f, id);
        float tone = HashUnit(int(id & 0xffff), 1, 0, 604);
        Color brick = Lerp(Color(0.55f, 0.22f, 0.14f), Color(0.66f, 0.32f, 0.19f), tone).Rgb(0.8f + 0.25f * grain);
        float inBrick = SmoothStep(1.5f, 4.0f, d * 0.8f + grain);
        t.height = inBrick * 0.8f;
        t.albedo = Firelit(Lerp(Color(0.5f, 0.47f, 0.42f), brick, inBrick), l);
    }
    else
    {
        // Cast-iron surround: a bead on the inner edge, a leaf scroll on the
        // face, a stepped moulding on the outer edge.
        float v = l.v, h = 0.0f;
        float beads = std::fabs(std::sin(l.u * kPi * 110.0f));
        h += (v < 0.12f) ? SmoothStep(0.0f, 0.04f, v) * (0.5f + 0.4f * beads) : 0.0f;
        float scroll = std::sin(l.u * kPi * 36.0f + 2.5f * std::sin(v * kPi * 2.0f)) *
                       std::sin(v * kPi * 3.0f + 1.5f * std::cos(l.u * kPi * 18.0f));
        h += (v > 0.16f && v < 0.72f) ? 0.25f + 0.35f * SmoothStep(0.2f, 0.8f, scroll) : 0.0f;
        h += (v > 0.76f) ? 0.5f + 0.3f * SmoothStep(0.76f, 0.85f, v) - 0.3f * SmoothStep(0.9f, 0.98f, v) : 0.0f;
        t.height = h + 0.02f * grain;
        t.albedo = Color(0.22f, 0.22f, 0.23f).Rgb(0.85f + 0.4f * h + 0.1f * grain);
        t.shine = 0.6f;
    }
    return t;
}

Texel GrateFront(HearthStyle style, const Local& l)
{
    Texel t;
    float grain = FbmPeriodic(l.u * 200, l.v * 25, 4.5f, Period3{200, 25, 4}, 3, 701);
    const float pitch = style == HearthStyle::Rustic ? 96.0f : 64.0f;
    float half = style == HearthStyle::Rustic ? 16.0f + 3.0f * grain : 12.0f;
    float dx = std::fabs(std::fmod(l.x, pitch) - pitch * 0.5f);
    float barAcross = dx / half; // 0 at the bar's middle, 1 at its edge
    // Rails along the top and the bottom.
    float rail = std::min(std::fabs(l.v - 0.1f), std::fabs(l.v - 0.9f)) / 0.06f;
    float h = 0.0f, cover = 0.0f;
    if (barAcross < 1.0f && l.v > 0.04f && l.v < 0.96f)
    {
        h = std::sqrt(1.0f - barAcross * barAcross);
        cover = 1.0f;
    }
    if (rail < 1.0f)
    {
        h = std::max(h, 0.8f * std::sqrt(1.0f - rail * rail));
        cover = 1.0f;
    }
    if (style == HearthStyle::Victorian)
    {
        // A ball finial on each bar just under the top rail.
        float fy = (l.v - 0.24f) * 256.0f, fx = std::fmod(l.x, pitch) - pitch * 0.5f;
        float r = std::sqrt(fx * fx + fy * fy) / 20.0f;
        if (r < 1.0f)
        {
            h = std::max(h, 1.2f * std::sqrt(1.0f - r * r));
            cover = 1.0f;
        }
    }
    t.alpha = cover;
    t.height = h * 0.6f + 0.05f * grain * cover;
    Color iron = style == HearthStyle::Rustic ? Color(0.2f, 0.16f, 0.13f) : Color(0.13f, 0.13f, 0.14f);
    t.albedo = iron.Rgb(0.85f + 0.3f * grain);
    t.shine = style == HearthStyle::Rustic ? 0.2f : 0.6f;
    return t;
}

Texel Metal(HearthStyle style, const Local& l)
{
    Texel t;
    float grain = FbmPeriodic(l.u * 64, l.v * 8, 5.5f, Period3{64, 8, 4}, 4, 801);
    float rust = style == HearthStyle::Rustic
                     ? SmoothStep(0.0f, 0.5f, FbmPeriodic(l.u * 16, l.v * 2, 6.5f, Period3{16, 2, 4}, 4, 802))
                     : 0.0f;
    Color iron = style == HearthStyle::Rustic ? Color(0.18f, 0.15f, 0.13f) : Color(0.13f, 0.13f, 0.14f);
    t.albedo = Lerp(iron.Rgb(0.85f + 0.3f * grain), Color(0.35f, 0.17f, 0.08f), rust * 0.7f);
    t.height = 0.1f * grain;
    t.shine = style == HearthStyle::Rustic ? 0.2f : 0.6f;
    return t;
}

Texel TexelAt(HearthStyle style, int x, int y)
{
    auto local = [&](const Rect& r) {
        return Local{float(x - r.x) + 0.5f, float(y - r.y) + 0.5f, (float(x - r.x) + 0.5f) / r.width,
                     (float(y - r.y) + 0.5f) / r.height};
    };
    if (y < kArch.y)
    {
        Local l = local(kBackWall);
        return style == HearthStyle::Rustic        ? RusticWall(l)
               : style == HearthStyle::Traditional ? BrickWall(l)
                                                   : CastIronWall(l);
    }
    if (y < kGrateFront.y)
        return Arch(style, local(kArch));
    if (y < kMetal.y)
        return GrateFront(style, local(kGrateFront));
    return Metal(style, local(kMetal));
}
} // namespace

Raster MakeHearthParts(HearthStyle style)
{
    std::vector<Texel> texels(size_t(kSize) * kSize);
    ParallelFor(kSize, [&](int y) {
        for (int x = 0; x < kSize; ++x)
            texels[size_t(y) * kSize + x] = TexelAt(style, x, y);
    });

    // Light from the front, above and a little to the left. Normals come
    // from height differences inside the same region only, so one region's
    // relief does not bleed into the next.
    const float lx = -0.35f, ly = -0.55f, lz = 0.76f;
    const int regionTop[] = {kBackWall.y, kArch.y, kGrateFront.y, kMetal.y, kSize};
    Raster out(kSize, kSize);
    ParallelFor(kSize, [&](int y) {
        int top = 0, bottom = kSize - 1;
        for (int i = 0; i < 4; ++i)
            if (y >= regionTop[i] && y < regionTop[i + 1])
            {
                top = regionTop[i];
                bottom = regionTop[i + 1] - 1;
            }
        for (int x = 0; x < kSize; ++x)
        {
            const Texel& t = texels[size_t(y) * kSize + x];
            auto hAt = [&](int sx, int sy) {
                sx = std::min(std::max(sx, 0), kSize - 1);
                sy = std::min(std::max(sy, top), bottom);
                return texels[size_t(sy) * kSize + sx].height;
            };
            const float strength = 6.0f;
            float nx = (hAt(x - 1, y) - hAt(x + 1, y)) * strength;
            float ny = (hAt(x, y - 1) - hAt(x, y + 1)) * strength;
            float len = std::sqrt(nx * nx + ny * ny + 1.0f);
            float ndl = std::max(0.0f, (nx * lx + ny * ly + lz) / len);
            float spec = t.shine * std::pow(ndl, 24.0f) * 0.35f;
            float light = 0.35f + 0.8f * ndl;
            Color c(t.albedo.r * light + spec, t.albedo.g * light + spec, t.albedo.b * light + spec, t.alpha);
            out.At(x, y) = c;
        }
    });
    return out;
}

} // namespace FireContent
