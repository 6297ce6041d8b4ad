#include "FireColor.h"

#include <cmath>

namespace FireContent
{

Color BlackbodyHue(float kelvin)
{
    // Second radiation constant hc/k in micrometre kelvins; wavelengths in
    // micrometres, chosen near the peaks of a display's primaries.
    const double c2 = 14387.77;
    const double lr = 0.610, lg = 0.550, lb = 0.465;
    auto planck = [&](double l) { return 1.0 / (std::pow(l, 5.0) * (std::exp(c2 / (l * kelvin)) - 1.0)); };
    double r = planck(lr);
    return Color(1.0f, float(planck(lg) / r), float(planck(lb) / r));
}

Color FireLight(float heat, float exposure)
{
    heat = Clamp01(heat);
    float kelvin = 850.0f + 1900.0f * heat;
    Color hue = BlackbodyHue(kelvin);
    // Radiance rises roughly with the fourth power of temperature; use a
    // gentler power so the cool edges stay visible as deep red.
    float radiance = exposure * 3.2f * std::pow(heat, 1.6f);
    auto film = [](float v) { return 1.0f - std::exp(-v); };
    return Color(film(hue.r * radiance), film(hue.g * radiance), film(hue.b * radiance), 1.0f);
}

} // namespace FireContent
