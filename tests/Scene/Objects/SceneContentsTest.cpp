// What a scene holds and answers: filing objects (billboard names, occluders,
// lights, refused names), lookups by name and kind, walks by expression, load
// hooks, tuning names, taking an object out again, and the per-frame pass
// (camera pointers, render order, stable order of tied parts).
#include "SceneFixture.h"

#include "Engine/Camera.h"
#include "Engine/GeomObject.h"
#include "Engine/Light.h"
#include "Engine/MapCamera.h"
#include "Engine/Material.h"
#include "Engine/Mesh.h"
#include "Engine/Occluders.h"
#include "Engine/Octree.h"
#include "Engine/RenderQueue.h"
#include "Engine/Scene.h"
#include "Engine/TuningControl.h"
#include "Harness/LogCapture.h"
#include "Harness/SuiteDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace SceneTesting;

namespace
{
// Files hand-built objects into one scene on the suite's device and asks it what it now holds.
// Objects go in through AddObject, by way of the fixture's helpers or directly, and the scene
// passes them on to its name lookups, occluder manager, light manager, octree and render list.
// Taking an object out has to undo each of those entries, because ownership returns to the caller.
// The sort order is also tested on a bare RenderQueue, with parts whose keys are fixed by hand.
class SceneContentsTest : public CSceneFixture
{
};

TEST_F(SceneContentsTest, BillboardAndOccluderNamesSetTheirFlags)
{
    struct Case
    {
        const char* name;
        bool billboard, axis;
    };
    // The prefix counts only with its underscore and in lower case: "bbx" and "BB_Flame" stay
    // ordinary objects.
    for (const Case& c : {Case{"bb_Flame", true, false}, Case{"bb2_Flame", true, false}, Case{"bbx", false, false},
                          Case{"BB_Flame", false, false}})
    {
        Object* pObject = new Object(c.name);
        m_pScene->AddObject(pObject);
        EXPECT_EQ(pObject->IsBillboard(), c.billboard) << c.name;
        EXPECT_EQ(pObject->GetParent(), m_pScene->GetRootObject()) << c.name;
    }

    GeomObject* pOccluder = AddQuad("WallOccluder");
    GeomObject* pNot = AddQuad("walloccluder");
    EXPECT_FALSE(pOccluder->IsVisible());
    EXPECT_FALSE(pOccluder->GetOcclusionTest());
    EXPECT_TRUE(pNot->IsVisible());
    // One entry for two quads shows that "walloccluder" was not taken, so the match on the name
    // heeds case. The assertion also guards the index below.
    ASSERT_EQ(m_pScene->GetOccluderManager()->GetOccluders().size(), 1u);
    EXPECT_EQ(m_pScene->GetOccluderManager()->GetOccluders()[0].m_pObject, pOccluder);
    EXPECT_TRUE(m_pScene->GetOccluderManager()->IsEnabled());
    EXPECT_EQ(pNot->GetMesh(0)->GetOccluderManager(), m_pScene->GetOccluderManager());
}

TEST_F(SceneContentsTest, LookupsAndWalksGoByExactNameAndKind)
{
    GeomObject* pFlame = AddQuad("Flame");
    AddQuad("Flame01");
    Light* pLight = AddLight("Omni");
    Camera* pCamera = new Camera("Cam");
    m_pScene->AddObject(pCamera);

    EXPECT_EQ(m_pScene->GetCamera("Flame"), nullptr);
    // The second argument narrows the search by kind: the same name is found with 3 and missed
    // with 1.
    EXPECT_EQ(m_pScene->GetObject("Flame", 3), pFlame);
    EXPECT_EQ(m_pScene->GetObject("Flame", 1), nullptr);
    EXPECT_EQ(m_pScene->GetGeomObject("Flame"), pFlame);
    EXPECT_EQ(m_pScene->GetLight("Omni"), pLight);
    EXPECT_EQ(m_pScene->GetCamera("Cam"), pCamera);
    EXPECT_EQ(m_pScene->GetGeomObject("flame"), nullptr);

    std::vector<std::string> visited;
    m_pScene->ForEachObject(".*", [&](Object* p) { visited.push_back(p->GetName()); });
    // The walk goes in name order, not filing order: the camera was filed last and comes first.
    // The scene's root is not visited.
    EXPECT_EQ(visited, (std::vector<std::string>{"Cam", "Flame", "Flame01", "Omni"}));
    visited.clear();
    // The expression must match the whole name, so "Flame" passes over "Flame01". The trailing 7
    // reaches the callback as n, which gives "Flame7".
    m_pScene->ForEachObjectWithParam<int>(
        "Flame", [&](Object* p, int n) { visited.push_back(p->GetName() + std::to_string(n)); }, 7);
    EXPECT_EQ(visited, (std::vector<std::string>{"Flame7"}));

    // The light is switched on and given the next slot.
    EXPECT_TRUE(pLight->IsEnabled());
    EXPECT_EQ(pLight->GetSlot(), 0);
    EXPECT_EQ(m_pScene->GetLightManager()->GetLights().size(), 1u);

    // A second object of a taken name is refused and adds no parts.
    const size_t nParts = m_pScene->GetRenderList().size();
    LogCapture log;
    ScenePack::Scene pack;
    // The twin can live on the stack because the scene refuses it and so never owns it. Had it
    // been accepted, the scene would hold a pointer to a local that dies with this test body.
    GeomObject twin(*SceneTesting::AddObject(&pack, "Flame", "", D3DXVECTOR3(0, 0, 0), 1.0f), m_pScene.get());
    m_pScene->AddObject(&twin);
    EXPECT_TRUE(log.HasLine("ERROR: object \"Flame\" already exists in the scene!")) << log.Text();
    EXPECT_EQ(m_pScene->GetRenderList().size(), nParts);
    EXPECT_EQ(m_pScene->GetObject("Flame", 3), pFlame);
}

TEST_F(SceneContentsTest, HooksPatternsAndTuningNames)
{
    std::vector<std::string> calls;
    m_pScene->AddLoadHook("Log.*", [&](bool b) { calls.push_back(b ? "first+" : "first-"); });
    // Adding a hook under a pattern already in use replaces the earlier one: no "first" entry
    // turns up in the calls.
    m_pScene->AddLoadHook("Log.*", [&](bool b) { calls.push_back(b ? "second+" : "second-"); });
    m_pScene->RunLoadHooks("Log01", true);
    m_pScene->RunLoadHooks("Log01", false);
    // "MyLog01" contains a match but is not one as a whole, so no hook runs and the list stays at
    // two entries.
    m_pScene->RunLoadHooks("MyLog01", true);
    EXPECT_EQ(calls, (std::vector<std::string>{"second+", "second-"}));

    EXPECT_FALSE(m_pScene->MatchesNamePattern("Log01"));
    m_pScene->AddNamePattern("Log\\d+");
    EXPECT_TRUE(m_pScene->MatchesNamePattern("Log01"));
    EXPECT_FALSE(m_pScene->MatchesNamePattern("Log01a"));

    EXPECT_EQ(MakeTuningName("Log lava.01"), "Log_lava_01");

    Light* pLight = AddLight("Omni 01");
    TuningControl tuning;
    m_pScene->RegisterTuning(&tuning, "Scene.");
    EXPECT_TRUE(tuning.HasParameter("Scene.Omni_01.Range"));
    EXPECT_TRUE(tuning.HasParameter("Scene.Omni_01.Color.r"));
    EXPECT_FLOAT_EQ(tuning.GetValue("Scene.Omni_01.Color.g"), 0.5f);
    // GetValue returns a reference, so this writes the stored parameter; OnValueChanged is then
    // told its name, and the light reads as disabled afterwards.
    tuning.GetValue("Scene.Omni_01.Enable") = 0.0f;
    tuning.OnValueChanged(0.0f, "Scene.Omni_01.Enable");
    EXPECT_FALSE(pLight->IsEnabled());
}

TEST_F(SceneContentsTest, RemovedObjectsLeaveEveryList)
{
    GeomObject* pHolder = AddQuad("Holder");
    GeomObject* pOccluder = AddQuad("Occluder");
    Light* pLight = AddLight("Omni");
    GeomObject* pBox = AddQuad("Box");
    // Box now hangs under Holder instead of the root, so its removal has to clear the child list
    // of an ordinary object.
    pHolder->AddChild(pBox);
    m_pScene->BuildOctree(COctreeNode::Octree, 1);
    // Holder, Occluder and Box are counted; the light is not a static object.
    ASSERT_EQ(m_pScene->GetOctreeManager()->GetStaticObjects().size(), 3u);
    const size_t nParts = m_pScene->GetRenderList().size();

    for (Object* pObject : std::vector<Object*>{pBox, pOccluder, pLight})
    {
        m_pScene->RemoveObject(pObject);
        EXPECT_EQ(m_pScene->GetObject(pObject->GetName(), 3), nullptr);
        // A removed object may have no parent at all or still name one, but that parent's child
        // list must not hold it.
        EXPECT_EQ(pObject->GetParent() ? std::count(pObject->GetParent()->GetChildren().begin(),
                                                    pObject->GetParent()->GetChildren().end(), pObject)
                                       : 0,
                  0)
            << pObject->GetName();
    }
    // Box and Occluder give up one part each; the light had none in the render list.
    EXPECT_EQ(m_pScene->GetRenderList().size(), nParts - 2);
    EXPECT_TRUE(m_pScene->GetOccluderManager()->GetOccluders().empty());
    EXPECT_TRUE(m_pScene->GetLights().empty());
    EXPECT_TRUE(m_pScene->GetLightManager()->GetLights().empty());
    ASSERT_EQ(m_pScene->GetOctreeManager()->GetStaticObjects().size(), 1u);
    EXPECT_EQ(m_pScene->GetOctreeManager()->GetStaticObjects()[0]->m_pObject, pHolder);
    // Box outlives the scene, so pointers back to the scene's managers must be cleared or they
    // would dangle once it is destroyed.
    EXPECT_EQ(pBox->GetMesh(0)->GetOccluderManager(), nullptr);
    EXPECT_EQ(pBox->GetOctreeManager(), nullptr);
    // The caller owns them now; the scene goes first and must not touch them.
    m_pScene.reset();
    delete pBox;
    delete pOccluder;
    delete pLight;
}

// Parts whose keys the test sets.
class CTiedPart : public RenderQueueObjectPart
{
public:
    CTiedPart(int key1, float key2, std::vector<int>* pDrawn, int id) : m_pDrawn(pDrawn), m_nId(id)
    {
        m_nKey1 = key1;
        m_fKey2 = key2;
    }
    void Render() override { m_pDrawn->push_back(m_nId); }
    // Left empty so that the queue cannot replace the keys set in the constructor.
    void UpdateSortKeys() override {}

private:
    std::vector<int>* m_pDrawn;
    int m_nId;
};

TEST(RenderQueueOrder, TiedPartsKeepTheirOrderFrameAfterFrame)
{
    std::vector<int> drawn;
    // Declared before the queue and so destroyed after it: the queue is handed raw pointers, while
    // the ownership stays here.
    std::vector<std::unique_ptr<CTiedPart>> parts;
    RenderQueue queue;
    // Transparent quads at one distance, with opaque parts in between.
    for (int i = 0; i < 200; ++i)
    {
        const bool bOpaque = i % 7 == 0;
        // The first key puts opaque parts (100000) ahead of transparent ones (200000). Within a
        // group both keys are equal, so only the order of adding can decide.
        parts.push_back(std::make_unique<CTiedPart>(bOpaque ? 100000 : 200000, bOpaque ? 1.0f : -5.0f, &drawn, i));
        queue.AddPart(parts.back().get());
    }
    // The 29 multiples of 7 from 0 to 196 come first, then the other 171 ids, both groups
    // ascending.
    std::vector<int> expected;
    for (int i = 0; i < 200; i += 7)
        expected.push_back(i);
    for (int i = 0; i < 200; ++i)
        if (i % 7)
            expected.push_back(i);
    // An unstable sort may swap equal parts from one frame to the next, which would show as
    // flicker between transparent quads; repeating the frame catches that.
    for (int frame = 0; frame < 3; ++frame)
    {
        drawn.clear();
        queue.Render();
        EXPECT_EQ(drawn, expected) << "frame " << frame;
    }
}

TEST_F(SceneContentsTest, ThePassSetsTheCamerasAndDrawsInKeyOrder)
{
    Camera marker("Marker");
    g_pSceneCamera = &marker;
    Material* pGlass = new Material;
    pGlass->SetName("Glass");
    // The alpha map is what makes the quad using this material sort as transparent.
    pGlass->SetMapPresent(MapId::Alpha, true);
    m_pScene->AddMaterial("Glass", pGlass);
    AddQuad("Glass", D3DXVECTOR3(0, 0, 0), 1.0f, "Glass");
    AddQuad("Near", D3DXVECTOR3(0, 0, 0));
    AddQuad("Far", D3DXVECTOR3(0, 0, 10));
    // Without a camera the pass leaves the camera pointers and still draws.
    m_pDevice->BeginScene();
    m_pScene->Render();
    EXPECT_EQ(g_pSceneCamera, &marker);
    // Update, unlike Render, does write the pointer when no camera is current: it goes from the
    // marker to null.
    m_pScene->Update();
    EXPECT_EQ(g_pSceneCamera, nullptr);
    EXPECT_EQ(g_pEnvironmentMapCamera, nullptr);

    Camera* pCamera = new Camera("Cam");
    m_pScene->AddObject(pCamera);
    pCamera->SetLocalMatrix(LookAtWorld(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0)));
    m_pScene->SetCurrentCamera(pCamera);
    m_pScene->Render();
    m_pDevice->EndScene();
    EXPECT_EQ(g_pSceneCamera, pCamera);
    EXPECT_EQ(g_pModifierCamera, pCamera);
    EXPECT_EQ(g_pActiveCamera, pCamera);
    const std::vector<RenderQueueObjectPart*>& list = m_pScene->GetRenderList();
    ASSERT_EQ(list.size(), 3u);
    // Checked with the queue's own comparison, so no part may belong before the one ahead of it.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), RenderQueue::CompareParts));
    // The transparent part, filed first, is drawn last.
    EXPECT_EQ(static_cast<GeomObjectPart*>(list[2])->GetOwner()->GetName(), "Glass");
}
} // namespace
