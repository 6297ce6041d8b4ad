/*
 * Follows the monitor's power state and puts the monitor or the machine to rest after idle time.
 * For a wallpaper, a system notification or a polled device handle reports changes, and
 * SetMonitorOn stops or restarts drawing. For a screensaver, the setup reads the timeouts, the two
 * step methods count them down from the message loop, and user activity refills them. m_bMonitorOn
 * holds what the system reported, while m_bMonitorOff says that this class switched the monitor
 * off itself. OpenManagerEvents belongs before SetUpScreensaver, which logs the events found.
 */
#include "Engine/MonitorPower.h"

#include "Engine/DeviceStateManager.h"
#include "Engine/Log.h"

// Events shared by name with the manager. This class signals the first three and only waits on the
// last one.
const char* const g_szManagerStopTimerEvent = "Zorvane screensaver manager event stop timer";
const char* const g_szManagerStartTimerEvent = "Zorvane screensaver manager event start timer";
const char* const g_szManagerRestartTimerEvent = "Zorvane screensaver manager event restart timer";
const char* const g_szManagerMonitorPowerOffEvent = "Zorvane screensaver manager event monitor power off";

const GUID g_MonitorPowerOnSetting = {0x02731015, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};

namespace
{
// A null handle means the event could not be opened; there is then nobody to tell.
void SetIfOpen(HANDLE hEvent)
{
    if (hEvent)
        SetEvent(hEvent);
}

void CloseIfOpen(HANDLE& hEvent)
{
    if (hEvent)
        CloseHandle(hEvent);
    hEvent = nullptr;
}

// A timeout of 600 s after 45 s of idling leaves 555. A timeout of 0 means never, and callers must
// test the timeout itself, as the countdown is then just 0.
float CountdownFrom(int nTimeout, float fIdleSeconds)
{
    return nTimeout != 0 ? static_cast<float>(nTimeout) - fIdleSeconds : 0.0f;
}
} // namespace

void PresentBlackFrame(IDirect3DDevice9* pDevice, const std::function<void()>& copyToOtherHeads,
                       IPowerSystem& system)
{
    // A held-back write mask would leave part of the last frame on the
    // screens.
    CDeviceStateManager::GetInstance()->CommitClearStates();
    pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // The other screens get the cleared picture before the present, while the back buffer still
    // holds it.
    if (copyToOtherHeads)
        copyToOtherHeads();
    // The swap chain is used because its Present takes flags, which the device's own does not.
    IDirect3DSwapChain9* pSwapChain = nullptr;
    if (FAILED(pDevice->GetSwapChain(0, &pSwapChain)))
        return;
    // Tries again only while the driver is busy, with a sleep in between. Any other result, a lost
    // device included, ends the wait.
    while (pSwapChain->Present(nullptr, nullptr, nullptr, nullptr, D3DPRESENT_DONOTWAIT) == D3DERR_WASSTILLDRAWING)
        system.Sleep(1);
    // GetSwapChain added a reference; if kept, it would make a later device reset fail.
    pSwapChain->Release();
}

CMonitorPower::CMonitorPower(IMonitorPowerHost& host, IPowerSystem& system) : m_Host(host), m_System(system) {}

CMonitorPower::~CMonitorPower()
{
    CloseIfOpen(m_hMonitorPowerTimerStopEvent);
    CloseIfOpen(m_hMonitorPowerTimerStartEvent);
    CloseIfOpen(m_hMonitorPowerTimerRestartEvent);
    CloseIfOpen(m_hMonitorPowerOffEvent);
    if (m_hPowerNotify && m_System.UnregisterPowerNotification(m_hPowerNotify))
        m_hPowerNotify = nullptr;
    // The device handle uses INVALID_HANDLE_VALUE for none, unlike the events and the
    // registration, which use null.
    if (m_hMonitorDevice != INVALID_HANDLE_VALUE)
        m_System.CloseMonitorDevice(m_hMonitorDevice);
    m_hMonitorDevice = INVALID_HANDLE_VALUE;
}

