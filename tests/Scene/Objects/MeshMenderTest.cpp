// Tangent space on hand-computed cases: a flat quad, a seam of mirrored
// texture mapping, a triangle whose mapping has no area, the rebuilding of
// lost vectors; and the small triangle-list helpers of the meshes.
#include "Engine/Mesh.h"
#include "Engine/MeshMender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
MeshMender::Vertex V(float x, float y, float s, float t)
{
    MeshMender::Vertex v = {};
    v.m_Position = D3DXVECTOR3(x, y, 0);
    v.m_Normal = D3DXVECTOR3(0, 0, -1);
    v.m_S = s;
    v.m_T = t;
    return v;
}

void ExpectVector(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, const char* what, size_t index)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what << " " << index;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what << " " << index;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what << " " << index;
}

struct Mended
{
    std::vector<MeshMender::Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<uint32_t> newToOld;
};

Mended Mend(std::vector<MeshMender::Vertex> vertices, std::vector<uint32_t> indices)
{
    Mended out{std::move(vertices), std::move(indices), {}};
    MeshMender mender;
    mender.Mend(out.vertices, out.indices, out.newToOld);
    return out;
}

// The quad of the tests, seen from -z: u runs along +x, v down along -y.
std::vector<MeshMender::Vertex> Quad()
{
    return {V(0, 0, 0, 1), V(1, 0, 1, 1), V(0, 1, 0, 0), V(1, 1, 1, 0)};
}
} // namespace

TEST(MeshMender, FlatQuadKeepsItsVerticesAndOneTangentFrame)
{
    // Both triangles: E1, E2 and the coordinate steps give det 1, tangent
    // (1, 0, 0) (along +u) and binormal (0, -1, 0) (along +v).
    const Mended m = Mend(Quad(), {0, 2, 1, 1, 2, 3});
    ASSERT_EQ(m.vertices.size(), 4u);
    EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 2, 1, 1, 2, 3}));
    EXPECT_EQ(m.newToOld, (std::vector<uint32_t>{0, 1, 2, 3}));
    for (size_t i = 0; i < m.vertices.size(); ++i)
    {
        ExpectVector(m.vertices[i].m_Tangent, D3DXVECTOR3(1, 0, 0), "tangent", i);
        ExpectVector(m.vertices[i].m_Binormal, D3DXVECTOR3(0, -1, 0), "binormal", i);
        EXPECT_NEAR(D3DXVec3Dot(&m.vertices[i].m_Tangent, &m.vertices[i].m_Normal), 0.0f, 1e-6f);
    }
}

TEST(MeshMender, MirroredMappingSplitsTheSeamAndMapsTheCopiesBack)
{
    // A second triangle left of the edge x = 0 whose u grows towards -x:
    // its tangent is (-1, 0, 0), opposite to the right triangle's.
    std::vector<MeshMender::Vertex> vertices = {V(0, 0, 0, 1), V(1, 0, 1, 1), V(0, 1, 0, 0), V(-1, 0, 1, 1)};
    const Mended m = Mend(vertices, {0, 2, 1, 0, 2, 3});
    ASSERT_EQ(m.vertices.size(), 6u);
    EXPECT_EQ(m.newToOld, (std::vector<uint32_t>{0, 1, 2, 3, 0, 2}));
    EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 2, 1, 4, 5, 3}));
    for (size_t i : {0, 1, 2})
        ExpectVector(m.vertices[i].m_Tangent, D3DXVECTOR3(1, 0, 0), "tangent", i);
    for (size_t i : {3, 4, 5})
        ExpectVector(m.vertices[i].m_Tangent, D3DXVECTOR3(-1, 0, 0), "tangent", i);
    // The binormals agree across the seam: every vertex keeps the same one.
    for (size_t i = 0; i < m.vertices.size(); ++i)
        ExpectVector(m.vertices[i].m_Binormal, D3DXVECTOR3(0, -1, 0), "binormal", i);
    // The copies are the seam's vertices.
    ExpectVector(m.vertices[4].m_Position, vertices[0].m_Position, "position", 4);
    ExpectVector(m.vertices[5].m_Position, vertices[2].m_Position, "position", 5);
}

TEST(MeshMender, MappingWithoutAreaAddsNothingAndLeavesNoNaN)
{
    // The second triangle's coordinates lie on one line: its determinant is
    // 0. The shared vertices keep the first triangle's frame; the vertex of
    // the flat triangle alone is given one across its normal.
    std::vector<MeshMender::Vertex> vertices = Quad();
    vertices[3].m_S = 0.5f;
    vertices[3].m_T = 0.5f;
    const Mended m = Mend(vertices, {0, 2, 1, 1, 2, 3});
    ASSERT_EQ(m.vertices.size(), 4u);
    for (size_t i = 0; i < m.vertices.size(); ++i)
    {
        const MeshMender::Vertex& v = m.vertices[i];
        for (float f : {v.m_Tangent.x, v.m_Tangent.y, v.m_Tangent.z, v.m_Binormal.x, v.m_Binormal.y, v.m_Binormal.z})
            EXPECT_TRUE(std::isfinite(f)) << i;
        ExpectVector(v.m_Tangent, D3DXVECTOR3(1, 0, 0), "tangent", i);
        ExpectVector(v.m_Binormal, D3DXVECTOR3(0, -1, 0), "binormal", i);
    }

    D3DXVECTOR3 tangent, binormal;
    const MeshMender::Vertex same = V(0, 0, 0.5f, 0.5f);
    ComputeTriangleTangents(same, V(1, 0, 0.5f, 0.5f), V(0, 1, 0.5f, 0.5f), &tangent, &binormal);
    ExpectVector(tangent, D3DXVECTOR3(0, 0, 0), "tangent", 0);
    ExpectVector(binormal, D3DXVECTOR3(0, 0, 0), "binormal", 0);
}

