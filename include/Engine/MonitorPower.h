// Monitor power and suspend. A screensaver that draws all the time keeps the
// system from applying its power policy, so the renderer applies it itself:
// it switches the monitors off after the policy's video timeout and suspends
// the machine after its idle timeout, as the policy's idle action says. A
// wallpaper only follows the monitor's state. The maker's screensaver manager
// takes part through four named events when it runs.
#pragma once

#include <functional>

#include <d3d9.h>
#include <windows.h>

#include <powrprof.h>

// The system's power calls. Wine only stubs them, so tests put their own here.
class IPowerSystem
{
public:
    virtual ~IPowerSystem() = default;
    virtual void SetScreenSaverRunning(bool bRunning) = 0;
    virtual bool GetPowerOffTimeout(int* pnSeconds) = 0;
    // These return ERROR_SUCCESS or the system's error code.
    virtual DWORD GetCurrentPowerPolicies(POWER_POLICY* pPolicy) = 0;
    virtual DWORD GetSystemPowerStatus(SYSTEM_POWER_STATUS* pStatus) = 0;
    virtual DWORD SetSuspendState(bool bHibernate) = 0;
    // SetSystemPowerState: bSuspend false hibernates.
    virtual DWORD SetSystemPowerState(bool bSuspend, bool bForce) = 0;
    // Monitor power notifications to a window; null when not available.
    virtual HPOWERNOTIFY RegisterMonitorPowerNotification(HWND hWnd) = 0;
    virtual bool UnregisterPowerNotification(HPOWERNOTIFY hNotify) = 0;
    // The monitor device for polling; INVALID_HANDLE_VALUE when it cannot be opened.
    virtual HANDLE OpenMonitorDevice() = 0;
    virtual void CloseMonitorDevice(HANDLE hDevice) = 0;
    virtual bool GetDevicePowerState(HANDLE hDevice, bool* pbOn) = 0;
    // Tells every top-level window that the monitors go off, without waiting.
    virtual void BroadcastMonitorOff() = 0;
    // The multimedia tick count and Sleep, both at the timer's finest period.
    virtual DWORD GetTickCount() = 0;
    virtual void Sleep(DWORD dwMilliseconds) = 0;
};
IPowerSystem& GetSystemPower();

// What the power handling needs of the application.
class IMonitorPowerHost
{
public:
    virtual ~IMonitorPowerHost() = default;
    // Application time in seconds without the stopped spans.
    virtual float GetAppTime() = 0;
    // Puts black on every head before the monitors go off.
    virtual void BlankScreens() = 0;
    // The application clock and the global frame clock together.
    virtual void StopClocks() = 0;
    virtual void StartClocks() = 0;
    virtual void SetRenderActive(bool bActive) = 0;
    virtual void OnMonitorPower(bool bOn) = 0;
    virtual void OnResumeFromSuspend() = 0;
};

// GUID_MONITOR_POWER_ON, kept here so that no GUID library is needed.
extern const GUID g_MonitorPowerOnSetting;

// What IMonitorPowerHost::BlankScreens does with the device: clears the back
// buffer to black, lets the other heads copy it (when given), and presents
// swap chain 0 until the device has taken the frame, so that the screens are
// black before they go off.
void PresentBlackFrame(IDirect3DDevice9* pDevice, const std::function<void()>& copyToOtherHeads,
                       IPowerSystem& system = GetSystemPower());

extern const char* const g_szManagerStopTimerEvent;
extern const char* const g_szManagerStartTimerEvent;
extern const char* const g_szManagerRestartTimerEvent;
extern const char* const g_szManagerMonitorPowerOffEvent;

class CMonitorPower
{
public:
    explicit CMonitorPower(IMonitorPowerHost& host, IPowerSystem& system = GetSystemPower());
    ~CMonitorPower();
    CMonitorPower(const CMonitorPower&) = delete;
    CMonitorPower& operator=(const CMonitorPower&) = delete;

    // The manager's events; those that do not exist stay empty.
    void OpenManagerEvents();
    // After the device exists: follow the monitor (wallpaper), or take over
    // the power policy (screensaver run) less the time the user was idle.
    void SetUpWallpaper(HWND hMainWnd);
    void SetUpScreensaver(HWND hMainWnd, float fIdleSeconds, bool bNoMonitorSleep);

    // Steps of the message loop's idle passes.
    void MonitorOffStep();
    void SuspendStep();
    void SleepWhileMonitorOff();
    void PollMonitorPower();

    // Window messages. OnMouseMove and OnSysCommand say whether the message
    // was activity or a monitor-power command; OnPowerBroadcast returns true
    // with the message's result when nothing else should handle it.
    void OnUserActivity(HWND hWnd);
    bool OnMouseMove(HWND hWnd, LPARAM lParam);
    bool OnSysCommand(WPARAM wParam);
    bool OnPowerBroadcast(WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    bool IsMonitorOn() const { return m_bMonitorOn; }
    bool IsMonitorOff() const { return m_bMonitorOff; }

    HANDLE m_hMonitorPowerTimerStopEvent = nullptr;
    HANDLE m_hMonitorPowerTimerStartEvent = nullptr;
    HANDLE m_hMonitorPowerTimerRestartEvent = nullptr;
    HANDLE m_hMonitorPowerOffEvent = nullptr;
    int m_nMonitorOffTimeout = 0;
    float m_fMonitorOffCountdown = 0.0f;
    bool m_bMonitorOff = false;
    int m_nSuspendTimeout = 0;
    float m_fSuspendCountdown = 0.0f;
    bool m_bSuspendHibernates = false; // the policy's idle action is hibernation
    HPOWERNOTIFY m_hPowerNotify = nullptr;
    HANDLE m_hMonitorDevice = INVALID_HANDLE_VALUE;
    bool m_bMonitorOn = true;

private:
    void SwitchMonitorOff();
    void SetMonitorOn(bool bOn);
    void ReadPowerPolicy(float fIdleSeconds);

    IMonitorPowerHost& m_Host;
    IPowerSystem& m_System;
    HWND m_hMainWnd = nullptr;
    bool m_bHaveAppTime = false;
    float m_fLastAppTime = 0.0f;
    bool m_bHaveTick = false;
    DWORD m_dwLastTick = 0;
    bool m_bHaveMousePosition = false;
    int m_nMouseX = 0;
    int m_nMouseY = 0;
};
