// Vertex-frame animation: the key search at chosen play times, loops, timed
// events, and the device meshes blended between key frames. The global clock
// moves only when a test sets it, so every play time is exact.
#include "MeshTestSupport.h"

#include "Engine/BufferManager.h"
#include "Engine/GeomObject.h"
#include "Engine/Mesh.h"
#include "Engine/MeshAnimation.h"
#include "Engine/Timer.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/RecordingDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace MeshTesting;

namespace
{
// Checks vertex-frame animation first on MeshAnimation alone and then through GeomObject, which
// blends the vertices of its key frames into mesh 0 and fires timed events. Each test starts
// playback with the clock at 0, moves the clock with this helper and then evaluates or updates, so
// the outcome depends only on the times set. The clock, the buffer managers and the device state
// manager are shared by the whole process, and the fixture therefore resets or removes them around
// each test.
void At(float seconds)
{
    GetGlobalTimer()->SetTime(seconds);
}

struct Sample
{
    int frame;
    float fraction;
    float time;
};

Sample Evaluate(MeshAnimation& animation)
{
    // No expected result is -1, so an output that Evaluate leaves unwritten is noticed.
    Sample s = {-1, -1.0f, -1.0f};
    animation.Evaluate(&s.frame, &s.fraction, &s.time);
    return s;
}

MeshAnimation WithKeys(const std::vector<float>& keys)
{
    MeshAnimation animation;
    for (float key : keys)
        animation.AddKeyTime(key);
    return animation;
}

// Works for any vertex format that begins with its position, since it steps by the mesh's own
// stride and copies only the first three floats.
D3DXVECTOR3 VertexPosition(const Mesh& mesh, UINT vertex)
{
    D3DXVECTOR3 p;
    std::memcpy(&p, mesh.GetManagedVertexBuffer()->GetData(false) + vertex * mesh.GetStride(), sizeof(p));
    return p;
}

class MeshAnimationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GraphicsTest::FreshStateManager(&m_Device);
        At(0.0f);
    }
    void TearDown() override
    {
        CVertexBufferManager::DestroyInstance();
        CIndexBufferManager::DestroyInstance();
        // m_Device goes away with the fixture, so a state manager set up on it must not stay
        // behind for the next test.
        CDeviceStateManager::SetInstance(nullptr);
    }

    TestHarness::CRecordingDevice m_Device;
    CFakeScene m_Scene;
};
} // namespace

