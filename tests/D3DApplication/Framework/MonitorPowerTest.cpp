/*
 * Checks how CMonitorPower switches monitors off, wakes them and suspends the machine, by running
 * it against a scripted power system and host. Both fakes and the test window procedure append
 * words to the shared list g_Calls, so a test compares that list, the captured log and the
 * manager's fields with what it expects. A test sets the fakes first, then calls a SetUp method
 * where it needs one, then drives the steps with times it chooses itself; the list has to be
 * cleared between phases. The last two tests leave the fakes: one calls the real system seam, the
 * other presents a black frame on a real device.
 */
#include "Engine/MonitorPower.h"

#include "Engine/DeviceStateManager.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/LogCapture.h"
#include "Harness/RecordingDevice.h"
#include "Harness/TestDevice.h"
#include "Harness/TestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <string>
#include <vector>

namespace
{
// Everything the power handling did, in order, as short words.
std::vector<std::string> g_Calls;

// Compares whole strings, so "sleep" does not count "sleep 500".
int CountOf(const std::string& call)
{
    return static_cast<int>(std::count(g_Calls.begin(), g_Calls.end(), call));
}

// Where the first such call stands; -1 when there was none.
int PlaceOf(const std::string& call)
{
    const auto it = std::find(g_Calls.begin(), g_Calls.end(), call);
    // Gives a zero-based index. A missing call gives -1, which is less than any real place, so an
    // order check with EXPECT_LT also needs proof that the earlier call was made, as EachOnce
    // gives.
    return it == g_Calls.end() ? -1 : static_cast<int>(it - g_Calls.begin());
}

// Each of the calls was made exactly once.
testing::AssertionResult EachOnce(const std::vector<std::string>& calls)
{
    // Looks just at the calls named and stops at the first whose count is not one. Calls outside
    // the list go unnoticed, which is why tests that must exclude them also compare
    // g_Calls.size().
    for (const std::string& call : calls)
        if (CountOf(call) != 1)
        {
            // A failure prints the entire list in order, since the wrong count alone would not
            // show what happened instead.
            std::string made;
            for (const std::string& c : g_Calls)
                made += " \"" + c + "\"";
            return testing::AssertionFailure() << "\"" << call << "\" made " << CountOf(call) << " times; calls:" << made;
        }
    return testing::AssertionSuccess();
}

// Stands in for the operating system behind IPowerSystem. The public fields script what the calls
// answer, and a test may change them between steps; requests that would act on the machine are
// recorded and have no real effect. The defaults describe a machine on mains whose calls succeed
// and whose monitor is on.
class FakePowerSystem : public IPowerSystem
{
public:
    int nPowerOffTimeout = 0;
    DWORD dwPoliciesError = ERROR_SUCCESS;
    // All zero until the fixture's SetUp or a test fills it, which means no timeouts and no idle
    // action other than the zero value.
    POWER_POLICY policy = {};
    DWORD dwStatusError = ERROR_SUCCESS;
    BYTE nACLineStatus = 1;
    DWORD dwSuspendError = ERROR_SUCCESS;
    DWORD dwSystemPowerError = ERROR_SUCCESS;
    bool bRegisterSucceeds = true;
    // Takes effect when OpenMonitorDevice is called, so it must be set before SetUpWallpaper.
    bool bDeviceOpens = true;
    bool bDeviceStateSucceeds = true;
    bool bDeviceOn = true;
    // The fake clock in milliseconds. It stands still until a test adds to it, so suspend
    // countdowns of minutes run without waiting.
    DWORD dwTick = 1000;

    void SetScreenSaverRunning(bool b) override { g_Calls.push_back(b ? "running" : "not running"); }
    bool GetPowerOffTimeout(int* p) override
    {
        *p = nPowerOffTimeout;
        return true;
    }
    DWORD GetCurrentPowerPolicies(POWER_POLICY* p) override
    {
        *p = policy;
        // The policy is filled in even when an error is returned, so a caller that ignores the
        // error would pick up policy timeouts and the NoPolicies case would show it.
        return dwPoliciesError;
    }
    DWORD GetSystemPowerStatus(SYSTEM_POWER_STATUS* p) override
    {
        p->ACLineStatus = nACLineStatus;
        // As with the policies, the line status is written even on failure; the StatusUnknown case
        // relies on that to prove the value is not used.
        return dwStatusError;
    }
    DWORD SetSuspendState(bool bHibernate) override
    {
        g_Calls.push_back(bHibernate ? "hibernate" : "sleep");
        return dwSuspendError;
    }
    DWORD SetSystemPowerState(bool bSuspend, bool bForce) override
    {
        // Both flags go into the word: a hibernate request without force reads "system hibernate",
        // and the same request with force would read "system hibernate forced" and fail the
        // comparison.
        g_Calls.push_back(std::string(bSuspend ? "system suspend" : "system hibernate") + (bForce ? " forced" : ""));
        return dwSystemPowerError;
    }
    HPOWERNOTIFY RegisterMonitorPowerNotification(HWND) override
    {
        // The handle just has to be non-null to count as a registration; the fake never looks at
        // the handle it is given back.
        return bRegisterSucceeds ? reinterpret_cast<HPOWERNOTIFY>(static_cast<INT_PTR>(0x77)) : nullptr;
    }
    bool UnregisterPowerNotification(HPOWERNOTIFY) override
    {
        g_Calls.push_back("unregister");
        return true;
    }
    HANDLE OpenMonitorDevice() override
    {
        // Failure is INVALID_HANDLE_VALUE and not null, the convention of CreateFile, so a null
        // check alone would not detect it.
        return bDeviceOpens ? reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x55)) : INVALID_HANDLE_VALUE;
    }
    void CloseMonitorDevice(HANDLE) override { g_Calls.push_back("close device"); }
    bool GetDevicePowerState(HANDLE, bool* pbOn) override
    {
        *pbOn = bDeviceOn;
        // The state is written even when the query fails, so a test can offer "off" together with
        // a failure and see that it is ignored.
        return bDeviceStateSucceeds;
    }
    void BroadcastMonitorOff() override { g_Calls.push_back("broadcast"); }
    DWORD GetTickCount() override { return dwTick; }
    // Returns at once and records the length. The number keeps this word apart from the plain
    // "sleep" that SetSuspendState records.
    void Sleep(DWORD ms) override { g_Calls.push_back("sleep " + std::to_string(ms)); }
};

