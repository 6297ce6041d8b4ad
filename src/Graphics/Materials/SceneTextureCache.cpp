/*
 * Keeps textures keyed by name and map id, with one reference held on each from insertion until
 * the cache is destroyed; lookups hand out the stored pointer without adding a reference.
 */
#include "Engine/SceneTextureCache.h"

CSceneTextureCache::CSceneTextureCache(IDirect3DDevice9* pDevice) : m_pDevice(pDevice)
{
}

CSceneTextureCache::~CSceneTextureCache()
{
    for (auto& entry : m_Textures)
        entry.second->Release();
}

IDirect3DTexture9* CSceneTextureCache::FindCachedTexture(const std::string& name, int mapId) const
{
    auto it = m_Textures.find(std::make_pair(name, mapId));
    return it == m_Textures.end() ? nullptr : it->second;
}

bool CSceneTextureCache::AddCachedTexture(const std::string& name, int mapId, IDirect3DTexture9* pTexture)
{
    if (!pTexture)
        return false;
    // An existing entry stays as it is, so a duplicate key returns false and takes no reference.
    if (!m_Textures.emplace(std::make_pair(name, mapId), pTexture).second)
        return false;
    pTexture->AddRef();
    return true;
}
