#include "FlameImages.h"

#include "FireColor.h"
#include "Noise.h"
#include "Parallel.h"

#include <cmath>

namespace FireContent
{

namespace
{
const float kFlameOpacity = 0.62f;
} // namespace

FlameStyle BigFlameStyle(int index)
{
    FlameStyle s;
    s.width = 256;
    s.height = 256;
    s.frames = 61;
    switch (index)
    {
    case 0: // one tall tongue with two smaller ones leaning on it
        s.seed = 1101;
        s.tongues = {{0.0f, 0.92f, 0.17f, 0.02f}, {-0.22f, 0.58f, 0.11f, -0.07f}, {0.21f, 0.66f, 0.11f, 0.08f}};
        break;
    case 1: // a broad, busy flame of several tongues
        s.seed = 2203;
        s.tongues = {{-0.27f, 0.70f, 0.11f, -0.06f},
                     {-0.06f, 0.92f, 0.13f, -0.01f},
                     {0.15f, 0.80f, 0.12f, 0.04f},
                     {0.33f, 0.52f, 0.08f, 0.08f}};
        s.warp = 0.26f;
        s.breakup = 0.55f;
        s.riseCells = 10;
        break;
    default: // low and wide, strongly licking
        s.seed = 3307;
        s.tongues = {{-0.16f, 0.72f, 0.17f, -0.05f}, {0.14f, 0.84f, 0.17f, 0.05f}, {-0.01f, 0.5f, 0.1f, 0.0f}};
        s.warp = 0.3f;
        s.breakup = 0.6f;
        s.morphCells = 3;
        s.swayCycles = 2;
        break;
    }
    return s;
}

FlameStyle SmallFlameStyle(int index)
{
    FlameStyle s;
    s.width = 64;
    s.height = 128;
    s.frames = 30;
    s.cellsPerHeight = 2.5f;
    s.riseCells = 5;
    s.morphCells = 2;
    switch (index)
    {
    case 0: // a single slim tongue
        s.seed = 4409;
        s.tongues = {{0.0f, 0.86f, 0.1f, 0.0f}};
        s.warp = 0.11f;
        s.breakup = 0.35f;
        break;
    case 1: // a fuller tongue leaning to one side
        s.seed = 5501;
        s.tongues = {{-0.02f, 0.78f, 0.1f, 0.05f}, {0.06f, 0.45f, 0.05f, 0.06f}};
        s.warp = 0.1f;
        s.breakup = 0.45f;
        break;
    default: // a flickering split tongue
        s.seed = 6607;
        s.tongues = {{-0.05f, 0.72f, 0.07f, -0.04f}, {0.06f, 0.82f, 0.07f, 0.03f}};
        s.warp = 0.12f;
        s.breakup = 0.5f;
        s.morphCells = 3;
        break;
    }
    return s;
}

Raster MakeFlameFrame(const FlameStyle& s, int frame)
{
    const float phase = float(frame) / float(s.frames); // 0..1, the loop closes at 1
    const float turn = 2.0f * kPi * phase;
    const float S = s.cellsPerHeight;
    // The rising lattice repeats every riseCells cells and the morphing one
    // every morphCells cells; the sideways one only needs to be wide.
    const Period3 period{64, s.riseCells, s.morphCells};
    const float rise = float(s.riseCells) * phase;
    const float morph = float(s.morphCells) * phase;

    float reach = 0.0f; // no tongue can lick further out than this
    for (const FlameTongue& t : s.tongues)
        reach = std::max(reach, std::fabs(t.centre) + std::fabs(t.lean) + 3.0f * t.halfWidth);
    reach += s.warp + s.sway;
    // The tongues rise from one shared body, which spans them at the base.
    float left = 1e9f, right = -1e9f, baseHalf = 0.0f;
    for (const FlameTongue& t : s.tongues)
    {
        left = std::min(left, t.centre);
        right = std::max(right, t.centre);
        baseHalf = std::max(baseHalf, t.halfWidth);
    }
    const float baseMid = 0.5f * (left + right);
    const float baseSpan = 0.5f * (right - left) + 0.6f * baseHalf;

    Raster out(s.width, s.height);
    for (int py = 0; py < s.height; ++py)
    {
        const float h = 1.0f - (float(py) + 0.5f) / float(s.height); // 0 bottom, 1 top
        for (int px = 0; px < s.width; ++px)
        {
            const float x = (float(px) + 0.5f - 0.5f * float(s.width)) / float(s.height);
            if (std::fabs(x) > reach)
                continue;
            // Sideways licking grows with height: the base sits on the fuel,
            // the tip is free.
            const float lick = std::pow(h, 1.2f);
            const float wx = FbmPeriodic(x * S + 11.0f, h * S - rise, morph, period, 3, s.seed);
            const float sway = s.sway * lick * std::sin(turn * float(s.swayCycles) - h * 4.0f);
            const float xs = x + s.warp * lick * wx + sway;
            // Streaks: finer across than along, rising with the gas.
            const float streak = FbmPeriodic(x * S * 3.0f + 5.0f, h * S - rise, morph * 2.0f,
                                             Period3{128, s.riseCells, 2 * s.morphCells}, 3, s.seed + 31);
            const float hs = h * (1.0f + 0.12f * streak);

            float body = 0.0f;
            for (const FlameTongue& t : s.tongues)
            {
                const float rel = hs / t.height; // 0 base, 1 nominal tip
                if (rel <= 0.0f || rel > 1.6f)
                    continue;
                // Tear-drop outline: widest a fifth of the way up, narrowing
                // to the tip.
                const float bulge = std::sqrt(std::min(1.0f, rel / 0.22f));
                const float taper = std::pow(std::max(0.0f, 1.0f - 0.8f * rel), 0.8f);
                const float halfWidth = t.halfWidth * (0.35f + 0.65f * bulge) * (0.1f + 0.9f * taper) + 1e-3f;
                const float cx = t.centre + t.lean * rel * rel;
                const float across = (xs - cx) / halfWidth;
                // Gaussian cross-section: a hot middle, a translucent rim.
                float d = std::exp(-1.6f * across * across);
                // The tip is eaten away by the streaks, which lets pieces
                // break off and float up on their own.
                d *= SmoothStep(1.15f, 0.45f, rel + s.breakup * streak * rel);
                body += d;
            }
            const float acrossBase = (xs - baseMid) / baseSpan;
            body += 0.8f * std::exp(-1.3f * acrossBase * acrossBase) *
                    SmoothStep(0.32f, 0.04f, hs + 0.08f * streak);
            // Tongues merge at the base into one body.
            float density = 1.0f - std::exp(-1.5f * body);
            density *= 0.8f + 0.35f * streak;
            // The flame starts a little above the fuel and fades in, so the
            // quad's bottom edge never shows.
            const float bowl = 0.07f + 0.05f * streak + 0.12f * acrossBase * acrossBase;
            density *= SmoothStep(0.0f, bowl, h);
            // Nothing may reach the quad's other edges either, or a tongue
            // would be cut off by a straight line.
            const float halfImage = 0.5f * float(s.width) / float(s.height);
            density *= SmoothStep(1.0f, 0.88f, h) * SmoothStep(halfImage, halfImage * 0.85f, std::fabs(x));
            density = Clamp01(density);
            if (density <= 0.0f)
                continue;

            const float heat = Clamp01(std::pow(density, 0.9f) * (1.2f - 0.6f * h));
            Color c = FireLight(heat, s.exposure);
            // The renderer adds a flame as colour x alpha, and the flames of
            // a hearth overlap most over the logs: the image's own opacity
            // keeps their sum below white there, so the logs still read
            // through the fire.
            c.a = kFlameOpacity * SmoothStep(0.0f, 0.45f, density);
            out.At(px, py) = c;
        }
    }
    return out;
}

std::vector<Raster> MakeFlameSet(const FlameStyle& style)
{
    std::vector<Raster> frames(size_t(style.frames));
    ParallelFor(style.frames, [&](int i) { frames[size_t(i)] = MakeFlameFrame(style, i); });
    return frames;
}

} // namespace FireContent
