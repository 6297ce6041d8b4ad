// The preview window in this process: the program's picture, stretched over
// whatever client area the host gives it.
#include "PreviewWnd.h"

#include "Harness/ScreenCapture.h"

#include <gtest/gtest.h>

namespace
{
TEST(PreviewWindow, ThePictureFillsTheWholeHost)
{
    HWND hHost = CreateWindowA("Static", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 304, 112, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(hHost);
    CPreviewWnd preview;
    RECT rc = {0, 0, 304, 112};
    ASSERT_TRUE(preview.Create(hHost, rc, WS_CHILD | WS_VISIBLE));
    ASSERT_TRUE(preview.LoadPicture());
    InvalidateRect(preview.m_hWnd, nullptr, FALSE);
    std::vector<TestEnv::Rgb> pixels;
    const bool bShown = TestEnv::CaptureScreenUntil(
        0, 0, 304, 112,
        [](const std::vector<TestEnv::Rgb>& p) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                if (msg.message != WM_QUIT)
                    DispatchMessageA(&msg);
            const TestEnv::Rgb fire = TestEnv::MeanColour(p, 304, 132, 40, 40, 30);
            const TestEnv::Rgb edge = TestEnv::MeanColour(p, 304, 0, 0, 8, 8);
            return fire.r > 150 && fire.r > fire.b + 60 && fire.r > edge.r + 40;
        },
        &pixels);
    EXPECT_TRUE(bShown);
    DestroyWindow(hHost);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
    }
}

// The preview's thread, as the program runs it over a host of another
// thread: its loop ends on WM_DESTROY and the window object goes with it.
DWORD WINAPI RunPreviewOver(void* pParam)
{
    HWND hHost = *static_cast<HWND*>(pParam);
    CPreviewWnd preview;
    RECT rc = {0, 0, 304, 112};
    if (!preview.Create(hHost, rc, WS_CHILD | WS_VISIBLE))
        return 1;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}

// A host destroys a child of another thread by sending it WM_DESTROY, then
// frees it with a message it does not wait for; the preview's loop may end in
// between. The window object must then let the window go without destroying
// it again, which would notify the host and wait for a thread that no longer
// reads its messages.
TEST(PreviewWindow, EndsWithoutWaitingForAHostThatIsTakingItDown)
{
    HWND hHost = CreateWindowA("Static", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 304, 112, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(hHost);
    HANDLE hThread = CreateThread(nullptr, 0, RunPreviewOver, &hHost, 0, nullptr);
    ASSERT_TRUE(hThread);
    HWND hChild = nullptr;
    for (int i = 0; i < 400 && !hChild; ++i, Sleep(50))
        hChild = GetWindow(hHost, GW_CHILD);
    ASSERT_TRUE(hChild);
    // The first of the host's two steps; this thread then only waits.
    SendMessageA(hChild, WM_DESTROY, 0, 0);
    const DWORD dwWait = WaitForSingleObject(hThread, 20000);
    EXPECT_EQ(dwWait, WAIT_OBJECT_0) << "the preview's thread waits for its host";
    // Let a blocked thread finish before the host goes.
    MSG msg;
    while (WaitForSingleObject(hThread, 0) == WAIT_TIMEOUT)
        if (MsgWaitForMultipleObjects(1, &hThread, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0)
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
    CloseHandle(hThread);
    DestroyWindow(hHost);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
    }
}
} // namespace
