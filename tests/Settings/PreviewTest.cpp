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
} // namespace
