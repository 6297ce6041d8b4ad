// Checks the generator's output: the logo decodes as a 1024 x 512 JPEG whose
// border is black (it must melt into the loading screen) and whose mark and
// name are warm; the icon file lists 16, 32, 48 and 256 pixels, each with
// (nearly) transparent corners and an opaque middle; a second run writes the same
// bytes.
//
//   BrandContentCheck PATH_TO_BrandContent WORK_FOLDER

#include "ToolCheck.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace fs = std::filesystem;
using ToolSupport::Fail;
using ToolSupport::FailureCount;
using ToolSupport::Get32;

namespace
{
// A file that cannot be opened gives an empty vector, because the stream iterators then meet at
// the end at once. The callers below treat emptiness as a failure.
std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Channel means on the 0 to 255 scale of the decoded bytes, so the thresholds in CheckLogo are in
// those units.
struct Rgb
{
    double r = 0, g = 0, b = 0;
};

// Decoded RGB rows; empty when the data is no JPEG.
std::vector<uint8_t> DecodeJpeg(const std::vector<uint8_t>& data, int* pWidth, int* pHeight)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    // The decoder reads straight from this buffer without copying it, so data must stay alive and
    // unchanged until decompression has finished.
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
    {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    // Reading the header picks a default output colour space, and starting the decompression fixes
    // it. The choice of RGB therefore has to stand between the two calls, and the output size is
    // read only after the start.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    *pWidth = int(cinfo.output_width);
    *pHeight = int(cinfo.output_height);
    std::vector<uint8_t> pixels(size_t(*pWidth) * *pHeight * 3);
    while (cinfo.output_scanline < cinfo.output_height)
    {
        // The library advances output_scanline by the rows it delivered, so the row pointer is
        // worked out afresh on each pass.
        JSAMPROW row = &pixels[size_t(cinfo.output_scanline) * *pWidth * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

// Averages the half-open rectangle from (x0, y0) up to but not including (x1, y1). It must lie
// inside the picture and hold at least one pixel, since the sums are divided by its area.
Rgb Mean(const std::vector<uint8_t>& rgb, int width, int x0, int y0, int x1, int y1)
{
    Rgb m;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            m.r += p[0];
            m.g += p[1];
            m.b += p[2];
        }
    const double n = double(x1 - x0) * (y1 - y0);
    m.r /= n;
    m.g /= n;
    m.b /= n;
    return m;
}

void CheckLogo(const std::vector<uint8_t>& data)
{
    int w = 0, h = 0;
    const std::vector<uint8_t> rgb = DecodeJpeg(data, &w, &h);
    // The sample rectangles further down are fixed for 1024 x 512, so another size has to end the
    // check here.
    if (rgb.empty() || w != 1024 || h != 512)
        return Fail("logo.jpg is no 1024x512 JPEG");
    // Looks at the two outermost rows and columns on each side. Red values up to 6 still pass,
    // which leaves room for the small errors of lossy compression.
    int brightBorder = 0;
    for (int x = 0; x < w; ++x)
        for (int y : {0, 1, h - 2, h - 1})
            brightBorder += rgb[(size_t(y) * w + x) * 3] > 6;
    for (int y = 0; y < h; ++y)
        for (int x : {0, 1, w - 2, w - 1})
            brightBorder += rgb[(size_t(y) * w + x) * 3] > 6;
    if (brightBorder)
        Fail("logo.jpg: " + std::to_string(brightBorder) + " border pixels are not black");
    // The flame's heart and the name's band: warm (red over green over blue)
    // and bright.
    const Rgb flame = Mean(rgb, w, 492, 180, 532, 230);
    if (!(flame.r > 180 && flame.r >= flame.g && flame.g > flame.b))
        Fail("logo.jpg: the flame's heart is not a warm light");
    // This band is centred like the flame, (230 + 794) / 2 = 512, but its mean takes in the dark
    // between the letters. Hence a floor of 60 where the flame's heart needs 180.
    const Rgb name = Mean(rgb, w, 230, 340, 794, 408);
    if (!(name.r > 60 && name.r > name.g && name.g > name.b))
        Fail("logo.jpg: the name's band is not warm");
}

void CheckIcon(const std::vector<uint8_t>& ico)
{
    // The smallest possible size is the 6-byte header plus four 16-byte directory entries, 70
    // bytes in all. Bytes 2 and 4 are the low bytes of the type, 1 for an icon, and of the picture
    // count.
    if (ico.size() < 6 + 4 * 16 || ico[2] != 1 || ico[4] != 4)
        return Fail("Torvella.ico: not an icon file of four pictures");
    // A directory entry keeps each side in one byte, so 256 is written as 0.
    const int expected[4] = {16, 32, 48, 0};
    for (int i = 0; i < 4; ++i)
    {
        const size_t entry = 6 + size_t(i) * 16;
        const std::string n = "Torvella.ico picture " + std::to_string(i) + ": ";
        if (ico[entry] != expected[i] || ico[entry + 1] != expected[i])
            Fail(n + "wrong size");
        // Within an entry, the picture's byte count stands at 8 and its place in the file at 12.
        const uint32_t bytes = Get32(ico, entry + 8), offset = Get32(ico, entry + 12);
        if (size_t(offset) + bytes > ico.size())
            return Fail(n + "runs past the file");
        if (expected[i] == 0)
        {
            if (std::memcmp(&ico[offset], "\x89PNG", 4) != 0)
                Fail(n + "the 256-pixel picture is no PNG");
            continue;
        }
        const int size = expected[i];
        // The header's height is twice the picture's, because the colour rows and the mask rows
        // are counted together.
        if (Get32(ico, offset) != 40 || Get32(ico, offset + 4) != uint32_t(size) ||
            Get32(ico, offset + 8) != uint32_t(size * 2))
            return Fail(n + "bad bitmap header");
        // Rows are stored bottom up and alpha is the fourth byte of a pixel. In the 16-pixel
        // picture, (0, 0) lies in stored row 15, so its alpha is at 40 + 15 * 16 * 4 + 3 = 1003
        // bytes after the offset.
        auto alpha = [&](int x, int y) { return ico[offset + 40 + (size_t(size - 1 - y) * size + x) * 4 + 3]; };
        if (alpha(0, 0) > 32 || alpha(size - 1, size - 1) > 32)
            Fail(n + "corners are not transparent");
        if (alpha(size / 2, size / 2) != 255)
            Fail(n + "the middle is not opaque");
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: BrandContentCheck PATH_TO_BrandContent WORK_FOLDER\n");
        return 2;
    }
    const fs::path work(argv[2]);
    // Everything in the work folder is erased first, so that files left by an earlier run cannot
    // pass for new output. Never point it at a folder worth keeping.
    fs::remove_all(work);
    for (const char* run : {"a", "b"})
    {
        // The quotes keep paths with spaces in one piece when the shell splits the command.
        const std::string command = std::string("\"") + argv[1] + "\" \"" + (work / run).string() + "\" >/dev/null";
        if (std::system(command.c_str()) != 0)
        {
            std::fprintf(stderr, "FAIL: the generator failed: %s\n", command.c_str());
            return 1;
        }
    }
    // Two missing files would compare as equal, so emptiness is tested as well.
    for (const char* file : {"logo.jpg", "Torvella.ico", "sheets/Brand.png"})
        if (ReadAll(work / "a" / file) != ReadAll(work / "b" / file) || ReadAll(work / "a" / file).empty())
            Fail(std::string(file) + " differs between two runs or is missing");
    CheckLogo(ReadAll(work / "a" / "logo.jpg"));
    CheckIcon(ReadAll(work / "a" / "Torvella.ico"));
    if (FailureCount())
        return 1;
    std::printf("BrandContent output checked\n");
    return 0;
}
