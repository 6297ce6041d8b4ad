/*
 * Turns finished pictures into the bytes of JPEG, icon and BMP files. The JPEG is streamed into
 * its file row by row, while the icon and the bitmap are built in memory and saved through
 * WriteBinary. Their multi-byte fields are pushed one byte at a time, lowest first, so the result
 * does not depend on the machine's byte order. A file that cannot be opened or closed is reported
 * as false, whereas a failed PNG encoding or an unfit icon picture throws.
 */
#include "BrandFiles.h"

#include <cstddef>
#include <cstdio>
#include <stdexcept>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>

namespace BrandContent
{
using FireContent::Clamp01;
using FireContent::Raster;

namespace
{
// Rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128. The clamp comes first because
// converting a float beyond the byte's range is undefined.
uint8_t Byte(float v)
{
    return uint8_t(Clamp01(v) * 255.0f + 0.5f);
}

// Keeps the low 16 bits, low byte first: 0x0102 is stored as 02 01.
void Put16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> EncodePng(const Raster& image)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = uint32_t(image.Width());
    png.height = uint32_t(image.Height());
    png.format = PNG_FORMAT_RGBA;
    const std::vector<uint8_t> rgba = image.ToRgba8();
    png_alloc_size_t size = 0;
    // With no memory given, libpng only reports the size it needs. The second call then encodes
    // into a buffer of that size and sets size to the bytes really written, to which the buffer is
    // trimmed.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error("PNG encoding failed");
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error("PNG encoding failed");
    bytes.resize(size);
    return bytes;
}

// BITMAPINFOHEADER with the doubled height of icon images, the colour rows
// bottom up as BGRA, then the 1-bit mask (set where fully transparent).
std::vector<uint8_t> EncodeDib(const Raster& image)
{
    const int w = image.Width(), h = image.Height();
    std::vector<uint8_t> out;
    Put32(out, 40);
    Put32(out, uint32_t(w));
    Put32(out, uint32_t(h * 2));
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0); // BI_RGB
    // Mask rows are padded to whole 4-byte units: 16 pixels need 2 bytes and take 4, 48 pixels
    // need 6 and take 8.
    const int maskStride = ((w + 31) / 32) * 4;
    // Colour and mask together: 16 * 16 * 4 + 4 * 16 = 1088 bytes for the smallest icon.
    Put32(out, uint32_t(w * h * 4 + maskStride * h));
    // The two resolutions and the two palette counts, all left at zero.
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    const std::vector<uint8_t> rgba = image.ToRgba8();
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x)
        {
            const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    for (int y = h - 1; y >= 0; --y)
    {
        std::vector<uint8_t> row(size_t(maskStride), 0);
        // The leftmost pixel is the highest bit of its byte, so x = 10 sets 0x20 in byte 1. A
        // pixel with even the faintest alpha keeps its bit clear.
        for (int x = 0; x < w; ++x)
            if (rgba[(size_t(y) * w + x) * 4 + 3] == 0)
                row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}
} // namespace

bool WriteJpeg(const std::string& path, const Raster& image, int quality)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    // The library writes to this stream but does not close it, so it has to stay open until the
    // compression is finished and is closed by hand at the end.
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(image.Width());
    cinfo.image_height = JDIMENSION(image.Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space set just above, and they reset the sampling
    // factors. Those may therefore be changed only after this call and before the compression
    // starts.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Full-resolution colour: the thin red edges of the letters would bleed
    // with the usual halved chroma.
    for (int i = 0; i < cinfo.num_components; ++i)
        cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(image.Width()) * 3);
    while (cinfo.next_scanline < cinfo.image_height)
    {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < image.Width(); ++x)
        {
            const auto& c = image.At(x, y);
            row[size_t(x) * 3 + 0] = Byte(c.r);
            row[size_t(x) * 3 + 1] = Byte(c.g);
            row[size_t(x) * 3 + 2] = Byte(c.b);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Closing flushes what is still buffered, so a full disk may show only here.
    return std::fclose(f) == 0;
}

std::vector<uint8_t> MakeIconFile(const std::vector<Raster>& sizes)
{
    std::vector<std::vector<uint8_t>> images;
    // All pictures are encoded before the directory is written, since each entry needs the byte
    // count of its picture and the sum of those before it.
    for (const Raster& image : sizes)
    {
        if (image.Width() != image.Height() || image.Width() > 256)
            throw std::runtime_error("icon pictures must be square and at most 256 pixels");
        images.push_back(image.Width() == 256 ? EncodePng(image) : EncodeDib(image));
    }
    std::vector<uint8_t> out;
    Put16(out, 0);
    Put16(out, 1); // icon
    Put16(out, unsigned(images.size()));
    // The first picture follows the header and all entries: with four pictures it starts at 6 + 16
    // * 4 = 70.
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i)
    {
        const int size = sizes[i].Width();
        out.push_back(uint8_t(size == 256 ? 0 : size));
        out.push_back(uint8_t(size == 256 ? 0 : size));
        out.push_back(0); // no palette
        out.push_back(0);
        Put16(out, 1);  // planes
        Put16(out, 32); // bits per pixel
        Put32(out, uint32_t(images[i].size()));
        Put32(out, offset);
        offset += uint32_t(images[i].size());
    }
    // The order must match the directory, whose offsets were added up in the same sequence.
    for (const auto& image : images)
        out.insert(out.end(), image.begin(), image.end());
    return out;
}

bool WriteBinary(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close stands first so that it also happens after a short write.
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> MakeKeyColourBitmap(int size, uint32_t rgb)
{
    // BMP rows are padded to a multiple of four bytes: 5 pixels are 15 bytes and take 16, while 16
    // pixels are 48 and need no padding.
    const uint32_t rowBytes = (uint32_t(size) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * uint32_t(size);
    const uint32_t headerBytes = 14 + 40;
    std::vector<uint8_t> bmp;
    auto put16 = [&bmp](uint32_t v) {
        bmp.push_back(uint8_t(v));
        bmp.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&put16](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    bmp.push_back('B');
    bmp.push_back('M');
    // Header and pixels together: 54 + 48 * 16 = 822 bytes for a picture of 16 x 16.
    put32(headerBytes + pixelBytes);
    put32(0);
    put32(headerBytes);
    put32(40);
    put32(uint32_t(size));
    // A positive height means rows from the bottom up, which makes no difference with a single
    // colour.
    put32(uint32_t(size));
    put16(1);
    put16(24);
    put32(0); // BI_RGB
    put32(pixelBytes);
    put32(2835); // 72 dpi
    put32(2835);
    put32(0);
    put32(0);
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            bmp.push_back(uint8_t(rgb));       // blue
            bmp.push_back(uint8_t(rgb >> 8));  // green
            bmp.push_back(uint8_t(rgb >> 16)); // red
        }
        for (uint32_t pad = uint32_t(size) * 3; pad < rowBytes; ++pad)
            bmp.push_back(0);
    }
    return bmp;
}

} // namespace BrandContent
