// A camera: a scene node with a view and a projection, and the six frustum
// planes made from them.
//
// What exists so far is what the utilities need (the frustum test of
// DXUtil::IsCubeInFrustum); the view still comes from outside through
// SetViewMatrix until the scene node computes it from its place in the scene.
#pragma once

#include "Engine/SceneObject.h"

#include <d3dx9.h>

class Camera : public Object
{
public:
    // Field of view pi/2, near 10, far 10000, aspect 4:3, identity view.
    explicit Camera(const std::string& name);

    void UpdateProjection();
    // Recomputes the six planes (left, right, top, bottom, near, far; not
    // normalised, inside positive) from the current view and projection.
    const D3DXPLANE* UpdateFrustumPlanes();

    void SetViewMatrix(const D3DXMATRIX& view) { m_ViewMatrix = view; }
    const D3DXMATRIX& GetViewMatrix() const { return m_ViewMatrix; }
    const D3DXMATRIX& GetProjectionMatrix() const { return m_ProjectionMatrix; }
    void SetFov(float fov);
    void SetAspect(float aspect);
    float GetFov() const { return m_fFov; }
    float GetNear() const { return m_fNear; }
    float GetFar() const { return m_fFar; }
    float GetAspect() const { return m_fAspect; }

private:
    D3DXPLANE m_FrustumPlanes[6];
    D3DXMATRIX m_ProjectionMatrix;
    D3DXMATRIX m_ViewMatrix;
    float m_fFov = 1.5707964f;
    float m_fNear = 10.0f;
    float m_fFar = 10000.0f;
    float m_fAspect = 1.3333334f;
};
