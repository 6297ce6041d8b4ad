// The static-object octree and the occluders of a scene: which objects become
// static, the shape of the tree, culling against the camera's frustum (planes
// touched exactly included), rebuilding, and the volumes occluder quads cast
// from the camera on either side of them.
#include "SceneFixture.h"

#include "Engine/Camera.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/GeomObject.h"
#include "Engine/MapCamera.h"
#include "Engine/Mesh.h"
#include "Engine/VectorMath.h"
#include "Engine/Occluders.h"
#include "Engine/Octree.h"
#include "Engine/Scene.h"
#include "Harness/LogCapture.h"
#include "Harness/SuiteDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace SceneTesting;

namespace
{
class OctreeTest : public CSceneFixture
{
protected:
    void SetUp() override
    {
        CSceneFixture::SetUp();
        m_pCamera = new Camera("Cam");
        m_pCamera->SetAspect(1.0f);
        m_pScene->AddObject(m_pCamera);
        m_pScene->SetCurrentCamera(m_pCamera);
    }

    // Places the camera and runs the scene's pass without drawing.
    void Look(const D3DXVECTOR3& eye, const D3DXVECTOR3& at)
    {
        m_pCamera->SetLocalMatrix(LookAtWorld(eye, at, D3DXVECTOR3(0, 1, 0)));
        m_pScene->Update();
    }
    COctreeManager& Octree() { return *m_pScene->GetOctreeManager(); }

    Camera* m_pCamera = nullptr;
};

bool NodeHolds(const COctreeNode& node, const GeomObject* pObject)
{
    const auto& objects = node.GetObjects();
    return std::any_of(objects.begin(), objects.end(),
                       [pObject](const OctreeStaticObject* p) { return p->m_pObject == pObject; });
}

TEST_F(OctreeTest, StaticObjectsAreThoseThatCanStayPut)
{
    GeomObject* pStill = AddQuad("Still", D3DXVECTOR3(0, 0, 0));
    GeomObject* pBoard = AddQuad("bb_Board", D3DXVECTOR3(0, 0, 0));
    GeomObject* pKept = AddQuad("Kept", D3DXVECTOR3(0, 0, 0));
    GeomObject* pEmpty = AddQuad("Empty", D3DXVECTOR3(0, 0, 0), 0.0f);
    LogCapture log;
    m_pScene->AddExcludedStaticObject("Kept");
    m_pScene->AddExcludedStaticObject("Nobody");
    EXPECT_TRUE(log.HasLine("Error at function COctreeManager::AddExcludedStaticObject no object with name Nobody"))
        << log.Text();
    m_pScene->BuildOctree(COctreeNode::Octree, 0);

    ASSERT_EQ(Octree().GetStaticObjects().size(), 1u);
    EXPECT_EQ(Octree().GetStaticObjects()[0]->m_pObject, pStill);
    EXPECT_TRUE(pStill->IsStatic());
    for (GeomObject* p : {pBoard, pKept, pEmpty})
    {
        EXPECT_FALSE(p->IsStatic()) << p->GetName();
        EXPECT_EQ(p->GetOctreeManager(), &Octree()) << p->GetName();
    }
    // Starting to move takes an object out of the tree.
    pStill->MakeDynamic();
    EXPECT_TRUE(Octree().GetStaticObjects().empty());
    EXPECT_TRUE(Octree().GetRoot().GetObjects().empty());
}

TEST_F(OctreeTest, TreeHasItsLevelsAndBuildingAgainStartsOver)
{
    GeomObject* pLeft = AddQuad("Left", D3DXVECTOR3(-50, 5, 0));
    GeomObject* pRight = AddQuad("Right", D3DXVECTOR3(50, -5, 0));
    GeomObject* pWide = AddQuad("Wide", D3DXVECTOR3(0, 0, 0), 10.0f);
    // The tree is built over the world boxes of the moment.
    m_pScene->GetRootObject()->UpdateHierarchy();
    m_pScene->BuildOctree(COctreeNode::Octree, 2);

    const COctreeNode& root = Octree().GetRoot();
    EXPECT_EQ(root.CountNodes(), 1u + 8u + 64u);
    EXPECT_EQ(root.GetObjects().size(), 3u);
    SceneTesting::ExpectVectorNear(root.GetBoxMin(), D3DXVECTOR3(-51, -10, 0));
    SceneTesting::ExpectVectorNear(root.GetBoxMax(), D3DXVECTOR3(51, 10, 0));
    // The object across the centre stays in the root alone; the others are
    // listed all the way down.
    size_t nLeft = 0;
    for (const COctreeNode* pChild : root.GetChildren())
    {
        EXPECT_FALSE(NodeHolds(*pChild, pWide));
        nLeft += NodeHolds(*pChild, pLeft) ? 1 : 0;
        EXPECT_FALSE(NodeHolds(*pChild, pLeft) && NodeHolds(*pChild, pRight));
    }
    // A flat object lies in the lower and the upper z half alike.
    EXPECT_EQ(nLeft, 2u);

    m_pScene->BuildOctree(COctreeNode::Octree, 2);
    EXPECT_EQ(Octree().GetStaticObjects().size(), 3u);
    EXPECT_EQ(Octree().GetRoot().GetObjects().size(), 3u);
    EXPECT_EQ(Octree().GetRoot().CountNodes(), 73u);

    m_pScene->BuildOctree(COctreeNode::Quadtree, 1);
    EXPECT_EQ(Octree().GetRoot().CountNodes(), 5u);
    SceneTesting::ExpectVectorNear(Octree().GetRoot().GetChildren()[0]->GetBoxMin(), D3DXVECTOR3(-51, 0, 0));
    SceneTesting::ExpectVectorNear(Octree().GetRoot().GetChildren()[0]->GetBoxMax(), D3DXVECTOR3(0, 10, 0));
}

TEST_F(OctreeTest, CullingMarksWhatTheCameraCannotSee)
{
    GeomObject* pLeft = AddQuad("Left", D3DXVECTOR3(-50, 5, 0));
    GeomObject* pRight = AddQuad("Right", D3DXVECTOR3(50, -5, 0));
    GeomObject* pWide = AddQuad("Wide", D3DXVECTOR3(0, 0, 0), 10.0f);

    // Nothing is culled until a tree is built.
    Look(D3DXVECTOR3(50, 0, -20), D3DXVECTOR3(50, 0, 0));
    EXPECT_EQ(m_pScene->CountCulledStaticObjects(), 0);

    m_pScene->BuildOctree(COctreeNode::Octree, 2);
    Look(D3DXVECTOR3(50, 0, -20), D3DXVECTOR3(50, 0, 0));
    EXPECT_TRUE(pLeft->IsCulled());
    EXPECT_FALSE(pRight->IsCulled());
    // Out of sight, but only the root holds it and the root is partly seen.
    EXPECT_FALSE(pWide->IsCulled());
    EXPECT_EQ(m_pScene->CountCulledStaticObjects(), 1);

    // Looking away: the root is outside and everything is culled.
    Look(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, -40));
    EXPECT_EQ(m_pScene->CountCulledStaticObjects(), 3);

