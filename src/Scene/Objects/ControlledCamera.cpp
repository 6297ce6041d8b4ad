/*
 * Flies a free camera by mouse and keyboard on a 20 ms thread timer. GetInstance makes the one
 * camera, starting from stored state 1 if it is valid, else from the scene's camera, else from
 * defaults. Each Tick reads input through a replaceable input object and changes m_Rotation and
 * m_Position; the matrices follow when UpdateView next runs. Both are kept in a space with y up,
 * and y and z are exchanged where they meet the z-up scene. Digit keys save, clear and restore
 * states, which the destructor writes to a file if m_bWriteStates is set.
 */
#include "Engine/ControlledCamera.h"

#include "Engine/CachedText.h"
#include "Engine/Font.h"
#include "Engine/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using VectorMath::Cross;
using VectorMath::Identity;

namespace
{
const float kPi = 3.1415927f;
// Radians per mouse count when turning.
const float kTurnPerCount = 0.002f;
// Turning up or down stops this far from straight up and straight down,
// where the turning axis would vanish.
const float kPoleMargin = 0.01f;
// Mouse counts to key steps when panning, wheel counts when moving.
const float kPanPerCount = 0.3f;
const float kWheelPerCount = 0.05f;
// Caps Lock slows every key step to this fraction.
const float kSlowFactor = 0.2f;
const UINT kTickMs = 20;

CControlledCameraInput g_SystemInput;
CControlledCameraInput* g_pInput = nullptr;
CControlledCamera* g_pInstance = nullptr;
// One timer for the thread, however often a camera is made: a second timer
// would tick the camera twice as often.
UINT_PTR g_nTimer = 0;

void RegisterInstanceOwner()
{
    // Made with the first instance, so that it goes (writing the states) before
    // the log and the other globals the camera relies on.
    static struct InstanceOwner
    {
        ~InstanceOwner() { CControlledCamera::ReplaceInstance(nullptr); }
    } s_Owner;
}

D3DXVECTOR3 SafeNormalized(const D3DXVECTOR3& v)
{
    const float length = D3DXVec3Length(&v);
    return length > 1e-12f ? v / length : D3DXVECTOR3(0, 0, 0);
}

D3DXVECTOR3 ForwardOf(const D3DXMATRIX& rotation)
{
    const D3DXVECTOR3 z(0.0f, 0.0f, 1.0f);
    D3DXVECTOR3 forward;
    D3DXVec3TransformNormal(&forward, &z, &rotation);
    return SafeNormalized(forward);
}

// Sideways on the ground plane (y up), to the right of the view.
D3DXVECTOR3 FlatRight(const D3DXVECTOR3& forward)
{
    // A forward of (0, 0, 1) gives (1, 0, 0). The result has unit length however steep the view
    // is, except that looking straight up or down gives zero.
    return SafeNormalized(D3DXVECTOR3(forward.z, 0.0f, -forward.x));
}

D3DXVECTOR3 SwapYZ(const D3DXVECTOR3& v)
{
    return D3DXVECTOR3(v.x, v.z, v.y);
}
} // namespace

bool CControlledCameraInput::IsKeyDown(int nVirtualKey)
{
    return (::GetKeyState(nVirtualKey) & 0x8000) != 0;
}

bool CControlledCameraInput::IsKeyToggled(int nVirtualKey)
{
    return (::GetKeyState(nVirtualKey) & 1) != 0;
}

bool CControlledCameraInput::GetCursorPos(POINT* pPoint)
{
    return ::GetCursorPos(pPoint) != FALSE;
}

void CControlledCameraInput::SetCursorPos(int x, int y)
{
    ::SetCursorPos(x, y);
}

void CControlledCameraInput::ShowCursor(bool bShow)
{
    ::ShowCursor(bShow ? TRUE : FALSE);
}

bool CControlledCameraInput::GetWindowRect(HWND hWnd, RECT* pRect)
{
    return ::GetWindowRect(hWnd, pRect) != FALSE;
}

CDirectInputMouse::Totals CControlledCameraInput::PollMouse()
{
    return CDirectInputMouse::GetInstance()->Poll();
}

void SetControlledCameraInput(CControlledCameraInput* pInput)
{
    g_pInput = pInput;
}

CControlledCameraInput* GetControlledCameraInput()
{
    return g_pInput ? g_pInput : &g_SystemInput;
}