TEST(MeshMender, OrthogonalizeRebuildsLostVectors)
{
    struct Case
    {
        const char* name;
        D3DXVECTOR3 normal, tangent, binormal;
        D3DXVECTOR3 expectedTangent, expectedBinormal;
    };
    const Case kCases[] = {
        {"Kept", {0, 0, 1}, {2, 0, 0.5f}, {0, 3, 0}, {1, 0, 0}, {0, 1, 0}},
        // The tangent vanishes on projection: rebuilt from the binormal.
        {"TangentAlongNormal", {0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
        // Both vanish: n x (0, 1, 0) and n x T.
        {"BothAlongNormal", {0, 0, 1}, {0, 0, 2}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},
        // n.y above n.x: n x (1, 0, 0).
        {"BothZeroNormalUp", {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, -1}, {-1, 0, 0}},
        // The binormal ends up almost on the tangent: n x T.
        {"BinormalOnTangent", {0, 0, 1}, {0.5f, 0, 0}, {1, 0.001f, 0}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        MeshMender::Vertex v = {};
        v.m_Normal = c.normal;
        v.m_Tangent = c.tangent;
        v.m_Binormal = c.binormal;
        std::vector<MeshMender::Vertex> vertices = {v};
        MeshMender().Orthogonalize(vertices);
        ExpectVector(vertices[0].m_Tangent, c.expectedTangent, "tangent", 0);
        ExpectVector(vertices[0].m_Binormal, c.expectedBinormal, "binormal", 0);
    }
}

TEST(MeshMender, FanAroundOnePositionGrowsOneGroup)
{
    // A disc of triangles around one centre vertex, all mapped alike: the
    // group grows from neighbour to neighbour round the disc; no split.
    const int kSegments = 2000;
    std::vector<MeshMender::Vertex> vertices = {V(0, 0, 0.5f, 0.5f)};
    std::vector<uint32_t> indices;
    for (int i = 0; i <= kSegments; ++i)
    {
        const float a = 6.2831853f * i / kSegments;
        vertices.push_back(V(std::cos(a), std::sin(a), 0.5f + 0.5f * std::cos(a), 0.5f - 0.5f * std::sin(a)));
    }
    for (int i = 0; i < kSegments; ++i)
        indices.insert(indices.end(), {0u, static_cast<uint32_t>(i + 2), static_cast<uint32_t>(i + 1)});
    const Mended m = Mend(vertices, indices);
    EXPECT_EQ(m.vertices.size(), vertices.size());
    ExpectVector(m.vertices[0].m_Tangent, D3DXVECTOR3(1, 0, 0), "tangent", 0);
}

TEST(MeshHelpers, VertexOrderFollowsFirstUse)
{
    const WORD indices[] = {3, 1, 3, 0, 1, 3};
    std::vector<DWORD> remap;
    BuildVertexRemapFromFaces(indices, 6, 5, &remap);
    // 3 first, then 1, then 0; 2 and 4 are unused and go behind in order.
    EXPECT_EQ(remap, (std::vector<DWORD>{2, 1, 3, 0, 4}));
}

TEST(MeshHelpers, TrianglesSortByMeanCornerDistance)
{
    const float positions[] = {0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 10, 0, 0, 11, 0, 0, 12};
    const WORD closer[] = {0, 1, 2};
    const WORD farther[] = {3, 4, 5};
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 0, 0, 1);
    for (bool bFarFirst : {true, false})
    {
        WORD triangles[6] = {closer[0], closer[1], closer[2], farther[0], farther[1], farther[2]};
        SortTrianglesByDistance(D3DXVECTOR3(0, 0, 0), world, bFarFirst, reinterpret_cast<const BYTE*>(positions), 6,
                                12, triangles, 2);
        const WORD* pFirst = bFarFirst ? farther : closer;
        EXPECT_EQ(triangles[0], pFirst[0]) << bFarFirst;
        EXPECT_EQ(triangles[2], pFirst[2]) << bFarFirst;
    }
}

TEST(MeshHelpers, PointOnAPlaneIsNeitherSide)
{
    const D3DXPLANE plane(0, 0, 1, -2);
    EXPECT_EQ(ClassifyPointToPlane(plane, D3DXVECTOR3(5, 5, 1)), -1);
    EXPECT_EQ(ClassifyPointToPlane(plane, D3DXVECTOR3(5, 5, 2)), 0);
    EXPECT_EQ(ClassifyPointToPlane(plane, D3DXVECTOR3(5, 5, 3)), 1);
}
