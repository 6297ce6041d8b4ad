// Stands in for the Windows desktop, which Wine does not have: a "Progman"
// window titled "Program Manager" that, on message 0x052C, makes the two
// "WorkerW" windows of the Windows desktop: the one holding the icons
// ("SHELLDLL_DefView") and, right after it in z-order, the one behind them
// that takes the wallpaper. With "--new-layout", the desktop of Windows build
// 26100 and later instead: the icons ("SHELLDLL_DefView") and the wallpaper's
// "WorkerW" are children of Progman, the icons in front. Counts the redraw
// requests (lParam 1) in the Progman window's user data. Runs until its
// Progman window is closed.
#include <windows.h>

#include <cstring>

namespace
{
const UINT kProgmanMessage = 0x052C;
bool g_bNewLayout = false;
HWND g_hIconWorker = nullptr;
HWND g_hWallpaperWorker = nullptr;

LRESULT CALLBACK ProgmanProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == kProgmanMessage && wParam == 0xD)
    {
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        if (!g_hWallpaperWorker && g_bNewLayout)
        {
            HWND hIcons = CreateWindowExA(0, "SHELLDLL_DefView", "", WS_CHILD | WS_VISIBLE, 0, 0, w, h, hWnd,
                                          nullptr, GetModuleHandleA(nullptr), nullptr);
            g_hWallpaperWorker = CreateWindowExA(0, "WorkerW", "", WS_CHILD | WS_VISIBLE, 0, 0, w, h, hWnd, nullptr,
                                                 GetModuleHandleA(nullptr), nullptr);
            SetWindowPos(g_hWallpaperWorker, hIcons, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        else if (!g_hWallpaperWorker)
        {
            g_hWallpaperWorker =
                CreateWindowExA(WS_EX_NOACTIVATE, "WorkerW", "", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
            g_hIconWorker = CreateWindowExA(0, "WorkerW", "", WS_POPUP, 0, 0, w, h, nullptr, nullptr,
                                            GetModuleHandleA(nullptr), nullptr);
            CreateWindowExA(0, "SHELLDLL_DefView", "", WS_CHILD, 0, 0, w, h, g_hIconWorker, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
            // The wallpaper's window comes right after the icons' one.
            SetWindowPos(g_hWallpaperWorker, g_hIconWorker, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        if (lParam == 1)
            SetWindowLongPtrA(hWnd, GWLP_USERDATA, GetWindowLongPtrA(hWnd, GWLP_USERDATA) + 1);
        return 0;
    }
    // Closed by the test: the desktop goes with its Progman window.
    if (uMsg == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

void Register(const char* pszClass, WNDPROC pfnProc)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = pfnProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = pszClass;
    RegisterClassA(&wc);
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR pszCommandLine, int)
{
    g_bNewLayout = std::strstr(pszCommandLine, "--new-layout") != nullptr;
    Register("Progman", ProgmanProc);
    Register("WorkerW", DefWindowProcA);
    Register("SHELLDLL_DefView", DefWindowProcA);
    // Visible over the whole screen, as the desktop's own: on Windows 7 the
    // wallpaper window goes into it.
    if (!CreateWindowExA(WS_EX_NOACTIVATE, "Progman", "Program Manager", WS_POPUP | WS_VISIBLE, 0, 0,
                         GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr))
        return 1;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