// Opens the events but never creates them, so without the manager the handles stay null and later
// code works without them. Each is opened with just the right it needs: setting for three, waiting
// for the last.
void CMonitorPower::OpenManagerEvents()
{
    m_hMonitorPowerTimerStopEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, g_szManagerStopTimerEvent);
    m_hMonitorPowerTimerStartEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, g_szManagerStartTimerEvent);
    m_hMonitorPowerTimerRestartEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, g_szManagerRestartTimerEvent);
    m_hMonitorPowerOffEvent = OpenEventA(SYNCHRONIZE, FALSE, g_szManagerMonitorPowerOffEvent);
}

void CMonitorPower::SetUpWallpaper(HWND hMainWnd)
{
    m_hMainWnd = hMainWnd;
    m_hPowerNotify = m_System.RegisterMonitorPowerNotification(hMainWnd);
    LogPrintf(&g_Log, "Register power setting notifications %s\n", m_hPowerNotify ? "SUCCESSFUL" : "FAILED");
    // The notification is enough by itself. The device handle is opened only when registration
    // fails, and PollMonitorPower then uses it.
    if (m_hPowerNotify)
        return;
    m_hMonitorDevice = m_System.OpenMonitorDevice();
    LogPrintf(&g_Log, "Get monitor device handle %s\n",
              m_hMonitorDevice != INVALID_HANDLE_VALUE ? "SUCCESSFUL" : "FAILED");
}

// Later steps override earlier ones: the simple power-off timeout comes first, ReadPowerPolicy
// replaces it when the policy can be read, and bNoMonitorSleep finally turns it off. That switch
// leaves the suspend timeout as it is.
void CMonitorPower::SetUpScreensaver(HWND hMainWnd, float fIdleSeconds, bool bNoMonitorSleep)
{
    m_hMainWnd = hMainWnd;
    m_System.SetScreenSaverRunning(true);

    int nTimeout = 0;
    // A timeout that cannot be read becomes 0, which leaves the monitor on.
    if (!m_System.GetPowerOffTimeout(&nTimeout))
        nTimeout = 0;
    m_nMonitorOffTimeout = nTimeout;
    m_fMonitorOffCountdown = CountdownFrom(m_nMonitorOffTimeout, fIdleSeconds);
    LogPrintf(&g_Log, "PM: current idle timeout: %f\n", static_cast<double>(fIdleSeconds));
    LogPrintf(&g_Log, "PM: MonitorPowerOffTimeOut: %i\n", m_nMonitorOffTimeout);

    if (m_hMonitorPowerTimerStopEvent)
        LogPrintf(&g_Log, "PM: Found m_hMonitorPowerTimerStopEvent\n");
    if (m_hMonitorPowerTimerStartEvent)
        LogPrintf(&g_Log, "PM: Found m_hMonitorPowerTimerStartEvent\n");
    if (m_hMonitorPowerTimerRestartEvent)
        LogPrintf(&g_Log, "PM: Found m_hMonitorPowerTimerRestartEvent\n");
    if (m_hMonitorPowerOffEvent)
        LogPrintf(&g_Log, "PM: Found m_hMonitorPowerOffEvent\n");

    ReadPowerPolicy(fIdleSeconds);

    if (bNoMonitorSleep)
    {
        m_nMonitorOffTimeout = 0;
        m_fMonitorOffCountdown = 0.0f;
        LogPrintf(&g_Log, "PM: Disabling monitor sleep mode\n");
    }
}

