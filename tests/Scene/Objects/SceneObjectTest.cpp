// The scene node without a device: the tree and its hierarchy pass,
// modifiers, copies, records from packs, billboards and the debug drawing
// that goes into the collector.
#include "SceneTestSupport.h"

#include "Engine/Camera.h"
#include "Engine/DebugInfo.h"
#include "Engine/SceneObject.h"
#include "Harness/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace SceneTesting;

namespace
{
class CCountingModifier : public ObjectModifier
{
public:
    explicit CCountingModifier(const std::string& typeName = "Counting") : m_TypeName(typeName) {}
    void Apply(Object*) override { ++m_nApplied; }
    std::string GetTypeName() override { return m_TypeName; }
    int m_nApplied = 0;

private:
    std::string m_TypeName;
};

// Moves the node's world matrix, as the noise modifiers do.
class CShiftModifier : public ObjectModifier
{
public:
    void Apply(Object* pObject) override { pObject->GetWorldMatrix()._41 += 100.0f; }
};

std::vector<std::string> Names(const std::vector<Object*>& objects)
{
    std::vector<std::string> names;
    for (const Object* p : objects)
        names.push_back(p->GetName());
    return names;
}

TEST(SceneObject, WorldMatricesFollowTheTreeAndTheRootKeepsItsOwn)
{
    Object root("Root"), parent("Parent"), child("Child");
    root.AddChild(&parent);
    parent.AddChild(&child);
    const D3DXMATRIX rootWorld = Translation(1, 2, 3);
    root.SetWorldMatrix(rootWorld);
    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, 2, 2, 2);
    parent.SetLocalMatrix(scale);
    child.SetLocalMatrix(Translation(1, 0, 0));

    root.UpdateHierarchy();
    ExpectMatrixNear(root.GetWorldMatrix(), rootWorld);
    ExpectMatrixNear(parent.GetWorldMatrix(), scale * rootWorld);
    // (1, 0, 0) doubled, then moved by (1, 2, 3).
    ExpectVectorNear(*child.GetPosition(), D3DXVECTOR3(3, 2, 3));
    ExpectVectorNear(*child.GetLocalPosition(), D3DXVECTOR3(1, 0, 0));
    EXPECT_NEAR(child.GetDistanceTo(3, 2, 0), 3.0f, 1e-3f);

    // A static node keeps its world matrix; making the parent dynamic again
    // clears the flag below it too.
    parent.SetStatic(true);
    child.SetStatic(true);
    root.SetWorldMatrix(Translation(0, 0, 0));
    root.UpdateHierarchy();
    ExpectVectorNear(*child.GetPosition(), D3DXVECTOR3(3, 2, 3));
    parent.MakeDynamic();
    EXPECT_FALSE(child.IsStatic());
    root.UpdateHierarchy();
    ExpectVectorNear(*child.GetPosition(), D3DXVECTOR3(2, 0, 0));

    // SetLocalPosition makes only its own node dynamic.
    parent.SetStatic(true);
    child.SetStatic(true);
    child.SetLocalPosition(D3DXVECTOR3(0, 5, 0));
    EXPECT_FALSE(child.IsStatic());
    EXPECT_TRUE(parent.IsStatic());

    // A new local matrix makes a static node and its subtree dynamic, so the
    // next pass places them by it without a further call.
    child.SetStatic(true);
    parent.SetLocalMatrix(Translation(0, 0, 7));
    EXPECT_FALSE(parent.IsStatic());
    EXPECT_FALSE(child.IsStatic());
    root.UpdateHierarchy();
    ExpectVectorNear(*child.GetPosition(), D3DXVECTOR3(0, 5, 7));
}

