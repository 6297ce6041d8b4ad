/*
 * Supplies the vector and matrix arithmetic, the triangle building and the lookups by name behind
 * the pack structures. The direction-aware triangle methods all end in AddTriangle, which fixes
 * the stored winding; ComputeNormals relies on that winding and has to run after the last triangle
 * is added.
 */
#include "PackContent.h"

#include <cmath>

namespace FireContent
{

Vec3 Normalize(const Vec3& v)
{
    float len = std::sqrt(Dot(v, v));
    // A zero vector has no direction and becomes +z.
    return len > 0 ? v * (1.0f / len) : Vec3(0, 0, 1);
}

Matrix4 Matrix4::Translation(const Vec3& t)
{
    Matrix4 r;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

Matrix4 Matrix4::YawTranslation(float yaw, const Vec3& t)
{
    float c = std::cos(yaw), s = std::sin(yaw);
    // A quarter turn sends local x (1, 0, 0) to (0, 1, 0).
    return FromAxes(Vec3(c, s, 0), Vec3(-s, c, 0), Vec3(0, 0, 1), t);
}

Matrix4 Matrix4::FromAxes(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& origin)
{
    Matrix4 r;
    const Vec3 rows[4] = {x, y, z, origin};
    for (int i = 0; i < 4; ++i)
    {
        r.m[i * 4 + 0] = rows[i].x;
        r.m[i * 4 + 1] = rows[i].y;
        r.m[i * 4 + 2] = rows[i].z;
        r.m[i * 4 + 3] = i == 3 ? 1.0f : 0.0f;
    }
    return r;
}

Vec3 Matrix4::TransformPoint(const Vec3& p) const
{
    return TransformDirection(p) + Origin();
}

Vec3 Matrix4::TransformDirection(const Vec3& d) const
{
    return Vec3(d.x * m[0] + d.y * m[4] + d.z * m[8], d.x * m[1] + d.y * m[5] + d.z * m[9],
                d.x * m[2] + d.y * m[6] + d.z * m[10]);
}

Matrix4 Matrix4::Inverse() const
{
    Matrix4 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i * 4 + j] = m[j * 4 + i];
    // The transposed rotation undoes the turn, so the origin must pass through it before it is
    // negated; r's rotation has to be filled in by now.
    Vec3 t = r.TransformDirection(Origin());
    r.m[12] = -t.x;
    r.m[13] = -t.y;
    r.m[14] = -t.z;
    return r;
}

void PackMesh::AddTriangle(int a, int b, int c)
{
    // Corners 0, 1, 2 are stored as 0, 2, 1. Indices are 16 bits wide, so vertex numbers must stay
    // below 65536.
    indices.push_back(uint16_t(a));
    indices.push_back(uint16_t(c));
    indices.push_back(uint16_t(b));
}

void PackMesh::AddTriangleTowards(int a, int b, int c, const Vec3& direction)
{
    const Vec3& pa = vertices[size_t(a)].position;
    Vec3 n = Cross(vertices[size_t(b)].position - pa, vertices[size_t(c)].position - pa);
    // If the normal of a, b, c points against the direction, b and c change places. A triangle
    // edge-on to it keeps the given order.
    if (Dot(n, direction) >= 0)
        AddTriangle(a, b, c);
    else
        AddTriangle(a, c, b);
}

void PackMesh::AddTriangleAwayFrom(int a, int b, int c, const Vec3& inside)
{
    AddTriangleTowards(a, b, c, vertices[size_t(a)].position - inside);
}

void PackMesh::AddTriangleFacing(int a, int b, int c, const Vec3& viewer)
{
    AddTriangleTowards(a, b, c, viewer - vertices[size_t(a)].position);
}

void PackMesh::ComputeNormals()
{
    std::vector<Vec3> sum(vertices.size());
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        // Stored clockwise (see AddTriangle): the front normal is b-a x c-a
        // of the stored order, negated.
        const Vec3& a = vertices[indices[i]].position;
        const Vec3& b = vertices[indices[i + 1]].position;
        const Vec3& c = vertices[indices[i + 2]].position;
        // Left unnormalised, its length is twice the triangle's area, so larger triangles weigh
        // more. Vertices that share a position but not an index are not smoothed together.
        Vec3 n = Cross(c - a, b - a);
        for (int k = 0; k < 3; ++k)
            sum[indices[i + k]] = sum[indices[i + k]] + n;
    }
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i].normal = Normalize(sum[i]);
}

// Returns the first exact match or null. The pointer leads into the objects vector and goes stale
// when that grows.
const PackObject* PackContent::FindObject(const std::string& name) const
{
    for (const PackObject& o : objects)
        if (o.name == name)
            return &o;
    return nullptr;
}

const PackMaterial* PackContent::FindMaterial(const std::string& name) const
{
    for (const PackMaterial& m : materials)
        if (m.name == name)
            return &m;
    return nullptr;
}

} // namespace FireContent
