#include "Engine/Timer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <ctime>

namespace
{

// The testing mode is set once before anything asks for the global clock,
// as the application does when it sees the testing switch.
const bool kTestingModeSet = (SetTestingMode(), true);

class TestingModeClockTest : public testing::Test
{
protected:
    TestingModeClockTest()
    {
        m_pClock = GetGlobalTimer();
        m_pClock->SetSpeed(0.01f);
        m_pClock->SetTime(0.0f);
    }

    CTimer* m_pClock;
};

TEST_F(TestingModeClockTest, GlobalClockTakesFixedSteps)
{
    ASSERT_TRUE(kTestingModeSet);
    EXPECT_TRUE(IsTestingMode());
    EXPECT_NE(dynamic_cast<CGlobalDebugTimer*>(m_pClock), nullptr);
    EXPECT_EQ(GetGlobalTimer(), m_pClock);
    EXPECT_EQ(m_pClock->GetSpeed(), 0.0);
    EXPECT_EQ(m_pClock->GetAverageDelta(), 0.0);
    EXPECT_EQ(m_pClock->GetDelta(), static_cast<double>(0.01f));

    for (int i = 0; i < 10; ++i)
        m_pClock->Update();
    EXPECT_DOUBLE_EQ(m_pClock->GetTime(), 10 * static_cast<double>(0.01f));
    EXPECT_LT(m_pClock->GetTime(), 0.1);

    m_pClock->SetSpeed(0.04f);
    m_pClock->Stop();
    m_pClock->Update();
    EXPECT_DOUBLE_EQ(m_pClock->GetDelta(), static_cast<double>(0.04f));
    EXPECT_DOUBLE_EQ(m_pClock->GetTime(), 10 * static_cast<double>(0.01f) + static_cast<double>(0.04f));
}

TEST_F(TestingModeClockTest, CalendarStartsAtTheFixedMoment)
{
    for (int i = 0; i < 10; ++i)
        m_pClock->Update();

    SYSTEMTIME local, system;
    GetAppLocalTime(&local);
    GetAppSystemTime(&system);
    for (const SYSTEMTIME& t : {local, system})
    {
        EXPECT_EQ(t.wYear, 2022);
        EXPECT_EQ(t.wMonth, 8);
        EXPECT_EQ(t.wDay, 1);
        EXPECT_EQ(t.wDayOfWeek, 1);
        EXPECT_EQ(t.wHour, 1);
        EXPECT_EQ(t.wMinute, 35);
        EXPECT_EQ(t.wSecond, 25);
        EXPECT_TRUE(t.wMilliseconds == 99 || t.wMilliseconds == 100) << t.wMilliseconds;
    }

    FILETIME fileTime, expected;
    GetAppSystemTimeAsFileTime(&fileTime);
    SystemTimeToFileTime(&local, &expected);
    EXPECT_EQ(fileTime.dwLowDateTime, expected.dwLowDateTime);
    EXPECT_EQ(fileTime.dwHighDateTime, expected.dwHighDateTime);
}

TEST_F(TestingModeClockTest, CountersCountMillisecondsOfTheClock)
{
    m_pClock->SetTime(2.5f);
    EXPECT_EQ(GetAppTickCount(), 2500u);
    LARGE_INTEGER counter, frequency;
    EXPECT_TRUE(AppQueryPerformanceCounter(&counter));
    EXPECT_TRUE(AppQueryPerformanceFrequency(&frequency));
    EXPECT_EQ(counter.QuadPart, 2500);
    EXPECT_EQ(frequency.QuadPart, 1000);

    // 2022-08-01 01:35:25 in the test environment's time zone (UTC), plus
    // the clock's 2.5 s cut to whole seconds.
    const __time64_t kExpected = 1659317725 + 2;
    __time64_t stored = 0;
    EXPECT_EQ(GetAppTime(&stored), kExpected);
    EXPECT_EQ(stored, kExpected);
}

TEST_F(TestingModeClockTest, TimeSourcesFollowTheDebugClock)
{
    CQueryPerformanceTimer counter;
    CMultimediaTimer ticks;
    CGlobalRealTimer<CQueryPerformanceTimer> realClock;
    for (int i = 0; i < 100; ++i)
        m_pClock->Update();
    EXPECT_NEAR(counter.GetTime(), 1.0, 0.0011);
    EXPECT_NEAR(ticks.GetTime(), 1.0, 0.0011);
    realClock.Update();
    EXPECT_NEAR(realClock.GetTime(), 1.0, 0.0011);

    // A local clock on the debug clock repeats frame for frame.
    CLocalTimer local(2.0f, 0.0, m_pClock);
    m_pClock->Update();
    EXPECT_DOUBLE_EQ(local.GetTime(), 2 * static_cast<double>(0.01f));
}

} // namespace
