/*
 * Fills Direct3D 9 material and light structures, loads textures and vertex shaders, builds cube
 * face views, and turns mouse movement into arcball rotation and translation. ArcBallController
 * gathers its matrices from window messages; it needs SetWindow before it can rotate, and
 * SetTranslationRadius as well before it can move anything. The drag start and last mouse position
 * are shared by the controllers, while the matrices belong to each one. ViewCamera keeps its view
 * and projection matrices together with the values they were built from.
 */
#include "Engine/D3DUtil.h"

#include "Engine/ResourceManager.h"

#include <cmath>
#include <cstring>

namespace
{
// The arcball's drag start on the ball and the last mouse position, shared
// by every controller as one pointer is.
D3DXVECTOR3 s_DragStartVector(0, 0, 0);
int s_nLastMouseX = 0;
int s_nLastMouseY = 0;

// Zeroes the texels of level 0 that equal the key in all bits, alpha included; other mip levels
// are not touched. Texel must have the size of one texel in the texture's format.
template <class Texel> HRESULT ClearKeyedTexels(IDirect3DTexture9* pTexture, const D3DSURFACE_DESC& desc, Texel key)
{
    D3DLOCKED_RECT locked;
    if (FAILED(pTexture->LockRect(0, &locked, nullptr, 0)))
        return E_FAIL;
    for (UINT y = 0; y < desc.Height; ++y)
    {
        // Pitch counts bytes and may be larger than the width of a row, so the row is found in
        // bytes before the cast.
        Texel* pRow = reinterpret_cast<Texel*>(static_cast<BYTE*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch);
        for (UINT x = 0; x < desc.Width; ++x)
        {
            if (pRow[x] == key)
                pRow[x] = 0;
        }
    }
    pTexture->UnlockRect(0);
    return S_OK;
}
} // namespace

void InitMaterial(D3DMATERIAL9& material, float r, float g, float b, float a)
{
    // What is not set below, such as specular, emissive and power, stays zero.
    std::memset(&material, 0, sizeof(material));
    material.Diffuse.r = material.Ambient.r = r;
    material.Diffuse.g = material.Ambient.g = g;
    material.Diffuse.b = material.Ambient.b = b;
    material.Diffuse.a = material.Ambient.a = a;
}

void InitLight(D3DLIGHT9& light, D3DLIGHTTYPE type, float x, float y, float z)
{
    std::memset(&light, 0, sizeof(light));
    light.Type = type;
    light.Diffuse.r = light.Diffuse.g = light.Diffuse.b = 1.0f;
    light.Position = D3DXVECTOR3(x, y, z);
    // Position and direction come from the same numbers: (0, 3, 4) is kept as the position and
    // gives the unit direction (0, 0.6, 0.8).
    D3DXVECTOR3 direction(x, y, z);
    D3DXVec3Normalize(&direction, &direction);
    light.Direction = direction;
    light.Range = 1000.0f;
}

HRESULT CreateManagedTextureFromFile(IDirect3DDevice9* pDevice, const char* pszFile, IDirect3DTexture9** ppTexture,
                                     D3DFORMAT format)
{
    // The managed pool lets Direct3D restore the texture after a device reset without loading the
    // file again.
    HRESULT hr = D3DXCreateTextureFromFileExA(pDevice, pszFile, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, format,
                                              D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE, D3DX_FILTER_TRIANGLE, 0, nullptr,
                                              nullptr, ppTexture);
    // Only a successful load leaves a texture to register, under its file name.
    if (SUCCEEDED(hr))
        CResourceManager::GetInstance()->AddTexture(pszFile, *ppTexture);
    return hr;
}

