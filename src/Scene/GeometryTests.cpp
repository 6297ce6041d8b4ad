/*
 * Turns a view-projection matrix into six inward-facing planes and tests points against them; a
 * point lying on a plane counts as inside.
 */
#include "Engine/GeometryTests.h"

bool IsPointInFrustum(const D3DXPLANE planes[6], const D3DXVECTOR3& point)
{
    for (int i = 0; i < 6; ++i)
    {
        const D3DXPLANE& p = planes[i];
        if (p.a * point.x + p.b * point.y + p.c * point.z + p.d < 0.0f)
            return false;
    }
    return true;
}

void ExtractFrustumPlanes(D3DXPLANE out[6], const D3DXMATRIX& m)
{
    // The order is left, right, top, bottom, near, far. The planes are not normalised, so results
    // are not distances.
    out[0] = D3DXPLANE(m._14 + m._11, m._24 + m._21, m._34 + m._31, m._44 + m._41);
    out[1] = D3DXPLANE(m._14 - m._11, m._24 - m._21, m._34 - m._31, m._44 - m._41);
    out[2] = D3DXPLANE(m._14 - m._12, m._24 - m._22, m._34 - m._32, m._44 - m._42);
    out[3] = D3DXPLANE(m._14 + m._12, m._24 + m._22, m._34 + m._32, m._44 + m._42);
    out[4] = D3DXPLANE(m._13, m._23, m._33, m._43);
    out[5] = D3DXPLANE(m._14 - m._13, m._24 - m._23, m._34 - m._33, m._44 - m._43);
}
