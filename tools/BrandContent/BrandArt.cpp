#include "BrandArt.h"

#include "FireColor.h"
#include "TextMask.h"

#include <algorithm>
#include <cmath>

namespace BrandContent
{
using FireContent::Clamp01;
using FireContent::FireLight;
using FireContent::Lerp;
using FireContent::SmoothStep;

namespace
{
// Mark space: x from -0.5 to 0.5, y from 0 at the bottom to 1.25 at the top;
// the tongues stand on y = 0.25, above the logs.
const float kMarkWidth = 1.0f;
const float kMarkHeight = 1.25f;
const float kFlameBase = 0.25f;

struct Tongue
{
    float base;   // x where it stands
    float bottom; // y of its rounded bottom
    float height; // from bottom to tip
    float width;  // widest half width
    float lean;   // sideways drift of the tip
};

// The big middle tongue and two smaller ones leaning outwards, their tips
// curling back like a flame caught by a draught.
const Tongue kTongues[] = {
    {0.0f, kFlameBase - 0.06f, 0.98f, 0.25f, 0.07f},
    {-0.17f, kFlameBase - 0.02f, 0.60f, 0.15f, -0.11f},
    {0.17f, kFlameBase - 0.03f, 0.70f, 0.16f, 0.12f},
};

// Inside > 0: how far in from the edge, as a fraction of the half width at
// that height; heightFraction receives how far up the tongue the point is.
float TongueInside(const Tongue& t, float x, float y, float* heightFraction)
{
    const float h = (y - t.bottom) / t.height;
    *heightFraction = h;
    if (h <= 0.0f || h >= 1.0f)
        return -1.0f;
    // A teardrop: round at the bottom (square root), drawn out to a point.
    const float halfWidth = t.width * 1.9f * std::sqrt(h) * std::pow(1.0f - h, 1.25f);
    // The tip bends one way and the body the other, an S like a real flame.
    const float centre = t.base + t.lean * (h * h * 1.4f - h * 0.4f);
    if (halfWidth <= 1e-4f)
        return -1.0f;
    return 1.0f - std::fabs(x - centre) / halfWidth;
}

// A log as a capsule from a to b with radius r.
struct Log
{
    float ax, ay, bx, by, r;
};

const Log kLogs[] = {
    {-0.42f, 0.08f, 0.38f, 0.26f, 0.07f},
    {0.42f, 0.08f, -0.38f, 0.26f, 0.07f},
};

// Distance outside the capsule (negative inside) and where along it.
float LogDistance(const Log& l, float x, float y, float* along, float* across)
{
    const float dx = l.bx - l.ax, dy = l.by - l.ay;
    const float length2 = dx * dx + dy * dy;
    const float t = Clamp01(((x - l.ax) * dx + (y - l.ay) * dy) / length2);
    const float px = l.ax + dx * t, py = l.ay + dy * t;
    *along = t;
    // Which side of the axis: +1 on the upper side.
    const float side = (dx * (y - l.ay) - dy * (x - l.ax)) >= 0 ? 1.0f : -1.0f;
    const float d = std::hypot(x - px, y - py);
    *across = side * d / l.r;
    return d - l.r;
}

// The mark's colour at a point of mark space, with coverage in alpha (the
// caller supersamples, so coverage here is 0 or 1).
Color MarkAt(float x, float y, bool withLogs)
{
    float flameHeat = -1.0f;
    for (const Tongue& t : kTongues)
    {
        float h = 0;
        const float inside = TongueInside(t, x, y, &h);
        if (inside <= 0.0f)
            continue;
        // Hot in the middle and low down, cooling to red at the edges and
        // towards the tip.
        const float heat = 0.10f + 0.90f * std::pow(inside, 0.8f) * (1.0f - 0.55f * h * h);
        flameHeat = std::max(flameHeat, heat);
    }
    if (flameHeat > 0.0f)
        return FireLight(flameHeat, 1.25f);
    if (!withLogs)
        return Color(0, 0, 0, 0);
    // The later log lies on top.
    for (int i = int(sizeof(kLogs) / sizeof(kLogs[0])) - 1; i >= 0; --i)
    {
        float along = 0, across = 0;
        if (LogDistance(kLogs[i], x, y, &along, &across) > 0.0f)
            continue;
        // Bark lit from above by the flame, in shadow below; the sawn ends
        // show pale wood.
        const float lit = SmoothStep(-0.6f, 0.9f, across);
        Color bark = Lerp(Color(0.07f, 0.035f, 0.02f), Color(0.62f, 0.30f, 0.11f), lit);
        const float length = std::hypot(kLogs[i].bx - kLogs[i].ax, kLogs[i].by - kLogs[i].ay);
        const float endWidth = kLogs[i].r * 0.9f / length;
        const float end = std::max(SmoothStep(endWidth, endWidth * 0.6f, along),
                                   SmoothStep(1.0f - endWidth, 1.0f - endWidth * 0.6f, along));
        return Lerp(bark, Color(0.78f, 0.52f, 0.28f), end);
    }
    return Color(0, 0, 0, 0);
}

// Paints the mark into a square-pixel region: left/top in pixels, scale in
// pixels per mark unit; `over` receives it blended by coverage. Each pixel
// is the mean of samples x samples points.
void PaintMark(Raster& over, float left, float top, float scale, bool withLogs, int samples)
{
    const int x0 = std::max(0, int(std::floor(left)));
    const int y0 = std::max(0, int(std::floor(top)));
    const int x1 = std::min(over.Width(), int(std::ceil(left + kMarkWidth * scale)));
    const int y1 = std::min(over.Height(), int(std::ceil(top + kMarkHeight * scale)));
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px)
        {
            Color sum(0, 0, 0, 0);
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx)
                {
                    const float fx = (px + (sx + 0.5f) / samples - left) / scale - kMarkWidth * 0.5f;
                    const float fy = kMarkHeight - (py + (sy + 0.5f) / samples - top) / scale;
                    const Color c = MarkAt(fx, fy, withLogs);
                    sum = sum + Color(c.r * c.a, c.g * c.a, c.b * c.a, c.a);
                }
            sum = sum * (1.0f / float(samples * samples));
            if (sum.a <= 0.0f)
                continue;
            Color& d = over.At(px, py);
            // Premultiplied sum over straight destination.
            const float a = sum.a;
            const float outA = a + d.a * (1 - a);
            Color out(sum.r + d.r * d.a * (1 - a), sum.g + d.g * d.a * (1 - a), sum.b + d.b * d.a * (1 - a), outA);
            if (outA > 0)
                out = Color(out.r / outA, out.g / outA, out.b / outA, outA);
            d = out;
        }
}

