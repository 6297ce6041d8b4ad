// Geometry tests against hand-placed shapes, direction angles, vertex
// layouts by format code, and the frustum clipper on a small mesh.
#include "SceneTestSupport.h"

#include "Engine/BufferManager.h"
#include "Engine/Camera.h"
#include "Engine/FrustumClipper.h"
#include "Engine/GeometryTests.h"
#include "Harness/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace SceneTesting;

namespace
{
// Checks plane, triangle, ray and sphere tests, angle conversions and vertex layouts by calling
// free functions with literal shapes and comparing their answers with values worked out by hand.
// Most of these tests run a table of named cases through one function, so a failure names its
// case. The clipper tests share a fixture instead: SetUp places a camera and hands it to the
// clipper, SetMesh fills a vertex and an index buffer and passes them to Init, and Clip then cuts
// the mesh for a given world matrix. Output is read back only after Clip, as corners and indices
// into them.
const float kPi = 3.1415927f;

TEST(GeometryTests, SegmentsCrossPlanesBetweenTheirEnds)
{
    // The plane is a*x + b*y + c*z + d = 0, so d is -1 for z = 1. The first segment climbs from z
    // = 0 to 4 and meets it a quarter of the way up.
    const D3DXPLANE ground(0, 0, 1, -1); // z = 1
    D3DXVECTOR3 hit(0, 0, 0);
    EXPECT_TRUE(SegmentIntersectsPlane(D3DXVECTOR3(2, 0, 0), D3DXVECTOR3(2, 0, 4), ground, &hit));
    ExpectVectorNear(hit, D3DXVECTOR3(2, 0, 1));
    EXPECT_FALSE(SegmentIntersectsPlane(D3DXVECTOR3(0, 0, 2), D3DXVECTOR3(5, 0, 2), ground, &hit)); // parallel
    // Extended backwards, this line would reach z = 1, but one segment length before its start;
    // only crossings between the two ends count.
    EXPECT_FALSE(SegmentIntersectsPlane(D3DXVECTOR3(0, 0, 2), D3DXVECTOR3(0, 0, 3), ground, &hit)); // short
}

TEST(GeometryTests, TrianglesAgainstTheUnitCube)
{
    struct Case
    {
        const char* name;
        float a[3], b[3], c[3];
        bool bHit;
    };
    // The cube is centred on the origin with its faces at 0.5. In BeyondAnEdgeBevel no single face
    // plane shuts out all three corners, as each of x and y is 0 at one of them; yet x + y is at
    // least 1.2 all over the triangle and at most 1 in the cube.
    const Case kCases[] = {
        {"CornerInside", {0, 0, 0}, {5, 5, 5}, {6, 5, 5}, true},
        {"BeyondOneFace", {1, 0, 0}, {2, 0, 0}, {1, 1, 0}, false},
        {"BeyondAnEdgeBevel", {1.2f, 0, 0}, {0, 1.2f, 0}, {1.2f, 1.2f, 0}, false},
        {"EdgeThroughTheCube", {-2, 0, 0}, {2, 0, 0}, {0, 0, 5}, true},
        // Every corner and edge far outside, the inside over the centre.
        {"LargeThroughTheCentre", {-10, -10, 0}, {10, -10, 0}, {0, 10, 0}, true},
        {"LargeAboveTheCube", {-10, -10, 0.6f}, {10, -10, 0.6f}, {0, 10, 0.6f}, false},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(TriangleIntersectsUnitCube(c.a, c.b, c.c), c.bHit) << c.name;

    const AxisAlignedBox box = {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(2, 2, 2)};
    EXPECT_TRUE(TriangleIntersectsBox(box, D3DXVECTOR3(1, 1, 1), D3DXVECTOR3(9, 9, 9), D3DXVECTOR3(9, 8, 9)));
    // Every corner has x of 3 or more, past the box's 2, so this one axis settles the miss.
    EXPECT_FALSE(TriangleIntersectsBox(box, D3DXVECTOR3(3, 0, 0), D3DXVECTOR3(4, 0, 0), D3DXVECTOR3(3, 1, 0)));
    EXPECT_TRUE(TriangleIntersectsBox(D3DXVECTOR3(2, 2, 2), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(-1, 1, 1),
                                      D3DXVECTOR3(3, 1, 1), D3DXVECTOR3(1, 1, 5)));
}

TEST(GeometryTests, RaysHitBoxesAndTrianglesOnlyAhead)
{
    const D3DXVECTOR3 lo(-1, -1, -1), hi(1, 1, 1);
    struct BoxCase
    {
        const char* name;
        D3DXVECTOR3 origin, direction;
        bool bHit;
    };
    // A hit needs one stretch of the ray, at or after its origin, that is within the box on all
    // axes. Passing is between y = -1 and 1 only until t = 0.67 but reaches x = -1 at t = 4, when
    // y is already 6. BoxBehind would meet the box only at negative t, from -6 to -4.
    const BoxCase kBoxCases[] = {
        {"FromInside", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0), true},
        {"Towards", D3DXVECTOR3(-5, 0.5f, 0), D3DXVECTOR3(1, 0, 0), true},
        {"BoxBehind", D3DXVECTOR3(-5, 0, 0), D3DXVECTOR3(-1, 0, 0), false},
        {"ParallelOutside", D3DXVECTOR3(-5, 2, 0), D3DXVECTOR3(1, 0, 0), false},
        {"Passing", D3DXVECTOR3(-5, 0, 0), D3DXVECTOR3(1, 1.5f, 0), false},
    };
    for (const BoxCase& c : kBoxCases)
        EXPECT_EQ(RayIntersectsBox(c.origin, c.direction, lo, hi), c.bHit) << c.name;

    // A triangle in the plane z = 5 around the z axis.
    const D3DXVECTOR3 v0(-1, -1, 5), v1(1, -1, 5), v2(0, 1, 5);
    D3DXVECTOR3 point(0, 0, 0);
    EXPECT_TRUE(RayIntersectsTriangle(&point, v0, v1, v2, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1)));
    ExpectVectorNear(point, D3DXVECTOR3(0, 0, 5));
    // Behind the origin: looking away from the triangle, or starting past it.
    EXPECT_FALSE(RayIntersectsTriangle(&point, v0, v1, v2, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, -1)));
    EXPECT_FALSE(RayIntersectsTriangle(&point, v0, v1, v2, D3DXVECTOR3(0, 0, 10), D3DXVECTOR3(0, 0, 1)));
    // This ray does cross the plane z = 5, at (5, 0, 5), but the triangle ends at x = 1. The next
    // one runs parallel to the plane and has no crossing point at all.
    EXPECT_FALSE(RayIntersectsTriangle(&point, v0, v1, v2, D3DXVECTOR3(5, 0, 0), D3DXVECTOR3(0, 0, 1)));
    EXPECT_FALSE(RayIntersectsTriangle(&point, v0, v1, v2, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0)));
}

