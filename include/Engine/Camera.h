// A camera: a scene node whose world matrix gives the view (the camera looks
// along its node's -z axis), with its own projection. Applying it makes it
// the active camera, sets view and projection on the device through the state
// cache and publishes its six frustum planes for culling. A camera may look
// at a target instead, be mirrored for reflections, animate its field of view
// and keep the horizontal angle of a 4:3 picture on wider screens.
#pragma once

#include "Engine/MapCamera.h"
#include "Engine/SceneObject.h"
#include "Engine/Timer.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <string>

namespace ScenePack
{
class Camera;
}

class Camera : public Object, public CMapCamera
{
public:
    static constexpr float DefaultFov = 1.5707964f;
    static constexpr float DefaultNear = 10.0f;
    static constexpr float DefaultFar = 10000.0f;
    static constexpr float DefaultAspect = 1.3333334f;

    // Field of view pi/2, near 10, far 10000, aspect 4:3.
    explicit Camera(const std::string& name);
    // The node from the record's object; field of view, aspect, near and far
    // (or the orthographic size) decoded from its projection matrix. A
    // projection that is not whole leaves the defaults, logged.
    explicit Camera(const ScenePack::Camera& record);
    // Every member of other, its clocks' states included, under a new name.
    Camera(const Camera& other, const std::string& name);
    // Stops being the camera the materials read.
    ~Camera() override;

    int GetType() override { return ObjectType::Camera; }
    // The world translation, y and z exchanged with the swap flag.
    const D3DXVECTOR3* GetPosition() override;

    // Makes this the active camera; the device argument is not used (the
    // state cache's device is).
    virtual void Apply(IDirect3DDevice9* pDevice);
    // Writes the local translation and runs the node's hierarchy pass.
    virtual void SetPosition(const D3DXVECTOR3& position);
    // The field-of-view animation step, the held height, then the view from
    // the world matrix or the target, mirrored when asked.
    void UpdateView() override;
    const D3DXMATRIX& GetViewMatrix() const override { return m_ViewMatrix; }

    void UpdateProjection();
    // The six planes of the current view and projection (left, right, top,
    // bottom, near, far; not normalised, inside positive). FrustumPlanes
    // stays as it is.
    const D3DXPLANE* UpdateFrustumPlanes();
    const D3DXPLANE* GetCameraFrustumPlanes() const { return m_FrustumPlanes; }
    const D3DXMATRIX& GetProjectionMatrix() const { return m_ProjectionMatrix; }

    void SetAspect(float aspect);
    void SetFov(float fov);
    // Eases from the current field of view to the target over the seconds.
    void AnimateFov(float target, float seconds);
    void SetOrthoSize(float width, float height);
    void SetKeepHorizontalFov(bool bKeep);
    void SetDefaultNear();
    void SetDefaultFar();
    float GetFov() const { return m_fFov; }
    float GetNear() const { return m_fNear; }
    float GetFar() const { return m_fFar; }
    float GetAspect() const { return m_fAspect; }
    float GetOrthoWidth() const { return m_fOrthoWidth; }
    float GetOrthoHeight() const { return m_fOrthoHeight; }
    bool IsOrthographic() const { return m_bOrthographic; }

    void SetSwapYZ(bool bSwap) { m_bSwapYZ = bSwap; }
    // Holds the height the camera has now (or held last) while flying.
    void HoldHeight() { m_bHoldHeight = true; }
    void ReleaseHeight() { m_bHoldHeight = false; }

    void SetTargetObject(Object* pTarget);
    void SetTargetPoint(const D3DXVECTOR3& point);
    void ClearTarget();
    Object* GetTargetObject() const { return m_pTargetObject; }
    const D3DXVECTOR3* GetTargetPosition();

    void SetMirror(bool bMirror) { m_bMirror = bMirror; }
    void SetReflectionPlane(const D3DXPLANE& plane);

    // The viewing direction and the up vector after a view update.
    D3DXVECTOR3 GetDirection();
    D3DXVECTOR3 GetUpVector();
    D3DXVECTOR3 GetRightVector() const { return m_RightVector; }
    // The world-space direction through the picture point (0..1 across and
    // down).
    D3DXVECTOR3 GetPickRay(float x, float y);
    // Angles of the world matrix; false at the poles (y = +-pi/2).
    bool GetEulerAngles(float* pX, float* pY, float* pZ) const;

protected:
    // Kept for the controlled cameras, which fly by the mouse.
    bool m_bCursorHeld = false;
    int m_nHeldCursorX = 0;
    int m_nHeldCursorY = 0;

    void StepFovAnimation();
    // The up and right vectors from the current view matrix.
    void UpdateViewAxes();

    Object* m_pTargetObject = nullptr;
    D3DXVECTOR3 m_TargetPoint = D3DXVECTOR3(0, 0, 0);
    bool m_bHasTargetPoint = false;
    float m_fHeldHeight = 0.0f;
    bool m_bHoldHeight = false;
    bool m_bHeightHeld = false;
    D3DXPLANE m_FrustumPlanes[6];
    bool m_bMirror = false;
    bool m_bOrthographic = false;
    D3DXMATRIX m_MirrorScaling;
    D3DXMATRIX m_MirrorReflection;
    D3DXMATRIX m_ProjectionMatrix;
    D3DXMATRIX m_ViewMatrix;
    D3DXVECTOR3 m_UpVector = D3DXVECTOR3(0, 1, 0);
    D3DXVECTOR3 m_RightVector = D3DXVECTOR3(1, 0, 0);
    float m_fFov = DefaultFov;
    float m_fFovDuration = 0.0f;
    // Runs down from the animation's length to 0. Mutable: reading a local
    // clock brings it up to date.
    mutable CLocalTimer m_FovClock;
    float m_fFovTarget = 0.0f;
    float m_fFovStart = 0.0f;
    float m_fNear = DefaultNear;
    float m_fFar = DefaultFar;
    float m_fAspect = DefaultAspect;
    bool m_bSwapYZ = false;
    bool m_bKeepHorizontalFov = false;
    float m_fOrthoWidth = 1.0f;
    float m_fOrthoHeight = 1.0f;

private:
    void InitMatrices();
};

// The camera last applied; every render-queue sort and eye-position variable
// reads it.
extern Camera* g_pActiveCamera;
// Set by the scene's per-frame pass: the camera billboards turn to, and the
// camera noise modifiers measure their distance from.
extern Camera* g_pSceneCamera;
extern Camera* g_pModifierCamera;
// The planes of the camera last applied (left, right, top, bottom, near,
// far), read by the culling code.
extern D3DXPLANE FrustumPlanes[6];

Camera* GetActiveCamera();
D3DXPLANE* GetFrustumPlanes();
