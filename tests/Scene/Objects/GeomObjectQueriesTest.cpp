// What a geometric object answers about itself on the real device: screen
// points and rays against its meshes, its frustum test, the rectangle it
// covers on screen, its triangles sorted from a point, and the debug lines
// and labels its flags ask for.
#include "MeshTestSupport.h"
#include "SceneTestSupport.h"

#include "Engine/Camera.h"
#include "Engine/DebugInfo.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/GeomObject.h"
#include "Engine/Mesh.h"
#include "Engine/VectorMath.h"
#include "Harness/DebugCollectorFont.h"
#include "Harness/SuiteDevice.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>

using namespace MeshTesting;
using namespace SceneTesting;

namespace
{
D3DXVECTOR3 At(const std::vector<DebugVertex>& vertices, size_t i)
{
    return D3DXVECTOR3(vertices[i].x, vertices[i].y, vertices[i].z);
}

class GeomObjectQueriesTest : public TestHarness::CSuiteDeviceTest<64>
{
protected:
    void SetUp() override
    {
        CSuiteDeviceTest::SetUp();
        SetMeshOptimizationEnabled(false);
        TestHarness::MakeCollectorWithFont();
        // 90 degrees across 64 pixels: at z = 0 the picture spans -20..20,
        // 1.6 pixels per unit.
        m_Camera.SetAspect(1.0f);
        Look(D3DXVECTOR3(0, 0, 0));
        m_Plain.SetName("Plain");
        m_Scene.m_Materials["Plain"] = &m_Plain;
    }
    void TearDown() override
    {
        g_pActiveCamera = nullptr;
        g_pActiveMapCamera = nullptr;
        SetMeshOptimizationEnabled(true);
        CDebugInfo::DestroyInstance();
        CSuiteDeviceTest::TearDown();
    }

    // The camera at (0, 0, -20) looking at the point.
    void Look(const D3DXVECTOR3& at)
    {
        PlaceCamera(m_Camera, D3DXVECTOR3(0, 0, -20), at, D3DXVECTOR3(0, 1, 0));
        m_Camera.Apply(m_pDevice.get());
    }

    // An object of quads given as (x0, y0, x1, y1, z), one mesh each.
    std::unique_ptr<GeomObject> Quads(const std::string& name, const std::vector<std::array<float, 5>>& quads)
    {
        std::vector<ScenePack::Mesh> meshes;
        for (const std::array<float, 5>& q : quads)
            meshes.push_back(QuadMesh(q[0], q[1], q[2], q[3], "Plain", q[4]));
        auto pObject = std::make_unique<GeomObject>(MakeObject(name, {meshes}), &m_Scene);
        pObject->SetWorldMatrix(VectorMath::Identity());
        return pObject;
    }

    Camera m_Camera{"Eye"};
    CFakeScene m_Scene;
    Material m_Plain;
};
} // namespace

