// Creating the maps' textures from image files: dropping the top levels of
// compressed images that load smaller, choosing a texture format the device
// takes, D3DX creation with the memory accounting, alpha made from brightness
// for alpha maps of images without an alpha channel, and the registry of
// environment cube maps shared by name.
#pragma once

#include "Engine/TexMap.h"

#include <d3d9.h>

#include <string>
#include <vector>

// A managed texture from the image, shortened first when the info asks to
// drop top levels; a refused image of 2048 texels or more across is tried
// once more at half the size. Null when nothing could be created (logged).
IDirect3DTexture9* CreateTextureFromMemory(const TextureImageData& image, const TextureLoadInfo& info,
                                           unsigned mipLevels, D3DFORMAT format);

// The image without its top levels when it is a DXT-compressed DDS with more
// levels than that; the new bytes go into *pStorage. Anything that is not a
// sound DDS header, has zero or implausible sizes, or whose skipped levels
// would not lie wholly inside the data comes back unchanged.
TextureImageData SkipDdsMipLevels(const TextureImageData& image, int levels, std::vector<unsigned char>* pStorage);

// Whether textures of the format can be made for the display of adapter 0.
// The Direct3D object and display mode are fetched once (again with refresh,
// or for another device) and kept.
bool IsTextureFormatSupported(IDirect3DDevice9* pDevice, D3DFORMAT format, bool bRefresh);
// The first supported format of each list, D3DFMT_UNKNOWN when none is (the
// image's own format then).
D3DFORMAT ChooseAlphaTextureFormat(IDirect3DDevice9* pDevice);
D3DFORMAT ChooseDiffuseAlphaTextureFormat(IDirect3DDevice9* pDevice);
D3DFORMAT ChooseOpaqueTextureFormat(IDirect3DDevice9* pDevice);
D3DFORMAT ChooseLightTextureFormat(IDirect3DDevice9* pDevice);

// Bits per pixel and the mask and shift of each channel; all zero for a
// format outside the known ones.
struct PixelFormatLayout
{
    unsigned bits;
    DWORD alphaMask, alphaShift;
    DWORD redMask, redShift;
    DWORD greenMask, greenShift;
    DWORD blueMask, blueShift;
};
PixelFormatLayout GetPixelFormatLayout(D3DFORMAT format);
bool SamePixelFormatLayout(const PixelFormatLayout& a, const PixelFormatLayout& b);

// Alpha of every texel of every level becomes the mean of its colour
// channels, or with threshold fully transparent below 5 and fully opaque
// otherwise. Only 16- and 32-bit layouts with an alpha channel change.
void MakeAlphaFromLuminance(IDirect3DTexture9* pTexture, bool bThreshold);

// Joins colour and alpha texel by texel on the processor: the destination
// keeps its alpha and takes the colour source's colour, rescaled when the
// layouts differ. The names are for the messages only.
void CombineDiffuseAndAlpha(const std::string& diffuseName, const std::string& alphaName,
                            IDirect3DTexture9* pDestination, IDirect3DTexture9* pColourSource);

// The environment cube maps built so far, by map name. The registry holds a
// reference on each cube, so a cube stays valid for later maps of that name
// after the map that built it is gone.
IDirect3DCubeTexture9* FindEnvironmentCubeMap(const std::string& name);
// Replaces an entry of the same name.
void RegisterEnvironmentCubeMap(const std::string& name, IDirect3DCubeTexture9* pCube);
// Lets go of every registered cube.
void ClearEnvironmentCubeMaps();
// Device teardown: the cube registry and the kept Direct3D object go.
void ReleaseTextureLoaderResources();
