#pragma once

// Every image the scene packs carry, grouped in the sets that are generated
// (and shown on one contact sheet) together. The pack assembly takes the
// images by these names.

#include "ContactSheet.h"
#include "DdsFile.h"
#include "Raster.h"

#include <functional>
#include <string>
#include <vector>

namespace FireContent
{

struct ImageSet
{
    std::string sheetName; // contact sheet file, without extension
    std::vector<std::string> names;
    int width = 0, height = 0;
    DxtFormat format = DxtFormat::Dxt3;
    Presentation presentation = Presentation::Opaque;
    int sheetColumns = 1;
    int sheetTileWidth = 0, sheetTileHeight = 0;
    bool showAlpha = false;     // add the alpha channel of each image to the sheet
    bool showRepeated = false;  // add a 2 x 2 repeat to judge the seams
    std::function<std::vector<Raster>()> make; // one raster per name, in order
};

// The frame names of a flame set: "fb02_00.dds" and on for prefix "fb",
// set 2.
std::vector<std::string> FrameNames(const char* prefix, int set, int frames);

// Main pack images, in pack order: the embers first, then the logs' atlas,
// the two lava tiles and the flame sets.
std::vector<ImageSet> MainPackImageSets();

// The one image of a hearth style's pack; style 0..2.
ImageSet PartsPackImageSet(int style);

struct GeneratedImage
{
    std::string name;
    std::vector<uint8_t> dds;
};

// Makes and encodes a set's images; fills `decoded` with what a reader of
// the DDS files gets back, for the contact sheet.
std::vector<GeneratedImage> GenerateSet(const ImageSet& set, std::vector<Raster>* decoded);

Raster MakeContactSheet(const ImageSet& set, const std::vector<Raster>& decoded);

} // namespace FireContent
