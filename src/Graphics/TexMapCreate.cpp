// Texture creation by kind of map. Until the texture loader creates frames
// from pack images, maps receive their frames through Map::AddTexture and
// these make nothing.
#include "Engine/TexMap.h"

IDirect3DTexture9* DiffuseMap::CreateTexture(IDirect3DDevice9*, const TextureImageData&, TextureLoadInfo&)
{
    return nullptr;
}

IDirect3DTexture9* DiffuseAlphaMap::CreateTexture(IDirect3DDevice9*, const TextureImageData&, TextureLoadInfo&)
{
    return nullptr;
}

IDirect3DTexture9* AlphaMap::CreateTexture(IDirect3DDevice9*, const TextureImageData&, TextureLoadInfo&)
{
    return nullptr;
}

IDirect3DTexture9* LightMap::CreateTexture(IDirect3DDevice9*, const TextureImageData&, TextureLoadInfo&)
{
    return nullptr;
}

IDirect3DTexture9* EnvironmentMap::CreateTexture(IDirect3DDevice9*, const TextureImageData&, TextureLoadInfo&)
{
    return nullptr;
}

IDirect3DTexture9* ProjectionMap::CreateTexture(IDirect3DDevice9*, const TextureImageData&, TextureLoadInfo&)
{
    return nullptr;
}