// Replaces both timeouts and countdowns with those of the active power policy. If the policy
// cannot be read, it returns early and the values set by the caller stay.
void CMonitorPower::ReadPowerPolicy(float fIdleSeconds)
{
    POWER_POLICY policy;
    ZeroMemory(&policy, sizeof(policy));
    DWORD dwError = m_System.GetCurrentPowerPolicies(&policy);
    if (dwError != ERROR_SUCCESS)
    {
        LogPrintf(&g_Log, "PM: GetCurrentPowerPolicies call failed! Error code: %u\n", static_cast<unsigned>(dwError));
        return;
    }
    const USER_POWER_POLICY& user = policy.user;
    LogPrintf(&g_Log, "PM: IdleAc.Action: %u\n", static_cast<unsigned>(user.IdleAc.Action));
    LogPrintf(&g_Log, "PM: IdleDc.Action: %u\n", static_cast<unsigned>(user.IdleDc.Action));
    LogPrintf(&g_Log, "PM: IdleAc.Flags: %u\n", static_cast<unsigned>(user.IdleAc.Flags));
    LogPrintf(&g_Log, "PM: IdleDc.Flags: %u\n", static_cast<unsigned>(user.IdleDc.Flags));
    LogPrintf(&g_Log, "PM: IdleAc.EventCode: %u\n", static_cast<unsigned>(user.IdleAc.EventCode));
    LogPrintf(&g_Log, "PM: IdleDc.EventCode: %u\n", static_cast<unsigned>(user.IdleDc.EventCode));
    LogPrintf(&g_Log, "PM: IdleTimeoutAc: %u\n", static_cast<unsigned>(user.IdleTimeoutAc));
    LogPrintf(&g_Log, "PM: IdleTimeoutDc: %u\n", static_cast<unsigned>(user.IdleTimeoutDc));
    LogPrintf(&g_Log, "PM: VideoTimeoutAc: %u\n", static_cast<unsigned>(user.VideoTimeoutAc));
    LogPrintf(&g_Log, "PM: VideoTimeoutDc: %u\n", static_cast<unsigned>(user.VideoTimeoutDc));

    // The mains values are the starting point and also stay in force when the power status cannot
    // be read.
    m_nMonitorOffTimeout = static_cast<int>(user.VideoTimeoutAc);
    m_nSuspendTimeout = static_cast<int>(user.IdleTimeoutAc);
    POWER_ACTION idleAction = user.IdleAc.Action;
    SYSTEM_POWER_STATUS status;
    ZeroMemory(&status, sizeof(status));
    dwError = m_System.GetSystemPowerStatus(&status);
    if (dwError == ERROR_SUCCESS)
    {
        LogPrintf(&g_Log, "PM: ACLineStatus: %u\n", static_cast<unsigned>(status.ACLineStatus));
        // Only 0 means battery; an unknown status is treated like mains power.
        if (status.ACLineStatus == 0)
        {
            m_nMonitorOffTimeout = static_cast<int>(user.VideoTimeoutDc);
            m_nSuspendTimeout = static_cast<int>(user.IdleTimeoutDc);
            idleAction = user.IdleDc.Action;
        }
    }
    else
    {
        LogPrintf(&g_Log, "PM: GetSystemPowerStatus call failed! Error code: %u\n", static_cast<unsigned>(dwError));
    }

    // The idle timeout only means what the policy does when it expires: a
    // machine set to stay on is never suspended, one set to hibernate
    // hibernates. Shutting the machine down is left to the system itself.
    if (idleAction == PowerActionSleep || idleAction == PowerActionHibernate)
    {
        // Remembered for SuspendStep, which passes it on when the countdown runs out.
        m_bSuspendHibernates = idleAction == PowerActionHibernate;
    }
    else if (m_nSuspendTimeout != 0)
    {
        LogPrintf(&g_Log, "PM: idle action %u is not a suspend, the machine stays on\n",
                  static_cast<unsigned>(idleAction));
        m_nSuspendTimeout = 0;
    }
    // Worked out again from the final timeouts, with the time already spent idle taken off: 600 s
    // after 60 s of idling leaves 540.
    m_fMonitorOffCountdown = CountdownFrom(m_nMonitorOffTimeout, fIdleSeconds);
    m_fSuspendCountdown = CountdownFrom(m_nSuspendTimeout, fIdleSeconds);
}

// Counts in application time, and is called by the message loop only while rendering is active. A
// timeout of 0 turns the whole step off.
void CMonitorPower::MonitorOffStep()
{
    if (m_nMonitorOffTimeout == 0)
        return;
    const float fNow = m_Host.GetAppTime();
    // The first call only sets the mark, so time that passed before it is not counted.
    if (!m_bHaveAppTime)
    {
        m_fLastAppTime = fNow;
        m_bHaveAppTime = true;
    }
    if (m_hMonitorPowerOffEvent)
    {
        // With the manager running, it alone decides when the monitor goes off.
        if (WaitForSingleObject(m_hMonitorPowerOffEvent, 0) == WAIT_OBJECT_0)
        {
            // Any value below 0 would do: the test at the end looks only at the sign. The 1.0 in
            // the other branch keeps it from firing in the same way.
            m_fMonitorOffCountdown = -1.0f;
            LogPrintf(&g_Log, "PM: m_hMonitorPowerOffEvent is signaling\n");
        }
        else
        {
            m_fMonitorOffCountdown = 1.0f;
        }
    }
    else
    {
        m_fMonitorOffCountdown -= fNow - m_fLastAppTime;
    }
    m_fLastAppTime = fNow;
    // m_bMonitorOff makes this happen once, until OnUserActivity clears it.
    if (!m_bMonitorOff && m_fMonitorOffCountdown < 0.0f)
        SwitchMonitorOff();
}

