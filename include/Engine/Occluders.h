// Occluders: flat quads (objects whose name says they occlude) that hide
// what lies behind them. Each frame every quad inside the view frustum becomes
// a volume of five planes seen from the camera: the quad's own plane and one
// plane through the eye and each edge. A mesh whose box lies behind all five
// planes of one volume is not drawn.
#pragma once

#include "Engine/SceneLinks.h"

#include <d3dx9.h>

#include <vector>

class Camera;
class GeomObject;

struct OccluderVolume
{
    // Object space for the occluders kept, world space for a frame's volumes.
    D3DXVECTOR3 m_Corners[4];
    GeomObject* m_pObject = nullptr;
    // The quad's plane, then the four side planes; the hidden region is where
    // all five give a distance of 0 or less.
    D3DXPLANE m_Planes[5] = {};
};

class COccluderManager : public COccluderVolumes
{
public:
    COccluderManager() = default;
    COccluderManager(const COccluderManager&) = delete;
    COccluderManager& operator=(const COccluderManager&) = delete;
    virtual ~COccluderManager() = default;

    // The quad from the first mesh's object-space box at its upper z face;
    // occlusion is switched on with the first occluder.
    void AddOccluder(GeomObject* pObject);
    // Forgets every occluder of that object and its volumes of this frame.
    void RemoveOccluder(GeomObject* pObject);
    // This frame's volumes from the camera's position and the current frustum
    // planes; nothing while occlusion is off.
    void Update(Camera* pCamera);

    void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled; }
    bool IsEnabled() const { return m_bEnabled; }
    const std::vector<OccluderVolume>& GetOccluders() const { return m_Occluders; }
    const std::vector<OccluderVolume>& GetActiveVolumes() const { return m_ActiveVolumes; }

    // COccluderVolumes.
    size_t GetActiveVolumeCount() override { return m_bEnabled ? m_ActiveVolumes.size() : 0; }
    const D3DXPLANE* GetActiveVolume(size_t index) override { return m_ActiveVolumes[index].m_Planes; }

private:
    std::vector<OccluderVolume> m_Occluders;
    std::vector<OccluderVolume> m_ActiveVolumes;
    bool m_bEnabled = false;
    const D3DXPLANE* m_pFrustumPlanes = nullptr;
    D3DXVECTOR3 m_CameraPosition = D3DXVECTOR3(0, 0, 0);
    Camera* m_pCamera = nullptr;
};
