// Free cameras for looking around a scene by keyboard and mouse: a flying
// camera (arrows or W A S D R F move it, the left button turns it, the middle
// button orbits the picked object, the right button pans, the wheel moves
// along the view) and an orbiting one that circles a pivot with a mouse look.
// Ctrl and a digit save the camera's state, the digit alone brings it back,
// Shift and the digit forget it; the ten states persist in a file of the
// user's own between runs.
//
// One camera at a time is the process-wide instance, ticked every 20 ms by a
// timer of the thread that made it; the scene may make it its current camera.
#pragma once

#include "Engine/Camera.h"
#include "Engine/DirectInputMouse.h"

#include <windows.h>

#include <d3dx9.h>

#include <string>

// One saved state, 128 bytes as the states file holds it (little-endian, no
// padding). A new state is all zero, which also means not valid.
struct ControlledCameraState
{
    float m_Position[3];
    // The orbiting camera's only.
    float m_Pivot[3];
    float m_Look[3];
    // The flying camera's only, row by row.
    float m_Rotation[16];
    BYTE m_Reserved[8];
    BYTE m_Valid;
    BYTE m_Reserved2[3];
    float m_fFar;
    float m_fNear;
    float m_fFov;
    // The orbiting camera's only.
    float m_fRoll;
};
static_assert(sizeof(ControlledCameraState) == 128, "the states file holds 128-byte records");

// Where the cameras read keys, cursor and mouse: the system's own unless a
// test puts in another (SetControlledCameraInput).
class CControlledCameraInput
{
public:
    virtual ~CControlledCameraInput() = default;
    // GetKeyState's high bit and low (toggle) bit.
    virtual bool IsKeyDown(int nVirtualKey);
    virtual bool IsKeyToggled(int nVirtualKey);
    virtual bool GetCursorPos(POINT* pPoint);
    virtual void SetCursorPos(int x, int y);
    virtual void ShowCursor(bool bShow);
    virtual bool GetWindowRect(HWND hWnd, RECT* pRect);
    // The system mouse's running totals after reading its latest motion.
    virtual CDirectInputMouse::Totals PollMouse();
};

// Null puts the system's input back. The cameras do not own it.
void SetControlledCameraInput(CControlledCameraInput* pInput);
CControlledCameraInput* GetControlledCameraInput();

// The states file: "ControlledCameraStates.bin" in the product's folder under
// the user's local application data. A path set here replaces it (empty
// returns to the default).
void SetControlledCameraStatesFile(const std::string& path);
std::string GetControlledCameraStatesFile();

// The view matrix of a camera at eye with these axes.
D3DXMATRIX MakeViewMatrix(const D3DXVECTOR3& right, const D3DXVECTOR3& up, const D3DXVECTOR3& forward,
                          const D3DXVECTOR3& eye);

// The timer procedure of the 20 ms tick.
void CALLBACK ControlledCameraTimerProc(HWND hWnd, UINT nMessage, UINT_PTR nId, DWORD nTime);

class CControlledCamera : public Camera
{
public:
    static constexpr int StateCount = 10;
    static constexpr unsigned StatesFileSize = StateCount * sizeof(ControlledCameraState);
    static constexpr float DefaultMoveStep = 40.0f;

    // The instance, made on the first call: from state 1 of the states file
    // when that is valid, else from the scene camera's place and projection
    // when there is one. Starts the tick timer.
    static CControlledCamera* GetInstance(Camera* pSceneCamera);
    static CControlledCamera* FindInstance();
    // Makes the camera the instance (null for none) and deletes the previous
    // one, which writes its states.
    static void ReplaceInstance(CControlledCamera* pCamera);

    CControlledCamera();
    // Writes the states file unless told not to.
    ~CControlledCamera() override;

    // The view of a flying camera with this rotation at position (y up),
    // for a scene that stands with z up; false, and *pView untouched, when
    // the placement cannot be inverted.
    static bool MakeView(const D3DXMATRIX& rotation, const D3DXVECTOR3& position, D3DXMATRIX* pView);

    // The position with y up; with the swap flag x, z, y.
    const D3DXVECTOR3* GetPosition() override;
    // Sets the position only (y up); the view follows at the next update.
    void SetPosition(const D3DXVECTOR3& position) override;
    void UpdateView() override;

    // One 20 ms step of keyboard and mouse steering.
    virtual void Tick();
    // The keys the camera uses, which must not end a screensaver run.
    virtual bool IsControlKey(unsigned nVirtualKey);
    virtual D3DXVECTOR2 GetAngles() { return m_Angles; }

    void SetRotation(const D3DXMATRIX& rotation);
    const D3DXMATRIX& GetRotation() const { return m_Rotation; }
    void SetAngles(float a, float b);
    // The key step, two further steps and three small values kept with it.
    void SetMotionParameters(float moveStep, float step2, float step3, float small1, float small2, float small3);
    float GetMoveStep() const { return m_fMoveStep; }
    // Also lets go of a held cursor.
    void SetInputDisabled(bool bDisabled);
    // The camera reacts only while the cursor is inside this window; without
    // one it always does.
    void SetWindow(HWND hWnd) { m_hWnd = hWnd; }
    // W A S D R F instead of the arrows, Insert and End.
    void SetWasdKeys(bool bWasd) { m_bWasd = bWasd; }
    void SetWriteStatesOnDestruction(bool bWrite) { m_bWriteStates = bWrite; }