// Stands in for the application that owns the power handling. Time comes from fAppTime, in
// seconds, and moves when a test sets it; the remaining calls are recorded in the same list as the
// system's, which is what makes order across the two fakes visible.
class FakeHost : public IMonitorPowerHost
{
public:
    float fAppTime = 0.0f;
    float GetAppTime() override { return fAppTime; }
    void BlankScreens() override { g_Calls.push_back("blank"); }
    void StopClocks() override { g_Calls.push_back("stop clocks"); }
    void StartClocks() override { g_Calls.push_back("start clocks"); }
    void SetRenderActive(bool b) override { g_Calls.push_back(b ? "render on" : "render off"); }
    void OnMonitorPower(bool b) override { g_Calls.push_back(b ? "told on" : "told off"); }
    void OnResumeFromSuspend() override { g_Calls.push_back("resumed"); }
};

// Window procedure of the fixture's window. It records the notices the power handling gives the
// window, with wParam of WM_USER telling off (1) from on (0).
LRESULT CALLBACK RecordingWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_USER)
        g_Calls.push_back("WM_USER " + std::to_string(wParam));
    if (msg == WM_CLOSE)
    {
        // Handled here and not passed on, because DefWindowProc would destroy the window on
        // WM_CLOSE while the test and TearDown still use it.
        g_Calls.push_back("WM_CLOSE");
        return 0;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// Builds a policy from timeouts in seconds, mains pair first and battery pair second. The one
// action is used for both line states, and the rest of the structure stays zero.
POWER_POLICY Policy(ULONG videoAc, ULONG idleAc, ULONG videoDc, ULONG idleDc, POWER_ACTION action = PowerActionSleep)
{
    POWER_POLICY p = {};
    p.user.VideoTimeoutAc = videoAc;
    p.user.IdleTimeoutAc = idleAc;
    p.user.VideoTimeoutDc = videoDc;
    p.user.IdleTimeoutDc = idleDc;
    p.user.IdleAc.Action = action;
    p.user.IdleDc.Action = action;
    return p;
}

// Gives each test a window, the two fakes and an empty call list. Tests construct CMonitorPower
// themselves, because events and fake answers often have to be in place before it is set up.
class MonitorPowerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The list is global and outlives a test, so words left by the previous one must go before
        // anything is recorded.
        g_Calls.clear();
        m_hWnd = TestEnv::CreateTestWindow("MonitorPowerTestWindow", RecordingWndProc);
        ASSERT_NE(m_hWnd, nullptr);
        // Four different values, so a timeout found in the manager tells which field it came from:
        // 600 and 1800 on mains, 300 and 900 on battery.
        m_System.policy = Policy(600, 1800, 300, 900);
    }

    void TearDown() override
    {
        // A named event exists as long as some handle to it is open. Handles kept here would let a
        // later test find a manager event it did not create.
        for (HANDLE h : m_Events)
            CloseHandle(h);
        DestroyWindow(m_hWnd);
    }

    // The manager's events as the manager itself would create them.
    HANDLE CreateManagerEvent(const char* pszName)
    {
        // Manual reset and initially not set: checking the event with a wait does not clear it, so
        // IsSet can be asked repeatedly with the same answer.
        HANDLE h = CreateEventA(nullptr, TRUE, FALSE, pszName);
        m_Events.push_back(h);
        return h;
    }

    static bool IsSet(HANDLE h)
    {
        // A zero timeout makes this a query that returns at once and never blocks the test.
        return WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    }

    // A pass of the loop's monitor-off countdown at this application time.
    void MonitorOffAt(CMonitorPower& power, float fTime)
    {
        // The step takes no time argument, so the application time has to be in the host before
        // the call.
        m_Host.fAppTime = fTime;
        power.MonitorOffStep();
    }

    HWND m_hWnd = nullptr;
    FakePowerSystem m_System;
    FakeHost m_Host;
    std::vector<HANDLE> m_Events;
};

// One combination of system answers and the timeouts, in seconds, that must come out of it; a
// timeout of 0 means that the countdown is disabled.
struct PolicyCase
{
    const char* name;
    DWORD dwPoliciesError;
    DWORD dwStatusError;
    BYTE nACLineStatus;
    bool bNoMonitorSleep;
    int nMonitorOffTimeout;
    int nSuspendTimeout;
    const char* line; // what the log says of the outcome
};

class PolicyTest : public MonitorPowerTest, public testing::WithParamInterface<PolicyCase>
{
};

