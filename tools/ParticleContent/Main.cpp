// ParticleContent: makes the hearth's particle sprites, the spark
// "Fireparticle.png" (RGBA PNG) and the smoke puff "Smoke.dds" (DXT5), and a
// contact sheet of both as the renderer blends them. Same bytes on every run.

#include "ContactSheet.h"
#include "DdsFile.h"
#include "ParticleImages.h"
#include "PngFile.h"
#include "ToolCommandLine.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace FireContent;

namespace
{
void PrintHelp()
{
    std::printf("Usage: ParticleContent [--no-sheets] OUTPUT_FOLDER\n"
                "\n"
                "Writes the particle sprites into OUTPUT_FOLDER/particles/: Fireparticle.png\n"
                "(64x64 RGBA, drawn additively: colour is the spark's light, alpha its\n"
                "strength) and Smoke.dds (128x128 DXT5, blended by alpha), and a contact\n"
                "sheet OUTPUT_FOLDER/sheets/Particles.png showing each sprite additive or\n"
                "blended, its alpha, and a burst of sparks and a smoke column built from\n"
                "them. The output is the same, byte for byte, on every run.\n"
                "\n"
                "  --no-sheets   skip the contact sheet\n"
                "  --help        show this text\n");
}

// The sprite blended over a flat background by its alpha.
Raster Over(const Raster& sprite, const Color& background)
{
    Raster out(sprite.Width(), sprite.Height());
    for (int y = 0; y < sprite.Height(); ++y)
        for (int x = 0; x < sprite.Width(); ++x)
        {
            const Color& c = sprite.At(x, y);
            out.At(x, y) = Lerp(background, Color(c.r, c.g, c.b, 1), c.a);
        }
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    bool withSheets = true;
    std::string output;
    const int exitCode = ToolSupport::ReadCommandLine(argc, argv, "ParticleContent", {{"--no-sheets", &withSheets, false, nullptr}},
                                                      PrintHelp, output);
    if (exitCode >= 0)
        return exitCode;
    const std::filesystem::path particles = std::filesystem::path(output) / "particles";
    const std::filesystem::path sheets = std::filesystem::path(output) / "sheets";
    std::error_code ec;
    std::filesystem::create_directories(particles, ec);
    if (withSheets)
        std::filesystem::create_directories(sheets, ec);
    if (ec)
    {
        std::fprintf(stderr, "ParticleContent: cannot create %s: %s\n", output.c_str(), ec.message().c_str());
        return 1;
    }

    const Raster spark = MakeSparkSprite(64);
    const Raster puff = MakeSmokePuff(128, 0x5A0CE);
    const std::string sparkPath = (particles / "Fireparticle.png").string();
    const std::string smokePath = (particles / "Smoke.dds").string();
    if (!WritePngRgba(sparkPath, spark))
    {
        std::fprintf(stderr, "ParticleContent: cannot write %s\n", sparkPath.c_str());
        return 1;
    }
    if (!WriteBinaryFile(smokePath, EncodeDds(puff, DxtFormat::Dxt5, false)))
    {
        std::fprintf(stderr, "ParticleContent: cannot write %s\n", smokePath.c_str());
        return 1;
    }
    if (withSheets)
    {
        const Raster puffDecoded = DecodeDds(EncodeDds(puff, DxtFormat::Dxt5, false));
        const std::vector<Raster> tiles = {
            Present(spark, Presentation::Additive),
            Present(spark, Presentation::AlphaOnly),
            Over(puffDecoded, Color(0.04f, 0.035f, 0.035f)),
            Over(puffDecoded, Color(0.45f, 0.2f, 0.06f)),
            Present(puffDecoded, Presentation::AlphaOnly),
            PreviewSparks(spark, 256, 256),
            PreviewSmoke(puffDecoded, 256, 256),
        };
        const std::string sheetPath = (sheets / "Particles.png").string();
        if (!WritePngRgb(sheetPath, MakeSheet(tiles, 4, 256, 256)))
        {
            std::fprintf(stderr, "ParticleContent: cannot write %s\n", sheetPath.c_str());
            return 1;
        }
    }
    std::printf("Fireparticle.png 64x64 RGBA, Smoke.dds 128x128 DXT5\n");
    return 0;
}
