// The system mouse through DirectInput 8, shared by the whole process: the
// controlled camera steers with its relative motion and wheel, which window
// messages do not give reliably in full screen.
#pragma once

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <dinput.h>
#include <windows.h>

// The program's module instance, stored by the application when it starts.
extern HINSTANCE g_hAppInstance;

class CDirectInputMouse
{
public:
    // Never null; the device inside is null without DirectInput or a mouse.
    static CDirectInputMouse* GetInstance();

    // Called once the main window exists: takes the mouse for that window,
    // shared with every other program and also while the window is in the
    // background, and starts reading it.
    HRESULT Acquire(HWND hWnd);

    // Reads the motion since the last reading and adds it to the totals;
    // false (totals unchanged) when the mouse could not be read.
    bool ReadMotion(DIMOUSESTATE* pState = nullptr);

    struct Totals
    {
        LONG x;
        LONG y;
        LONG wheel;
    };
    // ReadMotion, then the totals as they stand (unchanged when there is no
    // mouse or it could not be read).
    Totals Poll();
    void Update() { Poll(); }

    IDirectInputDevice8A* m_pDevice = nullptr;
    // Sums of the relative motion; read by the camera as one block of four.
    LONG m_nTotalX = 0;
    LONG m_nTotalY = 0;
    LONG m_nTotalWheel = 0;
    LONG m_nReserved = 0;

private:
    CDirectInputMouse() = default;
    CDirectInputMouse(const CDirectInputMouse&) = delete;
    CDirectInputMouse& operator=(const CDirectInputMouse&) = delete;
};