// Takes the key as 0xAARRGGBB and packs it into the texture's own format. The 16-bit formats
// ignore the key's alpha and match opaque texels only: 0xFFFF00FF becomes 0xFF0F in A4R4G4B4 and
// 0xFC1F in A1R5G5B5. Since the low bits are cut off, neighbouring colours share a key there. In
// A8R8G8B8 the key's alpha must match too. Other formats fail unchanged.
HRESULT SetTextureColorKey(IDirect3DTexture9* pTexture, DWORD colour)
{
    D3DSURFACE_DESC desc;
    if (!pTexture || FAILED(pTexture->GetLevelDesc(0, &desc)))
        return E_FAIL;
    const DWORD r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    switch (desc.Format)
    {
    case D3DFMT_A4R4G4B4:
        return ClearKeyedTexels(pTexture, desc, static_cast<WORD>(0xF000 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4));
    case D3DFMT_A1R5G5B5:
        return ClearKeyedTexels(pTexture, desc, static_cast<WORD>(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3));
    case D3DFMT_A8R8G8B8:
        return ClearKeyedTexels(pTexture, desc, static_cast<DWORD>(colour));
    default:
        return E_FAIL;
    }
}

HRESULT CreateVertexShaderFromFile(IDirect3DDevice9* pDevice, const char* pszFile,
                                   IDirect3DVertexShader9** ppShader)
{
    ID3DXBuffer* pCode = nullptr;
    HRESULT hr = D3DXAssembleShaderFromFileA(pszFile, nullptr, nullptr, 0, &pCode, nullptr);
    if (FAILED(hr))
        return hr;
    hr = pDevice->CreateVertexShader(static_cast<const DWORD*>(pCode->GetBufferPointer()), ppShader);
    // The device has its own copy of the code by now, so the buffer is released whether or not the
    // shader was created.
    pCode->Release();
    return hr;
}

D3DXMATRIX GetCubeMapViewMatrix(D3DXMATRIX* pOut, DWORD face)
{
    const D3DXVECTOR3 eye(0, 0, 0);
    D3DXVECTOR3 lookAt(0, 0, 1);
    D3DXVECTOR3 up(0, 1, 0);
    // The Y faces need another up vector, because the default one would be parallel to the view
    // direction and leave no sideways axis. The positive Z face, like an unknown value, uses the
    // defaults.
    switch (face)
    {
    case D3DCUBEMAP_FACE_POSITIVE_X:
        lookAt = D3DXVECTOR3(1, 0, 0);
        break;
    case D3DCUBEMAP_FACE_NEGATIVE_X:
        lookAt = D3DXVECTOR3(-1, 0, 0);
        break;
    case D3DCUBEMAP_FACE_POSITIVE_Y:
        lookAt = D3DXVECTOR3(0, 1, 0);
        up = D3DXVECTOR3(0, 0, -1);
        break;
    case D3DCUBEMAP_FACE_NEGATIVE_Y:
        lookAt = D3DXVECTOR3(0, -1, 0);
        up = D3DXVECTOR3(0, 0, 1);
        break;
    case D3DCUBEMAP_FACE_NEGATIVE_Z:
        lookAt = D3DXVECTOR3(0, 0, -1);
        break;
    default:
        break;
    }
    D3DXMatrixLookAtLH(pOut, &eye, &lookAt, &up);
    return *pOut;
}

D3DXQUATERNION* GetArcBallRotationAt(D3DXQUATERNION* pOut, int x, int y, int width, int height, float radius)
{
    D3DXQuaternionIdentity(pOut);
    if (width <= 0 || height <= 0 || radius <= 0.0f)
        return pOut;
    const float sx = 2.0f * static_cast<float>(x) / static_cast<float>(width) - 1.0f;
    const float sy = 2.0f * static_cast<float>(y) / static_cast<float>(height) - 1.0f;
    // At the centre the axis would have no length, so the identity stays.
    if (sx == 0.0f && sy == 0.0f)
        return pOut;
    const float d = std::sqrt(sx * sx + sy * sy);
    // Inside the ball a sphere, outside it a hyperbola, so that the rotation
    // goes on smoothly past the ball's edge.
    const float sz = d < radius * 0.7071067811865476f ? std::sqrt(radius * radius - d * d)
                                                     : radius * radius / (2.0f * d);
    const D3DXVECTOR3 point(sx, sy, sz);
    const D3DXVECTOR3 top(0, 0, radius);
    D3DXVECTOR3 axis;
    D3DXVec3Cross(&axis, &point, &top);
    const D3DXVECTOR3 between = point - top;
    // A chord of the ball is 2 * radius * sin(angle / 2), so t is the sine of half the angle. With
    // radius 1 and a point at (0.6, 0, 0.8) the chord is 0.632, t is 0.316 and the rotation about
    // 36.9 degrees. Points beyond the ball can exceed 1, which asin does not accept.
    float t = D3DXVec3Length(&between) / (2.0f * radius);
    if (t > 1.0f)
        t = 1.0f;
    if (t < -1.0f)
        t = -1.0f;
    D3DXQuaternionRotationAxis(pOut, &axis, 2.0f * std::asin(t));
    return pOut;
}

