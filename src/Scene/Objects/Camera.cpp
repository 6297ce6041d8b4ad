/*
 * Turns a camera's node matrix, target, mirror and lens values into the view and projection
 * matrices. Apply makes the camera the active one, runs UpdateView, sends both matrices through
 * the state cache and copies the new frustum planes to the global FrustumPlanes. Lens setters
 * rebuild the projection at once, while a target or reflection plane shows only after the next
 * UpdateView. The global camera pointers own nothing; the destructor clears those that still point
 * to the dying camera.
 */
#include "Engine/Camera.h"

#include "Engine/DeviceStateManager.h"
#include "Engine/GeometryTests.h"
#include "Engine/Log.h"
#include "Engine/ScenePack.h"
#include "Engine/StringUtils.h"

#include <algorithm>
#include <cmath>
#include <utility>

Camera* g_pActiveCamera = nullptr;
Camera* g_pSceneCamera = nullptr;
Camera* g_pModifierCamera = nullptr;
// Planes of the camera applied last; a later change to that camera does not reach them until it is
// applied again.
D3DXPLANE FrustumPlanes[6];

namespace
{
// Durations and angles below this count as none.
const float kSmallValue = 1.1920929e-7f;
const float kPi = 3.1415927f;
const size_t kMaxLoggedName = 200;
} // namespace

Camera::Camera(const std::string& name)
    : Object(name), m_FovClock(-1.0f, 0.0, GetGlobalTimer())
{
    InitMatrices();
}

Camera::Camera(const ScenePack::Camera& record)
    : Object(record.object()), m_FovClock(-1.0f, 0.0, GetGlobalTimer())
{
    InitMatrices();
    const ScenePack::Matrix& matrix = record.projectionmatrix();
    // InitMatrices has already built a projection from the default lens values, so returning here
    // leaves a usable camera.
    if (matrix.values_size() != 16)
    {
        LogPrintf(&g_Log, "Warning: camera %s has a projection of %d values, 16 expected; defaults used\n",
                  EscapeForLog(GetName(), kMaxLoggedName).c_str(), matrix.values_size());
        return;
    }
    D3DXMATRIX p;
    CopyScenePackMatrix(&p, matrix);
    // _22 is the vertical scale and _11 the same scale divided by the aspect: 2 and 1.5 give
    // 1.333.
    m_fAspect = p._22 / p._11;
    // D3DX perspective matrices have 0 in _44, orthographic ones 1.
    m_bOrthographic = p._44 > 0.0f;
    if (m_bOrthographic)
    {
        m_fOrthoWidth = 2.0f / p._11;
        m_fOrthoHeight = 2.0f / p._22;
        // Here _33 is 1 / (far - near) and _43 is -near * _33. With 0.01 and -0.1, near is 10 and
        // far 100 + 10 = 110.
        m_fNear = -p._43 / p._33;
        m_fFar = 1.0f / p._33 + m_fNear;
    }
    else
    {
        m_fOrthoWidth = 0.0f;
        m_fOrthoHeight = 0.0f;
        // Here _33 is far / (far - near) and _43 is -near * _33. With 1.25 and -1.25, far is -1.25
        // / -0.25 = 5 and near (1 - 0.8) * 5 = 1. Far has to come first, since near is computed
        // from it.
        m_fFar = p._43 / (1.0f - p._33);
        m_fNear = (1.0f - 1.0f / p._33) * m_fFar;
    }
    m_fFov = 2.0f * std::atan(1.0f / p._22);
    UpdateProjection();
}

