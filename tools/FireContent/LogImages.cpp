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

// Char on burnt wood splits into blocks that follow the grain
// ("alligatoring"): long cracks run along the log, wandering a little, and
// shorter ones cross each row of blocks between them, staggered from row to
// row. The cracks open wider and deeper where the heat reaches; the hot
// wood inside shows in them.
struct CharBlocks
{
    float crack = 0; // 1 in a crack, 0 on a block
    float core = 0;  // 1 deep in a wide crack, where it can glow
    float block = 0; // 0..1, a random tone per block
    float dome = 0;  // 0 at a block's rounded edge, 1 on its flat top
};

// u along the log (one repeat of `length` scene units), v once round it
// (`girth` units); `rows` blocks round the log, `along` cross-crack places
// per repeat; `heat` 0..1 widens the cracks.
CharBlocks Alligator(float u, float v, int rows, int along, float length, float girth, float heat, uint32_t seed)
{
    const float rowUnits = girth / float(rows), blockUnits = length / float(along);
    // The pattern is bent as a whole so no row and no block is straight.
    const float bendU = 0.35f / float(along) *
                        FbmPeriodic(u * float(along) * 0.5f, v * float(rows) * 0.5f, 4.5f, Period3{along / 2, rows / 2, 4}, 2, seed + 5);
    const float bendV = 0.3f / float(rows) *
                        FbmPeriodic(u * float(along) * 0.5f, v * float(rows) * 0.5f, 7.5f, Period3{along / 2, rows / 2, 4}, 2, seed + 6);
    u += bendU;
    v += bendV;
    const float wander = 0.6f * FbmPeriodic(u * 10, v * 4, 0.5f, Period3{10, 4, 4}, 3, seed);
    const float a = v * float(rows) + wander;
    const float rowStart = std::floor(a);
    const int row = ((int(rowStart) % rows) + rows) % rows;
    const float across = a - rowStart;
    // A long crack now and then closes for a stretch, joining two rows'
    // blocks.
    const int boundary = across < 0.5f ? row : (row + 1) % rows;
    const float longOpen = SmoothStep(-0.45f, -0.25f, FbmPeriodic(u * 8, float(boundary) * 1.37f, 0.5f, Period3{8, 256, 4}, 2,
                                                             seed + 7));
    const float toLongCrack = std::min(across, 1.0f - across) * rowUnits + (1.0f - longOpen) * rowUnits;

    // The cross cracks of a row: each place a little off its even spacing,
    // some places holding none, so blocks differ in length; each row's run
    // slants a little its own way.
    const float slant = 0.9f * (HashUnit(row, 1, 0, seed) - 0.5f);
    const float kink = 0.2f * FbmPeriodic(u * 40, v * 8, 2.5f, Period3{40, 8, 4}, 2, seed + 1);
    const float b = (u + HashUnit(row, 2, 0, seed)) * float(along) + slant * (across - 0.5f) + kink;
    auto wrapped = [along](int k) { return ((k % along) + along) % along; };
    // Some cross cracks run only part of the way across from one side.
    auto cracked = [&](int k) {
        const int at = wrapped(k);
        if (HashUnit(row, 100 + at, 0, seed) < 0.25f)
            return false;
        const float reach = 0.45f + 0.9f * HashUnit(row, 500 + at, 0, seed);
        const float fromSide = HashUnit(row, 700 + at, 0, seed) < 0.5f ? across : 1.0f - across;
        return fromSide < reach;
    };
    auto place = [&](int k) { return float(k) + 0.6f * (HashUnit(row, 300 + wrapped(k), 0, seed) - 0.5f); };
    int k = int(std::floor(b));
    if (b < place(k))
        --k;
    else if (b >= place(k + 1))
        ++k;
    int left = k, right = k + 1;
    for (int i = 0; i < 3 && !cracked(left); ++i)
        --left;
    for (int i = 0; i < 3 && !cracked(right); ++i)
        ++right;
    const float toCrossCrack = std::min(b - place(left), place(right) - b) * blockUnits;

    // Distance from the crack's edge, with rounded corners; the long cracks
    // are the wider ones, and a crack's width changes along it.
    const float vary = 0.7f + 0.6f * (0.5f + 0.5f * FbmPeriodic(u * 30, v * 14, 6.5f, Period3{30, 14, 4}, 2, seed + 3));
    const float eLong = toLongCrack - (0.12f + 0.3f * heat) * vary;
    const float eCross = toCrossCrack - (0.1f + 0.22f * heat) * vary;
    const float corner = 0.5f;
    float edge = std::min(eLong, eCross);
    if (eLong < corner && eCross < corner)
        edge = corner - std::sqrt((corner - eLong) * (corner - eLong) + (corner - eCross) * (corner - eCross));

    CharBlocks c;
    c.crack = SmoothStep(0.08f, -0.08f, edge);
    c.core = SmoothStep(-0.06f, -0.22f, edge);
    c.block = HashUnit(row, 1000 + wrapped(left), 0, seed);
    c.dome = SmoothStep(0.0f, 0.7f, edge);
    return c;
}

