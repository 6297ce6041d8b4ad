#pragma once

// What a scene pack holds, in the generator's own terms: materials, placed
// objects with their meshes, cameras. The layout fills these; ScenePacks
// turns them into the pack file and the preview draws them.

#include "ImageCatalog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace FireContent
{

struct Vec3
{
    float x = 0, y = 0, z = 0;

    Vec3() = default;
    Vec3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}
    Vec3 operator+(const Vec3& o) const { return Vec3(x + o.x, y + o.y, z + o.z); }
    Vec3 operator-(const Vec3& o) const { return Vec3(x - o.x, y - o.y, z - o.z); }
    Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
};

inline float Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vec3 Normalize(const Vec3& v);

// Row-vector transforms as the packs store them: a point is multiplied from
// the left, the translation stands in elements 12 to 14.
struct Matrix4
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4 Translation(const Vec3& t);
    // Rotation about z by `yaw`, then the translation.
    static Matrix4 YawTranslation(float yaw, const Vec3& t);
    // Rows: the local x, y and z axes in the parent, then the origin.
    static Matrix4 FromAxes(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& origin);
    Vec3 TransformPoint(const Vec3& p) const;
    Vec3 TransformDirection(const Vec3& d) const;
    Vec3 Origin() const { return Vec3(m[12], m[13], m[14]); }
    Matrix4 Inverse() const; // of a rigid transform (orthonormal rotation)
};

// Flexible vertex formats of the packs.
const int kFvfOneSet = 0x112; // position, normal, one texture set
const int kFvfTwoSets = 0x212; // position, normal, two texture sets

struct PackVertex
{
    Vec3 position, normal;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

struct PackMesh
{
    std::string material;
    int vertexFormat = kFvfOneSet;
    std::vector<PackVertex> vertices;
    std::vector<uint16_t> indices;

    // Adds a triangle given counter-clockwise as seen from its front. The
    // renderer culls counter-clockwise triangles after its view transform,
    // which mirrors the scene's right-handed z-up space, so the order is
    // turned round on the way in.
    void AddTriangle(int a, int b, int c);
    void AddQuad(int a, int b, int c, int d) // a-b-c-d counter-clockwise
    {
        AddTriangle(a, b, c);
        AddTriangle(a, c, d);
    }
    // The same, with the order chosen so the front faces `direction`, away
    // from `inside` (closed shapes) or towards `viewer` (open sheets seen
    // from one side).
    void AddTriangleTowards(int a, int b, int c, const Vec3& direction);
    void AddTriangleAwayFrom(int a, int b, int c, const Vec3& inside);
    void AddTriangleFacing(int a, int b, int c, const Vec3& viewer);
    int AddVertex(const PackVertex& v)
    {
        vertices.push_back(v);
        return int(vertices.size()) - 1;
    }
    // Smooth normals from the triangles around each vertex.
    void ComputeNormals();
    int TriangleCount() const { return int(indices.size() / 3); }
};

struct PackObject
{
    std::string name;
    Matrix4 transform;
    bool hasMesh = false; // placeholders only mark a place
    PackMesh mesh;
};

struct PackTextureMap
{
    std::string type; // "Diffuse", "DiffuseAlpha", "Alpha"
    int addressModes = 0;
    int texCoordChannel = 0;
    int width = 0, height = 0;
    std::vector<std::string> textures;
};

struct PackMaterial
{
    std::string name;
    int alphaRef = 0;
    std::vector<PackTextureMap> maps;
};

struct PackCamera
{
    std::string name;
    Matrix4 transform; // camera looks along its local -z, up is local y
    float projection[16] = {};
};

struct PackContent
{
    std::vector<GeneratedImage> images;
    std::vector<PackMaterial> materials;
    std::vector<PackObject> objects;
    std::vector<PackCamera> cameras;

    const PackObject* FindObject(const std::string& name) const;
    const PackMaterial* FindMaterial(const std::string& name) const;
};

} // namespace FireContent
