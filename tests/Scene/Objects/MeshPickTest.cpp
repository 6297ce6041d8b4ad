// Meshes on the real device answering rays: tables of rays against two
// planes of one mesh with and without the pick tree and under placed, turned
// and unevenly scaled world matrices; the tree's subdivision; the shipped
// logs picked both ways alike; the debug vectors and the per-pass render
// information written into its one folder.
#include "MeshTestSupport.h"
#include "SceneTestSupport.h"

#include "Engine/Camera.h"
#include "Engine/DebugInfo.h"
#include "Engine/GeomObject.h"
#include "Engine/GeometryTests.h"
#include "Engine/Mesh.h"
#include "Engine/Storage.h"
#include "Engine/StringUtils.h"
#include "Engine/VectorMath.h"
#include "Harness/LogCapture.h"
#include "Harness/SuiteDevice.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

using namespace MeshTesting;
using namespace SceneTesting;

using VectorMath::TransformCoord;
using VectorMath::TransformNormal;

namespace
{
// Two quads of one mesh, 20 x 20 around the z axis: the far one at z = 5 is
// listed first (faces 0 and 1), the near one at z = 0 second (faces 2 and
// 3). Face 0 of a quad is its half with x + y < 0.
ScenePack::Mesh TwoPlanes()
{
    // Each quad has four vertices, so the near one starts at vertex 4 and its indices are the far
    // quad's plus 4. A face number is the position in the index list divided by 3, which is why
    // listing order decides the numbers the ray table expects.
    std::vector<Vertex112> vertices = QuadVertices(-10, -10, 10, 10, 5);
    const std::vector<Vertex112> nearQuad = QuadVertices(-10, -10, 10, 10, 0);
    vertices.insert(vertices.end(), nearQuad.begin(), nearQuad.end());
    return MakeMesh(0x112, Bytes(vertices), 8, {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7});
}

// D3DX transforms row vectors, so the leftmost matrix acts first: scale along the object's own
// axes, then turn about y, then place. With an uneven scale the order matters, since scaling after
// the turn would shear the mesh.
D3DXMATRIX Compose(const D3DXVECTOR3& scale, float yaw, const D3DXVECTOR3& at)
{
    D3DXMATRIX s, r, t;
    D3DXMatrixScaling(&s, scale.x, scale.y, scale.z);
    D3DXMatrixRotationY(&r, yaw);
    D3DXMatrixTranslation(&t, at.x, at.y, at.z);
    return s * r * t;
}

D3DXVECTOR3 At(const std::vector<DebugVertex>& vertices, size_t i)
{
    return D3DXVECTOR3(vertices[i].x, vertices[i].y, vertices[i].z);
}

// Counts the levels below the node, not the nodes: a root without children gives 0, and a root
// split once gives 1.
unsigned MaxDepth(const PickTreeNode& node)
{
    unsigned depth = 0;
    for (const PickTreeNode& child : node.GetChildren())
        depth = std::max(depth, 1 + MaxDepth(child));
    return depth;
}

// The set counts a triangle once even if several cubes hold it, so its size can be compared with
// the mesh's face count. The caller must start the largest leaf at 0, because the recursion only
// ever raises it.
void CollectLeafFaces(const PickTreeNode& node, std::set<uint32_t>* pFaces, size_t* pLargestLeaf)
{
    for (const PickTriangle& triangle : node.GetTriangles())
        pFaces->insert(triangle.m_nFace);
    *pLargestLeaf = std::max(*pLargestLeaf, node.GetTriangles().size());
    if (!node.GetChildren().empty())
    {
        EXPECT_TRUE(node.GetTriangles().empty()) << "an inner node keeps no triangles";
    }
    for (const PickTreeNode& child : node.GetChildren())
        CollectLeafFaces(child, pFaces, pLargestLeaf);
}

// Fixture for picking and debug drawing. The scene holds plain pointers to materials, so a
// material a test registers itself must last as long as the objects using it. No camera is placed
// here, so a test that needs its draw to happen must not depend on the frustum.
class MeshPickTest : public TestHarness::CSuiteDeviceTest<64>
{
protected:
    void SetUp() override
    {
        CSuiteDeviceTest::SetUp();
        // Triangles keep the order the tables name them by.
        SetMeshOptimizationEnabled(false);
        m_Plain.SetName("Plain");
        m_Scene.m_Materials["Plain"] = &m_Plain;
        // The debug info is one shared instance. Emptying it first lets the tests compare the
        // number of lines exactly.
        CDebugInfo::GetInstance()->Clear();
    }
    void TearDown() override
    {
        // The optimization switch, the vector length and the debug info live outside the fixture
        // and would carry over into later tests if they were not put back here.
        SetMeshOptimizationEnabled(true);
        SetDebugVectorLength(0.01f);
        CDebugInfo::DestroyInstance();
        CSuiteDeviceTest::TearDown();
    }

