#include "LogImages.h"

#include "EmberImages.h"
#include "FireColor.h"
#include "Noise.h"
#include "Parallel.h"

#include <cmath>

namespace FireContent
{

namespace
{
const uint32_t kSeed = 9907;

struct Surface
{
    Color color;
    float opacity = 1.0f;
    float glow = 0.0f; // how much the lava layer shows here
};

// Char on burnt wood splits into blocks ("alligatoring"); the cracks between
// them are where the hot wood inside shows.
struct CharBlocks
{
    float crack;  // 1 on a crack line, 0 inside a block
    float block;  // 0..1, a random tone per block
    float dome;   // 1 at a block's middle
};

CharBlocks Alligator(float x, float y, int periodX, int periodY, uint32_t seed)
{
    float wx = FbmPeriodic(x * 0.5f, y * 0.5f, 0.5f, Period3{periodX / 2, periodY / 2, 4}, 3, seed);
    float wy = FbmPeriodic(x * 0.5f, y * 0.5f, 2.5f, Period3{periodX / 2, periodY / 2, 4}, 3, seed + 1);
    CellSample c = CellularPeriodic(x + 0.45f * wx, y + 0.45f * wy, periodX, periodY, seed + 2, 0.8f);
    CharBlocks b;
    b.crack = SmoothStep(0.14f, 0.02f, c.f2 - c.f1);
    b.block = HashUnit(int(c.id & 0xffff), 0, 0, seed);
    // Char blocks are flat with rounded edges, not domes.
    b.dome = SmoothStep(0.05f, 0.35f, c.f2 - c.f1);
    return b;
}

Color CharColor(const CharBlocks& b, float grain)
{
    // Block tops catch the firelight with the grey sheen of charcoal, in
    // streaks along the grain rather than evenly.
    Color c(0.055f, 0.048f, 0.044f);
    c = c.Rgb(0.7f + 0.4f * b.block + 0.3f * grain);
    float sheen = b.dome * Clamp01(0.3f + 0.5f * b.block + 0.8f * grain);
    c = c + Color(0.11f, 0.1f, 0.09f, 0.0f) * sheen;
    // The crack floor: dark, with the deep red of wood still glowing.
    return Lerp(c, Color(0.16f, 0.035f, 0.01f), b.crack * 0.85f);
}

// How the firelight falls on a round log at an angle round it (0 at the
// back, a quarter turn on top, half a turn facing the room). The scene has
// no lights, so the roundness is in the bark itself: the flames above light
// the top and the side towards the room, the sides turn dark towards the
// outline, and the embers below light the underside red.
struct LogLight
{
    float light;     // the flames' light on the char
    float ash;       // how much the surface faces up, where ash settles
    float underglow; // how much it faces the embers
};

LogLight LightAround(float angle)
{
    // The room sees the log from the front and a little above.
    const float toViewer = kPi - 0.23f;
    const float facing = std::cos(angle - toViewer);
    const float up = std::sin(angle);
    LogLight l;
    l.light = 0.3f + 0.7f * std::pow(Clamp01(0.15f + 0.85f * facing), 0.8f) * (0.75f + 0.25f * Clamp01(up + 0.3f));
    l.ash = SmoothStep(0.35f, 0.95f, up);
    l.underglow = SmoothStep(0.0f, 0.8f, -up);
    return l;
}

Surface Bark(float u, float v)
{
    // v runs once round the log; the light depends on where it faces.
    const LogLight light = LightAround(v * 2.0f * kPi);
    float grain = FbmPeriodic(u * 40, v * 40, 1.5f, Period3{40, 40, 4}, 3, kSeed + 11);
    float wobble = FbmPeriodic(u * 8, v * 8, 4.5f, Period3{8, 8, 4}, 3, kSeed + 15);
    CellSample plate = CellularPeriodic(u * 9 + 0.3f * wobble, v * 20 + 0.6f * wobble, 9, 20, kSeed + 10, 0.9f);
    float furrow = SmoothStep(0.0f, 0.35f, plate.f2 - plate.f1);
    float tone = HashUnit(int(plate.id & 0xffff), 0, 0, kSeed);
    // What bark is left is scorched dark brown, not the pale of fresh wood.
    Color bark = Lerp(Color(0.12f, 0.075f, 0.045f), Color(0.16f, 0.1f, 0.06f), tone);
    bark = bark.Rgb((0.35f + 0.65f * furrow) * (0.85f + 0.25f * grain));

    // A burning log is charred almost all over, the odd patch of bark aside.
    float charAmount = SmoothStep(-0.6f, -0.1f, FbmPeriodic(u * 3, v * 2, 3.5f, Period3{3, 2, 4}, 3, kSeed + 12));
    CharBlocks blocks = Alligator(u * 26, v * 12, 26, 12, kSeed + 13);
    Color charred = CharColor(blocks, grain);
    Color c = Lerp(bark, charred, charAmount).Rgb(light.light);

    // White-grey ash lies on the block tops where the log faces up.
    float ashNoise = FbmPeriodic(u * 14, v * 10, 6.5f, Period3{14, 10, 4}, 3, kSeed + 17);
    float ash = light.ash * charAmount * blocks.dome * SmoothStep(-0.1f, 0.45f, ashNoise + 0.3f * blocks.block);
    c = Lerp(c, Color(0.42f, 0.4f, 0.38f).Rgb(0.8f + 0.3f * grain), 0.75f * ash);
    // The embers' red light on the underside.
    c = c + Color(0.2f, 0.045f, 0.01f, 0.0f) * (light.underglow * (0.5f + 0.5f * blocks.dome));

    Surface s;
    s.color = c;
    // Only some cracks are deep enough to show the glow, more of them low
    // down where the embers heat the log and none under ash; the lava layer
    // doubles what it adds, so the mask stays well below full.
    float deep = SmoothStep(0.05f, 0.45f, FbmPeriodic(u * 10, v * 8, 9.5f, Period3{10, 8, 4}, 3, kSeed + 14));
    float heat = 0.45f + 0.55f * light.underglow + 0.2f * (1.0f - light.ash);
    s.glow = 0.75f * blocks.crack * charAmount * deep * Clamp01(heat) * (1.0f - ash);
    return s;
}

Surface EndGrain(float u, float v, int index)
{
    const uint32_t seed = kSeed + 40 + uint32_t(index) * 7;
    // The pith sits a little off centre, as it does in real trunks.
    float cx = 0.5f + 0.06f * (HashUnit(index, 1, 0, seed) - 0.5f);
    float cy = 0.5f + 0.06f * (HashUnit(index, 2, 0, seed) - 0.5f);
    float dx = (u - cx) * 2, dy = (v - cy) * 2;
    float r = std::sqrt(dx * dx + dy * dy);
    float angle = std::atan2(dy, dx);
    float wobble = FbmPeriodic(dx * 3 + 8, dy * 3 + 8, 0.5f, Period3{64, 64, 4}, 3, seed);
    float rim = 0.93f + 0.03f * wobble;

    Surface s;
    s.opacity = SmoothStep(rim + 0.02f, rim - 0.01f, r);
    // Growth rings: sharp dark late-wood lines on a lighter ground.
    float rings = r * (14.0f + 4.0f * HashUnit(index, 3, 0, seed)) + 0.8f * wobble;
    float late = std::pow(0.5f + 0.5f * std::cos(rings * 2.0f * kPi), 8.0f);
    float grain = FbmPeriodic(u * 30, v * 30, 2.5f, Period3{30, 30, 4}, 3, seed + 1);
    // Sawn ends in a fire are scorched dark brown, never fresh wood.
    Color wood = Color(0.2f, 0.12f, 0.065f).Rgb(0.85f - 0.35f * late + 0.15f * grain);

    // Radial checks open as the wood dries in the heat.
    float check = 0.0f;
    for (int k = 0; k < 5; ++k)
    {
        float a = 2.0f * kPi * HashUnit(index, 10 + k, 0, seed);
        float d = std::remainder(angle - a + 0.15f * wobble, 2.0f * kPi);
        float width = 0.05f * r * HashUnit(index, 20 + k, 0, seed) + 0.01f;
        float reach = 0.35f + 0.6f * HashUnit(index, 30 + k, 0, seed);
        check = std::max(check, SmoothStep(width, 0.0f, std::fabs(d) * r) * SmoothStep(rim - reach, rim, r + 0.1f));
    }
    // Charred from the bark inwards; the bark itself a dark band.
    float charAmount = SmoothStep(rim - 0.6f, rim - 0.1f, r + 0.08f * grain);
    Color charred = Color(0.07f, 0.055f, 0.045f).Rgb(0.8f + 0.4f * grain);
    Color c = Lerp(wood, charred, charAmount);
    c = Lerp(c, Color(0.1f, 0.07f, 0.05f).Rgb(0.7f + 0.5f * grain), SmoothStep(rim - 0.1f, rim - 0.05f, r));
    s.color = Lerp(c, Color(0.14f, 0.03f, 0.01f), check * 0.9f);
    s.glow = Clamp01(check * (0.4f + 0.6f * charAmount) + 0.6f * charAmount * std::pow(late, 0.5f) * (r < rim - 0.1f));
    return s;
}

Surface Charcoal(float u, float v)
{
    CharBlocks blocks = Alligator(u * 28, v * 7, 28, 7, kSeed + 60);
    float grain = FbmPeriodic(u * 60, v * 15, 0.5f, Period3{60, 15, 4}, 3, kSeed + 61);
    Surface s;
    s.color = CharColor(blocks, grain);
    s.glow = blocks.crack;
    return s;
}

bool Inside(const LogAtlas::Rect& r, int x, int y, float& u, float& v)
{
    if (x < r.x || y < r.y || x >= r.x + r.width || y >= r.y + r.height)
        return false;
    u = (float(x - r.x) + 0.5f) / float(r.width);
    v = (float(y - r.y) + 0.5f) / float(r.height);
    return true;
}

Surface WoodAt(int x, int y)
{
    float u = 0, v = 0;
    if (Inside(LogAtlas::kBark, x, y, u, v))
        return Bark(u, v);
    // Below the bark its first rows again, so filtering across the seam at
    // the back of a log stays in the bark.
    if (Inside(LogAtlas::kBarkMargin, x, y, u, v))
        return Bark(u, (float(y - LogAtlas::kBarkMargin.y) + 0.5f) / float(LogAtlas::kBark.height));
    for (int i = 0; i < 4; ++i)
        if (Inside(LogAtlas::kEndGrain[i], x, y, u, v))
            return EndGrain(u, v, i);
    Inside(LogAtlas::kCharcoal, x, y, u, v);
    return Charcoal(u, v);
}
} // namespace

Raster MakeLogAtlas()
{
    using namespace LogAtlas;
    Raster out(kSize, kSize);
    ParallelFor(kMaskOffsetY, [&](int y) {
        for (int x = 0; x < kSize; ++x)
        {
            Surface s = WoodAt(x, y);
            out.At(x, y) = s.color.WithAlpha(s.opacity);
            // The mask half repeats the colour, so filtering across a
            // region's edge stays in the same wood.
            float glow = s.glow * s.opacity;
            float u = 0, v = 0;
            if (Inside(kEmberMask, x, y + kMaskOffsetY, u, v))
                glow = EmberGlow(u, v);
            out.At(x, y + kMaskOffsetY) = s.color.WithAlpha(Clamp01(glow));
        }
    });
    return out;
}

} // namespace FireContent
