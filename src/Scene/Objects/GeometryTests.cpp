/*
 * Holds the geometry helpers that picking, culling and screen projection build on, plus direction
 * angles and vertex format offsets. The tests are plain functions without shared state, and
 * results passed by pointer are written only on a hit. Harder cases are reduced to simpler ones: a
 * triangle against a box becomes a triangle against a unit cube, and a sphere against a turned box
 * becomes a sphere against an upright one. The plane order of ExtractFrustumPlanes and the angle
 * convention shared by DirectionToAngles and AnglesToDirection must be kept in step with their
 * users.
 */
#include "Engine/GeometryTests.h"

#include "Engine/ResourceManager.h"

#include <cfloat>
#include <utility>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
const float kPi = 3.1415927f;
const float kTwoPi = 6.2831855f;

// A true distance only if the plane's normal has unit length; otherwise just the sign is
// meaningful, which is all the frustum test needs.
float Distance(const D3DXPLANE& p, const D3DXVECTOR3& v)
{
    return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}

// The triangle-cube test works on plain triples.
struct Point3
{
    float x, y, z;
};

// Tolerance for the triangle-cube test, in units of the cube's side.
const float kCubeEpsilon = 1e-4f;

// Bits of the six face planes of the cube that the point lies outside of.
unsigned FacePlanes(const Point3& p)
{
    // The cube has side 1 and is centred on the origin. A point exactly on a face counts as
    // inside, and opposite faces never set their bits together.
    unsigned outcode = 0;
    if (p.x > 0.5f) outcode |= 0x01;
    if (p.x < -0.5f) outcode |= 0x02;
    if (p.y > 0.5f) outcode |= 0x04;
    if (p.y < -0.5f) outcode |= 0x08;
    if (p.z > 0.5f) outcode |= 0x10;
    if (p.z < -0.5f) outcode |= 0x20;
    return outcode;
}

// The twelve planes that bevel the cube's edges.
unsigned EdgeBevels(const Point3& p)
{
    unsigned outcode = 0;
    // The cube's edge at x = y = 0.5 just touches x + y = 1, so nothing in the cube lies beyond
    // these planes.
    if (p.x + p.y > 1.0f) outcode |= 0x001;
    if (p.x - p.y > 1.0f) outcode |= 0x002;
    if (-p.x + p.y > 1.0f) outcode |= 0x004;
    if (-p.x - p.y > 1.0f) outcode |= 0x008;
    if (p.x + p.z > 1.0f) outcode |= 0x010;
    if (p.x - p.z > 1.0f) outcode |= 0x020;
    if (-p.x + p.z > 1.0f) outcode |= 0x040;
    if (-p.x - p.z > 1.0f) outcode |= 0x080;
    if (p.y + p.z > 1.0f) outcode |= 0x100;
    if (p.y - p.z > 1.0f) outcode |= 0x200;
    if (-p.y + p.z > 1.0f) outcode |= 0x400;
    if (-p.y - p.z > 1.0f) outcode |= 0x800;
    return outcode;
}

// The eight planes that bevel the cube's corners.
unsigned CornerBevels(const Point3& p)
{
    unsigned outcode = 0;
    // The corner (0.5, 0.5, 0.5) adds up to 1.5, so these planes touch the cube only at its
    // corners.
    if (p.x + p.y + p.z > 1.5f) outcode |= 0x01;
    if (p.x + p.y - p.z > 1.5f) outcode |= 0x02;
    if (p.x - p.y + p.z > 1.5f) outcode |= 0x04;
    if (p.x - p.y - p.z > 1.5f) outcode |= 0x08;
    if (-p.x + p.y + p.z > 1.5f) outcode |= 0x10;
    if (-p.x + p.y - p.z > 1.5f) outcode |= 0x20;
    if (-p.x - p.y + p.z > 1.5f) outcode |= 0x40;
    if (-p.x - p.y - p.z > 1.5f) outcode |= 0x80;
    return outcode;
}

