// Clocks. All animation runs on the global frame clock, which the message
// loop advances once per frame; everything that animates owns a local clock
// that follows it at its own speed. Times are seconds, speeds are factors.
#pragma once

#include <windows.h>

#include <cstdint>

class CTimer
{
public:
    CTimer() = default;
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    virtual void SetSpeed(float /*fSpeed*/) {}
    virtual double GetSpeed() { return 0.0; }
    virtual void Update() {}
    virtual double GetTime() = 0;
    virtual void SetTime(float /*fTime*/) {}
    virtual double GetDelta() { return 0.0; }
    virtual double GetAverageDelta() { return 0.0; }
    virtual void SetDelta(float /*fDelta*/) {}
    virtual void Stop() {}
    virtual void Start() {}
    virtual ~CTimer() = default;
};

// Time source over the high-resolution performance counter.
class CQueryPerformanceTimer : public CTimer
{
public:
    CQueryPerformanceTimer();

    double GetTime() override;
    void SetTime(float fTime) override;

private:
    int64_t m_StartCounter = 0;
    int64_t m_Frequency = 0;
    double m_SecondsPerCount = 0.0;
    double m_BaseTime = 0.0;
};

// Time source over the multimedia timer, for machines without a
// high-resolution counter and for measuring spans.
class CMultimediaTimer : public CTimer
{
public:
    CMultimediaTimer();

    double GetTime() override;
    void SetTime(float fTime) override;
    // Folds the time so far into the base at the old speed first.
    void SetSpeed(float fSpeed) override;

private:
    DWORD m_StartTick = 0;
    float m_BaseTime = 0.0f;
    float m_Speed = 1.0f;
};

// Deleting a global clock lets GetGlobalTimer make a new one.
void ForgetGlobalTimer(CTimer* pTimer);

// The global frame clock over a time source. Stop freezes it; Start resumes
// without counting the stopped span.
template <typename TSource>
class CGlobalRealTimer : public CTimer
{
public:
    CGlobalRealTimer() : m_LastSourceTime(m_Source.GetTime()) {}
    ~CGlobalRealTimer() override { ForgetGlobalTimer(this); }

    void SetSpeed(float fSpeed) override { m_Speed = fSpeed; }
    double GetSpeed() override { return m_Speed; }

    void Update() override
    {
        if (m_bStopped)
            return;
        double now = m_Source.GetTime();
        ++m_nFrameCount;
        m_Delta = (now - m_LastSourceTime) * m_Speed;
        m_LastSourceTime = now;
        m_Time += m_Delta;
    }

    double GetTime() override { return m_Time; }

    void SetTime(float fTime) override
    {
        m_Time = m_AverageBase = fTime;
        m_Delta = 0.0;
        m_LastSourceTime = m_Source.GetTime();
        m_nFrameCount = 0;
        m_StopMoment = 0.0;
    }

    double GetDelta() override { return m_Delta; }
    void SetDelta(float fDelta) override { m_Delta = fDelta; }

    // The accumulated time leaves stopped spans out already, so the average
    // stays the mean frame time across pauses.
    double GetAverageDelta() override
    {
        return m_nFrameCount ? (m_Time - m_AverageBase) / m_nFrameCount : 0.0;
    }

    void Stop() override
    {
        m_bStopped = true;
        m_Delta = 0.0;
        m_StopMoment = m_Source.GetTime();
    }

    void Start() override
    {
        m_bStopped = false;
        m_LastSourceTime = m_Source.GetTime();
    }

private:
    double m_Speed = 1.0;
    double m_Time = 0.0;
    TSource m_Source;
    double m_LastSourceTime;
    double m_Delta = 0.0;
    double m_StopMoment = 0.0;
    bool m_bStopped = false;
    uint32_t m_nFrameCount = 0;
    double m_AverageBase = 0.0;
};

// The fixed-step global clock of the testing mode; its "speed" is the step.
class CGlobalDebugTimer : public CTimer
{
public:
    ~CGlobalDebugTimer() override { ForgetGlobalTimer(this); }

    void SetSpeed(float fStep) override { m_Step = fStep; }
    void Update() override { m_Time += m_Step; }
    double GetTime() override { return m_Time; }
    void SetTime(float fTime) override { m_Time = fTime; }
    double GetDelta() override { return m_Step; }

private:
    double m_Step = 0.01f;
    double m_Time = 0.0;
};

// Follows a parent clock at its own speed; reading the time advances it.
class CLocalTimer : public CTimer
{
public:
    CLocalTimer(float fSpeed, double startTime, CTimer* pParent);

    double GetTime() override;
    // The span since the last reading counts at the old speed.
    void SetSpeed(float fSpeed) override;
    double GetSpeed() override { return m_fSpeed; }
    void SetTime(float fTime) override;
    double GetDelta() override;
    double GetAverageDelta() override;
    // Takes the other clock's time and speed from now on (the parent stays).
    void CopyStateFrom(CLocalTimer& other);

private:
    float m_fSpeed;
    double m_Time;
    double m_LastParentTime;
    CTimer* m_pParent;
};

// A local clock whose speed applies to the span since its last reading.
class CAdjustableLocalTimer : public CTimer
{
public:
    explicit CAdjustableLocalTimer(CTimer* pParent);

    double GetTime() override;
    void SetSpeed(float fSpeed) override { m_fSpeed = fSpeed; }
    double GetSpeed() override { return m_fSpeed; }
    void SetTime(float fTime) override;
    double GetDelta() override;
    void AddTime(float fSeconds) { m_Time += fSeconds; }

private:
    float m_fSpeed = 1.0f;
    double m_Time = 0.0;
    double m_LastParentTime;
    CTimer* m_pParent;
};

// 0 = off, 1 = on. Set once, before the global clock is first asked for.
extern int g_bTestingMode;
void SetTestingMode();
bool IsTestingMode();

// The global frame clock, created on first call: the fixed-step clock in the
// testing mode, else the real clock over the best time source.
CTimer* GetGlobalTimer();

// Drop-ins for the system clock calls. In the testing mode they derive their
// value from the global clock, so a testing run repeats frame for frame.
void GetAppLocalTime(SYSTEMTIME* pTime);
void GetAppSystemTime(SYSTEMTIME* pTime);
__time64_t GetAppTime(__time64_t* pTime);
DWORD GetAppTickCount();
void GetAppSystemTimeAsFileTime(FILETIME* pTime);
BOOL AppQueryPerformanceCounter(LARGE_INTEGER* pCounter);
BOOL AppQueryPerformanceFrequency(LARGE_INTEGER* pFrequency);
