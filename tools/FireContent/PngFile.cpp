/*
 * Quantises a float raster to 8-bit rows and streams them through libpng into a file. Both public
 * writers share one routine and differ only in whether a fourth channel is stored. It opens the
 * file, creates the two libpng structs, then sends header, rows and end in that order. A failure
 * on the way gives false, and a file that was already opened stays on disk.
 */
#include "PngFile.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace FireContent
{

namespace
{
bool WritePng(const std::string& path, const Raster& image, bool withAlpha)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info)
    {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        return false;
    }
    const int channels = withAlpha ? 4 : 3;
    // Allocated before setjmp: libpng reports an error by jumping back there past destructors, so
    // a vector built later might never be released.
    std::vector<uint8_t> row(size_t(image.Width()) * channels);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, uint32_t(image.Width()), uint32_t(image.Height()), 8, withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.Height(); ++y)
    {
        for (int x = 0; x < image.Width(); ++x)
        {
            const Color& c = image.At(x, y);
            uint8_t* p = &row[size_t(x) * channels];
            p[0] = uint8_t(Clamp01(c.r) * 255.0f + 0.5f);
            p[1] = uint8_t(Clamp01(c.g) * 255.0f + 0.5f);
            p[2] = uint8_t(Clamp01(c.b) * 255.0f + 0.5f);
            if (withAlpha)
                p[3] = uint8_t(Clamp01(c.a) * 255.0f + 0.5f);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only on closing, so a full disk can first show up here and
    // must count as failure.
    return std::fclose(f) == 0;
}
} // namespace

bool WritePngRgb(const std::string& path, const Raster& image)
{
    return WritePng(path, image, false);
}

bool WritePngRgba(const std::string& path, const Raster& image)
{
    return WritePng(path, image, true);
}

} // namespace FireContent