// A separable box blur run three times: close to a Gaussian.
std::vector<float> Blur(const std::vector<float>& in, int width, int height, int radius)
{
    std::vector<float> a = in, b(in.size());
    for (int pass = 0; pass < 3; ++pass)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                float s = 0;
                for (int k = -radius; k <= radius; ++k)
                    s += a[size_t(y) * width + std::clamp(x + k, 0, width - 1)];
                b[size_t(y) * width + x] = s / float(2 * radius + 1);
            }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                float s = 0;
                for (int k = -radius; k <= radius; ++k)
                    s += b[size_t(std::clamp(y + k, 0, height - 1)) * width + x];
                a[size_t(y) * width + x] = s / float(2 * radius + 1);
            }
    }
    return a;
}
} // namespace

Raster MakeMark(int height, bool withLogs)
{
    const float scale = float(height) / kMarkHeight;
    Raster mark(int(std::ceil(kMarkWidth * scale)), height);
    PaintMark(mark, 0, 0, scale, withLogs, 6);
    return mark;
}

Raster MakeLogo(const std::string& fontPath)
{
    Raster logo(LogoWidth, LogoHeight, Color(0, 0, 0, 1));
    const float cx = LogoWidth * 0.5f;

    // A low ember glow behind the mark, gone well before the edges.
    for (int y = 0; y < LogoHeight; ++y)
        for (int x = 0; x < LogoWidth; ++x)
        {
            const float dx = (x - cx) / 330.0f, dy = (y - 220.0f) / 190.0f;
            const float g = std::exp(-2.2f * (dx * dx + dy * dy)) * SmoothStep(1.15f, 0.6f, std::hypot(dx, dy));
            logo.At(x, y) = Color(0.20f * g, 0.045f * g, 0.01f * g);
        }

    const float markHeight = 270.0f;
    const float markScale = markHeight / kMarkHeight;
    PaintMark(logo, cx - kMarkWidth * markScale * 0.5f, 28.0f, markScale, true, 4);

    // The name: warm gold fading to orange downwards, with a soft red glow.
    const TextMask name = SetText(fontPath, "Torvella 3D", 104, 3.0f);
    const int textLeft = int(cx) - name.width / 2;
    const int baseline = 408;
    const int textTop = baseline - name.baseline;
    const int glowPad = 30;
    const int gw = name.width + 2 * glowPad, gh = name.height + 2 * glowPad;
    std::vector<float> padded(size_t(gw) * gh, 0.0f);
    for (int y = 0; y < name.height; ++y)
        for (int x = 0; x < name.width; ++x)
            padded[size_t(y + glowPad) * gw + x + glowPad] = name.At(x, y);
    const std::vector<float> glow = Blur(padded, gw, gh, 7);
    const float capTop = float(baseline - 78), capBottom = float(baseline);
    for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x)
        {
            const int px = textLeft - glowPad + x, py = textTop - glowPad + y;
            if (px < 0 || py < 0 || px >= LogoWidth || py >= LogoHeight)
                continue;
            Color& d = logo.At(px, py);
            const float g = glow[size_t(y) * gw + x] * 0.55f;
            d = Color(d.r + 0.85f * g, d.g + 0.22f * g, d.b + 0.03f * g);
            const float c = padded[size_t(y) * gw + x];
            if (c <= 0)
                continue;
            const float t = Clamp01((py - capTop) / (capBottom - capTop));
            const Color fill = Lerp(Color(1.0f, 0.86f, 0.50f), Color(0.93f, 0.38f, 0.07f), t);
            d = Lerp(d, fill, c);
        }

    // A glowing ember line under the name, fading out at both ends.
    const float lineY = baseline + 34.0f;
    const float halfLength = name.width * 0.42f;
    for (int y = int(lineY) - 6; y <= int(lineY) + 6; ++y)
        for (int x = int(cx - halfLength); x <= int(cx + halfLength); ++x)
        {
            const float along = 1.0f - std::fabs(x - cx) / halfLength;
            const float across = std::fabs(y + 0.5f - lineY);
            const float core = Clamp01(1.6f - across) * std::pow(along, 0.7f);
            const float halo = std::exp(-across * across / 6.0f) * along * 0.35f;
            const Color c = FireLight(0.35f + 0.4f * along, 1.3f);
            Color& d = logo.At(x, y);
            d = Color(d.r + c.r * (core + halo), d.g + c.g * (core + halo), d.b + c.b * (core + halo));
        }

    for (int y = 0; y < LogoHeight; ++y)
        for (int x = 0; x < LogoWidth; ++x)
        {
            Color& d = logo.At(x, y);
            d = Color(Clamp01(d.r), Clamp01(d.g), Clamp01(d.b), 1.0f);
        }
    return logo;
}

