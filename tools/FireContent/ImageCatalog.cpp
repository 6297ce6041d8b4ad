#include "ImageCatalog.h"

#include "EmberImages.h"
#include "FlameImages.h"
#include "HearthPartImages.h"
#include "LavaImages.h"
#include "LogImages.h"
#include "Parallel.h"

#include <cstdio>

namespace FireContent
{

namespace
{
std::vector<std::string> FrameNames(const char* prefix, int set, int frames)
{
    std::vector<std::string> names;
    char buf[64];
    for (int i = 0; i < frames; ++i)
    {
        std::snprintf(buf, sizeof(buf), "%s%02d_%02d.dds", prefix, set, i);
        names.push_back(buf);
    }
    return names;
}

ImageSet FlameSet(const FlameStyle& style, const char* prefix, int set)
{
    ImageSet s;
    char sheet[32];
    std::snprintf(sheet, sizeof(sheet), "%s%02d", prefix, set);
    s.sheetName = sheet;
    s.names = FrameNames(prefix, set, style.frames);
    s.width = style.width;
    s.height = style.height;
    s.format = DxtFormat::Dxt5;
    s.presentation = Presentation::Additive;
    s.sheetColumns = style.width == style.height ? 8 : 10;
    s.sheetTileWidth = style.width == style.height ? 128 : 64;
    s.sheetTileHeight = style.width == style.height ? 128 : 128;
    s.make = [style] { return MakeFlameSet(style); };
    return s;
}
} // namespace

std::vector<ImageSet> MainPackImageSets()
{
    std::vector<ImageSet> sets;

    ImageSet embers;
    embers.sheetName = "Carbons01";
    embers.names = {"Carbons01.dds"};
    embers.width = 2048;
    embers.height = 512;
    embers.presentation = Presentation::OverBackdrop;
    embers.sheetTileWidth = 1024;
    embers.sheetTileHeight = 256;
    embers.showAlpha = true;
    embers.make = [] { return std::vector<Raster>{MakeEmberBed()}; };
    sets.push_back(embers);

    ImageSet logs;
    logs.sheetName = "Main01";
    logs.names = {"Main01.dds"};
    logs.width = 1024;
    logs.height = 1024;
    logs.presentation = Presentation::OverBackdrop;
    logs.sheetTileWidth = 512;
    logs.sheetTileHeight = 512;
    logs.sheetColumns = 2;
    logs.showAlpha = true;
    logs.make = [] { return std::vector<Raster>{MakeLogAtlas()}; };
    sets.push_back(logs);

    ImageSet lava;
    lava.sheetName = "Lava01";
    lava.names = {"Lava01.dds", "lava01.dds"};
    lava.width = 128;
    lava.height = 128;
    lava.presentation = Presentation::Opaque;
    lava.sheetColumns = 4;
    lava.sheetTileWidth = 256;
    lava.sheetTileHeight = 256;
    lava.showRepeated = true;
    lava.make = [] {
        Raster tile = MakeLavaTile();
        return std::vector<Raster>{tile, tile};
    };
    sets.push_back(lava);

    for (int i = 0; i < 3; ++i)
        sets.push_back(FlameSet(BigFlameStyle(i), "fb", i + 1));
    for (int i = 0; i < 3; ++i)
        sets.push_back(FlameSet(SmallFlameStyle(i), "fs", i + 1));
    return sets;
}

ImageSet PartsPackImageSet(int style)
{
    ImageSet s;
    char name[32];
    std::snprintf(name, sizeof(name), "Parts_%02d", style + 1);
    s.sheetName = name;
    s.names = {std::string(name) + ".dds"};
    s.width = 2048;
    s.height = 2048;
    s.presentation = Presentation::OverBackdrop;
    s.sheetColumns = 2;
    s.sheetTileWidth = 768;
    s.sheetTileHeight = 768;
    s.showAlpha = true;
    s.make = [style] { return std::vector<Raster>{MakeHearthParts(HearthStyle(style))}; };
    return s;
}

std::vector<GeneratedImage> GenerateSet(const ImageSet& set, std::vector<Raster>* decoded)
{
    std::vector<Raster> images = set.make();
    std::vector<GeneratedImage> out(images.size());
    if (decoded)
        decoded->assign(images.size(), Raster());
    // A set of many small images runs one image per core; a single large
    // image spreads its own compression over the cores instead.
    const bool many = images.size() > 1;
    auto encode = [&](int i) {
        out[size_t(i)].name = set.names[size_t(i)];
        out[size_t(i)].dds = EncodeDds(images[size_t(i)], set.format, !many);
        if (decoded)
            (*decoded)[size_t(i)] = DecodeDds(out[size_t(i)].dds);
    };
    if (many)
        ParallelFor(int(images.size()), encode);
    else
        encode(0);
    return out;
}

Raster MakeContactSheet(const ImageSet& set, const std::vector<Raster>& decoded)
{
    std::vector<Raster> tiles;
    for (const Raster& image : decoded)
    {
        if (set.showRepeated)
        {
            tiles.push_back(Present(image, set.presentation));
            tiles.push_back(Present(Repeat(image, 2, 2), set.presentation));
            continue;
        }
        tiles.push_back(Present(image, set.presentation));
        if (set.showAlpha)
            tiles.push_back(Present(image, Presentation::AlphaOnly));
    }
    return MakeSheet(tiles, set.sheetColumns, set.sheetTileWidth, set.sheetTileHeight);
}

} // namespace FireContent
