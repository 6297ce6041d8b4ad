// Picking geometric objects by what their hit tests answer: nearest first,
// cycling through overlapping objects on repeated clicks, the pick's debug
// drawing moving with it, and a picked object that is destroyed leaving no
// pick behind. Then the picked object's description in the collector's
// console, with real meshes on the real device.
#include "Engine/CachedText.h"
#include "Engine/DebugInfo.h"
#include "Engine/Font.h"
#include "Engine/GeomObject.h"
#include "Engine/Material.h"
#include "Engine/Mesh.h"
#include "Engine/ObjectPicker.h"
#include "Engine/TexMap.h"
#include "Harness/SuiteDevice.h"
#include "Scene/Objects/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace MeshTesting;

namespace
{
// A geometric object whose hit test answers what the test says.
class CHitObject : public GeomObject
{
public:
    CHitObject(const std::string& name, float distance, bool bHit = true)
        : GeomObject(name), m_fDistance(distance), m_bHit(bHit)
    {
    }
    // Notes the point it was asked about, so that a test can check what the picker passed on. The
    // distance is written even for a miss, so the picker has to go by the return value.
    bool HitTest(unsigned x, unsigned y, float* pDistance) override
    {
        m_nLastX = x;
        m_nLastY = y;
        *pDistance = m_fDistance;
        return m_bHit;
    }