TEST(GeometryTests, SpheresAgainstPlainAndPlacedBoxes)
{
    const D3DXVECTOR3 lo(-1, -1, -1), hi(1, 1, 1);
    // With radius 0 the sphere is a point, and a point inside the box still counts as a hit.
    EXPECT_TRUE(SphereIntersectsBox(lo, hi, 0.0f, D3DXVECTOR3(0.5f, 0, 0)));
    // The nearest point of the box is (1, 0, 0), 2 away: 1.9 falls short, while a radius of
    // exactly 2 touches and counts.
    EXPECT_FALSE(SphereIntersectsBox(lo, hi, 1.9f, D3DXVECTOR3(3, 0, 0)));
    EXPECT_TRUE(SphereIntersectsBox(lo, hi, 2.0f, D3DXVECTOR3(3, 0, 0)));
    // Growing the box by the radius on each axis would wrongly accept this one, since 2 is less
    // than 1 + 1.4; the distance to the corner has to be measured.
    EXPECT_FALSE(SphereIntersectsBox(lo, hi, 1.4f, D3DXVECTOR3(2, 2, 0))); // the corner is 1.414 away

    // The box ten times larger at x = 100: a sphere 15 from its centre.
    D3DXMATRIX scale, world;
    D3DXMatrixScaling(&scale, 10, 10, 10);
    // D3DX matrices act on row vectors, so the left factor applies first. The other order would
    // scale the offset as well and put the box at x = 1000.
    world = scale * Translation(100, 0, 0);
    // The placed box ends at x = 110, 5 short of the centre. The radius is in world units: in the
    // box's own space the gap is only 0.5, and an unscaled 4 would hit.
    EXPECT_TRUE(SphereIntersectsTransformedBox(lo, hi, 6.0f, world, D3DXVECTOR3(115, 0, 0)));
    EXPECT_FALSE(SphereIntersectsTransformedBox(lo, hi, 4.0f, world, D3DXVECTOR3(115, 0, 0)));

    EXPECT_TRUE(IsNearZero(9e-6f));
    // A negative value checks that the size is compared and not the signed number, which would be
    // below any positive limit.
    EXPECT_FALSE(IsNearZero(-2e-5f));
}