TEST(SceneObject, ChildrenMoveBetweenParentsAndLoopsAreRefused)
{
    Object a("A"), b("B"), c("C"), d("D");
    a.AddChild(&c);
    EXPECT_TRUE(a.HasChildren());
    EXPECT_EQ(c.GetParentName(), "A");
    b.AddChild(&c);
    EXPECT_FALSE(a.HasChildren());
    EXPECT_TRUE(a.GetChildren().empty());
    EXPECT_EQ(c.GetParent(), &b);
    EXPECT_EQ(c.GetParentName(), "B");

    // RemoveChild answers whether children remain and leaves the child's
    // parent pointer alone.
    b.AddChild(&d);
    EXPECT_TRUE(b.RemoveChild(&c));
    EXPECT_EQ(c.GetParent(), &b);
    EXPECT_FALSE(b.RemoveChild(&d));
    EXPECT_FALSE(b.HasChildren());

    // A node under itself or under its own descendant would make every walk
    // of the tree endless.
    a.AddChild(&b);
    b.AddChild(&c);
    LogCapture log;
    c.AddChild(&a);
    a.AddChild(&a);
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(Names(a.GetChildren()), std::vector<std::string>{"B"});
    EXPECT_TRUE(log.Contains("Error: object A cannot be placed under C, which lies below it\n")) << log.Text();
}

TEST(SceneObject, DescendantsComeLevelByLevelUnderEachChild)
{
    Object root("Root"), a("A"), b("B"), a1("A1"), a2("A2"), b1("B1"), a1x("A1x");
    root.AddChild(&a);
    root.AddChild(&b);
    a.AddChild(&a1);
    a.AddChild(&a2);
    a1.AddChild(&a1x);
    b.AddChild(&b1);
    std::vector<Object*> visited;
    root.ForEachDescendant([&](Object* p) { visited.push_back(p); });
    EXPECT_EQ(Names(visited), (std::vector<std::string>{"A", "B", "A1", "A2", "A1x", "B1"}));

    LogCapture log;
    a.DumpHierarchy("-");
    EXPECT_EQ(log.Text(), "-A\n-\tA1\n-\t\tA1x\n-\tA2\n");
}

TEST(SceneObject, ModifiersRunInOrderAndLateOnesJoinAtTheNextPass)
{
    Object root("Root"), child("Child");
    root.AddChild(&child);
    CCountingModifier first("Noise"), second("Other"), third("Noise"), late("Noise");
    root.AddModifier(&first);
    root.AddModifier(&second);
    root.AddModifier(&third);
    root.AddModifierLater(&late);

    root.UpdateHierarchy();
    EXPECT_EQ(first.m_nApplied, 1);
    EXPECT_EQ(late.m_nApplied, 0);
    root.UpdateHierarchy();
    EXPECT_EQ(late.m_nApplied, 1);
    EXPECT_EQ(root.GetModifierCount(), 4);

    EXPECT_EQ(root.FindModifier("Noise", 0), &first);
    EXPECT_EQ(root.FindModifier("Noise", -1), &third);
    EXPECT_EQ(root.FindModifier("Noise", -2), &late);
    EXPECT_EQ(root.FindModifier("Noise", -3), nullptr);
    EXPECT_EQ(root.FindModifier("Missing", 0), nullptr);
    EXPECT_EQ(root.GetModifier(1), &second);
    EXPECT_EQ(root.GetModifier(-1), nullptr);
    EXPECT_EQ(root.GetModifier(4), nullptr);
    root.RemoveModifier(&second);
    EXPECT_EQ(root.GetModifier(1), &third);

    // A modifier that moves the world matrix moves the children in the same
    // pass; the node's own change is overwritten by its parent's next update.
    Object top("Top");
    top.AddChild(&root);
    CShiftModifier shift;
    root.AddModifier(&shift);
    top.UpdateHierarchy();
    EXPECT_FLOAT_EQ(child.GetPosition()->x, 100.0f);
    EXPECT_FLOAT_EQ(root.GetPosition()->x, 100.0f);
    root.RemoveModifier(&shift);
    top.UpdateHierarchy();
    EXPECT_FLOAT_EQ(root.GetPosition()->x, 0.0f);
}

