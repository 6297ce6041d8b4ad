// Small Direct3D chores offered to applications built on the framework:
// material and light records, textures and vertex shaders from files, colour
// keys, cube-map views, trackball rotations, an arcball and a view camera.
// Nothing here keeps global state beyond the arcball's drag position.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

// Diffuse and ambient (r, g, b, a); specular, emissive and power 0.
void InitMaterial(D3DMATERIAL9& material, float r, float g, float b, float a);
// White diffuse light (alpha 0) at (x, y, z), pointing along (x, y, z)
// normalised, range 1000.
void InitLight(D3DLIGHT9& light, D3DLIGHTTYPE type, float x, float y, float z);

// A managed texture of the file's size with a full mip chain, counted in the
// resource total under the file name.
HRESULT CreateManagedTextureFromFile(IDirect3DDevice9* pDevice, const char* pszFile, IDirect3DTexture9** ppTexture,
                                     D3DFORMAT format);
// Every texel of the top level equal to the key (0x00RRGGBB in the level's
// format) becomes transparent black. A4R4G4B4, A1R5G5B5 and A8R8G8B8 only;
// E_FAIL for other formats or a level that cannot be locked.
HRESULT SetTextureColorKey(IDirect3DTexture9* pTexture, DWORD colour);
HRESULT CreateVertexShaderFromFile(IDirect3DDevice9* pDevice, const char* pszFile,
                                   IDirect3DVertexShader9** ppShader);

// View from the origin towards one face of a cube map (D3DCUBEMAP_FACES).
D3DXMATRIX GetCubeMapViewMatrix(D3DXMATRIX* pOut, DWORD face);

// The rotation a trackball of the given radius makes for the cursor's place
// in the window's client area.
D3DXQUATERNION* GetArcBallRotation(D3DXQUATERNION* pOut, HWND hWnd, float radius);
// The same for a cursor at client position (x, y) of a width × height area.
D3DXQUATERNION* GetArcBallRotationAt(D3DXQUATERNION* pOut, int x, int y, int width, int height, float radius);

class ArcBallController
{
public:
    ArcBallController();

    // The window the ball lies in and the part of it the ball covers.
    void SetWindow(unsigned width, unsigned height, float radius);
    void SetTranslationRadius(float radius);
    D3DXVECTOR3 ScreenToVector(int x, int y) const;
    // Left button rotates, right moves in the plane, middle in depth.
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    const D3DXMATRIX& GetRotationMatrix() const { return m_Rotation; }
    const D3DXMATRIX& GetTranslationMatrix() const { return m_Translation; }
    bool IsDragging() const { return m_bDragging; }

private:
    unsigned m_nWidth;
    unsigned m_nHeight;
    float m_fRadius;
    float m_fTranslationRadius;
    D3DXQUATERNION m_DragStart;
    D3DXQUATERNION m_Current;
    D3DXMATRIX m_Rotation;
    D3DXMATRIX m_RotationDelta;
    D3DXMATRIX m_Translation;
    D3DXMATRIX m_TranslationDelta;
    bool m_bDragging;
};

class ViewCamera
{
public:
    ViewCamera();

    void SetViewParams(const D3DXVECTOR3& eye, const D3DXVECTOR3& lookAt, const D3DXVECTOR3& up);
    // Field of view π/4, aspect 1, planes 1 and 1000.
    void SetDefaultProjection();

    const D3DXMATRIX& GetViewMatrix() const { return m_View; }
    const D3DXMATRIX& GetInverseViewMatrix() const { return m_InverseView; }
    const D3DXMATRIX& GetProjectionMatrix() const { return m_Projection; }
    const D3DXVECTOR3& GetViewDirection() const { return m_ViewDirection; }
    const D3DXVECTOR3& GetCrossVector() const { return m_Cross; }

private:
    D3DXVECTOR3 m_Eye;
    D3DXVECTOR3 m_LookAt;
    D3DXVECTOR3 m_Up;
    D3DXVECTOR3 m_ViewDirection;
    D3DXVECTOR3 m_Cross;
    D3DXMATRIX m_View;
    D3DXMATRIX m_InverseView;
    float m_fYaw, m_fPitch, m_fRoll;
    float m_fFieldOfView;
    float m_fAspect;
    float m_fNearPlane;
    float m_fFarPlane;
    D3DXMATRIX m_Projection;
};
