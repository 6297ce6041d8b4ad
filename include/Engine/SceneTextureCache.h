// The textures a scene's packs create, by name and kind of map: a material
// that names an image another material already loaded under the same kind
// borrows that texture instead of creating it again. The cache holds one
// reference on each texture and lets go of them when it is destroyed; maps
// only borrow them. The scene container derives from it, so that texture
// loading, a layer below the scene, can reach the scene's cache and device.
#pragma once

#include <d3d9.h>

#include <map>
#include <string>
#include <utility>

class CSceneTextureCache
{
public:
    // The device is not owned.
    explicit CSceneTextureCache(IDirect3DDevice9* pDevice);
    CSceneTextureCache(const CSceneTextureCache&) = delete;
    CSceneTextureCache& operator=(const CSceneTextureCache&) = delete;
    virtual ~CSceneTextureCache();

    IDirect3DDevice9* GetDevice() const { return m_pDevice; }

    // Exact name, then kind; null when the cache has no such texture.
    IDirect3DTexture9* FindCachedTexture(const std::string& name, int mapId) const;
    // Takes a reference of its own. A key that is taken already keeps its
    // texture (maps may be borrowing it): false, and nothing is held.
    bool AddCachedTexture(const std::string& name, int mapId, IDirect3DTexture9* pTexture);
    size_t GetCachedTextureCount() const { return m_Textures.size(); }

private:
    IDirect3DDevice9* m_pDevice;
    std::map<std::pair<std::string, int>, IDirect3DTexture9*> m_Textures;
};
