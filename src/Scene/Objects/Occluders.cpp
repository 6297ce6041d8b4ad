/*
 * Turns occluder quads into the volumes they hide from the camera. Each occluder keeps four
 * corners in the space of its mesh. Update moves them to world space, drops the quads outside the
 * frustum and gives each of the others five planes in m_ActiveVolumes. Those volumes belong to one
 * camera position, so Update has to run again after the camera or an occluder has moved.
 */
#include "Engine/Occluders.h"

#include "Engine/Camera.h"
#include "Engine/GeomObject.h"
#include "Engine/Mesh.h"
#include "Engine/VectorMath.h"

#include <algorithm>

void COccluderManager::AddOccluder(GeomObject* pObject)
{
    if (!pObject || pObject->GetMeshCount() == 0)
        return;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DXVECTOR3 lo, hi;
    pObject->GetMesh(0)->GetBoundingMin(&lo, identity);
    pObject->GetMesh(0)->GetBoundingMax(&hi, identity);
    OccluderVolume volume;
    volume.m_Corners[0] = D3DXVECTOR3(lo.x, lo.y, lo.z);
    volume.m_Corners[1] = D3DXVECTOR3(lo.x, hi.y, hi.z);
    volume.m_Corners[2] = D3DXVECTOR3(hi.x, hi.y, hi.z);
    volume.m_Corners[3] = D3DXVECTOR3(hi.x, lo.y, hi.z);
    volume.m_pObject = pObject;
    m_Occluders.push_back(volume);
    // Adding an occluder also switches the manager on, even when it was disabled before.
    m_bEnabled = true;
}

void COccluderManager::RemoveOccluder(GeomObject* pObject)
{
    auto ofObject = [pObject](const OccluderVolume& volume) { return volume.m_pObject == pObject; };
    // Both lists hold the raw object pointer, so both are purged; an object that was added twice
    // disappears completely.
    m_Occluders.erase(std::remove_if(m_Occluders.begin(), m_Occluders.end(), ofObject), m_Occluders.end());
    m_ActiveVolumes.erase(std::remove_if(m_ActiveVolumes.begin(), m_ActiveVolumes.end(), ofObject),
                          m_ActiveVolumes.end());
}

void COccluderManager::Update(Camera* pCamera)
{
    if (!m_bEnabled)
        return;
    // Clearing before the camera test means that a null camera leaves no volumes behind.
    m_ActiveVolumes.clear();
    m_pCamera = pCamera;
    m_pFrustumPlanes = GetFrustumPlanes();
    if (!pCamera)
        return;
    m_CameraPosition = *pCamera->GetPosition();
    const D3DXVECTOR3& e = m_CameraPosition;

    for (const OccluderVolume& occluder : m_Occluders)
    {
        OccluderVolume volume;
        volume.m_pObject = occluder.m_pObject;
        D3DXVECTOR3* w = volume.m_Corners;
        for (int c = 0; c < 4; ++c)
            D3DXVec3TransformCoord(&w[c], &occluder.m_Corners[c], &occluder.m_pObject->GetWorldMatrix());

        // A quad is dropped only when all four corners lie on or behind the same plane, so some
        // quads outside the frustum still pass.
        bool bOutside = false;
        for (int p = 0; p < 6 && !bOutside; ++p)
        {
            bool bAnyInFront = false;
            for (int c = 0; c < 4; ++c)
                bAnyInFront = bAnyInFront || VectorMath::PlaneDistance(m_pFrustumPlanes[p], w[c]) > 0.0f;
            bOutside = !bAnyInFront;
        }
        if (bOutside)
            continue;

        D3DXPLANE* q = volume.m_Planes;
        // The other four planes each run through the eye and one edge. For a unit square at z = 0
        // and the eye at (0.5, 0.5, 1), the hidden point (0.5, 0.5, -1) is on the negative side of
        // all five.
        D3DXPlaneFromPoints(&q[0], &w[0], &w[3], &w[1]);
        // The winding follows the side the eye is on, so the hidden region
        // stays behind the quad as the camera passes through its plane.
        if (VectorMath::PlaneDistance(q[0], e) > 0.0f)
        {
            D3DXPlaneFromPoints(&q[1], &e, &w[1], &w[0]);
            D3DXPlaneFromPoints(&q[2], &e, &w[3], &w[2]);
            D3DXPlaneFromPoints(&q[3], &e, &w[2], &w[1]);
            D3DXPlaneFromPoints(&q[4], &e, &w[0], &w[3]);
        }
        else
        {
            D3DXPlaneFromPoints(&q[0], &w[0], &w[1], &w[3]);
            D3DXPlaneFromPoints(&q[1], &e, &w[2], &w[3]);
            D3DXPlaneFromPoints(&q[2], &e, &w[0], &w[1]);
            D3DXPlaneFromPoints(&q[3], &e, &w[1], &w[2]);
            D3DXPlaneFromPoints(&q[4], &e, &w[3], &w[0]);
        }
        m_ActiveVolumes.push_back(volume);
    }
}