    CFakeScene m_Scene;
    Material m_Plain;
};
} // namespace

// Ten rays under three world matrices are each tried against the bare triangle list and against
// the tree, 60 picks in all. Both ways must give the same expected point and face.
TEST_F(MeshPickTest, RaysFindTheNearestTriangleAheadWithAndWithoutThePickTree)
{
    GeomObject planes(MakeObject("Planes", {{TwoPlanes()}}), &m_Scene);
    Mesh* pMesh = planes.GetMesh(0);
    // Rays and expected points are in object space and are carried into the world at the call.
    // Point and face mean nothing when no hit is expected.
    struct Ray
    {
        const char* name;
        D3DXVECTOR3 origin, direction;
        bool bHit;
        D3DXVECTOR3 point;
        UINT face;
    };
    // The slanted ray reaches z = 0 after ten steps of its direction, at (5, 2.5, 0); x + y is
    // 7.5, so it is the second half, face 3. At (-5, -5) the sum is negative, which gives face 2
    // on the near quad and face 0 on the far one. Hits are expected along both +z and -z, so a
    // triangle counts from either side. A ray lying in a plane does not hit it.
    const Ray kRays[] = {
        {"ThroughBothTheNearerWins", {-5, -5, -20}, {0, 0, 1}, true, {-5, -5, 0}, 2},
        {"OtherHalf", {5, 5, -20}, {0, 0, 1}, true, {5, 5, 0}, 3},
        {"SlantedLongRay", {0, 0, -10}, {0.5f, 0.25f, 1}, true, {5, 2.5f, 0}, 3},
        {"FromBehindTheFarPlaneFirst", {5, 5, 20}, {0, 0, -1}, true, {5, 5, 5}, 1},
        {"BetweenThePlanesOnlyTheOneAhead", {-5, -5, 2}, {0, 0, 1}, true, {-5, -5, 5}, 0},
        {"BetweenThePlanesBackwards", {-5, -5, 2}, {0, 0, -1}, true, {-5, -5, 0}, 2},
        {"PointingAwayFromBoth", {-5, -5, -20}, {0, 0, -1}, false, {}, 0},
        {"PointingAwayBehindBoth", {5, 5, 20}, {0, 0, 1}, false, {}, 0},
        {"BesideTheMesh", {15, 0, -20}, {0, 0, 1}, false, {}, 0},
        {"EdgeOnInTheNearPlane", {-20, -5, 0}, {1, 0, 0}, false, {}, 0},
    };
    struct World
    {
        const char* name;
        D3DXMATRIX matrix;
    };
    // An affine matrix keeps a point at the same multiple of the ray's direction, even when the
    // scale is uneven. The nearest hit therefore stays the nearest, and the expected world point
    // is just the object-space one transformed. The directions are deliberately not normalized
    // again.
    const World kWorlds[] = {
        {"Identity", VectorMath::Identity()},
        {"PlacedTurnedScaled", Compose({2, 2, 2}, 0.7f, {30, -4, 100})},
        {"UnevenScale", Compose({1, 3, 0.5f}, -1.1f, {-8, 2, 6})},
    };
    // The pass without the tree has to come first, because nothing in the loop takes a built tree
    // away again.
    for (bool bTree : {false, true})
    {
        if (bTree)
            pMesh->BuildPickTree();
        // Shows that the first pass really ran without a tree and the second with one; otherwise
        // both could test the same path.
        ASSERT_EQ(!pMesh->GetPickTree().IsEmpty(), bTree);
        for (const World& world : kWorlds)
            for (const Ray& ray : kRays)
            {
                SCOPED_TRACE(testing::Message() << (bTree ? "tree " : "triangles ") << world.name << " " << ray.name);
                D3DXVECTOR3 hit(-1, -1, -1);
                // 99 is none of the mesh's four faces, so a hit that reports true without filling
                // in the face is noticed.
                UINT face = 99;
                const bool bHit = pMesh->IntersectRay(&hit, &face, TransformCoord(ray.origin, world.matrix),
                                                      TransformNormal(ray.direction, world.matrix), world.matrix);
                ASSERT_EQ(bHit, ray.bHit);
                if (!bHit)
                    continue;
                ExpectVectorNear(hit, TransformCoord(ray.point, world.matrix), 1e-3f);
                EXPECT_EQ(face, ray.face);
            }
    }
}