D3DXQUATERNION* GetArcBallRotation(D3DXQUATERNION* pOut, HWND hWnd, float radius)
{
    // The zeroed rectangle gives the identity rotation if the client area cannot be read.
    POINT cursor = {0, 0};
    RECT client = {0, 0, 0, 0};
    GetCursorPos(&cursor);
    ScreenToClient(hWnd, &cursor);
    GetClientRect(hWnd, &client);
    return GetArcBallRotationAt(pOut, cursor.x, cursor.y, client.right - client.left, client.bottom - client.top,
                                radius);
}

ArcBallController::ArcBallController()
    : m_nWidth(0), m_nHeight(0), m_fRadius(0), m_fTranslationRadius(0), m_DragStart(0, 0, 0, 1),
      m_Current(0, 0, 0, 1), m_bDragging(false)
{
    D3DXMatrixIdentity(&m_Rotation);
    D3DXMatrixIdentity(&m_RotationDelta);
    D3DXMatrixIdentity(&m_Translation);
    D3DXMatrixIdentity(&m_TranslationDelta);
}

void ArcBallController::SetWindow(unsigned width, unsigned height, float radius)
{
    m_nWidth = width;
    m_nHeight = height;
    m_fRadius = radius;
}

void ArcBallController::SetTranslationRadius(float radius)
{
    m_fTranslationRadius = radius;
}

// Maps a client position to a unit vector on the ball, with y turned to point up. In a 640 by 480
// window with radius 1, (480, 240) gives (0.5, 0, 0.866). Positions outside the ball are pulled to
// its rim, where z is 0.
D3DXVECTOR3 ArcBallController::ScreenToVector(int x, int y) const
{
    const int halfWidth = static_cast<int>(m_nWidth / 2), halfHeight = static_cast<int>(m_nHeight / 2);
    // Without a window the ball has no size: the top of the ball.
    if (halfWidth == 0 || halfHeight == 0 || m_fRadius == 0.0f)
        return D3DXVECTOR3(0, 0, 1);
    const float sx = static_cast<float>(x - halfWidth) / (m_fRadius * static_cast<float>(halfWidth));
    const float sy = static_cast<float>(halfHeight - y) / (m_fRadius * static_cast<float>(halfHeight));
    const float mag = sx * sx + sy * sy;
    if (mag > 1.0f)
    {
        const float scale = 1.0f / std::sqrt(mag);
        return D3DXVECTOR3(sx * scale, sy * scale, 0);
    }
    return D3DXVECTOR3(sx, sy, std::sqrt(1.0f - mag));
}

