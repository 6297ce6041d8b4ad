// What the benchmarks share: processor-time clocks and a device in a window of
// its own.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Bench
{
inline double Seconds(const FILETIME& t)
{
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
}

// Wall time from the performance counter.
inline double WallSeconds()
{
    static LARGE_INTEGER s_Frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(s_Frequency.QuadPart);
}

// Median over the rounds of the wall time per call of work(), called
// nPerRound times a round.
template <typename F> double MedianWallSecondsPerCall(F work, int nRounds, int nPerRound)
{
    std::vector<double> times;
    for (int r = 0; r < nRounds; ++r)
    {
        const double start = WallSeconds();
        for (int i = 0; i < nPerRound; ++i)
            work();
        times.push_back((WallSeconds() - start) / nPerRound);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// User and system time of the calling thread: our own work, without what
// Wine's and the driver's threads do meanwhile. Wine counts it in steps of
// 10 ms, so measures run long enough for that not to matter.
inline double MainThreadSeconds()
{
    FILETIME creation, exit, kernel, user;
    GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user);
    return Seconds(kernel) + Seconds(user);
}

// User and system time of the whole process: adds what Wine's and the
// driver's threads do.
inline double ProcessSeconds()
{
    FILETIME creation, exit, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user);
    return Seconds(kernel) + Seconds(user);
}

// Sets the named event that a measuring parent made, if there is one.
inline void SignalEvent(const char* pszEvent)
{
    HANDLE hEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, pszEvent);
    if (hEvent)
    {
        SetEvent(hEvent);
        CloseHandle(hEvent);
    }
}

// Runs the command line in the folder until it ends (or the exit wait
// passes); *pEventSeconds: the time from its start until it signalled the
// named event, 0 when it did not within the event wait. False when it could
// not be started.
inline bool RunChildTimed(std::string command, const std::string& folder, const char* pszEvent,
                          DWORD dwEventWaitMs, DWORD dwExitWaitMs, double* pEventSeconds)
{
    *pEventSeconds = 0.0;
    HANDLE hEvent = CreateEventA(nullptr, TRUE, FALSE, pszEvent);
    ResetEvent(hEvent);
    LARGE_INTEGER frequency, start, signalled;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
    {
        CloseHandle(hEvent);
        return false;
    }
    if (WaitForSingleObject(hEvent, dwEventWaitMs) == WAIT_OBJECT_0)
    {
        QueryPerformanceCounter(&signalled);
        *pEventSeconds = static_cast<double>(signalled.QuadPart - start.QuadPart) / frequency.QuadPart;
    }
    WaitForSingleObject(pi.hProcess, dwExitWaitMs);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(hEvent);
    return true;
}

// A windowed device of 256 x 256 pixels; null when there is none.
inline IDirect3DDevice9* CreateDevice(const char* pszWindowClass, IDirect3D9** ppD3D)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = pszWindowClass;
    RegisterClassA(&wc);
    HWND hWnd = CreateWindowA(wc.lpszClassName, "Bench", WS_POPUP | WS_VISIBLE, 0, 0, 256, 256, nullptr, nullptr,
                              wc.hInstance, nullptr);
    *ppD3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!hWnd || !*ppD3D)
        return nullptr;
    D3DPRESENT_PARAMETERS pp = {};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferWidth = 256;
    pp.BackBufferHeight = 256;
    pp.hDeviceWindow = hWnd;
    IDirect3DDevice9* pDevice = nullptr;
    (*ppD3D)->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hWnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                           &pDevice);
    return pDevice;
}
} // namespace Bench
