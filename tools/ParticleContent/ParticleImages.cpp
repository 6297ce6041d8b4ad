#include "ParticleImages.h"

#include "FireColor.h"
#include "Noise.h"

#include <cmath>

namespace FireContent
{

namespace
{
// Radius 0 at the centre, 1 at the middle of each edge.
float Radius(int x, int y, int size)
{
    const float half = 0.5f * float(size);
    const float dx = (float(x) + 0.5f - half) / half;
    const float dy = (float(y) + 0.5f - half) / half;
    return std::sqrt(dx * dx + dy * dy);
}

// Draws the sprite centred at (cx, cy), size pixels wide, each covered pixel
// combined with the tinted sprite colour and its alpha by blend.
template <class Blend>
void DrawSprite(Raster& target, const Raster& sprite, float cx, float cy, float size, const Color& tint, Blend blend)
{
    const int x0 = int(std::floor(cx - size * 0.5f)), y0 = int(std::floor(cy - size * 0.5f));
    const int extent = int(std::ceil(size)) + 1;
    for (int y = y0; y < y0 + extent; ++y)
        for (int x = x0; x < x0 + extent; ++x)
        {
            if (x < 0 || y < 0 || x >= target.Width() || y >= target.Height())
                continue;
            const float u = (float(x) + 0.5f - (cx - size * 0.5f)) / size;
            const float v = (float(y) + 0.5f - (cy - size * 0.5f)) / size;
            if (u < 0 || v < 0 || u >= 1 || v >= 1)
                continue;
            const Color& s = sprite.At(int(u * sprite.Width()), int(v * sprite.Height()));
            blend(target.At(x, y), Color(s.r * tint.r, s.g * tint.g, s.b * tint.b), s.a * tint.a);
        }
}

// Colour times alpha added to the picture, as SRCALPHA / ONE blending does.
void AddSprite(Raster& target, const Raster& sprite, float cx, float cy, float size, const Color& tint)
{
    DrawSprite(target, sprite, cx, cy, size, tint, [](Color& d, const Color& c, float a) {
        d.r += c.r * a;
        d.g += c.g * a;
        d.b += c.b * a;
    });
}

// Blended over the picture by alpha, as SRCALPHA / INVSRCALPHA does.
void BlendSprite(Raster& target, const Raster& sprite, float cx, float cy, float size, const Color& tint)
{
    DrawSprite(target, sprite, cx, cy, size, tint, [](Color& d, const Color& c, float a) {
        d.r = Lerp(d.r, c.r, a);
        d.g = Lerp(d.g, c.g, a);
        d.b = Lerp(d.b, c.b, a);
    });
}
} // namespace

Raster MakeSparkSprite(int size)
{
    Raster out(size, size);
    // The core burns out to yellow-white; the blackbody hue alone would
    // leave it orange at the temperature of burning wood.
    const Color core = Lerp(BlackbodyHue(2600.0f), Color(1.0f, 0.97f, 0.88f), 0.7f);
    const Color halo = BlackbodyHue(1350.0f);  // deep orange
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float r = Radius(x, y, size);
            const float hot = std::exp(-(r / 0.13f) * (r / 0.13f));
            const float glow = std::exp(-(r / 0.38f) * (r / 0.38f));
            // Fades to zero before the rim, so no quad edge ever shows.
            const float rim = 1.0f - SmoothStep(0.55f, 0.95f, r);
            const float light = Clamp01((hot + 0.45f * glow) * rim);
            const float heat = Clamp01(1.8f * hot);
            Color c = Lerp(halo, core, heat);
            out.At(x, y) = Color(Clamp01(c.r), Clamp01(c.g), Clamp01(c.b), light);
        }
    return out;
}

Raster MakeSmokePuff(int size, uint32_t seed)
{
    Raster out(size, size);
    Period3 period;
    period.x = period.y = period.z = 64;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float fx = float(x) / float(size), fy = float(y) / float(size);
            // Billows: the noise warps the radius as well as the density, so
            // the outline is ragged rather than a clean disc.
            const float warp = FbmPeriodic(fx * 3.0f, fy * 3.0f, 0.5f, period, 4, seed);
            const float r = Radius(x, y, size) * (1.0f + 0.28f * warp);
            const float body = 1.0f - SmoothStep(0.15f, 0.92f, r);
            const float billow = FbmPeriodic(fx * 5.0f + 11.0f, fy * 5.0f + 7.0f, 2.5f, period, 5, seed + 1);
            const float density = Clamp01(body * (0.45f + 0.95f * billow));
            const float alpha = 0.42f * density * density * (3.0f - 2.0f * density);
            // Denser parts shade a little darker; thin wisps catch more light.
            const float grey = 0.60f - 0.12f * density + 0.05f * billow;
            out.At(x, y) = Color(grey * 1.02f, grey, grey * 0.97f, alpha);
        }
    return out;
}

Raster PreviewSparks(const Raster& spark, int width, int height)
{
    Raster out(width, height, Color(0.015f, 0.012f, 0.012f, 1));
    // A glow of embers at the foot, as the hearth would show.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float dx = (float(x) - 0.5f * width) / (0.45f * width);
            const float dy = (float(height - y)) / (0.18f * height);
            const float g = std::exp(-(dx * dx + dy * dy));
            out.At(x, y) = out.At(x, y) + FireLight(0.55f * g, 0.6f) * 0.5f;
        }
    Rng rng(7);
    for (int i = 0; i < 70; ++i)
    {
        // Born at the fire, rising while slowing, drifting sideways, cooling
        // from orange-white to dull red as they age.
        const float age = rng.Unit();
        const float x = width * (0.5f + 0.18f * (rng.Unit() * 2 - 1)) + width * 0.12f * std::sin(age * 4 + i);
        const float y = height * (0.92f - 0.8f * (1 - (1 - age) * (1 - age)));
        const float size = (6.0f + 5.0f * rng.Unit()) * (1.0f - 0.6f * age);
        const Color tint = Lerp(Color(1, 1, 1, 1), Color(1.0f, 0.35f, 0.12f, 0.55f), age);
        AddSprite(out, spark, x, y, size, tint);
    }
    return out;
}

Raster PreviewSmoke(const Raster& puff, int width, int height)
{
    Raster out(width, height, Color(0.035f, 0.03f, 0.03f, 1));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Firelight on the chimney, strongest at its foot.
            const float dx = (float(x) - 0.5f * width) / (0.6f * width);
            const float dy = float(height - y) / (0.35f * height);
            out.At(x, y) = out.At(x, y) + FireLight(0.5f * std::exp(-(dx * dx + dy * dy)), 0.7f) * 0.45f;
        }
    Rng rng(11);
    for (int i = 0; i < 18; ++i)
    {
        // Older puffs stand higher, wider and fainter.
        const float age = float(i) / 18.0f;
        const float x = width * (0.5f + 0.07f * (rng.Unit() * 2 - 1)) + width * 0.1f * std::sin(age * 5.0f);
        const float y = height * (0.9f - 0.85f * age);
        const float size = width * (0.22f + 0.45f * age);
        const float fade = age < 0.1f ? age / 0.1f : 1.0f - 0.9f * age;
        // Lit by the fire near its foot, grey above.
        const float warm = std::exp(-age * 4.0f);
        const Color tint(1.0f + 0.5f * warm, 1.0f + 0.15f * warm, 1.0f - 0.1f * warm, fade);
        BlendSprite(out, puff, x, y, size, tint);
    }
    return out;
}

} // namespace FireContent
