// FireContent: makes the hearth's images (flames, logs, embers, lava and the
// hearth styles) as the DDS files the scene packs carry, the four scene packs
// themselves, and a contact sheet of each set. Same bytes on every run.

#include "HearthLayout.h"
#include "HearthPreview.h"
#include "ImageCatalog.h"
#include "PngFile.h"
#include "ScenePacks.h"
#include "ScenePreview.h"
#include "ToolCommandLine.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

using namespace FireContent;

namespace
{
// The pack, folder and sheet names are spelt out in this text, so a change to kMainPackName,
// PartsPackName or the file name formats further down has to be carried over by hand.
void PrintHelp()
{
    std::printf("Usage: FireContent [--no-sheets] OUTPUT_FOLDER\n"
                "\n"
                "Writes the hearth's images as DDS files (DXT3/DXT5, one level, no mip maps)\n"
                "into OUTPUT_FOLDER/images/, the scene packs TORVELLA_MAIN.SSS and\n"
                "TORVELLA_PARTS01.SSS to TORVELLA_PARTS03.SSS into OUTPUT_FOLDER/packs/, and a\n"
                "PNG contact sheet of each image set into OUTPUT_FOLDER/sheets/, with a rough\n"
                "picture of each hearth style put together from the images (Hearth_01.png to\n"
                "Hearth_03.png) and the assembled scene of each style seen through the scene's\n"
                "camera (Scene_01.png to Scene_03.png). The output is the same, byte for byte,\n"
                "on every run.\n"
                "\n"
                "  --no-sheets   skip the contact sheets\n"
                "  --help        show this text\n");
}

// Generates one set, writes its DDS files and then its sheet, and only after that hands the
// results on through forPreview and packImages. On the first file that cannot be written it
// returns false with both containers as they were; files already on disk stay there.
bool WriteSet(const ImageSet& set, const std::filesystem::path& images, const std::filesystem::path& sheets,
              bool withSheets, std::map<std::string, Raster>& forPreview, std::vector<GeneratedImage>& packImages)
{
    auto start = std::chrono::steady_clock::now();
    std::vector<Raster> decoded;
    // Without sheets no decoded rasters are asked for, so decoded stays empty and the loop that
    // fills forPreview does nothing.
    std::vector<GeneratedImage> generated = GenerateSet(set, withSheets ? &decoded : nullptr);
    for (const GeneratedImage& image : generated)
        if (!WriteBinaryFile((images / image.name).string(), image.dds))
        {
            std::fprintf(stderr, "FireContent: cannot write %s\n", (images / image.name).string().c_str());
            return false;
        }
    if (withSheets)
    {
        std::filesystem::path sheet = sheets / (set.sheetName + ".png");
        if (!WritePngRgb(sheet.string(), MakeContactSheet(set, decoded)))
        {
            std::fprintf(stderr, "FireContent: cannot write %s\n", sheet.string().c_str());
            return false;
        }
    }
    // decoded[i] is the raster of generated[i], so both lists must stay in the same order. Only
    // images that one of the two previews draws are copied, which keeps the rest from staying in
    // memory until the end.
    for (size_t i = 0; i < decoded.size(); ++i)
        if (HearthPreviewUses(generated[i].name) || ScenePreviewUses(generated[i].name))
            forPreview[generated[i].name] = decoded[i];
    // Appends instead of assigning, because the main pack collects several sets in one list, in
    // the order the sets are generated.
    packImages.insert(packImages.end(), generated.begin(), generated.end());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-10s %3zu image(s) %4dx%-4d %s  %.2f s\n", set.sheetName.c_str(), generated.size(), set.width,
                set.height, set.format == DxtFormat::Dxt3 ? "DXT3" : "DXT5", seconds);
    return true;
}
} // namespace