// Fine streaks along the grain that charring keeps.
float GrainStreaks(float u, float v, uint32_t seed)
{
    return FbmPeriodic(u * 6, v * 96, 0.5f, Period3{6, 96, 4}, 3, seed);
}

Color CharColor(const CharBlocks& b, float grain, float glowBelow)
{
    // Matte black-grey with flat block tops, rounded off at the cracks, and
    // a faint satin sheen in streaks along the grain.
    Color c = Color(0.05f, 0.046f, 0.043f).Rgb(0.65f + 0.6f * b.block + 0.25f * grain);
    c = c + Color(0.02f, 0.019f, 0.018f, 0.0f) * (SmoothStep(0.2f, 0.8f, grain) * b.dome);
    // The crack floor is darker still, with the deep red of the wood below
    // where it is hot.
    const Color floor = Lerp(Color(0.02f, 0.012f, 0.01f), Color(0.2f, 0.04f, 0.008f), glowBelow);
    return Lerp(c.Rgb(0.75f + 0.25f * b.dome), floor, b.crack);
}

// How the firelight falls on a round log at an angle round it (0 at the
// back, a quarter turn on top, half a turn facing the room). The scene has
// no lights, so the roundness is in the bark itself: the flames above light
// the top and the side towards the room, the sides turn dark towards the
// outline, and the embers below light the underside red.
struct LogLight
{
    float light;     // the flames' light on the surface
    float ash;       // how much the surface faces up, where ash settles
    float underglow; // how much it faces the embers
    float exposure;  // how much of the fire's heat reaches it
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
    // The flames burn on top and the embers under it; the side towards the
    // room, away from both, burns last.
    l.exposure = 0.25f + 0.9f * std::max(up, 0.0f) + 1.1f * std::max(-up, 0.0f) - 0.2f * std::max(-std::cos(angle), 0.0f);
    return l;
}