TEST_P(PolicyTest, TakesTimeoutsFromPolicyAndLineStatus)
{
    const PolicyCase& c = GetParam();
    // Differs from all the policy timeouts, so a result of 1200 can just have come from the
    // power-off setting.
    m_System.nPowerOffTimeout = 1200;
    m_System.dwPoliciesError = c.dwPoliciesError;
    m_System.dwStatusError = c.dwStatusError;
    m_System.nACLineStatus = c.nACLineStatus;
    CMonitorPower power(m_Host, m_System);
    LogCapture log;
    power.SetUpScreensaver(m_hWnd, 60.0f, c.bNoMonitorSleep);
    EXPECT_EQ(power.m_nMonitorOffTimeout, c.nMonitorOffTimeout);
    EXPECT_EQ(power.m_nSuspendTimeout, c.nSuspendTimeout);
    // The 60 s the user was already idle are taken off: 600 gives a countdown of 540, and 300
    // gives 240. A disabled timeout must leave 0 and not -60.
    EXPECT_FLOAT_EQ(power.m_fMonitorOffCountdown, c.nMonitorOffTimeout ? c.nMonitorOffTimeout - 60.0f : 0.0f);
    EXPECT_FLOAT_EQ(power.m_fSuspendCountdown, c.nSuspendTimeout ? c.nSuspendTimeout - 60.0f : 0.0f);
    EXPECT_EQ(g_Calls, std::vector<std::string>{"running"});
    EXPECT_TRUE(log.HasLine(c.line)) << log.Text();
}

// The failing cases show the fallbacks. With an unknown line status the mains values are taken
// although the fake says battery, and without policies the power-off setting gives the monitor
// timeout while suspend is disabled. Forbidding monitor sleep leaves the suspend timeout at 1800.
INSTANTIATE_TEST_SUITE_P(
    Cases, PolicyTest,
    testing::Values(
        PolicyCase{"OnMains", ERROR_SUCCESS, ERROR_SUCCESS, 1, false, 600, 1800, "PM: ACLineStatus: 1"},
        PolicyCase{"OnBattery", ERROR_SUCCESS, ERROR_SUCCESS, 0, false, 300, 900, "PM: ACLineStatus: 0"},
        PolicyCase{"StatusUnknown", ERROR_SUCCESS, 5, 0, false, 600, 1800,
                   "PM: GetSystemPowerStatus call failed! Error code: 5"},
        PolicyCase{"NoPolicies", 50, ERROR_SUCCESS, 1, false, 1200, 0,
                   "PM: GetCurrentPowerPolicies call failed! Error code: 50"},
        PolicyCase{"NoMonitorSleep", ERROR_SUCCESS, ERROR_SUCCESS, 1, true, 0, 1800,
                   "PM: Disabling monitor sleep mode"}),
    [](const testing::TestParamInfo<PolicyCase>& info) { return info.param.name; });

// Two of the four events are created, so the same run covers both outcomes: existing events are
// opened and logged, absent ones stay null and are not mentioned.
TEST_F(MonitorPowerTest, LogsTheManagerEventsItFinds)
{
    CreateManagerEvent(g_szManagerStopTimerEvent);
    CreateManagerEvent(g_szManagerMonitorPowerOffEvent);
    CMonitorPower power(m_Host, m_System);
    power.OpenManagerEvents();
    EXPECT_NE(power.m_hMonitorPowerTimerStopEvent, nullptr);
    EXPECT_EQ(power.m_hMonitorPowerTimerStartEvent, nullptr);
    EXPECT_EQ(power.m_hMonitorPowerTimerRestartEvent, nullptr);
    EXPECT_NE(power.m_hMonitorPowerOffEvent, nullptr);
    // Capturing can start after OpenManagerEvents because the "Found" lines are written during
    // SetUpScreensaver.
    LogCapture log;
    power.SetUpScreensaver(m_hWnd, 0.0f, false);
    EXPECT_TRUE(log.HasLine("PM: Found m_hMonitorPowerTimerStopEvent")) << log.Text();
    EXPECT_TRUE(log.HasLine("PM: Found m_hMonitorPowerOffEvent")) << log.Text();
    EXPECT_FALSE(log.HasLine("PM: Found m_hMonitorPowerTimerStartEvent"));
    EXPECT_FALSE(log.HasLine("PM: Found m_hMonitorPowerTimerRestartEvent"));
}

