// Texture maps: the frame shown over positive, negative (delayed) and
// wrapping clock times, texture-coordinate animation matrices, what changed,
// and the environment and projection maps with cameras that give only their
// views. Frames and cubes are real textures of the test device.
#include "Engine/TexMap.h"
#include "Engine/Timer.h"
#include "Harness/DeviceFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const float kPi = 3.1415927f;

// A camera as the maps see it: a view, and how often it was brought up to
// date.
class CViewOnly : public CMapCamera
{
public:
    explicit CViewOnly(const D3DXMATRIX& view) : m_View(view) {}
    void UpdateView() override { ++m_nUpdates; }
    const D3DXMATRIX& GetViewMatrix() const override { return m_View; }
    const D3DXVECTOR3* GetPosition() override { return &m_Position; }

    D3DXMATRIX m_View;
    D3DXVECTOR3 m_Position = D3DXVECTOR3(0, 0, 0);
    int m_nUpdates = 0;
};

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-4f) << "row " << r << " column " << c;
}

class TexMapTest : public GraphicsTest::TDeviceFixture<64>
{
protected:
    void SetUp() override
    {
        TDeviceFixture::SetUp();
        At(0.0f);
        for (IDirect3DTexture9*& pFrame : m_Frames)
            ASSERT_EQ(s_pReal->Device()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pFrame,
                                                       nullptr),
                      D3D_OK);
        ASSERT_EQ(s_pReal->Device()->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_pCube, nullptr),
                  D3D_OK);
    }
    void TearDown() override
    {
        for (IDirect3DTexture9* pFrame : m_Frames)
            pFrame->Release();
        m_pCube->Release();
        g_pEnvironmentMapCamera = g_pProjectionMapCamera = g_pTextureProjector = nullptr;
        TDeviceFixture::TearDown();
    }

    static void At(float seconds) { GetGlobalTimer()->SetTime(seconds); }

    void AddFrames(Map& map)
    {
        for (IDirect3DTexture9* pFrame : m_Frames)
            map.AddTexture(pFrame);
    }

    // Reference count of the cube, read without changing it.
    ULONG CubeReferences()
    {
        m_pCube->AddRef();
        return m_pCube->Release();
    }

    IDirect3DTexture9* m_Frames[3] = {};
    IDirect3DCubeTexture9* m_pCube = nullptr;
};