// Three meshes with known outcomes pin down when a cube is split: not for a single triangle, once
// for two that part at the first split, and down to the limit for triangles that cannot be parted.
TEST_F(MeshPickTest, PickTreeSplitsWhileTrianglesShareACubeDownToSixLevels)
{
    auto mesh = [](const std::vector<Vertex112>& vertices, const std::vector<uint16_t>& indices) {
        return MakeMesh(0x112, Bytes(vertices), static_cast<int>(vertices.size()), indices);
    };
    // Eight triangles around the origin: every cube that holds the origin
    // on a corner holds all of them, at every depth.
    std::vector<Vertex112> fan = {{0, 0, 0, 0, 0, -1, 0, 0}};
    std::vector<uint16_t> fanIndices;
    // Eight wedges of 45 degrees with radius 8. Wedge i uses the rim vertices 1 + i and 1 + (i +
    // 1) % 8, so the last one, i = 7, closes the ring with vertices 8 and 1.
    for (int i = 0; i < 8; ++i)
    {
        const float a = static_cast<float>(i) * D3DX_PI / 4;
        fan.push_back({8 * std::cos(a), 8 * std::sin(a), 0, 0, 0, -1, 0, 0});
        fanIndices.insert(fanIndices.end(), {0, static_cast<uint16_t>(1 + i), static_cast<uint16_t>(1 + (i + 1) % 8)});
    }
    struct Case
    {
        const char* name;
        ScenePack::Mesh record;
        unsigned depth;
        size_t largestLeaf;
        float rootSize;
    };
    // The root size is twice the farthest coordinate on any axis: 4 gives 8, 6 gives 12 and the
    // fan's radius 8 gives 16. The two triangles lie in opposite octants, all positive and all
    // negative, so one split leaves one in each leaf.
    const Case kCases[] = {
        {"OneTriangleStaysInTheRoot", mesh({{1, 1, 1, 0, 0, -1, 0, 0}, {4, 1, 1, 0, 0, -1, 0, 0}, {1, 3, 1, 0, 0, -1, 0, 0}},
                                           {0, 1, 2}),
         0, 1, 8},
        {"TwoApartSplitOnce",
         mesh({{2, 2, 2, 0, 0, -1, 0, 0}, {6, 2, 2, 0, 0, -1, 0, 0}, {2, 6, 2, 0, 0, -1, 0, 0},
               {-2, -2, -2, 0, 0, -1, 0, 0}, {-6, -2, -2, 0, 0, -1, 0, 0}, {-2, -6, -2, 0, 0, -1, 0, 0}},
              {0, 1, 2, 3, 4, 5}),
         1, 1, 12},
        {"FanReachesTheDepthLimit", mesh(fan, fanIndices), PickTreeNode::MaxDepth, 8, 16},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        GeomObject object(MakeObject(c.name, {{c.record}}), &m_Scene);
        Mesh* pMesh = object.GetMesh(0);
        pMesh->BuildPickTree();
        const PickTreeNode& root = pMesh->GetPickTree();
        // The root cube is centred on the object's origin, wide enough for
        // the farthest coordinate of the box.
        EXPECT_EQ(root.GetCentre(), D3DXVECTOR3(0, 0, 0));
        EXPECT_FLOAT_EQ(root.GetSize(), c.rootSize);
        EXPECT_EQ(MaxDepth(root), c.depth);
        std::set<uint32_t> faces;
        size_t largest = 0;
        CollectLeafFaces(root, &faces, &largest);
        // Equality means that no triangle was lost in splitting; triangles held by several leaves
        // do not inflate the count.
        EXPECT_EQ(faces.size(), pMesh->GetFaceCount()) << "every triangle lives in a leaf";
        EXPECT_EQ(largest, c.largestLeaf);
    }

    // The drawn tree: the twelve white edges of each leaf that holds a
    // triangle, carried by the world matrix.
    GeomObject single(MakeObject("Single", {{kCases[0].record}}), &m_Scene);
    single.GetMesh(0)->BuildPickTree();
    single.GetMesh(0)->DrawPickTree(Translation(100, 0, 0));
    const std::vector<DebugVertex>& lines = CDebugInfo::GetInstance()->GetLines();
    // Twelve edges with two end points each give 24 vertices, so the tree of this single triangle
    // is one cube.
    ASSERT_EQ(lines.size(), 24u);
    for (const DebugVertex& corner : lines)
    {
        // The root cube is 8 wide, so after the move by 100 its corners lie at x = 96 or 104 and
        // at y and z = -4 or 4.
        EXPECT_NEAR(std::fabs(corner.x - 100), 4.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(corner.y), 4.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(corner.z), 4.0f, 1e-4f);
        EXPECT_EQ(corner.colour, 0xFFFFFFFFu);
    }
}