// The copy carries on a running field-of-view animation from the same point, on a clock of its
// own. The matrices are taken over as they stand, and the global pointers stay with the original.
Camera::Camera(const Camera& other, const std::string& name)
    : Object(other, name), CMapCamera(other), m_bCursorHeld(other.m_bCursorHeld),
      m_nHeldCursorX(other.m_nHeldCursorX), m_nHeldCursorY(other.m_nHeldCursorY),
      m_pTargetObject(other.m_pTargetObject), m_TargetPoint(other.m_TargetPoint),
      m_bHasTargetPoint(other.m_bHasTargetPoint), m_fHeldHeight(other.m_fHeldHeight),
      m_bHoldHeight(other.m_bHoldHeight), m_bHeightHeld(other.m_bHeightHeld), m_bMirror(other.m_bMirror),
      m_bOrthographic(other.m_bOrthographic), m_MirrorScaling(other.m_MirrorScaling),
      m_MirrorReflection(other.m_MirrorReflection), m_ProjectionMatrix(other.m_ProjectionMatrix),
      m_ViewMatrix(other.m_ViewMatrix), m_UpVector(other.m_UpVector), m_RightVector(other.m_RightVector),
      m_fFov(other.m_fFov), m_fFovDuration(other.m_fFovDuration),
      m_FovClock(static_cast<float>(other.m_FovClock.GetSpeed()), other.m_FovClock.GetTime(),
                 GetGlobalTimer()),
      m_fFovTarget(other.m_fFovTarget), m_fFovStart(other.m_fFovStart), m_fNear(other.m_fNear),
      m_fFar(other.m_fFar), m_fAspect(other.m_fAspect), m_bSwapYZ(other.m_bSwapYZ),
      m_bKeepHorizontalFov(other.m_bKeepHorizontalFov), m_fOrthoWidth(other.m_fOrthoWidth),
      m_fOrthoHeight(other.m_fOrthoHeight)
{
    std::copy(other.m_FrustumPlanes, other.m_FrustumPlanes + 6, m_FrustumPlanes);
}

void Camera::InitMatrices()
{
    for (D3DXPLANE& plane : m_FrustumPlanes)
        plane = D3DXPLANE(0.0f, 0.0f, 0.0f, 0.0f);
    D3DXMatrixIdentity(&m_ViewMatrix);
    UpdateProjection();
    D3DXMatrixScaling(&m_MirrorScaling, 1.0f, -1.0f, 1.0f);
    // Until SetReflectionPlane is called, mirroring is about the plane z = 0.
    const D3DXPLANE ground(0.0f, 0.0f, 1.0f, 0.0f);
    D3DXMatrixReflect(&m_MirrorReflection, &ground);
}

// The result lies in a static shared by all cameras, so the next call overwrites it: copy it to
// keep it. With m_bSwapYZ a world position of (1, 2, 3) is returned as (1, 3, 2).
const D3DXVECTOR3* Camera::GetPosition()
{
    static D3DXVECTOR3 s_Position;
    if (m_bSwapYZ)
        s_Position = D3DXVECTOR3(m_WorldMatrix._41, m_WorldMatrix._43, m_WorldMatrix._42);
    else
        s_Position = D3DXVECTOR3(m_WorldMatrix._41, m_WorldMatrix._42, m_WorldMatrix._43);
    return &s_Position;
}

Camera::~Camera()
{
    // The globals point to whatever camera was applied or chosen last, and
    // are read until the next one is: none may outlive its camera.
    for (Camera** ppGlobal : {&g_pActiveCamera, &g_pSceneCamera, &g_pModifierCamera})
        if (*ppGlobal == this)
            *ppGlobal = nullptr;
    for (CMapCamera** ppGlobal :
         {&g_pActiveMapCamera, &g_pEnvironmentMapCamera, &g_pProjectionMapCamera, &g_pTextureProjector})
        if (*ppGlobal == this)
            *ppGlobal = nullptr;
}

void Camera::Apply(IDirect3DDevice9* /*pDevice*/)
{
    g_pActiveCamera = this;
    g_pActiveMapCamera = this;
    // Comes before the transforms are set, because a field-of-view step in it may rebuild the
    // projection as well as the view.
    UpdateView();

    // The user clip plane's clip-space form depends on the view and the
    // projection; the cache marks it to follow.
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    pCache->SetTransform(D3DTS_VIEW, &m_ViewMatrix);
    pCache->SetTransform(D3DTS_PROJECTION, &m_ProjectionMatrix);

    UpdateFrustumPlanes();
    std::copy(m_FrustumPlanes, m_FrustumPlanes + 6, FrustumPlanes);
}

void Camera::SetPosition(const D3DXVECTOR3& position)
{
    if (m_bSwapYZ)
        SetLocalPosition(D3DXVECTOR3(position.x, position.z, position.y));
    else
        SetLocalPosition(position);
    UpdateHierarchy();
}

void Camera::StepFovAnimation()
{
    if (m_fFovDuration <= kSmallValue)
        return;
    // The clock runs backwards, so this is the time left and not the time passed.
    const float t = static_cast<float>(m_FovClock.GetTime());
    if (t > 0.0f)
    {
        // Eases in and out: with all the time left s is 1 and gives the start value, halfway it is
        // 0.5, and near the end it approaches 0 and gives the target.
        const float s = 0.5f - 0.5f * std::cos(kPi * t / m_fFovDuration);
        m_fFov = (1.0f - s) * m_fFovTarget + s * m_fFovStart;
    }
    else
    {
        // Lands exactly on the target; the zero duration makes later calls return early.
        m_fFov = m_fFovTarget;
        m_fFovDuration = 0.0f;
    }
    UpdateProjection();
}