TEST_F(MonitorPowerTest, MonitorGoesOffAfterVideoTimeoutLessIdleTimeAndInputBringsItBack)
{
    HANDLE hStop = CreateManagerEvent(g_szManagerStopTimerEvent);
    HANDLE hStart = CreateManagerEvent(g_szManagerStartTimerEvent);
    HANDLE hRestart = CreateManagerEvent(g_szManagerRestartTimerEvent);
    CMonitorPower power(m_Host, m_System);
    power.OpenManagerEvents();
    power.SetUpScreensaver(m_hWnd, 60.0f, false);
    // Drops the "running" recorded during set-up, so the counts below cover the countdown alone.
    g_Calls.clear();

    MonitorOffAt(power, 100.0f); // the first pass only takes the time
    // The countdown is 600 - 60 = 540 s and starts at the first pass at 100 s, so it ends at 640
    // s. Passes at 639.9 and 640.1 enclose that moment without depending on float rounding.
    MonitorOffAt(power, 639.9f);
    EXPECT_FALSE(power.IsMonitorOff());
    EXPECT_TRUE(g_Calls.empty());

    LogCapture log;
    MonitorOffAt(power, 640.1f);
    EXPECT_TRUE(power.IsMonitorOff());
    EXPECT_TRUE(log.HasLine("PM: sending SC_MONITORPOWER")) << log.Text();
    // The screens are black before the monitors are told to go off; the
    // clocks and the rendering stop with them, and the window and the
    // application learn of it.
    // Those and nothing else: no sleep, no suspend, no second switch.
    EXPECT_TRUE(EachOnce({"blank", "broadcast", "stop clocks", "render off", "WM_USER 1", "told off"}));
    // EachOnce has accounted for six calls; a total of six leaves no room for others. No messages
    // are pumped here, so WM_USER must have reached the window procedure during the step itself.
    EXPECT_EQ(g_Calls.size(), 6u) << testing::PrintToString(g_Calls);
    EXPECT_LT(PlaceOf("blank"), PlaceOf("broadcast"));
    EXPECT_TRUE(IsSet(hStop));

    // Off stays off: no second switch, and the clocks stay stopped.
    g_Calls.clear();
    MonitorOffAt(power, 700.0f);
    EXPECT_TRUE(g_Calls.empty());

    power.OnUserActivity(m_hWnd);
    EXPECT_FALSE(power.IsMonitorOff());
    EXPECT_TRUE(EachOnce({"render on", "WM_USER 0", "start clocks"}));
    // Waking by input does not call OnMonitorPower(true), although switching off did tell the
    // application; a "told on" would make this four.
    EXPECT_EQ(g_Calls.size(), 3u);
    EXPECT_TRUE(log.HasLine("PM: monitor power on")) << log.Text();
    EXPECT_TRUE(IsSet(hStart));
    // Waking starts the manager's timer and does not restart it. The restart event belongs to
    // activity while the monitor is already on, checked at the end.
    EXPECT_FALSE(IsSet(hRestart));
    // Activity restores the whole timeouts; the 60 s of earlier idle time are not taken off a
    // second time.
    EXPECT_FLOAT_EQ(power.m_fMonitorOffCountdown, 600.0f);
    EXPECT_FLOAT_EQ(power.m_fSuspendCountdown, 1800.0f);

    // Activity while the monitor is on only restarts the manager's timer.
    g_Calls.clear();
    power.OnUserActivity(m_hWnd);
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_TRUE(IsSet(hRestart));
}

// The loop takes a pass every few milliseconds: the countdown is what the
// passes took off it, one step after another, and it starts again from the
// whole timeout at every user activity.
TEST_F(MonitorPowerTest, TheCountdownRunsDownOverManyPasses)
{
    CMonitorPower power(m_Host, m_System);
    power.SetUpScreensaver(m_hWnd, 60.0f, false);
    // Passes a quarter second apart (exact in a float) from the time given
    // up to and including the last one; false when the monitor went off.
    auto passesStayOn = [&](float fFrom, float fLast) {
        // The limit is included. Steps of 0.25 add without rounding, so the loop reaches fLast
        // exactly and cannot miss the final pass.
        for (float fTime = fFrom; fTime <= fLast; fTime += 0.25f)
        {
            MonitorOffAt(power, fTime);
            if (power.IsMonitorOff())
            {
                ADD_FAILURE() << "off at " << fTime << " s";
                return false;
            }
        }
        return true;
    };

    // 540 s left after the 60 s the user had been idle, counted from the
    // first pass at 100 s; activity at 300 s gives the whole 600 s again.
    ASSERT_TRUE(passesStayOn(100.0f, 300.0f));
    power.OnUserActivity(m_hWnd);
    // With 600 s restored at 300 s, the pass at 900 s brings the countdown to exactly 0 and the
    // monitor must still be on; the next pass, at 900.25 s, switches it off.
    ASSERT_TRUE(passesStayOn(300.25f, 900.0f));
    MonitorOffAt(power, 900.25f);
    EXPECT_TRUE(power.IsMonitorOff());

    // Input brings it back; the application's clock stood still meanwhile.
    power.OnUserActivity(m_hWnd);
    // The same sum again from the wake-up: 900.25 + 600 = 1500.25 s is still on, and 1500.5 s is
    // off.
    ASSERT_TRUE(passesStayOn(900.5f, 1500.25f));
    MonitorOffAt(power, 1500.5f);
    EXPECT_TRUE(power.IsMonitorOff());
}

// When the manager's power-off event exists, neither the expired countdown nor the SC_MONITORPOWER
// command switches the monitor off. At 5000 s the 600 s timeout is long past, yet the monitor
// stays on until the event is set.
TEST_F(MonitorPowerTest, ManagerAloneDecidesWhenItsEventExists)
{
    HANDLE hOff = CreateManagerEvent(g_szManagerMonitorPowerOffEvent);
    CMonitorPower power(m_Host, m_System);
    power.OpenManagerEvents();
    power.SetUpScreensaver(m_hWnd, 0.0f, false);
    MonitorOffAt(power, 0.0f);
    power.OnSysCommand(SC_MONITORPOWER);
    MonitorOffAt(power, 5000.0f);
    EXPECT_FALSE(power.IsMonitorOff());

    SetEvent(hOff);
    LogCapture log;
    MonitorOffAt(power, 5001.0f);
    EXPECT_TRUE(power.IsMonitorOff());
    EXPECT_TRUE(log.HasLine("PM: m_hMonitorPowerOffEvent is signaling")) << log.Text();
}

