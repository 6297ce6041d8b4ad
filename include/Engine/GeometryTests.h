// Geometry tests of the scene objects: points, triangles, rays and spheres
// against frustum planes and boxes, angles of directions, and the layout of a
// flexible vertex format. Planes are (a, b, c, d) with the signed distance
// a*x + b*y + c*z + d and are not normalised; matrices take row vectors.
#pragma once

#include <d3dx9.h>

// True when no plane gives the point a negative distance; a point on a plane
// is inside.
bool IsPointInFrustum(const D3DXPLANE planes[6], const D3DXVECTOR3& point);

// The six planes of a combined (view x projection) matrix, in the order left,
// right, top, bottom, near, far; inside positive.
void ExtractFrustumPlanes(D3DXPLANE out[6], const D3DXMATRIX& m);

// Where the segment p0-p1 crosses the plane; false when it does not or runs
// parallel to it.
bool SegmentIntersectsPlane(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXPLANE& plane,
                            D3DXVECTOR3* pOut);

// Whether the triangle touches the cube of half-size 0.5 around the origin.
bool TriangleIntersectsUnitCube(const float a[3], const float b[3], const float c[3]);

struct AxisAlignedBox
{
    D3DXVECTOR3 m_Min;
    D3DXVECTOR3 m_Max;
};

// The triangle scaled into the box's unit cube and tested there. The box
// must have a size on every axis.
bool TriangleIntersectsBox(const AxisAlignedBox& box, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                           const D3DXVECTOR3& c);
bool TriangleIntersectsBox(const D3DXVECTOR3& max, const D3DXVECTOR3& min, const D3DXVECTOR3& a,
                           const D3DXVECTOR3& b, const D3DXVECTOR3& c);

// Slab test; a box wholly behind the origin is missed.
bool RayIntersectsBox(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, const D3DXVECTOR3& min,
                      const D3DXVECTOR3& max);

// Where the ray from origin along direction hits the triangle, at or in
// front of the origin; a triangle seen edge-on is missed.
bool RayIntersectsTriangle(D3DXVECTOR3* pPoint, const D3DXVECTOR3& v0, const D3DXVECTOR3& v1,
                           const D3DXVECTOR3& v2, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction);

bool SphereIntersectsBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max, float radius, const D3DXVECTOR3& centre);
// A box in an object's space against a sphere in world space; the radius is
// carried into the box's space along the world z axis.
bool SphereIntersectsTransformedBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max, float radius,
                                    const D3DXMATRIX& world, const D3DXVECTOR3& centre);

// |x| < 1e-5.
bool IsNearZero(float x);

// Yaw about z from +x towards +y (0..2pi from the asin, mirrored for -x) and
// pitch (-asin of z); either output may be null. NaN becomes 0.
void DirectionToAngles(const D3DXVECTOR3& direction, float* pYaw, float* pPitch);
D3DXVECTOR3* AnglesToDirection(D3DXVECTOR3* pOut, float yaw, float pitch);
// From a towards b the short way round; not wrapped into a range.
float LerpAngle(float a, float b, float t);
D3DXVECTOR3* InterpolateDirection(D3DXVECTOR3* pOut, const D3DXVECTOR3& from, const D3DXVECTOR3& to, float t);
// Scales to length 1 by a reciprocal estimate refined by one Newton step.
void NormalizeFast(D3DXVECTOR3& v);

// Where the parts of a vertex of a flexible vertex format lie, in bytes from
// its start. The position is first; its size follows the format code.
// Offsets of missing parts are where the part would stand.
struct VertexLayout
{
    BYTE m_bHasNormal;
    BYTE m_NormalOffset;
    BYTE m_bHasDiffuse;
    BYTE m_DiffuseOffset;
    BYTE m_TextureSetCount;
    BYTE m_TextureOffset;
};

VertexLayout* GetVertexLayout(VertexLayout* pOut, DWORD fvf);

// Bytes of texture set nSet of the format, and where the set starts.
UINT GetTextureSetSize(DWORD fvf, UINT nSet);
UINT GetTextureSetOffset(DWORD fvf, UINT nSet);
