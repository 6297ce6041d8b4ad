/*
 * Keeps a camera's projection matrix in step with its lens values and derives the frustum planes
 * from it.
 */
#include "Engine/Camera.h"

#include "Engine/GeometryTests.h"

Camera::Camera(const std::string& name) : Object(name)
{
    D3DXMatrixIdentity(&m_ViewMatrix);
    UpdateProjection();
    // Needs both matrices filled.
    UpdateFrustumPlanes();
}

void Camera::UpdateProjection()
{
    D3DXMatrixPerspectiveFovLH(&m_ProjectionMatrix, m_fFov, m_fAspect, m_fNear, m_fFar);
}

const D3DXPLANE* Camera::UpdateFrustumPlanes()
{
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, &m_ViewMatrix, &m_ProjectionMatrix);
    ExtractFrustumPlanes(m_FrustumPlanes, m);
    return m_FrustumPlanes;
}

void Camera::SetFov(float fov)
{
    // The frustum planes keep their old values until UpdateFrustumPlanes runs.
    m_fFov = fov;
    UpdateProjection();
}

void Camera::SetAspect(float aspect)
{
    m_fAspect = aspect;
    UpdateProjection();
}