TEST_F(MonitorPowerTest, MonitorPowerCommandSwitchesOffAtNextPass)
{
    CMonitorPower power(m_Host, m_System);
    power.SetUpScreensaver(m_hWnd, 0.0f, false);
    MonitorOffAt(power, 0.0f);
    // False means the command was not taken, so other system commands are left to the usual
    // handling.
    EXPECT_FALSE(power.OnSysCommand(SC_KEYMENU));
    LogCapture log;
    // The system may set the low four bits; the command is still the same.
    EXPECT_TRUE(power.OnSysCommand(SC_MONITORPOWER | 0x2));
    EXPECT_TRUE(log.HasLine("SC_MONITORPOWER received.")) << log.Text();
    EXPECT_FALSE(power.IsMonitorOff());
    // The command leaves the switching to the next pass of the loop. Just 0.1 s has gone by
    // against a 600 s timeout, so the countdown cannot be the cause.
    MonitorOffAt(power, 0.1f);
    EXPECT_TRUE(power.IsMonitorOff());
}

TEST_F(MonitorPowerTest, WithoutTimeoutMonitorNeverGoesOff)
{
    m_System.policy = Policy(0, 0, 0, 0);
    CMonitorPower power(m_Host, m_System);
    power.SetUpScreensaver(m_hWnd, 0.0f, false);
    // The command is still accepted, yet with a zero monitor timeout the passes that follow do not
    // act on it.
    EXPECT_TRUE(power.OnSysCommand(SC_MONITORPOWER));
    MonitorOffAt(power, 0.0f);
    MonitorOffAt(power, 100000.0f);
    EXPECT_FALSE(power.IsMonitorOff());
    EXPECT_TRUE(g_Calls.size() == 1); // only "running"
}

TEST_F(MonitorPowerTest, OnlyMouseMovesToNewPositionsAreActivity)
{
    HANDLE hRestart = CreateManagerEvent(g_szManagerRestartTimerEvent);
    CMonitorPower power(m_Host, m_System);
    power.OpenManagerEvents();
    // The first message just gives a position to compare with: no earlier one exists, so it cannot
    // count as movement. The identical second message is no activity either.
    EXPECT_FALSE(power.OnMouseMove(m_hWnd, MAKELPARAM(10, 20)));
    EXPECT_FALSE(power.OnMouseMove(m_hWnd, MAKELPARAM(10, 20)));
    EXPECT_FALSE(IsSet(hRestart));
    // Negative coordinates of a monitor left of the primary one.
    EXPECT_TRUE(power.OnMouseMove(m_hWnd, MAKELPARAM(-5, 20)));
    EXPECT_TRUE(IsSet(hRestart));
    EXPECT_FALSE(power.OnMouseMove(m_hWnd, MAKELPARAM(-5, 20)));
}

// An idle action, the errors the two suspend calls return, and the requests expected from them. An
// empty list means that the action must lead to no request at all.
struct SuspendCase
{
    const char* name;
    POWER_ACTION action;
    DWORD dwSuspendError;
    DWORD dwSystemPowerError;
    std::vector<std::string> asked; // what was asked of the system, in order
};

// GoogleTest finds this by its name and argument types and uses it to print the parameter;
// otherwise it would dump the raw bytes of the structure.
void PrintTo(const SuspendCase& c, std::ostream* pOut)
{
    *pOut << c.name;
}

class SuspendTest : public MonitorPowerTest, public testing::WithParamInterface<SuspendCase>
{
};

