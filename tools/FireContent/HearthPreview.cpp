#include "HearthPreview.h"

#include "HearthPartImages.h"
#include "LogImages.h"

#include <cmath>
#include <cstdio>

namespace FireContent
{

namespace
{
const int kWidth = 1024, kHeight = 640;

struct Place
{
    const char* name;
    float x, y, w, h;
};
const Place kFlames[] = {{"fb02_10.dds", 230, 250, 300, 300}, {"fb01_00.dds", 380, 180, 360, 360},
                         {"fb03_30.dds", 560, 260, 280, 280}, {"fb01_40.dds", 300, 300, 240, 240},
                         {"fs01_05.dds", 180, 420, 70, 140},  {"fs02_12.dds", 760, 400, 80, 160},
                         {"fs03_20.dds", 640, 430, 60, 120},  {"fs01_25.dds", 330, 440, 60, 120}};

Color Sample(const Raster& r, float u, float v)
{
    return r.SampleWrapped(u * r.Width() - 0.5f, v * r.Height() - 0.5f);
}

// Draws `src` (a sub-rectangle in 0..1 units) into the box, blended by alpha
// or added as light (colour x alpha x tint).
void Blit(Raster& dst, const Raster& src, float x0, float y0, float w, float h, bool additive,
          const Color& tint = Color(1, 1, 1))
{
    for (int y = std::max(0, int(y0)); y < std::min(kHeight, int(y0 + h)); ++y)
        for (int x = std::max(0, int(x0)); x < std::min(kWidth, int(x0 + w)); ++x)
        {
            Color s = Sample(src, (x + 0.5f - x0) / w, (y + 0.5f - y0) / h);
            Color& d = dst.At(x, y);
            if (additive)
                d = Color(d.r + s.r * s.a * tint.r, d.g + s.g * s.a * tint.g, d.b + s.b * s.a * tint.b);
            else
                d = Lerp(d, s.WithAlpha(1), s.a);
        }
}

void DrawLog(Raster& dst, const Raster& atlas, const Raster& lava, float cx, float cy, float length, float radius,
             float slope, float textureShift)
{
    const float maskShift = float(LogAtlas::kMaskOffsetY) / LogAtlas::kSize;
    const float barkHeight = float(LogAtlas::kBark.height) / LogAtlas::kSize;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            float along = (x - cx) / length + 0.5f;
            float across = (y - (cy + (x - cx) * slope)) / radius; // -1 top .. 1 bottom
            if (along < 0 || along > 1 || std::fabs(across) >= 1)
                continue;
            // The visible half of the cylinder: the bark's v is the way a
            // point faces, a quarter turn on top, half a turn towards the
            // room, and the image carries the light for it.
            float around = 0.5f + std::asin(across) / kPi * 0.5f;
            float u = along * 0.6f + textureShift, v = around * barkHeight;
            Color c = Sample(atlas, u, v);
            Color glowMask = Sample(atlas, u, v + maskShift);
            Color hot = Sample(lava, u * 6, around * 2);
            // The lava layer adds lava x lava x 2 where the mask is open.
            float k = glowMask.a * 2.0f;
            dst.At(x, y) = Color(c.r + hot.r * hot.r * k, c.g + hot.g * hot.g * k, c.b + hot.b * hot.b * k);
        }
}
} // namespace

bool HearthPreviewUses(const std::string& name)
{
    if (name == "Carbons01.dds" || name == "Main01.dds" || name == "lava01.dds" || name.rfind("Parts_", 0) == 0)
        return true;
    for (const Place& p : kFlames)
        if (name == p.name)
            return true;
    return false;
}

Raster MakeHearthPreview(const std::function<const Raster*(const std::string&)>& image, int style)
{
    Raster out(kWidth, kHeight, Color(0.03f, 0.03f, 0.03f));
    char partsName[32];
    std::snprintf(partsName, sizeof(partsName), "Parts_%02d.dds", style + 1);
    const Raster* parts = image(partsName);
    const Raster* embers = image("Carbons01.dds");
    const Raster* atlas = image("Main01.dds");
    const Raster* lava = image("lava01.dds");
    if (!parts || !embers || !atlas || !lava)
        return out;

    // Back wall, lit by the fire: brighter and warmer near it.
    const PartsAtlas::Rect& wall = PartsAtlas::kBackWall;
    for (int y = 0; y < 520; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            Color c = Sample(*parts, (x + 0.5f) / kWidth * wall.width / PartsAtlas::kSize,
                             (y + 0.5f) / 520.0f * wall.height / PartsAtlas::kSize);
            float dx = (x - 512.0f) / 420.0f, dy = (y - 470.0f) / 330.0f;
            float light = 0.25f + 0.75f * std::exp(-(dx * dx + dy * dy));
            out.At(x, y) = c.Tint(Color(1.0f, 0.78f, 0.55f)).Rgb(light);
        }

    Blit(out, *embers, 92, 430, 840, 210, false);
    DrawLog(out, *atlas, *lava, 520, 505, 640, 38, -0.04f, 0.0f);
    DrawLog(out, *atlas, *lava, 470, 535, 560, 34, 0.06f, 0.3f);

    // Flames as the renderer draws them: colour x alpha, added to what is
    // behind (the effect of a flame's material leaves its colour unscaled).
    const Color tfactor(1.0f, 1.0f, 1.0f);
    for (const Place& p : kFlames)
        if (const Raster* f = image(p.name))
            Blit(out, *f, p.x, p.y, p.w, p.h, true, tfactor);
    return out;
}

} // namespace FireContent
