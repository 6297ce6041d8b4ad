#pragma once

// The assembled hearth seen through "Camera01", drawn from the packs'
// geometry and images roughly as the renderer draws it: the objects back to
// front by their depth key, logs and embers blended by alpha, their lava
// layers and a burning selection of the flames added as light, the arch and
// the grate last. For judging the layout without the renderer.

#include "PackContent.h"

#include <functional>
#include <string>

namespace FireContent
{

// Whether the preview needs the image of that name (of the flames only a
// few frames are shown).
bool ScenePreviewUses(const std::string& name);

// `image` returns a decoded image by its pack name, or null.
Raster RenderScenePreview(const PackContent& mainPack, const PackContent& partsPack,
                          const std::function<const Raster*(const std::string&)>& image, int width, int height);

} // namespace FireContent