    float m_fDistance;
    bool m_bHit;
    unsigned m_nLastX = 0, m_nLastY = 0;
};

// A pickable entry that is not a geometric object.
class CPlainInformation : public CObjectInformation
{
public:
    std::string GetName() override { return "Plain"; }
    int GetVertexCount() override { return 0; }
    int GetFaceCount() override { return 0; }
    D3DXVECTOR3 GetPosition() const override { return D3DXVECTOR3(0, 0, 0); }
    // Hits at distance 1 wherever it is asked, nearer than the object at 2 that it competes with.
    bool HitTest(unsigned, unsigned, float* pDistance) override
    {
        *pDistance = 1.0f;
        return true;
    }
    bool IsVisible() override { return true; }
};

void Click(int x, int y)
{
    DefaultFont::Pick(PickRequest{PickRequest::Select, x, y});
}

class ObjectPickerTest : public testing::Test
{
protected:
    // The picker's state is shared by the whole process, so it is reset on both sides of a test:
    // before it against leftovers, after it for whoever comes next.
    void SetUp() override { ResetPicker(); }
    void TearDown() override { ResetPicker(); }
    static void ResetPicker()
    {
        DefaultFont::SetPickedObject(nullptr);
        CDefaultText* pDefault = Font::GetDefault();
        // An index of -1 stands for no pick, the same value the picker has after a picked object
        // is destroyed.
        pDefault->m_nPickedIndex = -1;
        // The last point becomes (0, 0), so the first click of a test has to be elsewhere to count
        // as a new point.
        pDefault->m_nLastPickX = pDefault->m_nLastPickY = 0;
    }
};

TEST_F(ObjectPickerTest, RepeatedClicksCycleFromNearToFarAndBackToNone)
{
    // Made out of order of distance, so the order of the list cannot stand in for sorting. The
    // object that reports 1.0 would be nearest, but its hit test says no.
    CHitObject distant("Far", 5.0f), missed("Missed", 1.0f, false), nearer("Near", 3.0f);
    Click(10, 20);
    EXPECT_EQ(DefaultFont::GetPickedObject(), &nearer);
    EXPECT_EQ(Font::GetDefault()->m_pPickedObject, &nearer);
    EXPECT_EQ(nearer.m_nLastX, 10u);
    EXPECT_EQ(nearer.m_nLastY, 20u);
    EXPECT_EQ(nearer.GetDebugFlags(), DefaultFont::PickedDebugFlags);
    // A click on the same point goes on to the next object further away and moves the debug flags
    // with it, from 3.0 to 5.0 here. After the farthest one the cycle starts again at the nearest.
    Click(10, 20);
    EXPECT_EQ(DefaultFont::GetPickedObject(), &distant);
    EXPECT_EQ(nearer.GetDebugFlags(), 0u);
    EXPECT_EQ(distant.GetDebugFlags(), DefaultFont::PickedDebugFlags);
    Click(10, 20);
    EXPECT_EQ(DefaultFont::GetPickedObject(), &nearer);
    // A new point starts again from the nearest: here the one picked, so it
    // is unpicked.
    Click(11, 20);
    EXPECT_EQ(DefaultFont::GetPickedObject(), nullptr);
    EXPECT_EQ(nearer.GetDebugFlags(), 0u);
}

TEST_F(ObjectPickerTest, OneObjectIsPickedUnpickedAndPickedAgain)
{
    CHitObject only("Only", 2.0f);
    Click(5, 5);
    EXPECT_EQ(DefaultFont::GetPickedObject(), &only);
    // The cycle of one wraps round to the object already picked, which unpicks it; the click after
    // that finds nothing picked and takes it again.
    Click(5, 5);
    EXPECT_EQ(DefaultFont::GetPickedObject(), nullptr);
    EXPECT_EQ(only.GetDebugFlags(), 0u);
    Click(5, 5);
    EXPECT_EQ(DefaultFont::GetPickedObject(), &only);
}

TEST_F(ObjectPickerTest, HitsAtOrBehindTheCameraAndOtherEntriesPickNothing)
{
    // A hit counts when its distance is above zero, so both 0.0 and -4.0 are passed over even
    // though the hit tests say yes.
    CHitObject atCamera("AtCamera", 0.0f), behind("Behind", -4.0f);
    Click(5, 5);
    EXPECT_EQ(DefaultFont::GetPickedObject(), nullptr);
    // A nearest entry that is no geometric object clears the pick.
    CHitObject object("Object", 2.0f);
    Click(6, 6);
    ASSERT_EQ(DefaultFont::GetPickedObject(), &object);
    CPlainInformation plain;
    // A new point, so the search starts from the nearest entry: the plain one at 1.0 lies before
    // the object at 2.0.
    Click(7, 7);
    EXPECT_EQ(DefaultFont::GetPickedObject(), nullptr);
    EXPECT_EQ(object.GetDebugFlags(), 0u);
}

TEST_F(ObjectPickerTest, ADestroyedObjectIsNoLongerPicked)
{
    // Held by pointer so that the test decides when the object dies, while it is still the pick.
    auto pDoomed = std::make_unique<CHitObject>("Doomed", 1.0f);
    Click(3, 3);
    ASSERT_EQ(DefaultFont::GetPickedObject(), pDoomed.get());
    pDoomed.reset();
    EXPECT_EQ(DefaultFont::GetPickedObject(), nullptr);
    EXPECT_EQ(Font::GetDefault()->m_pPickedObject, nullptr);
    EXPECT_EQ(Font::GetDefault()->m_nPickedIndex, -1);
    // Picking another object afterwards clears no flags on the one gone.
    CHitObject next("Next", 1.0f);
    // The same point as before. With the index back at -1 this starts a new cycle and takes the
    // nearest object instead of going on from the one that is gone.
    Click(3, 3);
    EXPECT_EQ(DefaultFont::GetPickedObject(), &next);
    DefaultFont::BuildObjectInformation();
}

TEST_F(ObjectPickerTest, TheCycleGoesOnWhenAnEarlierObjectIsDestroyed)
{
    // Made first, so it stands before the others in the list, yet it is the farthest. Destroying
    // it moves the rest up by one, and a position remembered from before would then point one
    // entry too far.
    auto pFirst = std::make_unique<CHitObject>("First", 9.0f);
    CHitObject nearer("Near", 1.0f), middle("Middle", 2.0f), farther("Far", 3.0f);
    Click(4, 4);
    Click(4, 4);
    ASSERT_EQ(DefaultFont::GetPickedObject(), &middle);
    pFirst.reset();
    Click(4, 4);
    EXPECT_EQ(DefaultFont::GetPickedObject(), &farther);
}

TEST_F(ObjectPickerTest, ToggleHidesAndShowsThePickedObjectAndItsGeometricChildren)
{
    CHitObject parent("Parent", 1.0f);
    // Distance 0.0 keeps the child from being picked, so the click below can reach just the
    // parent, and the child changes with it through the hierarchy.
    CHitObject child("Child", 0.0f);
    parent.AddChild(&child);
    // With nothing picked the request changes nothing.
    DefaultFont::Pick(PickRequest{PickRequest::ToggleVisibility, 0, 0});
    EXPECT_TRUE(parent.IsVisible());
    Click(1, 1);
    DefaultFont::Pick(PickRequest{PickRequest::ToggleVisibility, 0, 0});
    EXPECT_FALSE(parent.IsVisible());
    EXPECT_FALSE(child.IsVisible());
    DefaultFont::Pick(PickRequest{PickRequest::ToggleVisibility, 0, 0});
    EXPECT_TRUE(parent.IsVisible());
    EXPECT_TRUE(child.IsVisible());
    // The child is declared after the parent and therefore destroyed first, so it is taken out of
    // the hierarchy while both still exist.
    parent.RemoveChild(&child);
}

TEST(ObjectInformationText, VertexFormatsAndColours)
{
    // Four values in the order red, green, blue, alpha, rounded to two decimals: 0.333 becomes
    // 0.33.
    EXPECT_EQ(FormatColor(D3DXCOLOR(1.0f, 0.5f, 0.333f, 0.0f)), "1.00 0.50 0.33 0.00");
}

class ObjectDescriptionTest : public TestHarness::CSuiteDeviceTest<64>
{
protected:
    void SetUp() override
    {
        CSuiteDeviceTest::SetUp();
        // This switch is not tied to one mesh and would carry over into other tests, so TearDown
        // turns it on again.
        SetMeshOptimizationEnabled(false);
        m_Plain.SetName("Plain");
        // The scene keeps the address of the fixture's material under the name that the quad
        // meshes ask for, so the tests can change m_Plain and see it in the description.
        m_Scene.m_Materials["Plain"] = &m_Plain;
        CDebugInfo::GetInstance()->Clear();
    }
    void TearDown() override
    {
        DefaultFont::SetPickedObject(nullptr);
        SetMeshOptimizationEnabled(true);
        // Destroyed while the device is still there, before the base class takes its turn; the
        // next GetInstance makes a new collector.
        CDebugInfo::DestroyInstance();
        CSuiteDeviceTest::TearDown();
    }