// The mark is set first, so anything that runs during the calls below finds the monitor already
// off. The screens are blanked while rendering is still active, and only then are the clocks and
// rendering stopped.
void CMonitorPower::SwitchMonitorOff()
{
    LogPrintf(&g_Log, "PM: sending SC_MONITORPOWER\n");
    m_bMonitorOff = true;
    m_Host.BlankScreens();
    // Tells the window with 1 that the monitor goes off; OnUserActivity sends 0 when it is back.
    SendMessageA(m_hMainWnd, WM_USER, 1, 0);
    m_Host.StopClocks();
    m_System.BroadcastMonitorOff();
    m_Host.SetRenderActive(false);
    SetIfOpen(m_hMonitorPowerTimerStopEvent);
    m_Host.OnMonitorPower(false);
}

// Counts in system ticks instead of application time, so it goes on while the clocks are stopped
// for a dark monitor.
void CMonitorPower::SuspendStep()
{
    if (m_nSuspendTimeout == 0)
        return;
    SleepWhileMonitorOff();
    const DWORD dwNow = m_System.GetTickCount();
    if (!m_bHaveTick)
    {
        m_dwLastTick = dwNow;
        m_bHaveTick = true;
    }
    // Milliseconds to seconds. The unsigned difference stays right when the tick count wraps.
    m_fSuspendCountdown -= static_cast<float>(dwNow - m_dwLastTick) * 0.001f;
    m_dwLastTick = dwNow;
    if (m_fSuspendCountdown >= 0.0f)
        return;

    m_Host.SetRenderActive(false);
    // Only posted, so the loop handles the close after the suspend call below has returned.
    PostMessageA(m_hMainWnd, WM_CLOSE, 0, 0);
    LogPrintf(&g_Log, "PM: executing SetSuspendState\n");
    DWORD dwError = m_System.SetSuspendState(m_bSuspendHibernates);
    if (dwError == ERROR_SUCCESS)
        return;
    LogPrintf(&g_Log, "PM: SetSuspendState call failed! Error code: %u\n", static_cast<unsigned>(dwError));
    // The older call, which hibernates: a machine whose policy stops it when
    // idle is stopped either way. One whose policy keeps it on never gets
    // here (its timeout is 0).
    dwError = m_System.SetSystemPowerState(false, false);
    if (dwError == ERROR_SUCCESS)
        return;
    LogPrintf(&g_Log, "PM: SetSystemPowerState call failed! Error code: %u\n", static_cast<unsigned>(dwError));
    // The window closes; nothing tries again.
    m_nSuspendTimeout = 0;
}

// Slows the message loop while there is nothing to see, so input may wait up to half a second
// before it is handled.
void CMonitorPower::SleepWhileMonitorOff()
{
    if (m_bMonitorOff)
        m_System.Sleep(500);
}

// Shared by the notification and the polling. Clocks and rendering change together, so the scene
// goes on from where it stopped.
void CMonitorPower::SetMonitorOn(bool bOn)
{
    m_bMonitorOn = bOn;
    if (bOn)
        m_Host.StartClocks();
    else
        m_Host.StopClocks();
    m_Host.SetRenderActive(bOn);
}

void CMonitorPower::PollMonitorPower()
{
    // Polling is the fallback: it runs only without a registered notification and with an open
    // device handle.
    if (m_hPowerNotify || m_hMonitorDevice == INVALID_HANDLE_VALUE)
        return;
    bool bOn = true;
    if (!m_System.GetDevicePowerState(m_hMonitorDevice, &bOn))
        return;
    // Acts on changes only, so repeated polls do not start or stop the clocks again.
    if (bOn != m_bMonitorOn)
    {
        SetMonitorOn(bOn);
        LogPrintf(&g_Log, "GetDevicePowerState: Monitor %s\n", bOn ? "On" : "Off");
    }
}