TEST_P(SuspendTest, FollowsTheIdleAction)
{
    const SuspendCase& c = GetParam();
    // The same 120 s on mains and battery, with no monitor timeout, so suspend is the one
    // countdown running.
    m_System.policy = Policy(0, 120, 0, 120, c.action);
    m_System.dwSuspendError = c.dwSuspendError;
    m_System.dwSystemPowerError = c.dwSystemPowerError;
    CMonitorPower power(m_Host, m_System);
    LogCapture log;
    power.SetUpScreensaver(m_hWnd, 20.0f, false);
    g_Calls.clear();

    power.SuspendStep();
    // The countdown is 120 - 20 = 100 s, or 100000 ms of ticks from the first step. At 99900 ms
    // nothing may happen; the further 200 ms make 100100 and pass the end.
    m_System.dwTick += 99900;
    power.SuspendStep();
    EXPECT_TRUE(g_Calls.empty());
    m_System.dwTick += 200;
    power.SuspendStep();
    // Delivers messages waiting in the queue, so that a posted WM_CLOSE is in the list before it
    // is compared.
    TestEnv::PumpMessages();
    std::vector<std::string> expected;
    if (!c.asked.empty())
    {
        // Rendering stops before the system is asked, and WM_CLOSE follows the requests whether
        // they succeeded or not.
        expected = {"render off"};
        expected.insert(expected.end(), c.asked.begin(), c.asked.end());
        expected.push_back("WM_CLOSE");
    }
    EXPECT_EQ(g_Calls, expected);

    const bool bSuspendFailed = !c.asked.empty() && c.dwSuspendError != ERROR_SUCCESS;
    // SetSystemPowerState is the fallback, so its error can be logged only after SetSuspendState
    // has failed too. The StayOn and ShutDown cases carry both errors and must still log neither.
    const bool bBothFailed = bSuspendFailed && c.dwSystemPowerError != ERROR_SUCCESS;
    EXPECT_EQ(log.HasLine("PM: SetSuspendState call failed! Error code: 5"), bSuspendFailed) << log.Text();
    EXPECT_EQ(log.HasLine("PM: SetSystemPowerState call failed! Error code: 50"), bBothFailed) << log.Text();
    if (c.asked.empty())
    {
        EXPECT_TRUE(log.Contains("PM: idle action " + std::to_string(c.action) + " is not a suspend"));
    }

    // When nothing was asked or everything failed, there is no second attempt.
    if (bBothFailed || c.asked.empty())
    {
        g_Calls.clear();
        // Another full 100 s, enough to fire again if the countdown had been rearmed; a suspend
        // timeout of 0 shows that it is disabled.
        m_System.dwTick += 100000;
        power.SuspendStep();
        TestEnv::PumpMessages();
        EXPECT_TRUE(g_Calls.empty());
        EXPECT_EQ(power.m_nSuspendTimeout, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Actions, SuspendTest,
    testing::Values(SuspendCase{"Sleep", PowerActionSleep, ERROR_SUCCESS, ERROR_SUCCESS, {"sleep"}},
                    SuspendCase{"Hibernate", PowerActionHibernate, ERROR_SUCCESS, ERROR_SUCCESS, {"hibernate"}},
                    SuspendCase{"SleepFailsHibernates", PowerActionSleep, 5, ERROR_SUCCESS, {"sleep", "system hibernate"}},
                    SuspendCase{"BothFail", PowerActionSleep, 5, 50, {"sleep", "system hibernate"}},
                    SuspendCase{"HibernateFailsBoth", PowerActionHibernate, 5, 50, {"hibernate", "system hibernate"}},
                    SuspendCase{"StayOn", PowerActionNone, 5, 50, {}},
                    SuspendCase{"ShutDown", PowerActionShutdownOff, 5, 50, {}}),
    [](const testing::TestParamInfo<SuspendCase>& info) { return info.param.name; });

// While the monitor is on, a suspend step does not sleep. Once it is off, this step and
// SleepWhileMonitorOff together give two waits of 500 ms, which slows the loop down.
TEST_F(MonitorPowerTest, SuspendCountdownRunsSlowlyWhileMonitorIsOff)
{
    CMonitorPower power(m_Host, m_System);
    power.SetUpScreensaver(m_hWnd, 0.0f, true);
    EXPECT_EQ(power.m_nMonitorOffTimeout, 0);
    EXPECT_EQ(power.m_nSuspendTimeout, 1800);
    power.SuspendStep();
    EXPECT_EQ(g_Calls, std::vector<std::string>{"running"});
    // Set directly, so that no switch-off calls get into the list.
    power.m_bMonitorOff = true;
    g_Calls.clear();
    power.SuspendStep();
    power.SleepWhileMonitorOff();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"sleep 500", "sleep 500"}));
}

// Builds the structure that lParam points to for PBT_POWERSETTINGCHANGE. The caller's buffer owns
// the memory, so the pointer is good until the buffer is refilled or destroyed.
POWERBROADCAST_SETTING* MonitorSetting(std::vector<BYTE>& buffer, const GUID& guid, DWORD dwState)
{
    // Data is declared with one byte and the structure is followed by the payload, so room for the
    // DWORD is added to the size.
    buffer.assign(sizeof(POWERBROADCAST_SETTING) + sizeof(DWORD), 0);
    auto* p = reinterpret_cast<POWERBROADCAST_SETTING*>(buffer.data());
    p->PowerSetting = guid;
    p->DataLength = sizeof(DWORD);
    CopyMemory(p->Data, &dwState, sizeof(dwState));
    return p;
}

// Any GUID different from g_MonitorPowerOnSetting serves here; it stands for a setting that must
// be ignored.
const GUID kOtherSetting = {0x12345678, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};

TEST_F(MonitorPowerTest, PowerSettingChangesFollowTheMonitor)
{
    CMonitorPower power(m_Host, m_System);
    std::vector<BYTE> buffer;
    LRESULT result = 0;
    LogCapture log;
    auto send = [&](const GUID& guid, DWORD dwState) {
        return power.OnPowerBroadcast(PBT_POWERSETTINGCHANGE,
                                      reinterpret_cast<LPARAM>(MonitorSetting(buffer, guid, dwState)), &result);
    };
    EXPECT_FALSE(send(g_MonitorPowerOnSetting, 1)); // already on
    // The value is 0, which would mean off for the monitor setting, so ignoring it proves that the
    // GUID is checked.
    EXPECT_FALSE(send(kOtherSetting, 0));
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_FALSE(send(g_MonitorPowerOnSetting, 0));
    EXPECT_FALSE(power.IsMonitorOn());
    // The clocks and the rendering stop while the monitor is off.
    EXPECT_TRUE(EachOnce({"stop clocks", "render off", "told off"}));
    EXPECT_EQ(g_Calls.size(), 3u);
    g_Calls.clear();
    EXPECT_FALSE(send(g_MonitorPowerOnSetting, 0));
    EXPECT_TRUE(g_Calls.empty()) << "off again changes nothing";
    EXPECT_FALSE(send(g_MonitorPowerOnSetting, 1));
    EXPECT_TRUE(power.IsMonitorOn());
    EXPECT_TRUE(EachOnce({"start clocks", "render on", "told on"}));
    EXPECT_EQ(g_Calls.size(), 3u);
    // Off was sent twice but logged once: a message that repeats the known state is dropped before
    // logging as well as before acting.
    EXPECT_EQ(log.CountLine("PBT_POWERSETTINGCHANGE received: Monitor Off"), 1) << log.Text();
    EXPECT_EQ(log.CountLine("PBT_POWERSETTINGCHANGE received: Monitor On"), 1) << log.Text();

    g_Calls.clear();
    EXPECT_TRUE(power.OnPowerBroadcast(PBT_APMQUERYSUSPEND, 0, &result));
    EXPECT_EQ(result, TRUE);
    // Cleared so that the TRUE checked next must come from the resume message and not from the
    // query before it.
    result = 0;
    EXPECT_TRUE(power.OnPowerBroadcast(PBT_APMRESUMESUSPEND, 0, &result));
    EXPECT_EQ(result, TRUE);
    EXPECT_EQ(g_Calls, std::vector<std::string>{"resumed"});
}