bool ArcBallController::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Signed, so that positions left of or above a secondary monitor stay
    // negative.
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    switch (message)
    {
    case WM_LBUTTONDOWN:
        m_bDragging = true;
        s_DragStartVector = ScreenToVector(x, y);
        return true;
    case WM_LBUTTONUP:
        m_bDragging = false;
        m_DragStart = m_Current;
        return true;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        s_nLastMouseX = x;
        s_nLastMouseY = y;
        return true;
    case WM_MOUSEMOVE:
        if (wParam & MK_LBUTTON)
        {
            if (m_bDragging)
            {
                const D3DXVECTOR3 to = ScreenToVector(x, y);
                D3DXVECTOR3 axis;
                D3DXVec3Cross(&axis, &s_DragStartVector, &to);
                // Cross and dot product of two unit vectors make a quaternion of twice the angle
                // between them, so a drag over 30 degrees of the ball turns it by 60.
                const D3DXQUATERNION step(axis.x, axis.y, axis.z, D3DXVec3Dot(&s_DragStartVector, &to));
                D3DXQuaternionMultiply(&m_Current, &m_DragStart, &step);
                // Each move adds its own small rotation to the matrix.
                D3DXQUATERNION conjugate;
                D3DXQuaternionConjugate(&conjugate, &m_Current);
                D3DXMatrixRotationQuaternion(&m_RotationDelta, &conjugate);
                // The transpose undoes the conjugate, as each inverts the rotation; the matrix is
                // that of m_Current.
                D3DXMatrixTranspose(&m_RotationDelta, &m_RotationDelta);
                D3DXMatrixMultiply(&m_Rotation, &m_Rotation, &m_RotationDelta);
                // This step is now part of m_Rotation. Starting again from the identity and from
                // the current point keeps the next move from counting it twice.
                D3DXQuaternionIdentity(&m_Current);
                D3DXQuaternionIdentity(&m_DragStart);
                m_bDragging = true;
                s_DragStartVector = to;
            }
        }
        else if ((wParam & (MK_RBUTTON | MK_MBUTTON)) && m_nWidth && m_nHeight)
        {
            // Positive when the mouse moves up. With a translation radius of 10 and a height of
            // 600, 30 pixels up give 0.5: a shift of 1.0 in y with the right button, or 2.5 in z
            // with the middle one.
            const float dy = static_cast<float>(s_nLastMouseY - y) * m_fTranslationRadius / static_cast<float>(m_nHeight);
            if (wParam & MK_RBUTTON)
            {
                const float dx = -2.0f * static_cast<float>(s_nLastMouseX - x) * m_fTranslationRadius /
                                 static_cast<float>(m_nWidth);
                D3DXMatrixTranslation(&m_TranslationDelta, dx, 2.0f * dy, 0.0f);
            }
            else
            {
                D3DXMatrixTranslation(&m_TranslationDelta, 0.0f, 0.0f, 5.0f * dy);
            }
            D3DXMatrixMultiply(&m_Translation, &m_Translation, &m_TranslationDelta);
            // The next move then measures only its own distance.
            s_nLastMouseX = x;
            s_nLastMouseY = y;
        }
        return true;
    default:
        return false;
    }
}

ViewCamera::ViewCamera()
    : m_Eye(0, 0, 0), m_LookAt(0, 0, 1), m_Up(0, 1, 0), m_ViewDirection(0, 0, 1), m_Cross(1, 0, 0), m_fYaw(0),
      m_fPitch(0), m_fRoll(0), m_fFieldOfView(0), m_fAspect(0), m_fNearPlane(0), m_fFarPlane(0)
{
    SetViewParams(m_Eye, m_LookAt, m_Up);
    SetDefaultProjection();
}

// Rebuilds everything derived from the three vectors and sets the angles back to zero. The eye
// must differ from the look-at point, and up must not be parallel to the line between them, or the
// view matrix has no valid axes. m_Cross points to the camera's right and has unit length only if
// up is a unit vector at right angles to the view.
void ViewCamera::SetViewParams(const D3DXVECTOR3& eye, const D3DXVECTOR3& lookAt, const D3DXVECTOR3& up)
{
    m_Eye = eye;
    m_LookAt = lookAt;
    m_Up = up;
    const D3DXVECTOR3 direction = lookAt - eye;
    D3DXVec3Normalize(&m_ViewDirection, &direction);
    D3DXVec3Cross(&m_Cross, &m_Up, &m_ViewDirection);
    D3DXMatrixLookAtLH(&m_View, &m_Eye, &m_LookAt, &m_Up);
    D3DXMatrixInverse(&m_InverseView, nullptr, &m_View);
    m_fYaw = m_fPitch = m_fRoll = 0.0f;
}

// Stores the values beside the matrix made from them: a 45 degree vertical field of view, a square
// aspect and depths from 1 to 1000.
void ViewCamera::SetDefaultProjection()
{
    m_fFieldOfView = D3DX_PI / 4;
    m_fAspect = 1.0f;
    m_fNearPlane = 1.0f;
    m_fFarPlane = 1000.0f;
    D3DXMatrixPerspectiveFovLH(&m_Projection, m_fFieldOfView, m_fAspect, m_fNearPlane, m_fFarPlane);
}