TEST(SceneObject, CopiesJoinTheSourcesParentOrStayRoots)
{
    Object root("Root"), child("Child"), grandchild("Grandchild");
    root.AddChild(&child);
    child.AddChild(&grandchild);
    CCountingModifier modifier;
    child.AddModifier(&modifier);
    child.SetLocalMatrix(Translation(4, 5, 6));
    child.SetShowDebugInfo(false);

    Object copy(child, "Copy");
    EXPECT_EQ(copy.GetName(), "Copy");
    EXPECT_EQ(copy.GetParent(), &root);
    EXPECT_EQ(Names(root.GetChildren()), (std::vector<std::string>{"Child", "Copy"}));
    EXPECT_TRUE(copy.GetChildren().empty());
    EXPECT_EQ(copy.GetModifierCount(), 0);
    ExpectMatrixNear(copy.GetLocalMatrix(), Translation(4, 5, 6));

    // A root has no parent to join: its copy is a root of its own.
    Object rootCopy(root, "RootCopy");
    EXPECT_EQ(rootCopy.GetParent(), nullptr);
    EXPECT_TRUE(rootCopy.GetChildren().empty());
}

TEST(SceneObject, RecordsGiveNamesFlagsKeysAndMetadata)
{
    ScenePack::ObjectProperties record = MakeObjectRecord("bb3Flame", {{0, Translation(1, 2, 3)}});
    record.set_parentname("Hearth");
    record.set_metadata("{\"glow\": 0.5, \"tags\": [\"log\"]}");
    Object node(record);
    EXPECT_EQ(node.GetName(), "bb3Flame");
    EXPECT_EQ(node.GetParentName(), "Hearth");
    EXPECT_TRUE(node.IsBillboard());
    EXPECT_TRUE(node.IsUpAlignedBillboard());
    EXPECT_TRUE(node.IsAxisBillboard());
    EXPECT_FLOAT_EQ(node.GetFrameInterval(), 0.033333335f);
    ExpectMatrixNear(node.GetLocalMatrix(), Translation(1, 2, 3));
    EXPECT_EQ(node.GetKeyCount(), 1);
    EXPECT_DOUBLE_EQ(node.GetMetadata()["glow"].get<double>(), 0.5);

    Object plain(MakeObjectRecord("BB3Flame", {{0, Translation(0, 0, 0)}}));
    EXPECT_FALSE(plain.IsBillboard());
    EXPECT_TRUE(plain.GetMetadata().is_null());

    Object byName("Built");
    EXPECT_FALSE(byName.IsAxisBillboard());
    EXPECT_FLOAT_EQ(byName.GetFrameInterval(), 0.0f);
}

