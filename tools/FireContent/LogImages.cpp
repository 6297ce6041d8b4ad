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

Surface Bark(float u, float v)
{
    // Bark plates, long along the log, split by deep furrows.
    float grain = FbmPeriodic(u * 40, v * 40, 1.5f, Period3{40, 40, 4}, 3, kSeed + 11);
    float wobble = FbmPeriodic(u * 8, v * 8, 4.5f, Period3{8, 8, 4}, 3, kSeed + 15);
    CellSample plate = CellularPeriodic(u * 9 + 0.3f * wobble, v * 20 + 0.6f * wobble, 9, 20, kSeed + 10, 0.9f);
    float furrow = SmoothStep(0.0f, 0.35f, plate.f2 - plate.f1);
    float fibres = FbmPeriodic(u * 6, v * 90, 2.5f, Period3{6, 90, 4}, 3, kSeed + 16);
    float tone = HashUnit(int(plate.id & 0xffff), 0, 0, kSeed);
    Color bark = Lerp(Color(0.25f, 0.18f, 0.12f), Color(0.3f, 0.25f, 0.19f), tone);
    bark = bark.Rgb((0.25f + 0.75f * furrow) * (0.8f + 0.25f * fibres + 0.15f * grain));

    // Most of the bark is charred, in patches.
    float charAmount = SmoothStep(-0.35f, 0.15f, FbmPeriodic(u * 3, v * 2, 3.5f, Period3{3, 2, 4}, 3, kSeed + 12));
    CharBlocks blocks = Alligator(u * 26, v * 6, 26, 6, kSeed + 13);
    Color charred = CharColor(blocks, grain);

    Surface s;
    s.color = Lerp(bark, charred, charAmount);
    // Only some cracks are deep enough to show the glow; the lava layer
    // doubles what it adds, so the mask stays well below full.
    float deep = SmoothStep(-0.25f, 0.3f, FbmPeriodic(u * 10, v * 4, 9.5f, Period3{10, 4, 4}, 3, kSeed + 14));
    s.glow = 0.8f * blocks.crack * charAmount * deep;
    return s;
}

Surface SplitFace(float u, float v)
{
    // Fibres: fine lines along the log, with the odd darker streak.
    float fibre = FbmPeriodic(u * 3, v * 60, 0.5f, Period3{3, 60, 4}, 4, kSeed + 20);
    float streak = FbmPeriodic(u * 1.5f, v * 10, 5.5f, Period3{2, 10, 4}, 2, kSeed + 21);
    // Torn fibres: thin dark lines where the split ran along the grain.
    float tear = std::pow(1.0f - std::fabs(FbmPeriodic(u * 4, v * 24, 8.5f, Period3{4, 24, 4}, 3, kSeed + 24)), 12.0f);
    Color wood = Color(0.5f, 0.34f, 0.2f).Rgb((0.75f + 0.5f * fibre + 0.2f * streak) * (1.0f - 0.6f * tear));

    // Charred from the edges in, where the flames have reached it.
    float edge = std::min(v, 1.0f - v);
    float charNoise = FbmPeriodic(u * 6, v * 3, 7.5f, Period3{6, 3, 4}, 3, kSeed + 22);
    float charAmount = SmoothStep(0.45f, 0.05f, edge + 0.25f * charNoise);
    CharBlocks blocks = Alligator(u * 40, v * 4, 40, 4, kSeed + 23);
    Color charred = CharColor(blocks, fibre);
    // Scorched brown between raw wood and char.
    Color scorched = Color(0.2f, 0.1f, 0.05f).Rgb(0.8f + 0.3f * fibre);
    Color c = Lerp(wood, scorched, SmoothStep(0.0f, 0.5f, charAmount));
    Surface s;
    s.color = Lerp(c, charred, SmoothStep(0.4f, 1.0f, charAmount));
    s.glow = 0.6f * blocks.crack * SmoothStep(0.5f, 1.0f, charAmount);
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
    Color wood = Color(0.46f, 0.31f, 0.18f).Rgb(0.85f - 0.35f * late + 0.15f * grain);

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
    float charAmount = SmoothStep(rim - 0.35f, rim - 0.05f, r + 0.08f * grain);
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
    if (Inside(LogAtlas::kSplitFace, x, y, u, v))
        return SplitFace(u, v);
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
