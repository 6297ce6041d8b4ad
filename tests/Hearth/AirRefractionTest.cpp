// The hot-air grid on the real device: grids that cannot be built are refused
// and switch the shimmer off, the weights come from the shaping mesh (however
// it is shaped), the noise moves only what its weight lets move, and the air
// texture is laid over the grid in one draw.
#include "AirRefraction.h"
#include "HearthTestSupport.h"

#include "Engine/GeomObject.h"
#include "Engine/Mesh.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/LogCapture.h"
#include "Scene/Objects/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace HearthTesting;
using namespace MeshTesting;

namespace
{
class AirRefractionTest : public CHearthDeviceTest
{
protected:
    void SetUp() override
    {
        CHearthDeviceTest::SetUp();
        Place(m_First, -32.0f, -32.0f);
        Place(m_Second, 32.0f, 32.0f);
    }
    void TearDown() override
    {
        m_pShape.reset();
        AirRefraction::OnShapeLoading(false);
        CHearthDeviceTest::TearDown();
    }
    static void Place(Object& object, float x, float z)
    {
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, x, 0.0f, z);
        object.SetWorldMatrix(m);
    }
    // A shaping object of count vertices in rows of w, vertex k at height
    // height(k); its one triangle uses the vertices backwards, which cache
    // reordering would renumber.
    const Mesh* MakeShape(unsigned w, unsigned count, float (*height)(unsigned))
    {
        std::vector<Vertex112> vertices(count);
        for (unsigned k = 0; k < count; ++k)
            vertices[k] = {static_cast<float>(k % w), height(k), static_cast<float>(k / w), 0, 1, 0, 0, 0};
        const uint16_t last = static_cast<uint16_t>(count - 1);
        const std::vector<uint16_t> indices = {last, static_cast<uint16_t>(last - 1), static_cast<uint16_t>(last - 2)};
        AirRefraction::OnShapeLoading(true);
        m_pShape = std::make_unique<GeomObject>(
            MakeObject("Airplane01",
                       {{MakeMesh(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, Bytes(vertices), static_cast<int>(count),
                                  indices)}}),
            &m_Scene);
        AirRefraction::OnShapeLoading(false);
        return m_pShape->GetMesh(0);
    }
    static float Rising(unsigned k) { return static_cast<float>(k); }
    static float Flat(unsigned) { return 3.0f; }

    CFakeScene m_Scene;
    Object m_First{"Dummy01"};
    Object m_Second{"Dummy02"};
    std::unique_ptr<GeomObject> m_pShape;
};

TEST_F(AirRefractionTest, GridsThatCannotBeDrawnSwitchTheShimmerOff)
{
    struct Case
    {
        unsigned w, h;
    };
    for (const Case& c : {Case{1, 59}, Case{104, 1}, Case{0, 0}, Case{300, 300}, Case{256, 257}})
    {
        LogCapture log;
        AirRefraction air(m_pManager, c.w, c.h, &m_First, &m_Second, nullptr);
        EXPECT_FALSE(air.IsValid()) << c.w << " x " << c.h;
        EXPECT_TRUE(log.Contains("Disabling air refraction")) << c.w << " x " << c.h;
        air.Update(0.1f, 0.2f, 1.0f, 0.01f, 0.0f, 9.0f);
        m_pDevice->ClearCalls();
        air.Draw(nullptr);
        EXPECT_EQ(m_pDevice->CountCalls("DrawIndexedPrimitive"), 0u);
    }
    LogCapture log;
    AirRefraction noCorner(m_pManager, 4, 3, &m_First, nullptr, nullptr);
    EXPECT_FALSE(noCorner.IsValid());
    EXPECT_TRUE(log.Contains("Disabling air refraction"));
    // The largest grid 16-bit indices reach is built.
    AirRefraction largest(m_pManager, 256, 256, &m_First, &m_Second, nullptr);
    EXPECT_TRUE(largest.IsValid());
}

TEST_F(AirRefractionTest, WeightsAreTheShapesHeightsWithItsRowsReversed)
{
    // Heights 0..11 over 4 x 3: the highest point weighs 0, the lowest -1.
    AirRefraction air(m_pManager, 4, 3, &m_First, &m_Second, MakeShape(4, 12, Rising));
    ASSERT_TRUE(air.IsValid());
    for (unsigned j = 0; j < 3; ++j)
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_NEAR(air.GetWeight(i, j), (static_cast<float>((2 - j) * 4 + i) - 11.0f) / 11.0f, 1e-6f)
                << i << ", " << j;
    EXPECT_EQ(air.GetWeight(3, 0), 0.0f);
    EXPECT_EQ(air.GetWeight(0, 2), -1.0f);
}