// Whether the point alpha of the way from p1 to p2 lies on the cube, judged
// by the face planes in mask only.
bool EdgePointOnCube(const Point3& p1, const Point3& p2, float alpha, unsigned mask)
{
    const Point3 p = {p1.x + alpha * (p2.x - p1.x), p1.y + alpha * (p2.y - p1.y), p1.z + alpha * (p2.z - p1.z)};
    // The mask leaves out the plane the point was computed on, because rounding could put it just
    // outside its own plane.
    return (FacePlanes(p) & mask) == 0;
}

// The edge p1-p2 against the face planes it straddles (the bits of outcodes).
bool EdgeTouchesCube(const Point3& p1, const Point3& p2, unsigned outcodes)
{
    // A set bit belongs to just one end of the edge, as the caller made sure, so the two
    // coordinates differ and the division is sound. From x = 1 to x = -1 alpha is (0.5 - 1) / (-1
    // - 1) = 0.25, which gives x = 0.5.
    if ((outcodes & 0x01) && EdgePointOnCube(p1, p2, (0.5f - p1.x) / (p2.x - p1.x), 0x3E))
        return true;
    if ((outcodes & 0x02) && EdgePointOnCube(p1, p2, (-0.5f - p1.x) / (p2.x - p1.x), 0x3D))
        return true;
    if ((outcodes & 0x04) && EdgePointOnCube(p1, p2, (0.5f - p1.y) / (p2.y - p1.y), 0x3B))
        return true;
    if ((outcodes & 0x08) && EdgePointOnCube(p1, p2, (-0.5f - p1.y) / (p2.y - p1.y), 0x37))
        return true;
    if ((outcodes & 0x10) && EdgePointOnCube(p1, p2, (0.5f - p1.z) / (p2.z - p1.z), 0x2F))
        return true;
    if ((outcodes & 0x20) && EdgePointOnCube(p1, p2, (-0.5f - p1.z) / (p2.z - p1.z), 0x1F))
        return true;
    return false;
}

// Sign bits of a vector's components with the tolerance: a component near 0
// counts as both signs.
unsigned SignBits(const Point3& a)
{
    // The low three bits mean negative and the high three positive. (0.5, 0, -2) gives 32 for x, 2
    // and 16 for y and 1 for z, together 51.
    return (a.x < kCubeEpsilon ? 4u : 0u) | (a.x > -kCubeEpsilon ? 32u : 0u) | (a.y < kCubeEpsilon ? 2u : 0u) |
           (a.y > -kCubeEpsilon ? 16u : 0u) | (a.z < kCubeEpsilon ? 1u : 0u) | (a.z > -kCubeEpsilon ? 8u : 0u);
}

Point3 Sub(const Point3& a, const Point3& b)
{
    return Point3{a.x - b.x, a.y - b.y, a.z - b.z};
}

Point3 CrossOf(const Point3& a, const Point3& b)
{
    return Point3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

bool PointInTriangle(const Point3& p, const Point3& v1, const Point3& v2, const Point3& v3)
{
    // A point beyond the triangle's extent on some axis cannot be in it, which saves the cross
    // products.
    if (p.x > std::fmax(v1.x, std::fmax(v2.x, v3.x)) || p.y > std::fmax(v1.y, std::fmax(v2.y, v3.y)) ||
        p.z > std::fmax(v1.z, std::fmax(v2.z, v3.z)) || p.x < std::fmin(v1.x, std::fmin(v2.x, v3.x)) ||
        p.y < std::fmin(v1.y, std::fmin(v2.y, v3.y)) || p.z < std::fmin(v1.z, std::fmin(v2.z, v3.z)))
        return false;
    // The cross product of each side with the way to the point points the
    // same way for all three sides exactly when the point is inside.
    const unsigned s12 = SignBits(CrossOf(Sub(v1, v2), Sub(v1, p)));
    const unsigned s23 = SignBits(CrossOf(Sub(v2, v3), Sub(v2, p)));
    const unsigned s31 = SignBits(CrossOf(Sub(v3, v1), Sub(v3, p)));
    return (s12 & s23 & s31) != 0;
}
} // namespace

