#include "Engine/Timer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <ctime>

namespace
{

// A time source the test moves by hand.
class CFakeSource : public CTimer
{
public:
    double GetTime() override { return s_Now; }
    static double s_Now;
};
double CFakeSource::s_Now = 0.0;

class GlobalClockTest : public testing::Test
{
protected:
    // Moves the source on and lets the clock take one frame.
    void Frame(double seconds)
    {
        CFakeSource::s_Now += seconds;
        m_Clock.Update();
    }

    // The source is set before the clock reads it at construction.
    bool m_bSourceSet = (CFakeSource::s_Now = 100.0, true);
    CGlobalRealTimer<CFakeSource> m_Clock;
};

TEST_F(GlobalClockTest, AdvancesBySourceSpanTimesSpeed)
{
    EXPECT_EQ(m_Clock.GetTime(), 0.0);
    EXPECT_EQ(m_Clock.GetSpeed(), 1.0);
    Frame(0.5);
    EXPECT_DOUBLE_EQ(m_Clock.GetTime(), 0.5);
    EXPECT_DOUBLE_EQ(m_Clock.GetDelta(), 0.5);

    m_Clock.SetSpeed(2.0f);
    Frame(0.25);
    EXPECT_DOUBLE_EQ(m_Clock.GetDelta(), 0.5);
    EXPECT_DOUBLE_EQ(m_Clock.GetTime(), 1.0);

    m_Clock.SetDelta(0.125f);
    EXPECT_EQ(m_Clock.GetDelta(), 0.125);
}

TEST_F(GlobalClockTest, AverageDeltaIsMeanFrameTimeSinceSetTime)
{
    EXPECT_EQ(m_Clock.GetAverageDelta(), 0.0);
    Frame(0.125);
    Frame(0.375);
    EXPECT_DOUBLE_EQ(m_Clock.GetAverageDelta(), 0.25);

    CFakeSource::s_Now += 7.0;
    m_Clock.SetTime(10.0f);
    EXPECT_EQ(m_Clock.GetTime(), 10.0);
    EXPECT_EQ(m_Clock.GetDelta(), 0.0);
    EXPECT_EQ(m_Clock.GetAverageDelta(), 0.0);
    Frame(0.5);
    EXPECT_DOUBLE_EQ(m_Clock.GetTime(), 10.5);
    EXPECT_DOUBLE_EQ(m_Clock.GetAverageDelta(), 0.5);
}

TEST_F(GlobalClockTest, StopFreezesAndStartResumesWithoutJump)
{
    Frame(1.0);
    m_Clock.Stop();
    EXPECT_EQ(m_Clock.GetDelta(), 0.0);
    Frame(5.0);
    EXPECT_EQ(m_Clock.GetDelta(), 0.0);
    EXPECT_DOUBLE_EQ(m_Clock.GetTime(), 1.0);

    CFakeSource::s_Now += 3.0;
    m_Clock.Start();
    EXPECT_EQ(m_Clock.GetDelta(), 0.0);
    Frame(0.25);
    EXPECT_DOUBLE_EQ(m_Clock.GetDelta(), 0.25);
    EXPECT_DOUBLE_EQ(m_Clock.GetTime(), 1.25);
    // Two frames counted, the pause left out.
    EXPECT_DOUBLE_EQ(m_Clock.GetAverageDelta(), 0.625);
}

// ---- Local clocks ----

TEST_F(GlobalClockTest, LocalClockFollowsAtItsSpeed)
{
    Frame(2.0);
    CLocalTimer local(0.5f, 0.0, &m_Clock);
    Frame(4.0);
    EXPECT_DOUBLE_EQ(local.GetTime(), 2.0);
    EXPECT_DOUBLE_EQ(local.GetDelta(), 2.0);
    EXPECT_EQ(local.GetSpeed(), 0.5);

    // Never read across several frames: catches up on the next reading.
    Frame(1.0);
    Frame(3.0);
    EXPECT_DOUBLE_EQ(local.GetTime(), 4.0);

    local.SetTime(10.0f);
    Frame(2.0);
    EXPECT_DOUBLE_EQ(local.GetTime(), 11.0);
    EXPECT_DOUBLE_EQ(local.GetAverageDelta(), m_Clock.GetAverageDelta() * 0.5);

    m_Clock.Stop();
    Frame(2.0);
    EXPECT_DOUBLE_EQ(local.GetTime(), 11.0);
}

TEST_F(GlobalClockTest, SpeedChangeCountsUnreadSpanAtOldOrNewSpeed)
{
    CLocalTimer local(1.0f, 0.0, &m_Clock);
    CAdjustableLocalTimer adjustable(&m_Clock);
    Frame(10.0);
    local.SetSpeed(0.5f);
    adjustable.SetSpeed(0.5f);
    EXPECT_DOUBLE_EQ(local.GetTime(), 10.0);
    EXPECT_DOUBLE_EQ(adjustable.GetTime(), 5.0);

    Frame(2.0);
    EXPECT_DOUBLE_EQ(local.GetTime(), 11.0);
    EXPECT_DOUBLE_EQ(adjustable.GetTime(), 6.0);
    EXPECT_DOUBLE_EQ(adjustable.GetDelta(), 1.0);
    EXPECT_EQ(adjustable.GetAverageDelta(), 0.0);

    adjustable.AddTime(3.0f);
    EXPECT_DOUBLE_EQ(adjustable.GetTime(), 9.0);
    adjustable.SetTime(1.0f);
    Frame(2.0);
    EXPECT_DOUBLE_EQ(adjustable.GetTime(), 2.0);
}

// ---- Time sources and the real global clock ----

TEST(TimeSourceTest, SourcesHaveNoSpeed)
{
    CQueryPerformanceTimer counter;
    CMultimediaTimer ticks;
    EXPECT_EQ(counter.GetSpeed(), 0.0);
    EXPECT_EQ(ticks.GetSpeed(), 0.0);
}

TEST(TimeSourceTest, SourcesRunFromTheirSetTime)
{
    CQueryPerformanceTimer counter;
    CMultimediaTimer ticks;
    counter.SetTime(5.0f);
    ticks.SetTime(5.0f);
    Sleep(30);
    EXPECT_GT(counter.GetTime(), 5.02);
    EXPECT_LT(counter.GetTime(), 60.0);
    EXPECT_GT(ticks.GetTime(), 5.015);
    EXPECT_LT(ticks.GetTime(), 60.0);
}

TEST(TimeSourceTest, MultimediaSpeedChangeKeepsTimeSoFar)
{
    CMultimediaTimer ticks;
    Sleep(20);
    ticks.SetSpeed(0.0f);
    double frozen = ticks.GetTime();
    EXPECT_GT(frozen, 0.01);
    Sleep(20);
    EXPECT_EQ(ticks.GetTime(), frozen);
}

TEST(GlobalTimerTest, OneRealClockOverThePerformanceCounter)
{
    EXPECT_FALSE(IsTestingMode());
    CTimer* pClock = GetGlobalTimer();
    EXPECT_NE(dynamic_cast<CGlobalRealTimer<CQueryPerformanceTimer>*>(pClock), nullptr);
    EXPECT_EQ(GetGlobalTimer(), pClock);
    EXPECT_EQ(pClock->GetTime(), 0.0);
    Sleep(20);
    pClock->Update();
    EXPECT_GT(pClock->GetTime(), 0.01);

    // The application deletes the clock at the end of its run; a later
    // request must not get the deleted one.
    delete pClock;
    CTimer* pNext = GetGlobalTimer();
    EXPECT_EQ(pNext->GetTime(), 0.0);
    EXPECT_EQ(GetGlobalTimer(), pNext);
}

TEST(GlobalTimerTest, ClockFunctionsAreTheSystemCallsOutsideTestingMode)
{
    LARGE_INTEGER frequency, systemFrequency;
    EXPECT_TRUE(AppQueryPerformanceFrequency(&frequency));
    QueryPerformanceFrequency(&systemFrequency);
    EXPECT_EQ(frequency.QuadPart, systemFrequency.QuadPart);

    LARGE_INTEGER before, counter, after;
    QueryPerformanceCounter(&before);
    EXPECT_TRUE(AppQueryPerformanceCounter(&counter));
    QueryPerformanceCounter(&after);
    EXPECT_GE(counter.QuadPart, before.QuadPart);
    EXPECT_LE(counter.QuadPart, after.QuadPart);

    EXPECT_LE(GetAppTickCount() - timeGetTime(), 1000u);
    __time64_t stored = 0;
    __time64_t now = GetAppTime(&stored);
    EXPECT_EQ(now, stored);
    EXPECT_LE(_time64(nullptr) - now, 2);

    SYSTEMTIME local, system;
    GetAppLocalTime(&local);
    GetAppSystemTime(&system);
    EXPECT_GE(local.wYear, 2024);
    EXPECT_GE(system.wYear, 2024);
    FILETIME fileTime;
    GetAppSystemTimeAsFileTime(&fileTime);
    EXPECT_NE(fileTime.dwHighDateTime, 0u);
}

} // namespace
