/*
 * Checks the shared mouse object against a real window and input injected with SendInput. Both
 * tests get the same object from GetInstance, so its totals carry over from one to the next; the
 * motion test therefore notes them first and compares against that. Injected input arrives with a
 * delay, so the test pumps messages and reads again until the total changes.
 */
#include "Engine/DirectInputMouse.h"

#include "Harness/TestWindow.h"

#include <gtest/gtest.h>

namespace
{
class DirectInputMouseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_hWnd = TestEnv::CreateTestWindow("DirectInputMouseTestWindow", DefWindowProcA, true, 200, 200);
        ASSERT_NE(m_hWnd, nullptr);
    }
    void TearDown() override { DestroyWindow(m_hWnd); }

    HWND m_hWnd = nullptr;
};

TEST_F(DirectInputMouseTest, OneSharedMouseThatAcquires)
{
    CDirectInputMouse* pMouse = CDirectInputMouse::GetInstance();
    ASSERT_NE(pMouse, nullptr);
    IDirectInputDevice8A* pDevice = pMouse->m_pDevice;
    ASSERT_NE(pDevice, nullptr);
    EXPECT_EQ(CDirectInputMouse::GetInstance(), pMouse);
    EXPECT_EQ(pMouse->m_pDevice, pDevice);
    EXPECT_EQ(pMouse->m_nTotalX, 0);

    HRESULT hr = pMouse->Acquire(m_hWnd);
    // DirectInput answers S_FALSE when the device is acquired already.
    EXPECT_TRUE(hr == DI_OK || hr == S_FALSE) << std::hex << hr;
    EXPECT_TRUE(pMouse->ReadMotion());
}

TEST_F(DirectInputMouseTest, RelativeMotionAddsUp)
{
    CDirectInputMouse* pMouse = CDirectInputMouse::GetInstance();
    ASSERT_TRUE(SUCCEEDED(pMouse->Acquire(m_hWnd)));
    SetCursorPos(100, 100);
    TestEnv::PumpMessages();
    Sleep(50);
    // Reads away any motion left over from placing the cursor, so that it falls before the
    // starting totals.
    pMouse->ReadMotion();
    const LONG nX = pMouse->m_nTotalX, nY = pMouse->m_nTotalY, nWheel = pMouse->m_nTotalWheel;

    INPUT inputs[2] = {};
    inputs[0].type = INPUT_MOUSE;
    inputs[0].mi.dx = 10;
    inputs[0].mi.dy = 5;
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE;
    inputs[1].type = INPUT_MOUSE;
    inputs[1].mi.mouseData = static_cast<DWORD>(WHEEL_DELTA);
    inputs[1].mi.dwFlags = MOUSEEVENTF_WHEEL;
    ASSERT_EQ(SendInput(2, inputs, sizeof(INPUT)), 2u);
    DIMOUSESTATE state = {};
    LONG nMovedX = 0;
    // Waits at most 50 * 20 ms, one second, for the motion to arrive.
    for (int i = 0; i < 50 && nMovedX == 0; ++i)
    {
        Sleep(20);
        TestEnv::PumpMessages();
        pMouse->ReadMotion(&state);
        nMovedX = pMouse->m_nTotalX - nX;
    }
    EXPECT_GT(nMovedX, 0);
    EXPECT_GT(pMouse->m_nTotalY, nY);
    EXPECT_EQ(pMouse->m_nTotalWheel - nWheel, WHEEL_DELTA);

    // Polling reads on and hands out the totals.
    const LONG nBeforeX = pMouse->m_nTotalX;
    // A count of 1 sends the move alone, without the wheel.
    ASSERT_EQ(SendInput(1, inputs, sizeof(INPUT)), 1u);
    CDirectInputMouse::Totals totals = pMouse->Poll();
    for (int i = 0; i < 50 && totals.x == nBeforeX; ++i)
    {
        Sleep(20);
        TestEnv::PumpMessages();
        totals = pMouse->Poll();
    }
    EXPECT_GT(totals.x, nBeforeX);
    EXPECT_EQ(totals.x, pMouse->m_nTotalX);
    EXPECT_EQ(totals.y, pMouse->m_nTotalY);
    EXPECT_EQ(totals.wheel, pMouse->m_nTotalWheel);
}
} // namespace
