-- Colour blending for the material diffuse mix modes, in HLSL for pixel
-- shaders of model 2 and up: BlendingModesPS gives the utilities, and
-- PhotoshopBlend the statement that blends a diffuse colour with the
-- material's diffuse colour (the pixel constant MaterialDiffuse).
--
-- The blend modes and colour conversions are macros, so that the statements
-- built from them need no function calls; the blend-mode macros work per
-- channel on scalars and vectors alike. base is the lower layer (the
-- texel), blend the colour laid over it.

local kBlendingModes = [[
// Luminance weights.
#define BlendLumaWeights float3(0.3, 0.59, 0.11)
#define BlendLuminance(color) dot((color), BlendLumaWeights)

// Gamma 2.2 in and out of linear space.
#define sRGBToLinear(color) pow(max((color), 0.0), 2.2)
#define LinearTosRGB(color) pow(max((color), 0.0), 1.0 / 2.2)

// Per-channel blend modes.
#define BlendNormal(base, blend) (blend)
#define BlendLighten(base, blend) max((blend), (base))
#define BlendDarken(base, blend) min((blend), (base))
#define BlendMultiply(base, blend) ((base) * (blend))
#define BlendAverage(base, blend) (((base) + (blend)) / 2.0)
#define BlendAdd(base, blend) min((base) + (blend), 1.0)
#define BlendSubtract(base, blend) max((base) + (blend) - 1.0, 0.0)
#define BlendDifference(base, blend) abs((base) - (blend))
#define BlendNegation(base, blend) (1.0 - abs(1.0 - (base) - (blend)))
#define BlendExclusion(base, blend) ((base) + (blend) - 2.0 * (base) * (blend))
#define BlendScreen(base, blend) (1.0 - (1.0 - (base)) * (1.0 - (blend)))
#define BlendOverlay(base, blend) lerp(2.0 * (base) * (blend), 1.0 - 2.0 * (1.0 - (base)) * (1.0 - (blend)), step(0.5, (base)))
#define BlendHardLight(base, blend) BlendOverlay((blend), (base))
#define BlendColorDodge(base, blend) min((base) / max(1.0 - (blend), 0.00001), 1.0)
#define BlendColorBurn(base, blend) max(1.0 - (1.0 - (base)) / max((blend), 0.00001), 0.0)

// Grey by luminance, mixed back into the colour by amount (1: all grey).
float3 Desaturate(float3 color, float amount)
{
    float gray = BlendLuminance(color);
    return lerp(color, float3(gray, gray, gray), amount);
}

// Hue, saturation and lightness, each 0 to 1.
float3 RGBToHSL(float3 color)
{
    float maxChannel = max(max(color.r, color.g), color.b);
    float minChannel = min(min(color.r, color.g), color.b);
    float delta = maxChannel - minChannel;
    float3 hsl = float3(0.0, 0.0, (maxChannel + minChannel) / 2.0);
    if (delta > 0.0)
    {
        if (hsl.z < 0.5)
            hsl.y = delta / (maxChannel + minChannel);
        else
            hsl.y = delta / (2.0 - maxChannel - minChannel);
        float3 distance = ((maxChannel - color) / 6.0 + delta / 2.0) / delta;
        if (color.r == maxChannel)
            hsl.x = distance.b - distance.g;
        else if (color.g == maxChannel)
            hsl.x = 1.0 / 3.0 + distance.r - distance.b;
        else
            hsl.x = 2.0 / 3.0 + distance.g - distance.r;
        hsl.x -= floor(hsl.x);
    }
    return hsl;
}

// One channel of HSL to RGB: rises over the first sixth of the hue circle,
// holds to the half, falls to two thirds.
#define HueToRGB(low, high, hue) ((low) + ((high) - (low)) * max(min(min(6.0 * ((hue) - floor(hue)), 4.0 - 6.0 * ((hue) - floor(hue))), 1.0), 0.0))

float3 HSLToRGB(float3 hsl)
{
    if (hsl.y <= 0.0)
        return hsl.zzz;
    float high = hsl.z + hsl.y - hsl.y * hsl.z;
    if (hsl.z < 0.5)
        high = hsl.z * (1.0 + hsl.y);
    float low = 2.0 * hsl.z - high;
    return float3(HueToRGB(low, high, hsl.x + 1.0 / 3.0), HueToRGB(low, high, hsl.x),
                  HueToRGB(low, high, hsl.x - 1.0 / 3.0));
}

// Brightness scales the colour, saturation mixes it with its grey,
// contrast with middle grey (1 leaves each as it is).
float3 ContrastSaturationBrightness(float3 color, float brightness, float saturation, float contrast)
{
    float3 bright = color * brightness;
    float gray = BlendLuminance(bright);
    float3 saturated = lerp(float3(gray, gray, gray), bright, saturation);
    return lerp(float3(0.5, 0.5, 0.5), saturated, contrast);
}
]]

function BlendingModesPS()
  return kBlendingModes
end

-- The colour mode: hue and saturation of the blend colour with the
-- luminance of the base, brought back into 0..1 around that luminance.
local kColorBlend = [[
{
    float3 mixColor = MaterialDiffuse.rgb + (BlendLuminance(%s.rgb) - BlendLuminance(MaterialDiffuse.rgb));
    float mixLuminance = BlendLuminance(mixColor);
    float mixLowest = min(min(mixColor.r, mixColor.g), mixColor.b);
    mixColor = lerp(mixColor, mixLuminance + (mixColor - mixLuminance) * mixLuminance /
                    max(mixLuminance - mixLowest, 0.00001), step(0.00001, -mixLowest));
    float mixHighest = max(max(mixColor.r, mixColor.g), mixColor.b);
    mixColor = lerp(mixColor, mixLuminance + (mixColor - mixLuminance) * (1.0 - mixLuminance) /
                    max(mixHighest - mixLuminance, 0.00001), step(0.00001, mixHighest - 1.0));
    %s.rgb = mixColor;
}
]]

local kSeparableModes = {
  [1] = "BlendMultiply",
  [2] = "BlendOverlay",
  [3] = "BlendAdd",
  [5] = "BlendScreen",
}

-- Mix types: 1 multiply, 2 overlay, 3 add (clamped to 1), 4 colour,
-- 5 screen; any other gives no statement.
function PhotoshopBlend(DiffuseVar, MatDiffMixType)
  local mixType = math.floor(tonumber(MatDiffMixType) or 0)
  local mode = kSeparableModes[mixType]
  if mode then
    return string.format("%s.rgb = %s(%s.rgb, MaterialDiffuse.rgb);\n", DiffuseVar, mode, DiffuseVar)
  end
  if mixType == 4 then
    return string.format(kColorBlend, DiffuseVar, DiffuseVar)
  end
  return ""
end