// Picks real geometry twice with the same rays, first through all triangles and then through the
// tree, and compares the answers ray by ray.
TEST_F(MeshPickTest, ShippedLogsArePickedAlikeWithAndWithoutTheTree)
{
    bool bParsed = false;
    std::unique_ptr<ScenePack::Scene> pPack =
        LoadScenePack(Storage::CMainStorage::GetInstance(), "TORVELLA_MAIN.SSS", &bParsed);
    ASSERT_TRUE(pPack && bParsed);
    int hits = 0, misses = 0;
    for (int i = 1; i <= 4; ++i)
    {
        const std::string name = FormatString("Log%02d", i);
        // Points into the loaded pack, which therefore has to outlive the search and the object
        // built from the record.
        const ScenePack::GeomObject* pRecord = nullptr;
        for (const ScenePack::GeomObject& record : pPack->geomobject())
            if (record.object().name() == name)
                pRecord = &record;
        ASSERT_NE(pRecord, nullptr) << name;
        GeomObject log(*pRecord, &m_Scene);
        // The object is built on its own here, so its local matrix serves as its world matrix.
        log.SetWorldMatrix(log.GetLocalMatrix());
        ASSERT_EQ(log.GetMeshCount(), 1u);
        Mesh* pMesh = log.GetMesh(0);
        D3DXVECTOR3 low, high;
        log.GetWorldBoundingMin(&low, false);
        log.GetWorldBoundingMax(&high, false);
        const D3DXVECTOR3 centre = (low + high) * 0.5f, extent = high - low;
        // Twice the box's diagonal, while no corner is farther than half a diagonal from the
        // centre, so each ray starts well outside the log.
        const float radius = 2 * D3DXVec3Length(&extent);

        // Rays from a ring of points around the log at three heights, aimed
        // at a grid over its box widened by a fifth on each side.
        struct Ray
        {
            D3DXVECTOR3 origin, direction;
        };
        std::vector<Ray> rays;
        // Twelve directions, three heights and 25 targets make 900 rays for each log.
        for (int around = 0; around < 12; ++around)
            for (int level = -1; level <= 1; ++level)
                for (int gx = 0; gx < 5; ++gx)
                    for (int gz = 0; gz < 5; ++gz)
                    {
                        const float a = static_cast<float>(around) * D3DX_PI / 6;
                        const D3DXVECTOR3 origin =
                            centre + radius * D3DXVECTOR3(std::cos(a), 0.5f * static_cast<float>(level), std::sin(a));
                        // The grid steps through -0.2, 0.15, 0.5, 0.85 and 1.2 of the box's
                        // extent, so the outer rows aim past the box and supply misses. The
                        // targets lie at the centre's height, and the direction runs the full way
                        // from origin to target.
                        const D3DXVECTOR3 target(low.x + extent.x * (-0.2f + 0.35f * static_cast<float>(gx)),
                                                 centre.y, low.z + extent.z * (-0.2f + 0.35f * static_cast<float>(gz)));
                        rays.push_back({origin, target - origin});
                    }
        // The answers of the plain search have to be collected before the tree is built, since the
        // same mesh is asked again afterwards. The point of a pair is meaningful only when its
        // flag is set.
        std::vector<std::pair<bool, D3DXVECTOR3>> plain;
        for (const Ray& ray : rays)
        {
            D3DXVECTOR3 hit;
            UINT face = 0;
            const bool bHit = pMesh->IntersectRay(&hit, &face, ray.origin, ray.direction, log.GetWorldMatrix());
            plain.emplace_back(bHit, hit);
        }
        pMesh->BuildPickTree();
        for (size_t r = 0; r < rays.size(); ++r)
        {
            SCOPED_TRACE(testing::Message() << name << " ray " << r);
            D3DXVECTOR3 hit;
            UINT face = 0;
            const bool bHit = pMesh->IntersectRay(&hit, &face, rays[r].origin, rays[r].direction, log.GetWorldMatrix());
            // Whether a ray hits must agree exactly; only the hit point is compared with a
            // tolerance.
            ASSERT_EQ(bHit, plain[r].first);
            if (!bHit)
            {
                ++misses;
                continue;
            }
            ++hits;
            // The tree's answer lies on the reported face, and no nearer
            // than the nearest of all triangles.
            D3DXVECTOR3 onFace;
            // Three consecutive indices from 3 * face on name the corners of the reported face.
            // They are carried into the world because the ray is given there too.
            const D3DXVECTOR3 corners[3] = {
                TransformCoord(pMesh->GetPickPositions()[pMesh->GetIndex(3 * face)], log.GetWorldMatrix()),
                TransformCoord(pMesh->GetPickPositions()[pMesh->GetIndex(3 * face + 1)], log.GetWorldMatrix()),
                TransformCoord(pMesh->GetPickPositions()[pMesh->GetIndex(3 * face + 2)], log.GetWorldMatrix())};
            ASSERT_TRUE(RayIntersectsTriangle(&onFace, corners[0], corners[1], corners[2], rays[r].origin,
                                              rays[r].direction));
            ExpectVectorNear(hit, onFace, 1e-2f);
            const D3DXVECTOR3 toTree = hit - rays[r].origin, toNearest = plain[r].second - rays[r].origin;
            // The comparison goes one way: a tree hit may lie farther along the ray than the plain
            // one, but not nearer beyond the rounding slack of 0.001.
            EXPECT_GE(D3DXVec3Length(&toTree) + 1e-3f, D3DXVec3Length(&toNearest));
        }
    }
    // The table reaches both sides of the question.
    EXPECT_GT(hits, 100);
    // Without these totals, a table of rays that all missed would pass the loop above without
    // comparing a single point.
    EXPECT_GT(misses, 100);
}

