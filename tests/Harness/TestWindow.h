// A plain top-level window for tests that need one, and the message pump
// that lets it receive what was posted to it.
#pragma once

#include <windows.h>

namespace TestEnv
{
// Registers the class (once per name) and creates a popup window at (0, 0).
inline HWND CreateTestWindow(const char* pszClassName, WNDPROC pfnWndProc = DefWindowProcA, bool bVisible = false,
                             int nWidth = 10, int nHeight = 10)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = pfnWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = pszClassName;
    RegisterClassA(&wc);
    return CreateWindowA(pszClassName, pszClassName, WS_POPUP | (bVisible ? WS_VISIBLE : 0), 0, 0, nWidth, nHeight,
                         nullptr, nullptr, wc.hInstance, nullptr);
}

// Dispatches every message waiting for this thread.
inline void PumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}
} // namespace TestEnv