// The planes must face inwards. A point exactly on a plane counts as inside.
bool IsPointInFrustum(const D3DXPLANE planes[6], const D3DXVECTOR3& point)
{
    for (int i = 0; i < 6; ++i)
        if (Distance(planes[i], point) < 0.0f)
            return false;
    return true;
}

// Takes the planes from a view-projection matrix for row vectors: x in clip space is the point
// times column 1 and w the point times column 4. So w + x >= 0 is the left side, then right, top,
// bottom, near and far follow. Near is column 3 alone, because depth runs from 0 to w. The planes
// face inwards but are not normalized.
void ExtractFrustumPlanes(D3DXPLANE out[6], const D3DXMATRIX& m)
{
    out[0] = D3DXPLANE(m._14 + m._11, m._24 + m._21, m._34 + m._31, m._44 + m._41);
    out[1] = D3DXPLANE(m._14 - m._11, m._24 - m._21, m._34 - m._31, m._44 - m._41);
    out[2] = D3DXPLANE(m._14 - m._12, m._24 - m._22, m._34 - m._32, m._44 - m._42);
    out[3] = D3DXPLANE(m._14 + m._12, m._24 + m._22, m._34 + m._32, m._44 + m._42);
    out[4] = D3DXPLANE(m._13, m._23, m._33, m._43);
    out[5] = D3DXPLANE(m._14 - m._13, m._24 - m._23, m._34 - m._33, m._44 - m._43);
}

// Finds where the segment meets the plane, with t = 0 at p0 and 1 at p1. For the plane z = 0 and
// ends at z = 2 and z = -2, m is 4 and t is 0.5.
bool SegmentIntersectsPlane(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXPLANE& plane,
                            D3DXVECTOR3* pOut)
{
    const D3DXVECTOR3 n(plane.a, plane.b, plane.c);
    const D3DXVECTOR3 along = p0 - p1;
    const float m = D3DXVec3Dot(&n, &along);
    // A parallel segment reports no crossing, even if it lies in the plane.
    if (std::fabs(m) <= FLT_EPSILON)
        return false;
    const float t = (D3DXVec3Dot(&n, &p0) + plane.d) / m;
    if (t < 0.0f || t > 1.0f)
        return false;
    *pOut = p0 - along * t;
    return true;
}

// Goes from cheap to costly: a corner inside the cube accepts, a plane with all three corners
// beyond it rejects, then edges and finally the triangle's inside are tested.
bool TriangleIntersectsUnitCube(const float a[3], const float b[3], const float c[3])
{
    const Point3 v1 = {a[0], a[1], a[2]}, v2 = {b[0], b[1], b[2]}, v3 = {c[0], c[1], c[2]};

    unsigned o1 = FacePlanes(v1), o2 = FacePlanes(v2), o3 = FacePlanes(v3);
    if (o1 == 0 || o2 == 0 || o3 == 0)
        return true;
    if (o1 & o2 & o3)
        return false;
    // The three groups share one word: faces in bits 0 to 5, edge bevels in 8 to 19, corner bevels
    // in 24 to 31. Bevels reject triangles that pass a cube edge diagonally: (0.9, 0.2, 0) and
    // (0.2, 0.9, 0) share no face bit, but both have x + y = 1.1.
    o1 |= EdgeBevels(v1) << 8;
    o2 |= EdgeBevels(v2) << 8;
    o3 |= EdgeBevels(v3) << 8;
    if (o1 & o2 & o3)
        return false;
    o1 |= CornerBevels(v1) << 24;
    o2 |= CornerBevels(v2) << 24;
    o3 |= CornerBevels(v3) << 24;
    if (o1 & o2 & o3)
        return false;

    // Ends beyond a common plane cannot have the cube between them. No common bit also means each
    // bit in the union is a plane the edge really crosses, as EdgeTouchesCube requires.
    if ((o1 & o2) == 0 && EdgeTouchesCube(v1, v2, o1 | o2))
        return true;
    if ((o1 & o3) == 0 && EdgeTouchesCube(v1, v3, o1 | o3))
        return true;
    if ((o2 & o3) == 0 && EdgeTouchesCube(v2, v3, o2 | o3))
        return true;

    // No edge reaches the cube: a cube diagonal may still pierce the
    // triangle's inside. Its plane n.p = d meets the diagonal of signs s at
    // the point t * s with t = d / (n.s).
    const Point3 n = CrossOf(Sub(v1, v2), Sub(v1, v3));
    const float d = n.x * v1.x + n.y * v1.y + n.z * v1.z;
    static const float kDiagonals[4][3] = {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}};
    for (const float* s : kDiagonals)
    {
        const float denominator = n.x * s[0] + n.y * s[1] + n.z * s[2];
        // The diagonal runs along the plane and has no single meeting point. A triangle without
        // area has a zero normal, so all four diagonals are skipped.
        if (std::fabs(denominator) <= kCubeEpsilon)
            continue;
        const float t = d / denominator;
        // Points t * s with t between -0.5 and 0.5 are the diagonal's stretch within the cube.
        if (std::fabs(t) <= 0.5f && PointInTriangle(Point3{t * s[0], t * s[1], t * s[2]}, v1, v2, v3))
            return true;
    }
    return false;
}

