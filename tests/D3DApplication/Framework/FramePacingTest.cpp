#include "Engine/FramePacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(FrameRateLimit, TwentyFiveForMultiplesOfTwentyFiveElseThirty)
{
    const struct
    {
        UINT nRefresh;
        float fLimit;
    } cases[] = {{0, 25.0f}, {50, 25.0f}, {60, 30.0f}, {75, 25.0f}, {100, 25.0f}, {72, 30.0f}, {144, 30.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(GetFrameRateLimitForRefresh(c.nRefresh), c.fLimit) << c.nRefresh << " Hz";
}

TEST(FrameRateLimit, CustomLimitNeverZero)
{
    EXPECT_EQ(GetCustomFrameRateLimit(40.0f, 60.0f), 40.0f);
    EXPECT_EQ(GetCustomFrameRateLimit(0.0f, 60.0f), 60.0f);
    EXPECT_EQ(GetCustomFrameRateLimit(-5.0f, 75.0f), 75.0f);
    // A display that does not know its rate (Xvfb reports 0) still shows frames.
    EXPECT_EQ(GetCustomFrameRateLimit(0.0f, 0.0f), 25.0f);
}

// Feeds the limiter a clock of whole milliseconds and returns the moments at
// which it let a present through.
std::vector<DWORD> DueMoments(const std::vector<DWORD>& asks, float fLimit, DWORD dwStart = 0)
{
    CFrameLimiter limiter;
    std::vector<DWORD> due;
    for (DWORD t : asks)
        if (limiter.IsFrameDue(dwStart + t, fLimit))
            due.push_back(t);
    return due;
}

TEST(FrameLimiter, FirstAskStartsTheClock)
{
    CFrameLimiter limiter;
    EXPECT_FALSE(limiter.IsFrameDue(5000, 25.0f));
    EXPECT_FALSE(limiter.IsFrameDue(5039, 25.0f));
    EXPECT_TRUE(limiter.IsFrameDue(5040, 25.0f));
}

TEST(FrameLimiter, PresentsOnTheFortyMillisecondMarks)
{
    // Asked every millisecond: a present at each 40 ms mark and no other.
    std::vector<DWORD> asks;
    for (DWORD t = 0; t <= 200; ++t)
        asks.push_back(t);
    EXPECT_EQ(DueMoments(asks, 25.0f), (std::vector<DWORD>{40, 80, 120, 160, 200}));
}

TEST(FrameLimiter, SlowFrameKeepsThePhase)
{
    // Present at 40; the next frame takes until 90 (asked there first): shown
    // at once, and the next is due at the 120 mark, not at 130.
    const std::vector<DWORD> asks = {0, 40, 90, 100, 119, 120, 130};
    EXPECT_EQ(DueMoments(asks, 25.0f), (std::vector<DWORD>{40, 90, 120}));
}

TEST(FrameLimiter, FrameTakingThirtyMillisecondsWaitsForTheMark)
{
    // Rendering ends 30 ms after the present: still shown at the next mark.
    const std::vector<DWORD> asks = {0, 40, 70, 75, 79, 80, 110, 120};
    EXPECT_EQ(DueMoments(asks, 25.0f), (std::vector<DWORD>{40, 80, 120}));
}

TEST(FrameLimiter, MissedPeriodsAreDroppedAndTickWrapIsHarmless)
{
    // 250 ms without asking: one present, then the rhythm of the old marks.
    EXPECT_EQ(DueMoments({0, 250, 270, 280}, 25.0f), (std::vector<DWORD>{250, 280}));
    EXPECT_EQ(DueMoments({0, 40, 80}, 25.0f, 0xFFFFFFF0u), (std::vector<DWORD>{40, 80}));
    EXPECT_EQ(DueMoments({0, 33, 34, 67}, 30.0f), (std::vector<DWORD>{34, 67}));
}

struct CopyCase
{
    UINT sw, sh, dw, dh;
    RECT expected;
};

class HeadCopyRectTest : public testing::TestWithParam<CopyCase>
{
};

TEST_P(HeadCopyRectTest, CropsToTheTargetShape)
{
    const CopyCase& c = GetParam();
    const RECT rc = GetHeadCopyRect(c.sw, c.sh, c.dw, c.dh);
    EXPECT_EQ(rc.left, c.expected.left);
    EXPECT_EQ(rc.top, c.expected.top);
    EXPECT_EQ(rc.right, c.expected.right);
    EXPECT_EQ(rc.bottom, c.expected.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, HeadCopyRectTest,
    testing::Values(
        // 4:3 onto 16:9: the middle band, full width, top and bottom cut.
        CopyCase{1024, 768, 1920, 1080, {0, 96, 1024, 672}},
        // 16:9 onto 4:3: the middle, full height, the sides cut.
        CopyCase{1920, 1080, 1024, 768, {240, 0, 1680, 1080}},
        // Same shape, other size: the whole picture.
        CopyCase{800, 600, 1600, 1200, {0, 0, 800, 600}},
        // Same size.
        CopyCase{1280, 1024, 1280, 1024, {0, 0, 1280, 1024}},
        // Odd widths are cut to whole pixels.
        CopyCase{1000, 600, 1280, 1024, {125, 0, 875, 600}}));

TEST(TestingSwitch, RecognisedOnlyExactlyAsWritten)
{
    const struct
    {
        const char* pszLine;
        bool bFound;
        unsigned shots, delay, interval;
    } cases[] = {
        {"/TESTINGMODE=3,5,2", true, 3, 5, 2},
        {"renderer.exe /w /TESTINGMODE=10,0,1 /a", true, 10, 0, 1},
        {"/testingmode=3,5,2", false, 0, 0, 0},
        {"/TESTINGMODE=3,5", false, 0, 0, 0},
        {"/TESTINGMODE=3,,2", false, 0, 0, 0},
        {"/TESTINGMODE=4294967295,0,0", true, 4294967295u, 0, 0},
        {"/TESTINGMODE=4294967296,0,0", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        TestingSwitch sw;
        EXPECT_EQ(ParseTestingSwitch(c.pszLine, &sw), c.bFound) << c.pszLine;
        if (c.bFound)
        {
            EXPECT_EQ(sw.nShots, c.shots) << c.pszLine;
            EXPECT_EQ(sw.nFirstDelay, c.delay) << c.pszLine;
            EXPECT_EQ(sw.nInterval, c.interval) << c.pszLine;
        }
    }
}
} // namespace
