#include "Engine/DirectInputMouse.h"

#include "Engine/Log.h"

HINSTANCE g_hAppInstance = nullptr;

namespace
{
// The DirectInput interface, made once; null when DirectInput is missing.
IDirectInput8A* GetDirectInput()
{
    static bool s_bTried = false;
    static IDirectInput8A* s_pDirectInput = nullptr;
    if (!s_bTried)
    {
        s_bTried = true;
        HINSTANCE hInstance = g_hAppInstance ? g_hAppInstance : GetModuleHandleA(nullptr);
        if (FAILED(DirectInput8Create(hInstance, 0x0800, IID_IDirectInput8A, reinterpret_cast<void**>(&s_pDirectInput),
                                      nullptr)))
        {
            s_pDirectInput = nullptr;
            LogPrintf(&g_Log, "Failed to create DirectInput8\n");
        }
    }
    return s_pDirectInput;
}
} // namespace

CDirectInputMouse* CDirectInputMouse::GetInstance()
{
    static CDirectInputMouse* s_pMouse = nullptr;
    if (s_pMouse)
        return s_pMouse;
    IDirectInput8A* pDirectInput = GetDirectInput();
    s_pMouse = new CDirectInputMouse();
    if (pDirectInput && FAILED(pDirectInput->CreateDevice(GUID_SysMouse, &s_pMouse->m_pDevice, nullptr)))
        s_pMouse->m_pDevice = nullptr;
    if (s_pMouse->m_pDevice)
        s_pMouse->m_pDevice->SetDataFormat(&c_dfDIMouse);
    return s_pMouse;
}

HRESULT CDirectInputMouse::Acquire(HWND hWnd)
{
    if (!m_pDevice)
        return E_FAIL;
    m_pDevice->SetDataFormat(&c_dfDIMouse);
    // Stated rather than left to the default, which DirectInput
    // implementations differ on: shared with other programs, and read while
    // the window is in the background, so that Acquire never depends on focus.
    if (hWnd)
        m_pDevice->SetCooperativeLevel(hWnd, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    return m_pDevice->Acquire();
}

bool CDirectInputMouse::ReadMotion(DIMOUSESTATE* pState)
{
    if (!m_pDevice)
        return false;
    DIMOUSESTATE state;
    if (FAILED(m_pDevice->GetDeviceState(sizeof(state), &state)))
        return false;
    m_nTotalX += state.lX;
    m_nTotalY += state.lY;
    m_nTotalWheel += state.lZ;
    if (pState)
        *pState = state;
    return true;
}

CDirectInputMouse::Totals CDirectInputMouse::Poll()
{
    ReadMotion();
    return Totals{m_nTotalX, m_nTotalY, m_nTotalWheel};
}