// Covers the three ways wallpaper set-up can go: notifications registered, the device polled
// instead, or neither available. The inner blocks end the manager's life, so its clean-up calls
// can be checked after them.
TEST_F(MonitorPowerTest, WallpaperRegistersOrPollsTheMonitor)
{
    {
        CMonitorPower power(m_Host, m_System);
        LogCapture log;
        power.SetUpWallpaper(m_hWnd);
        EXPECT_TRUE(log.HasLine("Register power setting notifications SUCCESSFUL")) << log.Text();
        m_System.bDeviceOn = false;
        power.PollMonitorPower(); // notifications come instead
        EXPECT_TRUE(power.IsMonitorOn());
    }
    EXPECT_EQ(g_Calls, std::vector<std::string>{"unregister"});

    g_Calls.clear();
    // Without a registration the manager falls back to a device handle and PollMonitorPower does
    // the work.
    m_System.bRegisterSucceeds = false;
    {
        CMonitorPower power(m_Host, m_System);
        LogCapture log;
        power.SetUpWallpaper(m_hWnd);
        EXPECT_TRUE(log.HasLine("Register power setting notifications FAILED")) << log.Text();
        EXPECT_TRUE(log.HasLine("Get monitor device handle SUCCESSFUL")) << log.Text();
        // The fake still reports off from the block above. A failed query must not be believed, so
        // the monitor counts as on and nothing is recorded.
        m_System.bDeviceStateSucceeds = false;
        power.PollMonitorPower();
        EXPECT_TRUE(power.IsMonitorOn());
        EXPECT_TRUE(g_Calls.empty());
        // Off: the clocks and the rendering stop until it is on again.
        m_System.bDeviceStateSucceeds = true;
        power.PollMonitorPower();
        // A second poll in the same state changes nothing, which the two calls and the single log
        // line below confirm.
        power.PollMonitorPower();
        EXPECT_FALSE(power.IsMonitorOn());
        EXPECT_TRUE(EachOnce({"stop clocks", "render off"}));
        // Polling does not call OnMonitorPower, unlike the notification path, where "told off"
        // makes a third call.
        EXPECT_EQ(g_Calls.size(), 2u);
        g_Calls.clear();
        m_System.bDeviceOn = true;
        power.PollMonitorPower();
        EXPECT_TRUE(power.IsMonitorOn());
        EXPECT_TRUE(EachOnce({"start clocks", "render on"}));
        EXPECT_EQ(g_Calls.size(), 2u);
        EXPECT_EQ(log.CountLine("GetDevicePowerState: Monitor Off"), 1) << log.Text();
        EXPECT_EQ(log.CountLine("GetDevicePowerState: Monitor On"), 1) << log.Text();
        g_Calls.clear();
    }
    // What was acquired decides what is released: the device handle is closed, and there is no
    // "unregister" because registration had failed.
    EXPECT_EQ(g_Calls, std::vector<std::string>{"close device"});

    m_System.bDeviceOpens = false;
    CMonitorPower power(m_Host, m_System);
    LogCapture log;
    power.SetUpWallpaper(m_hWnd);
    EXPECT_TRUE(log.HasLine("Register power setting notifications FAILED")) << log.Text();
    EXPECT_TRUE(log.HasLine("Get monitor device handle FAILED")) << log.Text();
}

