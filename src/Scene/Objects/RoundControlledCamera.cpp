/*
 * Moves a camera around a centre, with "up" pointing away from the pivot. Each Tick first turns
 * the look by the mouse, then orbits, changes distance and rolls by the keys. Position, pivot,
 * look and roll are the state that gets saved and restored; UpdateView derives the view matrix and
 * the side and up vectors from it. The setters change that state without rebuilding the matrices
 * themselves.
 */
#include "Engine/ControlledCamera.h"

#include "Engine/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using VectorMath::Cross;

namespace
{
// Radians per pixel of mouse look, across and up.
const float kYawPerPixel = -0.002f;
const float kPitchPerPixel = -0.0003f;
// The cursor is kept inside this square while it steers, and put back into
// its middle when it leaves, so that it never stops at a screen edge.
const LONG kCursorLow = 10;
const LONG kCursorHigh = 400;
const LONG kCursorMiddle = 200;
const float kOrbitStep = 0.01f;
const float kRollStep = 0.01f;
const float kDistanceStep = 100.0f;
// The orbit keys turn the point this far along the look with the camera, so
// that the look turns with it.
const float kLookReach = 1000.0f;

// A vector too short to have a direction gives zero instead of a division by almost nothing;
// callers test for that zero.
D3DXVECTOR3 SafeNormalized(const D3DXVECTOR3& v)
{
    const float length = D3DXVec3Length(&v);
    return length > 1e-12f ? v / length : D3DXVECTOR3(0, 0, 0);
}

// v turned about the axis; v itself when the axis has no direction.
D3DXVECTOR3 Turned(const D3DXVECTOR3& v, const D3DXVECTOR3& axis, float angle)
{
    const D3DXVECTOR3 unit = SafeNormalized(axis);
    if (unit == D3DXVECTOR3(0, 0, 0))
        return v;
    D3DXMATRIX turn;
    D3DXMatrixRotationAxis(&turn, &unit, angle);
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &v, &turn);
    return out;
}

// Keeps one cursor coordinate inside the square; the last position moves with
// it so that the motion read from the two stays what the mouse did.
bool KeepInside(LONG& coordinate, LONG& last)
{
    if (coordinate >= kCursorLow && coordinate <= kCursorHigh)
        return false;
    // With the coordinate at 405 and the last one at 398, they become 200 and 193, so the motion
    // is still 7.
    last += kCursorMiddle - coordinate;
    coordinate = kCursorMiddle;
    return true;
}
} // namespace

CRoundControlledCamera* CRoundControlledCamera::GetInstance(bool bUseStatesFile)
{
    // Each call creates a new camera, so settings made on an earlier instance do not carry over.
    CRoundControlledCamera* pCamera = new CRoundControlledCamera(bUseStatesFile);
    ReplaceInstance(pCamera);
    StartTickTimer();
    return pCamera;
}

CRoundControlledCamera::CRoundControlledCamera(bool bUseStatesFile)
{
    m_bWriteStates = bUseStatesFile;
    m_Position = D3DXVECTOR3(0.0f, 0.0f, DefaultDistance);
    if (bUseStatesFile)
    {
        ReadStates(GetControlledCameraStatesFile());
        // Slot 1 is the one restored at start; without a valid state there, the camera stays on
        // the z axis at DefaultDistance.
        if (m_States[1].m_Valid)
        {
            RestoreState(1);
            m_bStateRestored = true;
        }
    }
    // Comes last because a restored state replaces the position, look, pivot and roll.
    UpdateView();
}

D3DXMATRIX CRoundControlledCamera::MakeView(const D3DXVECTOR3& position, const D3DXVECTOR3& pivot,
                                            const D3DXVECTOR3& look, float roll, D3DXVECTOR3* pSide,
                                            D3DXVECTOR3* pUp)
{
    // The roll tilts the direction away from the pivot about the look, and side and up follow from
    // it. With that direction at (0, 1, 0) and the look at (0, 0, -1), side is (1, 0, 0) and up is
    // (0, 1, 0). A look parallel to the direction gives no side, and both come out zero.
    const D3DXVECTOR3 d = Turned(SafeNormalized(position - pivot), look, roll);
    *pSide = SafeNormalized(Cross(look, d));
    *pUp = SafeNormalized(Cross(*pSide, look));
    return MakeViewMatrix(*pSide, *pUp, look, position);
}