bool TriangleIntersectsBox(const AxisAlignedBox& box, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                           const D3DXVECTOR3& c)
{
    return TriangleIntersectsBox(box.m_Max, box.m_Min, a, b, c);
}

// Note that max comes before min here. The box needs some extent on each axis, because the corners
// are divided by its size.
bool TriangleIntersectsBox(const D3DXVECTOR3& max, const D3DXVECTOR3& min, const D3DXVECTOR3& a,
                           const D3DXVECTOR3& b, const D3DXVECTOR3& c)
{
    const D3DXVECTOR3 centre = (min + max) * 0.5f;
    const D3DXVECTOR3 size = max - min;
    float corners[3][3];
    const D3DXVECTOR3* pCorners[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i)
    {
        // Maps the box onto the unit cube: for x from 0 to 10, a corner at 10 becomes (10 - 5) /
        // 10 = 0.5, right on the face.
        corners[i][0] = (pCorners[i]->x - centre.x) / size.x;
        corners[i][1] = (pCorners[i]->y - centre.y) / size.y;
        corners[i][2] = (pCorners[i]->z - centre.z) / size.z;
    }
    return TriangleIntersectsUnitCube(corners[0], corners[1], corners[2]);
}

// Narrows the stretch of the ray that lies between each pair of box sides; the ray hits if
// something is left after three axes. An origin inside the box counts as a hit.
bool RayIntersectsBox(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, const D3DXVECTOR3& min,
                      const D3DXVECTOR3& max)
{
    float tMin = -FLT_MAX, tMax = FLT_MAX;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float o = origin[axis], d = direction[axis], lo = min[axis], hi = max[axis];
        // Dividing by a tiny component would blow up, so a ray running along the sides only has to
        // start between them.
        if (std::fabs(d) < 1e-5f)
        {
            if (o < lo || o > hi)
                return false;
            continue;
        }
        if ((o < lo && d < 0.0f) || (o > hi && d > 0.0f))
            return false;
        float t1 = (lo - o) / d, t2 = (hi - o) / d;
        // A ray in the negative direction meets the high side first: from 5 with d = -1, sides 2
        // and 4 give 3 and 1, which are swapped.
        if (t1 > t2)
            std::swap(t1, t2);
        tMin = std::fmax(tMin, t1);
        tMax = std::fmin(tMax, t2);
        // A negative tMax means the box lies behind the origin.
        if (tMin > tMax || tMax < 0.0f)
            return false;
    }
    return true;
}