void Camera::UpdateView()
{
    StepFovAnimation();

    if (m_bHoldHeight)
    {
        // The first view after holding is switched on records the height, and later ones force the
        // node back to it.
        if (m_bHeightHeld)
            m_WorldMatrix._43 = m_fHeldHeight;
        else
        {
            m_fHeldHeight = m_WorldMatrix._43;
            m_bHeightHeld = true;
        }
    }

    // The camera looks along its node's -z axis.
    D3DXMATRIX world = m_WorldMatrix;
    world._31 = -world._31;
    world._32 = -world._32;
    world._33 = -world._33;
    world._34 = -world._34;
    D3DXMatrixInverse(&m_ViewMatrix, nullptr, &world);

    if (m_pTargetObject || m_bHasTargetPoint)
    {
        const D3DXVECTOR3 target = *GetTargetPosition();
        // x and y are swapped going in, and swapping the first two rows afterwards undoes this for
        // world points. What remains is a change of handedness, as the negated third row brings
        // about without a target.
        const D3DXVECTOR3 eye(m_WorldMatrix._42, m_WorldMatrix._41, m_WorldMatrix._43);
        const D3DXVECTOR3 at(target.y, target.x, target.z);
        const D3DXVECTOR3 up(0.0f, 0.0f, 1.0f);
        D3DXMatrixLookAtLH(&m_ViewMatrix, &eye, &at, &up);
        std::swap(m_ViewMatrix._11, m_ViewMatrix._21);
        std::swap(m_ViewMatrix._12, m_ViewMatrix._22);
        std::swap(m_ViewMatrix._13, m_ViewMatrix._23);
    }

    // The reflection acts on world points before the view, the vertical flip on the picture after
    // it. Two mirrorings cancel out, so triangles keep their winding.
    if (m_bMirror)
        m_ViewMatrix = m_MirrorReflection * m_ViewMatrix * m_MirrorScaling;
    UpdateViewAxes();
}

void Camera::UpdateViewAxes()
{
    const D3DXVECTOR3 up(m_ViewMatrix._12, m_ViewMatrix._22, m_ViewMatrix._32);
    const D3DXVECTOR3 right(m_ViewMatrix._11, m_ViewMatrix._21, m_ViewMatrix._31);
    D3DXVec3Normalize(&m_UpVector, &up);
    D3DXVec3Normalize(&m_RightVector, &right);
}

void Camera::UpdateProjection()
{
    float fov = m_fFov;
    // Keeps the width seen at DefaultAspect and adapts the height. At 90 degrees and twice that
    // aspect, the half-angle's tangent drops from 1 to 0.5, about 53 degrees. m_fFov itself stays
    // unchanged.
    if (m_bKeepHorizontalFov)
        fov = 2.0f * std::atan2(std::tan(fov * 0.5f) * DefaultAspect, m_fAspect);
    if (m_bOrthographic)
        D3DXMatrixOrthoLH(&m_ProjectionMatrix, m_fOrthoWidth, m_fOrthoHeight, m_fNear, m_fFar);
    else
        D3DXMatrixPerspectiveFovLH(&m_ProjectionMatrix, fov, m_fAspect, m_fNear, m_fFar);
}

const D3DXPLANE* Camera::UpdateFrustumPlanes()
{
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, &m_ViewMatrix, &m_ProjectionMatrix);
    ExtractFrustumPlanes(m_FrustumPlanes, m);
    return m_FrustumPlanes;
}

void Camera::SetAspect(float aspect)
{
    m_fAspect = aspect;
    UpdateProjection();
}

void Camera::SetFov(float fov)
{
    // A running animation replaces this value at the next UpdateView.
    m_fFov = fov;
    UpdateProjection();
}

void Camera::AnimateFov(float target, float seconds)
{
    m_fFovTarget = target;
    if (seconds < kSmallValue)
    {
        m_fFov = target;
        m_fFovDuration = 0.0f;
    }
    else
    {
        // Starts from the current angle, so a new animation can take over from an unfinished one
        // without a jump.
        m_fFovStart = m_fFov;
        m_FovClock.SetTime(seconds);
        m_fFovDuration = seconds;
    }
    UpdateProjection();
}