    virtual void SaveState(int nIndex);
    virtual void RestoreState(int nIndex);
    const ControlledCameraState& GetState(int nIndex) const { return m_States[nIndex]; }
    void ClearState(int nIndex);
    bool WasStateRestored() const { return m_bStateRestored; }
    bool IsCursorOutside() const { return m_bCursorOutside; }

    // The ten states to and from a file; a file that cannot be opened is
    // passed over. Reading refuses a file that is not whole records and every
    // record that is not sound, and logs them.
    bool WriteStates(const std::string& fileName) const;
    void ReadStates(const std::string& fileName);

protected:
    struct MovementKeys
    {
        bool bLeft, bRight, bForward, bBack, bUp, bDown;
    };

    // The 20 ms timer of the thread, started once however many cameras come.
    static void StartTickTimer();

    MovementKeys ReadMovementKeys(CControlledCameraInput* pInput) const;
    // The digits, and with the W A S D keys the six letters.
    bool IsLetterOrDigitKey(unsigned nVirtualKey) const;
    // Ctrl and a digit save, Shift and a digit forget, a digit restores.
    void DigitKeys(CControlledCameraInput* pInput);
    // What both cameras keep of a state: position, near, far and field of
    // view. Null for an index that is none, or (restoring) a state not saved.
    ControlledCameraState* SaveCommonState(int nIndex);
    const ControlledCameraState* RestoreCommonState(int nIndex);
    // Mouse motion since the last tick.
    CDirectInputMouse::Totals TakeMouseMotion(CControlledCameraInput* pInput);
    void HoldCursor(CControlledCameraInput* pInput);
    void ReleaseCursor(CControlledCameraInput* pInput);

    bool m_bWriteStates = true;
    D3DXVECTOR3 m_Position = D3DXVECTOR3(0, 0, 0);
    D3DXMATRIX m_Rotation;
    D3DXVECTOR2 m_Angles = D3DXVECTOR2(0, 0);
    float m_fMoveStep = DefaultMoveStep;
    float m_fStep2 = DefaultMoveStep;
    float m_fStep3 = DefaultMoveStep;
    float m_fSmall[3] = {0.0001f, 0.0001f, 0.0001f};
    ControlledCameraState m_States[StateCount];
    bool m_bWasd = false;
    CDirectInputMouse::Totals m_LastMouse = {0, 0, 0};
    bool m_bInputDisabled = false;
    HWND m_hWnd = nullptr;
    bool m_bCursorOutside = false;
    bool m_bStateRestored = false;

private:
    void InitFromSceneCamera(Camera* pSceneCamera);

    D3DXVECTOR3 m_PositionOut = D3DXVECTOR3(0, 0, 0);
};

// Circles a pivot: the mouse turns the look, the arrows orbit, Insert and End
// change the distance, Delete and Page Down roll.
class CRoundControlledCamera : public CControlledCamera
{
public:
    static constexpr float DefaultDistance = 20000.0f;

    // Makes a new camera the instance (deleting the previous one) and starts
    // the tick timer. With the states file, the camera starts from its
    // state 1 and writes its states when it goes.
    static CRoundControlledCamera* GetInstance(bool bUseStatesFile);

    explicit CRoundControlledCamera(bool bUseStatesFile);

    // The view of an orbiting camera at position with this pivot, look and
    // roll, and its side and up axes.
    static D3DXMATRIX MakeView(const D3DXVECTOR3& position, const D3DXVECTOR3& pivot, const D3DXVECTOR3& look,
                               float roll, D3DXVECTOR3* pSide, D3DXVECTOR3* pUp);

    void UpdateView() override;
    void Tick() override;
    bool IsControlKey(unsigned nVirtualKey) override;
    void SaveState(int nIndex) override;
    void RestoreState(int nIndex) override;

    // Stores the limits and turns the look to their middle elevation.
    void SetElevationLimits(float minimum, float maximum);
    void SetPositionAndLook(const D3DXVECTOR3& position, const D3DXVECTOR3& look);
    // The distance from the origin, in the direction from the pivot.
    void SetDistance(float distance);
    void SetPivot(const D3DXVECTOR3& pivot) { m_Pivot = pivot; }
    D3DXVECTOR3 GetLookDirection() const { return m_Look; }
    D3DXVECTOR3 GetPivot() const { return m_Pivot; }
    float GetRoll() const { return m_fRoll; }
    void SetOptions(bool bMouseNeedsButton, bool bRollKeys, bool bDistanceKeys, bool bElevationCheck);

private:
    void MouseLook(CControlledCameraInput* pInput);
    // Turns the position and the look about an axis through the origin.
    void Orbit(const D3DXVECTOR3& axis, float angle);

    D3DXVECTOR3 m_Pivot = D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 m_Look = D3DXVECTOR3(0, 1, 0);
    float m_fRoll = 0.0f;
    float m_fElevationMin = 0.5235988f;
    float m_fElevationMax = 2.0943952f;
    bool m_bMouseNeedsButton = true;
    bool m_bRollKeys = true;
    bool m_bElevationCheck = false;
    bool m_bDistanceKeys = true;

    // Cursor bookkeeping of the mouse look.
    bool m_bLooking = false;
    POINT m_HiddenAt = {0, 0};
    POINT m_LastCursor = {0, 0};
};