TEST(GeometryTests, DirectionsAndAngles)
{
    // Both start at 1, a value none of the first checks expects, so an output left unwritten shows
    // up.
    float yaw = 1, pitch = 1;
    DirectionToAngles(D3DXVECTOR3(-1, 0, 0), &yaw, &pitch);
    EXPECT_FLOAT_EQ(yaw, kPi);
    EXPECT_EQ(pitch, 0.0f);
    // Pitch counts downwards as positive, so straight down is +pi/2. Yaw has no meaning there and
    // is set to 0.
    DirectionToAngles(D3DXVECTOR3(0, 0, -1), &yaw, &pitch); // straight down: no yaw
    EXPECT_EQ(yaw, 0.0f);
    EXPECT_FLOAT_EQ(pitch, kPi / 2);
    // The pitch pointer may be null when only yaw is wanted, and the length of 3 has no effect on
    // the angle.
    DirectionToAngles(D3DXVECTOR3(0, 3, 0), &yaw, nullptr);
    EXPECT_FLOAT_EQ(yaw, kPi / 2);

    D3DXVECTOR3 direction;
    AnglesToDirection(&direction, 0.5f, 0.3f);
    DirectionToAngles(direction, &yaw, &pitch);
    EXPECT_NEAR(yaw, 0.5f, 1e-5f);
    EXPECT_NEAR(pitch, 0.3f, 1e-5f);

    // The short way from 3 to -3 is about +0.283, and half of it added to 3 gives pi. Starting
    // from -3 the same step goes down to -pi, so the result continues from the first angle.
    EXPECT_NEAR(LerpAngle(3.0f, -3.0f, 0.5f), kPi, 1e-4f); // the short way across +-pi
    EXPECT_NEAR(LerpAngle(-3.0f, 3.0f, 0.5f), -kPi, 1e-4f);
    EXPECT_FLOAT_EQ(LerpAngle(0.0f, 1.0f, 0.25f), 0.25f);

    // Lengths carry no weight: blending the raw vectors would give (1, 2.5, 0) and lean towards y,
    // about (0.37, 0.93) once normalized.
    InterpolateDirection(&direction, D3DXVECTOR3(2, 0, 0), D3DXVECTOR3(0, 5, 0), 0.5f);
    ExpectVectorNear(direction, D3DXVECTOR3(0.70710677f, 0.70710677f, 0));

    D3DXVECTOR3 v(3, 4, 0);
    NormalizeFast(v);
    ExpectVectorNear(v, D3DXVECTOR3(0.6f, 0.8f, 0), 1e-5f);
}