// Checks the wireframe through the recorded device calls and the vectors through the collected
// debug lines, first for a plain mesh and then for one with tangents.
TEST_F(MeshPickTest, DebugVectorsDrawAWireframeAndOneLinePerVertexVector)
{
    std::vector<Vertex112> vertices = QuadVertices(-10, -10, 10, 10);
    vertices[3].nx = vertices[3].ny = vertices[3].nz = 0; // a vertex without a normal
    GeomObject quad(MakeObject("Vectors", {{MakeMesh(0x112, Bytes(vertices), 4, QuadIndices())}}), &m_Scene);
    // The even scale of 2 makes it visible whether normals are turned by the world matrix or by
    // its inverse transpose: the first would double them, the second halves them.
    quad.SetWorldMatrix(Compose({2, 2, 2}, 0, {0, 0, 5}));
    Mesh* pMesh = quad.GetMesh(0);
    SetDebugVectorLength(0.5f);
    // Drops the calls recorded while the object was set up, so that the counts below belong to
    // DrawVectors alone.
    m_pDevice->ClearCalls();
    pMesh->DrawVectors();

    // One white wireframe draw of the whole mesh, its states given back.
    ASSERT_EQ(m_pDevice->CountCalls("DrawIndexedPrimitive"), 1u);
    // Argument 5 of DrawIndexedPrimitive is the number of triangles, two for the quad.
    EXPECT_EQ(m_pDevice->CallsOf("DrawIndexedPrimitive")[0].args[5], 2u);
    const std::vector<TestHarness::DeviceCall> states = m_pDevice->CallsOf("SetRenderState");
    EXPECT_TRUE(std::any_of(states.begin(), states.end(), [](const TestHarness::DeviceCall& call) {
        return call.args[0] == D3DRS_FILLMODE && call.args[1] == D3DFILL_WIREFRAME;
    }));
    EXPECT_EQ(m_pManager->GetRenderState(D3DRS_FILLMODE), static_cast<DWORD>(D3DFILL_SOLID));

    // A red normal per vertex from the placed vertex, turned by the inverse
    // transpose of the world matrix; the vertex without one draws a line of
    // no length.
    const std::vector<DebugVertex>& lines = CDebugInfo::GetInstance()->GetLines();
    // Four vertices with one line each, and two end points to a line.
    ASSERT_EQ(lines.size(), 8u);
    for (size_t v = 0; v < 4; ++v)
    {
        SCOPED_TRACE(v);
        const D3DXVECTOR3 from(lines[2 * v].x, lines[2 * v].y, lines[2 * v].z);
        const D3DXVECTOR3 to(lines[2 * v + 1].x, lines[2 * v + 1].y, lines[2 * v + 1].z);
        // The lines come in vertex order. A corner at (-10, -10, 0) is doubled and moved to (-20,
        // -20, 5).
        ExpectVectorNear(from, D3DXVECTOR3(2 * vertices[v].x, 2 * vertices[v].y, 5));
        // The normal is not brought back to unit length after the transform: 0.5 from the halving
        // times the vector length 0.5 gives 0.25.
        const float length = v == 3 ? 0.0f : 0.25f; // the inverse transpose halves a doubled normal
        ExpectVectorNear(to - from, D3DXVECTOR3(0, 0, -length));
        EXPECT_EQ(lines[2 * v].colour, 0xFFFF0000u);
    }

    // A bump-mapped mesh adds its tangent (green) and binormal (blue).
    Material bump;
    bump.SetName("Bump");
    bump.SetEffectPattern("TangentColour");
    m_Scene.m_Materials["Bump"] = &bump;
    GeomObject bumpy(MakeObject("Bumpy", {{QuadMesh(-10, -10, 10, 10, "Bump")}}), &m_Scene);
    bumpy.SetWorldMatrix(VectorMath::Identity());
    // Nothing is rendered in this test, so the tangent space is built by a direct call.
    bumpy.GetMesh(0)->BuildTangentSpace();
    ASSERT_TRUE(bumpy.GetMesh(0)->GetTangentStream());
    // The reference taken above still names the same list, so clearing it leaves only the lines of
    // the second mesh to count.
    CDebugInfo::GetInstance()->Clear();
    bumpy.GetMesh(0)->DrawVectors();
    // Read after the tangent space is built, because that step can split vertices and raise the
    // count.
    const size_t nVertices = bumpy.GetMesh(0)->GetVertexCount();
    // Each vertex now has three lines, so six end points: normal at 0 and 1, tangent at 2 and 3,
    // binormal at 4 and 5.
    ASSERT_EQ(lines.size(), 6 * nVertices);
    for (size_t v = 0; v < nVertices; ++v)
    {
        SCOPED_TRACE(v);
        EXPECT_EQ(lines[6 * v].colour, 0xFFFF0000u);
        EXPECT_EQ(lines[6 * v + 2].colour, 0xFF00FF00u);
        EXPECT_EQ(lines[6 * v + 4].colour, 0xFF0000FFu);
        // Quads mapped with u along +x and v along -y.
        const D3DXVECTOR3 tangent = At(lines, 6 * v + 3) - At(lines, 6 * v + 2);
        const D3DXVECTOR3 binormal = At(lines, 6 * v + 5) - At(lines, 6 * v + 4);
        ExpectVectorNear(tangent, D3DXVECTOR3(0.5f, 0, 0));
        ExpectVectorNear(binormal, D3DXVECTOR3(0, -0.5f, 0));
    }
}

