// Other programs a test runs: started, waited for with a deadline, and never
// left running after the test.
#pragma once

#include <windows.h>

#include <string>

namespace TestEnv
{
// A program a test starts (by its full path, in a folder of the test's) and
// waits for; closed through its windows if the test leaves it running, and
// ended with exit code 99 if it does not go then.
class CChildProcess
{
public:
    CChildProcess(const std::string& path, const std::string& arguments, const std::string& folder)
    {
        std::string command = "\"" + path + "\" " + arguments;
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        m_bStarted = CreateProcessA(path.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                                    &si, &m_Process) != FALSE;
    }
    ~CChildProcess()
    {
        if (!m_bStarted)
            return;
        if (IsRunning())
        {
            // Closed the way a user closes it first: a process killed with
            // its windows open leaves Wine to hand activation about later,
            // and the next program of the test would lose it.
            EnumWindows(&CChildProcess::CloseWindowOf, static_cast<LPARAM>(m_Process.dwProcessId));
            if (WaitForSingleObject(m_Process.hProcess, 20000) != WAIT_OBJECT_0)
            {
                TerminateProcess(m_Process.hProcess, 99);
                WaitForSingleObject(m_Process.hProcess, 10000);
            }
        }
        CloseHandle(m_Process.hThread);
        CloseHandle(m_Process.hProcess);
    }
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool IsStarted() const { return m_bStarted; }
    bool IsRunning() const { return WaitForSingleObject(m_Process.hProcess, 0) == WAIT_TIMEOUT; }
    // The exit code once it ended within the deadline; nothing otherwise.
    bool WaitForExit(DWORD dwDeadlineMs, DWORD* pdwExitCode) const
    {
        if (WaitForSingleObject(m_Process.hProcess, dwDeadlineMs) != WAIT_OBJECT_0)
            return false;
        return GetExitCodeProcess(m_Process.hProcess, pdwExitCode) != FALSE;
    }

private:
    static BOOL CALLBACK CloseWindowOf(HWND hWnd, LPARAM processId)
    {
        DWORD dwOwner = 0;
        GetWindowThreadProcessId(hWnd, &dwOwner);
        if (dwOwner == static_cast<DWORD>(processId))
            PostMessageA(hWnd, WM_CLOSE, 0, 0);
        return TRUE;
    }

    PROCESS_INFORMATION m_Process = {};
    bool m_bStarted = false;
};
} // namespace TestEnv
