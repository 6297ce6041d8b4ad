// What texture maps and materials need of a camera: its view matrix, brought
// up to date on request, and its position. Environment maps turn their cube by
// the view of one camera; projection maps project from one camera's view
// through another's; materials give shaders the active camera's position. The
// cameras are scene nodes, built a layer above the maps, and implement this.
#pragma once

#include <d3dx9.h>

class CMapCamera
{
public:
    virtual void UpdateView() = 0;
    virtual const D3DXMATRIX& GetViewMatrix() const = 0;
    virtual const D3DXVECTOR3* GetPosition() = 0;

protected:
    CMapCamera() = default;
    CMapCamera(const CMapCamera&) = default;
    CMapCamera& operator=(const CMapCamera&) = default;
    ~CMapCamera() = default;
};

// Set by the scene's per-frame pass; null when the pass has no such camera.
extern CMapCamera* g_pEnvironmentMapCamera;
extern CMapCamera* g_pProjectionMapCamera;
// The camera a projection map projects from; nothing sets it by itself.
extern CMapCamera* g_pTextureProjector;
// The camera applied last, as the materials see it; set together with the
// scene's active camera and cleared when that camera goes away.
extern CMapCamera* g_pActiveMapCamera;