// The order matters: the layouts come first, WriteSet then adds the images to them, and only
// complete packs are serialised and drawn. A file that cannot be written ends the run with 1 and
// leaves the earlier output in place.
int main(int argc, char** argv)
{
    bool withSheets = true;
    std::string output;
    const int exitCode = ToolSupport::ReadCommandLine(argc, argv, "FireContent", {{"--no-sheets", &withSheets, false, nullptr}},
                                                      PrintHelp, output);
    // A negative result means carry on; zero or more is the exit code to end with.
    if (exitCode >= 0)
        return exitCode;

    std::filesystem::path images = std::filesystem::path(output) / "images";
    std::filesystem::path sheets = std::filesystem::path(output) / "sheets";
    std::filesystem::path packs = std::filesystem::path(output) / "packs";
    std::error_code ec;
    std::filesystem::create_directories(images, ec);
    std::filesystem::create_directories(packs, ec);
    if (withSheets)
        std::filesystem::create_directories(sheets, ec);
    if (ec)
    {
        std::fprintf(stderr, "FireContent: cannot create %s: %s\n", output.c_str(), ec.message().c_str());
        return 1;
    }

    // Shared by the main and the parts sets, since a preview looks up images of both by name.
    std::map<std::string, Raster> forPreview;
    PackContent mainPack = MakeMainPackLayout();
    for (const ImageSet& set : MainPackImageSets())
        if (!WriteSet(set, images, sheets, withSheets, forPreview, mainPack.images))
            return 1;
    // Kept until the end of main, because the scene previews need the finished packs again after
    // they are written.
    PackContent partsPacks[3];
    for (int style = 0; style < 3; ++style)
    {
        partsPacks[style] = MakePartsPackLayout(style);
        if (!WriteSet(PartsPackImageSet(style), images, sheets, withSheets, forPreview, partsPacks[style].images))
            return 1;
    }

    // Serialises a pack in memory first, then copies the characters into the byte vector that
    // WriteBinaryFile takes; the printed size is that of the serialised pack.
    auto writePack = [&](const std::string& name, const PackContent& pack) {
        std::string bytes = SerializePack(pack);
        if (!WriteBinaryFile((packs / name).string(), std::vector<uint8_t>(bytes.begin(), bytes.end())))
        {
            std::fprintf(stderr, "FireContent: cannot write %s\n", (packs / name).string().c_str());
            return false;
        }
        std::printf("%-22s %9zu bytes\n", name.c_str(), bytes.size());
        return true;
    };
    if (!writePack(kMainPackName, mainPack))
        return 1;
    for (int style = 0; style < 3; ++style)
        if (!writePack(PartsPackName(style), partsPacks[style]))
            return 1;
    if (withSheets)
    {
        // The return type is spelt out because nullptr and the raster's address would not deduce
        // to one type. The pointer leads into forPreview, so the map must outlive its use.
        auto lookUp = [&](const std::string& name) -> const Raster* {
            auto it = forPreview.find(name);
            return it == forPreview.end() ? nullptr : &it->second;
        };
        for (int style = 0; style < 3; ++style)
        {
            char name[32];
            // Styles count from 0 in the code and from 1 in file names: style 0 gives
            // Hearth_01.png. The buffer is used again for the scene's name once the hearth picture
            // is written.
            std::snprintf(name, sizeof(name), "Hearth_%02d.png", style + 1);
            if (!WritePngRgb((sheets / name).string(), MakeHearthPreview(lookUp, style)))
            {
                std::fprintf(stderr, "FireContent: cannot write %s\n", (sheets / name).string().c_str());
                return 1;
            }
            std::snprintf(name, sizeof(name), "Scene_%02d.png", style + 1);
            // The scene is put together from the main pack and this style's parts pack, at 1024 x
            // 768.
            if (!WritePngRgb((sheets / name).string(), RenderScenePreview(mainPack, partsPacks[style], lookUp, 1024, 768)))
            {
                std::fprintf(stderr, "FireContent: cannot write %s\n", (sheets / name).string().c_str());
                return 1;
            }
        }
    }
    return 0;
}
