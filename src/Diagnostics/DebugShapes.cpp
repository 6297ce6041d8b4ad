// The collector's wire shapes and arrows, broken into its lines and
// triangles.
#include "Engine/DebugInfo.h"

#include "Engine/VectorMath.h"

#include <cmath>

using VectorMath::Cross;
using VectorMath::Normalized;

namespace
{
// Number and step belong together: 40 steps of 9 degrees make the full turn, and changing one
// alone leaves the circle open or overlapping.
const int kCircleSegments = 40;
const float kCircleStep = 0.15707964f; // 2 pi / 40
// One point more than the 20 sides: point 20 lies at 20 times 18 degrees, back on point 0, and
// closes the rim.
const int kConeRimPoints = 21;
const float kConeStep = 0.31415927f; // pi / 10
// 80 steps of 4.5 degrees make the full turn.
const int kCylinderSteps = 80;
const float kCylinderStep = 0.07853982f; // pi / 40
// Applied to both sides of the axis, so the shaft is about 0.2 wide.
const float kArrowShaftHalfWidth = 0.099999994f;

// A unit vector at right angles to both.
D3DXVECTOR3 CrossUnit(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    // The two must not be parallel: their product is then zero and has no direction to normalise.
    // The callers pick the second vector by the first one's main axis for this reason.
    return Normalized(Cross(a, b));
}

// The two unit axes of the plane at right angles to the normal.
void CircleAxes(const D3DXVECTOR3& normal, D3DXVECTOR3* pU, D3DXVECTOR3* pV)
{
    // Crossed with z unless the normal runs (nearly) along z, either way
    // round, where that product would vanish; both made unit length, so the
    // circle is round at the radius asked whatever the normal's length.
    const D3DXVECTOR3 unit = Normalized(normal);
    *pU = CrossUnit(normal, std::fabs(unit.z) > 0.9f ? D3DXVECTOR3(0, 1, 0) : D3DXVECTOR3(0, 0, 1));
    *pV = CrossUnit(normal, *pU);
}
} // namespace

// The position comes from the centre alone: the corners are transformed as normals, which uses the
// rotation and scale of the matrix but not its translation. With size 2, 4, 6 and an identity
// matrix, corner 0 is the centre plus (-1, -2, -3) and corner 6 the centre plus (1, 2, 3).
void CDebugInfo::AddBox(const D3DXVECTOR3& centre, const D3DXVECTOR3& size, const D3DXMATRIX& matrix,
                        const D3DXCOLOR& colour)
{
    // Corners 0-3 form the face at -z, 4-7 the face at +z, in the same order
    // around, so that corner i and i + 4 are joined.
    static const float kSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const D3DXVECTOR3 half = size * 0.5f;
    D3DXVECTOR3 corners[8];
    for (int i = 0; i < 8; ++i)
    {
        const D3DXVECTOR3 local(kSigns[i % 4][0] * half.x, kSigns[i % 4][1] * half.y, i < 4 ? -half.z : half.z);
        D3DXVec3TransformNormal(&corners[i], &local, &matrix);
        corners[i] += centre;
    }
    AddBoxFromCorners(corners, colour);
}

void CDebugInfo::AddAlignedBox(float width, float height, float depth, const D3DXVECTOR3& centre,
                               const D3DXCOLOR& colour)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    AddBox(centre, D3DXVECTOR3(width, height, depth), identity, colour);
}

// Expects corners 0 to 3 in order around one face and 4 to 7 in the same order around the opposite
// one. Another order draws diagonals in place of edges.
void CDebugInfo::AddBoxFromCorners(const D3DXVECTOR3 corners[8], const D3DXCOLOR& colour)
{
    // The remainder joins corner 3 back to corner 0, here and in the second face.
    for (int i = 0; i < 4; ++i)
        AddLine(corners[i], corners[(i + 1) % 4], colour);
    for (int i = 0; i < 4; ++i)
        AddLine(corners[4 + i], corners[4 + (i + 1) % 4], colour);
    for (int i = 0; i < 4; ++i)
        AddLine(corners[4 + i], corners[i], colour);
}

// The grid lies in the plane of the centre's z. A number of columns needs one line more: width 10
// in 5 columns around x 0 gives lines at -5, -3, -1, 1, 3 and 5.
void CDebugInfo::AddGrid(float width, float height, const D3DXVECTOR3& centre, int columns, int rows,
                         const D3DXCOLOR& colour)
{
    // Also keeps the divisions below from dividing by zero.
    if (columns < 1 || rows < 1)
        return;
    const float left = centre.x - width / 2, bottom = centre.y - height / 2;
    for (int i = 0; i <= columns; ++i)
    {
        // Worked out from the index and not by adding up a step, so rounding errors do not pile up
        // towards the far edge.
        const float x = left + static_cast<float>(i) * width / static_cast<float>(columns);
        AddLine(D3DXVECTOR3(x, bottom, centre.z), D3DXVECTOR3(x, bottom + height, centre.z), colour);
    }
    for (int j = 0; j <= rows; ++j)
    {
        const float y = bottom + static_cast<float>(j) * height / static_cast<float>(rows);
        AddLine(D3DXVECTOR3(left, y, centre.z), D3DXVECTOR3(left + width, y, centre.z), colour);
    }
}

void CDebugInfo::AddCircle(float radius, const D3DXVECTOR3& centre, const D3DXVECTOR3& normal,
                           const D3DXCOLOR& colour)
{
    D3DXVECTOR3 u, v;
    CircleAxes(normal, &u, &v);
    auto point = [&](int i) {
        const float a = static_cast<float>(i) * kCircleStep;
        return centre + (u * std::cos(a) + v * std::sin(a)) * radius;
    };
    // The last segment ends at point 40, a full turn on, which is point 0 again but for rounding.
    for (int i = 0; i < kCircleSegments; ++i)
        AddLine(point(i), point(i + 1), colour);
}