D3DXMATRIX MakeViewMatrix(const D3DXVECTOR3& right, const D3DXVECTOR3& up, const D3DXVECTOR3& forward,
                          const D3DXVECTOR3& eye)
{
    // The axes stand in columns because the inverse of a rotation is its transpose, so they must
    // be of unit length and at right angles. The last row moves the eye to the origin: an eye at
    // (0, 0, 5) looking along (0, 0, 1) gives -5 in z.
    return D3DXMATRIX(right.x, up.x, forward.x, 0.0f, right.y, up.y, forward.y, 0.0f, right.z, up.z, forward.z, 0.0f,
                      -D3DXVec3Dot(&eye, &right), -D3DXVec3Dot(&eye, &up), -D3DXVec3Dot(&eye, &forward), 1.0f);
}

void CALLBACK ControlledCameraTimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    // FindInstance and not GetInstance: a tick that arrives when no camera exists must not make
    // one.
    if (CControlledCamera* pCamera = CControlledCamera::FindInstance())
        pCamera->Tick();
}

CControlledCamera* CControlledCamera::GetInstance(Camera* pSceneCamera)
{
    if (g_pInstance)
        return g_pInstance;
    CControlledCamera* pCamera = new CControlledCamera();
    pCamera->ReadStates(GetControlledCameraStatesFile());
    const ControlledCameraState& start = pCamera->m_States[1];
    if (start.m_Valid)
    {
        // State 1, not 0: the first digit key on the keyboard's row.
        pCamera->SetRotation(D3DXMATRIX(start.m_Rotation));
        pCamera->SetPosition(D3DXVECTOR3(start.m_Position));
        if (start.m_fFov > 0.0f)
            pCamera->SetFov(start.m_fFov);
        // Uses this camera's own far distance, not the record's: 70000 from the constructor gives
        // 175 units per key step.
        pCamera->m_fMoveStep = pCamera->m_fStep2 = pCamera->m_fStep3 = pCamera->m_fFar * 0.0025f;
        pCamera->m_bStateRestored = true;
    }
    else if (pSceneCamera)
        pCamera->InitFromSceneCamera(pSceneCamera);
    else
    {
        pCamera->SetDefaultNear();
        pCamera->SetDefaultFar();
    }
    ReplaceInstance(pCamera);
    StartTickTimer();
    return pCamera;
}

// With no window given, the ticks come as messages to the calling thread, so they arrive only
// while it dispatches messages.
void CControlledCamera::StartTickTimer()
{
    if (!g_nTimer)
        g_nTimer = SetTimer(nullptr, 0, kTickMs, ControlledCameraTimerProc);
}

CControlledCamera* CControlledCamera::FindInstance()
{
    return g_pInstance;
}

// Takes ownership of pCamera and deletes the camera before it; null just removes the current one.
// The pointer changes before the delete, so the old camera's destructor sees that it is no longer
// the instance and leaves the new one in place.
void CControlledCamera::ReplaceInstance(CControlledCamera* pCamera)
{
    RegisterInstanceOwner();
    CControlledCamera* pOld = g_pInstance;
    g_pInstance = pCamera;
    if (pOld != pCamera)
        delete pOld;
}

CControlledCamera::CControlledCamera() : Camera("ControlledCamera"), m_Rotation(Identity()), m_States{}
{
    m_fFov = kPi / 3.0f;
    m_fNear = 2.0f;
    m_fFar = 70000.0f;
    UpdateProjection();
    UpdateView();
    // The mouse totals run from the start of the program: counting from them
    // as they stand now keeps the first tick from replaying all of it.
    m_LastMouse = GetControlledCameraInput()->PollMouse();
}

CControlledCamera::~CControlledCamera()
{
    if (g_pInstance == this)
        g_pInstance = nullptr;
    if (m_bWriteStates)
        WriteStates(GetControlledCameraStatesFile());
}

void CControlledCamera::InitFromSceneCamera(Camera* pSceneCamera)
{
    pSceneCamera->UpdateView();
    m_ProjectionMatrix = pSceneCamera->GetProjectionMatrix();
    const D3DXMATRIX& w = pSceneCamera->GetWorldMatrix();
    m_Position = D3DXVECTOR3(w._41, w._43, w._42);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    pSceneCamera->GetEulerAngles(&x, &y, &z);
    m_Angles = D3DXVECTOR2(x + kPi * 0.5f, z);

    // Near and far as a perspective projection encodes them; anything else
    // (an orthographic camera) leaves this camera's own.
    const D3DXMATRIX& p = m_ProjectionMatrix;
    // Solves the depth entries of a left-handed perspective matrix. Near 1 and far 5 give _33 =
    // 1.25 and _43 = -1.25, so near = 1.25 / 1.25 = 1 and far = 1.25 * 1 / 0.25 = 5. An
    // orthographic matrix with the same distances has _33 = 0.25, which makes far negative and
    // fails the test below.
    const float nearDistance = -p._43 / p._33;
    const float farDistance = p._33 * nearDistance / (p._33 - 1.0f);
    if (std::isfinite(nearDistance) && std::isfinite(farDistance) && nearDistance > 0.0f &&
        farDistance > nearDistance)
    {
        m_fNear = nearDistance;
        m_fFar = farDistance;
    }
    m_fMoveStep = m_fStep2 = m_fStep3 = m_fFar * 0.005f;
}