TEST_F(GeomObjectQueriesTest, ScreenPointsHitTheFirstMeshInOrderRaysTheNearest)
{
    // Mesh 0 the wide far quad, mesh 1 a small near one in front of it.
    std::unique_ptr<GeomObject> pObject = Quads("Layers", {{-10, -10, 10, 10, 5}, {-5, -5, 5, 5, 0}});
    const D3DXVECTOR3 eye(0, 0, -20);
    struct Pixel
    {
        const char* name;
        unsigned x, y;
        bool bHit;
        D3DXVECTOR3 at; // where the ray meets the plane z = 0
        float hitZ;
    };
    const Pixel kPixels[] = {
        {"OverBothTheFirstMeshAnswers", 32, 32, true, {0, 0, 0}, 5},
        {"OverTheFarMeshOnly", 42, 22, true, {6.25f, 6.25f, 0}, 5},
        {"LeftOfBoth", 1, 32, false, {}, 0},
        {"BelowBoth", 32, 63, false, {}, 0},
    };
    for (bool bTrees : {false, true})
    {
        if (bTrees)
            pObject->BuildPickTrees();
        for (const Pixel& pixel : kPixels)
        {
            SCOPED_TRACE(testing::Message() << (bTrees ? "trees " : "triangles ") << pixel.name);
            float distance = -1;
            ASSERT_EQ(pObject->HitTest(pixel.x, pixel.y, &distance), pixel.bHit);
            if (!pixel.bHit)
                continue;
            const D3DXVECTOR3 hit = eye + (pixel.at - eye) * ((pixel.hitZ + 20) / 20);
            const D3DXVECTOR3 between = hit - eye;
            EXPECT_NEAR(distance, D3DXVec3Length(&between), 1e-3f);
        }
    }

    // Rays: the nearest hit over all meshes.
    struct Ray
    {
        const char* name;
        D3DXVECTOR3 origin, direction;
        bool bHit;
        D3DXVECTOR3 point;
    };
    const Ray kRays[] = {
        {"ThroughBothTheNearMeshWins", {0, 0, -20}, {0, 0, 1}, true, {0, 0, 0}},
        {"BesideTheNearMesh", {8, -8, -20}, {0, 0, 1}, true, {8, -8, 5}},
        {"BetweenThemForwards", {1, 1, 2}, {0, 0, 1}, true, {1, 1, 5}},
        {"BetweenThemBackwards", {1, 1, 2}, {0, 0, -1}, true, {1, 1, 0}},
        {"AwayFromBoth", {0, 0, -20}, {0, 0, -1}, false, {}},
    };
    for (const Ray& ray : kRays)
    {
        SCOPED_TRACE(ray.name);
        D3DXVECTOR3 hit(-1, -1, -1);
        ASSERT_EQ(pObject->RayPick(&hit, &ray.origin, &ray.direction), ray.bHit);
        if (ray.bHit)
            ExpectVectorNear(hit, ray.point);
    }

    // Meshes that the last frustum test found outside are not hit.
    Look(D3DXVECTOR3(0, 0, -40));
    EXPECT_FALSE(pObject->IsInFrustum(true));
    Look(D3DXVECTOR3(0, 0, 0));
    EXPECT_FALSE(pObject->HitTest(32, 32, nullptr));
    pObject->GetMesh(1)->SetCullingEnabled(false);
    float distance = 0;
    EXPECT_TRUE(pObject->HitTest(32, 32, &distance));
    EXPECT_NEAR(distance, 20.0f, 1e-3f);

    // Nothing to hit without meshes.
    GeomObject empty("Empty");
    D3DXVECTOR3 hit;
    EXPECT_FALSE(empty.HitTest(32, 32, &distance));
    EXPECT_FALSE(empty.RayPick(&hit, &eye, &kRays[0].direction));
}

TEST_F(GeomObjectQueriesTest, FrustumTestSetsTheWorldTransformAndAsksEveryMesh)
{
    std::unique_ptr<GeomObject> pObject = Quads("Spread", {{100, 0, 110, 10, 0}, {-5, -5, 5, 5, 0}});
    D3DXMATRIX placed;
    D3DXMatrixTranslation(&placed, 0, 0, 3);
    pObject->SetWorldMatrix(placed);
    EXPECT_TRUE(pObject->IsInFrustum(true));
    EXPECT_EQ(D3DXMATRIX(*m_pManager->GetTransform(D3DTS_WORLD)), placed);
    EXPECT_FALSE(pObject->GetMesh(0)->IsInFrustum(false));
    EXPECT_TRUE(pObject->GetMesh(1)->IsInFrustum(false));
    std::unique_ptr<GeomObject> pAside = Quads("Aside", {{100, 0, 110, 10, 0}});
    EXPECT_FALSE(pAside->IsInFrustum(true));
}

