#pragma once

#include "Raster.h"

namespace FireContent
{

// Colour of glowing matter at `kelvin`, from Planck's law sampled at a red,
// a green and a blue wavelength and scaled so the red channel is 1. Dark
// red at 900 K, orange at 1500 K, yellow towards 2500 K and above.
Color BlackbodyHue(float kelvin);

// Light of glowing matter: hue of the temperature times a brightness that
// grows steeply with it, passed through a soft film curve so the hottest
// parts burn out to yellow-white instead of clipping to flat orange.
// `heat` runs 0 (cold, black) to 1 (hottest); `exposure` scales the light.
Color FireLight(float heat, float exposure = 1.0f);

} // namespace FireContent