TEST(GeometryTests, VertexLayoutsFollowTheFormatCode)
{
    struct Case
    {
        DWORD fvf;
        VertexLayout expected;
    };
    // Expected values are flag and offset for the normal, flag and offset for the diffuse colour,
    // then count and offset of the texture sets. An absent part still gets the offset where it
    // would have begun, as the 24 for the missing colour in the first row. With both colours, 12
    // bytes of position, 12 of normal and 4 for each colour put the textures at 32.
    const Case kCases[] = {
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, {1, 12, 0, 24, 1, 24}},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, {1, 12, 1, 24, 1, 28}},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2, {1, 12, 1, 24, 2, 32}},
        // A colour without texture sets is still a colour.
        {D3DFVF_XYZ | D3DFVF_DIFFUSE, {0, 12, 1, 12, 0, 16}},
        // Positions other than three floats move everything behind them.
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, {0, 16, 1, 16, 1, 20}},
        {D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX2, {1, 16, 0, 28, 2, 28}},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_TEX1, {1, 12, 0, 28, 1, 28}},
    };
    for (const Case& c : kCases)
    {
        VertexLayout layout;
        EXPECT_EQ(GetVertexLayout(&layout, c.fvf), &layout);
        EXPECT_EQ(std::memcmp(&layout, &c.expected, sizeof(layout)), 0)
            << std::hex << c.fvf << std::dec << ": normal " << int(layout.m_bHasNormal) << "/"
            << int(layout.m_NormalOffset) << " diffuse " << int(layout.m_bHasDiffuse) << "/"
            << int(layout.m_DiffuseOffset) << " textures " << int(layout.m_TextureSetCount) << "/"
            << int(layout.m_TextureOffset);
    }
}

// Vertices with a position and one set of texture coordinates.
struct ClipVertex
{
    // The order must match kClipFvf, position first and then one texture pair, because the raw
    // buffer bytes are cast to this struct.
    float x, y, z, u, v;
};
const DWORD kClipFvf = D3DFVF_XYZ | D3DFVF_TEX1;

class FrustumClipperTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // From z = -20 with a square 90-degree view: at z = 0 the picture
        // spans -20..20 in x and y.
        m_Camera.SetAspect(1.0f);
        // At a distance of 20, half of a 90-degree view is 20 * tan(45) = 20 wide.
        PlaceCamera(m_Camera, D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
        m_Clipper.SetCamera(&m_Camera);
    }

    // Texture coordinates a tenth of the position, so that new corners can
    // be checked for both.
    void SetMesh(const std::vector<D3DXVECTOR3>& corners)
    {
        m_pVertices = CVertexBufferManager::GetInstance()->CreateBuffer(
            static_cast<UINT>(corners.size() * sizeof(ClipVertex)), kClipFvf, 0, D3DPOOL_MANAGED, false, "Test");
        m_pIndices = CIndexBufferManager::GetInstance()->CreateBuffer(
            static_cast<UINT>(corners.size() * 2), D3DFMT_INDEX16, 0, D3DPOOL_MANAGED, false, "Test");
        ClipVertex* pVertex = reinterpret_cast<ClipVertex*>(m_pVertices->GetData(true));
        unsigned short* pIndex = reinterpret_cast<unsigned short*>(m_pIndices->GetData(true));
        for (size_t i = 0; i < corners.size(); ++i)
        {
            pVertex[i] = ClipVertex{corners[i].x, corners[i].y, corners[i].z, corners[i].x / 10, corners[i].y / 10};
            // Vertices are not shared: every three corners in a row form one triangle, so corner i
            // is also index i.
            pIndex[i] = static_cast<unsigned short>(i);
        }
        // Init comes last, when both buffers already hold the mesh.
        m_Clipper.Init(m_pVertices, m_pIndices);
    }

    const ClipVertex* OutVertices() const
    {
        return reinterpret_cast<const ClipVertex*>(m_Clipper.GetVertexBuffer()->GetData(false));
    }
    const unsigned short* OutIndices() const
    {
        return reinterpret_cast<const unsigned short*>(m_Clipper.GetIndexBuffer()->GetData(false));
    }

    // Declared before the clipper and so destroyed after it; the clipper is given a pointer to
    // this camera.
    Camera m_Camera{"Camera"};
    CFrustumClipper m_Clipper;
    std::shared_ptr<CManagedVertexBuffer> m_pVertices;
    std::shared_ptr<CManagedIndexBuffer> m_pIndices;
};