TEST_F(AirRefractionTest, ASmallerOrFlatShapeLeavesPointsStill)
{
    LogCapture log;
    AirRefraction smaller(m_pManager, 4, 3, &m_First, &m_Second, MakeShape(4, 6, Rising));
    ASSERT_TRUE(smaller.IsValid());
    EXPECT_TRUE(log.Contains("WARNING"));
    // Mesh rows 0 and 1 are grid rows 2 and 1; grid row 0 has no vertex.
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(smaller.GetWeight(i, 0), 0.0f);
    EXPECT_EQ(smaller.GetWeight(0, 2), -1.0f);
    EXPECT_EQ(smaller.GetWeight(3, 1), 0.0f);

    AirRefraction flat(m_pManager, 4, 3, &m_First, &m_Second, MakeShape(4, 12, Flat));
    AirRefraction none(m_pManager, 4, 3, &m_First, &m_Second, nullptr);
    for (const AirRefraction* p : {&flat, &none})
        for (unsigned j = 0; j < 3; ++j)
            for (unsigned i = 0; i < 4; ++i)
                EXPECT_EQ(p->GetWeight(i, j), 0.0f);
}

TEST_F(AirRefractionTest, TheGridSpansTheCornersAndTheNoiseMovesOnlyWeightedPoints)
{
    AirRefraction air(m_pManager, 4, 3, &m_First, &m_Second, MakeShape(4, 12, Rising));
    ASSERT_TRUE(air.IsValid());
    EXPECT_EQ(air.GetVertexCount(), 12);
    EXPECT_EQ(air.GetIndexCount(), 36);
    const AirRefractionVertex* v = air.GetVertices();
    // Column i, row j at k = j * 4 + i; u = i / 4, v = j / 3.
    EXPECT_NEAR(v[0].x, -32.0f, 1e-5f);
    EXPECT_NEAR(v[0].z, -32.0f, 1e-5f);
    EXPECT_NEAR(v[11].x, 32.0f, 1e-5f);
    EXPECT_NEAR(v[11].z, 32.0f, 1e-5f);
    EXPECT_NEAR(v[6].u, 0.5f, 1e-6f);
    EXPECT_NEAR(v[6].v, 1.0f / 3.0f, 1e-6f);
    const WORD firstCell[6] = {0, 1, 4, 1, 5, 4};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(air.GetIndices()[k], firstCell[k]);

    // No amplitude: undistorted. With amplitude: the weight-0 point stays.
    air.Update(0.5f, 0.24f, 1.0f, 0.0f, 78.0f, 9.0f);
    EXPECT_NEAR(v[6].u, 0.5f, 1e-6f);
    float moved = 0.0f;
    for (int frame = 0; frame < 20; ++frame)
    {
        air.Update(0.13f, 0.24f, 1.0f, 0.05f, 0.0f, 9.0f);
        EXPECT_NEAR(v[3].u, 0.75f, 1e-6f); // column 3, row 0: the highest point
        EXPECT_NEAR(v[3].v, 0.0f, 1e-6f);
        moved += std::fabs(v[8].u - 0.0f) + std::fabs(v[8].v - 2.0f / 3.0f);
    }
    EXPECT_GT(moved, 0.01f);
}

TEST_F(AirRefractionTest, TheAirTextureIsLaidOverTheGridInOneDraw)
{
    AirRefraction air(m_pManager, 8, 8, &m_First, &m_Second, nullptr);
    ASSERT_TRUE(air.IsValid());
    IDirect3DTexture9* pAir = GraphicsTest::MakeSolidTexture(Device(), D3DCOLOR_XRGB(200, 120, 40));
    ASSERT_NE(pAir, nullptr);
    LookAtOrigin();
    m_pDevice->ClearCalls();
    BeginPicture(D3DCOLOR_XRGB(0, 0, 255));
    air.Draw(pAir);
    const std::vector<D3DCOLOR> picture = EndPicture();
    pAir->Release();
    EXPECT_EQ(m_pDevice->CountCalls("DrawIndexedPrimitive"), 1u);
    EXPECT_EQ(m_pManager->GetLevel(), 0);
    const D3DCOLOR centre = At(picture, 32, 32);
    EXPECT_NEAR(Red(centre), 200, 3);
    EXPECT_NEAR(Green(centre), 120, 3);
    EXPECT_NEAR(Blue(centre), 40, 3);
}
} // namespace
