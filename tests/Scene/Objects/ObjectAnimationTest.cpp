// Keyframe animation of scene nodes: the frame table built from key times,
// sampling against hand-computed matrices, spans, loops, events, blending,
// and key lists shared between copies. The global clock only moves when a
// test sets it, so every sample time is exact.
#include "SceneTestSupport.h"

#include "Engine/SceneObject.h"
#include "Engine/Timer.h"
#include "Harness/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace SceneTesting;

namespace
{
std::vector<std::pair<int, D3DXMATRIX>> KeysAt(const std::vector<int>& times)
{
    std::vector<std::pair<int, D3DXMATRIX>> keys;
    for (size_t i = 0; i < times.size(); ++i)
        keys.emplace_back(times[i], Translation(static_cast<float>(i), 0, 0));
    return keys;
}

TEST(ObjectAnimationTable, FramesFollowTheKeySpacing)
{
    struct Case
    {
        const char* name;
        std::vector<int> times;
        int animEnd;
        std::vector<int> table;
        std::vector<float> keyTimes;
        float frameDuration;
        const char* logged;
    };
    const Case kCases[] = {
        {"ThirtyFps", {0, 33, 66, 99}, 99, {0, 1, 2, 3}, {0, 0.033f, 0.067f, 0.1f}, 33.333332f, ""},
        {"FortyMsWithAGap", {0, 40, 120}, 120, {0, 1, 1, 2}, {0, 0.04f, 0.12f}, 40.0f, ""},
        // Within a millisecond of 33: frames of 33.33 ms, duration from the end.
        {"NearThirtyFps", {0, 34, 68}, 68, {0, 1, 2}, {0, 0.034f, 0.068f}, 34.0f, ""},
        {"SingleKey", {0}, 0, {0}, {0}, 0.0f, ""},
        {"EqualTimes", {0, 0, 40}, 40, {0}, {0}, 0.0f,
         "Warning: key times of object Node do not increase at key 1; animation left out"},
        {"FallingTimes", {0, 40, 20}, 40, {0}, {0}, 0.0f,
         "Warning: key times of object Node do not increase at key 2; animation left out"},
        {"HoursByTheMillisecond", {0, 1, 100000000}, 100000000, {0}, {0}, 0.0f,
         "Warning: animation of object Node needs more than 4194304 frames; left out"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Object node(MakeObjectRecord("Node", KeysAt(c.times), c.animEnd));
        if (*c.logged)
        {
            EXPECT_TRUE(log.HasLine(c.logged)) << log.Text();
        }
        else
        {
            EXPECT_EQ(log.Text(), "");
        }
        EXPECT_EQ(node.GetFrameTable(), c.table);
        ASSERT_EQ(node.GetKeyTimes()->size(), c.keyTimes.size());
        for (size_t i = 0; i < c.keyTimes.size(); ++i)
            EXPECT_NEAR((*node.GetKeyTimes())[i], c.keyTimes[i], 1e-6f) << i;
        EXPECT_FLOAT_EQ(node.GetFrameDuration(), c.frameDuration);
        EXPECT_EQ(node.GetKeyCount(), static_cast<int>(c.keyTimes.size()));
        ExpectMatrixNear(node.GetLocalMatrix(), Translation(0, 0, 0));
    }
}

class ObjectAnimationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        At(0.0f);
        m_Root.SetWorldMatrix(Translation(0, 0, 100));
        m_Root.AddChild(&m_Node);
    }

    static void At(float seconds) { GetGlobalTimer()->SetTime(seconds); }

    // Moves the clock and runs the hierarchy pass; the node's x position.
    float SampleAt(float seconds)
    {
        At(seconds);
        m_Root.UpdateHierarchy();
        return m_Node.GetLocalMatrix()._41;
    }

    Object m_Root{"Root"};
    // Keys at 0, 40 and 120 ms at x = 0, 10 and 30: frames of 40 ms, the
    // table 0, 1, 1, 2 and key times 0, 0.04 and 0.12 s.
    Object m_Node{MakeObjectRecord(
        "Node", {{0, Translation(0, 0, 0)}, {40, Translation(10, 0, 0)}, {120, Translation(30, 0, 0)}}, 120)};
};