// The system seam seen from outside where it can be: what its broadcast
// reaches, how long its sleep lasts and how its ticks run by another clock,
// and what it says of a call the system refuses (under Wine most of the
// power calls are stubs that fail).
LRESULT CALLBACK MonitorOffListener(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The system uses the low four bits of wParam itself, so they are masked off before the
    // comparison.
    if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MONITORPOWER)
    {
        g_Calls.push_back("monitor power " + std::to_string(lParam));
        return 0;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

double MillisecondsSince(const LARGE_INTEGER& start)
{
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    // Works in double, so the multiplication cannot overflow an integer and fractions survive:
    // 500000 counts at 10000000 per second give 50.0 ms.
    return 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

TEST(SystemPower, IsSeenFromOutside)
{
    IPowerSystem& system = GetSystemPower();

    // A refused call is reported with an error code: never as success, and
    // never with a code an earlier call left behind.
    const DWORD kLeftOver = ERROR_INVALID_EA_NAME;
    GLOBAL_POWER_POLICY global;
    POWER_POLICY policy;
    // A direct call first finds out whether this system supports the request; the seam must then
    // agree, so the test holds whether the call works or is refused.
    const bool bPolicies = ::GetCurrentPowerPolicies(&global, &policy) != FALSE;
    SetLastError(kLeftOver);
    const DWORD dwPolicies = system.GetCurrentPowerPolicies(&policy);
    EXPECT_EQ(dwPolicies == ERROR_SUCCESS, bPolicies) << dwPolicies;
    EXPECT_NE(dwPolicies, kLeftOver);
    SYSTEM_POWER_STATUS status;
    const bool bStatus = ::GetSystemPowerStatus(&status) != FALSE;
    // Overwrites the result of the direct call. If the seam did not fill the structure,
    // ACLineStatus would read 204, which is none of the three values accepted below.
    std::memset(&status, 0xCC, sizeof(status));
    SetLastError(kLeftOver);
    const DWORD dwStatus = system.GetSystemPowerStatus(&status);
    EXPECT_EQ(dwStatus == ERROR_SUCCESS, bStatus) << dwStatus;
    EXPECT_NE(dwStatus, kLeftOver);
    if (bStatus)
    {
        EXPECT_TRUE(status.ACLineStatus == 0 || status.ACLineStatus == 1 || status.ACLineStatus == 255)
            << "the status was not filled in: " << int(status.ACLineStatus);
    }

    // No monitor device can be opened by name here; the seam says so with
    // INVALID_HANDLE_VALUE, never a null handle.
    HANDLE hMonitor = system.OpenMonitorDevice();
    EXPECT_NE(hMonitor, nullptr);
    if (hMonitor != INVALID_HANDLE_VALUE)
        system.CloseMonitorDevice(hMonitor);

    // Sleep lasts at least what was asked, and the ticks count milliseconds,
    // both by the performance counter.
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    system.Sleep(20);
    EXPECT_GE(MillisecondsSince(start), 19.0);
    const DWORD dwTicks = system.GetTickCount();
    QueryPerformanceCounter(&start);
    while (MillisecondsSince(start) < 50.0)
        ::Sleep(5);
    // Unsigned subtraction gives the right elapsed time even if the tick count wraps past zero in
    // between.
    const DWORD dwElapsed = system.GetTickCount() - dwTicks;
    EXPECT_GE(dwElapsed, 45u);

    // The monitors are told to go off: every top-level window hears it.
    g_Calls.clear();
    HWND hListener = TestEnv::CreateTestWindow("SystemPowerListener", MonitorOffListener);
    ASSERT_NE(hListener, nullptr);
    system.BroadcastMonitorOff();
    // Lets the window procedure run for a broadcast that was posted, before the listener is
    // destroyed.
    TestEnv::PumpMessages();
    DestroyWindow(hListener);
    // An lParam of 2 with SC_MONITORPOWER asks for the display to be shut off; the single entry
    // also shows that the window heard it just once.
    EXPECT_EQ(g_Calls, std::vector<std::string>{"monitor power 2"});
}
} // namespace

namespace
{
// The black frame on a real device: a copying swap chain keeps its back
// buffer after the present, so what was presented can be read back. The last
// frame's drawing left a write mask on the device that the state cache has
// already put back, as a pop does until the next draw.
TEST(PresentBlackFrame, ClearsCopiesAndPresents)
{
    TestHarness::CTestDevice device;
    ASSERT_TRUE(device.Create(64, 64));
    D3DPRESENT_PARAMETERS pp = device.PresentParameters();
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    // The changed swap effect takes hold through Reset, which has to come before the recorder and
    // state manager are put on the device.
    ASSERT_EQ(device.Device()->Reset(&pp), D3D_OK);
    TestHarness::CRecordingDevice recorder(device.Device());
    CDeviceStateManager* pCache = GraphicsTest::FreshStateManager(&recorder);
    // Fills the back buffer with a colour other than black, so a clear that does not get through
    // stays visible in the pixels. It has to precede the zero write mask.
    recorder.Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 128, 0), 1.0f, 0);
    pCache->PushStates();
    pCache->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    // Sends the zero mask to the device. The pop after it restores the cached value alone, so
    // cache and device disagree when PresentBlackFrame starts.
    pCache->CommitStates();
    pCache->PopStates();
    // Switched on after the coloured clear, so the one entry expected below belongs to
    // PresentBlackFrame.
    recorder.RecordClearStates(true);

    int nCopies = 0;
    PresentBlackFrame(&recorder, [&] { ++nCopies; });
    EXPECT_EQ(nCopies, 1);
    ASSERT_EQ(recorder.ClearStates().size(), 1u);
    // 15 is 1 + 2 + 4 + 8, the bits for red, green, blue and alpha: the mask must be back on the
    // device before the clear, not merely in the cache.
    EXPECT_EQ(recorder.ClearStates()[0].renderStates.at(D3DRS_COLORWRITEENABLE), 15u);

    std::vector<D3DCOLOR> pixels = device.ReadBackBuffer();
    ASSERT_EQ(pixels.size(), 64u * 64u);
    // Index 32 * 64 + 32 = 2080 is the pixel at column 32, row 32 of the 64 by 64 frame. The mask
    // drops the top byte, which holds no colour.
    EXPECT_EQ(pixels[32 * 64 + 32] & 0xFFFFFF, 0u);
    // The recorder ends with this test, so the global instance must not go on pointing to a state
    // manager that uses it.
    CDeviceStateManager::SetInstance(nullptr);
}
} // namespace
