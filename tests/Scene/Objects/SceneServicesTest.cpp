/*
 * Checks two engine services on their own: the reference count that deletes an object, and the
 * frustum test for points. The count is watched through a subclass whose destructor bumps a
 * counter in the test. The point test runs first on hand-made planes, then on planes a camera
 * derives from its placed view.
 */
#include "SceneTestSupport.h"

#include "Engine/Camera.h"
#include "Engine/GeometryTests.h"
#include "Engine/RefCounter.h"

#include <gtest/gtest.h>

namespace
{
class CCounted : public RefCounter
{
public:
    explicit CCounted(int* pDeleted) : m_pDeleted(pDeleted) {}
    ~CCounted() override { ++*m_pDeleted; }

private:
    int* m_pDeleted;
};

TEST(RefCounterTest, TheLastReleaseDeletesAndCopiesStartUncounted)
{
    int nDeleted = 0;
    CCounted* p = new CCounted(&nDeleted);
    EXPECT_EQ(p->GetRefCount(), 0);
    p->AddRef();
    p->AddRef();
    p->Release();
    EXPECT_EQ(nDeleted, 0);

    // The copy lives on the stack, so its count must not be released to zero: Release would then
    // delete memory that new never gave.
    CCounted copy(*p);
    EXPECT_EQ(copy.GetRefCount(), 0);
    copy.AddRef();
    copy = *p; // assignment keeps the target's own count
    EXPECT_EQ(copy.GetRefCount(), 1);

    p->Release();
    EXPECT_EQ(nDeleted, 1);
}

TEST(FrustumTest, PointsOnAPlaneAreInside)
{
    // The unit cube as six planes facing inwards.
    const D3DXPLANE planes[6] = {D3DXPLANE(1, 0, 0, 1), D3DXPLANE(-1, 0, 0, 1), D3DXPLANE(0, 1, 0, 1),
                                 D3DXPLANE(0, -1, 0, 1), D3DXPLANE(0, 0, 1, 1), D3DXPLANE(0, 0, -1, 1)};
    struct Case
    {
        D3DXVECTOR3 point;
        bool bInside;
    };
    for (const Case& c : {Case{D3DXVECTOR3(0, 0, 0), true}, Case{D3DXVECTOR3(1, 1, -1), true},
                          Case{D3DXVECTOR3(1.001f, 0, 0), false}, Case{D3DXVECTOR3(0, 0, -1.5f), false}})
        EXPECT_EQ(IsPointInFrustum(planes, c.point), c.bInside) << c.point.x << " " << c.point.y << " " << c.point.z;
}

TEST(FrustumTest, CameraPlanesHoldWhatTheCameraSees)
{
    Camera camera("Camera");
    const D3DXVECTOR3 eye(0, 0, -100), at(0, 0, 0), up(0, 1, 0);
    SceneTesting::PlaceCamera(camera, eye, at, up);
    const D3DXPLANE* pPlanes = camera.UpdateFrustumPlanes();
    EXPECT_TRUE(IsPointInFrustum(pPlanes, D3DXVECTOR3(0, 0, 0)));
    EXPECT_TRUE(IsPointInFrustum(pPlanes, D3DXVECTOR3(50, 0, 0))); // 90 degrees: 100 units away, 50 aside
    EXPECT_FALSE(IsPointInFrustum(pPlanes, D3DXVECTOR3(0, 0, -200)));  // behind the camera
    EXPECT_FALSE(IsPointInFrustum(pPlanes, D3DXVECTOR3(0, 0, -95)));   // nearer than the near plane
    EXPECT_FALSE(IsPointInFrustum(pPlanes, D3DXVECTOR3(0, 0, 10000))); // beyond the far plane
    EXPECT_FALSE(IsPointInFrustum(pPlanes, D3DXVECTOR3(0, 150, 0)));

    // The planes follow a changed view at the next call.
    const D3DXVECTOR3 eye2(0, 0, 100);
    SceneTesting::PlaceCamera(camera, eye2, at, up);
    pPlanes = camera.UpdateFrustumPlanes();
    // Now 300 units ahead of the eye, the same point that lay behind the first camera.
    EXPECT_TRUE(IsPointInFrustum(pPlanes, D3DXVECTOR3(0, 0, -200)));
}
} // namespace