// Solves for the hit as shares u and v of the two sides and t along the ray. The direction need
// not have unit length, since t scales with it.
bool RayIntersectsTriangle(D3DXVECTOR3* pPoint, const D3DXVECTOR3& v0, const D3DXVECTOR3& v1,
                           const D3DXVECTOR3& v2, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction)
{
    const D3DXVECTOR3 e1 = v1 - v0, e2 = v2 - v0;
    D3DXVECTOR3 p, q;
    D3DXVec3Cross(&p, &direction, &e2);
    const float det = D3DXVec3Dot(&e1, &p);
    const double kParallel = 1.1920928955078125e-7;
    // Only a determinant near 0 is refused, so triangles are hit from either side. A triangle
    // without area also ends here.
    if (static_cast<double>(det) > -kParallel && static_cast<double>(det) < kParallel)
        return false;
    const D3DXVECTOR3 toOrigin = origin - v0;
    const float u = D3DXVec3Dot(&toOrigin, &p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    D3DXVec3Cross(&q, &toOrigin, &e1);
    const float v = D3DXVec3Dot(&direction, &q) / det;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    // A ray goes forward only: a triangle behind the origin is no hit.
    const float t = D3DXVec3Dot(&e2, &q) / det;
    if (t < 0.0f)
        return false;
    *pPoint = origin + direction * t;
    return true;
}

// Adds up the squared distance from the centre to the box, axis by axis; an axis within the box
// adds nothing. For the box 0..1, centre (4, 5, 0.5) gives 9 + 16 = 25, so radius 5 just touches.
bool SphereIntersectsBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max, float radius, const D3DXVECTOR3& centre)
{
    float d = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (centre[axis] < min[axis])
            d += (centre[axis] - min[axis]) * (centre[axis] - min[axis]);
        else if (centre[axis] > max[axis])
            d += (centre[axis] - max[axis]) * (centre[axis] - max[axis]);
    }
    return d <= radius * radius;
}

// Moves the sphere into the box's space instead of turning the box. The matrix must be invertible.
bool SphereIntersectsTransformedBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max, float radius,
                                    const D3DXMATRIX& world, const D3DXVECTOR3& centre)
{
    D3DXMATRIX inverse;
    D3DXMatrixInverse(&inverse, nullptr, &world);
    D3DXVECTOR3 localCentre, localRim;
    D3DXVec3TransformCoord(&localCentre, &centre, &inverse);
    // The radius is carried over as a point on the rim and measured again: under a scale of 2,
    // radius 10 becomes 5. It is taken along world z only, so it stands for all directions only if
    // the matrix scales evenly.
    const D3DXVECTOR3 rim = centre + D3DXVECTOR3(0.0f, 0.0f, radius);
    D3DXVec3TransformCoord(&localRim, &rim, &inverse);
    const D3DXVECTOR3 localRadius = localRim - localCentre;
    return SphereIntersectsBox(min, max, D3DXVec3Length(&localRadius), localCentre);
}

// The tolerance is absolute and does not grow with the values compared.
bool IsNearZero(float x)
{
    return std::fabs(x) < 1e-5f;
}

// Yaw turns about z starting from the x axis, and a rising z gives a negative pitch. The pitch
// needs a unit vector; the yaw does not. Either pointer may be null.
void DirectionToAngles(const D3DXVECTOR3& direction, float* pYaw, float* pPitch)
{
    if (pYaw)
    {
        float yaw = std::asin(direction.y / std::sqrt(direction.x * direction.x + direction.y * direction.y));
        // A direction straight along z divides 0 by 0, and its yaw is set to 0. asin covers only
        // the half with x >= 0, so the other half is mirrored: (-1, 0, 0) gives pi.
        if (std::isnan(yaw))
            yaw = 0.0f;
        else if (direction.x < 0.0f)
            yaw = kPi - yaw;
        *pYaw = yaw;
    }
    if (pPitch)
    {
        float pitch = -std::asin(direction.z);
        if (std::isnan(pitch))
            pitch = 0.0f;
        *pPitch = pitch;
    }
}

D3DXVECTOR3* AnglesToDirection(D3DXVECTOR3* pOut, float yaw, float pitch)
{
    D3DXMATRIX aroundY, aroundZ, turn;
    D3DXMatrixRotationY(&aroundY, pitch);
    D3DXMatrixRotationZ(&aroundZ, yaw);
    // Pitch first, then yaw, which undoes DirectionToAngles: the result is (cos pitch cos yaw, cos
    // pitch sin yaw, -sin pitch).
    D3DXMatrixMultiply(&turn, &aroundY, &aroundZ);
    const D3DXVECTOR3 forward(1.0f, 0.0f, 0.0f);
    D3DXVec3TransformCoord(pOut, &forward, &turn);
    return pOut;
}