const D3DXVECTOR3* CControlledCamera::GetPosition()
{
    m_PositionOut = m_bSwapYZ ? SwapYZ(m_Position) : m_Position;
    return &m_PositionOut;
}

// Takes the point in the camera's own y-up space whatever m_bSwapYZ says; the view matrix does not
// change until UpdateView runs.
void CControlledCamera::SetPosition(const D3DXVECTOR3& position)
{
    m_Position = position;
}

bool CControlledCamera::MakeView(const D3DXMATRIX& rotation, const D3DXVECTOR3& position, D3DXMATRIX* pView)
{
    D3DXMATRIX translation;
    D3DXMatrixTranslation(&translation, position.x, position.y, position.z);
    // The camera flies in a space with y up; the scene stands with z up.
    const D3DXMATRIX exchangeYZ(1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1);
    // Row vectors apply the factors from left to right: turn, move, then exchange the axes. A
    // position of (1, 2, 3) thus stands at (1, 3, 2) in the scene. The view is the inverse, taking
    // scene points into the camera's space.
    const D3DXMATRIX placement = rotation * translation * exchangeYZ;
    D3DXMATRIX inverse;
    // A placement that cannot be inverted leaves *pView untouched.
    if (!D3DXMatrixInverse(&inverse, nullptr, &placement))
        return false;
    *pView = inverse;
    return true;
}

void CControlledCamera::UpdateView()
{
    StepFovAnimation();
    MakeView(m_Rotation, m_Position, &m_ViewMatrix);
    if (m_bMirror)
        m_ViewMatrix = m_MirrorReflection * m_ViewMatrix * m_MirrorScaling;
    UpdateViewAxes();
    D3DXMatrixTranslation(&m_WorldMatrix, m_Position.x, m_Position.z, m_Position.y);
}

void CControlledCamera::SetRotation(const D3DXMATRIX& rotation)
{
    m_Rotation = rotation;
    UpdateView();
}

void CControlledCamera::SetAngles(float a, float b)
{
    UpdateView();
    m_Angles = D3DXVECTOR2(a, b);
}

void CControlledCamera::SetMotionParameters(float moveStep, float step2, float step3, float small1, float small2,
                                            float small3)
{
    m_fMoveStep = moveStep;
    m_fStep2 = step2;
    m_fStep3 = step3;
    m_fSmall[0] = small1;
    m_fSmall[1] = small2;
    m_fSmall[2] = small3;
}

void CControlledCamera::SetInputDisabled(bool bDisabled)
{
    m_bInputDisabled = bDisabled;
    // Tick returns early while input is disabled and would not get as far as letting go of the
    // cursor.
    if (bDisabled && m_bCursorHeld)
        ReleaseCursor(GetControlledCameraInput());
}

bool CControlledCamera::IsControlKey(unsigned nVirtualKey)
{
    switch (nVirtualKey)
    {
    case VK_LBUTTON:
    case VK_RBUTTON:
    case VK_MBUTTON:
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_CAPITAL:
    case 255:
    case VK_END:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
        return true;
    default:
        return IsLetterOrDigitKey(nVirtualKey);
    }
}

bool CControlledCamera::IsLetterOrDigitKey(unsigned nVirtualKey) const
{
    static const char kLetters[] = "ADFRSW";
    if (nVirtualKey >= '0' && nVirtualKey <= '9')
        return true;
    // strchr would match 0 with the string's terminator and would cut larger codes down to a char,
    // so that 321 would pass as 'A' (65); the two bounds keep both out.
    return m_bWasd && nVirtualKey < 128 && nVirtualKey && std::strchr(kLetters, static_cast<int>(nVirtualKey));
}

CControlledCamera::MovementKeys CControlledCamera::ReadMovementKeys(CControlledCameraInput* pInput) const
{
    if (m_bWasd)
        return {pInput->IsKeyDown('A'), pInput->IsKeyDown('D'), pInput->IsKeyDown('W'),
                pInput->IsKeyDown('S'), pInput->IsKeyDown('R'), pInput->IsKeyDown('F')};
    return {pInput->IsKeyDown(VK_LEFT), pInput->IsKeyDown(VK_RIGHT),  pInput->IsKeyDown(VK_UP),
            pInput->IsKeyDown(VK_DOWN), pInput->IsKeyDown(VK_INSERT), pInput->IsKeyDown(VK_END)};
}