TEST_F(GeomObjectQueriesTest, ScreenRectangleCoversTheBoxClampedWhereItLeavesTheView)
{
    struct Case
    {
        const char* name;
        std::vector<std::array<float, 5>> quads;
        bool bSeen;
        float minX, minY, maxX, maxY;
    };
    const Case kCases[] = {
        {"WhollyInside", {{-5, -5, 5, 5, 0}}, true, 24, 24, 40, 40},
        {"CrossingTheLeftSide", {{-30, -5, -10, 5, 0}}, true, 0, 24, 16, 40},
        {"CrossingTheTop", {{-5, 5, 5, 40, 0}}, true, 24, 0, 40, 24},
        {"BehindTheCamera", {{-5, -5, 5, 5, -40}}, false, 0, 0, 0, 0},
        {"LeftOfTheView", {{-100, -5, -90, 5, 0}}, false, 0, 0, 0, 0},
        {"NoMeshes", {}, false, 0, 0, 0, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GeomObject> pObject = Quads(c.name, c.quads);
        float minX = -1, minY = -1, maxX = -1, maxY = -1;
        pObject->GetScreenRect(&m_Camera, &minX, &minY, &maxX, &maxY);
        if (!c.bSeen)
        {
            EXPECT_EQ(minX, FLT_MAX);
            EXPECT_EQ(minY, FLT_MAX);
            EXPECT_EQ(maxX, FLT_MIN);
            EXPECT_EQ(maxY, FLT_MIN);
            continue;
        }
        EXPECT_NEAR(minX, c.minX, 1e-3f);
        EXPECT_NEAR(minY, c.minY, 1e-3f);
        EXPECT_NEAR(maxX, c.maxX, 1e-3f);
        EXPECT_NEAR(maxY, c.maxY, 1e-3f);
    }
}

TEST_F(GeomObjectQueriesTest, FacesSortFromAPointAndPicksFollowTheNewOrder)
{
    // One mesh: the far quad's two triangles first, then the near quad's.
    std::vector<Vertex112> vertices = QuadVertices(-10, -10, 10, 10, 5);
    const std::vector<Vertex112> nearQuad = QuadVertices(-10, -10, 10, 10, 0);
    vertices.insert(vertices.end(), nearQuad.begin(), nearQuad.end());
    GeomObject object(MakeObject("Sorted", {{MakeMesh(0x112, Bytes(vertices), 8, {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7})}}),
                      &m_Scene);
    object.SetWorldMatrix(VectorMath::Identity());
    Mesh* pMesh = object.GetMesh(0);
    const D3DXVECTOR3 eye(0, 0, -20), ahead(0, 0, 1), lowerLeft(-5, -5, -20);
    for (bool bFarFirst : {true, false})
    {
        SCOPED_TRACE(bFarFirst ? "far first" : "near first");
        object.SortFaces(&eye, bFarFirst);
        const WORD* pIndices = reinterpret_cast<const WORD*>(pMesh->GetManagedIndexBuffer()->GetData(false));
        for (int face = 0; face < 4; ++face)
        {
            const bool bFarFace = pIndices[3 * face] < 4;
            EXPECT_EQ(bFarFace, bFarFirst == (face < 2)) << "face " << face;
        }
        // The pick reports the near quad's lower-left triangle by its new
        // place in the list.
        D3DXVECTOR3 hit;
        UINT face = 99;
        ASSERT_TRUE(pMesh->IntersectRay(&hit, &face, lowerLeft, ahead, object.GetWorldMatrix()));
        ExpectVectorNear(hit, D3DXVECTOR3(-5, -5, 0));
        ASSERT_LT(face, 4u);
        EXPECT_EQ(pIndices[3 * face] >= 4, true);
        EXPECT_EQ(face < 2, !bFarFirst);
    }
}

TEST_F(GeomObjectQueriesTest, DebugFlagsDrawAxesBoxAndLabels)
{
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    std::unique_ptr<GeomObject> pObject = Quads("Labelled", {{-2, -1, 2, 1, 0}});
    D3DXMATRIX scale, turn, place;
    D3DXMatrixScaling(&scale, 3, 3, 3);
    D3DXMatrixRotationZ(&turn, D3DX_PI / 2);
    D3DXMatrixTranslation(&place, 1, 2, 3);
    pObject->SetWorldMatrix(scale * turn * place);

    // Axes: turned, of the axis length whatever the scale.
    pObject->SetDebugFlags(GeomObject::DebugAxes);
    pObject->DrawDebugInfo(0);
    const std::vector<DebugVertex>& lines = pDebug->GetLines();
    ASSERT_EQ(lines.size(), 6u);
    const D3DXVECTOR3 p(1, 2, 3);
    const float length = GeomObject::GetDebugAxisLength();
    ExpectVectorNear(At(lines, 0), p);
    ExpectVectorNear(At(lines, 1), p + D3DXVECTOR3(0, length, 0));
    ExpectVectorNear(At(lines, 3), p + D3DXVECTOR3(-length, 0, 0));
    ExpectVectorNear(At(lines, 5), p + D3DXVECTOR3(0, 0, length));
    EXPECT_EQ(lines[0].colour, 0xFFFF0000u);
    EXPECT_EQ(lines[2].colour, 0xFF00FF00u);
    EXPECT_EQ(lines[4].colour, 0xFF0000FFu);
    EXPECT_TRUE(pDebug->GetTexts().GetRuns().empty());

    // Box: twelve white edges between the placed corners of the box.
    pDebug->Clear();
    pObject->ClearDebugFlags(0xFF);
    pObject->SetDebugFlags(GeomObject::DebugBox);
    pObject->DrawDebugInfo(0);
    ASSERT_EQ(lines.size(), 24u);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        // Turned a quarter: x spans 1 -+ 3, y spans 2 -+ 6, z stays at 3.
        const D3DXVECTOR3 corner = At(lines, i);
        EXPECT_NEAR(std::fabs(corner.x - 1), 3.0f, 1e-4f) << i;
        EXPECT_NEAR(std::fabs(corner.y - 2), 6.0f, 1e-4f) << i;
        EXPECT_NEAR(corner.z, 3.0f, 1e-4f) << i;
        EXPECT_EQ(lines[i].colour, 0xFFFFFFFFu);
    }

    // Labels keep the object's world position, once per object (its first
    // part); the collector places them on the finished picture with the main
    // camera when it is drawn, the border labels only while off screen.
    struct Label
    {
        const char* name;
        DWORD flags;
        D3DXVECTOR3 at;
        unsigned part;
        bool bAdded;
    };
    const Label kLabels[] = {
        {"Named", GeomObject::DebugLabel, {5, 0, 0}, 0, true},
        {"NamedOtherPart", GeomObject::DebugLabel, {5, 0, 0}, 1, false},
        {"PinnedToTheBorder", GeomObject::DebugBorderLabel, {100, 0, 0}, 0, true},
        {"PinnedOtherPart", GeomObject::DebugBorderLabel, {-100, 0, 0}, 1, false},
    };
    for (const Label& label : kLabels)
    {
        SCOPED_TRACE(label.name);
        pDebug->Clear();
        pObject->ClearDebugFlags(0xFF);
        pObject->SetDebugFlags(label.flags);
        pObject->SetWorldMatrix(Translation(label.at.x, label.at.y, label.at.z));
        pObject->DrawDebugInfo(label.part);
        EXPECT_TRUE(pDebug->GetTexts().GetRuns().empty());
        const std::vector<CDebugInfo::Label>& labels = pDebug->GetLabels();
        ASSERT_EQ(labels.size(), label.bAdded ? 1u : 0u);
        if (!label.bAdded)
            continue;
        EXPECT_EQ(labels.front().m_Text, "Labelled");
        EXPECT_EQ(labels.front().m_bPinToBorder, label.flags == GeomObject::DebugBorderLabel);
        EXPECT_NEAR(labels.front().m_Position.x, label.at.x, 1e-4f);
        EXPECT_NEAR(labels.front().m_Position.y, label.at.y, 1e-4f);
        EXPECT_NEAR(labels.front().m_Position.z, label.at.z, 1e-4f);
    }

    // The mesh bit draws the mesh's own vectors: a wireframe and a normal
    // per vertex.
    pDebug->Clear();
    pObject->ClearDebugFlags(0xFF);
    pObject->SetDebugFlags(GeomObject::DebugMeshes);
    m_pDevice->ClearCalls();
    pObject->DrawDebugInfo(0);
    EXPECT_EQ(m_pDevice->CountCalls("DrawIndexedPrimitive"), 1u);
    EXPECT_EQ(lines.size(), 8u);
}