TEST_F(ObjectAnimationTest, SamplesInterpolateTheKeyPairOfTheirFrame)
{
    m_Node.PlayAnimation(0, 0, 120, 1.0f, -1, false, false);
    EXPECT_TRUE(m_Node.IsAnimationPlaying());
    struct Case
    {
        float time;
        float x;
    };
    const Case kCases[] = {
        {0.02f, 5.0f},  // frame 0, halfway from key 0 to key 1
        {0.06f, 15.0f}, // frame 1 still names key 1: a quarter of the way to key 2
        {0.10f, 25.0f}, // frame 2, three quarters
        {0.13f, 2.5f},  // the span wrapped: 0.01 s into the second pass
        {0.25f, 2.5f},  // and into the third
    };
    for (const Case& c : kCases)
        EXPECT_NEAR(SampleAt(c.time), c.x, 1e-3f) << c.time;

    // The world matrix carries the parent's, and a child follows both.
    Object child("Child");
    child.SetLocalMatrix(Translation(0, 5, 0));
    m_Node.AddChild(&child);
    SampleAt(0.30f); // 0.06 s into the span
    ExpectVectorNear(*m_Node.GetPosition(), D3DXVECTOR3(15, 0, 100), 1e-3f);
    ExpectVectorNear(*child.GetPosition(), D3DXVECTOR3(15, 5, 100), 1e-3f);
    EXPECT_NEAR(m_Node.GetAnimationTime(), 60.0f, 0.01f);
    EXPECT_NEAR(m_Node.GetAnimationProgress(), 0.5f, 1e-4f);
}

TEST_F(ObjectAnimationTest, LoopsEndOnTheLastFrameOrRewind)
{
    m_Node.PlayAnimation(0, 0, 120, 1.0f, 2, false, false);
    EXPECT_NEAR(SampleAt(0.13f), 2.5f, 1e-3f);
    EXPECT_NEAR(SampleAt(0.25f), 30.0f, 1e-3f);
    EXPECT_FALSE(m_Node.IsAnimationPlaying());
    EXPECT_EQ(m_Node.GetAnimationTime(), 0.0f);

    m_Node.PlayAnimation(0, 0, 120, 1.0f, 2, false, true);
    EXPECT_NEAR(SampleAt(0.6f), 0.0f, 1e-3f);
    EXPECT_FALSE(m_Node.IsAnimationPlaying());
}

TEST_F(ObjectAnimationTest, SpansSpeedsAndChildren)
{
    // A child with keys of its own follows its parent's play unless told not to.
    Object follower(MakeObjectRecord("Follower", KeysAt({0, 40, 120}), 120));
    Object loner(MakeObjectRecord("Loner", KeysAt({0, 40, 120}), 120));
    m_Node.AddChild(&follower);
    m_Node.AddChild(&loner);
    loner.SetFollowParentAnimation(false, false);
    m_Node.PlayAnimation(0, 0, 120, 1.0f, -1, true, false);
    EXPECT_TRUE(follower.IsAnimationPlaying());
    EXPECT_FALSE(loner.IsAnimationPlaying());

    // Twice the speed, down the tree: 0.01 s of clock is 0.02 s of span.
    m_Node.SetAnimationSpeed(2.0f, true);
    EXPECT_FLOAT_EQ(follower.GetAnimationSpeed(), 2.0f);
    EXPECT_NEAR(SampleAt(0.01f), 5.0f, 1e-3f);

    // Stopping reaches every child; with reset the first key comes back.
    m_Node.StopAnimation(true, true);
    EXPECT_FALSE(m_Node.IsAnimationPlaying());
    ExpectMatrixNear(m_Node.GetLocalMatrix(), Translation(0, 0, 0));

    // A span ending before its start wraps past the last key: 1000 to 500 ms
    // on keys ending at 2 s lasts 1.5 s.
    Object longer(MakeObjectRecord("Long", KeysAt({0, 1000, 2000}), 2000));
    At(0.0f);
    longer.PlayAnimation(0, 1000, 500, 1.0f, -1, false, false);
    At(1.6f);
    EXPECT_NEAR(longer.GetAnimationTime(), 1100.0f, 0.1f);
    EXPECT_NEAR(longer.GetAnimationProgress(), 0.1f / 1.5f, 1e-4f);

    // A node without animation only becomes dynamic.
    Object still("Still");
    still.SetStatic(true);
    still.PlayAnimation(0, 0, 100, 1.0f, -1, false, false);
    EXPECT_FALSE(still.IsStatic());
    EXPECT_FALSE(still.IsAnimationPlaying());
}

TEST_F(ObjectAnimationTest, EventsFireWhenTheirMomentIsPassed)
{
    std::vector<std::pair<int, float>> fired;
    auto record = [&](int nValue, Object* pObject, float fTime) {
        EXPECT_EQ(pObject, &m_Node);
        fired.emplace_back(nValue, fTime);
    };
    m_Node.AddAnimationEvent(0.0f, record, 1);  // the span's start
    m_Node.AddAnimationEvent(0.05f, record, 2); // its middle
    m_Node.AddAnimationEvent(0.2f, record, 3);  // beyond it: never
    m_Node.PlayAnimation(0, 0, 120, 1.0f, -1, false, false);

    SampleAt(0.02f);
    EXPECT_TRUE(fired.empty()); // playing begins at the start: no event there
    SampleAt(0.06f);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].first, 2);
    EXPECT_NEAR(fired[0].second, 0.06f, 1e-4f);
    SampleAt(0.13f); // wrapped: the start is passed again
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[1].first, 1);
    SampleAt(0.18f);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[2].first, 2);

    // A clock that stands still samples nothing.
    SampleAt(0.18f);
    EXPECT_EQ(fired.size(), 3u);
    m_Node.ClearAnimationEvents();

    std::vector<int> keys;
    m_Node.AddKeyCallback(1, [&] { keys.push_back(1); });
    SampleAt(0.30f); // 0.06 s: between key 1 and key 2
    SampleAt(0.25f); // 0.01 s: between key 0 and key 1
    EXPECT_EQ(keys, std::vector<int>{1});
}

