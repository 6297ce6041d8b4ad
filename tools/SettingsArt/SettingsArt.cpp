// Makes the settings program's pictures from a picture of the hearth: the
// preview the Display control panel shows (a baseline JPEG of 152 x 112) and
// the program's icon (16, 32 and 48 pixels, 32-bit), with a contact sheet
// of both. Deterministic: the same input gives the same bytes.
#include <png.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // 3 bytes per pixel, rows top down
};

bool ReadPng(const std::string& path, Image* pImage)
{
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    png.format = PNG_FORMAT_RGB;
    pImage->width = int(png.width);
    pImage->height = int(png.height);
    pImage->rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pImage->rgb.data(), 0, nullptr))
        return false;
    return true;
}

bool WritePng(const std::string& path, const Image& image)
{
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr) != 0;
}

// The largest centred part of the source with the target's aspect ratio,
// averaged down (box filter over the source pixels each target pixel covers).
Image CropAndScale(const Image& source, int width, int height)
{
    double cropW = source.width, cropH = source.height;
    if (cropW * height > cropH * width)
        cropW = cropH * width / height;
    else
        cropH = cropW * height / width;
    const double x0 = (source.width - cropW) / 2, y0 = (source.height - cropH) / 2;
    Image out;
    out.width = width;
    out.height = height;
    out.rgb.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int sx0 = int(x0 + x * cropW / width), sx1 = std::max(sx0 + 1, int(x0 + (x + 1) * cropW / width));
            const int sy0 = int(y0 + y * cropH / height), sy1 = std::max(sy0 + 1, int(y0 + (y + 1) * cropH / height));
            double sum[3] = {0, 0, 0};
            int n = 0;
            for (int sy = sy0; sy < std::min(sy1, source.height); ++sy)
                for (int sx = sx0; sx < std::min(sx1, source.width); ++sx, ++n)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += source.rgb[(size_t(sy) * source.width + sx) * 3 + c];
            for (int c = 0; c < 3; ++c)
                out.rgb[(size_t(y) * width + x) * 3 + c] = uint8_t(std::lround(sum[c] / std::max(n, 1)));
        }
    return out;
}

bool WriteJpeg(const std::string& path, const Image& image)
{
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, pFile);
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(&image.rgb[size_t(cinfo.next_scanline) * image.width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(pFile) == 0;
}

void Put16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, unsigned v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// An icon file of 32-bit device-independent bitmaps, one per size: each a
// BITMAPINFOHEADER of twice the height (colour rows then the AND mask),
// bottom-up BGRA rows and an all-clear mask.
bool WriteIcon(const std::string& path, const std::vector<Image>& images)
{
    std::vector<std::vector<uint8_t>> entries;
    for (const Image& image : images)
    {
        std::vector<uint8_t> e;
        Put32(e, 40);
        Put32(e, unsigned(image.width));
        Put32(e, unsigned(image.height * 2));
        Put16(e, 1);
        Put16(e, 32);
        Put32(e, 0);
        const unsigned maskStride = unsigned((image.width + 31) / 32 * 4);
        Put32(e, unsigned(image.width * image.height * 4) + maskStride * unsigned(image.height));
        for (int i = 0; i < 4; ++i)
            Put32(e, 0);
        for (int y = image.height - 1; y >= 0; --y)
            for (int x = 0; x < image.width; ++x)
            {
                const uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
                e.push_back(p[2]);
                e.push_back(p[1]);
                e.push_back(p[0]);
                e.push_back(255);
            }
        e.insert(e.end(), maskStride * unsigned(image.height), 0);
        entries.push_back(e);
    }
    std::vector<uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, unsigned(images.size()));
    unsigned offset = 6 + 16 * unsigned(images.size());
    for (size_t i = 0; i < images.size(); ++i)
    {
        out.push_back(uint8_t(images[i].width & 0xFF));
        out.push_back(uint8_t(images[i].height & 0xFF));
        out.push_back(0);
        out.push_back(0);
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, unsigned(entries[i].size()));
        Put32(out, offset);
        offset += unsigned(entries[i].size());
    }
    for (const auto& e : entries)
        out.insert(out.end(), e.begin(), e.end());
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile)
        return false;
    const bool bWritten = std::fwrite(out.data(), 1, out.size(), pFile) == out.size();
    return std::fclose(pFile) == 0 && bWritten;
}

// The pictures side by side on a dark ground, at their own sizes.
Image ContactSheet(const std::vector<const Image*>& images)
{
    Image sheet;
    const int gap = 8;
    sheet.width = gap;
    for (const Image* p : images)
    {
        sheet.width += p->width + gap;
        sheet.height = std::max(sheet.height, p->height + 2 * gap);
    }
    sheet.rgb.assign(size_t(sheet.width) * sheet.height * 3, 40);
    int x0 = gap;
    for (const Image* p : images)
    {
        for (int y = 0; y < p->height; ++y)
            std::memcpy(&sheet.rgb[(size_t(y + gap) * sheet.width + x0) * 3], &p->rgb[size_t(y) * p->width * 3],
                        size_t(p->width) * 3);
        x0 += p->width + gap;
    }
    return sheet;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[1]) == "--help")
    {
        std::printf("Usage: SettingsArt HEARTH_PICTURE.png OUTPUT_FOLDER\n"
                    "Writes the settings program's pictures, cut from the centre of the hearth\n"
                    "picture: Preview.jpg (the Display control panel's preview, a baseline JPEG\n"
                    "of 152 x 112), Settings.ico (16, 32 and 48 pixels) and the contact sheet\n"
                    "SettingsArt.png. The same input gives the same bytes.\n");
        return argc == 2 ? 0 : 2;
    }
    Image hearth;
    if (!ReadPng(argv[1], &hearth) || hearth.width < 48 || hearth.height < 48)
    {
        std::fprintf(stderr, "SettingsArt: cannot read the hearth picture %s\n", argv[1]);
        return 1;
    }
    const std::string folder = argv[2];
    const Image preview = CropAndScale(hearth, 152, 112);
    std::vector<Image> icons;
    for (int size : {16, 32, 48})
        icons.push_back(CropAndScale(hearth, size, size));
    if (!WriteJpeg(folder + "/Preview.jpg", preview) || !WriteIcon(folder + "/Settings.ico", icons) ||
        !WritePng(folder + "/SettingsArt.png", ContactSheet({&preview, &icons[0], &icons[1], &icons[2]})))
    {
        std::fprintf(stderr, "SettingsArt: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
