#include "Engine/Timer.h"

int g_bTestingMode = 0;

namespace
{
CTimer* g_pRealGlobalTimer = nullptr;
CTimer* g_pDebugGlobalTimer = nullptr;

// Time of a clock that follows a parent: the parent's advance since the last
// reading, at the given speed.
double FollowParent(double& time, double& lastParentTime, CTimer* pParent, float fSpeed)
{
    double parentTime = pParent->GetTime();
    time += (parentTime - lastParentTime) * fSpeed;
    lastParentTime = parentTime;
    return time;
}
} // namespace

void SetTestingMode()
{
    g_bTestingMode = 1;
}

bool IsTestingMode()
{
    return g_bTestingMode != 0;
}

CTimer* GetGlobalTimer()
{
    if (IsTestingMode())
    {
        if (!g_pDebugGlobalTimer)
            g_pDebugGlobalTimer = new CGlobalDebugTimer();
        return g_pDebugGlobalTimer;
    }
    if (!g_pRealGlobalTimer)
    {
        LARGE_INTEGER frequency;
        if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0)
            g_pRealGlobalTimer = new CGlobalRealTimer<CQueryPerformanceTimer>();
        else
            g_pRealGlobalTimer = new CGlobalRealTimer<CMultimediaTimer>();
    }
    return g_pRealGlobalTimer;
}

void ForgetGlobalTimer(CTimer* pTimer)
{
    if (g_pRealGlobalTimer == pTimer)
        g_pRealGlobalTimer = nullptr;
    if (g_pDebugGlobalTimer == pTimer)
        g_pDebugGlobalTimer = nullptr;
}

CQueryPerformanceTimer::CQueryPerformanceTimer()
{
    LARGE_INTEGER value;
    AppQueryPerformanceFrequency(&value);
    m_Frequency = value.QuadPart > 0 ? value.QuadPart : 1;
    m_SecondsPerCount = 1.0 / static_cast<double>(m_Frequency);
    AppQueryPerformanceCounter(&value);
    m_StartCounter = value.QuadPart;
}

double CQueryPerformanceTimer::GetTime()
{
    LARGE_INTEGER now;
    AppQueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - m_StartCounter) * m_SecondsPerCount + m_BaseTime;
}

void CQueryPerformanceTimer::SetTime(float fTime)
{
    LARGE_INTEGER now;
    AppQueryPerformanceCounter(&now);
    m_StartCounter = now.QuadPart;
    m_BaseTime = fTime;
}

// GetAppTickCount raises the timer resolution to its minimum period only for
// the instant of each reading, and counts the global clock in testing mode.
CMultimediaTimer::CMultimediaTimer() : m_StartTick(GetAppTickCount()) {}

double CMultimediaTimer::GetTime()
{
    int32_t elapsed = static_cast<int32_t>(GetAppTickCount() - m_StartTick);
    return elapsed * 0.001 * m_Speed + m_BaseTime;
}

void CMultimediaTimer::SetTime(float fTime)
{
    m_StartTick = GetAppTickCount();
    m_BaseTime = fTime;
}

void CMultimediaTimer::SetSpeed(float fSpeed)
{
    SetTime(static_cast<float>(GetTime()));
    m_Speed = fSpeed;
}

CLocalTimer::CLocalTimer(float fSpeed, double startTime, CTimer* pParent)
    : m_fSpeed(fSpeed), m_Time(startTime), m_LastParentTime(pParent->GetTime()), m_pParent(pParent)
{
}

double CLocalTimer::GetTime()
{
    return FollowParent(m_Time, m_LastParentTime, m_pParent, m_fSpeed);
}

void CLocalTimer::SetSpeed(float fSpeed)
{
    GetTime();
    m_fSpeed = fSpeed;
}

void CLocalTimer::SetTime(float fTime)
{
    m_Time = fTime;
    m_LastParentTime = m_pParent->GetTime();
}

void CLocalTimer::CopyStateFrom(CLocalTimer& other)
{
    SetTime(static_cast<float>(other.GetTime()));
    SetSpeed(static_cast<float>(other.GetSpeed()));
}

double CLocalTimer::GetDelta()
{
    return m_pParent->GetDelta() * m_fSpeed;
}

double CLocalTimer::GetAverageDelta()
{
    return m_pParent->GetAverageDelta() * m_fSpeed;
}

CAdjustableLocalTimer::CAdjustableLocalTimer(CTimer* pParent)
    : m_LastParentTime(pParent->GetTime()), m_pParent(pParent)
{
}

double CAdjustableLocalTimer::GetTime()
{
    return FollowParent(m_Time, m_LastParentTime, m_pParent, m_fSpeed);
}

void CAdjustableLocalTimer::SetTime(float fTime)
{
    m_Time = fTime;
    m_LastParentTime = m_pParent->GetTime();
}

double CAdjustableLocalTimer::GetDelta()
{
    return m_pParent->GetDelta() * m_fSpeed;
}