// Refills both countdowns with the full timeouts. If this class had switched the monitor off, it
// also undoes the steps of SwitchMonitorOff; otherwise it just tells the manager to start its
// count anew.
void CMonitorPower::OnUserActivity(HWND hWnd)
{
    m_fSuspendCountdown = static_cast<float>(m_nSuspendTimeout);
    m_fMonitorOffCountdown = static_cast<float>(m_nMonitorOffTimeout);
    if (!m_bMonitorOff)
    {
        SetIfOpen(m_hMonitorPowerTimerRestartEvent);
        return;
    }
    // The monitor itself comes back on by the system's own answer to input.
    LogPrintf(&g_Log, "PM: monitor power on\n");
    m_Host.SetRenderActive(true);
    m_bMonitorOff = false;
    SendMessageA(hWnd, WM_USER, 0, 0);
    m_Host.StartClocks();
    SetIfOpen(m_hMonitorPowerTimerStartEvent);
}

bool CMonitorPower::OnMouseMove(HWND hWnd, LPARAM lParam)
{
    // The halves are signed, as a position may be negative: 0xFFF6 in the low word is -10, not
    // 65526.
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    // The first position only sets the mark: windows get a move message when
    // they appear under a resting mouse.
    if (!m_bHaveMousePosition)
    {
        m_bHaveMousePosition = true;
        m_nMouseX = x;
        m_nMouseY = y;
        return false;
    }
    // Windows also sends move messages when the mouse has not moved; counting those would keep the
    // monitor on for ever.
    if (x == m_nMouseX && y == m_nMouseY)
        return false;
    m_nMouseX = x;
    m_nMouseY = y;
    OnUserActivity(hWnd);
    return true;
}

bool CMonitorPower::OnSysCommand(WPARAM wParam)
{
    // The low four bits of a system command belong to the system.
    if ((wParam & 0xFFF0) != SC_MONITORPOWER)
        return false;
    LogPrintf(&g_Log, "SC_MONITORPOWER received.\n");
    // Only marks the countdown as run out. MonitorOffStep does the switching, and only when its
    // timeout is not 0.
    m_fMonitorOffCountdown = -1.0f;
    return true;
}

// True means that *pResult holds the answer to return. On false it is left unset and the caller
// passes the message to the default handler.
bool CMonitorPower::OnPowerBroadcast(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (wParam)
    {
    // TRUE agrees to the suspend.
    case PBT_APMQUERYSUSPEND:
        *pResult = TRUE;
        return true;
    case PBT_APMRESUMESUSPEND:
        m_Host.OnResumeFromSuspend();
        *pResult = TRUE;
        return true;
    case PBT_POWERSETTINGCHANGE:
    {
        const POWERBROADCAST_SETTING* pSetting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam);
        // Filters out other settings, and data too short for the DWORD that is copied next.
        if (!pSetting || !IsEqualGUID(pSetting->PowerSetting, g_MonitorPowerOnSetting) ||
            pSetting->DataLength < sizeof(DWORD))
            return false;
        DWORD dwState;
        CopyMemory(&dwState, pSetting->Data, sizeof(dwState));
        // Compared with the known state, so a repeated report does nothing, and a value other than
        // 0 or 1 is ignored.
        if (dwState == 0 && m_bMonitorOn)
        {
            LogPrintf(&g_Log, "PBT_POWERSETTINGCHANGE received: Monitor Off\n");
            SetMonitorOn(false);
            m_Host.OnMonitorPower(false);
        }
        else if (dwState == 1 && !m_bMonitorOn)
        {
            LogPrintf(&g_Log, "PBT_POWERSETTINGCHANGE received: Monitor On\n");
            SetMonitorOn(true);
            m_Host.OnMonitorPower(true);
        }
        // The change has been dealt with, but the system's default handling is still wanted.
        return false;
    }
    default:
        return false;
    }
}