void CDebugInfo::AddSphere(float radius, const D3DXVECTOR3& centre, const D3DXCOLOR& colour)
{
    AddCircle(radius, centre, D3DXVECTOR3(1, 0, 0), colour);
    AddCircle(radius, centre, D3DXVECTOR3(0, 1, 0), colour);
    AddCircle(radius, centre, D3DXVECTOR3(0, 0, 1), colour);
}

// A square of the given side in the xy plane with a tip above and below, each three quarters of
// the size away along z. Size 2 gives corners at 1 and tips at 1.5 from the centre.
void CDebugInfo::AddDiamond(float size, const D3DXVECTOR3& centre, const D3DXCOLOR& colour)
{
    const float half = size / 2;
    const D3DXVECTOR3 square[4] = {centre + D3DXVECTOR3(-half, -half, 0), centre + D3DXVECTOR3(half, -half, 0),
                                   centre + D3DXVECTOR3(half, half, 0), centre + D3DXVECTOR3(-half, half, 0)};
    const D3DXVECTOR3 top = centre + D3DXVECTOR3(0, 0, 1.5f * half);
    const D3DXVECTOR3 bottom = centre - D3DXVECTOR3(0, 0, 1.5f * half);
    for (int i = 0; i < 4; ++i)
    {
        AddLine(square[i], square[(i + 1) % 4], colour);
        AddLine(square[i], top, colour);
        AddLine(square[i], bottom, colour);
    }
}

// The direction is not normalised for the tip, so its length multiplies the cone's: direction (0,
// 0, 2) with length 3 puts the tip 6 away. The rim's axes are unit vectors, so the radius holds
// either way.
void CDebugInfo::AddCone(const D3DXVECTOR3& baseCentre, const D3DXVECTOR3& direction, float length, float radius,
                         const D3DXCOLOR& colour)
{
    const D3DXVECTOR3 tip = baseCentre + direction * length;
    // Crossed with y, or with z for a cone standing (nearly) along y.
    const D3DXVECTOR3 unit = Normalized(direction);
    const D3DXVECTOR3 u = CrossUnit(direction, std::fabs(unit.y) > 0.9f ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(0, 1, 0));
    const D3DXVECTOR3 v = CrossUnit(direction, u);
    D3DXVECTOR3 previous;
    for (int i = 0; i < kConeRimPoints; ++i)
    {
        const float a = static_cast<float>(i) * kConeStep;
        const D3DXVECTOR3 rim = baseCentre + (u * std::cos(a) + v * std::sin(a)) * radius;
        AddLine(tip, rim, colour);
        // The first rim point has no predecessor to be joined to.
        if (i > 0)
            AddLine(previous, rim, colour);
        previous = rim;
    }
}

// As with the cone, the direction's own length multiplies the cylinder's. The start angle turns
// the pattern of lines around the axis, which shows when the caller animates it. Each step adds
// three lines, so a plain cylinder is 240, and each kind of spoke adds 80 more.
void CDebugInfo::AddCylinder(const D3DXVECTOR3& baseCentre, const D3DXVECTOR3& direction, float length,
                             float radius, float startAngle, bool bSpokesToFarRim, bool bSpokesToNearRim,
                             const D3DXCOLOR& colour)
{
    D3DXVECTOR3 u, v;
    CircleAxes(direction, &u, &v);
    const D3DXVECTOR3 offset = direction * length;
    auto rim = [&](int i) {
        const float a = startAngle + static_cast<float>(i) * kCylinderStep;
        return baseCentre + (u * std::cos(a) + v * std::sin(a)) * radius;
    };
    for (int i = 0; i < kCylinderSteps; ++i)
    {
        const D3DXVECTOR3 nearPoint = rim(i), nextNear = rim(i + 1);
        AddLine(nearPoint, nextNear, colour);
        AddLine(nearPoint + offset, nextNear + offset, colour);
        AddLine(nearPoint, nearPoint + offset, colour);
        // Both kinds of spoke start at the near centre; those to the far rim form a cone inside
        // the cylinder.
        if (bSpokesToFarRim)
            AddLine(baseCentre, nearPoint + offset, colour);
        if (bSpokesToNearRim)
            AddLine(baseCentre, nearPoint, colour);
    }
}

// Built from two flat arrows crossed at right angles, so it is visible from any side. The head
// begins at the end point and reaches one unit beyond it: an arrow from z 0 to z 5 has its tip at
// 6. The two points must differ, as their difference gives the direction.
void CDebugInfo::AddArrow(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& colour)
{
    const D3DXVECTOR3 d = Normalized(to - from);
    // Crossed with z, or with y for an arrow (nearly) along z up or down.
    const D3DXVECTOR3 u = CrossUnit(d, std::fabs(d.z) < 0.99f ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(0, 1, 0));
    const D3DXVECTOR3 v = CrossUnit(d, u);
    const float s = kArrowShaftHalfWidth;
    const D3DXVECTOR3 tip = to + d;
    AddTriangle(to - 0.5f * u, to + 0.5f * u, tip, colour);
    AddTriangle(to - 0.5f * v, to + 0.5f * v, tip, colour);
    // The shaft in each plane is a strip of two triangles that share a diagonal; the head above it
    // is one unit wide.
    AddTriangle(from - s * u, from + s * u, to + s * u, colour);
    AddTriangle(to + s * u, to - s * u, from - s * u, colour);
    AddTriangle(from - s * v, from + s * v, to + s * v, colour);
    AddTriangle(to + s * v, to - s * v, from - s * v, colour);
}
