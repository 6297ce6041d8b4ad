#include "Engine/Timer.h"

#include <mmsystem.h>

#include <ctime>

namespace
{
const int64_t kFileTimeUnitsPerSecond = 10000000;

// Milliseconds of the global clock, which the testing mode counts by.
int64_t GlobalClockMilliseconds()
{
    return static_cast<int64_t>(GetGlobalTimer()->GetTime() * 1000.0);
}

// The testing mode's calendar starts at 2022-08-01 01:35:25.000.
void GetTestingModeTime(SYSTEMTIME* pTime)
{
    SYSTEMTIME start = {};
    start.wYear = 2022;
    start.wMonth = 8;
    start.wDay = 1;
    start.wDayOfWeek = 1;
    start.wHour = 1;
    start.wMinute = 35;
    start.wSecond = 25;
    FILETIME fileTime;
    SystemTimeToFileTime(&start, &fileTime);
    ULARGE_INTEGER value;
    value.LowPart = fileTime.dwLowDateTime;
    value.HighPart = fileTime.dwHighDateTime;
    value.QuadPart += static_cast<int64_t>(GetGlobalTimer()->GetTime() * kFileTimeUnitsPerSecond);
    fileTime.dwLowDateTime = value.LowPart;
    fileTime.dwHighDateTime = value.HighPart;
    FileTimeToSystemTime(&fileTime, pTime);
}

UINT MinimumTimerPeriod()
{
    static const UINT s_Period = [] {
        TIMECAPS caps;
        return timeGetDevCaps(&caps, sizeof(caps)) == TIMERR_NOERROR ? caps.wPeriodMin : 1u;
    }();
    return s_Period;
}
} // namespace

void GetAppLocalTime(SYSTEMTIME* pTime)
{
    if (IsTestingMode())
        GetTestingModeTime(pTime);
    else
        GetLocalTime(pTime);
}

void GetAppSystemTime(SYSTEMTIME* pTime)
{
    if (IsTestingMode())
        GetTestingModeTime(pTime);
    else
        GetSystemTime(pTime);
}

__time64_t GetAppTime(__time64_t* pTime)
{
    if (!IsTestingMode())
        return _time64(pTime);
    std::tm start = {};
    start.tm_mday = 1;
    start.tm_mon = 7;
    start.tm_year = 122;
    start.tm_hour = 1;
    start.tm_min = 35;
    start.tm_sec = 25;
    start.tm_isdst = 0;
    __time64_t startSeconds = _mktime64(&start);
    __time64_t now =
        (startSeconds * kFileTimeUnitsPerSecond + GlobalClockMilliseconds() * 10000) / kFileTimeUnitsPerSecond;
    if (pTime)
        *pTime = now;
    return now;
}

DWORD GetAppTickCount()
{
    if (IsTestingMode())
        return static_cast<DWORD>(GlobalClockMilliseconds());
    UINT period = MinimumTimerPeriod();
    timeBeginPeriod(period);
    DWORD tick = timeGetTime();
    timeEndPeriod(period);
    return tick;
}

void GetAppSystemTimeAsFileTime(FILETIME* pTime)
{
    if (!IsTestingMode())
    {
        GetSystemTimeAsFileTime(pTime);
        return;
    }
    SYSTEMTIME time;
    GetAppLocalTime(&time);
    SystemTimeToFileTime(&time, pTime);
}

BOOL AppQueryPerformanceCounter(LARGE_INTEGER* pCounter)
{
    if (!IsTestingMode())
        return QueryPerformanceCounter(pCounter);
    pCounter->QuadPart = GlobalClockMilliseconds();
    return TRUE;
}

BOOL AppQueryPerformanceFrequency(LARGE_INTEGER* pFrequency)
{
    if (!IsTestingMode())
        return QueryPerformanceFrequency(pFrequency);
    pFrequency->QuadPart = 1000;
    return TRUE;
}
