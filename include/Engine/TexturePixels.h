// Reading and writing the texels of textures and surfaces on the processor,
// whatever their pixel format: copying colour between formats while keeping
// the destination's alpha, alpha from brightness, fills.
//
// Only the uncompressed layouts listed in TexturePixels.cpp are touched; any
// other format (DXT, float, luminance...) is neither read nor written.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <functional>
#include <vector>

// Texel x of a row into all four channels (0..1); a channel the layout lacks
// reads as 0. A format outside the table leaves the colour as it was.
void ReadTexel(const void* pRow, D3DFORMAT format, unsigned x, D3DXCOLOR& colour);

// Red, green and blue of texel x; alpha and the other bits of the texel stay.
// A format outside the table writes nothing.
void WriteTexel(void* pRow, D3DFORMAT format, unsigned x, const D3DXCOLOR& colour);

// True when the format is one whose texels these functions read and write.
bool IsTexelFormatSupported(D3DFORMAT format);

// Copies the colour of every level both textures have, keeping the
// destination's alpha. True when the level counts and the sizes of every
// copied level match and every level could be locked and read.
bool CopyTextureLevels(IDirect3DTexture9* pDestination, IDirect3DTexture9* pSource);
bool CopySurface(IDirect3DSurface9* pDestination, IDirect3DSurface9* pSource);

// Alpha of every texel becomes the brightness of its colour.
void SetAlphaFromBrightness(IDirect3DTexture9* pTexture);
void SetSurfaceAlphaFromBrightness(IDirect3DSurface9* pSurface);

// Red, green and blue of texel (x, y) of a level; alpha is made from them.
typedef std::function<D3DXVECTOR3(unsigned level, unsigned x, unsigned y)> TexelColourFunction;

// Throws std::bad_function_call for an empty callable.
void FillTextureFromCallback(IDirect3DTexture9* pTexture, const TexelColourFunction& colourAt);

// colours[x][y] is the colour of texel (x, y). An array that does not cover
// the largest level is refused before anything is written: false, or
// E_INVALIDARG for the surface form.
bool FillTextureFromColours(IDirect3DTexture9* pTexture, const std::vector<std::vector<D3DXVECTOR3>>& colours);
HRESULT FillSurfaceFromColours(IDirect3DSurface9* pSurface, const std::vector<std::vector<D3DXVECTOR3>>& colours);

// All four channels of the colour, alpha included, into every texel.
HRESULT FillSurface(IDirect3DSurface9* pSurface, const D3DXCOLOR& colour);