CDirectInputMouse::Totals CControlledCamera::TakeMouseMotion(CControlledCameraInput* pInput)
{
    // The mouse reports running totals, so motion is the difference from the last call: 100 and
    // then 130 gives 30. Each call uses that motion up.
    const CDirectInputMouse::Totals totals = pInput->PollMouse();
    const CDirectInputMouse::Totals motion = {totals.x - m_LastMouse.x, totals.y - m_LastMouse.y,
                                              totals.wheel - m_LastMouse.wheel};
    m_LastMouse = totals;
    return motion;
}

// Pins the visible cursor during a turn. The first call notes where it stands and later ones put
// it back there; the turn itself comes from the mouse totals, not from the cursor's place.
void CControlledCamera::HoldCursor(CControlledCameraInput* pInput)
{
    if (!m_bCursorHeld)
    {
        POINT cursor = {0, 0};
        pInput->GetCursorPos(&cursor);
        m_nHeldCursorX = cursor.x;
        m_nHeldCursorY = cursor.y;
        m_bCursorHeld = true;
    }
    pInput->SetCursorPos(m_nHeldCursorX, m_nHeldCursorY);
}

void CControlledCamera::ReleaseCursor(CControlledCameraInput* pInput)
{
    m_bCursorHeld = false;
    pInput->SetCursorPos(m_nHeldCursorX, m_nHeldCursorY);
}

// The view direction is taken once, before turning, so panning and moving in the same tick still
// follow the old direction. Digit keys come last, so a restored state overrides the tick's
// movement.
void CControlledCamera::Tick()
{
    CControlledCameraInput* pInput = GetControlledCameraInput();
    if (m_hWnd)
    {
        POINT cursor;
        RECT rect;
        if (!pInput->GetCursorPos(&cursor) || !pInput->GetWindowRect(m_hWnd, &rect) || cursor.x < rect.left ||
            cursor.x > rect.right || cursor.y < rect.top || cursor.y > rect.bottom)
        {
            // The motion outside is taken and dropped, so that coming back in
            // does not jolt the camera.
            m_bCursorOutside = true;
            m_LastMouse = pInput->PollMouse();
            return;
        }
    }
    m_bCursorOutside = false;

    const float step = m_fMoveStep * (pInput->IsKeyToggled(VK_CAPITAL) ? kSlowFactor : 1.0f);
    const MovementKeys keys = ReadMovementKeys(pInput);
    // Taken before the disabled test, so that motion made while input is off is dropped and does
    // not arrive later in one jump.
    const CDirectInputMouse::Totals motion = TakeMouseMotion(pInput);
    if (m_bInputDisabled)
        return;
    const float dx = static_cast<float>(motion.x);
    const float dy = static_cast<float>(motion.y);
    const float dz = static_cast<float>(motion.wheel);

    const bool bLeftButton = pInput->IsKeyDown(VK_LBUTTON);
    const bool bMiddleButton = pInput->IsKeyDown(VK_MBUTTON);
    const D3DXVECTOR3 forward = ForwardOf(m_Rotation);
    if (bLeftButton || bMiddleButton)
    {
        const float yaw = dx * kTurnPerCount;
        float pitch = dy * kTurnPerCount;
        // The angle from straight up: 0 is up, half pi level, pi down. The clamp keeps a value
        // rounded past 1 from giving NaN.
        const float elevation = std::acos(std::max(-1.0f, std::min(1.0f, forward.y)));
        // A turn that would enter the margin is dropped whole, not shortened: at 3.0 radians, 100
        // counts ask for 0.2 more, and 3.2 lies beyond 3.1316, so the pitch stays.
        if (elevation + pitch < kPoleMargin || elevation + pitch > kPi - kPoleMargin)
            pitch = 0.0f;
        const D3DXVECTOR3 axis = SafeNormalized(Cross(D3DXVECTOR3(0.0f, 1.0f, 0.0f), forward));
        D3DXMATRIX pitchTurn, yawTurn;
        if (axis == D3DXVECTOR3(0, 0, 0))
            D3DXMatrixIdentity(&pitchTurn);
        else
            D3DXMatrixRotationAxis(&pitchTurn, &axis, pitch);
        D3DXMatrixRotationY(&yawTurn, yaw);
        // Pitch comes first because its axis belongs to the view before the yaw; the yaw then goes
        // about the upright y axis, which keeps the horizon level. Standing to the right of
        // m_Rotation, both act in the fixed axes of the camera's space.
        const D3DXMATRIX turn = pitchTurn * yawTurn;
        m_Rotation = m_Rotation * turn;

        if (bMiddleButton)
        {
            // Orbit the picked object (the origin when nothing is picked).
            D3DXVECTOR3 pivot(0.0f, 0.0f, 0.0f);
            if (Object* pPicked = Font::GetDefault()->m_pPickedObject)
                pivot = SwapYZ(*pPicked->GetPosition());
            D3DXVECTOR3 offset = m_Position - pivot;
            // Giving the offset the same turn keeps the pivot's distance and its place in the
            // view. Looking along (0, 0, 1) with an offset of (0, 0, -10), a quarter turn of yaw
            // gives (1, 0, 0) and (-10, 0, 0), still facing the pivot.
            D3DXVec3TransformNormal(&offset, &offset, &turn);
            m_Position = pivot + offset;
        }
        HoldCursor(pInput);
    }
    else if (m_bCursorHeld)
        ReleaseCursor(pInput);

    if (pInput->IsKeyDown(VK_RBUTTON))
    {
        const D3DXVECTOR3 right = FlatRight(forward);
        // For right (1, 0, 0) and forward (0, 0, 1) this product is (0, -1, 0), which points down,
        // so a positive dy lowers the camera. Ten counts shift it by three steps.
        const D3DXVECTOR3 up = SafeNormalized(Cross(right, forward));
        m_Position += right * step * dx * kPanPerCount + up * step * dy * kPanPerCount;
    }

    if (keys.bLeft || keys.bRight)
        m_Position += FlatRight(forward) * step * (keys.bLeft ? -1.0f : 1.0f);

    // The wheel goes before the keys: when it has moved, forward and back are skipped for this
    // tick. A notch of 120 counts makes 120 * 0.05 = 6 steps.
    if (std::fabs(dz) >= 1.0f)
        m_Position += forward * step * dz * kWheelPerCount;
    else if (keys.bForward)
        m_Position += forward * step;
    else if (keys.bBack)
        m_Position -= forward * step;

    if (keys.bUp)
        m_Position.y += step;
    if (keys.bDown)
        m_Position.y -= step;

    DigitKeys(pInput);
}

