// The preview window in this process: the program's picture, stretched over
// whatever client area the host gives it.
#include "PreviewWnd.h"

#include "Harness/ScreenCapture.h"
#include "Harness/TestWindow.h"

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

// Reads this thread's messages until the object is signalled or the time
// is up (INFINITE: until it is signalled).
bool PumpMessagesUntil(HANDLE hObject, DWORD dwTimeout)
{
    const DWORD dwStart = GetTickCount();
    while (WaitForSingleObject(hObject, 0) == WAIT_TIMEOUT)
    {
        if (dwTimeout != INFINITE && GetTickCount() - dwStart >= dwTimeout)
            return false;
        if (MsgWaitForMultipleObjects(1, &hObject, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0)
            TestEnv::PumpMessages();
    }
    return true;
}

struct PreviewThread
{
    HWND hHost;
    // Set once the window is up, or its creation failed.
    HANDLE hCreated;
};

// The preview's thread, as the program runs it over a host of another
// thread: its loop ends on WM_DESTROY and the window object goes with it.
DWORD WINAPI RunPreviewOver(void* pParam)
{
    const PreviewThread& thread = *static_cast<PreviewThread*>(pParam);
    CPreviewWnd preview;
    RECT rc = {0, 0, 304, 112};
    const bool bCreated = preview.Create(thread.hHost, rc, WS_CHILD | WS_VISIBLE) != nullptr;
    SetEvent(thread.hCreated);
    if (!bCreated)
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
    PreviewThread thread = {hHost, CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    ASSERT_TRUE(thread.hCreated);
    HANDLE hThread = CreateThread(nullptr, 0, RunPreviewOver, &thread, 0, nullptr);
    ASSERT_TRUE(hThread);
    // Creating a child notifies its parent and waits for it: the host reads
    // its messages until the preview is up, as a live host does.
    ASSERT_TRUE(PumpMessagesUntil(thread.hCreated, 20000)) << "the preview's window never came up";
    CloseHandle(thread.hCreated);
    HWND hChild = GetWindow(hHost, GW_CHILD);
    ASSERT_TRUE(hChild);
    // The first of the host's two steps; this thread then only waits.
    SendMessageA(hChild, WM_DESTROY, 0, 0);
    const DWORD dwWait = WaitForSingleObject(hThread, 20000);
    EXPECT_EQ(dwWait, WAIT_OBJECT_0) << "the preview's thread waits for its host";
    // Let a blocked thread finish before the host goes.
    PumpMessagesUntil(hThread, INFINITE);
    CloseHandle(hThread);
    DestroyWindow(hHost);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
    }
}
} // namespace
