/*
 * Answers where an object is in space and on the screen, and draws its debug helpers. HitTest
 * turns a pixel into a ray using the device's current viewport, view and projection, while RayPick
 * takes a ray from the caller; both leave the triangle work to the meshes. GetScreenRect projects
 * the world box with a given camera and clips its edges against the frustum planes. DrawDebugInfo
 * queues lines, labels and boxes with the debug collector, and RenderPart calls it.
 */
#include "Engine/GeomObject.h"

#include "Engine/Camera.h"
#include "Engine/DXUtil.h"
#include "Engine/DebugInfo.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/GeometryTests.h"
#include "Engine/Mesh.h"
#include "Engine/VectorMath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using VectorMath::TransformCoord;

namespace
{
// The viewport is zeroed first, so a missing device or a failed call leaves width and height 0
// rather than garbage.
bool GetDeviceViewport(D3DVIEWPORT9* pViewport)
{
    *pViewport = D3DVIEWPORT9();
    IDirect3DDevice9* pDevice = CDeviceStateManager::GetInstance()->GetDevice();
    return pDevice && SUCCEEDED(pDevice->GetViewport(pViewport));
}

// The corners of a box, corner i taking the high x, y, z for bits 1, 2, 4;
// an edge joins two corners that differ in one bit.
void BoxCorners(const D3DXVECTOR3& low, const D3DXVECTOR3& high, D3DXVECTOR3 corners[8])
{
    // Corner 5 has bits 1 and 4, so it takes high x, low y and high z.
    for (int i = 0; i < 8; ++i)
        corners[i] = D3DXVECTOR3((i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z);
}

// Holds pointers to the caller's four results, so Include widens them directly. They need starting
// values before the first call.
struct ScreenRect
{
    float* pMinX;
    float* pMinY;
    float* pMaxX;
    float* pMaxY;

    void Include(float x, float y)
    {
        *pMinX = std::min(*pMinX, x);
        *pMinY = std::min(*pMinY, y);
        *pMaxX = std::max(*pMaxX, x);
        *pMaxY = std::max(*pMaxY, y);
    }
};

// Pixel position of a point under the combined matrix, the viewport's
// origin not added (as the debug labels place theirs).
D3DXVECTOR2 ProjectPoint(const D3DXVECTOR3& point, const D3DXMATRIX& m, const D3DVIEWPORT9& viewport)
{
    // The division needs w above 0, so callers pass only points in the frustum or in front of the
    // near plane. On a picture 800 wide, x/w of 0 lands on pixel 400 and -1 on 0; y is flipped, so
    // y/w of 1 is the top row.
    D3DXVECTOR4 p;
    D3DXVec3Transform(&p, &point, &m);
    return D3DXVECTOR2((p.x / p.w * 0.5f + 0.5f) * viewport.Width, (0.5f - p.y / p.w * 0.5f) * viewport.Height);
}
} // namespace

// Stops at the first mesh in list order that the ray hits, so the distance belongs to that mesh
// and another may lie nearer; RayPick is the one that compares. On a miss *pDistance keeps its old
// value.
bool GeomObject::HitTest(unsigned x, unsigned y, float* pDistance)
{
    if (m_Meshes.empty())
        return false;
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    D3DVIEWPORT9 viewport;
    // A zero width or height would divide by zero when the pixel is scaled below.
    if (!GetDeviceViewport(&viewport) || viewport.Width == 0 || viewport.Height == 0)
        return false;
    const D3DXMATRIX view(*pCache->GetTransform(D3DTS_VIEW));
    const D3DXMATRIX projection(*pCache->GetTransform(D3DTS_PROJECTION));
    D3DXMATRIX inverseViewProjection, inverseView;
    const D3DXMATRIX viewProjection = view * projection;
    if (!D3DXMatrixInverse(&inverseViewProjection, nullptr, &viewProjection) ||
        !D3DXMatrixInverse(&inverseView, nullptr, &view))
        return false;

    // The ray runs from the eye along the line of the pixel, from its point
    // on the near plane towards its point on the far plane: into the scene
    // whatever the depth range of the projection.
    const float nx = static_cast<float>(x) / viewport.Width * 2 - 1;
    // Pixel rows run downwards while clip space runs upwards: in a picture 600 high, y = 0 gives
    // 1, y = 300 gives 0 and y = 600 gives -1.
    const float ny = 1 - static_cast<float>(y) / viewport.Height * 2;
    const D3DXVECTOR3 eye = TransformCoord(D3DXVECTOR3(0, 0, 0), inverseView);
    const D3DXVECTOR3 direction = TransformCoord(D3DXVECTOR3(nx, ny, 1), inverseViewProjection) -
                                  TransformCoord(D3DXVECTOR3(nx, ny, 0), inverseViewProjection);

    for (Mesh* pMesh : m_Meshes)
    {
        if (pMesh->IsCullingEnabled() && !pMesh->IsInFrustum(false))
            continue;
        D3DXVECTOR3 hit;
        UINT face = 0;
        if (!pMesh->IntersectRay(&hit, &face, eye, direction, m_WorldMatrix))
            continue;
        if (pDistance)
        {
            // The direction is not of unit length, so the distance is measured between the points.
            // It turns negative when the hit lies behind the eye.
            const D3DXVECTOR3 between = hit - eye;
            *pDistance = D3DXVec3Length(&between);
            if (D3DXVec3Dot(&between, &direction) <= 0.0f)
                *pDistance = -*pDistance;
        }
        return true;
    }
    return false;
}

// Tests all meshes and keeps the hit nearest to the origin: hits at 12 and then 7 leave the one at
// 7. *pHit is written only on a hit.
bool GeomObject::RayPick(D3DXVECTOR3* pHit, const D3DXVECTOR3* pOrigin, const D3DXVECTOR3* pDirection)
{
    if (!pHit || !pOrigin || !pDirection)
        return false;
    bool bHit = false;
    float best = FLT_MAX;
    for (Mesh* pMesh : m_Meshes)
    {
        D3DXVECTOR3 hit;
        UINT face = 0;
        if (!pMesh->IntersectRay(&hit, &face, *pOrigin, *pDirection, m_WorldMatrix))
            continue;
        const D3DXVECTOR3 between = hit - *pOrigin;
        const float distance = D3DXVec3Length(&between);
        // bHit lets the first hit through whatever its distance.
        if (!bHit || distance < best)
        {
            best = distance;
            *pHit = hit;
        }
        bHit = true;
    }
    return bHit;
}

bool GeomObject::IsInFrustum(bool bRecompute)
{
    CDeviceStateManager::GetInstance()->SetTransform(D3DTS_WORLD, &m_WorldMatrix);
    bool bInside = false;
    // The call stands before the "or", so each mesh is tested even after one was found inside.
    // Swapping the operands would skip the remaining meshes.
    for (Mesh* pMesh : m_Meshes)
        bInside = pMesh->IsInFrustum(bRecompute) || bInside;
    return bInside;
}

// Gives the rectangle that the world box covers in the picture. Corners inside the frustum are
// projected as they are; edges that leave it add the points where they cross its sides.
void GeomObject::GetScreenRect(Camera* pCamera, float* pMinX, float* pMinY, float* pMaxX, float* pMaxY)
{
    *pMinX = *pMinY = FLT_MAX;
    *pMaxX = *pMaxY = FLT_MIN;
    D3DXVECTOR3 low, high;
    GetWorldBoundingMin(&low, false);
    GetWorldBoundingMax(&high, false);
    // An object with no meshes has an inverted box, which has no corners to project.
    if (!pCamera || low.x > high.x)
        return;
    D3DVIEWPORT9 viewport;
    GetDeviceViewport(&viewport);
    const D3DXMATRIX m = pCamera->GetViewMatrix() * pCamera->GetProjectionMatrix();
    D3DXPLANE planes[6];
    ExtractFrustumPlanes(planes, m);
    // ExtractFrustumPlanes puts the four sides at 0 to 3 and the near plane at 4; the loops below
    // depend on that order.
    const D3DXPLANE& nearPlane = planes[4];

    D3DXVECTOR3 corners[8];
    BoxCorners(low, high, corners);
    bool inside[8];
    bool bAnyOutside = false;
    ScreenRect rect = {pMinX, pMinY, pMaxX, pMaxY};
    for (int i = 0; i < 8; ++i)
    {
        inside[i] = IsPointInFrustum(planes, corners[i]);
        bAnyOutside = bAnyOutside || !inside[i];
        if (inside[i])
        {
            const D3DXVECTOR2 p = ProjectPoint(corners[i], m, viewport);
            rect.Include(p.x, p.y);
        }
    }
    // The frustum is convex, so with all corners inside the edges are inside too, and the corners
    // alone give the rectangle.
    if (!bAnyOutside)
        return;

    // Where an edge leaves the frustum through a side, the box reaches the
    // border of the picture.
    const float left = static_cast<float>(viewport.X), right = static_cast<float>(viewport.X + viewport.Width);
    const float top = static_cast<float>(viewport.Y), bottom = static_cast<float>(viewport.Y + viewport.Height);
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
        {
            const int j = i | bit;
            // Taking only corners whose bit is clear visits each of the 12 edges once, from i to i
            // with that bit added: corner 1 pairs with 3 and 5. An edge with both ends outside is
            // still tested, since its middle may cross the picture.
            if ((i & bit) || (inside[i] && inside[j]))
                continue;
            for (int p = 0; p < 4; ++p)
            {
                D3DXVECTOR3 crossing;
                // A crossing on or behind the near plane is dropped: dividing by its w could throw
                // the point to the wrong side of the picture.
                if (!SegmentIntersectsPlane(corners[i], corners[j], planes[p], &crossing) ||
                    nearPlane.a * crossing.x + nearPlane.b * crossing.y + nearPlane.c * crossing.z + nearPlane.d <= 0.0f)
                    continue;
                const D3DXVECTOR2 q = ProjectPoint(crossing, m, viewport);
                // A side plane extends past the visible picture, so a crossing can lie off to one
                // side; clamping moves it to the border.
                rect.Include(std::max(left, std::min(q.x, right)), std::max(top, std::min(q.y, bottom)));
            }
        }
}

// The point goes to the meshes together with the world matrix. A null point leaves the triangle
// order as it was.
void GeomObject::SortFaces(const D3DXVECTOR3* pPoint, bool bFarFirst)
{
    if (!pPoint)
        return;
    for (Mesh* pMesh : m_Meshes)
        pMesh->SortTriangles(*pPoint, m_WorldMatrix, bFarFirst);
}

void GeomObject::BuildPickTrees()
{
    for (Mesh* pMesh : m_Meshes)
        pMesh->BuildPickTree();
}

void GeomObject::SetDumpRenderInfo(bool bDump)
{
    for (Mesh* pMesh : m_Meshes)
        pMesh->SetDumpRenderInfo(bDump);
}

void GeomObject::DrawDebugInfo(unsigned nPart)
{
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    if ((m_DebugFlags & DebugMeshes) && nPart < m_Meshes.size())
        m_Meshes[nPart]->DrawVectors();

    // The base version is named because GeomObject has its own GetPosition, which returns a value
    // instead of a pointer.
    const D3DXVECTOR3 position = *Object::GetPosition();
    if (m_DebugFlags & DebugAxes)
    {
        D3DXMATRIX turn = m_WorldMatrix;
        // With the translation cleared, the transform only turns and scales the unit vectors.
        turn._41 = turn._42 = turn._43 = 0.0f;
        static const D3DXCOLOR kAxisColours[3] = {D3DXCOLOR(1, 0, 0, 1), D3DXCOLOR(0, 1, 0, 1),
                                                  D3DXCOLOR(0, 0, 1, 1)};
        for (int axis = 0; axis < 3; ++axis)
        {
            D3DXVECTOR3 unit(0, 0, 0);
            unit[axis] = 1.0f;
            // Normalizing removes the object's scale, so the axes are equally long on small and
            // large objects.
            const D3DXVECTOR3 turned = VectorMath::Normalized(TransformCoord(unit, turn));
            pDebug->AddLine(position, position + turned * GetDebugAxisLength(), kAxisColours[axis]);
        }
    }

    // The name keeps its world point: the collector places it with the main
    // camera on the finished picture, whereas this may be drawn through the
    // hot-air camera into its own target.
    if ((m_DebugFlags & DebugLabel) && nPart == 0)
        pDebug->AddLabel(position, Object::GetName(), D3DXCOLOR(1, 1, 1, 1), 1.0f);
    if ((m_DebugFlags & DebugBorderLabel) && nPart == 0)
        pDebug->AddLabel(position, Object::GetName(), D3DXCOLOR(1.0f, 0.7f, 0.7f, 1.0f), 1.0f, true);

    // The test skips the inverted box of an object without meshes. The centre is moved to world
    // space, while the size stays in local units and goes along with the matrix.
    if ((m_DebugFlags & DebugBox) && m_BoxMin.x <= m_BoxMax.x)
        pDebug->AddBox(TransformCoord((m_BoxMin + m_BoxMax) * 0.5f, m_WorldMatrix), m_BoxMax - m_BoxMin, m_WorldMatrix,
                       D3DXCOLOR(1, 1, 1, 1));
}