TEST_F(TexMapTest, FramesFollowTheClockThroughDelaysAndWraps)
{
    struct Case
    {
        const char* name;
        float rate, delay;
        std::vector<std::pair<float, int>> frames; // global time, frame shown
    };
    const Case kCases[] = {
        {"TwoPerSecond", 2.0f, 0.0f, {{0.0f, 0}, {0.5f, 1}, {1.0f, 2}, {1.5f, 0}, {2.25f, 1}}},
        // A delay runs the clock from below 0: the frames keep their order
        // through it instead of sticking where the time passes 0.
        {"Delayed", 1.0f, 1.5f, {{0.0f, 1}, {0.5f, 2}, {1.0f, 2}, {1.5f, 0}, {2.5f, 1}, {3.5f, 2}}},
        {"LongDelay", 2.0f, 100.25f, {{0.0f, 0}, {0.25f, 1}, {0.75f, 2}, {100.25f, 0}}},
        {"LongRun", 30.0f, 0.0f, {{1000.05f, 1}, {1000.12f, 0}}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        At(0.0f);
        DiffuseMap map;
        AddFrames(map);
        map.SetFrameRate(c.rate);
        map.SetFrameDelay(c.delay);
        for (const auto& frame : c.frames)
        {
            At(frame.first);
            EXPECT_EQ(map.GetFrameIndex(), frame.second) << frame.first;
            EXPECT_EQ(map.GetTexture(), m_Frames[frame.second]) << frame.first;
        }
    }
}

TEST_F(TexMapTest, FixedFramesRatesAndEmptyMaps)
{
    DiffuseMap map;
    EXPECT_EQ(map.GetTexture(), nullptr);
    EXPECT_EQ(map.GetTextureArray(), nullptr);
    AddFrames(map);
    EXPECT_EQ(map.GetTextureArray()[2], m_Frames[2]);
    EXPECT_EQ(map.GetFrameIndex(), 0); // no rate: the first frame

    map.SetFixedFrame(5);
    EXPECT_EQ(map.GetFrameIndex(), 5);
    EXPECT_EQ(map.GetTexture(), nullptr);
    map.SetFixedFrame(1);
    EXPECT_EQ(map.GetTexture(), m_Frames[1]);
    map.SetFixedFrame(-1);

    // A changed rate carries on from the frame it had reached.
    map.SetFrameRate(2.0f);
    At(1.25f); // 2.5 frames
    EXPECT_EQ(map.GetFrameIndex(), 2);
    map.ChangeFrameRate(4.0f);
    EXPECT_EQ(map.GetFrameIndex(), 2);
    At(1.5f); // 2.5 + 1 frames
    EXPECT_EQ(map.GetFrameIndex(), 0);

    map.ClearTextures();
    EXPECT_EQ(map.GetFrameIndex(), 0);
    EXPECT_EQ(map.GetTexture(), nullptr);
}

TEST_F(TexMapTest, CoordinateAnimationsTurnScrollAndScale)
{
    DiffuseMap still;
    AddFrames(still);
    still.Update(nullptr, 0);
    ExpectMatrixNear(*still.GetTransformMatrix(), Identity());
    EXPECT_EQ(still.GetTextureTransformFlags(), D3DTTFF_DISABLE);

    // Half a turn about the middle after one second: (0, 0) goes to (1, 1)
    // and (1, 0) to (0, 1); the translation stands in the third row.
    DiffuseMap turning;
    AddFrames(turning);
    MapAnimation spin;
    spin.m_fRotationSpeed = kPi;
    spin.m_fCentreU = spin.m_fCentreV = 0.5f;
    turning.SetTransformAnimation(spin, 0.0f);
    At(1.0f);
    turning.Update(nullptr, 0);
    const D3DXMATRIX& m = *turning.GetTransformMatrix();
    EXPECT_NEAR(m._31, 1.0f, 1e-5f);
    EXPECT_NEAR(m._32, 1.0f, 1e-5f);
    EXPECT_NEAR(m._11 + m._31, 0.0f, 1e-5f);
    EXPECT_NEAR(m._12 + m._32, 1.0f, 1e-5f);
    EXPECT_EQ(turning.GetTextureTransformFlags(), D3DTTFF_COUNT2);

    // Scrolling from a later start time, on top of a fixed offset and scale.
    DiffuseMap scrolling;
    AddFrames(scrolling);
    MapAnimation scroll;
    scroll.m_fScrollU = 0.1f;
    scroll.m_fScrollV = 0.2f;
    scroll.m_fScaleU = 3.0f;
    scrolling.SetTransformAnimation(ScaleMapAnimation(scroll, 2.0f), 1.0f); // at 0.2 and 0.4 per second
    scrolling.SetTransformOffset(1.0f, 0.0f);
    scrolling.SetTransformScale(2.0f, 1.0f);
    At(2.0f); // two seconds of animation
    scrolling.Update(nullptr, 0);
    ExpectMatrixNear(*scrolling.GetTransformMatrix(),
                     D3DXMATRIX(6, 0, 0, 0, 0, 1, 0, 0, 1.4f, 0.8f, 0, 0, 1.4f, 0.8f, 0, 1));
    EXPECT_FLOAT_EQ(scrolling.GetTransformAnimation().m_fScrollU, 0.2f);
    EXPECT_FLOAT_EQ(scrolling.GetTransformAnimation().m_fScaleU, 3.0f);

    // An animation on a map without frames does nothing.
    DiffuseMap empty;
    empty.SetTransformAnimation(spin, 0.0f);
    empty.Update(nullptr, 0);
    ExpectMatrixNear(*empty.GetTransformMatrix(), Identity());
    EXPECT_EQ(empty.GetTextureTransformFlags(), D3DTTFF_DISABLE);
}

TEST_F(TexMapTest, ChangesAreReportedOnceUnlessFramesAnimate)
{
    LightMap map;
    EXPECT_FALSE(map.HasChanged());
    AddFrames(map);
    EXPECT_TRUE(map.HasChanged());
    EXPECT_FALSE(map.HasChanged());
    map.SetAddressModes(D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR);
    EXPECT_EQ(map.GetAddressV(), D3DTADDRESS_MIRROR);
    EXPECT_TRUE(map.HasChanged());
    map.SetTexCoordChannel(2);
    map.ResetTexCoordIndex();
    EXPECT_EQ(map.GetTexCoordIndex(), 0);
    EXPECT_TRUE(map.HasChanged());
    map.SetFrameRate(5.0f);
    EXPECT_TRUE(map.HasChanged());
    EXPECT_TRUE(map.HasChanged());

    // The kinds and the diffuse maps' opacity.
    DiffuseMap diffuse;
    DiffuseAlphaMap diffuseAlpha;
    AlphaMap alpha;
    EnvironmentMap environment;
    ProjectionMap projection;
    EXPECT_EQ(diffuse.GetKind(), MapId::Diffuse);
    EXPECT_EQ(diffuseAlpha.GetKind(), MapId::DiffuseAlpha);
    EXPECT_EQ(alpha.GetKind(), MapId::Alpha);
    EXPECT_EQ(map.GetKind(), MapId::Light);
    EXPECT_EQ(environment.GetKind(), MapId::Environment);
    EXPECT_EQ(projection.GetKind(), MapId::Projection);
    EXPECT_EQ(projection.GetOpacity(), 255);
    projection.SetOpacity(128);
    EXPECT_EQ(projection.GetOpacity(), 128);
}

TEST_F(TexMapTest, CopiesCarryFramesAnimationAndClocks)
{
    DiffuseMap source;
    source.SetName("Pack/Lava01.dds");
    AddFrames(source);
    source.SetFrameRate(2.0f);
    MapNoiseAnimation noise;
    noise.m_fAmplitudeX = 0.3f;
    source.SetTransformParams(noise);
    At(0.5f);
    DiffuseMap copy(source);
    DiffuseMap assigned;
    assigned = source;
    for (Map* pMap : {static_cast<Map*>(&copy), static_cast<Map*>(&assigned)})
    {
        EXPECT_EQ(pMap->GetName(), "Pack/Lava01.dds");
        EXPECT_TRUE(pMap->HasTransformParams());
        EXPECT_FLOAT_EQ(pMap->GetTransformParams().m_fAmplitudeX, 0.3f);
        EXPECT_EQ(pMap->GetFrameIndex(), 1);
    }
    At(1.0f);
    EXPECT_EQ(copy.GetFrameIndex(), source.GetFrameIndex());
    EXPECT_EQ(assigned.GetFrameIndex(), 2);
    for (const float offset : noise.m_Offsets)
    {
        EXPECT_GE(offset, 0.0f);
        EXPECT_LE(offset, 1000.0f);
    }
}

TEST_F(TexMapTest, EnvironmentMapsTurnTheirCubeByTheCamerasView)
{
    EnvironmentMap sphere;
    AddFrames(sphere);
    EXPECT_EQ(sphere.GetTexCoordIndex(), D3DTSS_TCI_CAMERASPACENORMAL);
    EXPECT_EQ(sphere.GetTextureTransformFlags(), D3DTTFF_COUNT2);
    EXPECT_EQ(sphere.GetTexture(), m_Frames[0]);
    sphere.Update(nullptr, 0);
    ExpectMatrixNear(*sphere.GetTransformMatrix(),
                     D3DXMATRIX(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1));
    EXPECT_TRUE(sphere.HasChanged());

    const ULONG before = CubeReferences();
    {
        EnvironmentMap cube;
        cube.SetCubeTexture(m_pCube);
        EXPECT_TRUE(cube.IsCubeComplete());
        EXPECT_EQ(CubeReferences(), before + 1);
        EXPECT_EQ(cube.GetTexture(), m_pCube);
        EXPECT_EQ(cube.GetTexCoordIndex(), D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
        EXPECT_EQ(cube.GetTextureTransformFlags(), D3DTTFF_COUNT3);

        // Without a camera the matrix stays; with one it is the view's turn
        // undone, then carried into the cube's frame.
        cube.Update(nullptr, 0);
        cube.HasChanged();
        ExpectMatrixNear(*cube.GetTransformMatrix(), Identity());
        EXPECT_FALSE(cube.HasChanged());
        D3DXMATRIX turn, move, view;
        D3DXMatrixRotationZ(&turn, 0.3f);
        D3DXMatrixTranslation(&move, 5, 6, 7);
        view = turn * move;
        CViewOnly camera(view);
        g_pEnvironmentMapCamera = &camera;
        cube.Update(nullptr, 0);
        D3DXMATRIX back, down, flip;
        D3DXMatrixRotationZ(&back, -0.3f);
        D3DXMatrixRotationX(&down, -kPi / 2);
        D3DXMatrixScaling(&flip, 1, 1, -1);
        ExpectMatrixNear(*cube.GetTransformMatrix(), back * down * flip);
        EXPECT_TRUE(cube.HasChanged());

        // A copy holds its own reference and builds no faces.
        EnvironmentMap copy(cube);
        EXPECT_EQ(CubeReferences(), before + 2);
        EXPECT_FALSE(copy.IsCubeComplete());
        EnvironmentMap assigned;
        assigned = copy;
        EXPECT_EQ(CubeReferences(), before + 3);
        // Replacing the cube lets the old one go.
        assigned.SetCubeTexture(nullptr);
        EXPECT_EQ(CubeReferences(), before + 2);
    }
    EXPECT_EQ(CubeReferences(), before);
}

TEST_F(TexMapTest, ProjectionMapsProjectOnlyWithBothCameras)
{
    ProjectionMap map;
    AddFrames(map);
    D3DXMATRIX moved;
    D3DXMatrixTranslation(&moved, 0, 0, 10);
    CViewOnly viewer(moved), projector(Identity());
    g_pProjectionMapCamera = &viewer;
    map.Update(nullptr, 0);
    ExpectMatrixNear(*map.GetTransformMatrix(), Identity());
    EXPECT_EQ(viewer.m_nUpdates, 0);

    g_pTextureProjector = &projector;
    map.SetProjectorSize(512.0f, 256.0f);
    map.Update(nullptr, 0);
    EXPECT_EQ(viewer.m_nUpdates, 1);
    EXPECT_EQ(projector.m_nUpdates, 1);
    // Back from the viewer's view into the world (10 back along z), into the
    // projector's view, then onto the texture from its middle.
    ExpectMatrixNear(*map.GetTransformMatrix(), D3DXMATRIX(0.5f / 512, 0, 0, 0, 0, -0.5f / 256, 0, 0, 0, 0, 1, 0,
                                                           0.5f, 0.5f, -10, 1));
}
} // namespace
