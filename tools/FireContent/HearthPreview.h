#pragma once

// A rough picture of the burning hearth put together from the generated
// images: back wall, ember bed, logs with their glowing cracks and flames
// added on top as the renderer adds them. Not the renderer's geometry, only
// enough to judge whether the pieces read as one fire.

#include "Raster.h"

#include <functional>
#include <string>

namespace FireContent
{

// Whether the preview needs the image of that name.
bool HearthPreviewUses(const std::string& name);

// `image` returns a decoded image by its pack name, or null.
Raster MakeHearthPreview(const std::function<const Raster*(const std::string&)>& image, int style);

} // namespace FireContent
