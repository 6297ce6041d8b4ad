// DXUtil::IsCubeInFrustum asks the camera, a scene object, for its planes, so
// it builds into the scene library, the lowest one that has cameras.
#include "Engine/Camera.h"
#include "Engine/DXUtil.h"
#include "Engine/GeometryTests.h"

namespace DXUtil
{
bool IsCubeInFrustum(Camera* pCamera, const D3DXVECTOR3& centre, float halfSize)
{
    const D3DXPLANE* pPlanes = pCamera->UpdateFrustumPlanes();
    for (float x : {-1.0f, 1.0f})
        for (float y : {-1.0f, 1.0f})
            for (float z : {-1.0f, 1.0f})
                if (IsPointInFrustum(pPlanes, centre + D3DXVECTOR3(x, y, z) * halfSize))
                    return true;
    return false;
}
} // namespace DXUtil