void CRoundControlledCamera::UpdateView()
{
    m_ViewMatrix = MakeView(m_Position, m_Pivot, m_Look, m_fRoll, &m_RightVector, &m_UpVector);
    D3DXMatrixTranslation(&m_WorldMatrix, m_Position.x, m_Position.y, m_Position.z);
}

void CRoundControlledCamera::MouseLook(CControlledCameraInput* pInput)
{
    POINT cursor;
    if (!pInput->GetCursorPos(&cursor))
        return;
    // Without the button option the mouse steers all the time.
    const bool bWanted = !m_bMouseNeedsButton || pInput->IsKeyDown(VK_LBUTTON);
    if (bWanted && !m_bLooking)
    {
        m_bLooking = true;
        m_HiddenAt = cursor;
        m_LastCursor = cursor;
        pInput->ShowCursor(false);
    }
    else if (!bWanted && m_bLooking)
    {
        m_bLooking = false;
        // The cursor returns to where it vanished, and the last position goes with it so that the
        // jump is not read as motion.
        pInput->SetCursorPos(m_HiddenAt.x, m_HiddenAt.y);
        pInput->ShowCursor(true);
        m_LastCursor = m_HiddenAt;
        return;
    }
    if (!m_bLooking)
    {
        m_LastCursor = cursor;
        return;
    }

    // Both calls are made before the test, because a short-circuited || would skip y whenever x
    // was moved.
    const bool bMovedX = KeepInside(cursor.x, m_LastCursor.x);
    const bool bMovedY = KeepInside(cursor.y, m_LastCursor.y);
    if (bMovedX || bMovedY)
        pInput->SetCursorPos(cursor.x, cursor.y);
    const float mx = static_cast<float>(cursor.x - m_LastCursor.x);
    const float my = static_cast<float>(cursor.y - m_LastCursor.y);
    m_LastCursor = cursor;
    if (mx == 0.0f && my == 0.0f)
        return;

    // d0 ignores the roll and serves the elevation check; the rolled d is the axis for turning
    // sideways, so mouse motion follows the tilted screen.
    const D3DXVECTOR3 d0 = SafeNormalized(m_Position - m_Pivot);
    const D3DXVECTOR3 d = Turned(d0, m_Look, m_fRoll);
    m_Look = Turned(m_Look, d, mx * kYawPerPixel);
    const D3DXVECTOR3 afterYaw = m_Look;
    // A positive angle about this axis raises the look towards d. Moving the cursor down by 100
    // pixels gives -0.03 radians and lowers it.
    m_Look = Turned(m_Look, Cross(m_Look, d), my * kPitchPerPixel);
    if (m_bElevationCheck)
    {
        m_Look = SafeNormalized(m_Look);
        // Elevation is the angle between the look and the direction to the pivot: 0 looks straight
        // at it, pi / 2 is level. The clamp keeps rounding errors out of acos, which would return
        // NaN beyond 1.
        const float elevation = std::acos(std::max(-1.0f, std::min(1.0f, -D3DXVec3Dot(&d0, &m_Look))));
        // Only the pitch is taken back, so the camera can still turn sideways at a limit.
        if (elevation < m_fElevationMin || elevation > m_fElevationMax)
            m_Look = afterYaw;
    }
}

void CRoundControlledCamera::Orbit(const D3DXVECTOR3& axis, float angle)
{
    const D3DXVECTOR3 unit = SafeNormalized(axis);
    if (unit == D3DXVECTOR3(0, 0, 0))
        return;
    D3DXMATRIX turn;
    D3DXMatrixRotationAxis(&turn, &unit, angle);
    // The point ahead must be taken from the old position, before the turn replaces it. The
    // rotation runs about the world origin, not about m_Pivot.
    const D3DXVECTOR3 ahead = m_Position + m_Look * kLookReach;
    D3DXVECTOR3 position, turnedAhead;
    D3DXVec3TransformCoord(&position, &m_Position, &turn);
    D3DXVec3TransformCoord(&turnedAhead, &ahead, &turn);
    m_Look = SafeNormalized(turnedAhead - position);
    m_Position = position;
}