float LerpAngle(float a, float b, float t)
{
    float d = b - a;
    // Takes the short way round: from 3.0 to -3.0 the difference -6 becomes about 0.283. The
    // result may pass pi, and the correction covers angles up to one full turn apart.
    if (std::fabs(d) > kPi)
        d = d > 0.0f ? -(kTwoPi - std::fabs(d)) : kTwoPi - std::fabs(d);
    return a + d * t;
}

// Blends yaw and pitch instead of the vectors, so the result keeps unit length. The inputs are
// normalized because the pitch requires it.
D3DXVECTOR3* InterpolateDirection(D3DXVECTOR3* pOut, const D3DXVECTOR3& from, const D3DXVECTOR3& to, float t)
{
    D3DXVECTOR3 a, b;
    D3DXVec3Normalize(&a, &from);
    D3DXVec3Normalize(&b, &to);
    float yawA, pitchA, yawB, pitchB;
    DirectionToAngles(a, &yawA, &pitchA);
    DirectionToAngles(b, &yawB, &pitchB);
    return AnglesToDirection(pOut, LerpAngle(yawA, yawB, t), LerpAngle(pitchA, pitchB, t));
}

// The vector must not have zero length, which would turn its components into NaN.
void NormalizeFast(D3DXVECTOR3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
#if defined(__SSE__)
    float e = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(length)));
#else
    float e = 1.0f / length;
#endif
    // One Newton step sharpens the rough reciprocal: for length 4, an estimate of 0.24 becomes
    // 0.48 - 0.0576 * 4 = 0.2496. An already exact value hardly changes.
    e = 2.0f * e - e * e * length;
    v *= e;
}

// Offsets are filled in even for missing parts, so check the flags before using them. A 12-byte
// position with normal and diffuse puts the normal at 12, diffuse at 24 and textures at 28.
VertexLayout* GetVertexLayout(VertexLayout* pOut, DWORD fvf)
{
    // Parts follow the position in the fixed order of the format: normal,
    // point size, diffuse, specular, then the texture sets.
    UINT offset = GetFVFVertexSize(fvf & D3DFVF_POSITION_MASK);
    pOut->m_bHasNormal = (fvf & D3DFVF_NORMAL) ? 1 : 0;
    pOut->m_NormalOffset = static_cast<BYTE>(offset);
    if (fvf & D3DFVF_NORMAL)
        offset += 12;
    if (fvf & D3DFVF_PSIZE)
        offset += 4;
    pOut->m_bHasDiffuse = (fvf & D3DFVF_DIFFUSE) ? 1 : 0;
    pOut->m_DiffuseOffset = static_cast<BYTE>(offset);
    if (fvf & D3DFVF_DIFFUSE)
        offset += 4;
    if (fvf & D3DFVF_SPECULAR)
        offset += 4;
    pOut->m_TextureSetCount = static_cast<BYTE>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    pOut->m_TextureOffset = static_cast<BYTE>(offset);
    return pOut;
}

UINT GetTextureSetSize(DWORD fvf, UINT nSet)
{
    // Two bits per set from bit 16: 0 two floats, 1 three, 2 four, 3 one.
    static const UINT kFloats[4] = {2, 3, 4, 1};
    // Set 1 reads bits 18 and 19; a code of 1 there means three floats, or 12 bytes. Sets 0 to 7
    // fit in the word.
    return kFloats[(fvf >> (16 + 2 * nSet)) & 3] * 4;
}

// Sets differ in size, so earlier ones are added up: with textures from 28 and sets of 8 and 12
// bytes, set 2 starts at 48. Passing the number of sets gives the size of the whole vertex.
UINT GetTextureSetOffset(DWORD fvf, UINT nSet)
{
    VertexLayout layout;
    GetVertexLayout(&layout, fvf);
    UINT offset = layout.m_TextureOffset;
    for (UINT i = 0; i < nSet; ++i)
        offset += GetTextureSetSize(fvf, i);
    return offset;
}