TEST(SceneObject, BrokenRecordsAreLoggedAndNeverReadPast)
{
    struct Case
    {
        const char* name;
        std::function<void(ScenePack::ObjectProperties&)> change;
        const char* logged;
    };
    const Case kCases[] = {
        {"NoKeys", [](ScenePack::ObjectProperties& r) { r.clear_matrixframe(); },
         "Warning: object Node has no transform key; it keeps the identity"},
        {"ShortMatrix",
         [](ScenePack::ObjectProperties& r) { r.mutable_matrixframe(0)->mutable_matrix()->mutable_values()->RemoveLast(); },
         "Warning: key 0 of object Node holds 15 matrix values, 16 expected; identity used"},
        {"NotJson", [](ScenePack::ObjectProperties& r) { r.set_metadata("{\"glow\": "); },
         "Warning: metadata of object Node is not JSON; ignored"},
        {"NestedTooDeep",
         [](ScenePack::ObjectProperties& r) { r.set_metadata(std::string(150, '[') + std::string(150, ']')); },
         "Warning: metadata of object Node nests deeper than 100 levels; ignored"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        ScenePack::ObjectProperties record = MakeObjectRecord("Node", {{0, Translation(7, 8, 9)}});
        c.change(record);
        LogCapture log;
        Object node(record);
        EXPECT_TRUE(log.HasLine(c.logged)) << log.Text();
        EXPECT_TRUE(node.GetMetadata().is_null());
        EXPECT_FALSE(node.HasKeyframes());
        if (record.matrixframe_size() == 0 || record.matrixframe(0).matrix().values_size() != 16)
            ExpectMatrixNear(node.GetLocalMatrix(), Translation(0, 0, 0));
    }
    // Metadata that nests within the limit, with brackets inside strings that
    // do not count.
    ScenePack::ObjectProperties record = MakeObjectRecord("Node", {{0, Translation(0, 0, 0)}});
    record.set_metadata(std::string(100, '[') + "\"[[[[\"" + std::string(100, ']'));
    Object node(record);
    EXPECT_TRUE(node.GetMetadata().is_array());
}

class BillboardTest : public testing::Test
{
protected:
    void SetUp() override { g_pSceneCamera = &m_Camera; }
    void TearDown() override { g_pSceneCamera = nullptr; }

    // The node under a root at the origin after one hierarchy pass.
    void Turn(Object& node)
    {
        if (node.GetParent() != &m_Root)
            m_Root.AddChild(&node);
        m_Root.UpdateHierarchy();
    }

    Camera m_Camera{"SceneCamera"};
    Object m_Root{"Root"};
};

TEST_F(BillboardTest, AxisBillboardsPointTheirYAxisAtTheCamera)
{
    PlaceCamera(m_Camera, D3DXVECTOR3(100, 0, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    // The loader switches the flag on for names beginning "bb_".
    Object sign(MakeObjectRecord("bb_Sign", {{0, Translation(0, 0, 0)}}));
    sign.SetBillboard();
    Turn(sign);
    const D3DXMATRIX& w = sign.GetWorldMatrix();
    ExpectVectorNear(D3DXVECTOR3(w._21, w._22, w._23), D3DXVECTOR3(1, 0, 0));
    ExpectVectorNear(D3DXVECTOR3(w._31, w._32, w._33), D3DXVECTOR3(0, 0, 1));
    ExpectVectorNear(D3DXVECTOR3(w._11, w._12, w._13), D3DXVECTOR3(0, -1, 0));
}

TEST_F(BillboardTest, FacingBillboardsKeepTheirScaleAndPlace)
{
    PlaceCamera(m_Camera, D3DXVECTOR3(100, 0, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    Object sign("bb2_Sign");
    sign.SetBillboard();
    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, 2, 2, 2);
    sign.SetLocalMatrix(scale);
    Turn(sign);
    // +y at the camera, +z to the camera's up, every axis still twice as long.
    ExpectMatrixNear(sign.GetWorldMatrix(), D3DXMATRIX(0, -2, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1));

    // Without a scene camera a billboard stays as it is.
    g_pSceneCamera = nullptr;
    Turn(sign);
    ExpectMatrixNear(sign.GetWorldMatrix(), scale);
}

TEST_F(BillboardTest, UpAlignedBillboardsTurnTheirYAxisAgainstTheCamerasUp)
{
    PlaceCamera(m_Camera, D3DXVECTOR3(0, -100, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
    Object flame(MakeObjectRecord("bb3Flame", {{0, Translation(0, 0, 0)}}));
    Turn(flame);
    ExpectMatrixNear(flame.GetWorldMatrix(), D3DXMATRIX(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
}

TEST(SceneObjectDebug, AxesAndAnimationPathGoIntoTheCollector)
{
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    pDebug->Clear();
    Object root("Root");
    Object node(MakeObjectRecord(
        "Animated", {{0, Translation(0, 0, 0)}, {40, Translation(10, 0, 0)}, {80, Translation(10, 10, 0)}}, 80));
    root.AddChild(&node);
    root.SetWorldMatrix(Translation(0, 0, 5));
    root.UpdateHierarchy();
    EXPECT_TRUE(pDebug->GetTriangles().empty());

    EXPECT_TRUE(node.SetShowDebugInfo(true));
    node.UpdateHierarchy();
    // Three arrows of six triangles; a path line to each key, placed by the
    // parent's world matrix, from the node's own position.
    EXPECT_EQ(pDebug->GetTriangles().size(), 3u * 6u * 3u);
    const std::vector<DebugVertex>& lines = pDebug->GetLines();
    ASSERT_EQ(lines.size(), 6u);
    const float expected[6][3] = {{0, 0, 5}, {0, 0, 5}, {0, 0, 5}, {10, 0, 5}, {10, 0, 5}, {10, 10, 5}};
    for (size_t i = 0; i < lines.size(); ++i)
        ExpectVectorNear(D3DXVECTOR3(lines[i].x, lines[i].y, lines[i].z),
                         D3DXVECTOR3(expected[i][0], expected[i][1], expected[i][2]));
    EXPECT_EQ(lines[0].colour, 0x80FFFFFFu);
    pDebug->Clear();
}
} // namespace
