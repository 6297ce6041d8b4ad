#include "EmberImages.h"

#include "FireColor.h"
#include "Noise.h"
#include "Parallel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace FireContent
{

namespace
{
const uint32_t kSeed = 8803;
const int kWidth = 2048, kHeight = 512;
// Scene units per texel across and down the image.
const float kTexelX = (EmberBed::kRight - EmberBed::kLeft) / kWidth;
const float kTexelY = (EmberBed::kBack - EmberBed::kFront) / kHeight;

// The heap is three sizes of lumps piled on a floor of fines: the larger a
// lump, the higher it sits, so big pieces lie on the small ones and the
// small ones fill the gaps where no big one lies.
struct LumpSize
{
    float cell;     // scene units between lumps of this size
    float presence; // share of the cells that hold a lump
    float lift;     // how high its base sits on the heap
    float height;   // how high the lump itself rises
    uint32_t seed;
};
const LumpSize kSizes[3] = {{11.0f, 0.5f, 1.0f, 2.6f, kSeed + 100},
                            {5.8f, 0.75f, 0.5f, 1.7f, kSeed + 200},
                            {2.9f, 1.0f, 0.0f, 1.0f, kSeed + 300}};

struct Lump
{
    float height = -1.0f;
    uint32_t id = 0;    // 0: the floor between lumps
    float check = 0.0f; // 1 in one of the fine cracks that split a lump
    float inset = 1.0f; // distance from the lump's edge, in lump sizes
};

float CellUnit(uint32_t id, int k)
{
    return HashUnit(int(id & 0x7fffffff), k, 0, kSeed);
}

// Nearest and second-nearest of a field of shards, each stretched along a
// direction of its own: pieces of split wood burn to elongated lumps.
CellSample Shards(float x, float y, uint32_t seed)
{
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    CellSample s;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i)
        {
            const uint32_t h = Hash(ix + i, iy + j, 0, seed);
            const float px = float(ix + i) + 0.5f + (float(h & 0xffff) / 65536.0f - 0.5f) * 0.9f;
            const float py = float(iy + j) + 0.5f + (float(h >> 16) / 65536.0f - 0.5f) * 0.9f;
            const float angle = kPi * HashUnit(ix + i, iy + j, 1, seed);
            const float stretch = 1.0f + 0.9f * HashUnit(ix + i, iy + j, 2, seed);
            const float dx = x - px, dy = y - py;
            const float along = (dx * std::cos(angle) + dy * std::sin(angle)) / stretch;
            const float across = -dx * std::sin(angle) + dy * std::cos(angle);
            s.Offer(std::sqrt((along * along + across * across) * stretch), Hash32(h), px, py);
        }
    return s;
}

Lump LumpOfSize(const LumpSize& size, float x, float y)
{
    // Warped shards, so lumps are irregular polygons.
    const float wx = 0.3f * FbmPeriodic(x * 0.09f, y * 0.09f, 0.5f, Period3{256, 256, 4}, 2, size.seed + 1);
    const float wy = 0.3f * FbmPeriodic(x * 0.09f, y * 0.09f, 4.5f, Period3{256, 256, 4}, 2, size.seed + 2);
    const float cx = x / size.cell + wx, cy = y / size.cell + wy;
    const CellSample c = Shards(cx, cy, size.seed);
    Lump l;
    // Big lumps gather in clusters rather than spreading evenly.
    const float cluster = FbmPeriodic(x * 0.03f, y * 0.03f, 2.5f, Period3{256, 256, 4}, 2, size.seed + 3);
    if (CellUnit(c.id, 1) > size.presence * (0.75f + 0.6f * cluster))
        return l;
    const float border = 0.5f * (c.f2 - c.f1) * size.cell;
    const float edge = border - size.cell * (0.02f + 0.04f * CellUnit(c.id, 2));
    if (edge <= 0.0f)
        return l;
    // Charcoal breaks into angular pieces: faces at a tilt of their own,
    // edges rounded off only a little.
    const float t = std::min(edge / (0.14f * size.cell), 1.0f);
    const float profile = std::sqrt(1.0f - (1.0f - t) * (1.0f - t));
    const float tilt = 0.5f * size.height *
                       ((CellUnit(c.id, 3) - 0.5f) * (cx - c.nearestX) + (CellUnit(c.id, 4) - 0.5f) * (cy - c.nearestY));
    l.height = size.lift + (size.height * (0.55f + 0.45f * CellUnit(c.id, 5)) + tilt) * profile;
    l.id = c.id | 1u;
    l.inset = edge / size.cell;
    // The wood's own checks split the larger pieces into small blocks.
    const float checkCell = 1.6f;
    const CellSample f = CellularPeriodic(x / checkCell + 3.0f * wx, y / checkCell + 3.0f * wy, 4096, 4096,
                                          size.seed + 9, 0.8f);
    l.check = SmoothStep(0.12f, 0.02f, f.f2 - f.f1) * SmoothStep(2.0f, 4.0f, size.cell) * t;
    return l;
}

Lump HeapAt(float x, float y)
{
    Lump top;
    top.height = 0.25f * FbmPeriodic(x * 0.6f, y * 0.6f, 6.5f, Period3{512, 512, 4}, 2, kSeed + 7);
    for (const LumpSize& size : kSizes)
    {
        Lump l = LumpOfSize(size, x, y);
        if (l.height > top.height)
            top = l;
    }
    // Charcoal's surface is rough at the scale of millimetres.
    top.height += 0.08f * FbmPeriodic(x * 1.5f, y * 1.5f, 8.5f, Period3{1024, 1024, 4}, 2, kSeed + 9);
    return top;
}

// How hot the bed is: hottest under the logs and just in front of them,
// cooling towards the rim, in broad patches. 0..1.
float HeatAt(float x, float y)
{
    const float dx = x / 115.0f, dy = (y + 15.0f) / 100.0f;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float patches = FbmPeriodic(x * 0.035f, y * 0.035f, 1.5f, Period3{256, 256, 4}, 3, kSeed + 25);
    return Clamp01(SmoothStep(1.25f, 0.3f, r + 0.2f * patches) * (0.9f + 0.2f * patches));
}

// 1 in the bed's middle, falling to 0 beyond its ragged rim.
float BedShape(float u, float v)
{
    const float dx = (u - 0.5f) / 0.49f, dy = (v - 0.52f) / 0.5f;
    const float e = dx * dx * dx * dx + dy * dy * dy * dy;
    const float rim = FbmPeriodic(u * 16, v * 4, 7.5f, Period3{16, 4, 8}, 4, kSeed + 11);
    return SmoothStep(1.0f, 0.6f, e + 0.3f * rim);
}

struct BedPixel
{
    Color color;
    float glow = 0.0f; // how much of the lava layer shows here
};

std::vector<BedPixel> PaintBed()
{
    const int w = kWidth, h = kHeight;
    std::vector<Lump> heap(size_t(w) * h);
    ParallelFor(h, [&](int j) {
        for (int i = 0; i < w; ++i)
            heap[size_t(j) * w + size_t(i)] =
                HeapAt(EmberBed::kLeft + (float(i) + 0.5f) * kTexelX, EmberBed::kBack - (float(j) + 0.5f) * kTexelY);
    });
    auto height = [&](int i, int j) {
        i = std::min(std::max(i, 0), w - 1);
        j = std::min(std::max(j, 0), h - 1);
        return heap[size_t(j) * w + size_t(i)].height;
    };
    // The heap's mean height around each point, about two lumps across:
    // what lies below it is a gap in the shadow of its neighbours.
    std::vector<float> across(size_t(w) * h), around(size_t(w) * h);
    const int rx = int(4.0f / kTexelX), ry = int(4.0f / kTexelY);
    ParallelFor(h, [&](int j) {
        float sum = 0;
        for (int i = -rx; i <= rx; ++i)
            sum += height(i, j);
        for (int i = 0; i < w; ++i)
        {
            across[size_t(j) * w + size_t(i)] = sum / float(2 * rx + 1);
            sum += height(i + rx + 1, j) - height(i - rx, j);
        }
    });
    ParallelFor(w, [&](int i) {
        auto at = [&](int j) { return across[size_t(std::min(std::max(j, 0), h - 1)) * w + size_t(i)]; };
        float sum = 0;
        for (int j = -ry; j <= ry; ++j)
            sum += at(j);
        for (int j = 0; j < h; ++j)
        {
            around[size_t(j) * w + size_t(i)] = sum / float(2 * ry + 1);
            sum += at(j + ry + 1) - at(j - ry);
        }
    });

    std::vector<BedPixel> out(size_t(w) * h);
    ParallelFor(h, [&](int j) {
        for (int i = 0; i < w; ++i)
        {
            const size_t at = size_t(j) * w + size_t(i);
            const float u = (float(i) + 0.5f) / w, v = (float(j) + 0.5f) / h;
            const float x = EmberBed::kLeft + u * (EmberBed::kRight - EmberBed::kLeft);
            const float y = EmberBed::kBack - v * (EmberBed::kBack - EmberBed::kFront);
            const Lump& lump = heap[at];
            // Image rows run towards the front, scene y towards the back.
            const float dhx = (height(i + 1, j) - height(i - 1, j)) / (2.0f * kTexelX);
            const float dhy = (height(i, j - 1) - height(i, j + 1)) / (2.0f * kTexelY);
            const float nl = 1.0f / std::sqrt(dhx * dhx + dhy * dhy + 1.0f);
            const float nx = -dhx * nl, ny = -dhy * nl, nz = nl;
            // The flames above and behind the bed light it.
            const float lit = std::max(0.0f, nx * 0.0f + ny * 0.5f + nz * 0.866f);
            const float hollow = around[at] - lump.height;
            const float shade = SmoothStep(-1.4f, 0.6f, -hollow);
            const float heat = HeatAt(x, y);
            const float bed = BedShape(u, v);

            // Every lump glows from inside by its own heat: through its
            // sides and its checks, while its top keeps a dark skin; the
            // gaps between lumps look into the heap and glow most.
            // What the gaps look into is itself fine broken charcoal.
            const CellSample fines = CellularPeriodic(x * 1.6f, y * 1.6f, 4096, 4096, kSeed + 35, 0.9f);
            const float grit = 0.55f + 0.45f * SmoothStep(0.0f, 0.25f, fines.f2 - fines.f1);
            const float gap = (lump.id ? SmoothStep(0.1f, 1.2f, hollow) : 0.9f) * grit;
            const float lumpHeat = lump.id ? Clamp01(heat + 0.35f * (CellUnit(lump.id, 6) - 0.5f)) : heat;
            const float skin = SmoothStep(-0.2f, 0.5f, FbmPeriodic(x * 0.7f, y * 0.7f, 3.5f, Period3{1024, 1024, 4}, 3,
                                                                   kSeed + 31));
            const float side = std::pow(Clamp01(1.0f - nz), 0.5f);
            // Lumps differ: near the middle many glow right through under
            // a broken dark skin, others are black with glowing checks and
            // a glowing foot where the bed's heat reaches them from below,
            // and towards the rim many are grey with ash.
            const float kind = lump.id ? CellUnit(lump.id, 9) : 1.0f;
            const bool glowingPiece = kind < 0.5f * SmoothStep(0.4f, 0.95f, heat);
            const bool ashyPiece = kind > 1.0f - 0.6f * SmoothStep(0.75f, 0.25f, heat);
            const float patchy = SmoothStep(-0.15f, 0.35f, FbmPeriodic(x * 0.4f, y * 0.4f, 7.5f, Period3{512, 512, 4}, 2,
                                                                       kSeed + 33));
            const float foot = std::pow(SmoothStep(0.2f, 0.0f, lump.inset), 1.5f) * (0.4f + 0.6f * side) * patchy;
            // A glowing piece is a shade cooler than the gaps round it, and
            // its crust darkens towards its edge.
            const float body = glowingPiece ? (0.2f + 0.45f * SmoothStep(0.2f, 0.8f, 1.0f - skin)) *
                                                  SmoothStep(0.0f, 0.12f, lump.inset)
                                            : 0.0f;
            const float cracks = lump.check * SmoothStep(0.25f, 0.7f, lumpHeat) * (ashyPiece ? 0.5f : 1.0f);
            const float deep = std::max(gap * heat, cracks * lumpHeat);
            const float glowing = Clamp01(std::max({deep, 0.8f * foot * lumpHeat, body * lumpHeat})) * bed;

            // Charcoal: near black, a warm glint of the fire on the faces
            // turned towards it, a faint silvery sheen on broken faces.
            const float tone = lump.id ? CellUnit(lump.id, 7) : 0.5f;
            Color c = Color(0.04f, 0.036f, 0.033f).Rgb((0.75f + 0.5f * tone) * (0.7f + 0.6f * lit) * (0.4f + 0.6f * shade));
            c = c + Color(0.02f, 0.019f, 0.018f, 0.0f) * (std::pow(lit, 8.0f) * shade * tone);
            c = c + Color(0.05f, 0.018f, 0.005f, 0.0f) * (heat * lit * shade);
            // Grey-white ash on the tops of some of the cooler lumps, and on
            // the floor towards the rim.
            const float ashNoise = FbmPeriodic(x * 0.25f, y * 0.25f, 5.5f, Period3{512, 512, 4}, 3, kSeed + 41);
            float ash = ashyPiece ? SmoothStep(0.2f, 0.7f, nz) * SmoothStep(-0.45f, 0.1f, ashNoise + 0.3f * (tone - 0.5f)) *
                                        (1.0f - 0.8f * lump.check)
                                  : 0.3f * SmoothStep(0.7f, 0.95f, nz) * SmoothStep(0.2f, 0.6f, ashNoise) *
                                        SmoothStep(0.6f, 0.3f, lumpHeat);
            if (!lump.id)
                ash = std::max(ash, SmoothStep(0.3f, 0.05f, heat) * SmoothStep(-0.3f, 0.2f, ashNoise));
            // Ash is pale only where the fire lights it: towards the rim it
            // fades into the dark with the charcoal.
            const float firelit = 0.4f + 0.6f * SmoothStep(0.0f, 0.4f, heat + 0.3f * bed - 0.15f);
            c = Lerp(c, Color(0.34f, 0.33f, 0.31f).Rgb((0.7f + 0.3f * lit) * (0.55f + 0.45f * shade) * firelit),
                     0.85f * ash);

            const Color glow = FireLight(0.54f * glowing, 1.0f);
            c = c.Rgb(1.0f - 0.7f * glowing);
            BedPixel& p = out[at];
            p.color = Color(c.r + glow.r, c.g + glow.g, c.b + glow.b, bed);
            // The moving glow shows deep in the heap, less on the lumps.
            p.glow = 0.75f * Clamp01(std::max({deep, 0.7f * foot * lumpHeat, 0.4f * body * lumpHeat})) * bed *
                     (1.0f - 0.7f * ash);
        }
    });
    return out;
}

// The bed is painted once: its picture and the logs' atlas both take it.
const std::vector<BedPixel>& Bed()
{
    static const std::vector<BedPixel> bed = PaintBed();
    return bed;
}
} // namespace

Raster MakeEmberBed()
{
    const std::vector<BedPixel>& bed = Bed();
    Raster out(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            out.At(x, y) = bed[size_t(y) * kWidth + size_t(x)].color;
    return out;
}

Raster MakeEmberGlowMask(int width, int height)
{
    const std::vector<BedPixel>& bed = Bed();
    Raster out(width, height);
    const int bx = kWidth / width, by = kHeight / height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            float sum = 0;
            for (int j = 0; j < by; ++j)
                for (int i = 0; i < bx; ++i)
                    sum += bed[size_t(y * by + j) * kWidth + size_t(x * bx + i)].glow;
            out.At(x, y) = Color(0, 0, 0, sum / float(bx * by));
        }
    return out;
}

} // namespace FireContent