    CFakeScene m_Scene;
    Material m_Plain;
};

TEST_F(ObjectDescriptionTest, VertexFormatsAreListedBySemantics)
{
    struct Case
    {
        DWORD fvf;
        UINT stride;
        const char* text;
    };
    // The number in brackets is the count of floats in a texture coordinate set. Two is the
    // default and a size flag changes just the set it names, so TEXCOORDSIZE3(1) leaves set 0 at
    // 2. The first stride adds up as 12 bytes of position, 12 of normal and 8 of texture
    // coordinates, 32 in all.
    const Case cases[] = {
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32, "S: POSITION NORMAL TEXCOORD0(2) "},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR, 20, "S: POSITION COLOR0 COLOR1 "},
        {D3DFVF_XYZB2 | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1), 52, "S: POSITION_B2 TEXCOORD0(2) TEXCOORD1(3) "},
        {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE1(0) | D3DFVF_TEXCOORDSIZE4(1), 32,
         "S: POSITION TEXCOORD0(1) TEXCOORD1(4) "},
    };
    for (const Case& c : cases)
    {
        // Three zeroed vertices are enough, since the description depends on the format and not on
        // the contents.
        const std::string vertices(c.stride * 3, '\0');
        GeomObject object(MakeObject("Format", {{MakeMesh(c.fvf, vertices, 3, {0, 1, 2}, "None")}}), &m_Scene);
        ASSERT_EQ(object.GetMeshCount(), 1u);
        EXPECT_EQ(DescribeVertexFormat(object.GetMesh(0)), c.text) << std::hex << c.fvf;
    }
}

TEST_F(ObjectDescriptionTest, ThePickedObjectIsDescribedLineByLine)
{
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    // Without a pick the call adds no lines to the console.
    DefaultFont::BuildObjectInformation();
    EXPECT_FALSE(pDebug->HasConsoleLines());

    GeomObject parent("Hearth");
    GeomObject object(MakeObject("Log01", {{QuadMesh(-1, -1, 1, 1, "Plain"), QuadMesh(-1, -1, 1, 1, "Plain")}}),
                      &m_Scene);
    // Takes the material off the second mesh so that one object shows both forms of the
    // description.
    object.GetMesh(1)->SetMaterial(nullptr);
    // Set in the order light, diffuse, bump, but listed as DBL: the letters follow the
    // description's own order.
    m_Plain.GetEffect().SetMapPresent(MapId::Light, true);
    m_Plain.GetEffect().SetMapPresent(MapId::Diffuse, true);
    m_Plain.GetEffect().SetMapPresent(MapId::Bump, true);
    D3DMATERIAL9 colours = {};
    colours.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    colours.Ambient = {0.1f, 0.2f, 0.3f, 0.4f};
    m_Plain.SetD3DMaterial(colours);
    parent.AddChild(&object);
    DefaultFont::SetPickedObject(&object);
    DefaultFont::BuildObjectInformation();
    const std::vector<std::string> lines(pDebug->GetConsoleLines().begin(), pDebug->GetConsoleLines().end());
    // Five lines for the object, five for the mesh with a material and three for the one without.
    ASSERT_EQ(lines.size(), 5u + 5u + 3u);
    EXPECT_EQ(lines[0], "Object: Log01");
    EXPECT_EQ(lines[1], "Position: 0.000000, 0.000000, 0.000000");
    // The time is not fixed by the test, so just the start of the line is checked; rfind from
    // position 0 matches there or not at all.
    EXPECT_EQ(lines[2].rfind("Animation time: ", 0), 0u);
    EXPECT_EQ(lines[3], "Parent: Hearth");
    EXPECT_EQ(lines[4], "Visible: true");
    // With a material: its name and maps, its effect, the format, its
    // colours, and the closing bracket.
    EXPECT_EQ(lines[5], "Mesh 0: [faces: 2   vertices: 4   material: Plain   maps: DBL");
    EXPECT_EQ(lines[6], "   effect: " + m_Plain.GetEffect().GetName());
    // The format line brings its own line break at the end, unlike its neighbours.
    EXPECT_EQ(lines[7], "   format: S: POSITION NORMAL TEXCOORD0(2) \n");
    EXPECT_EQ(lines[8], "   material props: (D 1.00 0.50 0.25 1.00, A 0.10 0.20 0.30 0.40, S 0.00 0.00 0.00 0.00)");
    EXPECT_EQ(lines[9], "]");
    // Without one: the header, the format and the header again, closed.
    EXPECT_EQ(lines[10], "Mesh 1: [faces: 2   vertices: 4");
    EXPECT_EQ(lines[11], "   format: S: POSITION NORMAL TEXCOORD0(2) \n");
    EXPECT_EQ(lines[12], "Mesh 1: [faces: 2   vertices: 4]");
    parent.RemoveChild(&object);
}
} // namespace