// Renders the same object once with dumping on and once with it off, under a name full of path
// characters, and checks where the output went and when it was taken.
TEST_F(MeshPickTest, RenderInformationOfEachPassGoesIntoOneFolderUnderASafeName)
{
    const std::string logFile = g_Log.m_FileName;
    // The output folder is placed beside the log file, so pointing the log into the run's folder
    // moves the output there as well.
    g_Log.m_FileName = TestEnv::RunPath("pick.log");
    std::vector<std::string> dumped;
    size_t drawsWhenDumped = 99;
    // The callback holds references to locals of this test, so it has to be removed again before
    // they go out of scope.
    SetDeviceStateDumper([&](const char* pszFolder) {
        dumped.push_back(pszFolder);
        drawsWhenDumped = m_pDevice->CountCalls("DrawIndexedPrimitive");
    });

    // The backslash, the slash and the colon each become an underscore in the folder name, while
    // the two dots stay. Unchanged, the name would be read as a path.
    GeomObject object(MakeObject("..\\Logs/Log:01", {{QuadMesh(-10, -10, 10, 10)}}), &m_Scene);
    object.SetWorldMatrix(VectorMath::Identity());
    // The draw must happen wherever the object lies, since this fixture places no camera.
    object.GetMesh(0)->SetCullingEnabled(false);
    object.SetDumpRenderInfo(true);
    EXPECT_TRUE(object.GetMesh(0)->GetDumpRenderInfo());
    LogCapture log;
    m_pDevice->ClearCalls();
    object.RenderPart(m_pDevice.get(), 0);
    object.SetDumpRenderInfo(false);
    object.RenderPart(m_pDevice.get(), 0);
    SetDeviceStateDumper(DeviceStateDumper());
    g_Log.m_FileName = logFile;

    // The device state is taken before the pass draws, into a folder named
    // after the object made safe, inside the one folder beside the log.
    const std::string folder = TestEnv::RunPath("RenderInfo\\.._Logs_Log_01_Mesh00_Pass00");
    // One dump against the two draws counted below: the second RenderPart ran with dumping
    // switched off.
    ASSERT_EQ(dumped.size(), 1u);
    EXPECT_EQ(dumped[0], folder);
    EXPECT_EQ(drawsWhenDumped, 0u);
    EXPECT_EQ(m_pDevice->CountCalls("DrawIndexedPrimitive"), 2u);
    // The log line keeps the object's own name rather than the folder's, with its backslash
    // doubled.
    EXPECT_TRUE(log.Contains("Out render information 0 mesh of ..\\\\Logs/Log:01 object\n")) << log.Text();
    EXPECT_NE(GetFileAttributesA((folder + "\\MeshInfo.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    // With the name used as it is, RenderInfo\..\Logs would lead to a Logs folder beside
    // RenderInfo; none may have appeared.
    EXPECT_EQ(GetFileAttributesA(TestEnv::RunPath("Logs").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(MeshPickTest, MeshInformationNamesTheEffectAndTechniqueDrawnWith)
{
    Material bump;
    bump.SetName("Bump");
    bump.SetEffectPattern("TangentColour");
    m_Scene.m_Materials["Bump"] = &bump;
    GeomObject object(MakeObject("Informed", {{QuadMesh(-10, -10, 10, 10, "Bump")}}), &m_Scene);
    Technique* pTechnique = bump.GetTechnique();
    ASSERT_NE(pTechnique, nullptr);
    const std::string folder = TestEnv::RunPath("Informed");
    // The test creates no folder itself, so the call has to bring the folder into being along with
    // the file.
    object.GetMesh(0)->WriteMeshInfo(folder);
    std::ifstream file(folder + "\\MeshInfo.txt");
    std::stringstream text;
    text << file.rdbuf();
    // The whole file is compared, so an additional line would fail the test as well.
    EXPECT_EQ(text.str(), FormatString("Effect: %s; Technique: %s [%d]\n", bump.GetEffect().GetName().c_str(),
                                       pTechnique->GetName().c_str(), pTechnique->GetPassCount()));

    // Without a chosen technique the file is there and says nothing.
    const std::string plainFolder = TestEnv::RunPath("Plainly");
    GeomObject plain(MakeObject("Plainly", {{QuadMesh(-10, -10, 10, 10)}}), &m_Scene);
    plain.GetMesh(0)->WriteMeshInfo(plainFolder);
    std::ifstream empty(plainFolder + "\\MeshInfo.txt");
    // A stream that failed to open would also report the end of file, so the file's existence has
    // to be settled before its emptiness.
    ASSERT_TRUE(empty.good());
    EXPECT_EQ(empty.peek(), std::char_traits<char>::eof());
}