void CControlledCamera::DigitKeys(CControlledCameraInput* pInput)
{
    for (int i = 0; i < StateCount; ++i)
    {
        // Tests whether the key is held, not newly pressed, so a digit kept down repeats its
        // action every tick. Control wins over Shift.
        if (!pInput->IsKeyDown('0' + i))
            continue;
        if (pInput->IsKeyDown(VK_CONTROL))
            SaveState(i);
        else if (pInput->IsKeyDown(VK_SHIFT))
            ClearState(i);
        else
            RestoreState(i);
    }
}

// Fills the parts of a record other than the rotation, marks it valid and returns it so that the
// caller can add its own; null means an index out of range.
ControlledCameraState* CControlledCamera::SaveCommonState(int nIndex)
{
    if (nIndex < 0 || nIndex >= StateCount)
        return nullptr;
    ControlledCameraState& state = m_States[nIndex];
    std::memcpy(state.m_Position, &m_Position, sizeof(state.m_Position));
    state.m_fNear = m_fNear;
    state.m_fFar = m_fFar;
    state.m_fFov = m_fFov;
    state.m_Valid = 1;
    return &state;
}

const ControlledCameraState* CControlledCamera::RestoreCommonState(int nIndex)
{
    if (nIndex < 0 || nIndex >= StateCount || !m_States[nIndex].m_Valid)
        return nullptr;
    const ControlledCameraState& state = m_States[nIndex];
    m_Position = D3DXVECTOR3(state.m_Position);
    // A field of view of 0 would make no projection at all.
    if (state.m_fFov > 0.0f)
        SetFov(state.m_fFov);
    m_bStateRestored = true;
    return &state;
}

void CControlledCamera::SaveState(int nIndex)
{
    if (ControlledCameraState* pState = SaveCommonState(nIndex))
        std::memcpy(pState->m_Rotation, &m_Rotation, sizeof(pState->m_Rotation));
}

void CControlledCamera::RestoreState(int nIndex)
{
    // The view matrix keeps the old rotation until UpdateView runs.
    if (const ControlledCameraState* pState = RestoreCommonState(nIndex))
        m_Rotation = D3DXMATRIX(pState->m_Rotation);
}

void CControlledCamera::ClearState(int nIndex)
{
    if (nIndex >= 0 && nIndex < StateCount)
        m_States[nIndex].m_Valid = 0;
}
