// Cameras: projections decoded from pack records, the field of view and its
// animation, views from the node or a target, and applying a camera to the
// real device: its matrices, the active camera and the frustum planes that
// culling reads. Node labels of the debug drawing are placed through it.
#include "SceneTestSupport.h"

#include "Engine/Camera.h"
#include "Engine/DebugInfo.h"
#include "Engine/GeometryTests.h"
#include "Engine/SceneObject.h"
#include "Engine/Timer.h"
#include "Harness/DeviceFixture.h"
#include "Harness/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SceneTesting;

namespace
{
const float kPi = 3.1415927f;

ScenePack::Camera MakeCameraRecord(const D3DXMATRIX& projection)
{
    ScenePack::Camera record;
    *record.mutable_object() = MakeObjectRecord("Camera01", {{0, Translation(0, 0, 0)}});
    SetRecordMatrix(record.mutable_projectionmatrix(), projection);
    return record;
}

TEST(CameraRecord, ProjectionsDecodeIntoTheirParts)
{
    D3DXMATRIX perspective, orthographic;
    D3DXMatrixPerspectiveFovLH(&perspective, 0.8f, 1.6f, 5.0f, 5000.0f);
    D3DXMatrixOrthoLH(&orthographic, 200.0f, 100.0f, 1.0f, 101.0f);
    struct Case
    {
        const char* name;
        D3DXMATRIX projection;
        bool bOrthographic;
        float fov, aspect, nearPlane, farPlane, width, height;
    };
    const Case kCases[] = {
        {"Perspective", perspective, false, 0.8f, 1.6f, 5.0f, 5000.0f, 0.0f, 0.0f},
        {"Orthographic", orthographic, true, 2.0f * std::atan(50.0f), 2.0f, 1.0f, 101.0f, 200.0f, 100.0f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Camera camera(MakeCameraRecord(c.projection));
        EXPECT_EQ(camera.GetName(), "Camera01");
        EXPECT_EQ(camera.GetType(), ObjectType::Camera);
        EXPECT_EQ(camera.IsOrthographic(), c.bOrthographic);
        EXPECT_NEAR(camera.GetFov(), c.fov, 1e-5f);
        EXPECT_NEAR(camera.GetAspect(), c.aspect, 1e-5f);
        EXPECT_NEAR(camera.GetNear(), c.nearPlane, 1e-2f);
        EXPECT_NEAR(camera.GetFar(), c.farPlane, 1.0f);
        EXPECT_NEAR(camera.GetOrthoWidth(), c.width, 1e-3f);
        EXPECT_NEAR(camera.GetOrthoHeight(), c.height, 1e-3f);
        // Rebuilt from the decoded parts, the projection is the record's.
        ExpectMatrixNear(camera.GetProjectionMatrix(), c.projection, 1e-3f);
    }

    ScenePack::Camera broken = MakeCameraRecord(perspective);
    broken.mutable_projectionmatrix()->mutable_values()->RemoveLast();
    LogCapture log;
    Camera camera(broken);
    EXPECT_TRUE(log.HasLine("Warning: camera Camera01 has a projection of 15 values, 16 expected; defaults used"))
        << log.Text();
    EXPECT_FLOAT_EQ(camera.GetFov(), Camera::DefaultFov);
    EXPECT_FLOAT_EQ(camera.GetAspect(), Camera::DefaultAspect);
}

TEST(CameraProjection, WideScreensKeepTheHorizontalAngleOfFourByThree)
{
    Camera camera("Camera");
    camera.SetFov(kPi / 2);
    camera.SetKeepHorizontalFov(true);
    camera.SetAspect(16.0f / 9.0f);
    // Vertical angle 2 atan(0.75): the projection's y scale is 1 / 0.75.
    EXPECT_NEAR(camera.GetProjectionMatrix()._22, 1.0f / 0.75f, 1e-4f);
    camera.SetAspect(4.0f / 3.0f);
    EXPECT_NEAR(camera.GetProjectionMatrix()._22, 1.0f, 1e-5f);

    camera.SetDefaultNear();
    camera.SetDefaultFar();
    EXPECT_EQ(camera.GetNear(), 100.0f);
    EXPECT_EQ(camera.GetFar(), 260000.0f);
}

TEST(CameraProjection, FieldOfViewEasesToItsTarget)
{
    GetGlobalTimer()->SetTime(0.0f);
    Camera camera("Camera");
    camera.SetFov(1.5f);
    camera.AnimateFov(1.0f, 2.0f);
    struct Case
    {
        float time, fov;
    };
    for (const Case& c : {Case{0.0f, 1.5f}, Case{1.0f, 1.25f}, Case{2.0f, 1.0f}, Case{3.0f, 1.0f}})
    {
        GetGlobalTimer()->SetTime(c.time);
        camera.UpdateView();
        EXPECT_NEAR(camera.GetFov(), c.fov, 1e-4f) << c.time;
    }
    camera.AnimateFov(0.7f, 0.0f);
    EXPECT_FLOAT_EQ(camera.GetFov(), 0.7f);
}

TEST(CameraView, TargetsHeightsAndAngles)
{
    Camera camera("Camera");
    PlaceCamera(camera, D3DXVECTOR3(0, 0, -100), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
    ExpectVectorNear(camera.GetDirection(), D3DXVECTOR3(0, 0, 1));
    ExpectVectorNear(camera.GetUpVector(), D3DXVECTOR3(0, 1, 0));
    ExpectVectorNear(camera.GetRightVector(), D3DXVECTOR3(1, 0, 0));
    ExpectVectorNear(camera.GetPickRay(0.5f, 0.5f), D3DXVECTOR3(0, 0, 1));
    ExpectVectorNear(camera.GetPickRay(1.0f, 0.5f), D3DXVECTOR3(0.8f, 0, 0.6f), 1e-3f); // the 4:3 picture's edge

    // A target is looked at from wherever the node stands.
    const D3DXVECTOR3 target(30, -40, 20);
    for (int i = 0; i < 2; ++i)
    {
        Object marker("Marker");
        marker.SetWorldMatrix(Translation(target.x, target.y, target.z));
        if (i == 0)
            camera.SetTargetPoint(target);
        else
            camera.SetTargetObject(&marker);
        ExpectVectorNear(*camera.GetTargetPosition(), target);
        camera.UpdateView();
        D3DXVECTOR3 seen;
        D3DXVec3TransformCoord(&seen, &target, &camera.GetViewMatrix());
        EXPECT_NEAR(seen.x, 0.0f, 1e-3f);
        EXPECT_NEAR(seen.y, 0.0f, 1e-3f);
        EXPECT_GT(seen.z, 0.0f);
        camera.ClearTarget();
    }
    ExpectVectorNear(*camera.GetTargetPosition(), D3DXVECTOR3(0, 0, 0));

    // A held height stays while the node moves, and again at the next hold.
    camera.GetWorldMatrix()._43 = 50;
    camera.HoldHeight();
    camera.UpdateView();
    camera.GetWorldMatrix()._43 = 80;
    camera.UpdateView();
    EXPECT_EQ(camera.GetWorldMatrix()._43, 50.0f);
    camera.ReleaseHeight();
    camera.GetWorldMatrix()._43 = 80;
    camera.UpdateView();
    EXPECT_EQ(camera.GetWorldMatrix()._43, 80.0f);
    camera.HoldHeight();
    camera.UpdateView();
    EXPECT_EQ(camera.GetWorldMatrix()._43, 50.0f);
    camera.ReleaseHeight();

    // Positions swap y and z both ways when asked.
    Object root("Root");
    root.AddChild(&camera);
    camera.SetSwapYZ(true);
    camera.SetPosition(D3DXVECTOR3(1, 2, 3));
    ExpectVectorNear(*camera.GetLocalPosition(), D3DXVECTOR3(1, 3, 2));
    root.UpdateHierarchy();
    ExpectVectorNear(*camera.GetPosition(), D3DXVECTOR3(1, 2, 3));

    float x, y, z;
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, 0.4f);
    camera.SetWorldMatrix(turn);
    EXPECT_TRUE(camera.GetEulerAngles(&x, &y, &z));
    EXPECT_NEAR(y, -0.4f, 1e-5f);
    EXPECT_NEAR(x, 0.0f, 1e-5f);
    camera.SetWorldMatrix(D3DXMATRIX(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1)); // straight up
    EXPECT_FALSE(camera.GetEulerAngles(&x, &y, &z));
    EXPECT_FLOAT_EQ(y, kPi / 2);
    EXPECT_EQ(z, 0.0f);

    Camera copy(camera, "Copy");
    EXPECT_EQ(copy.GetName(), "Copy");
    EXPECT_EQ(copy.GetParent(), &root);
    EXPECT_EQ(copy.GetFov(), camera.GetFov());
    ExpectMatrixNear(copy.GetProjectionMatrix(), camera.GetProjectionMatrix());
}

// The global camera pointers are read every frame until another camera is
// chosen: one that points to a camera being destroyed is cleared with it, one
// that points to another camera stays.
TEST(CameraLifetime, ACameraTakesTheGlobalsPointingToItAlong)
{
    Camera* const pNone = nullptr;
    Camera kept("Kept");
    for (const bool bPointToGone : {true, false})
    {
        {
            Camera gone("Gone");
            Camera* pTarget = bPointToGone ? &gone : &kept;
            g_pActiveCamera = g_pSceneCamera = g_pModifierCamera = pTarget;
            g_pActiveMapCamera = g_pEnvironmentMapCamera = g_pProjectionMapCamera = g_pTextureProjector = pTarget;
        }
        Camera* const pExpected = bPointToGone ? pNone : &kept;
        CMapCamera* const pExpectedMap = pExpected;
        EXPECT_EQ(g_pActiveCamera, pExpected);
        EXPECT_EQ(g_pSceneCamera, pExpected);
        EXPECT_EQ(g_pModifierCamera, pExpected);
        EXPECT_EQ(g_pActiveMapCamera, pExpectedMap);
        EXPECT_EQ(g_pEnvironmentMapCamera, pExpectedMap);
        EXPECT_EQ(g_pProjectionMapCamera, pExpectedMap);
        EXPECT_EQ(g_pTextureProjector, pExpectedMap);
    }
    g_pActiveCamera = g_pSceneCamera = g_pModifierCamera = nullptr;
    g_pActiveMapCamera = g_pEnvironmentMapCamera = g_pProjectionMapCamera = g_pTextureProjector = nullptr;
}

typedef GraphicsTest::TDeviceFixture<256> CameraApplyTest;

TEST_F(CameraApplyTest, ApplyingSetsTheDeviceTheActiveCameraAndThePlanes)
{
    Camera camera("Camera");
    camera.SetAspect(1.0f);
    PlaceCamera(camera, D3DXVECTOR3(0, 0, -100), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
    camera.Apply(nullptr);
    EXPECT_EQ(g_pActiveCamera, &camera);
    EXPECT_EQ(GetActiveCamera(), &camera);

    D3DMATRIX onDevice;
    ASSERT_EQ(s_pReal->Device()->GetTransform(D3DTS_VIEW, &onDevice), D3D_OK);
    ExpectMatrixNear(D3DXMATRIX(onDevice), camera.GetViewMatrix());
    ASSERT_EQ(s_pReal->Device()->GetTransform(D3DTS_PROJECTION, &onDevice), D3D_OK);
    ExpectMatrixNear(D3DXMATRIX(onDevice), camera.GetProjectionMatrix());
    ExpectMatrixNear(*static_cast<D3DXMATRIX*>(m_pManager->GetTransform(D3DTS_VIEW)), camera.GetViewMatrix());

    // The view reaches 100 units ahead with 90 degrees: inside are points up
    // to 100 aside at the origin; behind the camera the near plane is negative.
    struct Case
    {
        D3DXVECTOR3 point;
        bool bInside;
    };
    const Case kCases[] = {
        {D3DXVECTOR3(0, 0, 0), true},        {D3DXVECTOR3(99, -99, 0), true},
        {D3DXVECTOR3(0, 0, 9800), true},     {D3DXVECTOR3(101, 0, 0), false},
        {D3DXVECTOR3(0, -101, 0), false},    {D3DXVECTOR3(0, 0, -95), false},
        {D3DXVECTOR3(0, 0, 10000), false},   {D3DXVECTOR3(0, 0, -200), false},
    };
    const D3DXPLANE* pPlanes = GetFrustumPlanes();
    for (const Case& c : kCases)
        EXPECT_EQ(IsPointInFrustum(pPlanes, c.point), c.bInside) << c.point.x << " " << c.point.y << " " << c.point.z;
    const D3DXPLANE& nearPlane = pPlanes[4];
    EXPECT_LT(nearPlane.c * -200.0f + nearPlane.d, 0.0f); // (0, 0, -200)

    // The planes of the camera itself follow a new view at once; the global
    // ones wait for the next Apply.
    PlaceCamera(camera, D3DXVECTOR3(0, 0, 100), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
    EXPECT_TRUE(IsPointInFrustum(camera.UpdateFrustumPlanes(), D3DXVECTOR3(0, 0, -200)));
    EXPECT_FALSE(IsPointInFrustum(GetFrustumPlanes(), D3DXVECTOR3(0, 0, -200)));
    g_pActiveCamera = nullptr;
}

TEST_F(CameraApplyTest, NodeLabelsStandAtTheNodeOrOnTheBorderTowardsIt)
{
    // Looking along +x with z up; +y is to the right of the picture.
    Camera camera("Camera");
    camera.SetAspect(1.0f);
    PlaceCamera(camera, D3DXVECTOR3(-100, 0, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    camera.Apply(nullptr);
    CDebugInfo* pDebug = CDebugInfo::GetInstance();

    Object root("Root"), node("Label");
    root.AddChild(&node);
    node.SetShowDebugInfo(true);
    root.UpdateHierarchy();
    node.UpdateHierarchy();
    const std::list<CachedText::Run>& runs = pDebug->GetImmediateText().GetRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().m_Text, "Label");
    EXPECT_NEAR(runs.front().m_fX, 128.5f, 1.01f);
    EXPECT_NEAR(runs.front().m_fY, 128.5f, 1.01f);
    EXPECT_EQ(runs.front().m_Colour, D3DXCOLOR(1, 1, 1, 1));

    // Far to the right: pinned to the right border at the height of the
    // picture's edge in the node's direction.
    node.SetLocalMatrix(Translation(0, 1000, 0));
    root.UpdateHierarchy();
    node.UpdateHierarchy();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs.front().m_fX, 256.5f - pDebug->GetTextWidth("Label"), 1.01f);
    EXPECT_NEAR(runs.front().m_fY, 128.5f, 1.01f);
    EXPECT_EQ(runs.front().m_Colour, D3DXCOLOR(1, 0.7f, 0.7f, 1));
    // Its texts hold buffers of this test's state cache.
    CDebugInfo::DestroyInstance();
    g_pActiveCamera = nullptr;
}
} // namespace
