// Geometric objects on the real device through the recording device: what
// their records build, the order of their render-state overrides, lights
// switched off around a draw, hidden and culled objects, render-queue order,
// copies and clones, and the services they give the diagnostics and the
// vertex noise.
#include "MeshTestSupport.h"
#include "SceneTestSupport.h"

#include "Engine/Camera.h"
#include "Engine/CachedText.h"
#include "Engine/Font.h"
#include "Engine/GeomObject.h"
#include "Engine/Light.h"
#include "Engine/Mesh.h"
#include "Engine/NoiseModifiers.h"
#include "Engine/RenderQueue.h"
#include "Harness/SuiteDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

using namespace MeshTesting;
using namespace SceneTesting;

namespace
{
// SetRenderState takes every value as a DWORD, so float states such as the depth bias travel as
// their raw bits. The memcpy keeps the pattern without converting the number: 0.5f gives
// 0x3F000000, where a cast would give 0.
DWORD Bits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The position goes in only as the translation of the object record, so a light built from this
// still needs its world matrix set before it stands there. Only the constant attenuation term is
// given, which leaves the range as the limit of its reach.
ScenePack::Light PointLight(const std::string& name, const D3DXVECTOR3& position, float range)
{
    ScenePack::Light record;
    *record.mutable_object() = MakeObjectRecord(name, {{0, Translation(position.x, position.y, position.z)}});
    record.set_type(ScenePack::Light::POINT);
    for (ScenePack::Color* pColour : {record.mutable_diffuse(), record.mutable_specular(), record.mutable_ambient()})
    {
        pColour->set_r(1);
        pColour->set_g(1);
        pColour->set_b(1);
        pColour->set_a(1);
    }
    record.set_range(range);
    record.set_attenconst(1);
    return record;
}

// The camera stands at (0, 0, -20) and looks at the origin, so the distance of an object on the z
// axis is its z plus 20; the sort keys below rest on that. The scene holds plain pointers to the
// two materials, which live as long as the fixture.
class GeomObjectTest : public TestHarness::CSuiteDeviceTest<64>
{
protected:
    void SetUp() override
    {
        // The base comes first because the camera is applied to the device it provides.
        CSuiteDeviceTest::SetUp();
        m_Camera.SetAspect(1.0f);
        PlaceCamera(m_Camera, D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
        m_Camera.Apply(m_pDevice.get());
        m_Plain.SetName("Plain");
        m_Glass.SetName("Glass");
        // Apart from the name, the alpha map is all that sets this material apart from the plain
        // one, and it is what puts its meshes among the transparent parts.
        m_Glass.SetMapPresent(MapId::Alpha, true);
        m_Scene.m_Materials["Plain"] = &m_Plain;
        m_Scene.m_Materials["Glass"] = &m_Glass;
    }
    void TearDown() override
    {
        // The globals must not outlast m_Camera, which dies with the fixture after each test.
        g_pActiveCamera = nullptr;
        g_pActiveMapCamera = nullptr;
        CSuiteDeviceTest::TearDown();
    }

    // One frame with one mesh: four vertices and two triangles in the plane z = 0. The material
    // name has to be a key of m_Scene.m_Materials, and the world matrix is left as the constructor
    // made it.
    std::unique_ptr<GeomObject> Quad(const std::string& name, const std::string& material = "Plain")
    {
        return std::make_unique<GeomObject>(MakeObject(name, {{QuadMesh(-10, -10, 10, 10, material)}}), &m_Scene);
    }

    // The render states the device was given, in order.
    std::vector<std::pair<uint64_t, uint64_t>> RenderStates() const
    {
        std::vector<std::pair<uint64_t, uint64_t>> states;
        // The recorded arguments are the state first and its value second.
        for (const TestHarness::DeviceCall& call : m_pDevice->CallsOf("SetRenderState"))
            states.emplace_back(call.args[0], call.args[1]);
        return states;
    }

    // Counts from the last ClearCalls, so a test clears the record before the draw it wants to
    // measure.
    size_t Draws() const { return m_pDevice->CountCalls("DrawIndexedPrimitive"); }

    Camera m_Camera{"Eye"};
    CFakeScene m_Scene;
    Material m_Plain;
    Material m_Glass;
};
} // namespace

TEST_F(GeomObjectTest, RecordsBuildDeviceMeshesAndKeyFrames)
{
    // Kept in a variable so that its raw bytes can be compared with what the device meshes hold.
    const ScenePack::Mesh first = QuadMesh(-10, -10, 10, 10);
    // One frame: device meshes only, reordered for the cache.
    GeomObject still(MakeObject("Still", {{first, QuadMesh(0, 0, 1, 1)}}), &m_Scene);
    ASSERT_EQ(still.GetMeshCount(), 2u);
    EXPECT_EQ(still.GetKeyFrameCount(), 0u);
    EXPECT_EQ(still.GetMesh(1)->GetOwner(), &still);
    EXPECT_EQ(still.GetMesh(1)->GetIndexInOwner(), 1u);
    EXPECT_EQ(still.GetMesh(0)->GetRefCount(), 1);
    // The bytes are compared in sequence, so the same four vertices in another order already count
    // as different. The animated object below has to pass the opposite check.
    EXPECT_NE(still.GetMesh(0)->GetVertices(), std::vector<BYTE>(first.vertices().begin(), first.vertices().end()));

    // Three frames: device meshes of the first, key frames of all three,
    // kept in their loaded order.
    GeomObject moving(MakeObject("Moving", {{first}, {QuadMesh(-5, -5, 5, 5)}, {QuadMesh(0, 0, 2, 2)}}, 250),
                      &m_Scene);
    ASSERT_EQ(moving.GetMeshCount(), 1u);
    ASSERT_EQ(moving.GetKeyFrameCount(), 3u);
    EXPECT_EQ(moving.GetMesh(0)->GetVertices(), std::vector<BYTE>(first.vertices().begin(), first.vertices().end()));
    // Frames are 250 milliseconds apart, so frame 2 lies at 2 * 250 / 1000 = 0.5 seconds.
    EXPECT_FLOAT_EQ(moving.GetKeyFrame(2).m_fTime, 0.5f);
    ASSERT_EQ(moving.GetKeyFrame(1).m_Meshes.size(), 1u);
    // Vertex 3 of a quad is its (x1, y1) corner, so finding (5, 5, 0) here shows that the second
    // frame kept its own positions and their order.
    EXPECT_EQ(moving.GetKeyFrame(1).m_Meshes[0]->GetVertices()[3].m_Position, D3DXVECTOR3(5, 5, 0));
    EXPECT_EQ(moving.GetMeshAnimation().GetKeyCount(), 3u);

    // Boxes, counts and position for the diagnostics.
    EXPECT_EQ(moving.GetBoxMin(), D3DXVECTOR3(-10, -10, 0));
    // This is the quad of the first frame; the quads of the other two lie inside it, so the box
    // would be the same with or without them.
    EXPECT_EQ(moving.GetBoxMax(), D3DXVECTOR3(10, 10, 0));
    moving.SetWorldMatrix(Translation(1, 2, 3));
    CObjectInformation& information = moving;
    EXPECT_EQ(information.GetName(), "Moving");
    // Four vertices and two faces are those of the one device mesh; the key frames do not add
    // theirs, which would make twelve vertices.
    EXPECT_EQ(information.GetVertexCount(), 4);
    EXPECT_EQ(information.GetFaceCount(), 2);
    // Both bases have a GetPosition, one used here as a value and the other through a pointer. The
    // casts choose between them, and both must follow the world matrix.
    EXPECT_EQ(static_cast<const CObjectInformation&>(moving).GetPosition(), D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(*static_cast<Object&>(moving).GetPosition(), D3DXVECTOR3(1, 2, 3));
    const std::list<CObjectInformation*>& listed = Font::GetDefault()->m_ObjectInformation;
    // The test never registers the object, so being built is enough to put it on the default
    // font's list.
    EXPECT_NE(std::find(listed.begin(), listed.end(), &information), listed.end());

    // A record without frames: nothing to draw, an empty box.
    GeomObject empty(MakeObject("Empty", {}), &m_Scene);
    EXPECT_EQ(empty.GetMeshCount(), 0u);
    // FLT_MAX is the starting value of a search for the minimum, which no vertex has lowered.
    EXPECT_EQ(empty.GetBoxMin().x, FLT_MAX);
    EXPECT_EQ(empty.GetPart(0), nullptr);
    // Index 0 is already past the end here; the call has to return without drawing.
    empty.RenderPart(m_pDevice.get(), 0);
    EXPECT_EQ(Draws(), 0u);
}

TEST_F(GeomObjectTest, OverridesApplyInTheirOrderWithTheirOwnValues)
{
    std::unique_ptr<GeomObject> pObject = Quad("Overrides");
    pObject->SetZWrite(FALSE);
    pObject->SetAmbientOverride(0xFF102030);
    pObject->SetSourceBlend(D3DBLEND_DESTCOLOR);
    pObject->SetDestBlend(D3DBLEND_SRCCOLOR);
    pObject->SetFogColor(0xFF445566);
    pObject->SetAlphaTestOverride(TRUE);
    pObject->SetFogEnableOverride(true);
    pObject->SetDepthBias(0.5f);
    pObject->SetAlphaBlendOverride(true);
    pObject->SetFogDensity(0.25f);
    pObject->SetRenderStateOverride(D3DRS_DITHERENABLE, TRUE);
    // Set after dithering but expected before it: the general overrides come after the dedicated
    // ones and in the order of their state numbers, 7 for D3DRS_ZENABLE and 26 for
    // D3DRS_DITHERENABLE.
    pObject->SetRenderStateOverride(D3DRS_ZENABLE, FALSE);

    // The push lets PopStates take the overrides back later. The record is cleared after it, so
    // the list compared below holds only what ApplyRenderStates and CommitStates sent.
    m_pManager->PushStates();
    m_pDevice->ClearCalls();
    pObject->ApplyRenderStates(m_pManager);
    m_pManager->CommitStates();
    const std::vector<std::pair<uint64_t, uint64_t>> expected = {
        {D3DRS_ZWRITEENABLE, FALSE},   {D3DRS_AMBIENT, 0xFF102030},       {D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR},
        {D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR}, {D3DRS_FOGCOLOR, 0xFF445566}, {D3DRS_ALPHATESTENABLE, TRUE},
        {D3DRS_FOGENABLE, TRUE},       {D3DRS_DEPTHBIAS, Bits(0.5f)},     {D3DRS_ALPHABLENDENABLE, 1},
        {D3DRS_FOGDENSITY, Bits(0.25f)}, {D3DRS_ZENABLE, FALSE},          {D3DRS_DITHERENABLE, TRUE}};
    EXPECT_EQ(RenderStates(), expected);
    m_pManager->PopStates();
    // D3DBLEND_ONE is the Direct3D default, so the override's D3DBLEND_DESTCOLOR is gone.
    EXPECT_EQ(m_pManager->GetRenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));

    // Drawing brackets them: afterwards the device is as it was.
    pObject->RemoveRenderStateOverride(D3DRS_ZENABLE);
    pObject->RenderPart(m_pDevice.get(), 0);
    EXPECT_EQ(Draws(), 1u);
    // TRUE here and D3DBLEND_ZERO below are the defaults again, where the overrides had FALSE and
    // D3DBLEND_SRCCOLOR.
    EXPECT_EQ(m_pManager->GetRenderState(D3DRS_ZWRITEENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(m_pManager->GetRenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ZERO));
    // The static pointer still names the object after its draw has ended.
    EXPECT_EQ(GeomObject::GetCurrentRenderObject(), pObject.get());
}

TEST_F(GeomObjectTest, LightsAreSwitchedOffAroundTheDrawOnly)
{
    // Measured against a quad reaching from -10 to 10 at z = 0, this light is 15 away with a range
    // of 100 and reaches it. The far one is 1000 - 10 = 990 away with a range of 10 and does not.
    Light nearLight(PointLight("Near", D3DXVECTOR3(0, 0, -15), 100.0f));
    Light farLight(PointLight("Far", D3DXVECTOR3(1000, 0, 0), 10.0f));
    for (Light* pLight : {&nearLight, &farLight})
    {
        // No scene update runs here, so the record's position is carried from the local to the
        // world matrix by hand, before the manager applies the lights.
        pLight->SetWorldMatrix(pLight->GetLocalMatrix());
        pLight->Enable();
    }
    CLightManager lights;
    lights.AddLight(&nearLight);
    lights.AddLight(&farLight);
    lights.Apply(&m_Camera);
    // The slot is the first argument of LightEnable. The checks below use the literal numbers 0
    // and 1, so the test stops here if the slots differ.
    ASSERT_EQ(nearLight.GetSlot(), 0);
    ASSERT_EQ(farLight.GetSlot(), 1);

    // An excluded light is off while the object draws and on afterwards.
    std::unique_ptr<GeomObject> pObject = Quad("Log01");
    pObject->AddExcludedLight(&nearLight);
    m_pDevice->ClearCalls();
    pObject->RenderPart(m_pDevice.get(), 0);
    const int off = m_pDevice->FindCall("LightEnable");
    const int draw = m_pDevice->FindCall("DrawIndexedPrimitive");
    // A call that was not found gives a negative index, which has to be ruled out before it is
    // used on the list of calls.
    ASSERT_GE(off, 0);
    ASSERT_GT(draw, off);
    EXPECT_EQ(m_pDevice->Calls()[off].args, (std::vector<uint64_t>{0, FALSE}));
    // The search starts at the draw, otherwise it would find the switching off again.
    const int on = m_pDevice->FindCall("LightEnable", static_cast<size_t>(draw));
    ASSERT_GT(on, draw);
    EXPECT_EQ(m_pDevice->Calls()[on].args, (std::vector<uint64_t>{0, TRUE}));
    EXPECT_TRUE(m_pManager->IsLightEnabled(0));
    EXPECT_TRUE(m_pManager->IsLightEnabled(1));

    // A disabled excluded light is not touched.
    nearLight.Disable();
    m_pDevice->ClearCalls();
    pObject->RenderPart(m_pDevice.get(), 0);
    // Neither off nor on: a bracket that ignored the light's own state would leave a disabled
    // light burning after the draw.
    EXPECT_EQ(m_pDevice->CountCalls("LightEnable"), 0u);
    nearLight.Enable();

    // Range culling, for per-light materials (a mesh without a material
    // does not count against it): the light whose range misses the box.
    std::unique_ptr<GeomObject> pBare = Quad("Bare");
    pBare->GetMesh(0)->SetMaterial(nullptr);
    std::set<Light*> switchedOff;
    // The set receives the lights this call switched off. The call does not switch them on again;
    // that is left to the caller, who needs the set for it.
    pBare->CullLights(switchedOff);
    EXPECT_EQ(switchedOff, (std::set<Light*>{&farLight}));
    EXPECT_TRUE(m_pManager->IsLightEnabled(0));
    EXPECT_FALSE(m_pManager->IsLightEnabled(1));
    m_pManager->LightEnable(1, TRUE);
    // Off for objects that draw no pass per light, or when asked.
    switchedOff.clear();
    // The range does not matter for this object, but its list of excluded lights still does, so
    // the near light goes into the set. The bare object adds nothing once its culling is off; the
    // far light would show up otherwise.
    pObject->CullLights(switchedOff);
    pBare->SetLightCulling(false);
    pBare->CullLights(switchedOff);
    EXPECT_EQ(switchedOff, (std::set<Light*>{&nearLight}));
    m_pManager->LightEnable(0, TRUE);
    // The light manager is a local of this test, so the state manager must not keep a pointer to
    // it.
    m_pManager->SetCurrentLightManager(nullptr);
}

TEST_F(GeomObjectTest, HiddenOrCulledObjectsDrawOnlyTheirDebugInformation)
{
    std::unique_ptr<GeomObject> pObject = Quad("Hidden");
    struct Case
    {
        const char* name;
        bool bVisible, bCulled;
        DWORD debugFlags;
        // The number of SetTransform calls expected: debug drawing needs the world transform even
        // when no mesh is drawn, and without flags not even that is set.
        size_t transforms;
    };
    const Case kCases[] = {
        {"Invisible", false, false, 0, 0},
        {"Culled", true, true, 0, 0},
        {"InvisibleWithLabels", false, false, GeomObject::DebugAxes | GeomObject::DebugLabel, 1},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        pObject->SetVisible(c.bVisible, false);
        pObject->SetCulled(c.bCulled);
        // Flags of the case before would otherwise stay set beside the new ones.
        pObject->ClearDebugFlags(0xFF);
        pObject->SetDebugFlags(c.debugFlags);
        m_pDevice->ClearCalls();
        pObject->RenderPart(m_pDevice.get(), 0);
        EXPECT_EQ(Draws(), 0u);
        EXPECT_EQ(m_pDevice->CountCalls("SetTransform"), c.transforms);
    }

    // Hiding a tree hides its geometric nodes and leaves the others be.
    GeomObject root("Root");
    std::unique_ptr<GeomObject> pChild = Quad("Child");
    std::unique_ptr<GeomObject> pGrandChild = Quad("GrandChild");
    Object plain("Plain");
    root.AddChild(pChild.get());
    root.AddChild(&plain);
    pChild->AddChild(pGrandChild.get());
    // The second argument carries the change down the tree, through the child to the grandchild.
    // The plain node is no GeomObject and keeps its state.
    root.SetVisible(false, true);
    EXPECT_FALSE(pChild->IsVisible());
    EXPECT_FALSE(pGrandChild->IsVisible());
    EXPECT_TRUE(plain.IsVisible());
    pChild->SetVisible(true, false);
    EXPECT_FALSE(pGrandChild->IsVisible());
}

TEST_F(GeomObjectTest, PartsSortOpaqueByBufferNearToFarThenTransparentFarToNear)
{
    std::unique_ptr<GeomObject> pNear = Quad("Near"), pFar = Quad("Far");
    std::unique_ptr<GeomObject> pNearGlass = Quad("NearGlass", "Glass"), pFarGlass = Quad("FarGlass", "Glass");
    pFar->SetWorldMatrix(Translation(0, 0, 30));
    pFarGlass->SetWorldMatrix(Translation(0, 0, 30));
    RenderQueueObjectPart* pNearPart = pNear->GetPart(0);
    RenderQueueObjectPart* pFarPart = pFar->GetPart(0);
    RenderQueueObjectPart* pNearGlassPart = pNearGlass->GetPart(0);
    RenderQueueObjectPart* pFarGlassPart = pFarGlass->GetPart(0);
    // Parts sort by ascending first key. Opaque ones start at 100000, so 200000 puts everything
    // transparent behind them.
    EXPECT_EQ(pNearGlassPart->GetKey1(), 200000);
    std::vector<RenderQueueObjectPart*> parts = {pNearGlassPart, pFarPart, pFarGlassPart, pNearPart};
    RenderQueue::Sort(parts);
    EXPECT_EQ(parts, (std::vector<RenderQueueObjectPart*>{pNearPart, pFarPart, pFarGlassPart, pNearGlassPart}));
    // One pooled buffer, one key.
    EXPECT_EQ(pNearPart->GetKey1(), pFarPart->GetKey1());
    EXPECT_GE(pNearPart->GetKey1(), 100000);
    EXPECT_FLOAT_EQ(pNearPart->GetKey2(), 20.0f);
    // Transparent parts negate the distance, so the same ascending sort runs from far to near: the
    // far glass at 30 + 20 = 50 gets -50 and comes before the near one at -20.
    EXPECT_FLOAT_EQ(pFarGlassPart->GetKey2(), -50.0f);

    // Without an active camera: distance 0, the mesh index decides.
    g_pActiveCamera = nullptr;
    GeomObject pair(MakeObject("Pair", {{QuadMesh(0, 0, 1, 1), QuadMesh(1, 1, 2, 2)}}), &m_Scene);
    GeomObject glassPair(MakeObject("GlassPair", {{QuadMesh(0, 0, 1, 1, "Glass"), QuadMesh(1, 1, 2, 2, "Glass")}}),
                         &m_Scene);
    RenderQueue queue;
    queue.Add(&pair);
    queue.Add(&glassPair);
    ASSERT_EQ(queue.GetPartCount(), 4u);
    // Sorts the queue's own list in place, which is the order Render then follows.
    RenderQueue::Sort(queue.GetParts());
    EXPECT_EQ(queue.GetPart(0), pair.GetPart(0));
    EXPECT_EQ(queue.GetPart(1), pair.GetPart(1));
    // The index takes the place of the distance and is negated for glass as well: part 1 falls
    // below part 0 and comes first, the reverse of the opaque pair.
    EXPECT_EQ(queue.GetPart(2), glassPair.GetPart(1));
    EXPECT_EQ(queue.GetPart(3), glassPair.GetPart(0));
    EXPECT_FLOAT_EQ(pair.GetPart(1)->GetKey2(), 0.0001f);

    // Drawn in that order, the glass with blending on (its material finds
    // no effect among the test's files, so only the opaque pair draws).
    m_pDevice->ClearCalls();
    queue.Render();
    EXPECT_EQ(Draws(), 2u);
    // The blend state outlasts Render, which shows that the transparent parts were reached
    // although none of them drew.
    EXPECT_EQ(m_pManager->GetRenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    // Takes out both parts of the object, leaving 4 - 2 = 2.
    queue.Remove(&glassPair);
    EXPECT_EQ(queue.GetPartCount(), 2u);
}

TEST_F(GeomObjectTest, ClonesShareOrCopyMeshesAndReuseClonedMaterials)
{
    Object root("Root");
    std::unique_ptr<GeomObject> pSource = Quad("Log");
    std::unique_ptr<GeomObject> pBranch = Quad("Branch");
    root.AddChild(pSource.get());
    pSource->AddChild(pBranch.get());
    pSource->SetAmbientOverride(0xFF010203);

    GeomObject* pFirst = pSource->Clone("_a", &m_Scene, nullptr, true, true, true, true);
    // Differs from the first call only in the second and fourth flags. Together they decide
    // whether the clone gets vertex buffers of its own and whether the subtree is copied along.
    GeomObject* pSecond = pSource->Clone("_a", &m_Scene, nullptr, true, false, true, false);
    EXPECT_EQ(pFirst->GetName(), "Log_a");
    // With nullptr as the third argument the clone still lands under the source's own parent.
    EXPECT_EQ(pFirst->GetParent(), &root);
    EXPECT_EQ(pFirst->GetAmbient(), 0xFF010203u);
    // Three cloned meshes used the plain material, the branch's included, yet only one copy was
    // made: once "Plain_a" exists in the scene, later clones find it by name.
    ASSERT_EQ(m_Scene.m_Owned.size(), 1u);
    Material* pCloned = m_Scene.GetMaterial("Plain_a");
    ASSERT_NE(pCloned, nullptr);
    EXPECT_EQ(pFirst->GetMesh(0)->GetMaterial(), pCloned);
    EXPECT_EQ(pSecond->GetMesh(0)->GetMaterial(), pCloned);
    EXPECT_EQ(pSource->GetMesh(0)->GetMaterial(), &m_Plain);

    // Cloned meshes have their own vertex buffer; copied ones share it.
    EXPECT_NE(pFirst->GetMesh(0)->GetManagedVertexBuffer(), pSource->GetMesh(0)->GetManagedVertexBuffer());
    EXPECT_EQ(pFirst->GetMesh(0)->GetManagedVertexBuffer()->GetNameTag(), "Log_mesh00_clone");
    EXPECT_EQ(pSecond->GetMesh(0)->GetManagedVertexBuffer(), pSource->GetMesh(0)->GetManagedVertexBuffer());
    // Only the buffer is shared. The Mesh around it is a separate one, which is why it can have
    // its own owner and material.
    EXPECT_EQ(pSecond->GetMesh(0)->GetOwner(), pSecond);
    EXPECT_EQ(pSecond->GetMesh(0)->GetRefCount(), 1);

    // The subtree came along, filed in the scene before its parent.
    ASSERT_EQ(pFirst->GetChildren().size(), 1u);
    GeomObject* pBranchCopy = dynamic_cast<GeomObject*>(pFirst->GetChildren()[0]);
    ASSERT_NE(pBranchCopy, nullptr);
    EXPECT_EQ(pBranchCopy->GetName(), "Branch_a");
    // A subtree is finished before its root is added, so the branch copy comes before the clone it
    // hangs under.
    EXPECT_EQ(m_Scene.m_Added, (std::vector<Object*>{pBranchCopy, pFirst, pSecond}));
    EXPECT_EQ(pSource->GetChildren().size(), 1u);

    // The clones come as raw pointers and are freed here, the child before its parent and all of
    // them before the root goes at the end of the test.
    delete pBranchCopy;
    delete pFirst;
    delete pSecond;
}

TEST_F(GeomObjectTest, VertexNoiseMovesTheMeshVertices)
{
    std::unique_ptr<GeomObject> pObject = Quad("Noisy");
    CNoiseMeshVertices& meshes = *pObject;
    unsigned count = 0, stride = 0;
    ASSERT_NE(meshes.GetNoiseVertices(0, &count, &stride), nullptr);
    EXPECT_EQ(count, 4u);
    // Twelve bytes of position, twelve of normal and eight of texture coordinates.
    EXPECT_EQ(stride, 32u);
    // The object has a single mesh, so index 1 is past the end and gives null.
    EXPECT_EQ(meshes.GetNoiseVertices(1, &count, &stride), nullptr);

    // A copy taken before the noise, which changes the vertices in place and would leave nothing
    // to compare with.
    const std::vector<BYTE> rest = pObject->GetMesh(0)->GetVertices();
    MaxNoiseModifier noise;
    noise.SetParameters(0.37f, 1.0f, 0.0f, D3DXVECTOR3(1, 1, 1), false);
    noise.Apply(pObject.get());
    const BYTE* pMoved = pObject->GetMesh(0)->GetManagedVertexBuffer()->GetData(false);
    EXPECT_NE(std::memcmp(pMoved, rest.data(), rest.size()), 0);
    // Moving the vertices has to leave the buffer marked as out of date, or nothing would show
    // that its contents have changed.
    EXPECT_FALSE(pObject->GetMesh(0)->GetManagedVertexBuffer()->IsUpToDate());
}