void Camera::SetOrthoSize(float width, float height)
{
    m_fOrthoWidth = width;
    m_fOrthoHeight = height;
    UpdateProjection();
}

void Camera::SetKeepHorizontalFov(bool bKeep)
{
    m_bKeepHorizontalFov = bKeep;
    UpdateProjection();
}

void Camera::SetDefaultNear()
{
    m_fNear = 100.0f;
    UpdateProjection();
}

void Camera::SetDefaultFar()
{
    m_fFar = 260000.0f;
    UpdateProjection();
}

// An object and a point exclude each other. An object's position is asked for anew at each
// UpdateView, so the camera follows it.
void Camera::SetTargetObject(Object* pTarget)
{
    m_pTargetObject = pTarget;
    m_bHasTargetPoint = false;
}

void Camera::SetTargetPoint(const D3DXVECTOR3& point)
{
    m_TargetPoint = point;
    m_bHasTargetPoint = true;
    m_pTargetObject = nullptr;
}

void Camera::ClearTarget()
{
    m_pTargetObject = nullptr;
    m_bHasTargetPoint = false;
}

const D3DXVECTOR3* Camera::GetTargetPosition()
{
    static const D3DXVECTOR3 s_Zero(0.0f, 0.0f, 0.0f);
    if (m_pTargetObject)
        return m_pTargetObject->GetPosition();
    if (m_bHasTargetPoint)
        return &m_TargetPoint;
    return &s_Zero;
}

void Camera::SetReflectionPlane(const D3DXPLANE& plane)
{
    D3DXMatrixReflect(&m_MirrorReflection, &plane);
}

// Not a plain getter: UpdateView advances the animation and rewrites the view matrix, whose third
// column is the viewing direction.
D3DXVECTOR3 Camera::GetDirection()
{
    UpdateView();
    return D3DXVECTOR3(m_ViewMatrix._13, m_ViewMatrix._23, m_ViewMatrix._33);
}

D3DXVECTOR3 Camera::GetUpVector()
{
    UpdateView();
    if (m_bSwapYZ)
        return D3DXVECTOR3(m_UpVector.x, m_UpVector.z, m_UpVector.y);
    return m_UpVector;
}

// x and y run from 0 to 1 from the top left corner: (0.5, 0.5) becomes (0, 0) and (0, 0) becomes
// (-1, 1). The matrices are used as last updated.
D3DXVECTOR3 Camera::GetPickRay(float x, float y)
{
    D3DXMATRIX viewProjection, inverse;
    D3DXMatrixMultiply(&viewProjection, &m_ViewMatrix, &m_ProjectionMatrix);
    D3DXMatrixInverse(&inverse, nullptr, &viewProjection);
    // With a perspective projection, depth -100 lies between the eye and the near plane, so the
    // ray still points forwards.
    const D3DXVECTOR3 picture(2.0f * x - 1.0f, 1.0f - 2.0f * y, -100.0f);
    D3DXVECTOR3 point, ray;
    D3DXVec3TransformCoord(&point, &picture, &inverse);
    const D3DXVECTOR3 towards = point - *GetPosition();
    D3DXVec3Normalize(&ray, &towards);
    return ray;
}

bool Camera::GetEulerAngles(float* pX, float* pY, float* pZ) const
{
    const D3DXMATRIX& w = m_WorldMatrix;
    if (w._13 < 1.0f && w._13 > -1.0f)
    {
        *pX = std::atan2(-w._23, w._33);
        *pY = std::asin(w._13);
        *pZ = std::atan2(-w._12, w._11);
        return true;
    }
    // At a quarter turn about y, the x and z turns share one axis and cannot be told apart. Z is
    // set to 0, X takes the whole turn, and false tells the caller. Values rounded past 1, where
    // asin would fail, end up here too.
    if (w._13 >= 1.0f)
    {
        *pX = std::atan2(w._21, w._22);
        *pY = kPi * 0.5f;
    }
    else
    {
        *pX = -std::atan2(w._21, w._22);
        *pY = -kPi * 0.5f;
    }
    *pZ = 0.0f;
    return false;
}

Camera* GetActiveCamera()
{
    return g_pActiveCamera;
}

D3DXPLANE* GetFrustumPlanes()
{
    return FrustumPlanes;
}