TEST_F(MeshAnimationTest, KeySearchFindsThePairAroundThePlayTime)
{
    struct Case
    {
        const char* name;
        std::vector<float> keys;
        float time;
        int frame;
        float fraction;
    };
    // The fraction is (time - key) / (next key - key): WalksUp gives (1.5 - 0.1) / (2 - 0.1). At
    // or past the last key the answer is the last pair with fraction 1, never the last key as a
    // frame of its own, so frame + 1 is a valid key too.
    const Case kCases[] = {
        {"FirstPair", {0, 1, 2}, 0.5f, 0, 0.5f},
        {"SecondPair", {0, 1, 2}, 1.25f, 1, 0.25f},
        {"LastKey", {0, 1, 2}, 2.0f, 1, 1.0f},
        {"PastTheLastKey", {0, 1, 2}, 2.25f, 1, 1.0f},
        // Uneven keys: the estimate lands on a key and the search walks
        // up or down from it.
        {"WalksUp", {0, 0.1f, 2}, 1.5f, 1, 1.4f / 1.9f},
        {"WalksDown", {0, 1.9f, 2}, 1.0f, 0, 1.0f / 1.9f},
        // Keys that span no time give the first frame, not a division by 0.
        {"NoSpan", {1, 1}, 0.5f, 0, 0.0f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        MeshAnimation animation = WithKeys(c.keys);
        At(0.0f);
        // The range ends at 2.5, after the last key, so that 2.25 is still within the first pass
        // and does not wrap. A loop count of -1 repeats without end.
        animation.Play(0.0f, 2.5f, 0.0f, 1.0f, -1, false);
        ASSERT_TRUE(animation.IsPlaying());
        At(c.time);
        const Sample s = Evaluate(animation);
        EXPECT_EQ(s.frame, c.frame);
        EXPECT_NEAR(s.fraction, c.fraction, 1e-5f);
        EXPECT_FLOAT_EQ(s.time, c.time);
    }

    // One key, an empty or reversed range: nothing to play.
    MeshAnimation single = WithKeys({0});
    single.Play(0.0f, 1.0f, 0.0f, 1.0f, -1, false);
    EXPECT_FALSE(single.IsPlaying());
    MeshAnimation pair = WithKeys({0, 1});
    pair.Play(1.0f, 1.0f, 0.0f, 1.0f, -1, false);
    pair.Play(1.0f, 0.5f, 0.0f, 1.0f, -1, false);
    EXPECT_FALSE(pair.IsPlaying());
    // Evaluating an animation that never started is allowed and gives frame 0.
    EXPECT_EQ(Evaluate(pair).frame, 0);
}

TEST_F(MeshAnimationTest, LoopsEndAtTheEndOrTheStart)
{
    struct Case
    {
        const char* name;
        int loops;
        bool bResetAtEnd;
        float clock;
        bool bPlaying;
        float time;
    };
    // Two passes over a range of 1 s are used up at clock 2.0. The time then rests at the end of
    // the range, or at its start with bResetAtEnd, while an endless loop keeps only the remainder:
    // 5.25 becomes 0.25.
    const Case kCases[] = {
        {"SecondPass", 2, false, 1.5f, true, 0.5f},
        {"UsedUp", 2, false, 2.0f, false, 1.0f},
        {"UsedUpReset", 2, true, 2.0f, false, 0.0f},
        {"Forever", -1, false, 5.25f, true, 0.25f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        MeshAnimation animation = WithKeys({0, 1});
        At(0.0f);
        animation.Play(0.0f, 1.0f, 0.0f, 1.0f, c.loops, c.bResetAtEnd);
        At(c.clock);
        const Sample s = Evaluate(animation);
        EXPECT_EQ(animation.IsPlaying(), c.bPlaying);
        EXPECT_FLOAT_EQ(s.time, c.time);
    }
}

TEST_F(MeshAnimationTest, ObjectBlendsItsMeshesAndFiresItsEvents)
{
    // Key frames at 0, 1 and 2 s: quads of half-size 1, 3 and 5.
    GeomObject object(MakeObject("Flame", {{QuadMesh(-1, -1, 1, 1)}, {QuadMesh(-3, -3, 3, 3)}, {QuadMesh(-5, -5, 5, 5)}}),
                      &m_Scene);
    std::vector<std::pair<int, float>> fired;
    auto record = [&](int nParam, GeomObject* pObject, float time) {
        EXPECT_EQ(pObject, &object);
        fired.emplace_back(nParam, time);
    };
    // Event times are in seconds, unlike the milliseconds of PlayMeshAnimation, and need not be
    // added in order of time.
    object.AddMeshEvent(0.5f, record, 7);
    object.AddMeshEvent(1.95f, record, 8);
    object.AddMeshEvent(1.0f, record, 9);
    object.AddMeshEvent(0.75f, MeshEventCallback(), 10); // nothing to call: skipped
    object.AddMeshEvent(3.0f, record, 11);               // outside the range
    object.PlayMeshAnimation(0, 2000, 0, 1.0f, -1, false);
    ASSERT_TRUE(object.IsMeshAnimationPlaying());
    // Blended vertices are written into this mesh's buffer while it plays, which is what dynamic
    // usage is meant for.
    EXPECT_EQ(object.GetMesh(0)->GetVertexBufferUsage(), static_cast<DWORD>(D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC));

    struct Step
    {
        float clock;
        float corner; // x of vertex 3
        std::vector<std::pair<int, float>> fired;
    };
    // The corner grows by 2 per second, as 1 + 2 * time: 1.9 s gives 4.8, and 2.1 s wraps to 0.1 s
    // and gives 1.2. An event due exactly at the new time fires at once and is not repeated by the
    // next step. It is handed the play time of the update, not its own: event 8 is due at 1.95 and
    // receives 0.1.
    const Step kSteps[] = {
        {0.25f, 1.5f, {}},
        {0.5f, 2.0f, {{7, 0.5f}}},
        {1.0f, 3.0f, {{9, 1.0f}}},
        {1.5f, 4.0f, {}},
        {1.9f, 4.8f, {}},
        // The play time wraps from 1.9 to 0.1, passing 1.95.
        {2.1f, 1.2f, {{8, 0.1f}}},
    };
    for (const Step& step : kSteps)
    {
        SCOPED_TRACE(step.clock);
        fired.clear();
        At(step.clock);
        // The step to 1.0 passes the event at 0.75 that has no callback; it must not be called.
        EXPECT_NO_THROW(object.UpdateMeshAnimation());
        EXPECT_EQ(fired.size(), step.fired.size());
        for (size_t i = 0; i < std::min(fired.size(), step.fired.size()); ++i)
        {
            EXPECT_EQ(fired[i].first, step.fired[i].first);
            EXPECT_NEAR(fired[i].second, step.fired[i].second, 1e-5f);
        }
        EXPECT_NEAR(VertexPosition(*object.GetMesh(0), 3).x, step.corner, 1e-5f);
        EXPECT_NEAR(VertexPosition(*object.GetMesh(0), 0).y, -step.corner, 1e-5f);
    }
}

TEST_F(MeshAnimationTest, KeyTimesAreMilliseconds)
{
    ScenePack::GeomObject record = MakeObject("Keys", {{QuadMesh(0, 0, 1, 1)}, {QuadMesh(0, 0, 2, 2)}});
    // The times have to be in the record before the object is built from it.
    record.mutable_meshframe(0)->set_time(250);
    record.mutable_meshframe(1)->set_time(1750);
    GeomObject object(record, &m_Scene);
    EXPECT_EQ(object.GetCurrentKeyTime(), 250);
    EXPECT_EQ(object.GetFirstKeyTime(), 250);
    EXPECT_EQ(object.GetLastKeyTime(), 1750);
    EXPECT_EQ(object.GetMeshAnimationProgress(), 0.0f);

    // Ignored: an empty range.
    object.PlayMeshAnimation(250, 250, 0, 1.0f, -1, false);
    EXPECT_FALSE(object.IsMeshAnimationPlaying());

    object.PlayMeshAnimation(250, 1750, 0, 1.0f, -1, false);
    At(0.5f);
    EXPECT_EQ(object.GetCurrentKeyTime(), 250);
    EXPECT_FLOAT_EQ(object.GetMeshAnimationProgress(), 0.5f);
    At(1.4f);
    // Playback is close to the second key but has not reached it, so the earlier key of the pair
    // is still the current one, not the nearest.
    EXPECT_EQ(object.GetCurrentKeyTime(), 250);
    EXPECT_FLOAT_EQ(object.GetMeshAnimationProgress(), 1.0f);

    // A single frame gives no key times: nothing plays.
    GeomObject still(MakeObject("Still", {{QuadMesh(0, 0, 1, 1)}}), &m_Scene);
    still.PlayMeshAnimation(0, 1000, 0, 1.0f, -1, false);
    EXPECT_FALSE(still.IsMeshAnimationPlaying());
    EXPECT_EQ(still.GetCurrentKeyTime(), 0);
}

TEST_F(MeshAnimationTest, VerticesSplitForTangentsFollowTheirOriginals)
{
    // A seam of mirrored mapping: vertices 0 and 2 get copies 4 and 5.
    const std::vector<Vertex112> first = {
        {0, 0, 0, 0, 0, -1, 0, 1}, {1, 0, 0, 0, 0, -1, 1, 1}, {0, 1, 0, 0, 0, -1, 0, 0}, {-1, 0, 0, 0, 0, -1, 1, 1}};
    std::vector<Vertex112> second = first;
    for (Vertex112& v : second)
        v.x += 10.0f;
    const std::vector<uint16_t> indices = {0, 2, 1, 0, 2, 3};
    GeomObject object(
        MakeObject("Seam", {{MakeMesh(0x112, Bytes(first), 4, indices)}, {MakeMesh(0x112, Bytes(second), 4, indices)}}),
        &m_Scene);
    Mesh* pMesh = object.GetMesh(0);
    // Splitting comes before playing. The second key frame was built with four vertices, so copies
    // 4 and 5 have to take their targets from originals 0 and 2.
    pMesh->ComputeTangentSpace(false, false);
    ASSERT_EQ(pMesh->GetVertexCount(), 6);

    object.PlayMeshAnimation(0, 1000, 0, 1.0f, -1, false);
    At(0.5f);
    object.UpdateMeshAnimation();
    EXPECT_NEAR(VertexPosition(*pMesh, 0).x, 5.0f, 1e-5f);
    EXPECT_NEAR(VertexPosition(*pMesh, 4).x, 5.0f, 1e-5f);
    EXPECT_NEAR(VertexPosition(*pMesh, 5).x, 5.0f, 1e-5f);
    // The height tells the originals apart: y = 1 belongs to vertex 2, while vertex 0 would give
    // 0.
    EXPECT_NEAR(VertexPosition(*pMesh, 5).y, 1.0f, 1e-5f);
    EXPECT_NEAR(VertexPosition(*pMesh, 3).x, 4.0f, 1e-5f);
}