void CRoundControlledCamera::Tick()
{
    CControlledCameraInput* pInput = GetControlledCameraInput();
    // The mouse goes first so that the keys move along the new look.
    MouseLook(pInput);

    const MovementKeys keys = ReadMovementKeys(pInput);
    // Both orbits use axes taken before either of them moves the camera.
    const D3DXVECTOR3 d = SafeNormalized(m_Position - m_Pivot);
    const D3DXVECTOR3 c = Cross(m_Look, d);
    // The axis is the level part of the look, so the camera swings sideways. With the pivot at the
    // origin, a distance of 5000 gives about 50 units per tick. Left wins when both keys are down.
    if (keys.bLeft || keys.bRight)
        Orbit(Cross(d, c), kOrbitStep * (keys.bLeft ? -1.0f : 1.0f));
    if (keys.bForward || keys.bBack)
        Orbit(c, kOrbitStep * (keys.bForward ? -1.0f : 1.0f));

    if (m_bDistanceKeys)
    {
        // The direction is computed again because the orbits above may have changed it.
        if (keys.bUp)
            m_Position += SafeNormalized(m_Position - m_Pivot) * kDistanceStep;
        if (keys.bDown)
            m_Position -= SafeNormalized(m_Position - m_Pivot) * kDistanceStep;
    }
    if (m_bRollKeys)
    {
        if (pInput->IsKeyDown(VK_DELETE))
            m_fRoll -= kRollStep;
        if (pInput->IsKeyDown(VK_NEXT))
            m_fRoll += kRollStep;
    }
    DigitKeys(pInput);
}

bool CRoundControlledCamera::IsControlKey(unsigned nVirtualKey)
{
    switch (nVirtualKey)
    {
    case VK_LBUTTON:
    case VK_CONTROL:
    case VK_CAPITAL:
    case 255:
        return true;
    // These navigation keys are control keys only while m_bWasd is off.
    case VK_NEXT:
    case VK_END:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE:
        return !m_bWasd;
    default:
        return IsLetterOrDigitKey(nVirtualKey);
    }
}

void CRoundControlledCamera::SaveState(int nIndex)
{
    // The common part picks the slot; a null result means there is nothing to add to.
    ControlledCameraState* pState = SaveCommonState(nIndex);
    if (!pState)
        return;
    std::memcpy(pState->m_Look, &m_Look, sizeof(pState->m_Look));
    std::memcpy(pState->m_Pivot, &m_Pivot, sizeof(pState->m_Pivot));
    pState->m_fRoll = m_fRoll;
}

void CRoundControlledCamera::RestoreState(int nIndex)
{
    const ControlledCameraState* pState = RestoreCommonState(nIndex);
    if (!pState)
        return;
    m_Look = D3DXVECTOR3(pState->m_Look);
    m_Pivot = D3DXVECTOR3(pState->m_Pivot);
    m_fRoll = pState->m_fRoll;
    // Near and far have to be set before UpdateProjection is called.
    m_fNear = pState->m_fNear;
    m_fFar = pState->m_fFar;
    UpdateProjection();
}

void CRoundControlledCamera::SetElevationLimits(float minimum, float maximum)
{
    // Limits are radians, measured as in MouseLook. The look changes at once, even if the
    // elevation check is off.
    m_fElevationMin = minimum;
    m_fElevationMax = maximum;
    // The look goes to the middle elevation, turned from the pivot about
    // cross(d, look): to the side opposite the one SetPositionAndLook takes.
    const D3DXVECTOR3 d = SafeNormalized(m_Position - m_Pivot);
    m_Look = Turned(-d, Cross(d, m_Look), (minimum + maximum) * 0.5f);
}

void CRoundControlledCamera::SetPositionAndLook(const D3DXVECTOR3& position, const D3DXVECTOR3& look)
{
    m_Position = position;
    m_Look = look;
    const D3DXVECTOR3 d = SafeNormalized(m_Position - m_Pivot);
    // Only the heading of the given look is kept. Its elevation becomes the middle of the limits:
    // 0.4 and 1.2 put it 0.8 radians away from the pivot direction.
    m_Look = Turned(-d, Cross(m_Look, d), (m_fElevationMin + m_fElevationMax) * 0.5f);
}

void CRoundControlledCamera::SetDistance(float distance)
{
    // The camera orbits through the origin (Orbit), so its distance is
    // measured from there, along the direction from the pivot.
    m_Position = SafeNormalized(m_Position - m_Pivot) * distance;
}

void CRoundControlledCamera::SetOptions(bool bMouseNeedsButton, bool bRollKeys, bool bDistanceKeys,
                                        bool bElevationCheck)
{
    m_bMouseNeedsButton = bMouseNeedsButton;
    m_bRollKeys = bRollKeys;
    m_bDistanceKeys = bDistanceKeys;
    m_bElevationCheck = bElevationCheck;
}