TEST_F(ObjectAnimationTest, BlendsFromThePoseItHadIntoTheSpan)
{
    m_Node.SetLocalMatrix(Translation(0, 0, 50));
    m_Node.PlayAnimationBlended(0, 0, 120, 1.0f, 0.5f, -1, false, false);
    // Halfway through the blend: halfway between the old pose and key 1.
    SampleAt(0.25f);
    ExpectVectorNear(*m_Node.GetLocalPosition(), D3DXVECTOR3(5, 0, 25), 1e-3f);
    // The blend is over: the span runs from its beginning.
    SampleAt(0.52f);
    ExpectVectorNear(*m_Node.GetLocalPosition(), D3DXVECTOR3(5, 0, 0), 1e-3f);

    // Short blends play at once.
    m_Node.PlayAnimationBlended(0, 0, 120, 1.0f, 0.001f, -1, false, false);
    EXPECT_NEAR(SampleAt(0.54f), 5.0f, 1e-3f);
}

TEST_F(ObjectAnimationTest, SpansPastTheKeysStayOnTheLastKey)
{
    // Keys 33 ms apart sample in fixed 33.33 ms frames; an end far past the
    // keys asks for frames beyond the table.
    Object node(MakeObjectRecord("Node", KeysAt({0, 33, 66}), 1000));
    ASSERT_EQ(node.GetFrameTable().size(), 3u);
    m_Root.AddChild(&node);
    node.PlayAnimation(0, 0, 1000, 1.0f, -1, false, false);
    At(0.5f);
    m_Root.UpdateHierarchy();
    ExpectMatrixNear(node.GetLocalMatrix(), Translation(2, 0, 0));

    // Keys cleared while playing: the node stops where it stands.
    node.ClearKeyframes();
    At(0.6f);
    m_Root.UpdateHierarchy();
    EXPECT_FALSE(node.IsAnimationPlaying());
    ExpectMatrixNear(node.GetLocalMatrix(), Translation(2, 0, 0));
}

TEST_F(ObjectAnimationTest, CopiesShareKeysUntilEitherChangesThem)
{
    Object copy(m_Node, "Copy");
    EXPECT_EQ(copy.GetKeyframes(), m_Node.GetKeyframes());
    EXPECT_EQ(copy.GetKeyTimes(), m_Node.GetKeyTimes());

    // Reversed: keys back to front, times measured from the end.
    m_Node.SetReversed(true);
    EXPECT_TRUE(m_Node.IsReversed());
    ExpectMatrixNear(m_Node.GetKeyframes()->front(), Translation(30, 0, 0));
    const std::vector<float>& reversed = *m_Node.GetKeyTimes();
    ASSERT_EQ(reversed.size(), 3u);
    EXPECT_NEAR(reversed[1], 0.08f, 1e-6f);
    EXPECT_NEAR(reversed[2], 0.12f, 1e-6f);
    ExpectMatrixNear(copy.GetKeyframes()->front(), Translation(0, 0, 0));
    EXPECT_NEAR((*copy.GetKeyTimes())[1], 0.04f, 1e-6f);

    // Adding to a copy leaves the source.
    Object second(copy, "Second");
    second.AddKeyframe(200, Translation(50, 0, 0));
    EXPECT_EQ(second.GetKeyCount(), 4);
    EXPECT_NEAR(second.GetKeyTimes()->back(), 0.2f, 1e-6f);
    EXPECT_EQ(copy.GetKeyCount(), 3);

    // Clearing empties both lists of this node only.
    copy.ClearKeyframes();
    EXPECT_EQ(copy.GetKeyCount(), 0);
    EXPECT_TRUE(copy.GetKeyTimes()->empty());
    EXPECT_FALSE(copy.IsReversed());
    EXPECT_EQ(m_Node.GetKeyCount(), 3);
    const ObjectKeyframe* pFirst = copy.GetFirstKeyframe();
    EXPECT_EQ(pFirst->m_fTime, 0.0f);
    ExpectMatrixNear(pFirst->m_Matrix, Translation(0, 0, 0));

    Object third(m_Node, "Third");
    third.MakeAnimationUnique();
    EXPECT_NE(third.GetKeyframes(), m_Node.GetKeyframes());
    EXPECT_EQ(*third.GetKeyTimes(), *m_Node.GetKeyTimes());
    ExpectMatrixNear(m_Node.GetFirstKeyframe()->m_Matrix, Translation(30, 0, 0));
}
} // namespace
