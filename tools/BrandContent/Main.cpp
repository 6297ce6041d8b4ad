// BrandContent: paints the renderer's logo and program icon from one flame
// mark, with a contact sheet to judge them by. Same bytes on every run.

#include "BrandArt.h"
#include "BrandFiles.h"
#include "PngFile.h"
#include "ToolCommandLine.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

using namespace BrandContent;

namespace
{
// Used when no --font is given. The logo depends on this file, so the same output on two machines
// needs the same font on both.
const char* const kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// The order matters: MakeSheet magnifies the first two entries and counts on them being 16 and 32
// pixels, and BrandContentCheck expects the pictures in this sequence.
const int kIconSizes[] = {16, 32, 48, 256};
// The overlay's key colour as the desktop shows it: red 0x10, green 0, blue
// 0x10.
const uint32_t kKeyColourRgb = 0x100010;
// The side in pixels. The help text states this size and the key colour in words, so it has to
// change along with them.
const int kBackgroundSize = 16;

void PrintHelp()
{
    std::printf("Usage: BrandContent [--font FONT.ttf] OUTPUT_FOLDER\n"
                "\n"
                "Writes the renderer's logo as OUTPUT_FOLDER/logo.jpg (1024x512, the loading\n"
                "screen's logo), its program icon as OUTPUT_FOLDER/Torvella.ico (16, 32, 48 and\n"
                "256 pixels), a contact sheet of both, on dark and light ground and with the\n"
                "small icons magnified, as OUTPUT_FOLDER/sheets/Brand.png, and the wallpaper's\n"
                "desktop picture OUTPUT_FOLDER/Background.bmp (16x16, all of it the overlay's\n"
                "key colour RGB 10 00 10). The output is the same, byte for byte, on every run.\n"
                "\n"
                "  --font FONT.ttf  the typeface of the product name (default %s)\n"
                "  --help           show this text\n",
                kDefaultFont);
}

// Straight-alpha picture over a solid ground, at (x, y) of the sheet, each
// pixel repeated `zoom` times.
void Place(Raster& sheet, const Raster& image, int x, int y, int zoom, const Color& ground)
{
    // The enlarged picture must fit on the sheet from (x, y) on, as nothing is cropped here.
    for (int py = 0; py < image.Height() * zoom; ++py)
        for (int px = 0; px < image.Width() * zoom; ++px)
        {
            // The whole-number division repeats pixels without smoothing: at zoom 4, the columns 4
            // to 7 all show column 1 of the picture.
            const Color& c = image.At(px / zoom, py / zoom);
            // The picture's alpha serves only as the mixing weight. Both the colour going in and
            // the result are made opaque, so the sheet never carries transparency.
            sheet.At(x + px, y + py) = FireContent::Lerp(ground, c.WithAlpha(1), c.a).WithAlpha(1);
        }
}

Raster MakeSheet(const Raster& logo, const std::vector<Raster>& icons)
{
    const int gap = 16;
    const int rowHeight = 256 + 2 * gap;
    // With the 1024 x 512 logo this gives 1056 x 1120 pixels: a margin around the logo and below
    // it two rows of 288, each as high as the largest icon with a gap above and below.
    Raster sheet(logo.Width() + 2 * gap, logo.Height() + 2 * gap + 2 * rowHeight, Color(0.12f, 0.12f, 0.14f));
    Place(sheet, logo, gap, gap, 1, Color(0, 0, 0));
    const Color grounds[2] = {Color(0.16f, 0.17f, 0.2f), Color(0.86f, 0.87f, 0.9f)};
    for (int row = 0; row < 2; ++row)
    {
        const int top = logo.Height() + 2 * gap + row * rowHeight;
        // The ground is filled before the icons are placed, since Place paints over whatever is
        // there and blends with the colour it is given, not with the sheet.
        for (int y = top; y < top + rowHeight; ++y)
            for (int x = 0; x < sheet.Width(); ++x)
                sheet.At(x, y) = grounds[row];
        // With the sizes 256, 48, 32 and 16 the icons start at x = 16, 288, 352 and 400. The
        // magnified ones follow at 432 and 576, and the last ends at 704, well within the sheet.
        int x = gap;
        // Largest first at their own size, then the two smallest magnified.
        for (int i = int(icons.size()) - 1; i >= 0; --i)
        {
            Place(sheet, icons[size_t(i)], x, top + gap, 1, grounds[row]);
            x += icons[size_t(i)].Width() + gap;
        }
        Place(sheet, icons[1], x, top + gap, 4, grounds[row]);
        // Both magnified icons are 128 pixels wide, 32 * 4 and 16 * 8.
        x += 128 + gap;
        Place(sheet, icons[0], x, top + gap, 8, grounds[row]);
    }
    return sheet;
}
} // namespace

int main(int argc, char** argv)
{
    std::string font = kDefaultFont;
    std::string output;
    const int exitCode =
        ToolSupport::ReadCommandLine(argc, argv, "BrandContent", {{"--font", nullptr, false, &font}}, PrintHelp, output);
    // A result of zero or more is the exit code to leave with; a negative one means to go on.
    if (exitCode >= 0)
        return exitCode;
    try
    {
        const std::filesystem::path folder(output);
        // This makes the output folder too, as the parent of sheets.
        std::filesystem::create_directories(folder / "sheets");
        // The logo and the icons are painted before the first file is opened, so a font that
        // cannot be read leaves no new pictures behind.
        const Raster logo = MakeLogo(font);
        std::vector<Raster> icons;
        for (int size : kIconSizes)
            icons.push_back(MakeIcon(size));
        const std::string logoPath = (folder / "logo.jpg").string();
        const std::string iconPath = (folder / "Torvella.ico").string();
        const std::string sheetPath = (folder / "sheets" / "Brand.png").string();
        const std::string backgroundPath = (folder / "Background.bmp").string();
        // The files are written from left to right and the first failure stops the rest. Those
        // already written stay in the folder.
        if (!WriteJpeg(logoPath, logo, 95) || !WriteBinary(iconPath, MakeIconFile(icons)) ||
            !WriteBinary(backgroundPath, MakeKeyColourBitmap(kBackgroundSize, kKeyColourRgb)) ||
            !FireContent::WritePngRgb(sheetPath, MakeSheet(logo, icons)))
        {
            std::fprintf(stderr, "BrandContent: cannot write into %s\n", output.c_str());
            return 1;
        }
        std::printf("logo %dx%d, icon %zu sizes, sheet %s\n", logo.Width(), logo.Height(), icons.size(),
                    sheetPath.c_str());
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "BrandContent: %s\n", e.what());
        return 1;
    }
    return 0;
}
