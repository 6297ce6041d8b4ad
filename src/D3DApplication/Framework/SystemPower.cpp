// The power calls of the system, behind IPowerSystem.
#include "Engine/MonitorPower.h"

#include <mmsystem.h>

namespace
{
// Sleeps and tick readings are exact only at the multimedia timer's finest
// period, which is asked for around each of them.
class CTimerPeriod
{
public:
    CTimerPeriod() : m_nPeriod(MinimumPeriod())
    {
        if (m_nPeriod)
            timeBeginPeriod(m_nPeriod);
    }
    ~CTimerPeriod()
    {
        if (m_nPeriod)
            timeEndPeriod(m_nPeriod);
    }

private:
    static UINT MinimumPeriod()
    {
        TIMECAPS caps;
        return timeGetDevCaps(&caps, sizeof(caps)) == TIMERR_NOERROR ? caps.wPeriodMin : 0;
    }
    UINT m_nPeriod;
};

// The error of a system call. Some of them fail without setting one (Wine's
// stubs do): such a failure is still reported as one, never as success nor
// with an error an earlier call left behind.
template <typename Call>
DWORD ErrorOf(Call call)
{
    SetLastError(ERROR_SUCCESS);
    if (call())
        return ERROR_SUCCESS;
    const DWORD dwError = GetLastError();
    return dwError != ERROR_SUCCESS ? dwError : ERROR_GEN_FAILURE;
}

class CSystemPower : public IPowerSystem
{
public:
    void SetScreenSaverRunning(bool bRunning) override
    {
        BOOL bOld = FALSE;
        SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, bRunning ? TRUE : FALSE, &bOld, 0);
    }
    bool GetPowerOffTimeout(int* pnSeconds) override
    {
        return SystemParametersInfoA(SPI_GETPOWEROFFTIMEOUT, 0, pnSeconds, 0) != FALSE;
    }
    DWORD GetCurrentPowerPolicies(POWER_POLICY* pPolicy) override
    {
        GLOBAL_POWER_POLICY global;
        return ErrorOf([&] { return ::GetCurrentPowerPolicies(&global, pPolicy) != FALSE; });
    }
    DWORD GetSystemPowerStatus(SYSTEM_POWER_STATUS* pStatus) override
    {
        return ErrorOf([&] { return ::GetSystemPowerStatus(pStatus) != FALSE; });
    }
    DWORD SetSuspendState(bool bHibernate) override
    {
        return ErrorOf([&] { return ::SetSuspendState(bHibernate ? TRUE : FALSE, FALSE, FALSE) != FALSE; });
    }
    DWORD SetSystemPowerState(bool bSuspend, bool bForce) override
    {
        return ErrorOf([&] { return ::SetSystemPowerState(bSuspend ? TRUE : FALSE, bForce ? TRUE : FALSE) != FALSE; });
    }
    HPOWERNOTIFY RegisterMonitorPowerNotification(HWND hWnd) override
    {
        return RegisterPowerSettingNotification(hWnd, &g_MonitorPowerOnSetting, DEVICE_NOTIFY_WINDOW_HANDLE);
    }
    bool UnregisterPowerNotification(HPOWERNOTIFY hNotify) override
    {
        return UnregisterPowerSettingNotification(hNotify) != FALSE;
    }
    HANDLE OpenMonitorDevice() override
    {
        return CreateFileA("\\\\.\\LCD", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    void CloseMonitorDevice(HANDLE hDevice) override
    {
        CloseHandle(hDevice);
    }
    bool GetDevicePowerState(HANDLE hDevice, bool* pbOn) override
    {
        BOOL bOn = TRUE;
        if (!::GetDevicePowerState(hDevice, &bOn))
            return false;
        *pbOn = bOn != FALSE;
        return true;
    }
    void BroadcastMonitorOff() override
    {
        SendNotifyMessageA(HWND_BROADCAST, WM_SYSCOMMAND, SC_MONITORPOWER, 2);
    }
    DWORD GetTickCount() override
    {
        CTimerPeriod period;
        return timeGetTime();
    }
    void Sleep(DWORD dwMilliseconds) override
    {
        CTimerPeriod period;
        ::Sleep(dwMilliseconds);
    }
};
} // namespace

IPowerSystem& GetSystemPower()
{
    static CSystemPower s_Power;
    return s_Power;
}