Surface Bark(float u, float v)
{
    using LogAtlas::kBarkLength;
    using LogAtlas::kGirth;
    // v runs once round the log; the light depends on where it faces.
    const LogLight light = LightAround(v * 2.0f * kPi);
    const float grain = GrainStreaks(u, v, kSeed + 11);

    // The charred part: all round the top and the underside, in ragged
    // patches on the side towards the room.
    const float patches = FbmPeriodic(u * 9, v * 4, 3.5f, Period3{9, 4, 4}, 4, kSeed + 12);
    const float charAmount = SmoothStep(0.4f, 0.5f, light.exposure + 0.2f + 0.6f * patches);
    const float open = Clamp01(0.25f + 0.75f * (light.exposure - 0.3f));
    const CharBlocks blocks = Alligator(u, v, 20, 80, kBarkLength, kGirth, open, kSeed + 13);
    // Only some cracks are deep enough to glow: more of them low down, where
    // the embers heat the log, some on top under the flames, none on the
    // side towards the room.
    const float deep = SmoothStep(0.05f, 0.4f, FbmPeriodic(u * 16, v * 6, 9.5f, Period3{16, 6, 4}, 3, kSeed + 14));
    const float heat = Clamp01(0.05f + light.underglow + 0.3f * light.ash) * deep;
    const Color charred = CharColor(blocks, grain, heat);

    // Bark where the fire has not reached: dark brown, in ridges along the
    // log broken into long plates; unburnt wood shows where a plate fell
    // off at the edge of the char.
    const CharBlocks plates = Alligator(u, v, 16, 12, kBarkLength, kGirth, 1.0f, kSeed + 16);
    const float tone = plates.block;
    const float ridges = SmoothStep(-0.35f, 0.45f, FbmPeriodic(u * 16, v * 70, 4.5f, Period3{16, 70, 4}, 3, kSeed + 15));
    Color bark = Lerp(Color(0.06f, 0.045f, 0.034f), Color(0.1f, 0.072f, 0.05f), tone);
    bark = bark.Rgb((0.55f + 0.45f * plates.dome) * (0.55f + 0.6f * ridges) * (1.0f - 0.75f * plates.crack));
    const float bare = SmoothStep(0.55f, 0.8f, 1.0f - std::fabs(charAmount - 0.5f) * 2.0f + 0.35f * tone - 0.2f);
    const Color wood = Color(0.3f, 0.19f, 0.1f).Rgb(0.8f + 0.25f * grain);
    bark = Lerp(bark, wood, 0.8f * bare * (1.0f - charAmount));

    // The flames are close and bright: they light the black char a warm
    // dark grey where it faces them.
    const Color firelight(2.9f, 2.2f, 1.65f);
    Color c = Lerp(bark, charred, charAmount).Tint(firelight).Rgb(light.light);
    // Pale ash dusts the block tops where the log faces up and has burnt
    // longest.
    const float ashNoise = FbmPeriodic(u * 24, v * 12, 6.5f, Period3{24, 12, 4}, 4, kSeed + 17);
    const float ash = light.ash * charAmount * SmoothStep(0.3f, 0.8f, blocks.dome) *
                      SmoothStep(0.1f, 0.55f, ashNoise + 0.2f * (blocks.block - 0.5f));
    c = Lerp(c, Color(0.4f, 0.39f, 0.37f).Rgb(0.75f + 0.35f * grain), 0.55f * ash);
    // The embers' red light on the underside.
    c = c + Color(0.16f, 0.035f, 0.008f, 0.0f) * (light.underglow * (0.4f + 0.6f * blocks.dome));

    Surface s;
    s.color = c;
    // The lava layer shows in the glowing cracks, and faintly on the block
    // faces of the underside; it doubles what it adds, so the mask stays
    // well below full.
    const float glow = blocks.core * heat + 0.2f * light.underglow * (1.0f - blocks.dome);
    s.glow = Clamp01(0.8f * glow * charAmount * (1.0f - ash));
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
    // The checks glow, and here and there a ring of the charred outer wood
    // that has split along the grain.
    const float split = SmoothStep(0.2f, 0.5f, FbmPeriodic(dx * 2 + 8, dy * 2 + 8, 4.5f, Period3{64, 64, 4}, 2, seed + 2));
    s.glow = Clamp01(check * (0.4f + 0.6f * charAmount) + 0.5f * charAmount * late * split * (r < rim - 0.1f));
    return s;
}

Surface Charcoal(float u, float v)
{
    const CharBlocks blocks = Alligator(u, v, 8, 28, 160.0f, 40.0f, 0.7f, kSeed + 60);
    const float grain = GrainStreaks(u, v, kSeed + 61);
    Surface s;
    s.color = CharColor(blocks, grain, 0.8f);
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
    const Raster emberMask = MakeEmberGlowMask(kEmberMask.width, kEmberMask.height);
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
                glow = emberMask.At(x - kEmberMask.x, y + kMaskOffsetY - kEmberMask.y).a;
            out.At(x, y + kMaskOffsetY) = s.color.WithAlpha(Clamp01(glow));
        }
    });
    return out;
}

} // namespace FireContent