TEST_F(FrustumClipperTest, InsideTrianglesStayCutOnesBecomeFansOutsideOnesGo)
{
    SetMesh({D3DXVECTOR3(-1, -1, 0), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(1, -1, 0),      // inside
             D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(10, 10, 0), D3DXVECTOR3(30, 0, 0),     // across x = 20
             D3DXVECTOR3(40, 0, 0), D3DXVECTOR3(40, 10, 0), D3DXVECTOR3(60, 0, 0)});   // outside
    // Room is one and a half times the input, rounded down: 9 * 1.5 = 13.5 gives 13.
    EXPECT_EQ(m_Clipper.GetVertexCapacity(), 13);
    EXPECT_EQ(m_Clipper.GetIndexCapacity(), 13);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    m_Clipper.Clip(identity);

    // The cut triangle is the quad (10, 0) (10, 10) (20, 5) (20, 0), as a fan
    // from its first corner.
    ASSERT_EQ(m_Clipper.GetOutputIndexCount(), 9);
    // The nine input vertices keep their places, used or not, and the two new corners follow as 9
    // and 10. The index count is 3 for the inside triangle plus 6 for the two halves of the quad.
    ASSERT_EQ(m_Clipper.GetOutputVertexCount(), 11);
    const std::vector<unsigned short> indices(OutIndices(), OutIndices() + 9);
    EXPECT_EQ(indices, (std::vector<unsigned short>{0, 1, 2, 3, 4, 9, 3, 9, 10}));
    const ClipVertex* pOut = OutVertices();
    // The edge from (10, 10) to (30, 0) meets x = 20 halfway, at (20, 5), and its texture
    // coordinates are blended by the same half to (2, 0.5).
    const ClipVertex expected[2] = {{20, 5, 0, 2, 0.5f}, {20, 0, 0, 2, 0}};
    for (int i = 0; i < 2; ++i)
    {
        const ClipVertex& v = pOut[9 + i];
        ExpectVectorNear(D3DXVECTOR3(v.x, v.y, v.z), D3DXVECTOR3(expected[i].x, expected[i].y, expected[i].z), 1e-3f);
        EXPECT_NEAR(v.u, expected[i].u, 1e-4f);
        EXPECT_NEAR(v.v, expected[i].v, 1e-4f);
    }

    // Placed 100 to the right, everything is outside.
    m_Clipper.Clip(Translation(100, 0, 0));
    // Each Clip starts its output afresh: no indices remain from the last one, and the vertex
    // count is back to the nine inputs.
    EXPECT_EQ(m_Clipper.GetOutputIndexCount(), 0);
    EXPECT_EQ(m_Clipper.GetOutputVertexCount(), 9);
}

TEST_F(FrustumClipperTest, AFrameThatNeedsMoreRoomLeavesTrianglesOut)
{
    // One triangle across the top right corner of the view needs four new
    // corners; one and a half times three vertices leave room for one.
    SetMesh({D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 40, 0), D3DXVECTOR3(40, 0, 0)});
    ASSERT_EQ(m_Clipper.GetVertexCapacity(), 4);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    LogCapture log;
    m_Clipper.Clip(identity);
    m_Clipper.Clip(identity);
    // A triangle that does not fit is dropped whole, not drawn in part.
    EXPECT_EQ(m_Clipper.GetOutputIndexCount(), 0);
    EXPECT_LE(m_Clipper.GetOutputVertexCount(), m_Clipper.GetVertexCapacity());
    EXPECT_EQ(
        log.CountLine("Warning: frustum clipping ran out of room for 4 indices and 4 vertices; triangles left out"), 1)
        << "said once, not at every clip:\n" << log.Text();
}
} // namespace