Raster MakeIcon(int size)
{
    Raster icon(size, size, Color(0, 0, 0, 0));
    const bool small = size < 32;
    const float s = float(size);
    const int samples = 8;
    // A dark tile with rounded corners, a touch lighter at the top, and a
    // thin warm rim where there is room for one.
    const float radius = s * 0.2f;
    const float inset = small ? 0.0f : s * 0.03f;
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px)
        {
            float coverage = 0, rim = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx)
                {
                    const float x = px + (sx + 0.5f) / samples, y = py + (sy + 0.5f) / samples;
                    const float qx = std::max(std::fabs(x - s * 0.5f) - (s * 0.5f - inset - radius), 0.0f);
                    const float qy = std::max(std::fabs(y - s * 0.5f) - (s * 0.5f - inset - radius), 0.0f);
                    const float d = std::hypot(qx, qy) - radius; // < 0 inside the tile
                    if (d < 0)
                    {
                        coverage += 1;
                        if (!small && d > -std::max(1.0f, s * 0.02f))
                            rim += 1;
                    }
                }
            coverage /= samples * samples;
            rim /= samples * samples;
            if (coverage <= 0)
                continue;
            const float t = (py + 0.5f) / s;
            Color tile = Lerp(Color(0.17f, 0.085f, 0.05f), Color(0.05f, 0.02f, 0.015f), t);
            tile = Lerp(tile, Color(0.62f, 0.26f, 0.07f), rim / std::max(coverage, 1e-6f) * 0.8f);
            icon.At(px, py) = tile.WithAlpha(coverage);
        }
    // The mark fills most of the tile; at 16 pixels only the flame, larger
    // and standing on the tile's floor (the tongues span y 0.19 to 1.23).
    if (small)
    {
        const float scale = s * 0.9f / 1.04f;
        PaintMark(icon, (s - kMarkWidth * scale) * 0.5f, s * 0.05f - (kMarkHeight - 1.23f) * scale, scale, false,
                  samples);
    }
    else
    {
        const float scale = s * 0.8f / kMarkHeight;
        PaintMark(icon, (s - kMarkWidth * scale) * 0.5f, s * 0.1f, scale, true, samples);
    }
    return icon;
}

} // namespace BrandContent
