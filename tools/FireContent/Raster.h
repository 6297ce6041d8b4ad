#pragma once

// Float RGBA pictures and the small colour arithmetic every generator shares.
// Generators paint in linear 0..1 floats; only the writers quantise to bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace FireContent
{

struct Color
{
    float r = 0, g = 0, b = 0, a = 1;

    Color() = default;
    Color(float red, float green, float blue, float alpha = 1) : r(red), g(green), b(blue), a(alpha) {}
    Color operator+(const Color& o) const { return Color(r + o.r, g + o.g, b + o.b, a + o.a); }
    Color operator*(float s) const { return Color(r * s, g * s, b * s, a * s); }
    Color Rgb(float s) const { return Color(r * s, g * s, b * s, a); }
    Color Tint(const Color& o) const { return Color(r * o.r, g * o.g, b * o.b, a); }
    Color WithAlpha(float alpha) const { return Color(r, g, b, alpha); }
};

inline float Clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

inline float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

inline Color Lerp(const Color& a, const Color& b, float t)
{
    return Color(Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t));
}

inline float SmoothStep(float e0, float e1, float x)
{
    float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

const float kPi = 3.14159265358979f;

// A region of an atlas, in pixels.
struct AtlasRect
{
    int x, y, width, height;
};

class Raster
{
public:
    Raster() = default;
    Raster(int width, int height, const Color& fill = Color(0, 0, 0, 0))
        : m_Width(width), m_Height(height), m_Pixels(size_t(width) * height, fill)
    {
    }

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    Color& At(int x, int y) { return m_Pixels[size_t(y) * m_Width + x]; }
    const Color& At(int x, int y) const { return m_Pixels[size_t(y) * m_Width + x]; }

    // Bilinear read with wrap-around, for tileable sources.
    Color SampleWrapped(float x, float y) const;

    // 8-bit RGBA rows top to bottom, clamped and rounded.
    std::vector<uint8_t> ToRgba8() const;
    static Raster FromRgba8(const uint8_t* pRgba, int width, int height);

private:
    int m_Width = 0;
    int m_Height = 0;
    std::vector<Color> m_Pixels;
};

} // namespace FireContent
