// Loading packs into a scene through the storage chain: the cache of parsed
// packs, the order and count of progress reports, the environment's ambient
// colour, excluded lights, how objects find their parents (loops and
// self-parents included), refused duplicates, the current camera and the
// loose-texture folder beside a pack.
#include "SceneFixture.h"

#include "Engine/Camera.h"
#include "Engine/GeomObject.h"
#include "Engine/Light.h"
#include "Engine/Scene.h"
#include "Harness/LogCapture.h"
#include "Harness/SuiteDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace SceneTesting;

namespace
{
// Writes small packs to a folder, loads them into a scene and checks what the load leaves behind.
// Most tests build their own Scene on the suite's device instead of using the fixture's. A pack
// has to be written before it is parsed or loaded, and where two packs are used their order
// matters, since parents, duplicate names and the current camera are settled against what the
// scene already holds. This handler and the load hooks can write to one shared event list, which
// shows how making an item and reporting it interleave.
class CRecordingHandler : public Scene::CLoadingProgressHandler
{
public:
    void OnLoadingProgress(int itemIndex, int itemTotal) override
    {
        m_Reports.emplace_back(itemIndex, itemTotal);
        if (m_pEvents)
            m_pEvents->push_back("report " + std::to_string(itemIndex));
    }

    std::vector<std::pair<int, int>> m_Reports;
    // Optional and not owned: while it is null only the number pairs are kept. The list must
    // outlive the load.
    std::vector<std::string>* m_pEvents = nullptr;
};

bool Reaches(Object* pFrom, Object* pTarget)
{
    // The start is compared as well, so an object reaches itself. Once true the flag stays true,
    // though the walk still runs to its end.
    bool bFound = pFrom == pTarget;
    pFrom->ForEachDescendant([&](Object* pObject) { bFound = bFound || pObject == pTarget; });
    return bFound;
}

class SceneLoadTest : public CSceneFixture
{
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so it lasts for the whole
    // test although the writes go through static calls.
    CPackFolder m_Folder;
};

TEST_F(SceneLoadTest, ParsedPacksAreCachedByTheirExactName)
{
    ScenePack::Scene pack;
    AddImage(&pack, "a.dds");
    AddMaterial(&pack, "M");
    AddObject(&pack, "Box", "");
    CPackFolder::Write("cache.sss", pack);

    Scene scene(m_pDevice.get());
    // A pack that cannot be found counts zero items and leaves no entry in the cache.
    EXPECT_EQ(scene.ParseSceneFile("nowhere.sss"), 0);
    EXPECT_EQ(scene.GetParsedPackCount(), 0u);

    // Three items: one image, one material and one object. The file was written as "cache.sss";
    // Windows opens it under either spelling, but the cache keeps the spelling it was asked for.
    EXPECT_EQ(scene.ParseSceneFile("cache.SSS"), 3);
    EXPECT_EQ(scene.ParseSceneFile("cache.SSS"), 3);
    EXPECT_EQ(scene.GetParsedPackCount(), 1u);

    // The load spells the name differently: it parses again and the first
    // entry stays.
    scene.Load("cache.sss", nullptr);
    EXPECT_EQ(scene.GetParsedPackCount(), 1u);
    EXPECT_NE(scene.GetGeomObject("Box"), nullptr);
    EXPECT_EQ(scene.GetName(), "cache.sss");

    // Here the name matches the cached entry exactly, so the load uses that entry up and the cache
    // is empty afterwards.
    scene.Load("cache.SSS", nullptr);
    EXPECT_EQ(scene.GetParsedPackCount(), 0u);

    LogCapture log;
    scene.Load("missing.sss", nullptr);
    EXPECT_TRUE(log.Contains("FAILED to load scene file: missing.sss\n")) << log.Text();
}

TEST_F(SceneLoadTest, ReportsEveryItemInLoadingOrder)
{
    ScenePack::Scene pack;
    for (const char* name : {"i1.dds", "i2.dds", "i3.dds"})
        AddImage(&pack, name);
    AddMaterial(&pack, "M1");
    AddMaterial(&pack, "M2");
    SceneTesting::AddLight(&pack, "L1");
    for (const char* name : {"G4", "G3", "G2", "G1"})
        AddObject(&pack, name, "");
    AddCamera(&pack, "C1");
    AddCamera(&pack, "C2");
    CPackFolder::Write("order.sss", pack);

    Scene scene(m_pDevice.get());
    std::vector<std::string> events;
    // The hook matches every name and notes only the call made with true, so an item leaves at
    // most one "made".
    scene.AddLoadHook(".*", [&events](bool bBefore) {
        if (bBefore)
            events.push_back("made");
    });
    CRecordingHandler handler;
    handler.m_pEvents = &events;
    // The count is 3 images + 2 materials + 1 light + 4 objects + 2 cameras = 12, the same total
    // the reports must carry.
    ASSERT_EQ(scene.ParseSceneFile("order.sss"), 12);
    scene.Load("order.sss", &handler);

    ASSERT_EQ(handler.m_Reports.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(handler.m_Reports[i], std::make_pair(i, 12));
    // Images report without a hook; every later item is made, then reported.
    std::vector<std::string> expected = {"report 0", "report 1", "report 2"};
    // Items 3 to 11 add two events each, so with the three image reports 21 events are expected in
    // all.
    for (int i = 3; i < 12; ++i)
    {
        expected.push_back("made");
        expected.push_back("report " + std::to_string(i));
    }
    EXPECT_EQ(events, expected);
    EXPECT_EQ(scene.GetMaterialCount(), 2);
    EXPECT_EQ(scene.GetLights().size(), 1u);
    // The first camera of the first pack with cameras wins.
    ASSERT_NE(scene.GetCurrentCamera(), nullptr);
    EXPECT_EQ(scene.GetCurrentCamera()->GetName(), "C1");

    ScenePack::Scene later;
    AddCamera(&later, "C3");
    CPackFolder::Write("later.sss", later);
    // A null handler is allowed and simply means no reports. The new camera is filed, but the
    // current one is kept.
    scene.Load("later.sss", nullptr);
    EXPECT_EQ(scene.GetCurrentCamera()->GetName(), "C1");
    EXPECT_NE(scene.GetCamera("C3"), nullptr);
}

TEST_F(SceneLoadTest, AmbientColourAndExcludedLightsReachTheObjects)
{
    ScenePack::Scene pack;
    // The channels cover rounding and both clamps: 0.5 becomes 128, 1.2 is cut to 255 and -0.1 is
    // raised to 0. The alpha of 0 is ignored; the scene's colour is always opaque in the check
    // below.
    SetColour(pack.mutable_environment()->mutable_ambient(), 0.5f, 1.2f, -0.1f, 0.0f);
    pack.mutable_environment()->add_ambientexcludedobject("Dark");
    SceneTesting::AddLight(&pack, "Omni")->add_excludedobject("Dark");
    AddObject(&pack, "Lit", "", D3DXVECTOR3(0, 0, 0), 1.0f);
    AddObject(&pack, "Dark", "", D3DXVECTOR3(0, 0, 0), 1.0f);
    CPackFolder::Write("ambient.sss", pack);

    Scene scene(m_pDevice.get());
    scene.Load("ambient.sss", nullptr);
    EXPECT_EQ(scene.GetAmbientColor(), D3DCOLOR_ARGB(255, 128, 255, 0));
    GeomObject* pLit = scene.GetGeomObject("Lit");
    GeomObject* pDark = scene.GetGeomObject("Dark");
    ASSERT_TRUE(pLit && pDark);
    EXPECT_TRUE(pLit->HasAmbientOverride());
    EXPECT_EQ(pLit->GetAmbient(), D3DCOLOR_ARGB(255, 128, 255, 0));
    EXPECT_FALSE(pDark->HasAmbientOverride());
    EXPECT_TRUE(pLit->GetExcludedLights().empty());
    // The pack names the excluded object on the light, but after the load the link sits on the
    // object, as a pointer to the scene's own light.
    ASSERT_EQ(pDark->GetExcludedLights().size(), 1u);
    EXPECT_EQ(pDark->GetExcludedLights()[0], scene.GetLight("Omni"));

    // A pack without an ambient colour changes neither the scene's nor any
    // object's.
    ScenePack::Scene plain;
    // Adding an excluded name creates the environment message without setting its ambient field,
    // so the pack has an environment but no colour.
    plain.mutable_environment()->add_ambientexcludedobject("Other");
    AddObject(&plain, "Plain", "", D3DXVECTOR3(0, 0, 0), 1.0f);
    CPackFolder::Write("plain.sss", plain);
    scene.Load("plain.sss", nullptr);
    EXPECT_EQ(scene.GetAmbientColor(), D3DCOLOR_ARGB(255, 128, 255, 0));
    // The scene still has its ambient colour from the first pack, yet a new object does not
    // inherit it: the override comes only from the pack being loaded.
    EXPECT_FALSE(scene.GetGeomObject("Plain")->HasAmbientOverride());
}

TEST_F(SceneLoadTest, ObjectsHangUnderTheirParentsAndLoopsUnderTheRoot)
{
    ScenePack::Scene first;
    AddObject(&first, "Base", "Scene Root");
    CPackFolder::Write("first.sss", first);

    ScenePack::Scene pack;
    AddObject(&pack, "A", "Z");      // a parent later in name order
    AddObject(&pack, "Z", "Base");   // a parent of an earlier pack
    AddObject(&pack, "Lost", "Nobody");
    AddObject(&pack, "Self", "Self");
    AddObject(&pack, "Ping", "Pong");
    AddObject(&pack, "Pong", "Ping");
    CPackFolder::Write("tree.sss", pack);

    Scene scene(m_pDevice.get());
    scene.Load("first.sss", nullptr);
    // Started after the first load, so only messages from the second pack are captured.
    LogCapture log;
    scene.Load("tree.sss", nullptr);

    GeomObject* pRoot = scene.GetRootObject();
    EXPECT_EQ(scene.GetObject("A", 3)->GetParent(), scene.GetObject("Z", 3));
    EXPECT_EQ(scene.GetObject("Z", 3)->GetParent(), scene.GetObject("Base", 3));
    // A parent name that no object carries falls back to the root.
    EXPECT_EQ(scene.GetObject("Lost", 3)->GetParent(), pRoot);
    EXPECT_EQ(scene.GetObject("Self", 3)->GetParent(), pRoot);
    // Ping hangs under Pong; Pong, naming Ping below it, goes to the root.
    EXPECT_EQ(scene.GetObject("Ping", 3)->GetParent(), scene.GetObject("Pong", 3));
    EXPECT_EQ(scene.GetObject("Pong", 3)->GetParent(), pRoot);
    // Two objects naming each other could form a ring cut off from the tree. Such a ring would
    // still be in the name map, so walking down from the root for each entry is what finds it.
    for (const auto& entry : scene.GetObjectMap())
        EXPECT_TRUE(Reaches(pRoot, entry.second)) << entry.first;
    EXPECT_TRUE(log.Contains("Error: object \"Self\" names a parent below itself")) << log.Text();
    EXPECT_TRUE(log.Contains("Error: object \"Pong\" names a parent below itself")) << log.Text();
    // The pass over the tree ends.
    pRoot->UpdateHierarchy();
}

TEST_F(SceneLoadTest, AnUnnamedObjectAdoptsTheParentlessButNeverItself)
{
    ScenePack::Scene pack;
    AddObject(&pack, "", "");
    // Orphan's parent name equals the first object's own name, so the ordinary lookup by name
    // finds that object and hangs Orphan under it.
    AddObject(&pack, "Orphan", "");
    CPackFolder::Write("unnamed.sss", pack);

    Scene scene(m_pDevice.get());
    LogCapture log;
    scene.Load("unnamed.sss", nullptr);
    Object* pUnnamed = scene.GetObject("", 3);
    ASSERT_NE(pUnnamed, nullptr);
    // The same lookup gives this object itself as parent; that is refused like any other loop,
    // logged, and the object goes to the root.
    EXPECT_EQ(pUnnamed->GetParent(), scene.GetRootObject());
    EXPECT_EQ(scene.GetObject("Orphan", 3)->GetParent(), pUnnamed);
    EXPECT_TRUE(log.Contains("names a parent below itself")) << log.Text();
    scene.GetRootObject()->UpdateHierarchy();
}

TEST_F(SceneLoadTest, ARefusedDuplicateLeavesNothingBehind)
{
    ScenePack::Scene first;
    AddObject(&first, "Holder", "", D3DXVECTOR3(0, 0, 0), 1.0f);
    AddObject(&first, "Box", "Holder", D3DXVECTOR3(0, 0, 0), 1.0f);
    CPackFolder::Write("one.sss", first);
    ScenePack::Scene second;
    // Same name and parent as the first Box but at x = 5, so this is a separate object that the
    // scene must turn down.
    AddObject(&second, "Box", "Holder", D3DXVECTOR3(5, 0, 0), 1.0f);
    AddObject(&second, "Child", "Box");
    CPackFolder::Write("two.sss", second);

    Scene scene(m_pDevice.get());
    scene.Load("one.sss", nullptr);
    Object* pBox = scene.GetObject("Box", 3);
    const size_t nParts = scene.GetRenderList().size();
    LogCapture log;
    scene.Load("two.sss", nullptr);

    EXPECT_TRUE(log.Contains("ERROR: object \"Box\" already exists in the scene!\n")) << log.Text();
    EXPECT_EQ(scene.GetObject("Box", 3), pBox);
    EXPECT_EQ(scene.GetRenderList().size(), nParts);
    Object* pHolder = scene.GetObject("Holder", 3);
    // A second child here would mean the refused Box had been linked to its parent before the name
    // check turned it down.
    ASSERT_EQ(pHolder->GetChildren().size(), 1u);
    EXPECT_EQ(pHolder->GetChildren()[0], pBox);
    // What hung under the refused object stays in the tree.
    Object* pChild = scene.GetObject("Child", 3);
    // Child names Box as its parent, and both packs have one. The test fixes only that Child is
    // filed and reachable, not which object it hangs under.
    ASSERT_NE(pChild, nullptr);
    EXPECT_TRUE(Reaches(scene.GetRootObject(), pChild));
}

TEST_F(SceneLoadTest, TheTextureFolderBesideThePackServesTheLoadOnly)
{
    ScenePack::Scene pack;
    AddMaterial(&pack, "M");
    CPackFolder::Write("room.sss", pack);
    CPackFolder::MakeFolder("room.textures");
    CPackFolder::WriteBytes("room.textures\\loose.bin", "loose");

    Storage::CMainStorage* pMain = Storage::CMainStorage::GetInstance();
    // Tells whether the storage chain can find a name. After the close the pointer is only
    // compared with null, never followed.
    auto opens = [pMain](const char* pszName) {
        Storage::IStorageFile* pFile = pMain->OpenFile(pszName);
        pMain->CloseFile(pFile);
        return pFile != nullptr;
    };
    Scene scene(m_pDevice.get());
    bool bSeenDuringLoad = false;
    // The hook for material "M" runs inside Load, the only time the folder should be searched.
    // Each call overwrites the flag, so the last one decides.
    scene.AddLoadHook("M", [&](bool) { bSeenDuringLoad = opens("loose.bin"); });
    // Without this check first, a file found by some other route would make the hook's result
    // meaningless.
    ASSERT_FALSE(opens("loose.bin"));
    scene.Load("room.sss", nullptr);
    EXPECT_TRUE(bSeenDuringLoad);
    EXPECT_FALSE(opens("loose.bin"));

    // The folder is found beside the pack, not in the working folder, and
    // a name that climbs out of the pack's folder is refused.
    EXPECT_EQ(Scene::GetTextureFolder("room.sss"), TestEnv::RunFolder() + "\\room.textures");
    EXPECT_EQ(Scene::GetTextureFolder("..\\room.sss"), "");
    EXPECT_EQ(Scene::GetTextureFolder("x"), "");
}
} // namespace
