/*
 * Reads a float raster between its pixels and converts it to and from 8-bit RGBA, where a byte
 * survives the trip to float and back unchanged.
 */
#include "Raster.h"

namespace FireContent
{

Color Raster::SampleWrapped(float x, float y) const
{
    float fx = std::floor(x), fy = std::floor(y);
    float tx = x - fx, ty = y - fy;
    // The second modulo brings negative positions into range: with width 4, x = -0.25 floors to -1
    // and becomes column 3, blended 0.75 of the way to column 0. Width and height must not be
    // zero.
    int x0 = ((int(fx) % m_Width) + m_Width) % m_Width;
    int y0 = ((int(fy) % m_Height) + m_Height) % m_Height;
    int x1 = (x0 + 1) % m_Width, y1 = (y0 + 1) % m_Height;
    return Lerp(Lerp(At(x0, y0), At(x1, y0), tx), Lerp(At(x0, y1), At(x1, y1), tx), ty);
}

std::vector<uint8_t> Raster::ToRgba8() const
{
    std::vector<uint8_t> out(m_Pixels.size() * 4);
    auto q = [](float v) { return uint8_t(Clamp01(v) * 255.0f + 0.5f); };
    for (size_t i = 0; i < m_Pixels.size(); ++i)
    {
        out[i * 4 + 0] = q(m_Pixels[i].r);
        out[i * 4 + 1] = q(m_Pixels[i].g);
        out[i * 4 + 2] = q(m_Pixels[i].b);
        out[i * 4 + 3] = q(m_Pixels[i].a);
    }
    return out;
}

Raster Raster::FromRgba8(const uint8_t* pRgba, int width, int height)
{
    Raster r(width, height);
    for (size_t i = 0; i < size_t(width) * height; ++i)
        r.m_Pixels[i] = Color(pRgba[i * 4] / 255.0f, pRgba[i * 4 + 1] / 255.0f, pRgba[i * 4 + 2] / 255.0f,
                              pRgba[i * 4 + 3] / 255.0f);
    return r;
}

} // namespace FireContent
