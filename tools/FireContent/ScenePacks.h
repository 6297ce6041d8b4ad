#pragma once

// The four scene packs: the hearth's images with the layout's materials,
// objects and cameras, written as the renderer reads them (one serialized
// ScenePack.Scene each).

#include "PackContent.h"

#include <string>
#include <vector>

namespace FireContent
{

// The pack file of `pack`: fields in schema order, every object under
// "Scene Root" with one key at time 0, the scene's ambient (203, 223, 254, 1).
std::string SerializePack(const PackContent& pack);

// File names of the packs, as the renderer's resources are named.
const char* const kMainPackName = "TORVELLA_MAIN.SSS";
std::string PartsPackName(int style); // style 0..2

} // namespace FireContent
