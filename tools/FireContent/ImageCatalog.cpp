/*
 * Describes the images of the packs as sets and turns a set into DDS files and a contact sheet. A
 * set holds names, size, format, sheet layout and a function that draws its rasters, so building
 * the list of sets draws nothing yet. GenerateSet runs that function, encodes each raster under
 * the name at the same index and can decode the files again. MakeContactSheet then lays out those
 * decoded rasters, so the sheet shows what DXT compression did to them.
 */
#include "ImageCatalog.h"

#include "EmberImages.h"
#include "FlameImages.h"
#include "HearthPartImages.h"
#include "LavaImages.h"
#include "LogImages.h"
#include "Parallel.h"

#include <algorithm>
#include <cstdio>

namespace FireContent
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

namespace
{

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
    // The style is captured by value because the function runs after this call has returned.
    s.make = [style] { return MakeFlameSet(style); };
    return s;
}

// A set shown as its images (and their alpha) side by side, each reduced to
// half its width and height unless it is small.
ImageSet StillSet(const std::string& sheetName, std::vector<std::string> names, int width, int height,
                  Presentation presentation, std::function<std::vector<Raster>()> make)
{
    ImageSet s;
    s.sheetName = sheetName;
    s.names = std::move(names);
    s.width = width;
    s.height = height;
    s.presentation = presentation;
    s.sheetColumns = 2;
    // Width 2048 gives 1024 and 1024 gives 512, while 128 stays 128, as a tile is not made wider
    // than its image.
    s.sheetTileWidth = std::min(width, std::max(256, width / 2));
    // Multiplying before dividing keeps the ratio in whole numbers: 1024 * 512 / 2048 = 256 for a
    // 2048 x 512 image.
    s.sheetTileHeight = s.sheetTileWidth * height / width;
    s.make = std::move(make);
    return s;
}
} // namespace

std::vector<ImageSet> MainPackImageSets()
{
    std::vector<ImageSet> sets;

    ImageSet embers = StillSet("Carbons01", {"Carbons01.dds"}, 2048, 512, Presentation::OverBackdrop,
                               [] { return std::vector<Raster>{MakeEmberBed()}; });
    // One column puts the wide picture above its alpha. The set is copied into the list, so its
    // fields must be final before push_back.
    embers.sheetColumns = 1;
    embers.showAlpha = true;
    sets.push_back(embers);

    ImageSet logs = StillSet("Main01", {"Main01.dds"}, 1024, 1024, Presentation::OverBackdrop,
                             [] { return std::vector<Raster>{MakeLogAtlas()}; });
    logs.showAlpha = true;
    sets.push_back(logs);

    // The packs name the lava tile twice, in two cases; both carry the
    // same picture.
    ImageSet lava = StillSet("Lava01", {"Lava01.dds", "lava01.dds"}, 128, 128, Presentation::Opaque, [] {
        // Drawn once and returned twice, since make must give one raster for each name.
        Raster tile = MakeLavaTile();
        return std::vector<Raster>{tile, tile};
    });
    // Two names with a single and a repeated tile each make four tiles, one full row.
    lava.sheetColumns = 4;
    lava.sheetTileWidth = lava.sheetTileHeight = 256;
    lava.showRepeated = true;
    sets.push_back(lava);

    // Styles count from 0 but names from 1, so style 0 becomes fb01.
    for (int i = 0; i < 3; ++i)
        sets.push_back(FlameSet(BigFlameStyle(i), "fb", i + 1));
    for (int i = 0; i < 3; ++i)
        sets.push_back(FlameSet(SmallFlameStyle(i), "fs", i + 1));
    return sets;
}

ImageSet PartsPackImageSet(int style)
{
    char name[32];
    // Style 0 gives Parts_01, the same numbering MakeHearthPreview uses to look the image up.
    std::snprintf(name, sizeof(name), "Parts_%02d", style + 1);
    ImageSet s = StillSet(name, {std::string(name) + ".dds"}, 2048, 2048, Presentation::OverBackdrop,
                          [style] { return std::vector<Raster>{MakeHearthParts(HearthStyle(style))}; });
    s.sheetTileWidth = s.sheetTileHeight = 768;
    s.showAlpha = true;
    return s;
}

std::vector<GeneratedImage> GenerateSet(const ImageSet& set, std::vector<Raster>* decoded)
{
    // There must be at least one raster, as encode(0) reads the first without a check, and no more
    // rasters than names.
    std::vector<Raster> images = set.make();
    std::vector<GeneratedImage> out(images.size());
    // Both result vectors get their full size before the parallel loop, so each call writes only
    // its own slot and needs no lock.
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
        // Repeated sets skip the alpha tile, even if showAlpha is set too.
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