    m_pScene->SetOctreeCulling(false);
    EXPECT_EQ(m_pScene->CountCulledStaticObjects(), 0);
    Look(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, -40));
    EXPECT_EQ(m_pScene->CountCulledStaticObjects(), 0);
}

TEST_F(OctreeTest, CornersOnAPlaneCountAsOutside)
{
    GeomObject* pObject = AddQuad("Box", D3DXVECTOR3(0, 0, 0));
    struct Case
    {
        float maxX;
        bool culled;
    };
    for (const Case& c : {Case{0.0f, true}, Case{0.001f, false}})
    {
        OctreeStaticObject record(pObject);
        record.m_Min = D3DXVECTOR3(-1, -1, -1);
        record.m_Max = D3DXVECTOR3(c.maxX, 1, 1);
        COctreeNode node;
        EXPECT_TRUE(node.IsVisible());
        node.UpdateVisibility();
        EXPECT_FALSE(node.IsVisible()) << "a node never built has no corners";
        node.Build({&record}, COctreeNode::Octree, nullptr, 0);
        // Inside is x > 0; the other planes take everything.
        FrustumPlanes[0] = D3DXPLANE(1, 0, 0, 0);
        for (int p = 1; p < 6; ++p)
            FrustumPlanes[p] = D3DXPLANE(0, 0, 0, 1);
        pObject->SetCulled(false);
        node.Cull();
        EXPECT_EQ(pObject->IsCulled(), c.culled) << c.maxX;
        EXPECT_FALSE(node.IsFullyInside());
    }
}

bool Hidden(const OccluderVolume& volume, const D3DXVECTOR3& point)
{
    for (const D3DXPLANE& plane : volume.m_Planes)
        if (VectorMath::PlaneDistance(plane, point) > 0.0f)
            return false;
    return true;
}

TEST_F(OctreeTest, OccludersHideWhatLiesBehindThemFromEitherSide)
{
    GeomObject* pWall = AddQuad("WallOccluder", D3DXVECTOR3(0, 0, 0), 5.0f);
    GeomObject* pBehind = AddQuad("Behind", D3DXVECTOR3(0, 0, 10), 1.0f);
    const COccluderManager& occluders = *m_pScene->GetOccluderManager();
    EXPECT_FALSE(pWall->IsVisible());

    Look(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 0));
    ASSERT_EQ(occluders.GetActiveVolumes().size(), 1u);
    const OccluderVolume* pVolume = &occluders.GetActiveVolumes()[0];
    EXPECT_TRUE(Hidden(*pVolume, D3DXVECTOR3(0, 0, 10)));
    EXPECT_TRUE(Hidden(*pVolume, D3DXVECTOR3(4, -4, 30)));
    EXPECT_FALSE(Hidden(*pVolume, D3DXVECTOR3(0, 0, -10)));
    EXPECT_FALSE(Hidden(*pVolume, D3DXVECTOR3(20, 0, 10)));
    EXPECT_FALSE(Hidden(*pVolume, D3DXVECTOR3(0, 12, 10)));

    // The mesh behind the wall is hidden on the drawing path too.
    Mesh* pMesh = pBehind->GetMesh(0);
    m_pManager->SetTransform(D3DTS_WORLD, &pBehind->GetWorldMatrix());
    EXPECT_TRUE(pMesh->TestOcclusion());
    m_pScene->DisableOcclusion();
    EXPECT_FALSE(pMesh->TestOcclusion());
    m_pScene->EnableOcclusion();

    // From the other side the hidden region turns round with the camera.
    Look(D3DXVECTOR3(0, 0, 20), D3DXVECTOR3(0, 0, 0));
    ASSERT_EQ(occluders.GetActiveVolumes().size(), 1u);
    pVolume = &occluders.GetActiveVolumes()[0];
    EXPECT_TRUE(Hidden(*pVolume, D3DXVECTOR3(0, 0, -10)));
    EXPECT_FALSE(Hidden(*pVolume, D3DXVECTOR3(0, 0, 10)));
    EXPECT_FALSE(pMesh->TestOcclusion());

    // A quad out of view casts nothing.
    Look(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, -40));
    EXPECT_TRUE(occluders.GetActiveVolumes().empty());
}
} // namespace
