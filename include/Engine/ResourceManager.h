// Memory sizes of textures and surfaces by format, and the running total of
// texture bytes that the texture loaders report to. Sizes are counted from the
// level descriptions, not measured on the device.
#pragma once

#include <d3d9.h>

#include <string>

// Sum over all levels: compressed formats by their blocks, others by
// GetBytesPerPixel. 0 for a null texture.
int GetTextureMemorySize(IDirect3DTexture9* pTexture);
// One face's levels, six times.
int GetCubeTextureMemorySize(IDirect3DCubeTexture9* pTexture);
int GetSurfaceMemorySize(IDirect3DSurface9* pSurface);
// Bytes per pixel of an uncompressed format; 0 for block-compressed formats
// and for formats without a whole number of bytes per pixel.
int GetBytesPerPixel(D3DFORMAT format);

// Element sizes of the buffer pools: the vertex size of an FVF code, and 2 for
// D3DFMT_INDEX16, 4 for any other index format.
UINT GetFVFVertexSize(DWORD fvf);
UINT GetIndexSize(D3DFORMAT format);

class CResourceManager
{
public:
    static CResourceManager* GetInstance();
    static void SetInstance(CResourceManager* pInstance);
    static CResourceManager* PeekInstance();

    // Adds a texture's or cube texture's size; the name is only for the caller.
    void AddTexture(const std::string& name, IDirect3DBaseTexture9* pTexture);
    int GetTextureBytes() const { return m_nTextureBytes; }

private:
    int m_nTextureBytes = 0;
};
